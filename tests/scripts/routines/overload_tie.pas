// Two overloads that fit equally well.
function T(x: Float; y: Integer): String; overload;
begin Result := 'a'; end;
function T(x: Integer; y: Float): String; overload;
begin Result := 'b'; end;
PrintLn(T(1, 2));                 // expect syntax error: There is no overloaded version of "T" that can be called with these arguments [line: 6, column: 9]
PrintLn(T('x', 2));               // expect syntax error: There is no overloaded version of "T" that can be called with these arguments [line: 7, column: 9]
PrintLn(T(1.5, 2));
