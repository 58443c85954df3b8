// A run-time error inside routines names the outermost routine, then its
// position; the call stack lists every active call, innermost first.
function Ratio(a, b: Integer): Integer;
begin
  Result := a div b;
end;
function Middle(x: Integer): Integer;
begin
  Result := Ratio(x, x - 5) + 1;
end;
procedure Top;
begin
  PrintLn(Middle(10));              // expect: 3
  PrintLn(Middle(5));
end;
Top;                                // expect runtime error: Division by zero in Top [line: 5, column: 10]\r\nMiddle [line: 9, column: 13]\r\nTop [line: 14, column: 11]\r\n [line: 16, column: 1]
