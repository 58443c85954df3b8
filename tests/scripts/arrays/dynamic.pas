// Dynamic arrays: new, SetLength, Length/Low/High, multi-dimensional
// arrays, elements of records, and nested arrays.
var a: array of Integer;
PrintLn(Length(a));                 // expect: 0
a.SetLength(3);
a[0] := 5;
a[2] := a[0] + 1;
PrintLn(IntToStr(a[0]) + IntToStr(a[1]) + IntToStr(a[2]));  // expect: 506
PrintLn(Low(a));                    // expect: 0
PrintLn(High(a));                   // expect: 2
a := new Integer[4];
PrintLn(a.Length);                  // expect: 4
var g := new String[2, 3];
g[1][2] := 'z';
PrintLn(Length(g));                 // expect: 2
PrintLn(g[1].Length);               // expect: 3
PrintLn(g[1][2] + g[0][0] + '.');   // expect: z.
var e := new Integer[0];
PrintLn(e.Length);                  // expect: 0
type TPoint = record x, y: Integer; end;
var pts: array of TPoint;
pts.SetLength(2);
pts[1].y := 7;
PrintLn(pts[1].y + pts[0].x);       // expect: 7
a[1] += 10;
PrintLn(a[1]);                      // expect: 10
Inc(a[1]);
PrintLn(a[1]);                      // expect: 11
var k := -1;
PrintLn(new Integer[k].Length);     // expect runtime error: Array length is incorrect (-1) for dimension 0 [line: 30, column: 9]
