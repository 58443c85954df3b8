// Conditional symbols compare without regard to case; nested parts and
// parts skipped inside skipped parts end at their own ENDIF.
{$DEFINE Debug}
{$IFDEF debug}PrintLn('A');{$ELSE}PrintLn('B');{$ENDIF}          // expect: A
{$IFNDEF DEBUG}PrintLn('C');{$ELSE}PrintLn('D');{$ENDIF}         // expect: D
{$UNDEF dEbUg}
{$IFDEF Debug}PrintLn('E');{$ENDIF}
{$IFNDEF Debug}PrintLn('F');{$ENDIF}                             // expect: F

{$DEFINE Outer}
{$IFDEF Outer}
  {$IFDEF Inner}
    PrintLn('inner');
  {$ELSE}
    PrintLn('outer only');                                       // expect: outer only
  {$ENDIF}
{$ELSE}
  {$IF Defined('Outer')} PrintLn('nested if'); {$ELSE} PrintLn('nested else'); {$ENDIF}
  PrintLn('never');
{$ENDIF}

{$IFDEF Missing}
  {$IFDEF Outer} PrintLn('skipped with its parent'); {$ENDIF}
  {$IFNDEF Outer} {$ELSE} PrintLn('also skipped'); {$ENDIF}
{$ELSE}
  PrintLn('after the nested skip');                              // expect: after the nested skip
{$ENDIF}

// A switch in a statement: the directive stands where it is written.
var n := {$IFDEF Outer} 1 {$ELSE} 2 {$ENDIF};
PrintLn(n);                                                      // expect: 1
