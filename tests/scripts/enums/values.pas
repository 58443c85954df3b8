// Elements count on from the last explicit value; the names need no
// qualification and the bounds are those of the values.
type TColor = (Red, Green = 5, Blue, Violet = 2);
PrintLn(Ord(Red));              // expect: 0
PrintLn(Ord(Green));            // expect: 5
PrintLn(Ord(Blue));             // expect: 6
PrintLn(Ord(Violet));           // expect: 2
PrintLn(Ord(Low(TColor)));      // expect: 0
PrintLn(Ord(High(TColor)));     // expect: 6
PrintLn(Ord(TColor.Blue));      // expect: 6
var c: TColor;
PrintLn(Ord(c));                // expect: 0
c := Blue;
Dec(c);
PrintLn(Ord(c));                // expect: 5
Inc(c, 1);
PrintLn(Ord(c));                // expect: 6
PrintLn(Ord(Pred(Green)));      // expect: 4
PrintLn(Ord(Succ(Red, 2)));     // expect: 2
c := TColor(2);
PrintLn(c = Violet);            // expect: True
PrintLn(Integer(Blue) + 1);     // expect: 7
PrintLn(SizeOf(c));             // expect: 1
// The values print as numbers.
PrintLn(Green);                 // expect: 5
// An anonymous enumeration in a declaration.
var d: (North, South);
d := South;
PrintLn(Ord(d));                // expect: 1
