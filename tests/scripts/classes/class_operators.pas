// Class operators: "in" through a method, and += on an object.
type TBag = class
  FItems: array of Integer;
  function Has(v: Integer): Boolean;
  procedure Put(v: Integer);
  class operator in Integer uses Has;
  class operator += Integer uses Put;
end;
function TBag.Has(v: Integer): Boolean; begin Result := FItems.IndexOf(v) >= 0; end;
procedure TBag.Put(v: Integer); begin FItems.Add(v); end;
var b := TBag.Create;
b.Put(3);
PrintLn(3 in b);                     // expect: True
PrintLn(4 in b);                     // expect: False
b += 4;
PrintLn(4 in b);                     // expect: True
PrintLn(b.FItems.Length);            // expect: 2
