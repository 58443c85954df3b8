// What an operator declaration checks.
function Rep(s: String; n: Integer): String;
begin
  Result := s;
end;
procedure SetIt(var s: String; n: Integer);
begin
end;
operator * (String, Integer): String uses Rep;
operator * (String, Integer): String uses Rep;   // expect syntax error: An overload already exists for this operator and types [line: 10, column: 1]
operator + (Integer, Integer): Integer uses Rep;
// expect syntax error: Result type should be "Integer" [line: 11, column: 45]
// expect syntax error: Parameter 0 - Type "Integer" expected (instead of "String") [line: 11, column: 45]
operator - (String, Integer): String uses SetIt; // expect syntax error: Result type should be "String" [line: 14, column: 43]
// expect syntax error: Parameter 0 - Var-parameter forbidden [line: 14, column: 43]
operator div (String): String uses Rep;          // expect syntax error: Expected 2 parameters (instead of 1) [line: 16, column: 1]
operator xor (String, Integer): String uses Nothing; // expect syntax error: Function expected [line: 17, column: 45]
procedure Local;
begin
  operator - (String, Integer): String uses Rep; // expect syntax error: Overloads can only be declared in the global scope [line: 20, column: 3]
end;
operator in (Integer, Integer): Integer uses Rep; // expect syntax error: Overloadable operator expected [line: 22, column: 10]
