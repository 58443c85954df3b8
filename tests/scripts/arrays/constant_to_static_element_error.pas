// A static array element of a dynamic array takes a constant of its own length.
var pairs: array of array[0..1] of Integer;
pairs.SetLength(1);
pairs[0] := [1, 2, 3];      // expect syntax error: Incompatible types: Cannot assign "array [0..2] of Integer" to "array [0..1] of Integer" [line: 4, column: 13]
// expect syntax error: Invalid Instruction - function or assignment expected [line: 4, column: 1]
