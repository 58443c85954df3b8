// A failed pre-condition names the routine and, without a message of its
// own, says which condition did not hold; the call stack follows.
function Divide(a, b: Integer): Integer;
require
  b <> 0;
begin
  Result := a div b;
end;
procedure Outer;
begin
  PrintLn(Divide(1, 0));
end;
PrintLn('before');                  // expect: before
Outer;                              // expect runtime error: Pre-condition failed in Divide, b <> 0 in Outer [line: 5, column: 3]\r\nOuter [line: 11, column: 11]\r\n [line: 14, column: 1]
PrintLn('after');
