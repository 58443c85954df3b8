// Lists of lists of one shape make an array of arrays, whatever declares them.
const Grid = [[1, 2, 3], [4, 5, 6]];
PrintLn(Grid[1][2]);                     // expect: 6
PrintLn(Length(Grid));                   // expect: 2
var cube := [[[1, 2], [3, 4]], [[5, 6], [7, 8]]];
PrintLn(cube[1][0][1]);                  // expect: 6
cube[1][0][1] := 60;
PrintLn(cube[1][0][1]);                  // expect: 60
procedure Show;
const Local = [['a', 'b'], ['c', 'd']];
var i: Integer;
begin
  for i := 0 to 1 do
    PrintLn(Local[i][0] + Local[i][1]);
end;
Show;                                    // expect: ab
                                         // expect: cd
var total := 0;
var r: Integer;
for r := 0 to 1 do
  total := total + Grid[r][0];
PrintLn(total);                          // expect: 5
