// Results and parameters of every scalar type; a result never assigned
// keeps its type's default; a lazy argument is evaluated in the frame of
// the routine that passed it; nested routines see the parameters and
// locals of the routines they sit in, two levels up as well.
function Half(x: Float): Float; begin Result := x / 2; end;
function Neg(b: Boolean): Boolean; begin Result := not b; end;
function Shout(const s: String): String; begin Result := UpperCase(s) + '!'; end;
function Echo(v: Variant): Variant; begin Result := v; end;
function NoInt: Integer; begin end;
function NoStr: String; begin end;
function NoBool: Boolean; begin end;
function NoFloat: Float; begin end;
PrintLn(Half(5));                   // expect: 2.5
PrintLn(Half(3.0));                 // expect: 1.5
PrintLn(Neg(False));                // expect: True
PrintLn(Shout('hey'));              // expect: HEY!
PrintLn(Echo(12) + Echo(30));       // expect: 42
PrintLn(Echo('a') + Echo('b'));     // expect: ab
PrintLn(IntToStr(NoInt) + '[' + NoStr + ']' + BoolToStr(NoBool) + FloatToStr(NoFloat)); // expect: 0[]False0
function SumTwice(lazy v: Integer): Integer;
begin
  Result := v + v;
end;
function Caller(base: Integer): Integer;
var local: Integer;
begin
  local := base * 10;
  Result := SumTwice(local + base);
end;
PrintLn(Caller(2));                 // expect: 44
function Level1(a: Integer): String;
var s: String;
begin
  s := 'L1';
  function Level2(b: Integer): String;
  var t: String;
  begin
    t := 'L2';
    function Level3(c: Integer): String;
    begin
      a := a + 1;
      Result := s + t + IntToStr(a + b + c);
    end;
    Result := Level3(100);
  end;
  Result := Level2(10) + ':' + IntToStr(a);
end;
PrintLn(Level1(1));                 // expect: L1L2112:2
procedure Twice(var s: String);
begin
  s := s + s;
end;
var w := 'ab';
Twice(w);
Twice(w);
PrintLn(w);                         // expect: abababab
