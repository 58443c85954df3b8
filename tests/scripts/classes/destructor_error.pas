// An error inside a destructor that runs because the last reference went
// is listed, and the run goes on.
var zero := 0;
type TBad = class
  destructor Destroy; override;
end;
destructor TBad.Destroy;
begin
  PrintLn('destroying');
  PrintLn(1 div zero);
end;
procedure Use;
var b := TBad.Create;
begin
end;
Use;                                 // expect: destroying
PrintLn('still running');            // expect: still running
// expect runtime error: Division by zero
