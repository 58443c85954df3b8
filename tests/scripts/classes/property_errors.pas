// Property declarations and uses: what they check.
type TProps = class
  FA: Integer;
  function GetF: Float;
  function GetI(i: Integer): Integer;
  procedure SetI(i: Integer; v: String);
  property P: Integer read GetF;
  property R: Integer;
  property S[i: Integer]: Integer read FA;
  property T[i: Integer]: Integer read GetI write SetI; default;
  property U[i: Integer]: Integer read GetI; default;
  property RO: Integer read FA;
end;
function TProps.GetF: Float; begin Result := 1; end;
function TProps.GetI(i: Integer): Integer; begin Result := i; end;
procedure TProps.SetI(i: Integer; v: String); begin end;
var p := TProps.Create;
p.RO := 3;
p.FA := 2;
PrintLn(p.FA);
// expect syntax error: Field/method "GetF" has an incompatible type [line: 7, column: 28]
// expect syntax error: Neither "read" nor "write" directive found [line: 8, column: 12]
// expect syntax error: Function expected [line: 9, column: 40]
// expect syntax error: Method "SetI" has incompatible parameters [line: 10, column: 51]
// expect syntax error: "TProps" already has "T" as default property [line: 11, column: 46]
// expect syntax error: Can't set a value for a read-only property [line: 18, column: 3]
