// Procedures and functions: results, exit with a value, nested routines
// reaching the locals of the routine they sit in, forward declarations,
// recursion, local variables that start afresh on every call.
procedure Hello;
begin
  PrintLn('hello');
end;

function Square(x: Integer): Integer;
begin
  Result := x * x;
end;

function SignName(x: Integer): String;
begin
  if x < 0 then exit('negative');
  if x = 0 then exit 'zero';
  Result := 'positive';
end;

function Outer(n: Integer): Integer;
var total: Integer;
begin
  total := 100;
  procedure AddTo(k: Integer);
  begin
    total := total + k * n;
  end;
  AddTo(1);
  AddTo(2);
  Result := total;
end;

function IsEven(n: Integer): Boolean; forward;
function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;
function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function Fact(n: Integer): Integer;
begin
  if n <= 1 then exit 1;
  exit n * Fact(n - 1);
end;

function Counted: String;
var s: String;
    n: Integer;
begin
  n := n + 1;
  s := s + 'x';
  Result := s + IntToStr(n);
end;

Hello;                                        // expect: hello
PrintLn(Square(12));                          // expect: 144
PrintLn(SignName(-3) + ' ' + SignName(0) + ' ' + SignName(8)); // expect: negative zero positive
PrintLn(Outer(10));                           // expect: 130
PrintLn(IsEven(10));                          // expect: True
PrintLn(IsOdd(7));                            // expect: True
PrintLn(Fact(20));                            // expect: 2432902008176640000
PrintLn(Counted + Counted);                   // expect: x1x1
// Constant first assignments replace the default values the variables
// start with; a later read, a second call and old see the same values.
var seen := 0;
function Local(start: Integer): Integer;
var a, b: Integer;
    s: String;
begin
  a := 5;
  s := 'x';
  b := a + start;
  seen := seen + a;
  Result := a + b + Length(s);
ensure
  old a = 0;
end;
PrintLn(Local(1));                            // expect: 12
PrintLn(Local(2));                            // expect: 13
PrintLn(seen);                                // expect: 10
