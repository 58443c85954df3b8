// The header of an implementation of an undeclared method, cut short.
type TA = class end;
procedure TA.Missing(a: Integer
begin end;
// expect syntax error: "Missing" is not a method of class "TA" [line: 3, column: 14]
// expect syntax error: ")" expected. [line: 4, column: 1]
