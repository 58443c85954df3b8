type TFoo = class
  procedure Show; virtual;
end;
procedure TFoo.Show; begin PrintLn('show'); end;
var n: TFoo;
n.Show;                              // expect runtime error: Object not instantiated [line: 6, column: 3]
