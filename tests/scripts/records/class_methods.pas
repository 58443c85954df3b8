// Class methods of a record have no Self: they are called through the
// type, through a record, or by name inside the record's methods.
type TTemp = record
  Celsius: Float;
  class function FromF(f: Float): TTemp;
  class function Offset: Float;
  function Fahrenheit: Float;
  private
    class function Scale: Float;
end;
class function TTemp.FromF(f: Float): TTemp;
begin
  Result.Celsius := (f - Offset) / Scale;
end;
class function TTemp.Offset: Float;
begin
  Result := 32;
end;
class function TTemp.Scale: Float;
begin
  Result := 1.8;
end;
function TTemp.Fahrenheit: Float;
begin
  Result := Celsius * Scale + Offset;
end;
var t := TTemp.FromF(212);
PrintLn(t.Celsius);                 // expect: 100
PrintLn(TTemp.FromF(32).Celsius);   // expect: 0
PrintLn(t.Offset + TTemp.Offset);   // expect: 64
PrintLn(t.Fahrenheit);              // expect: 212
type TAlias = TTemp;
PrintLn(TAlias.Offset);             // expect: 32
