{$I '/etc/hostname'}  // expect compile error: Couldn't find file "/etc/hostname" on input paths [line: 1, column: 5]
