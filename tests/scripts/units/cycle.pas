// Units whose interfaces use each other cannot be compiled.
uses CycleA;
// expect syntax error: Circular referencing units detected! [line: 5, column: 6, file: CycleB.pas]
