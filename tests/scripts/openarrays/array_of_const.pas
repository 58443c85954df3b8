// "array of const" parameters take a list written in the call or a static
// array; their elements are Variants, indexed from 0.
procedure Show(const items: array of const);
var i: Integer;
begin
  Print(IntToStr(Length(items)) + ':');
  for i := Low(items) to High(items) do
    Print(' ' + VarToStr(items[i]));
  PrintLn('');
end;
Show([1, 'two', 3.5, True]);        // expect: 4: 1 two 3.5 True
Show([]);                           // expect: 0:
var fixed: array[1..3] of Integer;
fixed[2] := 7;
Show(fixed);                        // expect: 3: 0 7 0
var x := 5;
Show([x, x * 2]);                   // expect: 2: 5 10
// Passed on to another routine, and to Format.
procedure Relay(const items: array of const);
begin
  Show(items);
  PrintLn(Format('%d-%d', items));
end;
Relay([3, 4]);
// expect: 2: 3 4
// expect: 3-4
// for-in over the elements.
procedure Each(const items: array of const);
var v: Variant;
begin
  for v in items do
    Print(VarToStr(v) + ';');
  PrintLn('');
end;
Each(['a', 1]);                     // expect: a;1;
