{$ELSE}    // expect syntax error: Unbalanced conditional directive [line: 1, column: 3]
