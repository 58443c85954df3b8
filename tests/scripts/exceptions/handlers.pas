// The first "on" clause whose class is the exception's class or one of its
// ancestors handles it; "else" takes what no clause names; with neither the
// exception goes on to the next enclosing handler.
type EBase = class(Exception) end;
type EDerived = class(EBase) end;
type EOther = class(Exception) end;

procedure Check(kind: Integer);
begin
  try
    case kind of
      1: raise EDerived.Create('derived');
      2: raise EBase.Create('base');
      3: raise EOther.Create('other');
    end;
    PrintLn('nothing raised');
  except
    on E: EDerived do PrintLn('EDerived clause: ' + E.Message);
    on E: EBase do PrintLn('EBase clause: ' + E.Message + ' of ' + E.ClassName);
  else
    PrintLn('else: ' + ExceptObject.ClassName);
  end;
end;

Check(0);                              // expect: nothing raised
Check(1);                              // expect: EDerived clause: derived
Check(2);                              // expect: EBase clause: base of EBase
Check(3);                              // expect: else: EOther

// The order of the clauses decides, not how close the class is.
try
  raise EDerived.Create('first wins');
except
  on E: Exception do PrintLn('Exception clause: ' + E.ClassName); // expect: Exception clause: EDerived
  on E: EDerived do PrintLn('never');
end;

// No matching clause and no else: the outer handler gets the same object.
var inner: Exception;
try
  try
    inner := EOther.Create('passes');
    raise inner;
  except
    on E: EBase do PrintLn('never');
  end;
except
  on E: EOther do PrintLn('outer: ' + E.Message + ' ' + BoolToStr(E = inner)); // expect: outer: passes True
end;

// A bare except catches everything; ExceptObject is the caught object.
try
  raise EBase.Create('bare');
except
  PrintLn('bare: ' + ExceptObject.Message);   // expect: bare: bare
end;
PrintLn(ExceptObject = nil);                   // expect: True

// Nested handlers: ExceptObject is the innermost one's, and the outer one's
// again after it.
try
  raise EBase.Create('outer');
except
  try
    raise EOther.Create('inner');
  except
    PrintLn(ExceptObject.Message);             // expect: inner
  end;
  PrintLn(ExceptObject.Message);               // expect: outer
end;

// raise; in a clause sends the caught object on, unchanged.
try
  try
    raise EDerived.Create('again');
  except
    on E: EBase do begin
      PrintLn('first: ' + E.Message);          // expect: first: again
      E.Message := 'changed';
      raise;
    end;
  end;
except
  on E: EDerived do PrintLn('second: ' + E.Message); // expect: second: changed
end;

// A new exception raised by a handler replaces the caught one.
try
  try
    raise EBase.Create('old');
  except
    raise EOther.Create('new');
  end;
except
  on E: Exception do PrintLn(E.ClassName + ' ' + E.Message); // expect: EOther new
end;

// A user exception with its own constructor and fields.
type ECoded = class(Exception)
  Code: Integer;
  constructor Create(c: Integer);
end;
constructor ECoded.Create(c: Integer);
begin
  inherited Create('code ' + IntToStr(c));
  Code := c;
end;
try
  raise ECoded.Create(42);
except
  on E: ECoded do PrintLn(E.Message + ' / ' + IntToStr(E.Code)); // expect: code 42 / 42
end;

// The handler's variable is visible in its statement only.
var E := 'outer E';
try
  raise Exception.Create('x');
except
  on E: Exception do PrintLn(E.Message);       // expect: x
end;
PrintLn(E);                                    // expect: outer E
