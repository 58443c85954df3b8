// A unit found nowhere is reported where it is named; compiling goes on.
uses NoSuch;                 // expect syntax error: Unknown unit "NoSuch" [line: 2, column: 6]
uses NeedsMissing;           // expect syntax error: Unit "NoSuchUnit" referenced in unit "NeedsMissing" not found [line: 5, column: 6, file: NeedsMissing.pas]
PrintLn(Present);
