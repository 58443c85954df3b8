// mode: symbols
// A script that does not compile lists what was read before the error.
var counted := 1;
PrintLn(counted);
missing := 2;      // expect syntax error: Unknown name "missing" [line: 5, column: 1]
// expect: counted variable declaration+write compile_error.pas:3:5
// expect: counted variable read compile_error.pas:4:9
// expect: PrintLn procedure reference compile_error.pas:4:1
