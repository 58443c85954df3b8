// Dynamic arrays count against the limit as they grow, whichever way.
// memory limit: 1
var a: array of Integer;
var i: Integer;
for i := 1 to 10000000 do
  a.Add(i);
// expect runtime error: Out of memory (limit 1 MiB) [line: 5, column: 1]
PrintLn(a.Length);
