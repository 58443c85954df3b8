// Text that is no date names itself in the error.
var s := '2012-13-01';
PrintLn(StrToDate(s));  // expect runtime error: '2012-13-01' is not a valid date [line: 3, column: 9]
