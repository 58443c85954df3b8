// Insert at the length appends; one further is out of bounds.
var a: array of Integer;
a.Insert(a.Length, 1);
PrintLn(a.Length);                  // expect: 1
a.Insert(a.Length + 1, 2);          // expect runtime error: Upper bound exceeded! Index 2 [line: 5, column: 3]
