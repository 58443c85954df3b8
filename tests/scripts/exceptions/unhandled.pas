// An exception nothing catches ends the run: the text printed so far
// stays, and the message gives the raise's position and the calls that led
// there.
type EParse = class(Exception) end;
procedure Parse(s: String);
begin
  if s = '' then
    raise EParse.Create('nothing to parse');
end;
procedure Load;
begin
  PrintLn('loading');
  Parse('');
end;
Load;                                  // expect: loading
PrintLn('never');
// expect runtime error: User defined exception: nothing to parse in Load [line: 8, column: 5]\r\nLoad [line: 13, column: 3]\r\n [line: 15, column: 1]
