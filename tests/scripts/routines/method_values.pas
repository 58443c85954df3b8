// Methods as routine values: «obj.Method» and «@obj.Method» where a routine
// type is expected keep the object they were taken on; virtual methods
// dispatch on that object's class; class methods through a class
// reference; comparison looks at the method and the receiver.
type TIntFunc = function(x: Integer): Integer;
type TNotify = procedure(var total: Integer);
type TCounter = class
  Step: Integer;
  constructor Create(s: Integer);
  function Add(x: Integer): Integer; virtual;
  procedure Bump(var total: Integer);
  class function Twice(x: Integer): Integer;
end;
type TBig = class(TCounter)
  function Add(x: Integer): Integer; override;
end;
type TCounterClass = class of TCounter;
constructor TCounter.Create(s: Integer); begin Step := s; end;
function TCounter.Add(x: Integer): Integer; begin Result := x + Step; end;
procedure TCounter.Bump(var total: Integer); begin total := total + Step; end;
class function TCounter.Twice(x: Integer): Integer; begin Result := 2 * x; end;
function TBig.Add(x: Integer): Integer; begin Result := 1000 + x + Step; end;
function Apply(f: TIntFunc; v: Integer): Integer; begin Result := f(v); end;

var a := TCounter.Create(1);
var b: TCounter := TBig.Create(2);
var f: TIntFunc := a.Add;
PrintLn(f(10));                      // expect: 11
a.Step := 5;
PrintLn(f(10));                      // expect: 15
f := @b.Add;
PrintLn(f(10));                      // expect: 1012
PrintLn(Apply(a.Add, 1));            // expect: 6
PrintLn(Apply(@b.Add, 1));           // expect: 1003
var n: TNotify := a.Bump;
var total := 1;
n(total);
n(total);
PrintLn(total);                      // expect: 11
var c: TCounterClass := TBig;
f := c.Twice;
PrintLn(f(21));                      // expect: 42
var g: TIntFunc := a.Add;
f := a.Add;
PrintLn(@f = @g);                    // expect: True
g := b.Add;
PrintLn(@f = @g);                    // expect: False
var none: TCounter;
f := none.Add;                       // expect runtime error: Object not instantiated [line: 49, column: 11]
