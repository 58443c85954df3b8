// 1023 nested calls run; the 1024th is one too many. The message lists
// every active call, innermost first.
function Depth(n: Integer): Integer;
begin
  if n <= 1 then Result := 1 else Result := 1 + Depth(n - 1);
end;
PrintLn(Depth(1023));               // expect: 1023
PrintLn(Depth(1024));               // expect runtime error (first line): Maximal recursion exceeded (1024 calls) in Depth [line: 5, column: 49]
PrintLn('not reached');
