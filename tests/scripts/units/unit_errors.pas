// Statements belong in a unit's initialization; a routine the interface
// declares needs its implementation.
uses Broken;
// expect hint: "forward" is implicit here [line: 6, column: 22, file: Broken.pas]
// expect syntax error: Unexpected statement [line: 7, column: 1, file: Broken.pas]
// expect syntax error: Unexpected statement [line: 11, column: 1, file: Broken.pas]
// expect compile error: The function "Missing" was forward declared but not implemented! [line: 5, column: 11, file: Broken.pas]
// expect compile error: The function "Forwarded" was forward declared but not implemented! [line: 6, column: 11, file: Broken.pas]
