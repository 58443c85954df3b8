// A record has no class variables.
type TCounter = record
  N: Integer;
  class var Total: Integer;             // expect syntax error: PROCEDURE or FUNCTION expected [line: 4, column: 9]
end;
