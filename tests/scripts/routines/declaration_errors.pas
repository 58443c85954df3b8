// What the declarations of routines check, listed without stopping.
procedure P(a: Integer); forward;
procedure P(b: Integer);          // expect syntax error: Parameter 0 - Name "a" expected [line: 3, column: 11]
begin
end;
procedure Q; forward;
function F(x: Integer): Integer; overload;
begin Result := x; end;
function F(x: Integer; y: Integer = 0): Integer; overload; // expect syntax error: Overload of "F" will be ambiguous with a previously declared version [line: 9, column: 10]
begin Result := x + y; end;
procedure R(a: Integer = 1; b: Integer);  // expect syntax error: Default value required [line: 11, column: 29]
begin end;
procedure S;
begin end;
procedure S;                      // expect syntax error: Name "S" already exists [line: 15, column: 11]
begin end;
function G: Integer; overload;
begin Result := 1; end;
function G(x: Integer): String;   // expect syntax error: Overloaded procedure "G" must be marked with the "overload" directive [line: 19, column: 10]
begin Result := 'x'; end;
procedure T(var a: Integer = 3);  // expect syntax error: var parameter can't have a default value [line: 21, column: 28]
begin end;
procedure U(lazy var b: Integer); // expect syntax error: lazy parameter can't be var or const [line: 23, column: 13]
begin end;
function H(x: Integer): String; forward;
function H(x: Integer): Integer;  // expect syntax error: Result type should be "String" [line: 26, column: 10]
begin end;
procedure K(x, x: Integer);       // expect syntax error: Name "x" already exists [line: 28, column: 16]
begin end;
procedure M(x: Integer); forward;
function M(x: Integer): Integer;  // expect syntax error: Declaration should be "procedure" [line: 31, column: 10]
begin end;
procedure N(x: Integer); forward;
procedure N(var x: Integer);      // expect syntax error: Parameter 0 - Value-parameter expected [line: 34, column: 11]
begin end;
procedure O(x: Integer); forward;
procedure O(x: String);           // expect syntax error: Parameter 0 - Type "Integer" expected (instead of "String") [line: 37, column: 11]
begin end;
procedure V(x: Integer); forward;
procedure V;                      // expect syntax error: Expected 1 parameters (instead of 0) [line: 40, column: 11]
begin end;
procedure W(x: Integer);
var x: String;                    // expect syntax error: Name "x" already exists [line: 43, column: 5]
begin end;
procedure Length;                 // expect syntax error: Name "Length" is reserved [line: 45, column: 11]
begin end;
procedure Y(x: Integer): Integer; // expect syntax error: No result type expected [line: 47, column: 24]
begin end;
// expect compile error: The function "Q" was forward declared but not implemented! [line: 6, column: 11]
