// An unknown member named through a record type stops compiling.
type TR = record
  X: Integer;
end;
PrintLn(TR.Nope);                   // expect syntax error: There's no member with name "Nope"! [line: 5, column: 12]
PrintLn('not read');
