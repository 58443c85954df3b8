// Routines are declared among the statements of a program or a routine
// body, not inside a nested block.
begin
  procedure Inner;                  // expect syntax error: ";" expected. [line: 4, column: 3]
  begin
  end;
end;
