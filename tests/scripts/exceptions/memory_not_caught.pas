// The memory limit passes every handler too.
// memory limit: 1
var s := 'x';
try
  while Length(s) < 100000000 do
    s := s + s;
except
  PrintLn('never');
end;
// expect runtime error: Out of memory (limit 1 MiB) [line: 4, column: 1]
