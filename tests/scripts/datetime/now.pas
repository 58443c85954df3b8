// 0 stands for the current date and time in the calendar questions.
var before := MonthOfYear(Now);
var zero := MonthOfYear(0);
var after := MonthOfYear(Now);
PrintLn((zero = before) or (zero = after));          // expect: True
var t := Now;
PrintLn((Date <= t) and (t < Date + 1) or (Date > t));  // expect: True
PrintLn((Time >= 0) and (Time < 1));                 // expect: True
PrintLn(Abs(UTCDateTime - Now) <= 1);                // expect: True
PrintLn(YearOfWeek(0) >= 2024);                      // expect: True
