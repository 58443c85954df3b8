// A file that includes itself stops compiling instead of reading forever.
{$I 'fixtures/self.inc'}
// expect compile error: Recursive include of file "fixtures/self.inc" [line: 2, column: 5, file: fixtures/self.inc]
