// A main text may be a unit: its sections run as its initialization and
// finalization, and nothing after "end." is read.
unit MainUnit;

interface

uses Helpers;

function Twice(x: Integer): Integer;

implementation

function Twice(x: Integer): Integer;
begin
  Result := 2 * x;
end;

initialization
  PrintLn(Twice(21));
finalization
  PrintLn('bye' + Suffix);
end.
this is not read
// expect: init Helpers
// expect: 42
// expect: bye!
// expect: final Helpers
