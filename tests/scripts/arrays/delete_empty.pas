// The index is checked before the count: deleting nothing from an empty
// array still names index 0.
var a: array of Integer;
a.Delete(0, 0);         // expect runtime error: Upper bound exceeded! Index 0 [line: 4, column: 3]
