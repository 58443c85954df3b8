// One SetLength past the limit stops the run; a smaller array is fine, and
// what a shrunk array gave back can be used again.
// memory limit: 2
var a: array of Integer;
a.SetLength(50000);
PrintLn(a.Length);           // expect: 50000
a.SetLength(0);
var b := new Integer[50000];
PrintLn(b.Length);           // expect: 50000
b.SetLength(10000000);       // expect runtime error: Out of memory (limit 2 MiB) [line: 10, column: 1]
