// Dotted unit names come from files named the same; the first part is a
// name space under which each unit is reached.
uses My.Strings, My.Numbers;
PrintLn(Upper('abc'));                 // expect: ABC
PrintLn(My.Strings.Upper('def'));      // expect: DEF
PrintLn(My.Numbers.Answer);            // expect: 42
