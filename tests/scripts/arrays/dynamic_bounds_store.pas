// A store is checked too, also when the value shrinks the array first.
var a: array of Integer;
function Shrink: Integer;
begin
  a.SetLength(1);
  Result := 9;
end;
a.SetLength(3);
a[2] := Shrink;         // expect runtime error: Upper bound exceeded! Index 2 [line: 9, column: 2]
