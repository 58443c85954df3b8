// Type tests, casts and comparisons of references: what they check.
type IA = interface procedure Run; end;
type TFoo = class
  X: Integer;
  class procedure C;
end;
class procedure TFoo.C; begin end;
var a := TFoo.Create;
var b := TFoo.Create;
var i: IA;
PrintLn(a < b);
PrintLn(1 is TFoo);
PrintLn(a is Integer);
PrintLn(a implements TFoo);
PrintLn(a = 1);
PrintLn(i = a);
PrintLn(a.Nope);
// expect syntax error: Invalid Operands [line: 11, column: 11]
// expect syntax error: Object expected [line: 12, column: 11]
// expect syntax error: "(" expected. [line: 13, column: 21]
// expect syntax error: Class reference expected [line: 13, column: 11]
// expect syntax error: Interface expected [line: 14, column: 11]
// expect syntax error: Object expected [line: 15, column: 11]
// expect syntax error: Interface expected [line: 16, column: 11]
// expect syntax error: There's no member with name "Nope"! [line: 17, column: 11]
