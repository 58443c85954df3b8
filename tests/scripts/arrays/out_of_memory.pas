// A length the storage cannot take is a run-time error, not a crash.
var a: array of Integer;
a.SetLength(5000000000);            // expect runtime error: Out of memory [line: 3, column: 3]
