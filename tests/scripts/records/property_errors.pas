// Property declarations check their accessors; uses check the direction.
type TP = record
  F: Integer;
  S: String;
  function GetF: Float;
  procedure Put(a, b: Integer);
  property A: Integer read S;             // expect syntax error: Field/method "S" has an incompatible type [line: 7, column: 28]
  property B: Float read GetF write Put;  // expect syntax error: Method "Put" has incompatible parameters [line: 8, column: 37]
  property C: Integer;                    // expect syntax error: Neither "read" nor "write" directive found [line: 9, column: 12]
  property D: Integer read F;
  property E: Integer write F;
end;
function TP.GetF: Float;
begin
  Result := 1;
end;
procedure TP.Put(a, b: Integer);
begin
end;
var p: TP;
p.D := 1;                                  // expect syntax error: Can't set a value for a read-only property [line: 21, column: 5]
