// After the handlers only else, finally or end may come.
try
except
  on E: Exception do PrintLn(1);
  PrintLn(2);                            // expect syntax error: END expected [line: 5, column: 3]
end;
