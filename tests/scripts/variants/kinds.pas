// Every script value has a variant kind code, named by TVarType.
PrintLn(VarType(1));                      // expect: 20
PrintLn(VarType(1.5));                    // expect: 5
PrintLn(VarType('a'));                    // expect: 258
PrintLn(VarType(True));                   // expect: 11
PrintLn(VarType(Null));                   // expect: 1
PrintLn(VarType(Unassigned));             // expect: 0
PrintLn(VarType(1) = varInt64);           // expect: True
PrintLn(varString + varArray + varByRef); // expect: 24834
var v: Variant := 'text';
PrintLn(VarType(v) = varString);          // expect: True
PrintLn(VarIsNull(v) or VarIsEmpty(v));   // expect: False
VarClear(v);
PrintLn(VarIsEmpty(v));                   // expect: True
PrintLn(VarIsNull(v));                    // expect: False
PrintLn(VarType(v) = varEmpty);           // expect: True
v := Null;
PrintLn(VarIsNull(v));                    // expect: True
PrintLn('[' + VarToStr(v) + ']');         // expect: []
PrintLn(VarToStr(12));                    // expect: 12
PrintLn(Length(VarToStr(12)));            // expect: 2
PrintLn(VarToStr(2.5) + VarToStr(False)); // expect: 2.5False
PrintLn(VarAsType('12', varInt64) + 1);   // expect: 13
PrintLn(VarType(VarAsType(12, varString)));  // expect: 258
PrintLn(VarAsType('1.5', varDouble) * 2); // expect: 3
PrintLn(VarAsType(1, varBoolean));        // expect: True
PrintLn(VarIsNull(VarAsType(5, varNull)));  // expect: True
