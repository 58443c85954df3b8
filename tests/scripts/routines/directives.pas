// deprecated warns where the routine is used; type declarations name
// routine types and give types a second name.
procedure Old; deprecated;
begin
end;
function Older: Integer; deprecated 'use Newer';
begin
  Result := 1;
end;
type TCount = Integer;
type TAction = procedure(n: TCount);
procedure Show(n: TCount);
begin
  PrintLn(n);
end;
var a: TAction := Show;
a(Older + 1);                       // expect: 2
// expect warning: "Older" has been deprecated: use Newer [line: 17, column: 3]
Old;                                // expect warning: "Old" has been deprecated [line: 19, column: 1]
