// The same arrays at run time, and the bound errors with the index as
// written (not its distance from the low bound).
var a: array[-2..2] of Integer;
var i: Integer;
for i := -2 to 2 do
  a[i] := i * 10;
PrintLn(a[-2] + a[2]);              // expect: 0
PrintLn(Low(a));                    // expect: -2
PrintLn(High(a));                   // expect: 2
PrintLn(Length(a));                 // expect: 5
PrintLn(a.High);                    // expect: 2
var m: array[1..2, 0..2] of String;
m[2, 1] := 'x';
m[1][2] := 'y';
PrintLn(m[1, 2] + m[2][1] + m[1, 0] + '.');  // expect: yx.
PrintLn(Length(m[1]));              // expect: 3
var flags: array[Boolean] of String;
flags[False] := 'no';
flags[True] := 'yes';
PrintLn(flags[1 > 0]);              // expect: yes
var b: array[5..7] of Float;
PrintLn(b[6]);                      // expect: 0
i := 8;
PrintLn(b[i]);                      // expect runtime error: Upper bound exceeded! Index 8 [line: 24, column: 10]
