// A finally part runs whether its protected part completes, raises, or
// leaves by exit, break or continue; what was pending goes on after it.
type EBoom = class(Exception) end;

try
  PrintLn('body');                       // expect: body
finally
  PrintLn('finally');                    // expect: finally
end;

// try ... except ... finally: the handler runs first, then the finally part.
try
  raise EBoom.Create('boom');
except
  on E: EBoom do PrintLn('handled ' + E.Message); // expect: handled boom
finally
  PrintLn('finally after handler');      // expect: finally after handler
end;

// else runs for an exception no clause names, before the finally part.
try
  raise Exception.Create('plain');
except
  on E: EBoom do PrintLn('never');
else
  PrintLn('else');                       // expect: else
finally
  PrintLn('then finally');               // expect: then finally
end;

// An exception passes through finally parts from the inside out, and
// ExceptObject shows it while they run.
try
  try
    try
      raise EBoom.Create('through');
    finally
      PrintLn('inner finally: ' + ExceptObject.Message); // expect: inner finally: through
    end;
  finally
    PrintLn('outer finally');            // expect: outer finally
  end;
except
  on E: EBoom do PrintLn('caught ' + E.Message); // expect: caught through
end;

// An exception raised in a finally part replaces the pending one.
try
  try
    raise EBoom.Create('first');
  finally
    raise Exception.Create('second');
  end;
except
  on E: Exception do PrintLn(E.ClassName + ' ' + E.Message); // expect: Exception second
end;

// exit in the protected part: the finally part runs, then the routine ends.
function Compute: Integer;
begin
  Result := 1;
  try
    exit;
  finally
    PrintLn('finally in Compute');
    Result := 2;
  end;
  Result := 3;
end;
PrintLn(Compute);                        // expect: finally in Compute
                                         // expect: 2

// exit(value) keeps the value set before the finally part ran.
function Early(x: Integer): String;
begin
  try
    if x > 0 then exit('positive');
    Result := 'other';
  finally
    PrintLn('leaving Early');
  end;
end;
PrintLn(Early(1));                       // expect: leaving Early
                                         // expect: positive

// break and continue in the protected part.
var i: Integer;
for i := 1 to 5 do
  try
    if i = 2 then continue;
    if i = 4 then break;
    PrintLn('round ' + IntToStr(i));
  finally
    PrintLn('finally ' + IntToStr(i));
  end;
// expect: round 1
// expect: finally 1
// expect: finally 2
// expect: round 3
// expect: finally 3
// expect: finally 4
PrintLn(i);                              // expect: 4

// A loop inside a finally part may break out of itself.
var j: Integer;
try
  PrintLn('protected');                  // expect: protected
finally
  for j := 1 to 10 do
    if j = 3 then break;
  PrintLn(j);                            // expect: 3
end;

// An exception that leaves a routine through its finally parts.
procedure Fails;
begin
  try
    raise EBoom.Create('from Fails');
  finally
    PrintLn('Fails cleans up');
  end;
  PrintLn('never');
end;
try
  Fails;                                 // expect: Fails cleans up
except
  on E: EBoom do PrintLn(E.Message);     // expect: from Fails
end;
