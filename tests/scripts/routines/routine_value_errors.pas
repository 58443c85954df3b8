// Routine values must fit the routine type they are stored in. A routine
// that does not fit is called instead, and what it gives is checked.
type TIntFunc = function(x: Integer): Integer;
function Name(x: Integer): String; begin Result := IntToStr(x); end;
procedure Proc(x: Integer); begin end;
var f: TIntFunc;
f := @Name;
// expect syntax error: More arguments expected! [line: 7, column: 7]
// expect syntax error: Incompatible types: "function TIntFunc(Integer): Integer" and "String" [line: 7, column: 6]
f := 5;                           // expect syntax error: Incompatible operands [line: 10, column: 3]
var g: procedure(x: Integer) := @Proc;
var h: TIntFunc := g;
// expect syntax error: More arguments expected! [line: 12, column: 20]
// expect syntax error: Assignment's right-side-argument has no return type! [line: 12, column: 17]
var n: Integer := @Proc;
// expect syntax error: unexpected "@" [line: 15, column: 19]
// expect syntax error: Incompatible types: Cannot assign "procedure Proc(Integer)" to "Integer" [line: 15, column: 16]
var z := @3;                      // expect syntax error: unexpected "@" [line: 18, column: 10]
PrintLn(@f + 1);                  // expect syntax error: unexpected "@" [line: 19, column: 9]
// expect syntax error: Invalid Operands [line: 19, column: 12]
