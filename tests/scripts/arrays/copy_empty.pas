// Copy from an index names that index when the array is empty.
var a: array of Integer;
PrintLn(a.Copy.Length);             // expect: 0
PrintLn(a.Copy(0).Length);          // expect runtime error: Upper bound exceeded! Index 0 [line: 4, column: 11]
