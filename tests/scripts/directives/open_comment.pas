// A comment never closed would hide the rest of the text: it is an error
// where it begins.
PrintLn(1);
  { this comment runs to the end   // expect syntax error: End of comment not found (end of file) [line: 4, column: 3]
PrintLn(2);
