// Through the record type a property needs class methods as accessors.
type TR = record
  F: Integer;
  function GetG: Integer;
  class function GetH: Integer;
  procedure SetH(v: Integer);
  property FF: Integer read F;
  property G: Integer read GetG;
  property H: Integer read GetH write SetH;
end;
function TR.GetG: Integer;
begin
  Result := F;
end;
class function TR.GetH: Integer;
begin
  Result := 1;
end;
procedure TR.SetH(v: Integer);
begin
end;
PrintLn(TR.H);
TR.H := 2;                          // expect syntax error: Write access of property should be a static method [line: 23, column: 4]
