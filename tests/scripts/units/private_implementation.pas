uses Tools;
PrintLn(Calls);  // expect syntax error: Unknown name "Calls" [line: 2, column: 9]
