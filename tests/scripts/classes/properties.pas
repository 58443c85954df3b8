// Properties over fields and methods, indexed and default properties, an
// index specifier, class variables and constants, class properties.
type TList = class
  private
    FItems: array of Integer;
    FName: String;
    function GetItem(i: Integer): Integer;
    procedure SetItem(i: Integer; v: Integer);
    function GetCount: Integer;
    function GetPart(index: Integer): Integer;
  public
    class function GetTotal: Integer;
    class var Instances: Integer;
    const Limit = 10;
    constructor Create;
    procedure Add(v: Integer);
    property Items[i: Integer]: Integer read GetItem write SetItem; default;
    property Count: Integer read GetCount;
    property Name: String read FName write FName;
    property First: Integer index 0 read GetPart;
    property Second: Integer index 1 read GetPart;
end;
constructor TList.Create; begin Instances := Instances + 1; end;
function TList.GetItem(i: Integer): Integer; begin Result := FItems[i]; end;
procedure TList.SetItem(i: Integer; v: Integer); begin FItems[i] := v; end;
function TList.GetCount: Integer; begin Result := Length(FItems); end;
function TList.GetPart(index: Integer): Integer; begin Result := FItems[index]; end;
class function TList.GetTotal: Integer; begin Result := Instances * Limit; end;
procedure TList.Add(v: Integer); begin FItems.Add(v); end;
var l := TList.Create;
l.Add(5);
l.Add(7);
l[1] := 42;
l.Items[0] := l.Items[0] + 1;
PrintLn(l[0] + l[1]);                // expect: 48
PrintLn(l.Count);                    // expect: 2
PrintLn(l.First);                    // expect: 6
PrintLn(l.Second);                   // expect: 42
l.Name := 'numbers';
PrintLn(l.Name);                     // expect: numbers
TList.Create;
PrintLn(TList.Instances);            // expect: 2
PrintLn(l.Instances);                // expect: 2
PrintLn(TList.Limit);                // expect: 10
PrintLn(TList.GetTotal);             // expect: 20
