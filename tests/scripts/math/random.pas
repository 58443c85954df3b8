// A seed gives the same sequence in every run; 0 stands for the default seed.
var i: Integer;
var first, second: String;
SetRandSeed(1);
for i := 1 to 5 do
  first := first + IntToStr(RandomInt(1000)) + ' ';
SetRandSeed(1);
for i := 1 to 5 do
  second := second + IntToStr(RandomInt(1000)) + ' ';
PrintLn(first = second);                 // expect: True
PrintLn(Trim(first));                    // expect: 0 0 1 0 514
SetRandSeed(42);
PrintLn(RandSeed);                       // expect: 42
// expect warning: "RandSeed" has been deprecated [line: 13, column: 9]
SetRandSeed(0);
var a := Random;
SetRandSeed(88172645463325252);
PrintLn(a = Random);                     // expect: True
var inRange := True;
for i := 1 to 1000 do begin
  var r := Random;
  inRange := inRange and (r >= 0) and (r < 1) and (RandomInt(10) in [0..9]);
end;
PrintLn(inRange);                        // expect: True
Randomize;
PrintLn(RandSeed <> 88172645463325252);  // expect: True
// expect warning: "RandSeed" has been deprecated [line: 26, column: 9]
var g := RandG(10, 0);
PrintLn(g);                              // expect: 10
