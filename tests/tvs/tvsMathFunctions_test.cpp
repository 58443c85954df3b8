/*
 * Checks the math library directly, without building programs. Float functions and Pow are
 * compared through the text FloatToStr gives or through the class and message of the exception
 * they raise. Rounding functions are compared through their 64-bit results or exceptions, and Gcd,
 * Lcm, LeastFactor and IsPrime against tables and a naive trial-division reference. The random
 * tests create executions of a TTreeBuilder program and check that each execution keeps its own
 * generator state, that equal seeds reproduce sequences, that RandomInt stays in range even from
 * the state giving the largest draw, and that RandG's sample mean and deviation match its
 * arguments.
 */
#include "tvsMathFunctions.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tvsExprsTestTrees.h"
#include "tvsVariant.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Turns each UTF-16 code unit into one char, which suffices for the ASCII numbers and messages
// compared here.
std::string Narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

// The float as FloatToStr writes it, or "<ClassName> message".
std::string FloatOutcome(const std::function<double()>& f)
{
    // Both outcomes become one string, so a single EXPECT_EQ checks either a value or an expected
    // exception; Sqrt(-1), for example, yields <EInvalidOp> Invalid floating point operation.
    try {
        return Narrow(FloatToStr(f()).View());
    } catch (const Exception& e) {
        return "<" + Narrow(e.ClassName()) + "> " + Narrow(e.Message());
    }
}

// Integer counterpart of FloatOutcome: the value in decimal via std::to_string, or the same
// <ClassName> message form when an Exception escapes.
std::string IntegerOutcome(const std::function<int64_t()>& f)
{
    try {
        return std::to_string(f());
    } catch (const Exception& e) {
        return "<" + Narrow(e.ClassName()) + "> " + Narrow(e.Message());
    }
}

// Expected outcomes for the three floating point exceptions, in FloatOutcome's <ClassName> message
// form.
const std::string Invalid = "<EInvalidOp> Invalid floating point operation";
const std::string ZeroDivide = "<EZeroDivide> Floating point division by zero";
const std::string Overflow = "<EOverflow> Floating point overflow";

// The smallest prime factor by plain trial division.
int64_t NaiveLeastFactor(int64_t n)
{
    // Trial division stops at the square root, so a number with no smaller divisor is returned as
    // itself. For example, 15 returns 3, 13 returns 13, and 1 returns 1 because the loop never
    // runs.
    for (int64_t i = 2; i * i <= n; ++i)
        if (n % i == 0)
            return i;
    return n;
}

// The state whose next xorshift step is `state`: each of the three shifts
// is undone by applying it again until all 64 bits are recovered.
uint64_t PreviousRandState(uint64_t state)
{
    // Undoes y = x ^ (x << shift). The low shift bits of y already equal those of x, and each pass
    // makes shift more bits right, so 64 / shift passes suffice; for shift 13 that is 4 passes,
    // covering 5 * 13 = 65 bits.
    const auto undoLeft = [](uint64_t y, int shift) {
        uint64_t x = y;
        for (int i = 0; i < 64 / shift; ++i)
            x = y ^ (x << shift);
        return x;
    };
    // The mirror case for a right shift recovers bits from the top down; 64 / 17 = 3 passes cover
    // 4 * 17 = 68 bits.
    const auto undoRight = [](uint64_t y, int shift) {
        uint64_t x = y;
        for (int i = 0; i < 64 / shift; ++i)
            x = y ^ (x >> shift);
        return x;
    };
    // The shifts are undone last-first: the left shift by 5, then the right shift by 17, then the
    // left shift by 13. The step being inverted therefore applies them as 13, 17, 5.
    return undoLeft(undoRight(undoLeft(state, 5), 17), 13);
}

} // namespace

