// Exceptions leave routines, methods and destructors and are caught by the
// caller's handler; the stack trace lists the calls, innermost first.
type EBoom = class(Exception) end;

procedure Inner(n: Integer);
begin
  if n > 2 then
    raise EBoom.Create('deep ' + IntToStr(n));
  Inner(n + 1);
  PrintLn('never');
end;

procedure Outer;
begin
  Inner(1);
end;

try
  Outer;
except
  on E: EBoom do begin
    PrintLn(E.Message);                  // expect: deep 3
    PrintLn(E.StackTrace);
  end;
end;
// expect: Inner [line: 8, column: 17]
// expect: Inner [line: 9, column: 3]
// expect: Inner [line: 9, column: 3]
// expect: Outer [line: 15, column: 3]
// expect:  [line: 19, column: 3]

// An object made in the main program: its trace is the position alone.
var made := Exception.Create('made here');
PrintLn(made.StackTrace);                // expect:  [line: 33, column: 23]

// A destructor called by Free raises to the caller of Free.
type TResource = class
  destructor Destroy; override;
end;
destructor TResource.Destroy;
begin
  PrintLn('destroying');
  raise EBoom.Create('from destructor');
end;
var r := TResource.Create;
try
  r.Free;                                // expect: destroying
except
  on E: EBoom do PrintLn(E.Message);     // expect: from destructor
end;

// A method raising through a function result.
type TParser = class
  function Parse(s: String): Integer;
end;
function TParser.Parse(s: String): Integer;
begin
  if s = '' then
    raise EBoom.Create('empty');
  Result := Length(s);
end;
var p := TParser.Create;
var total := 0;
try
  total := p.Parse('abc') + p.Parse('');
except
  on E: EBoom do PrintLn('Parse: ' + E.Message); // expect: Parse: empty
end;
PrintLn(total);                          // expect: 0

// Handlers inside routines, and exit from a handler.
function Safe(s: String): Integer;
begin
  try
    Result := p.Parse(s);
  except
    Result := -1;
    exit;
  end;
  Result := Result * 10;
end;
PrintLn(Safe('ab'));                     // expect: 20
PrintLn(Safe(''));                       // expect: -1
