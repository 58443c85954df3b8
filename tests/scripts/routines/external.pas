// A routine declared external that the host never implemented reports
// itself when it is called, not before.
procedure Missing(x: Integer); external;
function Unused: Integer; external;
procedure Caller;
begin
  Missing(1);
end;
PrintLn('before');                  // expect: before
Caller;                             // expect runtime error: Unhandled call to external symbol "Missing" from Caller [line: 7, column: 3] in Missing in Caller [line: 7, column: 3]\r\n [line: 10, column: 1]
