// A string that keeps doubling stops at the memory limit; what was printed
// before stays.
// memory limit: 1
PrintLn('before');         // expect: before
var s := 'x';
while Length(s) < 100000000 do
  s := s + s;
// expect runtime error: Out of memory (limit 1 MiB) [line: 6, column: 1]
PrintLn('never');
