// An array constant where a dynamic array is wanted (a parameter, an
// element, a field, a nested list) becomes a new array each time it is
// evaluated: what a callee does to it is never seen by the next call.
type TInts = array of Integer;
function Sum(a: TInts): Integer;
var v: Integer;
begin
  for v in a do Result := Result + v;
end;
PrintLn(Sum([1, 2, 3]));                  // expect: 6
PrintLn(Sum([]));                         // expect: 0
function Total(a: array of Float): Float;
var v: Float;
begin
  for v in a do Result := Result + v;
end;
PrintLn(Total([1, 2.5]));                 // expect: 3.5
procedure Bump(a: TInts);
begin
  a[0] := a[0] + 1;
  Print(a[0]);
end;
var i: Integer;
for i := 1 to 3 do Bump([10]);
PrintLn('');                              // expect: 111111
function Count(const a: TInts): Integer;
begin
  Result := a.Length;
end;
PrintLn(Count([7, 8]));                   // expect: 2
// Overloads count the constant as a conversion to the array type.
procedure Show(a: TInts); overload;
begin
  PrintLn('ints ' + IntToStr(a.Length));
end;
procedure Show(s: String); overload;
begin
  PrintLn('text ' + s);
end;
Show([4, 5, 6]);                          // expect: ints 3
Show('x');                                // expect: text x
// Elements that are dynamic arrays themselves.
var grid: array of array of Integer;
grid.SetLength(2);
grid[0] := [1, 2];
grid[1] := [3];
PrintLn(grid[0][1] + grid[1][0]);         // expect: 5
grid := [[7], [], [8, 9]];
PrintLn(IntToStr(grid.Length) + IntToStr(grid[1].Length) + IntToStr(grid[2][1]));  // expect: 309
var lists: array of TInts;
lists.Add([4, 5]);
lists.Insert(0, [6]);
PrintLn(lists[1][1] + lists[0][0]);       // expect: 11
var pairs: array of array[0..1] of Integer;
pairs.SetLength(1);
pairs[0] := [3, 4];
PrintLn(pairs[0][1]);                     // expect: 4
type THolder = record
  Items: TInts;
end;
var h: THolder;
h.Items := [5, 6, 7];
PrintLn(h.Items[2]);                      // expect: 7
