// Records take class methods only: a class operator (or a class variable)
// after "class" stops compiling.
type TVec = record
  X: Integer;
  procedure Add(n: Integer);
  class operator += Integer uses Add;   // expect syntax error: PROCEDURE or FUNCTION expected [line: 6, column: 9]
end;
