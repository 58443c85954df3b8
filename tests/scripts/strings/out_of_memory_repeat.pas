// Repeating a text past the longest string is "Out of memory" too.
var n := 2147483647;
PrintLn(Length(StringOfChar('x', 3)));  // expect: 3
PrintLn(Length(DupeString('ab', n)));   // expect runtime error: Out of memory [line: 4, column: 16]
