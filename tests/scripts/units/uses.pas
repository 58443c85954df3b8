// Units run their initialization before the main program, each after the
// units it uses, and their finalization afterwards in the opposite order.
// Helpers is used by Tools and by Other: it is loaded and run once.
uses Tools, Other;                 // expect: init Helpers
                                   // expect: init Tools, Helpers first: !
                                   // expect: init Other
PrintLn('main');                   // expect: main
Greet('you');                      // expect: hello, you! #1
Tools.Greet('again');              // expect: hello, again! #2
PrintLn(Twice(Counter));           // expect: 20
PrintLn(Tools.Greeting);           // expect: hello
Shout;                             // expect: OTHER!
                                   // expect: final Other
                                   // expect: final Tools
                                   // expect: final Helpers
