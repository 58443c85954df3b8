// An enumeration cut short by an error.
type TA = (A1, A2
type TB = (B1);
// expect syntax error: ")" expected. [line: 3, column: 1]
