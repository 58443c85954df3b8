// Messages about an included text carry its name.
{$I 'fixtures/bad.inc'}
// expect syntax error: Expression expected [line: 2, column: 13, file: fixtures/bad.inc]
PrintLn('after');
