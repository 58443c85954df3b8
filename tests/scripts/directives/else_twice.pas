{$IFDEF NotDefined}
{$ELSE}
{$ELSE}    // expect syntax error: Unfinished conditional directive [line: 3, column: 3]
{$ENDIF}
