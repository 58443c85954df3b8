// for-in visits the declared elements in the order of their values and
// never the gaps between explicit values.
type TLevel = (Low1 = 10, High1 = 30, Mid1 = 20);
var l: TLevel;
for l in TLevel do
  PrintLn(Ord(l));
// expect: 10
// expect: 20
// expect: 30
for l in TLevel step 2 do
  PrintLn(Ord(l));
// expect: 10
// expect: 30
// Enumeration labels in case, alone and in ranges.
for l in TLevel do
  case l of
    Low1: PrintLn('low');
    Mid1..High1: PrintLn('upper');
  end;
// expect: low
// expect: upper
// expect: upper
// An array indexed by an enumeration covers its range.
var counts: array[TLevel] of Integer;
PrintLn(Length(counts));        // expect: 21
counts[Mid1] := 7;
PrintLn(counts[Mid1]);          // expect: 7
PrintLn(Ord(Low(counts)));      // expect: 10
