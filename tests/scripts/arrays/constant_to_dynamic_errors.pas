// Array constants for dynamic arrays: the elements must fit, and a var
// parameter needs a variable.
type TInts = array of Integer;
procedure P(a: TInts);
begin
end;
procedure V(var a: TInts);
begin
end;
P(['a']);                   // expect syntax error: Argument 0 expects type "array of Integer" instead of "array [0..0] of String" [line: 10, column: 3]
V([1]);                     // expect syntax error: Argument 0 expects type "array of Integer" instead of "array [0..0] of Integer" [line: 11, column: 3]
var grid: array of TInts;
grid.SetLength(1);
grid[0] := [1.5];           // expect syntax error: Incompatible types: Cannot assign "array [0..0] of Float" to "array of Integer" [line: 14, column: 12]
var pairs: array of array[0..1] of Integer;
pairs.SetLength(1);
pairs[0] := [1, 2, 3];      // expect syntax error: Incompatible types: Cannot assign "array [0..2] of Integer" to "array [0..1] of Integer" [line: 17, column: 13]
grid := [[1], ['x']];       // expect syntax error: Incompatible types: Cannot assign "array [0..0] of String" to "array of Integer" [line: 18, column: 15]
