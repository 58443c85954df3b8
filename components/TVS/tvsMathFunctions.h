// The math functions every script can call: elementary functions, rounding,
// number theory and the execution's random numbers, as plain functions,
// and their registration as magic functions of the internal unit.
#pragma once

#include <cstdint>

class TtvsExecution;

// Domain and range errors are the operators' float errors: EInvalidOp
// "Invalid floating point operation" for a result that is no number (Sqrt(-1),
// ArcSin(2)), EZeroDivide "Floating point division by zero" at a pole
// (Ln(0), Cotan(0), ArcTanh(1)) and EOverflow "Floating point overflow" for a
// result too large for a double (Exp(1000)). A NaN or infinite argument
// passes through quietly where the function is defined for it.

// ---------------------------------------------------------------------------
// Elementary functions
// ---------------------------------------------------------------------------

bool Odd(int64_t i) noexcept;

double Sin(double a);
double Sinh(double a);
double Cos(double a);
double Cosh(double a);
double Tan(double a);
double Tanh(double a);
double ArcSin(double v);
double ArcSinh(double v);
double ArcCos(double v);
double ArcCosh(double v);
double ArcTan(double v);
// The angle of the point (x, y).
double ArcTan2(double y, double x);
double ArcTanh(double v);
double Cotan(double a);
double Hypot(double x, double y);
// 1 for v up to 1; computed in floats, largest factor first.
double Factorial(int64_t v);
double Exp(double v);
double Ln(double v);
double Log2(double v);
double Log10(double v);
// The logarithm of x to the base n.
double LogN(double n, double x);
// An integral exponent up to 2^31-1 in size multiplies by repeated
// squaring (0 gives 1, also for base 0); any other exponent goes through
// 2^(exponent * log2(base)), so a negative base is invalid. Base 0 gives 0
// for a positive exponent and a division by zero for a negative one.
double Pow(double base, double exponent);
double Sqrt(double v);
// The integral part, as a float.
double Int(double v);
double Frac(double v);

// ---------------------------------------------------------------------------
// Rounding to integers: a result outside the 64-bit range is EInvalidOp
// ---------------------------------------------------------------------------

int64_t Floor(double v);
int64_t Ceil(double v);
// Toward zero.
int64_t Trunc(double v);
// To the nearest integer, halves to the even one: 2.5 gives 2, 3.5 gives 4.
int64_t Round(double v);

double DegToRad(double a);
double RadToDeg(double a);

// -1, 0 or 1 (NaN gives 0).
int64_t Sign(double v) noexcept;
int64_t IntSign(int64_t v) noexcept;
// v2 unless v1 > v2 (Max) or v1 < v2 (Min): with a NaN, the second argument.
double Max(double v1, double v2) noexcept;
double Min(double v1, double v2) noexcept;
int64_t IntMax(int64_t v1, int64_t v2) noexcept;
int64_t IntMin(int64_t v1, int64_t v2) noexcept;
double Pi() noexcept;

// ---------------------------------------------------------------------------
// Number theory; integer results wrap
// ---------------------------------------------------------------------------

// Euclid with the script's remainder rule (the sign of the dividend), so a
// negative argument may give a negative result; Gcd(0, 0) is 0.
int64_t Gcd(int64_t a, int64_t b) noexcept;
// 0 when Gcd is 0, else (a div Gcd) * b.
int64_t Lcm(int64_t a, int64_t b) noexcept;
bool IsPrime(int64_t n) noexcept;
// The smallest prime factor of n; 1 for 1 and 0 for n <= 0.
int64_t LeastFactor(int64_t n) noexcept;

// ---------------------------------------------------------------------------
// Random numbers: the generator belongs to the execution
// ---------------------------------------------------------------------------

// In [0, 1).
double Random(TtvsExecution& exec);
// Trunc(range * Random): 0 <= result < range for a positive range,
// range < result <= 0 for a negative one.
int64_t RandomInt(TtvsExecution& exec, int64_t range);
// Seeds from the millisecond tick count.
void Randomize(TtvsExecution& exec);
// A normally distributed value (the polar method).
double RandG(TtvsExecution& exec, double mean, double stdDev);
int64_t RandSeed(TtvsExecution& exec);
// 0 selects the default seed.
void SetRandSeed(TtvsExecution& exec, int64_t seed);

// Adds the math functions to the internal unit. Safe to call more than
// once: only the first call registers.
void RegisterMathFunctions();
