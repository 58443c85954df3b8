// Routine types and values: @Routine, a routine named where a routine type
// is expected, variables, parameters and results of routine types, calls
// through them, host routines as values, comparison and Assigned.
type TIntFunc = function(x: Integer): Integer;
type TProc = procedure;
function Double(x: Integer): Integer; begin Result := x * 2; end;
function Inc10(x: Integer): Integer; begin Result := x + 10; end;
procedure SayHi; begin PrintLn('hi'); end;
function Apply(f: TIntFunc; v: Integer): Integer;
begin
  Result := f(v);
end;
function Compose(f, g: TIntFunc; v: Integer): Integer;
begin
  Result := g(f(v));
end;
var f: TIntFunc;
PrintLn(Assigned(f));                // expect: False
f := @Double;
PrintLn(f(21));                      // expect: 42
PrintLn(Apply(Inc10, 5));            // expect: 15
PrintLn(Apply(@Double, 5));          // expect: 10
PrintLn(Compose(Double, Inc10, 1));  // expect: 12
var p: TProc := SayHi;
p;                                   // expect: hi
p();                                 // expect: hi
PrintLn(@f = @Double);               // expect: True
PrintLn(@f = @Inc10);                // expect: False
PrintLn(@f <> nil);                  // expect: True
f := nil;
PrintLn(@f = nil);                   // expect: True

var up: function(s: String): String := @UpperCase;
PrintLn(up('abc'));                  // expect: ABC
var its: function(i: Integer): String := IntToStr;
PrintLn(its(7) + its(8));            // expect: 78
function Chooser(b: Boolean): TIntFunc;
begin
  if b then Result := @Double else Result := @Inc10;
end;
PrintLn(Chooser(True)(4));           // expect: 8
PrintLn(Chooser(False)(4));          // expect: 14
f(1);                                // expect runtime error: Function pointer is nil [line: 43, column: 1]
