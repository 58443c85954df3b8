// Units that use each other only in their implementation sections compile;
// each is initialized once.
uses LateA;        // expect: init LateB
                   // expect: init LateA
A;                 // expect: A then B
