// Every frame's strings count: a deep recursion that holds a long string in
// each frame stops at the limit, not at the recursion limit.
// memory limit: 1
function Deep(n: Integer): Integer;
var s: String;
begin
  s := StringOfChar('x', 100000);
  if n = 0 then
    Result := Length(s)
  else
    Result := Deep(n - 1) + 1;
end;
PrintLn(Deep(3));          // expect: 100003
PrintLn(Deep(500));
// expect runtime error: Out of memory (limit 1 MiB) in Deep [line: 11, column: 15]\r\nDeep [line: 11, column: 15]\r\nDeep [line: 11, column: 15]\r\nDeep [line: 11, column: 15]\r\nDeep [line: 11, column: 15]\r\n [line: 14, column: 9]
