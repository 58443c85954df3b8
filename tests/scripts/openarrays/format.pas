// Format reads its arguments from an array constant, a static array, a
// constant array or an open array parameter.
PrintLn(Format('%d items', [3]));                   // expect: 3 items
PrintLn(Format('%s=%d (%.2f)', ['x', 42, 1.5]));    // expect: x=42 (1.50)
var n := 7;
PrintLn(Format('%d/%d', [n, n + 1]));               // expect: 7/8
var words: array[0..1] of String;
words[0] := 'a';
words[1] := 'b';
PrintLn(Format('%s%s', words));                     // expect: ab
const Pair = ['p', 'q'];
PrintLn(Format('%s+%s', Pair));                     // expect: p+q
PrintLn(Format('none', []));                        // expect: none
PrintLn(Format('%d', ['x']));                       // expect runtime error: Format '%d' invalid or incompatible with argument [line: 14, column: 9]
