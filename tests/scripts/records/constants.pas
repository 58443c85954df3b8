// Record constants name their fields; fields left out keep their
// defaults, Integer values fit Float fields.
type TCfg = record
  Name: String;
  Size: Integer;
  Scale: Float;
end;
const Std: TCfg = (Name: 'std'; Scale: 2);
PrintLn(Std.Name + ' ' + IntToStr(Std.Size) + ' ' + FloatToStr(Std.Scale));  // expect: std 0 2
var c: TCfg = (Size: 3);
PrintLn(c.Size);                    // expect: 3
c := Std;
PrintLn(c.Name);                    // expect: std
// Array constants: the element type is worked out from the elements.
const Primes = [2, 3, 5, 7];
PrintLn(Primes[3]);                 // expect: 7
PrintLn(Length(Primes));            // expect: 4
const Mixed = [1, 2.5];
PrintLn(Mixed[0] + Mixed[1]);       // expect: 3.5
const Fixed: array[0..2] of Float = [1, 2, 3];
PrintLn(Fixed[2] / 2);              // expect: 1.5
var total := 0;
var p: Integer;
for p in Primes do
  total := total + p;
PrintLn(total);                     // expect: 17
