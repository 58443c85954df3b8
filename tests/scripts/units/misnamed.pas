uses Misnamed;     // expect warning: Unit name does not match file name [line: 1, column: 6, file: Misnamed.pas]
PrintLn(Value);    // expect: misnamed
