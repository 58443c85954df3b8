// With the symbol dictionary, a block's variables that are never used, or
// read but never given a value, are pointed out.
// option: +coSymbolDictionary
begin
  var unused: Integer;          // expect hint: Variable "unused" declared but not used [line: 5, column: 7]
  var neverSet: Integer;        // expect hint: Variable "neverSet" declared but never written to [line: 6, column: 7]
  var set: Integer;
  var initialized := 2;
  set := neverSet + initialized;
  PrintLn(set);                 // expect: 2
end;
