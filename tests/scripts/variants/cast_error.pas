// A conversion VarAsType cannot make is a run-time error at the call.
var v: Variant := 'abc';
PrintLn(VarAsType(v, varInt64));  // expect runtime error: Could not convert variant of type (String) into type (Int64) [line: 3, column: 9]
