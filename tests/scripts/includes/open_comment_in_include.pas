// A comment or string an included file leaves open ends with that file;
// the including text is read on as written.
{$I 'fixtures/open_comment.inc'}
// expect syntax error: End of comment not found (end of file) [line: 2, column: 1, file: fixtures/open_comment.inc]
{$I 'fixtures/open_string.inc'}
// expect syntax error: End of string constant not found (end of file) [line: 4, column: 1, file: fixtures/open_string.inc]
var after := 1;
PrintLn(after);
