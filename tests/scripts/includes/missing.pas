{$I 'fixtures/no_such_file.inc'}  // expect compile error: Couldn't find file "fixtures/no_such_file.inc" on input paths [line: 1, column: 5]
