uses My.Numbers;
PrintLn(My.Nothing.Answer);   // expect syntax error: Unknown name "My" [line: 2, column: 9]
