// With variables only allowed as var arguments, a parameter passed on is
// fine but a string element is not.
// option: +coVariablesAsVarOnly
procedure P(var s: String);
begin
  s := s + '!';
end;
procedure Q(var s: String);
begin
  P(s);
end;
var t := 'a';
Q(t);
PrintLn(t);                        // expect: a!
