// A part left open is reported at its directive, once the text is read.
{$DEFINE X}
{$IFDEF X}  // expect syntax error: Unbalanced conditional directive [line: 3, column: 3]
PrintLn(1);
