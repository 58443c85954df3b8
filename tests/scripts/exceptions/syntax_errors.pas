// Errors in try statements that let compilation go on.
type TPlain = class end;
raise TPlain.Create;                     // expect syntax error: Exception object expected [line: 3, column: 7]
try                                      // expect warning: Unreachable code [line: 4, column: 1]
except
  on E: Integer do PrintLn('never');     // expect syntax error: Class reference expected [line: 6, column: 9]
end;
