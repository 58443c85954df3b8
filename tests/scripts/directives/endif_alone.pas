PrintLn(1);
{$ENDIF}   // expect syntax error: Unbalanced conditional directive [line: 2, column: 3]
