// INCLUDE_ONCE reads a file only the first time; a name that differs only
// in case is the same file, with a warning.
{$INCLUDE_ONCE 'fixtures/once.inc'}     // expect: once
{$INCLUDE_ONCE 'fixtures/once.inc'}
{$INCLUDE_ONCE 'FIXTURES/ONCE.INC'}     // expect warning: Filename case does not match: "FIXTURES/ONCE.INC" already included as "fixtures/once.inc" [line: 5, column: 16]
{$I 'fixtures/once.inc'}                // expect: once
