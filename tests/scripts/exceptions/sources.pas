// Where caught exceptions come from: errors deep in routines, raising nil,
// failed contracts, and script exceptions raised while a built-in reads its
// arguments (those pass unchanged).
var a: array [1..2] of Integer;
procedure Store(i: Integer);
begin
  a[i] := 1;
end;
procedure Outer;
begin
  Store(5);
end;
try
  Outer;
except
  on E: EHostException do begin
    // The message names the routine the main program called, the trace
    // starts where the error happened.
    PrintLn(E.Message);       // expect: Upper bound exceeded! Index 5 in Outer [line: 7, column: 4]
    PrintLn(E.StackTrace);
  end;
end;
// expect: Store [line: 7, column: 8]
// expect: Outer [line: 11, column: 3]
// expect:  [line: 14, column: 3]

var nothing: Exception;
try
  raise nothing;
except
  on E: Exception do PrintLn(E.Message); // expect: Object not instantiated [line: 29, column: 3]
end;

procedure Pay(amount: Integer);
require
  amount > 0 : 'must be positive';
begin
end;
try
  Pay(-1);
except
  on E: EAssertionFailed do PrintLn(E.Message); // expect: Pre-condition failed in Pay [line: 36, column: 3], must be positive
end;

type EMine = class(Exception) end;
function Fails: String;
begin
  raise EMine.Create('inside an argument');
end;
try
  PrintLn(UpperCase(Fails));
except
  on E: EMine do PrintLn('EMine: ' + E.Message); // expect: EMine: inside an argument
end;
try
  PrintLn(Length(Fails));
except
  on E: EMine do PrintLn('EMine: ' + E.Message); // expect: EMine: inside an argument
end;
