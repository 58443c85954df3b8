// A class declared again under a name in use, cut short by an error.
type TA = class end;
type TA = class(TObject
// expect syntax error: Class "TA" already defined! [line: 3, column: 11]
// expect syntax error: ")" expected. [line: 3, column: 17]
