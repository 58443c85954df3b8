// Wrong array declarations are listed and compiling goes on.
type TSmall = array[5..1] of Integer;   // expect syntax error: Lower bound is greater than upper bound! [line: 2, column: 21]
var c: array of const;                  // expect syntax error: Type expected [line: 3, column: 17]
type TOpen = array[1..2] of const;      // expect syntax error: No indices expected for open array [line: 4, column: 29]
procedure P(a: array of const);         // expect syntax error: open array parameter must be const [line: 5, column: 16]
begin
end;
type THuge = array[0..2000000000, 0..2000000000] of Integer;  // expect syntax error: Type too large [line: 8, column: 20]
