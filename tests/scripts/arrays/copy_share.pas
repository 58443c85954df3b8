// Static arrays and records are values: assignment and by-value parameters
// copy them. Dynamic arrays are shared: assignment and parameters pass the
// same array, and var parameters share the variable itself.
type TTriple = array[0..2] of Integer;
type TList = array of Integer;
var s1, s2: TTriple;
s1[0] := 1;
s2 := s1;
s2[0] := 2;
PrintLn(IntToStr(s1[0]) + IntToStr(s2[0]));   // expect: 12
var d1, d2: TList;
d1 := [1, 2, 3];
d2 := d1;
d2[0] := 9;
PrintLn(d1[0]);                               // expect: 9
procedure ChangeStatic(t: TTriple);
begin
  t[1] := 5;
end;
procedure ChangeStaticVar(var t: TTriple);
begin
  t[1] := 6;
end;
ChangeStatic(s1);
PrintLn(s1[1]);                               // expect: 0
ChangeStaticVar(s1);
PrintLn(s1[1]);                               // expect: 6
procedure ChangeDynamic(l: TList);
begin
  l[1] := 7;
  l := new Integer[1];
end;
ChangeDynamic(d1);
PrintLn(IntToStr(d1[1]) + ' ' + IntToStr(d1.Length));  // expect: 7 3
procedure Replace(var l: TList);
begin
  l := new Integer[1];
end;
Replace(d1);
PrintLn(d1.Length);                           // expect: 1
PrintLn(d2.Length);                           // expect: 3
// A var parameter bound to an element changes that element.
procedure Bump(var x: Integer);
begin
  x := x + 100;
end;
Bump(d2[2]);
Bump(s1[2]);
PrintLn(IntToStr(d2[2]) + ' ' + IntToStr(s1[2]));  // expect: 103 100
// Copy makes a new array.
var d3 := d2.Copy;
d3[0] := -1;
PrintLn(d2[0]);                               // expect: 9
// Assigning a constant list to an array that exists replaces its content.
var d4 := d2;
d2 := [4, 5];
PrintLn(d4.Length);                           // expect: 2