TEST(tvsMathFunctions, FloatFunctionsAndTheirErrors)
{
    // Each case pairs a printable call with a lambda and its expected FloatOutcome text, and the
    // call string labels any failure through SCOPED_TRACE.
    const struct {
        const char* call;
        std::function<double()> f;
        std::string expected;
    } cases[] = {
        {"Sqrt(2)", [] { return Sqrt(2); }, "1.4142135623731"},
        {"Sqrt(-1)", [] { return Sqrt(-1); }, Invalid},
        {"Sqrt(Inf)", [] { return Sqrt(Inf); }, "INF"},
        {"Sqrt(NaN)", [] { return Sqrt(NaN); }, "NAN"}, // NaN passes quietly
        {"Exp(1)", [] { return Exp(1); }, "2.71828182845905"},
        {"Exp(1000)", [] { return Exp(1000); }, Overflow},
        {"Exp(-1000)", [] { return Exp(-1000); }, "0"},
        {"Ln(0)", [] { return Ln(0); }, ZeroDivide},
        {"Ln(-1)", [] { return Ln(-1); }, Invalid},
        {"Ln(Inf)", [] { return Ln(Inf); }, "INF"},
        {"Log2(8)", [] { return Log2(8); }, "3"},
        {"Log10(1000)", [] { return Log10(1000); }, "3"},
        {"Log10(0)", [] { return Log10(0); }, ZeroDivide},
        {"LogN(2, 1024)", [] { return LogN(2, 1024); }, "10"},
        {"LogN(1, 8)", [] { return LogN(1, 8); }, ZeroDivide},
        {"LogN(1, 1)", [] { return LogN(1, 1); }, Invalid},
        {"Sin(Pi/2)", [] { return Sin(Pi() / 2); }, "1"},
        {"Sin(Inf)", [] { return Sin(Inf); }, Invalid},
        {"Cos(0)", [] { return Cos(0); }, "1"},
        {"Tan(Pi/4)", [] { return Tan(Pi() / 4); }, "1"},
        {"Cotan(0)", [] { return Cotan(0); }, ZeroDivide},
        {"Cotan(Pi/4)", [] { return Cotan(Pi() / 4); }, "1"},
        {"Sinh(1)", [] { return Sinh(1); }, "1.1752011936438"},
        {"Sinh(1000)", [] { return Sinh(1000); }, Overflow},
        {"Cosh(-1000)", [] { return Cosh(-1000); }, Overflow},
        {"Tanh(1000)", [] { return Tanh(1000); }, "1"},
        {"ArcSin(1)", [] { return ArcSin(1); }, "1.5707963267949"},
        {"ArcSin(2)", [] { return ArcSin(2); }, Invalid},
        {"ArcCos(-1.5)", [] { return ArcCos(-1.5); }, Invalid},
        {"ArcCosh(1)", [] { return ArcCosh(1); }, "0"},
        {"ArcCosh(0.5)", [] { return ArcCosh(0.5); }, Invalid},
        {"ArcSinh(0)", [] { return ArcSinh(0); }, "0"},
        {"ArcTan(Inf)", [] { return ArcTan(Inf); }, "1.5707963267949"},
        {"ArcTan2(1, 1)", [] { return ArcTan2(1, 1); }, "0.785398163397448"},
        {"ArcTan2(0, -1)", [] { return ArcTan2(0, -1); }, "3.14159265358979"},
        {"ArcTan2(0, 0)", [] { return ArcTan2(0, 0); }, "0"},
        {"ArcTanh(0.5)", [] { return ArcTanh(0.5); }, "0.549306144334055"},
        {"ArcTanh(1)", [] { return ArcTanh(1); }, ZeroDivide},
        {"ArcTanh(-1)", [] { return ArcTanh(-1); }, ZeroDivide},
        {"ArcTanh(2)", [] { return ArcTanh(2); }, Invalid},
        {"Hypot(3, 4)", [] { return Hypot(3, 4); }, "5"},
        {"Hypot(1e308, 1e308)", [] { return Hypot(1e308, 1e308); }, "1.4142135623731E308"},
        {"Hypot(1.5e308, 1.5e308)", [] { return Hypot(1.5e308, 1.5e308); }, Overflow},
        {"Int(-2.7)", [] { return Int(-2.7); }, "-2"},
        {"Int(Inf)", [] { return Int(Inf); }, "INF"},
        {"Frac(-2.75)", [] { return Frac(-2.75); }, "-0.75"},
        {"Frac(Inf)", [] { return Frac(Inf); }, Invalid},
        {"DegToRad(180)", [] { return DegToRad(180); }, "3.14159265358979"},
        {"RadToDeg(Pi)", [] { return RadToDeg(Pi()); }, "180"},
        {"RadToDeg(1e308)", [] { return RadToDeg(1e308); }, Overflow},
        {"Factorial(0)", [] { return Factorial(0); }, "1"},
        {"Factorial(-3)", [] { return Factorial(-3); }, "1"},
        {"Factorial(5)", [] { return Factorial(5); }, "120"},
        {"Factorial(20)", [] { return Factorial(20); }, "2.43290200817664E18"},
        {"Factorial(170)", [] { return Factorial(170); }, "7.257415615308E306"},
        {"Factorial(171)", [] { return Factorial(171); }, Overflow},
        // Counting down from the largest integer overflows within a few
        // dozen factors instead of looping for ages.
        {"Factorial(MaxInt)", [] { return Factorial(MaxInt); }, Overflow},
        {"Max(1, NaN)", [] { return Max(1, NaN); }, "NAN"},
        {"Max(NaN, 1)", [] { return Max(NaN, 1); }, "1"},
        {"Min(2, 1)", [] { return Min(2, 1); }, "1"},
        {"Min(NaN, 1)", [] { return Min(NaN, 1); }, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(FloatOutcome(c.f), c.expected);
    }
}

TEST(tvsMathFunctions, PowMultipliesForIntegralExponents)
{
    // A negative base works with an odd whole exponent, so -2 ^ 3 = -8, but with the exponent 1/3
    // it raises EInvalidOp. A zero exponent gives 1 even for a NaN base.
    const struct {
        double base, exponent;
        std::string expected;
    } cases[] = {
        {2, 10, "1024"},
        {2, -1, "0.5"},
        {0, 0, "1"},
        {NaN, 0, "1"},
        {-2, 3, "-8"},
        {-8, 1.0 / 3, Invalid},
        {0, 0.5, "0"},
        {0, -1, ZeroDivide},
        // A pole however the exponent is written.
        {0, -0.5, ZeroDivide},
        {2, 0.5, "1.4142135623731"},
        {10, 400, Overflow},
        // The power is kept in extended precision: 10^-400 underflows to 0
        // rather than overflowing on the way.
        {10, -400, "0"},
        {1e300, 2, Overflow},
        // Beyond 2^31 - 1 the exponent goes through logarithms.
        {2, 2147483648.0, Overflow},
        {-2, 2147483648.0, Invalid},
        {1, 1e300, "1"},
        {Inf, 0.5, "INF"},
    };
    for (const auto& c : cases) {
        // std::to_string writes the operands with six decimals, enough to tell these cases apart
        // in a failure message.
        SCOPED_TRACE(std::to_string(c.base) + " ^ " + std::to_string(c.exponent));
        EXPECT_EQ(FloatOutcome([&] { return Pow(c.base, c.exponent); }), c.expected);
    }
}

TEST(tvsMathFunctions, RoundingToSixtyFourBits)
{
    // Round breaks ties to the even neighbour: 2.5 gives 2, -2.5 gives -2, 3.5 gives 4, 0.5 gives
    // 0 and -1.5 gives -2. Results outside the signed 64-bit range, NaN and infinities raise
    // EInvalidOp; -2^63 fits exactly but 2^63 does not. Sign gives 0 for negative zero and NaN,
    // and IntSign of MinInt still gives -1.
    const struct {
        const char* call;
        std::function<int64_t()> f;
        std::string expected;
    } cases[] = {
        {"Round(2.5)", [] { return Round(2.5); }, "2"},
        {"Round(-2.5)", [] { return Round(-2.5); }, "-2"},
        {"Round(3.5)", [] { return Round(3.5); }, "4"},
        {"Round(0.5)", [] { return Round(0.5); }, "0"},
        {"Round(-1.5)", [] { return Round(-1.5); }, "-2"},
        {"Round(2.4999999)", [] { return Round(2.4999999); }, "2"},
        {"Trunc(-1.7)", [] { return Trunc(-1.7); }, "-1"},
        {"Floor(-1.5)", [] { return Floor(-1.5); }, "-2"},
        {"Ceil(1.2)", [] { return Ceil(1.2); }, "2"},
        {"Ceil(-1.2)", [] { return Ceil(-1.2); }, "-1"},
        // No 32-bit wrap.
        {"Floor(3e9)", [] { return Floor(3e9); }, "3000000000"},
        {"Ceil(-3e9)", [] { return Ceil(-3e9); }, "-3000000000"},
        {"Floor(-2^63)", [] { return Floor(-9223372036854775808.0); }, "-9223372036854775808"},
        {"Ceil(2^63)", [] { return Ceil(9223372036854775808.0); }, Invalid},
        {"Trunc(1e19)", [] { return Trunc(1e19); }, Invalid},
        {"Round(NaN)", [] { return Round(NaN); }, Invalid},
        {"Floor(-Inf)", [] { return Floor(-Inf); }, Invalid},
        {"Sign(-0.5)", [] { return Sign(-0.5); }, "-1"},
        {"Sign(-0.0)", [] { return Sign(-0.0); }, "0"},
        {"Sign(NaN)", [] { return Sign(NaN); }, "0"},
        {"Sign(MinInt)", [] { return IntSign(MinInt); }, "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(IntegerOutcome(c.f), c.expected);
    }
}

TEST(tvsMathFunctions, GcdAndLcmFollowTheRemainderSign)
{
    // The expected values match Euclid's steps with C++ truncating remainder. For (4, -6): 4 % -6
    // = 4, -6 % 4 = -2, 4 % -2 = 0, so the Gcd is -2, and Lcm is 4 / -2 * -6 = 12.
    const struct {
        int64_t a, b, gcd, lcm;
    } cases[] = {
        {12, 18, 6, 36},
        {4, 6, 2, 12},
        {0, 0, 0, 0},
        {7, 0, 7, 0},
        {0, 5, 5, 0},
        {-4, 6, 2, -12},
        {4, -6, -2, 12},
        {MinInt, -1, -1, MinInt},
        {MinInt, MinInt, MinInt, MinInt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(Gcd(c.a, c.b), c.gcd);
        EXPECT_EQ(Lcm(c.a, c.b), c.lcm);
    }
}

TEST(tvsMathFunctions, LeastFactorAndIsPrime)
{
    // Every n up to 5000 is checked against the trial-division reference, including 1, where both
    // give 1 and IsPrime must be false.
    for (int64_t n = 1; n <= 5000; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(LeastFactor(n), NaiveLeastFactor(n));
        ASSERT_EQ(IsPrime(n), n > 1 && NaiveLeastFactor(n) == n);
    }
    // Zero and negative inputs expect a least factor of 0, and the large cases have factors far
    // beyond the reach of trial division. IsPrime must agree that n is prime exactly when n is
    // above 1 and its own least factor.
    const struct {
        int64_t n;
        int64_t leastFactor;
    } cases[] = {
        {0, 0},
        {-7, 0},
        {MinInt, 0},
        {2305843009213693951, 2305843009213693951}, // 2^61 - 1
        {9223372036854775783, 9223372036854775783}, // the largest prime below 2^63
        {MaxInt, 7},
        // Two primes near the square root of 2^63, beyond any quick trial.
        {9223371873002223329, 3037000453},
        {4611686014132420609, 2147483647}, // a prime squared
        // A strong pseudoprime to every prime base up to 23.
        {3825123056546413051, 149491},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(LeastFactor(c.n), c.leastFactor);
        EXPECT_EQ(IsPrime(c.n), c.n > 1 && c.leastFactor == c.n);
    }
}

TEST(tvsMathFunctions, RandomNumbersComeFromTheExecution)
{
    TTreeBuilder b;
    // Two executions of the same program, each holding its own generator state.
    const ItvsProgramExecution one = b.Prog().CreateNewExecution();
    const ItvsProgramExecution two = b.Prog().CreateNewExecution();
    SetRandSeed(*one, 1);
    SetRandSeed(*two, 1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Random(*one), Random(*two));
    // Drawing from one leaves the other alone.
    const int64_t seed = RandSeed(*two);
    Random(*one);
    EXPECT_EQ(RandSeed(*two), seed);

    // A seed of 0 is replaced by a fixed nonzero state, while a negative seed such as -5 is stored
    // unchanged.
    SetRandSeed(*one, 0);
    EXPECT_EQ(RandSeed(*one), 88172645463325252);
    SetRandSeed(*one, -5);
    EXPECT_EQ(RandSeed(*one), -5);

    // The state after Randomize must have its top 32 bits equal to its low 32 bits shifted left by
    // 8 and cut to 32 bits. The test checks only that relation, not any particular value.
    Randomize(*one);
    const auto state = static_cast<uint64_t>(RandSeed(*one));
    EXPECT_EQ(state >> 32, ((state & 0xFFFFFFFF) << 8) & 0xFFFFFFFF);
}

TEST(tvsMathFunctions, RandomIntStaysInsideItsRange)
{
    TTreeBuilder b;
    const ItvsProgramExecution exec = b.Prog().CreateNewExecution();
    // Ranges of both signs are tried: a positive range expects values in [0, range) and a negative
    // one values in (range, 0]. 2^53 + 1 lies beyond the integers a double holds exactly, and
    // MinInt is the most negative range.
    const int64_t ranges[] = {
        1, 10, (int64_t{1} << 53) + 1, (int64_t{1} << 62) - 1, MaxInt, -1, -10, MinInt};
    // The state whose next step is all ones gives the largest Random of all.
    const uint64_t largest = PreviousRandState(~uint64_t{0});
    for (const int64_t range : ranges) {
        SCOPED_TRACE(range);
        // Reseeding before each probe makes the next draw the largest one. Random must still stay
        // below 1.0, and RandomInt from that same state must still land inside the range.
        SetRandSeed(*exec, static_cast<int64_t>(largest));
        EXPECT_LT(Random(*exec), 1.0);
        SetRandSeed(*exec, static_cast<int64_t>(largest));
        const int64_t top = RandomInt(*exec, range);
        EXPECT_TRUE(range > 0 ? top >= 0 && top < range : top <= 0 && top > range) << top;
        // A thousand further draws from the continuing sequence must all stay in range.
        for (int i = 0; i < 1000; ++i) {
            const int64_t value = RandomInt(*exec, range);
            ASSERT_TRUE(range > 0 ? value >= 0 && value < range : value <= 0 && value > range)
                << value;
        }
    }
    // A range of 0 yields 0.
    EXPECT_EQ(RandomInt(*exec, 0), 0);
}

TEST(tvsMathFunctions, RandGIsNormallyDistributed)
{
    TTreeBuilder b;
    const ItvsProgramExecution exec = b.Prog().CreateNewExecution();
    // A fixed seed keeps the 20000 draws, and so the statistics, the same on every run.
    SetRandSeed(*exec, 7);
    constexpr int Count = 20000;
    double sum = 0;
    double squares = 0;
    for (int i = 0; i < Count; ++i) {
        const double value = RandG(*exec, 10, 2);
        ASSERT_TRUE(std::isfinite(value));
        sum += value;
        squares += value * value;
    }
    const double mean = sum / Count;
    // The deviation is taken from the sample moments as sqrt(mean of squares - mean^2). Mean and
    // deviation must each come within 0.1 of the 10 and 2 passed to RandG.
    const double deviation = std::sqrt(squares / Count - mean * mean);
    EXPECT_NEAR(mean, 10, 0.1);
    EXPECT_NEAR(deviation, 2, 0.1);
}
