// An empty array refuses every index: -1 is below, 0 above.
var a: array of Integer;
var i := -1;
PrintLn(a[i]);          // expect runtime error: Lower bound exceeded! Index -1 [line: 4, column: 10]
