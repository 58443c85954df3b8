// A date that does not exist cannot be encoded.
var day := 30;
PrintLn(DateToStr(EncodeDate(2012, 2, day - 1)));  // expect: 2012-02-29
PrintLn(EncodeDate(2012, 2, day));  // expect runtime error: Invalid argument to date encode [line: 4, column: 9]
