// Included text is read in place of the directive; positions and %FILE%
// inside it name the file as the directive names it.
PrintLn('main');                            // expect: main
{$I 'fixtures/greet.inc'}                   // expect: hello from fixtures/greet.inc, line 1
{$INCLUDE 'fixtures/deeper/nested.inc'}     // expect: nested, then:
                                            // expect: hello from fixtures/greet.inc, line 1
PrintLn(FromInclude);                       // expect: declared in an include
{$I 'fixtures/empty.inc'}
var x := {$I 'fixtures/empty.inc'} 5;
PrintLn(x);                                 // expect: 5
PrintLn({$I %LINE%});                       // expect: 11
