// A limit of 0 lets a run hold as much as it needs.
// memory limit: 0
var s := 'x';
while Length(s) < 4000000 do
  s := s + s;
PrintLn(Length(s));        // expect: 4194304
