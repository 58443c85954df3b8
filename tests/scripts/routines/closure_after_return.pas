// A routine value of a nested routine reaches the locals of the routine it
// sits in only while that routine runs; afterwards the attempt is an error,
// never a read of whatever took their place.
// option: +coAllowClosures
type TGetter = function: Integer;
function Make(k: Integer): TGetter;
var local: Integer;
begin
  local := k * 2;
  Result := function: Integer begin Result := local; end;
  PrintLn(Result());                  // expect: 42
end;
var g := Make(21);
PrintLn(g());                         // expect runtime error: The variables of an enclosing routine are out of reach here [line: 10, column: 44]\r\n [line: 14, column: 9]
