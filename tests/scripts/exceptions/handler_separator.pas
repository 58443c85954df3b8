// Handlers are separated by ";" unless end, else or finally follows.
try
except
  on E: Exception do PrintLn(1)
  on E: Exception do PrintLn(2);         // expect syntax error: ";" expected. [line: 5, column: 3]
end;
