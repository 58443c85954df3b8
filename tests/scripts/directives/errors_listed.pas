// Mistakes in switches that compiling survives, each listed where it is.
{$FOO bar 'baz'}   // expect syntax error: Compiler switch "FOO" unknown [line: 2, column: 3]
{$DEFINE 1}        // expect syntax error: Name expected [line: 3, column: 10]
{$IFDEF}{$ENDIF}   // expect syntax error: Name expected [line: 4, column: 8]
{$IF 'text'}{$ENDIF}  // expect syntax error: Boolean expected [line: 5, column: 3]
var v := 1;
{$IF v = 1}{$ENDIF}   // expect syntax error: Constant expression expected [line: 7, column: 3]
{$HINT}            // expect syntax error: String expected [line: 8, column: 7]
{$HINTS MAYBE}     // expect syntax error: ON/OFF expected [line: 9, column: 9]
{$WARNINGS 'off'}  // expect syntax error: ON/OFF expected [line: 10, column: 12]
var s := {$I %FOO%};  // expect syntax error: Include item "FOO" unknown [line: 11, column: 14]
s := {$I %%};      // expect syntax error: Include item expected [line: 12, column: 10]
{$I}               // expect syntax error: Name of include file expected [line: 13, column: 4]
{$ERROR 'my own error'}  // expect compile error: my own error [line: 14, column: 3]
