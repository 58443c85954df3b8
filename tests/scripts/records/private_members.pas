// Private members of a record are reachable from the record's own methods,
// on any record of the type, and from nowhere else.
type TMoney = record
  private
    FCents: Integer;
    function Cents: Integer;
  public
    function Plus(other: TMoney): TMoney;
    class function FromCents(cents: Integer): TMoney;
    function Text: String;
end;
function TMoney.Cents: Integer;
begin
  Result := FCents;
end;
function TMoney.Plus(other: TMoney): TMoney;
begin
  Result.FCents := FCents + other.Cents;
end;
class function TMoney.FromCents(cents: Integer): TMoney;
begin
  Result.FCents := cents;
end;
function TMoney.Text: String;
begin
  Result := IntToStr(FCents div 100) + '.' + IntToStr(FCents mod 100);
end;
var m := TMoney.FromCents(150).Plus(TMoney.FromCents(275));
PrintLn(m.Text);                      // expect: 4.25
