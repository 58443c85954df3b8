// Element values must be constant integers; an element name is a name of
// the scope; for-in over a type wants an enumeration.
var n := 1;
type TA = (A1 = n);           // expect syntax error: Constant expression expected [line: 4, column: 17]
type TB = (B1 = 'x');         // expect syntax error: Integer expression expected [line: 5, column: 17]
type TC = (C1, A1);           // expect syntax error: Name "A1" already exists [line: 6, column: 16]
var i: Integer;
for i in Integer do ;         // expect syntax error: Enumeration expected [line: 8, column: 10]
var s: String;
for s in TC do ;              // expect syntax error: Incompatible operands [line: 10, column: 5]
PrintLn(TC.C9);               // expect syntax error: Unknown name "TC.C9" [line: 11, column: 12]
