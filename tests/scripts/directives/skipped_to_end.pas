// A skipped part that never ends: the skip stops at the end of the text.
{$IFDEF NotDefined}  // expect syntax error: Unbalanced conditional directive [line: 2, column: 3]
PrintLn(1);
