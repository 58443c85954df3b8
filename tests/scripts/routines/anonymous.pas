// Anonymous routines and nested routines used as values. A nested
// routine's value sees the frames it was taken in, wherever it is called.
// option: +coAllowClosures
type TIntFunc = function(x: Integer): Integer;
var triple: TIntFunc := function(x: Integer): Integer
begin
  Result := 3 * x;
end;
PrintLn(triple(5));                                  // expect: 15
function Apply(f: TIntFunc; v: Integer): Integer;
begin
  Result := f(v);
end;
PrintLn(Apply(function(x: Integer): Integer begin Result := x - 1; end, 10)); // expect: 9
var total := 0;
procedure ForEach(n: Integer; step: procedure(i: Integer));
var i: Integer;
begin
  for i := 1 to n do step(i);
end;
ForEach(4, procedure(i: Integer) begin total := total + i; end);
PrintLn(total);                                      // expect: 10
function Outer(k: Integer): Integer;
var acc: Integer;
begin
  acc := 0;
  procedure Add(i: Integer);
  begin
    acc := acc + i * k;
  end;
  ForEach(3, @Add);
  Result := acc;
end;
PrintLn(Outer(10));                                  // expect: 60
