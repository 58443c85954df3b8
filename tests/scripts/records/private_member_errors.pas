// Outside the record's methods its private members are not visible.
type TMoney = record
  private
    FCents: Integer;
    function Cents: Integer;
  public
    Tag: String;
end;
function TMoney.Cents: Integer;
begin
  Result := FCents;
end;
var m: TMoney;
m.FCents := 5;                        // expect syntax error: Member symbol "FCents" is not visible from this scope [line: 14, column: 3]
PrintLn(m.Cents);                     // expect syntax error: Member symbol "Cents" is not visible from this scope [line: 15, column: 11]
