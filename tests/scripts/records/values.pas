// Records are values: assignment, by-value parameters and function results
// copy them; var parameters share the caller's record.
type TPoint = record
  X, Y: Integer;
  Tag: String;
end;
type TLine = record
  A, B: TPoint;
  Marks: array[0..1] of Integer;
  Notes: array of String;
end;
var p, q: TPoint;
p.X := 1;
p.Tag := 'p';
q := p;
q.X := 2;
q.Tag := 'q';
PrintLn(IntToStr(p.X) + p.Tag + IntToStr(q.X) + q.Tag);   // expect: 1p2q
procedure Move(pt: TPoint);
begin
  pt.X := 100;
end;
procedure MoveVar(var pt: TPoint);
begin
  pt.X := 200;
end;
Move(p);
PrintLn(p.X);                       // expect: 1
MoveVar(p);
PrintLn(p.X);                       // expect: 200
function Make(x, y: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := y;
end;
q := Make(3, 4);
PrintLn(q.X + q.Y);                 // expect: 7
PrintLn(Make(5, 6).Y);              // expect: 6
// Nested records and arrays inside records copy as a whole; a dynamic
// array inside is shared.
var l1, l2: TLine;
l1.A.X := 1;
l1.Marks[1] := 5;
l1.Notes := ['n'];
l2 := l1;
l2.A.X := 9;
l2.Marks[1] := 6;
l2.Notes[0] := 'm';
PrintLn(IntToStr(l1.A.X) + IntToStr(l1.Marks[1]) + l1.Notes[0]);  // expect: 15m
PrintLn(SizeOf(l1));                // expect: 9
// Records in arrays.
var pts: array[1..2] of TPoint;
pts[2] := p;
pts[2].Y := 8;
PrintLn(IntToStr(pts[2].X) + ' ' + IntToStr(p.Y));  // expect: 200 0
