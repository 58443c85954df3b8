// The pseudo-methods of dynamic arrays, with their edge cases.
var a: array of Integer;
procedure Show;
var i: Integer;
    s: String;
begin
  s := '[';
  for i := 0 to a.High do
    s := s + IntToStr(a[i]) + ' ';
  PrintLn(s + ']');
end;
a.Add(1);
a.Push(2);
a.Add(3);
Show;                           // expect: [1 2 3 ]
a.Insert(0, 0);
a.Insert(a.Length, 4);
Show;                           // expect: [0 1 2 3 4 ]
a.Delete(1);
a.Delete(1, 2);
Show;                           // expect: [0 4 ]
a.Delete(0, 0);
Show;                           // expect: [0 4 ]
a.Swap(0, 1);
Show;                           // expect: [4 0 ]
a.Swap(1, 1);
a := [1, 2, 3, 4, 5];
a.Reverse;
Show;                           // expect: [5 4 3 2 1 ]
PrintLn(a.IndexOf(3));          // expect: 2
PrintLn(a.IndexOf(3, 3));       // expect: -1
PrintLn(a.IndexOf(9));          // expect: -1
PrintLn(a.IndexOf(5, 10));      // expect: -1
PrintLn(a.IndexOf(5, -4));      // expect: 0
PrintLn(3 in a);                // expect: True
PrintLn(9 in a);                // expect: False
var b := a.Copy(1, 2);
PrintLn(IntToStr(b.Length) + ' ' + IntToStr(b[0]));   // expect: 2 4
PrintLn(a.Copy(2).Length);      // expect: 3
PrintLn(a.Copy(2, 0).Length);   // expect: 0
a.SetLength(2);
Show;                           // expect: [5 4 ]
a.Clear;
PrintLn(a.Length);              // expect: 0
PrintLn(a.Copy.Length);         // expect: 0
// An array of records swaps whole records.
type TPair = record k: String; v: Integer; end;
var p: array of TPair;
p.SetLength(2);
p[0].k := 'a';
p[1].k := 'b';
p[1].v := 2;
p.Swap(0, 1);
PrintLn(p[0].k + IntToStr(p[0].v) + p[1].k + IntToStr(p[1].v));   // expect: b2a0
var q: TPair;
q.k := 'c';
p.Add(q);
p.Insert(0, q);
PrintLn(p[0].k + p[3].k + IntToStr(p.Length));   // expect: cc4
PrintLn(p.IndexOf(q));          // expect: 0
