// Appending in place counts as much as building a new string.
// memory limit: 1
var s := '';
var i: Integer;
for i := 1 to 10000000 do
  s := s + 'abc';
// expect runtime error: Out of memory (limit 1 MiB) [line: 5, column: 1]
PrintLn(Length(s));
