// A main program has no sections.
PrintLn('before');
implementation    // expect syntax error: Unexpected section declaration "IMPLEMENTATION" [line: 3, column: 1]
var initialization := 1;
PrintLn(initialization);
end.              // expect syntax error: Unexpected END [line: 6, column: 1]
