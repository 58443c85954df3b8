{$DEFINE X Y}   // expect syntax error: "}" expected [line: 1, column: 12]
