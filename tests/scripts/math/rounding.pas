// Rounding halves to even; Floor and Ceil answer 64-bit integers.
var x: Float;
PrintLn(Round(2.5));       // expect: 2
PrintLn(Round(-2.5));      // expect: -2
PrintLn(Round(3.5));       // expect: 4
PrintLn(Round(0.5));       // expect: 0
PrintLn(Trunc(-1.7));      // expect: -1
PrintLn(Floor(-1.5));      // expect: -2
PrintLn(Ceil(1.2));        // expect: 2
PrintLn(Ceil(-1.2));       // expect: -1
x := 3e9;
PrintLn(Floor(x));         // expect: 3000000000
PrintLn(Ceil(-x * 1000));  // expect: -3000000000000
PrintLn(Int(-2.7));        // expect: -2
PrintLn(Frac(-2.75));      // expect: -0.75
x := 1e19;
PrintLn(Trunc(x));         // expect runtime error: Invalid floating point operation [line: 17, column: 9]
