// A domain error raised while the script runs is a run-time error at the call.
var x := -1.0;
PrintLn('before');          // expect: before
PrintLn(Sqrt(x));           // expect runtime error: Invalid floating point operation [line: 4, column: 9]
