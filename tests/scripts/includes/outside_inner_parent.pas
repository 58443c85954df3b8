{$I 'fixtures/../fixtures/once.inc'}  // expect compile error: Couldn't find file "fixtures/../fixtures/once.inc" on input paths [line: 1, column: 5]
