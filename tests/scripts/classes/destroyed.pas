// A freed object stays referenced but cannot be used; Free on nil does
// nothing; a static method runs on nil while a virtual one needs an object.
type TFoo = class
  Value: Integer;
  procedure Show; virtual;
  function One: Integer;
end;
procedure TFoo.Show; begin PrintLn(Value); end;
function TFoo.One: Integer; begin Result := 1; end;
var n: TFoo;
n.Free;
PrintLn(n.One);                      // expect: 1
var f := TFoo.Create;
f.Value := 3;
f.Show;                              // expect: 3
f.Free;
PrintLn(f.Value);                    // expect runtime error: Object already destroyed [line: 17, column: 11]
