// What conditions must be.
function F(x: Integer): Integer;
require
  x;                                // expect syntax error: Boolean expected [line: 4, column: 3]
  x > 0 : 5;                        // expect syntax error: String expected [line: 5, column: 11]
  1 > 0;                            // expect warning: Constant condition [line: 6, column: 3]
begin
  Result := old x;                  // expect syntax error: Unknown name "old" [line: 8, column: 13]
end;
