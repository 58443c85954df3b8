// A stateless call with constant arguments is evaluated while compiling, so
// its failure is a compile error.
PrintLn(Ln(0));  // expect compile error: Evaluation of "Ln" failed: EZeroDivide Floating point division by zero [line: 3, column: 9]
