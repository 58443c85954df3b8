// Message switches: hints and warnings are listed and the script still
// runs; the HINTS and WARNINGS switches turn them off and on again.
{$HINT 'first hint'}              // expect hint: first hint [line: 3, column: 3]
{$WARNING 'first warning'}        // expect warning: first warning [line: 4, column: 3]
{$HINTS OFF}
{$HINT 'hidden'}
{$HINTS ON}
{$Hint 'shown again'}             // expect hint: shown again [line: 8, column: 3]
{$WARNINGS OFF}
{$WARNING 'hidden'}
{$warnings on}
{$WARNING 'back'}                 // expect warning: back [line: 12, column: 3]
{$HINTS NORMAL}
{$HINT 'normal'}                  // expect hint: normal [line: 14, column: 3]
PrintLn('ran');                   // expect: ran
