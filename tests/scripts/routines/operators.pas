// Operators declared for routines of the script.
function Rep(s: String; n: Integer): String;
var i: Integer;
begin
  for i := 1 to n do Result := Result + s;
end;
function Both(a, b: Boolean): String;
begin
  Result := BoolToStr(a) + BoolToStr(b);
end;
operator * (String, Integer): String uses Rep;
operator + (Boolean, Boolean): String uses Both;
PrintLn('ab' * 3);                  // expect: ababab
var t := 'x';
PrintLn(t * 2 + '!');               // expect: xx!
PrintLn(True + False);              // expect: TrueFalse
