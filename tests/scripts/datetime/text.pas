// Dates and times are written and read as yyyy-mm-dd hh:nn:ss on every machine.
var dt := EncodeDate(2012, 2, 1) + EncodeTime(9, 5, 7, 45);
PrintLn(DateTimeToStr(dt));                      // expect: 2012-02-01 09:05:07
PrintLn(DateToStr(dt));                          // expect: 2012-02-01
PrintLn(TimeToStr(dt));                          // expect: 09:05:07
PrintLn(FormatDateTime('dddd d mmmm yyyy', dt)); // expect: Wednesday 1 February 2012
PrintLn(FormatDateTime('ddd dd/mm/yy', dt));     // expect: Wed 01/02/12
PrintLn(FormatDateTime('h:mm am/pm', dt));       // expect: 9:05 am
PrintLn(FormatDateTime('hh:nn:ss.zzz', dt));     // expect: 09:05:07.045
PrintLn(FormatDateTime('"Week" c', dt));         // expect: Week 2012-02-01 09:05:07
PrintLn(StrToDateTime('2012-02-01 09:05:07') = Trunc(dt) + EncodeTime(9, 5, 7, 0));  // expect: True
PrintLn(StrToDateTime(DateTimeToStr(dt)) = StrToDateTime('2012-02-01T09:05:07Z'));  // expect: True
PrintLn(StrToDate('2012-02-01') = EncodeDate(2012, 2, 1));  // expect: True
PrintLn(StrToTime('12:00') = 0.5);               // expect: True
PrintLn(StrToDateDef('1 Feb 2012', -1));         // expect: -1
PrintLn(StrToTimeDef('25:00', -1));              // expect: -1
PrintLn(StrToDateTimeDef('2012-02-01 12:00', -1) = EncodeDate(2012, 2, 1) + 0.5);  // expect: True
