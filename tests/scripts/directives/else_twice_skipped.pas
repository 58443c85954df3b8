{$DEFINE X}
{$IFDEF X}
{$ELSE}
{$ELSE}    // expect syntax error: Unfinished conditional directive [line: 4, column: 3]
{$ENDIF}
