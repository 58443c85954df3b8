// {$IF} takes any constant Boolean expression; Defined and Declared are
// answered at the place of the directive.
const Level = 3;
{$DEFINE Fast}
{$IF Level > 2}PrintLn('level');{$ENDIF}                         // expect: level
{$IF Level * 2 = 5}PrintLn('wrong');{$ELSE}PrintLn('right');{$ENDIF}  // expect: right
{$IF Defined('FAST') and not Defined('Slow')}PrintLn('fast');{$ENDIF} // expect: fast
{$IF Declared('Level')}PrintLn('Level declared');{$ENDIF}       // expect: Level declared
{$IF Declared('Later')}PrintLn('too early');{$ELSE}PrintLn('not yet');{$ENDIF}  // expect: not yet
var Later := 1;
{$IF Declared('Later')}PrintLn('now');{$ENDIF}                   // expect: now
{$IF Declared('PrintLn') and Declared('Default.PrintLn')}PrintLn('units');{$ENDIF}  // expect: units

// Outside a directive both are asked when the script runs.
PrintLn(Defined('Fast'));                                        // expect: True
PrintLn(Declared('Later'));                                      // expect: True
