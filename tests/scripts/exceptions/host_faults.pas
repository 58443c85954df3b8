// Errors of the host and of the run become EHostException objects that a
// script handler catches like its own; ExceptionClass names the host's class.
procedure Show(E: Exception);
begin
  if E is EHostException then
    PrintLn((E as EHostException).ExceptionClass + ': ' + E.Message)
  else
    PrintLn(E.ClassName + ': ' + E.Message);
end;

var zero := 0;
var fzero := 0.0;
try
  PrintLn(10 div zero);
except
  on E: Exception do Show(E);             // expect: EDivByZero: Division by zero
end;
try
  PrintLn(10 mod zero);
except
  on E: Exception do Show(E);             // expect: EDivByZero: Division by zero
end;
try
  PrintLn(1.5 / fzero);
except
  on E: Exception do Show(E);             // expect: EZeroDivide: Floating point division by zero
end;
try
  PrintLn(StrToInt(IntToStr(zero) + 'x'));
except
  on E: Exception do Show(E);             // expect: EConvertError: '0x' is not a valid integer value [line: 29, column: 11]
end;
var a: array [1..3] of Integer;
var idx := 4;
try
  a[idx] := 1;
except
  on E: Exception do Show(E);             // expect: EScriptOutOfBounds: Upper bound exceeded! Index 4 [line: 36, column: 4]
end;
var d: array of Integer;
try
  PrintLn(d[0]);
except
  on E: Exception do Show(E);             // expect: EScriptOutOfBounds: Upper bound exceeded! Index 0 [line: 42, column: 12]
end;
type TThing = class
  procedure Run; virtual;
end;
procedure TThing.Run; begin end;
var t: TThing;
try
  t.Run;
except
  on E: EHostException do Show(E);        // expect: EScriptError: Object not instantiated [line: 52, column: 5]
end;
try
  Assert(zero = 1, 'zero is not one');
except
  on E: EAssertionFailed do Show(E);      // expect: EAssertionFailed: Assertion failed [line: 57, column: 3] : zero is not one
end;

// An error inside a routine names the routine the main program called.
procedure Divide(n: Integer);
begin
  PrintLn(n div zero);
end;
procedure Calls;
begin
  Divide(1);
end;
try
  Calls;
except
  on E: Exception do Show(E);             // expect: EDivByZero: Division by zero
end;

// The recursion limit ends the calls; a bare except catches it, with no
// object to show, so no on clause matches it.
procedure Deep(n: Integer);
begin
  Deep(n + 1);
end;
try
  Deep(0);
except
  PrintLn('recursion stopped, object: ' + BoolToStr(ExceptObject = nil));  // expect: recursion stopped, object: True
end;
try
  try
    Deep(0);
  except
    on E: Exception do PrintLn('never');
  end;
except
  PrintLn('passed the on clause');       // expect: passed the on clause
end;
PrintLn('still running');                // expect: still running
