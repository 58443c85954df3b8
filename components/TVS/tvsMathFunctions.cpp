#include "tvsMathFunctions.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "tvsExprs.h"
#include "tvsFunctions.h"
#include "tvsVariant.h"
#include "tvsXPlatform.h"

namespace {

// A result of a library call checked like an operator's: NaN made from
// numbers is invalid, infinity made from finite numbers an overflow.
double Checked(double result, double a)
{
    return CheckFloatResult(result, a, a);
}

// Logarithms have a pole at 0, where the CPU reports a division by zero.
template <class F> double CheckedLog(F log, double v)
{
    if (v == 0.0)
        RaiseFloatDivByZero();
    return Checked(log(v), v);
}

// 2^63 is the first float outside the 64-bit range; -2^63 is the last inside.
int64_t CheckedInt64(double integral)
{
    constexpr double Limit = 9223372036854775808.0;
    if (!(integral >= -Limit && integral < Limit))
        RaiseInvalidFloatOp();
    return static_cast<int64_t>(integral);
}

// ---------------------------------------------------------------------------
// Primes. Trial division finds the factors of most numbers at once; beyond
// that, a number that is prime or has two large factors would cost up to a
// billion divisions, which no page should wait for. Miller-Rabin tells
// primes apart and Pollard's rho splits the rest, giving the same least
// factor in microseconds.

__extension__ using TUInt128 = unsigned __int128;

uint64_t MulMod(uint64_t a, uint64_t b, uint64_t m)
{
    return static_cast<uint64_t>(static_cast<TUInt128>(a) * b % m);
}

uint64_t PowMod(uint64_t base, uint64_t exponent, uint64_t m)
{
    uint64_t result = 1;
    base %= m;
    while (exponent != 0) {
        if (exponent & 1)
            result = MulMod(result, base, m);
        base = MulMod(base, base, m);
        exponent >>= 1;
    }
    return result;
}

// Exact for every n below 2^64 with these witnesses; n is odd and above 3.
bool IsPrimeOdd(uint64_t n)
{
    uint64_t d = n - 1;
    int s = 0;
    while ((d & 1) == 0) {
        d >>= 1;
        ++s;
    }
    for (const uint64_t witness : {2, 325, 9375, 28178, 450775, 9780504, 1795265022}) {
        const uint64_t a = witness % n;
        if (a == 0)
            continue;
        uint64_t x = PowMod(a, d, n);
        if (x == 1 || x == n - 1)
            continue;
        bool composite = true;
        for (int r = 1; r < s && composite; ++r) {
            x = MulMod(x, x, n);
            composite = x != n - 1;
        }
        if (composite)
            return false;
    }
    return true;
}

uint64_t GcdUnsigned(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// A factor of the odd composite n other than 1 and n.
uint64_t SplitComposite(uint64_t n)
{
    for (uint64_t c = 1;; ++c) {
        const auto step = [&](uint64_t x) { return (MulMod(x, x, n) + c) % n; };
        uint64_t slow = 2;
        uint64_t fast = 2;
        uint64_t d = 1;
        while (d == 1) {
            slow = step(slow);
            fast = step(step(fast));
            d = GcdUnsigned(slow > fast ? slow - fast : fast - slow, n);
        }
        if (d != n)
            return d;
    }
}

// n is odd, above 3 and has no factor below the trial bound.
uint64_t LeastPrimeFactor(uint64_t n)
{
    if (IsPrimeOdd(n))
        return n;
    const uint64_t d = SplitComposite(n);
    return std::min(LeastPrimeFactor(d), LeastPrimeFactor(n / d));
}

// Clamp reads max only when v is not below min.
class TClampFunc final : public TInternalMagicFloatFunction {
public:
    void DoEvalAsFloat(const TMagicArgs& args, double& result) override
    {
        const double v = args.AsFloat(0);
        const double min = args.AsFloat(1);
        if (v < min) {
            result = min;
            return;
        }
        const double max = args.AsFloat(2);
        result = v > max ? max : v;
    }
};

class TClampIntFunc final : public TInternalMagicIntFunction {
public:
    int64_t DoEvalAsInteger(const TMagicArgs& args) override
    {
        const int64_t v = args.AsInteger(0);
        const int64_t min = args.AsInteger(1);
        if (v < min)
            return min;
        const int64_t max = args.AsInteger(2);
        return v > max ? max : v;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Elementary functions

bool Odd(int64_t i) noexcept
{
    return (i & 1) != 0;
}

double Sin(double a)
{
    return Checked(std::sin(a), a);
}

double Sinh(double a)
{
    return Checked(std::sinh(a), a);
}

double Cos(double a)
{
    return Checked(std::cos(a), a);
}

double Cosh(double a)
{
    return Checked(std::cosh(a), a);
}

double Tan(double a)
{
    return Checked(std::tan(a), a);
}

double Tanh(double a)
{
    return Checked(std::tanh(a), a);
}

double ArcSin(double v)
{
    return Checked(std::asin(v), v);
}

double ArcSinh(double v)
{
    return Checked(std::asinh(v), v);
}

double ArcCos(double v)
{
    return Checked(std::acos(v), v);
}

double ArcCosh(double v)
{
    return Checked(std::acosh(v), v);
}

double ArcTan(double v)
{
    return Checked(std::atan(v), v);
}

double ArcTan2(double y, double x)
{
    return CheckFloatResult(std::atan2(y, x), y, x);
}

double ArcTanh(double v)
{
    if (v == 1.0 || v == -1.0)
        RaiseFloatDivByZero();
    return Checked(std::atanh(v), v);
}

double Cotan(double a)
{
    return FloatDivide(1.0, Tan(a));
}

double Hypot(double x, double y)
{
    return CheckFloatResult(std::hypot(x, y), x, y);
}

double Factorial(int64_t v)
{
    // The product overflows long before a large v is counted down: the
    // multiplication raises then, which also bounds the loop.
    double result = 1.0;
    for (int64_t i = v; i >= 2; --i)
        result = FloatMul(result, static_cast<double>(i));
    return result;
}

double Exp(double v)
{
    return Checked(std::exp(v), v);
}

double Ln(double v)
{
    return CheckedLog([](double x) { return std::log(x); }, v);
}

double Log2(double v)
{
    return CheckedLog([](double x) { return std::log2(x); }, v);
}

double Log10(double v)
{
    return CheckedLog([](double x) { return std::log10(x); }, v);
}

double LogN(double n, double x)
{
    return FloatDivide(Log2(x), Log2(n));
}

// Computed in the x87's extended precision, as the formulas were made for:
// 10^-400 is 0 instead of an overflow of 10^400, and the non-integral power
// keeps every digit of a double.
double Pow(double base, double exponent)
{
    constexpr double MaxSquaringExponent = 2147483647.0;
    long double power;
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= MaxSquaringExponent) {
        auto n = static_cast<uint64_t>(std::fabs(exponent));
        long double factor = base;
        power = 1;
        while (n != 0) {
            if (n & 1)
                power *= factor;
            factor *= factor;
            n >>= 1;
        }
        if (exponent < 0) {
            if (power == 0)
                RaiseFloatDivByZero();
            power = 1 / power;
        }
    } else if (base == 0.0) {
        // 0 to a negative power is a pole, however the exponent is written.
        if (exponent < 0)
            RaiseFloatDivByZero();
        return 0.0;
    } else {
        power = std::exp2(static_cast<long double>(exponent)
                          * std::log2(static_cast<long double>(base)));
    }
    return CheckFloatResult(static_cast<double>(power), base, exponent);
}

double Sqrt(double v)
{
    return Checked(std::sqrt(v), v);
}

double Int(double v)
{
    return std::trunc(v);
}

double Frac(double v)
{
    return FloatSub(v, std::trunc(v));
}

// ---------------------------------------------------------------------------
// Rounding

int64_t Floor(double v)
{
    return CheckedInt64(std::floor(v));
}

int64_t Ceil(double v)
{
    return CheckedInt64(std::ceil(v));
}

int64_t Trunc(double v)
{
    return CheckedInt64(std::trunc(v));
}

int64_t Round(double v)
{
    int64_t result = 0;
    if (!TryFloatToInt64(v, result))
        RaiseInvalidFloatOp();
    return result;
}

double DegToRad(double a)
{
    return FloatMul(a, std::numbers::pi / 180);
}

double RadToDeg(double a)
{
    return FloatMul(a, 180 / std::numbers::pi);
}

int64_t Sign(double v) noexcept
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

int64_t IntSign(int64_t v) noexcept
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

double Max(double v1, double v2) noexcept
{
    return v1 > v2 ? v1 : v2;
}

double Min(double v1, double v2) noexcept
{
    return v1 < v2 ? v1 : v2;
}

int64_t IntMax(int64_t v1, int64_t v2) noexcept
{
    return v1 > v2 ? v1 : v2;
}

int64_t IntMin(int64_t v1, int64_t v2) noexcept
{
    return v1 < v2 ? v1 : v2;
}

double Pi() noexcept
{
    return std::numbers::pi;
}

// ---------------------------------------------------------------------------
// Number theory

int64_t Gcd(int64_t a, int64_t b) noexcept
{
    while (b != 0) {
        // IntMod handles the one trap, Low(Integer) mod -1.
        const int64_t r = IntMod(a, b);
        a = b;
        b = r;
    }
    return a;
}

int64_t Lcm(int64_t a, int64_t b) noexcept
{
    const int64_t gcd = Gcd(a, b);
    if (gcd == 0)
        return 0;
    return IntMul(IntDiv(a, gcd), b);
}

bool IsPrime(int64_t n) noexcept
{
    if (n <= 3)
        return n >= 2;
    if ((n & 1) == 0)
        return false;
    return LeastFactor(n) == n;
}

int64_t LeastFactor(int64_t n) noexcept
{
    if (n == 1)
        return 1;
    if (n <= 0)
        return 0;
    if ((n & 1) == 0)
        return 2;
    if (n % 3 == 0)
        return 3;
    // The candidates 6k - 1 and 6k + 1, as far as a cheap search goes.
    constexpr int64_t TrialBound = 20000;
    int64_t i = 5;
    for (; i <= TrialBound && i * i <= n; i += 6) {
        if (n % i == 0)
            return i;
        if (n % (i + 2) == 0)
            return i + 2;
    }
    if (i * i > n)
        return n;
    return static_cast<int64_t>(LeastPrimeFactor(static_cast<uint64_t>(n)));
}

// ---------------------------------------------------------------------------
// Random numbers

double Random(TtvsExecution& exec)
{
    return exec.Random();
}

// Stays inside the range even where the range has more bits than a float:
// Random is at most 1 - 2^-53, and scaling the float nearest to range by
// that lands at least one unit of the float's last place below range.
int64_t RandomInt(TtvsExecution& exec, int64_t range)
{
    return Trunc(static_cast<double>(range) * exec.Random());
}

void Randomize(TtvsExecution& exec)
{
    const auto ticks = static_cast<uint64_t>(GetSystemMilliseconds());
    const uint64_t low = ticks & 0xFFFFFFFF;
    const uint64_t high = (ticks << 8) & 0xFFFFFFFF;
    exec.SetRandSeed(low | (high << 32));
}

double RandG(TtvsExecution& exec, double mean, double stdDev)
{
    double u = 0;
    double w = 0;
    // w = 0 (both coordinates 0) would divide by zero below; it is drawn
    // again like any point outside the circle.
    do {
        u = 2 * exec.Random() - 1;
        const double v = 2 * exec.Random() - 1;
        w = u * u + v * v;
    } while (w >= 1 || w == 0);
    return FloatAdd(FloatMul(u * std::sqrt(-2 * std::log(w) / w), stdDev), mean);
}

int64_t RandSeed(TtvsExecution& exec)
{
    return static_cast<int64_t>(exec.RandSeed());
}

void SetRandSeed(TtvsExecution& exec, int64_t seed)
{
    exec.SetRandSeed(static_cast<uint64_t>(seed));
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// One row per routine, in registration order. S marks the routines whose
// calls with constant arguments are folded at compile time, O the
// overloads of one name; the random functions depend on the execution.
void RegisterAll()
{
    constexpr TInternalFunctionFlags S = iffStateless;
    constexpr TInternalFunctionFlags SO = iffStateless | iffOverloaded;
    // clang-format off
    RegisterMagicFunction<&Odd>      (u"Odd",      {u"i", u"Integer"}, S);
    RegisterMagicFunction<&Sin>      (u"Sin",      {u"a", u"Float"}, S);
    RegisterMagicFunction<&Sinh>     (u"Sinh",     {u"a", u"Float"}, S);
    RegisterMagicFunction<&Cos>      (u"Cos",      {u"a", u"Float"}, S);
    RegisterMagicFunction<&Cosh>     (u"Cosh",     {u"a", u"Float"}, S);
    RegisterMagicFunction<&Tan>      (u"Tan",      {u"a", u"Float"}, S);
    RegisterMagicFunction<&Tanh>     (u"Tanh",     {u"a", u"Float"}, S);
    RegisterMagicFunction<&ArcSin>   (u"ArcSin",   {u"v", u"Float"}, S);
    RegisterMagicFunction<&ArcSinh>  (u"ArcSinh",  {u"v", u"Float"}, S);
    RegisterMagicFunction<&ArcCos>   (u"ArcCos",   {u"v", u"Float"}, S);
    RegisterMagicFunction<&ArcCosh>  (u"ArcCosh",  {u"v", u"Float"}, S);
    RegisterMagicFunction<&ArcTan>   (u"ArcTan",   {u"v", u"Float"}, S);
    RegisterMagicFunction<&ArcTan2>  (u"ArcTan2",  {u"y", u"Float", u"x", u"Float"}, S);
    RegisterMagicFunction<&ArcTanh>  (u"ArcTanh",  {u"v", u"Float"}, S);
    RegisterMagicFunction<&Cotan>    (u"Cotan",    {u"a", u"Float"}, S);
    RegisterMagicFunction<&Hypot>    (u"Hypot",    {u"x", u"Float", u"y", u"Float"}, S);
    RegisterMagicFunction<&Factorial>(u"Factorial", {u"v", u"Integer"}, S);
    RegisterMagicFunction<&Exp>      (u"Exp",      {u"v", u"Float"}, S);
    RegisterMagicFunction<&Ln>       (u"Ln",       {u"v", u"Float"}, S);
    RegisterMagicFunction<&Log2>     (u"Log2",     {u"v", u"Float"}, S);
    RegisterMagicFunction<&Log10>    (u"Log10",    {u"v", u"Float"}, S);
    RegisterMagicFunction<&LogN>     (u"LogN",     {u"n", u"Float", u"x", u"Float"}, S);
    RegisterMagicFunction<&Pow>      (u"Pow",      {u"base", u"Float", u"exponent", u"Float"}, S);
    RegisterMagicFunction<&Sqrt>     (u"Sqrt",     {u"v", u"Float"}, S);
    RegisterMagicFunction<&Int>      (u"Int",      {u"v", u"Float"}, S);
    RegisterMagicFunction<&Frac>     (u"Frac",     {u"v", u"Float"}, S);
    RegisterMagicFunction<&Floor>    (u"Floor",    {u"v", u"Float"}, S);
    RegisterMagicFunction<&Ceil>     (u"Ceil",     {u"v", u"Float"}, S);
    RegisterMagicFunction<&Trunc>    (u"Trunc",    {u"v", u"Float"}, S);
    RegisterMagicFunction<&Round>    (u"Round",    {u"v", u"Float"}, S);
    RegisterMagicFunction<&DegToRad> (u"DegToRad", {u"a", u"Float"}, S);
    RegisterMagicFunction<&RadToDeg> (u"RadToDeg", {u"a", u"Float"}, S);
    RegisterMagicFunction<&Sign>     (u"Sign",     {u"v", u"Float"}, SO);
    RegisterMagicFunction<&IntSign>  (u"Sign",     {u"v", u"Integer"}, SO);
    RegisterMagicFunction<&Max>      (u"Max",      {u"v1", u"Float", u"v2", u"Float"}, SO);
    RegisterMagicFunction<&Min>      (u"Min",      {u"v1", u"Float", u"v2", u"Float"}, SO);
    RegisterMagicFunction<&IntMax>   (u"Max",      {u"v1", u"Integer", u"v2", u"Integer"}, SO);
    RegisterMagicFunction<&IntMin>   (u"Min",      {u"v1", u"Integer", u"v2", u"Integer"}, SO);
    RegisterInternalFloatFunction(&MakeInternalFunction<TClampFunc>,
                                  u"Clamp",        {u"v", u"Float", u"min", u"Float", u"max", u"Float"}, SO);
    RegisterInternalIntFunction(&MakeInternalFunction<TClampIntFunc>,
                                u"Clamp",          {u"v", u"Integer", u"min", u"Integer", u"max", u"Integer"}, SO);
    RegisterMagicFunction<&Pi>       (u"Pi",       {}, S);
    RegisterMagicFunction<&Gcd>      (u"Gcd",      {u"a", u"Integer", u"b", u"Integer"}, S);
    RegisterMagicFunction<&Lcm>      (u"Lcm",      {u"a", u"Integer", u"b", u"Integer"}, S);
    RegisterMagicFunction<&IsPrime>  (u"IsPrime",  {u"n", u"Integer"}, S);
    RegisterMagicFunction<&LeastFactor>(u"LeastFactor", {u"n", u"Integer"}, S);
    RegisterMagicFunction<&Random>   (u"Random",   {});
    RegisterMagicFunction<&RandomInt>(u"RandomInt", {u"range", u"Integer"});
    RegisterMagicFunction<&Randomize>(u"Randomize", {});
    RegisterMagicFunction<&RandG>    (u"RandG",    {u"mean", u"Float", u"stdDev", u"Float"});
    RegisterMagicFunction<&RandSeed> (u"RandSeed", {}, iffDeprecated);
    RegisterMagicFunction<&SetRandSeed>(u"SetRandSeed", {u"seed", u"Integer"});
    // clang-format on
}

} // namespace

void RegisterMathFunctions()
{
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}
