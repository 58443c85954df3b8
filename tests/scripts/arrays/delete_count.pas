// A negative count is refused before anything is deleted.
var a: array of Integer;
a := [1, 2, 3];
var n := -1;
a.Delete(0, n);         // expect runtime error: Positive count expected (got -1) [line: 5, column: 3]
