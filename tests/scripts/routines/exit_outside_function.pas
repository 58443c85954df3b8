// Only a function has a result for exit to set; reading stops here.
procedure P;
begin
  exit 5;                         // expect syntax error: No result required [line: 4, column: 3]
end;
