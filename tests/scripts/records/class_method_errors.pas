// Through the type name only class methods can be called; implementations
// say "class" exactly when the declaration does.
type TR = record
  X: Integer;
  class procedure Reset;
  procedure Show;
  private
    class function Hidden: Integer;
end;
procedure TR.Reset;                 // expect syntax error: Declaration should start with "class" [line: 10, column: 14]
begin
end;
class procedure TR.Show;            // expect syntax error: Declaration shouldn't start with "class" [line: 13, column: 20]
begin
end;
class function TR.Hidden: Integer;
begin
  Result := 1;
end;
PrintLn(TR.Hidden);                 // expect syntax error: Member symbol "Hidden" is not visible from this scope [line: 20, column: 12]
TR.Show;                            // expect syntax error: Class method or constructor expected [line: 21, column: 4]
