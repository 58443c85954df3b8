// Record methods see the fields through Self, which is the record they are
// called on: a copy's calls change the copy only.
type TCounter = record
  Count: Integer;
  Name: String;
  procedure Bump(by: Integer);
  function Text: String;
  function Doubled: TCounter;
end;
procedure TCounter.Bump(by: Integer);
begin
  Count := Count + by;
  Self.Name := 'n';
end;
function TCounter.Text: String;
begin
  Result := Name + '=' + IntToStr(Count);
end;
function TCounter.Doubled: TCounter;
begin
  Result := Self;
  Result.Bump(Count);
end;
var c: TCounter;
c.Bump(2);
c.Bump(3);
PrintLn(c.Text);                    // expect: n=5
var d := c;
d.Bump(10);
PrintLn(c.Text + ' ' + d.Text);     // expect: n=5 n=15
PrintLn(c.Doubled.Text);            // expect: n=10
PrintLn(c.Count);                   // expect: 5
var list: array of TCounter;
list.SetLength(2);
list[1].Bump(7);
PrintLn(list[1].Text + list[0].Text);   // expect: n=7=0
