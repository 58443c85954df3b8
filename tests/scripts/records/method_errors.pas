// A method's implementation must match its declaration, and every declared
// method needs one.
type TR = record
  X: Integer;
  procedure Missing;
  function Twice(n: Integer): Integer;
end;
function TR.Twice(n: String): Integer;  // expect syntax error: Parameter 0 - Type "Integer" expected (instead of "String") [line: 8, column: 13]
begin
  Result := 0;
end;
// expect compile error: Method "Missing" of class "record TR" not implemented [line: 5, column: 13]
