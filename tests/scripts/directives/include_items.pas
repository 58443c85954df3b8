// Include items become string literals.
var line := {$I %LINE%};
PrintLn(line);                          // expect: 2
PrintLn({$INCLUDE %file%});             // expect: *MainModule*
PrintLn({$I %FUNCTION%});               // expect: *Main*
var d := {$I %DATE%};
PrintLn(Length(d));                     // expect: 10
PrintLn(d[5] + d[8]);                   // expect: --
var t := {$I %TIME%};
PrintLn(Length(t));                     // expect: 8
PrintLn(t[3] + t[6]);                   // expect: ::
