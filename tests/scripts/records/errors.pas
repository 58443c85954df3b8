// Record declarations and constants with their messages.
type TEmpty = record end;                       // expect syntax error: Record has no field members [line: 2, column: 15]
type TDup = record a: Integer; a: String; end;  // expect syntax error: Name "a" already exists [line: 3, column: 32]
type TProt = record protected x: Integer; end;  // expect syntax error: Records do not supported "protected" visibility specifier [line: 4, column: 21]
type TVis = record public x: Integer; end;      // expect hint: Redundant specifier, visibility is already "PUBLIC" [line: 5, column: 20]
type TPt = record x, y: Integer; end;
const A: TPt = (x: 1; x: 2);                    // expect syntax error: Field has already been set [line: 7, column: 23]
const B: TPt = (z: 1);                          // expect syntax error: There's no member with name "z"! [line: 8, column: 17]
const C: TPt = (x: 'a');                        // expect syntax error: Invalid const type "String" [line: 9, column: 20]
var n := 1;
const D: TPt = (y: n);                          // expect syntax error: Constant expression expected [line: 11, column: 20]
var q: TPt;
q := 5;                                         // expect syntax error: Incompatible types: Cannot assign "Integer" to "record TPt" [line: 13, column: 3]
// An unknown member stops compiling.
PrintLn(q.z);                                   // expect syntax error: There's no member with name "z"! [line: 15, column: 11]
PrintLn('not read');
