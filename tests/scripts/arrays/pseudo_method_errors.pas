// Wrong calls of the pseudo-methods are listed where they are written.
var a: array of Integer;
var s: array[0..2] of Integer;
a.Add(1, 2);            // expect syntax error: Too many arguments! [line: 4, column: 11]
a.Clear(1);             // expect syntax error: No arguments expected! [line: 5, column: 10]
a.Insert(1);            // expect syntax error: More arguments expected! [line: 6, column: 11]
s.Delete(0);            // expect syntax error: Array method "Delete" is restricted to dynamic arrays [line: 7, column: 3]
a.SetLength('x');       // expect syntax error: Integer expression expected [line: 8, column: 13]
a.Insert(0, 'x');       // expect syntax error: Incompatible parameter types - "Integer" expected (instead of "String") [line: 9, column: 13]
a.Sort;                 // expect syntax error: Unknown name "Sort" [line: 10, column: 3]
