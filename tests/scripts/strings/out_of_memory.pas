// A string longer than any string can be is "Out of memory", not a crash
// and not a silently shorter result.
var s := 'ab';
SetLength(s, 4);
PrintLn('[' + s + ']');        // expect: [ab  ]
SetLength(s, High(Integer));   // expect runtime error: Out of memory [line: 6, column: 1]
