// A property read and written by class methods is reached through the
// record type as well as through a record.
type TUnit = record
  Value: Integer;
  class function GetName: String;
  class procedure SetName(s: String);
  property Name: String read GetName write SetName;
end;
class function TUnit.GetName: String;
begin
  Result := 'metre';
end;
class procedure TUnit.SetName(s: String);
begin
  PrintLn('renamed to ' + s);
end;
PrintLn(TUnit.Name);                // expect: metre
TUnit.Name := 'yard';               // expect: renamed to yard
var u: TUnit;
PrintLn(u.Name);                    // expect: metre
