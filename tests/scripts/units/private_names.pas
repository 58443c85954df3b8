// What a unit uses, and what its implementation declares, stays inside it.
uses Other;
PrintLn(Suffix);  // expect syntax error: Unknown name "Suffix" [line: 3, column: 9]
