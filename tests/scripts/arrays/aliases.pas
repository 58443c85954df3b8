// Aliases are the type they name; routine types declared by name hold
// routines in variables and in arrays.
type TInt = Integer;
type TList = array of TInt;
type TAlias = TList;
var a: TAlias;
var b: array of Integer;
a := [1, 2];
b := a;
PrintLn(b[1]);                  // expect: 2
type TFunc = function(x: Integer): Integer;
function Sq(x: Integer): Integer;
begin
  Result := x * x;
end;
var f: TFunc := Sq;
PrintLn(f(4));                  // expect: 16
var m: array of TFunc;
m.Add(Sq);
PrintLn(m[0](3));               // expect: 9
var i: TInt := 5;
PrintLn(i + 1);                 // expect: 6
