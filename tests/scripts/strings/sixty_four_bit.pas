// Positions and counts are the script's 64-bit integers, never cut to 32 bits.
var big := 4294967298;  // 2^32 + 2
PrintLn(Copy('abcdef', 2, big));                          // expect: bcdef
PrintLn(Copy('abcdef', big, 2) = '');                     // expect: True
PrintLn(Copy('abc', Low(Integer), High(Integer)));        // expect: abc
PrintLn(MidStr('abcdef', 3, High(Integer)));              // expect: cdef
PrintLn(SubString('abcdef', Low(Integer), High(Integer)));  // expect: abcdef
PrintLn(RightStr('abc', High(Integer)));                  // expect: abc
PrintLn(RightStr('abc', Low(Integer)) = '');              // expect: True
PrintLn(CharAt('abc', big - 1 - 4294967296) = 'a');       // expect: True
PrintLn(CharAt('abc', big - 1) = '');                     // expect: True
PrintLn(PosEx('b', 'abcb', big + 1));                     // expect: 0
PrintLn(FindDelimiter(',', 'a,b', Low(Integer)));         // expect: 2
var s := 'abcdef';
Delete(s, 2, High(Integer));
PrintLn(s);                                               // expect: a
s := 'abc';
Insert('X', s, High(Integer));
PrintLn(s);                                               // expect: abcX
PrintLn(IntToHex(255, big - 4294967296 + 2));             // expect: 00FF
PrintLn(Chr(big + 63));  // expect runtime error: Invalid codepoint: 4294967361 [line: 21, column: 9]
