// A property read from a field needs a record, not the type.
type TR = record
  F: Integer;
  property FF: Integer read F;
end;
PrintLn(TR.FF);                     // expect syntax error: Object reference needed to read/write an object field [line: 6, column: 12]
