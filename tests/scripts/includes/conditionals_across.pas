// Symbols defined in an included file count in the including one, and a
// conditional part may end in another file than the one it began in.
{$I 'fixtures/open_if.inc'}             // expect: opened in the include
PrintLn('still inside');                // expect: still inside
{$I 'fixtures/close_if.inc'}
{$IFDEF FromInclude}PrintLn('defined there');{$ENDIF}   // expect: defined there
