// Arguments checked against their parameters.
procedure P(var x: Integer);
begin
end;
procedure C(const s: String);
begin
  s := 'changed';                 // expect syntax error: Can't assign a value to the left-side argument! [line: 7, column: 3]
end;
function F: Integer;
begin
  Result := 1;
end;
procedure Q(a: Integer);
begin
end;
P(5);                             // expect syntax error: Argument 0 (x) cannot be passed as Var-parameter [line: 16, column: 3]
P(F);                             // expect syntax error: Argument 0 (x) cannot be passed as Var-parameter [line: 17, column: 3]
Q('x', 2);                        // expect syntax error: Argument 0 expects type "Integer" instead of "String" [line: 18, column: 3]
Q();                              // expect syntax error: More arguments expected! [line: 19, column: 1]
Q(1, 2);                          // expect syntax error: Too many arguments! [line: 20, column: 1]
var i: Integer;
for i := 1 to 3 do P(i);          // expect warning: Assignment to FOR-Loop variable [line: 22, column: 22]
procedure L(lazy f: procedure);   // expect syntax error: Lazy parameter can't be a function pointer [line: 23, column: 21]
begin
end;
procedure D(x: Integer = 'a');    // expect syntax error: Incompatible types: "String" and "Integer" [line: 26, column: 26]
begin end;
procedure E(x: Float = 1);
begin end;
var v: Integer;
procedure G(y: Integer = v);      // expect syntax error: Constant expression expected [line: 31, column: 26]
begin end;
