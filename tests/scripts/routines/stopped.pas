// The time-out stops a script inside a routine as anywhere else.
// timeout: 100
procedure Spin;
begin
  PrintLn('spinning');              // expect: spinning
  while True do ;                   // expect warning: Infinite loop [line: 6, column: 3]
end;
Spin;                               // expect runtime error: Script was stopped. in Spin [line: 6, column: 17]\r\n [line: 8, column: 1]
