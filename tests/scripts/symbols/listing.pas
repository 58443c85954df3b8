uses Shapes;
{$I 'banner.inc'}
type TCount = Integer;
var total: TCount;
procedure Add(n: Integer); forward;
procedure Add(n: Integer);
begin
  total += n;
end;
function Twice(x: Integer): Integer; overload;
begin
  Result := 2 * x;
end;
function Twice(s: String): String; overload;
begin
  Result := s + s;
end;
Add(Shapes.Area(Sides));
total := Twice(total);
PrintLn(Twice(Banner));
// The listing of `tervalo run --symbols`: declarations, implementations of
// forward and interface routines, reads and writes, the overload each call
// resolves to, the include file and the unit with its members.
// mode: symbols
// expect: Add procedure declaration listing.pas:5:11
// expect: Add procedure implementation listing.pas:6:11
// expect: Add procedure reference listing.pas:18:1
// expect: Area function reference listing.pas:18:12
// expect: Area function declaration Shapes.pas:7:10
// expect: Area function implementation Shapes.pas:11:10
// expect: Banner constant read listing.pas:20:15
// expect: Banner constant declaration banner.inc:1:7
// expect: banner.inc include reference listing.pas:2:6
// expect: n parameter declaration listing.pas:5:15
// expect: n parameter read listing.pas:8:12
// expect: PrintLn procedure reference listing.pas:20:1
// expect: Result variable write listing.pas:12:3
// expect: Result variable write listing.pas:16:3
// expect: Result variable write Shapes.pas:13:3
// expect: s parameter declaration listing.pas:14:16
// expect: s parameter read listing.pas:16:13
// expect: s parameter read listing.pas:16:17
// expect: Shapes unit reference listing.pas:1:6
// expect: Shapes unit reference listing.pas:18:5
// expect: Shapes unit declaration Shapes.pas:1:6
// expect: Shapes unit implementation Shapes.pas:9:1
// expect: side parameter declaration Shapes.pas:7:15
// expect: side parameter read Shapes.pas:13:13
// expect: side parameter read Shapes.pas:13:20
// expect: Sides constant read listing.pas:18:17
// expect: Sides constant declaration Shapes.pas:5:7
// expect: TCount type declaration listing.pas:3:6
// expect: TCount type reference listing.pas:4:12
// expect: total variable declaration listing.pas:4:5
// expect: total variable read+write listing.pas:8:3
// expect: total variable write listing.pas:19:1
// expect: total variable read listing.pas:19:16
// expect: Twice function declaration listing.pas:10:10
// expect: Twice function reference listing.pas:19:10
// expect: Twice function declaration listing.pas:14:10
// expect: Twice function reference listing.pas:20:9
// expect: x parameter declaration listing.pas:10:16
// expect: x parameter read listing.pas:12:17
