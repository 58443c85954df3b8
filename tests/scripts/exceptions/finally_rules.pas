// Inside a finally part, break and continue may only leave a loop of the
// finally part itself, and exit is not allowed at all.
var i, j: Integer;
for i := 1 to 2 do
  try
  finally
    Break;                 // expect syntax error: Direct "Break" or "Continue" not allowed in "Finally" block [line: 7, column: 5]
  end;
for i := 1 to 2 do
  try
  finally
    if i = 1 then
      Continue;            // expect syntax error: Direct "Break" or "Continue" not allowed in "Finally" block [line: 13, column: 7]
    for j := 1 to 2 do begin
      if j = 1 then Continue;
      Break;
    end;
  end;
procedure P;
begin
  try
  finally
    while i < 10 do begin
      Inc(i);
      exit;                // expect syntax error: "Exit" not allowed in "Finally" block [line: 25, column: 7]
    end;
  end;
end;
// After the finally part the rules end.
for i := 1 to 2 do begin
  try
  finally
  end;
  Break;
end;
