// Without closures allowed, routines cannot be used as values where they
// could outlive the routine they sit in.
var f := procedure begin PrintLn('x'); end;   // expect syntax error: Local procedure/function can't be used as delegate [line: 3, column: 10]
procedure Each(p: procedure);
begin
  p;
end;
procedure Outer;
begin
  procedure Inner;
  begin
  end;
  Each(Inner);                    // expect syntax error: Local procedure/function can't be used as delegate [line: 13, column: 8]
end;
