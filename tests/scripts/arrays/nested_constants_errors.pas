// Lists of different shapes widen to Variant, which holds no array: each
// is listed once, at its own declaration.
const Ragged = [[1, 2], [3]];
const Mixed = [[1, 2], [3.5, 4]];
// expect syntax error: Incompatible types: Cannot assign "array [0..1] of Integer" to "Variant" [line: 3, column: 16]
// expect syntax error: Incompatible types: Cannot assign "array [0..1] of Integer" to "Variant" [line: 4, column: 15]
