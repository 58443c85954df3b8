// Array constants must have one element type that fits their target.
var a: array of Integer;
a := ['x'];                 // expect syntax error: Incompatible types: Cannot assign "array [0..0] of String" to "array of Integer" [line: 3, column: 3]
procedure P;
begin
end;
var b := [P];               // expect syntax error: Invalid const type "void" [line: 7, column: 10]
var s: array[0..1] of Integer;
s := [1, 2, 3];             // expect syntax error: Incompatible types: Cannot assign "array [0..2] of Integer" to "array [0..1] of Integer" [line: 9, column: 3]
