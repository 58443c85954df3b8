// is and as on objects: nil is no instance of anything and casts to nil;
// an unrelated class cannot be cast.
type TA = class end;
type TB = class(TA) end;
type TC = class end;
var a: TA := TB.Create;
var n: TA;
PrintLn(a is TB);                    // expect: True
PrintLn(a is TA);                    // expect: True
PrintLn(n is TA);                    // expect: False
PrintLn(Assigned(n as TB));          // expect: False
PrintLn((a as TB).ClassName);        // expect: TB
var o: TObject := TC.Create;
PrintLn(o = a);                      // expect: False
PrintLn(o <> nil);                   // expect: True
var b := o as TB;                    // expect runtime error: Can't cast instance of type "TC" to class "TB" [line: 16, column: 7]
