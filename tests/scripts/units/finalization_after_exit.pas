// Leaving the main program with Exit still finalizes the units.
uses Failing;                // expect: init Failing
PrintLn('a');                // expect: a
exit;
PrintLn('b');                // expect warning: Unreachable code [line: 5, column: 1]
                             // expect: final Failing
