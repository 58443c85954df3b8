// A negative length is refused; growing fills defaults, shrinking keeps
// the first elements.
var a: array of String;
a.SetLength(2);
a[0] := 'x';
a.SetLength(1);
a.SetLength(3);
PrintLn(a[0] + a[1] + a[2] + '.');  // expect: x.
var n := -1;
a.SetLength(n);                     // expect runtime error: Array length is incorrect (-1) [line: 10, column: 3]
