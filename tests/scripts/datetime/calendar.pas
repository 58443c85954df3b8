// Calendar arithmetic: day numbers from 1899-12-30, weekdays, ISO weeks.
PrintLn(EncodeDate(1899, 12, 30));         // expect: 0
PrintLn(EncodeTime(12, 0, 0, 0));          // expect: 0.5
PrintLn(IsLeapYear(1900));                 // expect: False
PrintLn(IsLeapYear(2000));                 // expect: True
PrintLn(IsLeapYear(2012));                 // expect: True
var d := EncodeDate(2012, 1, 1);           // a Sunday
PrintLn(DayOfWeek(d));                     // expect: 1
PrintLn(DayOfTheWeek(d));                  // expect: 7
PrintLn(WeekNumber(d));                    // expect: 52
PrintLn(YearOfWeek(d));                    // expect: 2011
PrintLn(DateToStr(FirstDayOfWeek(d)));     // expect: 2011-12-26
d := EncodeDate(2012, 12, 31);             // a Monday
PrintLn(DateToWeekNumber(d));              // expect: 1
PrintLn(DateToYearOfWeek(d));              // expect: 2013
PrintLn(DayOfYear(d));                     // expect: 366
PrintLn(DateToStr(FirstDayOfNextMonth(EncodeDate(2012, 12, 15))));  // expect: 2013-01-01
PrintLn(DateToStr(FirstDayOfYear(d)) + ' ' + DateToStr(FirstDayOfNextYear(d)));  // expect: 2012-01-01 2013-01-01
PrintLn(DateToStr(FirstDayOfMonth(EncodeDate(2012, 2, 29))));  // expect: 2012-02-01
PrintLn(DateTimeToISO8601(EncodeDate(2012, 2, 1) + EncodeTime(14, 30, 15, 0)));  // expect: 2012-02-01T14:30Z
PrintLn(DateToISO8601(EncodeDate(2012, 2, 1)));  // expect: 2012-02-01
// Adding days crosses month and year ends; months keep the time of day.
PrintLn(DateToStr(EncodeDate(2012, 2, 28) + 1));   // expect: 2012-02-29
PrintLn(DateToStr(EncodeDate(2011, 2, 28) + 1));   // expect: 2011-03-01
PrintLn(DateToStr(EncodeDate(2012, 12, 31) + 1));  // expect: 2013-01-01
PrintLn(EncodeDate(2013, 3, 1) - EncodeDate(2012, 3, 1));  // expect: 365
PrintLn(EncodeDate(2012, 3, 1) - EncodeDate(2011, 3, 1));  // expect: 366
PrintLn(DateTimeToStr(IncMonth(EncodeDate(2012, 1, 31) + 0.25, 1)));  // expect: 2012-02-29 06:00:00
PrintLn(DateToStr(IncMonth(EncodeDate(2012, 1, 31), -2)));  // expect: 2011-11-30
var y, m, day, h, n, s, ms: Integer;
DecodeDate(EncodeDate(2024, 2, 29), y, m, day);
PrintLn(IntToStr(y) + '/' + IntToStr(m) + '/' + IntToStr(day));  // expect: 2024/2/29
DecodeTime(EncodeTime(23, 59, 58, 999), h, n, s, ms);
PrintLn(IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s) + '.' + IntToStr(ms));  // expect: 23:59:58.999
PrintLn(MonthOfYear(d) * 100 + DayOfMonth(d));  // expect: 1231
