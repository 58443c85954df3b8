// The math functions on ordinary arguments, and how overloads are chosen.
PrintLn(Pow(2, 10));          // expect: 1024
PrintLn(Pow(2, -1));          // expect: 0.5
PrintLn(Pow(0, 0));           // expect: 1
PrintLn(Pow(0, 0.5));         // expect: 0
PrintLn(Pow(-2, 3));          // expect: -8
PrintLn(Sqrt(2));             // expect: 1.4142135623731
PrintLn(Exp(0) + Ln(1));      // expect: 1
PrintLn(LogN(2, 1024));       // expect: 10
PrintLn(Hypot(3, 4));         // expect: 5
PrintLn(Pi);                  // expect: 3.14159265358979
PrintLn(RadToDeg(Pi));        // expect: 180
PrintLn(Cos(0) + Sin(0));     // expect: 1
PrintLn(ArcTan2(1, 1) * 4);   // expect: 3.14159265358979
PrintLn(Factorial(0));        // expect: 1
PrintLn(Factorial(1));        // expect: 1
PrintLn(Factorial(5));        // expect: 120
PrintLn(Gcd(12, 18));         // expect: 6
PrintLn(Lcm(4, 6));           // expect: 12
PrintLn(Lcm(0, 0));           // expect: 0
PrintLn(LeastFactor(1));      // expect: 1
PrintLn(LeastFactor(0));      // expect: 0
PrintLn(LeastFactor(91));     // expect: 7
PrintLn(LeastFactor(97));     // expect: 97
PrintLn(IsPrime(1));          // expect: False
PrintLn(IsPrime(2));          // expect: True
PrintLn(IsPrime(91));         // expect: False
PrintLn(IsPrime(9223372036854775783)); // expect: True
PrintLn(Odd(-3));             // expect: True
// Integer arguments pick the Integer overloads, any Float the Float ones.
PrintLn(Max(1, 2) div 2);     // expect: 1
PrintLn(Max(1, 2.5));         // expect: 2.5
PrintLn(Min(-1, 2));          // expect: -1
PrintLn(Sign(-3));            // expect: -1
PrintLn(Sign(0.5));           // expect: 1
PrintLn(Clamp(5, 1, 3));      // expect: 3
PrintLn(Clamp(0, 1, 3));      // expect: 1
PrintLn(Clamp(2.5, 1, 3));    // expect: 2.5
PrintLn(Clamp(9223372036854775807, 0, 9223372036854775806)); // expect: 9223372036854775806
