// Parameter kinds: a var parameter changes the caller's variable (also
// when passed on), const passes without copying, lazy evaluates its
// argument at each use and not at all when unused, defaults fill in.
procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;
procedure Bump(var n: Integer);
begin
  Inc(n);
  n := n * 10;
end;
procedure BumpTwice(var n: Integer);
begin
  Bump(n);
  Bump(n);
end;
procedure AppendTo(var s: String; const t: String);
begin
  s := s + t;
end;
function Twice(lazy v: Integer): Integer;
begin
  Result := v + v;
end;
function Pick(cond: Boolean; lazy a, b: String): String;
begin
  if cond then Result := a else Result := b;
end;
var calls := 0;
function Noisy(tag: String): String;
begin
  Inc(calls);
  Result := tag;
end;
function Greet(name: String = 'world'; times: Integer = 1): String;
var i: Integer;
begin
  for i := 1 to times do Result := Result + 'hello ' + name + ';';
end;
var x := 1;
var y := 2;
Swap(x, y);
PrintLn(IntToStr(x) + ',' + IntToStr(y));   // expect: 2,1
Bump(x);
PrintLn(x);                                  // expect: 30
BumpTwice(y);
PrintLn(y);                                  // expect: 210
var s := 'a';
AppendTo(s, 'bc');
AppendTo(s, s);
PrintLn(s);                                  // expect: abcabc
var k := 0;
PrintLn(Twice(Inc(k)));                     // expect: 3
PrintLn(k);                                  // expect: 2
PrintLn(Pick(True, Noisy('yes'), Noisy('no')));   // expect: yes
PrintLn(calls);                              // expect: 1
PrintLn(Greet);                              // expect: hello world;
PrintLn(Greet('you', 2));                    // expect: hello you;hello you;
procedure ChangeGlobal;
begin
  Bump(x);
end;
ChangeGlobal;
PrintLn(x);                                  // expect: 310
