// Finalization runs when the main program fails, too.
uses Failing;                // expect: init Failing
var zero := 0;
PrintLn(1 div zero);         // expect runtime error: Division by zero [line: 4, column: 1]
                             // expect: final Failing
