// Record properties read and write through fields or methods; the
// methods see the other properties through Self.
type TBox = record
  private
    FW: Integer;
    FLabel: String;
    function GetArea: Integer;
    procedure SetW(v: Integer);
  public
    property W: Integer read FW write SetW;
    property Area: Integer read GetArea;
    property Caption: String read FLabel write FLabel;
    procedure Grow;
end;
function TBox.GetArea: Integer;
begin
  Result := W * W;
end;
procedure TBox.SetW(v: Integer);
begin
  if v < 0 then v := 0;
  FW := v;
end;
procedure TBox.Grow;
begin
  W := W + 1;
end;
var b: TBox;
b.W := 3;
b.Caption := 'box';
PrintLn(b.Area);                    // expect: 9
b.W := -5;
PrintLn(b.W);                       // expect: 0
b.Grow;
b.Grow;
PrintLn(b.Caption + IntToStr(b.Area));  // expect: box4
