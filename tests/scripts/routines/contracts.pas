// require and ensure: conditions with or without a message of their own;
// old reads a value as it was when the routine was entered. A failed
// post-condition leaves what the body did in place.
function Divide(a, b: Integer): Integer;
require
  b <> 0;
  a >= 0 : 'a must not be negative';
begin
  Result := a div b;
ensure
  Result * b <= a;
end;
var counter := 5;
procedure Step(n: Integer);
begin
  counter := counter + n;
ensure
  counter = old counter + n;
  counter < 100 : 'counter too large: ' + IntToStr(counter);
end;
PrintLn(Divide(7, 2));              // expect: 3
Step(3);
PrintLn(counter);                   // expect: 8
Step(200);                          // expect runtime error: Post-condition failed in Step, counter too large: 208 in Step [line: 19, column: 3]\r\n [line: 24, column: 1]
