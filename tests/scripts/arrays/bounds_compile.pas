// Constant indices are checked while compiling; wrong declarations are
// listed and the compilation goes on.
var a: array[1..3] of Integer;
PrintLn(a[0]);          // expect syntax error: Lower bound exceeded! Index 0 [line: 4, column: 11]
PrintLn(a[4]);          // expect syntax error: Upper bound exceeded! Index 4 [line: 5, column: 11]
PrintLn(a[1, 2]);       // expect syntax error: Too many indices [line: 6, column: 14]
PrintLn(a['x']);        // expect syntax error: Array index expected "String" but got "Integer" [line: 7, column: 11]
var s: array[1..'z'] of Integer;     // expect syntax error: Bound isn't of an ordinal type [line: 8, column: 17]
var n := 3;
var t: array[1..n] of Integer;       // expect syntax error: Bound isn't a constant expression [line: 10, column: 17]
var u: array[1..True] of Integer;    // expect syntax error: Array bounds are of different types! [line: 11, column: 17]
var v: array[Float] of Integer;      // expect syntax error: Bound isn't of an ordinal type [line: 12, column: 14]
