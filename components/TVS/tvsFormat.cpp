#include "tvsFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tvsExceptions.h"

namespace {

// Fixed notation beyond this many decimals only shows noise of the binary
// value, and an unbounded count would let a script ask for gigabytes.
constexpr int32_t MaxFixedDecimals = 18;
// Significant digits a double can carry, with a little slack.
constexpr int32_t MaxSignificantDigits = 18;
constexpr int32_t DefaultSignificantDigits = 15;
constexpr int32_t DefaultFixedDecimals = 2;
// Widths and precisions beyond any sane text are format errors.
constexpr int64_t MaxWidth = 1'000'000;

void AppendAscii(std::u16string& out, std::string_view text)
{
    for (const char c : text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// Digits of an unsigned value in base 10 or 16, upper-case.
std::u16string UnsignedDigits(uint64_t value, unsigned base)
{
    char16_t digits[64];
    size_t n = 0;
    do {
        const auto d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + (d - 10));
        value /= base;
    } while (value != 0);
    std::u16string result;
    result.reserve(n);
    while (n > 0)
        result.push_back(digits[--n]);
    return result;
}

// "NAN", "INF" and "-INF", as every float directive writes them.
bool NonFiniteText(double value, std::string& out)
{
    if (std::isnan(value))
        out = "NAN";
    else if (std::isinf(value))
        out = value < 0 ? "-INF" : "INF";
    else
        return false;
    return true;
}

// The decimal digits of value rounded to `digits` significant ones, and the
// decimal exponent of the first digit.
struct TDecimalDigits {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

TDecimalDigits DecimalDigits(double value, int32_t digits)
{
    TDecimalDigits result;
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::scientific, digits - 1);
    std::string_view text(buffer, static_cast<size_t>(res.ptr - buffer));
    if (!text.empty() && text[0] == '-') {
        result.Negative = true;
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    for (const char c : text.substr(0, e))
        if (c != '.')
            result.Digits.push_back(c);
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    result.Exponent);
    return result;
}

// Scientific notation: "d.ddd" with `digits` significant digits, then "E",
// the exponent's sign and at least three exponent digits.
std::string ExponentText(double value, int32_t digits)
{
    std::string text;
    if (NonFiniteText(value, text))
        return text;
    const TDecimalDigits d = DecimalDigits(value, digits);
    if (d.Negative)
        text.push_back('-');
    text.push_back(d.Digits[0]);
    if (d.Digits.size() > 1) {
        text.push_back('.');
        text.append(d.Digits, 1);
    }
    text.push_back('E');
    text.push_back(d.Exponent < 0 ? '-' : '+');
    std::string exponent = std::to_string(std::abs(d.Exponent));
    if (exponent.size() < 3)
        exponent.insert(0, 3 - exponent.size(), '0');
    return text + exponent;
}

// The general format: the shortest of fixed and scientific at `digits`
// significant digits, trailing zeros dropped; scientific when the exponent
// reaches `digits` or falls below -4, written "1.5E20", "1E-5".
std::string GeneralText(double value, int32_t digits)
{
    std::string text;
    if (NonFiniteText(value, text))
        return text;
    if (value == 0.0)
        return "0";
    TDecimalDigits d = DecimalDigits(value, digits);
    while (d.Digits.size() > 1 && d.Digits.back() == '0')
        d.Digits.pop_back();
    if (d.Negative)
        text.push_back('-');
    const int count = static_cast<int>(d.Digits.size());
    if (d.Exponent >= digits || d.Exponent < -4) {
        text.push_back(d.Digits[0]);
        if (count > 1) {
            text.push_back('.');
            text.append(d.Digits, 1);
        }
        text.push_back('E');
        text += std::to_string(d.Exponent);
    } else if (d.Exponent < 0) {
        text += "0.";
        text.append(static_cast<size_t>(-d.Exponent - 1), '0');
        text += d.Digits;
    } else if (count <= d.Exponent + 1) {
        text += d.Digits;
        text.append(static_cast<size_t>(d.Exponent + 1 - count), '0');
    } else {
        const auto point = static_cast<size_t>(d.Exponent + 1);
        text.append(d.Digits, 0, point);
        text.push_back('.');
        text.append(d.Digits, point);
    }
    return text;
}

// Fixed notation with "," between groups of three integer digits.
std::string NumberText(double value, int32_t decimals)
{
    std::string text = FixedFloatText(value, decimals);
    if (!std::isfinite(value))
        return text;
    const size_t start = text[0] == '-' ? 1 : 0;
    size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    for (size_t i = end; i > start + 3; i -= 3)
        text.insert(i - 3, 1, ',');
    return text;
}

// The message formatter's arguments.
class TFormatArgSpan final : public TFormatArgList {
public:
    explicit TFormatArgSpan(std::span<const TFormatArg> args) : FArgs(args) {}

    size_t Count() const override { return FArgs.size(); }
    TFormatArgKind Kind(size_t index) const override
    {
        return FArgs[index].Kind() == TFormatArg::fkInteger ? TFormatArgKind::fakInteger
                                                            : TFormatArgKind::fakString;
    }
    int64_t AsInteger(size_t index) const override { return FArgs[index].AsInteger(); }
    double AsFloat(size_t /*index*/) const override { return 0; }
    bool AsBoolean(size_t /*index*/) const override { return false; }
    std::u16string_view AsString(size_t index) const override { return FArgs[index].AsString(); }

private:
    std::span<const TFormatArg> FArgs;
};

// Reads the format one directive at a time. A class, so that the error
// texts can quote the whole format.
class TFormatter final {
public:
    TFormatter(std::u16string_view format, const TFormatArgList& args,
               std::u16string_view missingArgumentMsg)
        : FFormat(format)
        , FArgs(args)
        , FMissingArgumentMsg(missingArgumentMsg)
    {}

    std::u16string Run()
    {
        FOut.reserve(FFormat.size() + 16);
        size_t i = 0;
        while (i < FFormat.size()) {
            const size_t percent = FFormat.find(u'%', i);
            if (percent == std::u16string_view::npos) {
                FOut.append(FFormat.substr(i));
                break;
            }
            FOut.append(FFormat.substr(i, percent - i));
            i = percent + 1;
            if (i < FFormat.size() && FFormat[i] == u'%') {
                FOut.push_back(u'%');
                ++i;
                continue;
            }
            i = Directive(i);
        }
        return std::move(FOut);
    }

private:
    [[noreturn]] void Fail(std::u16string_view msg) const
    {
        throw EConvertError(FormatText(msg, {FFormat}));
    }
    [[noreturn]] void Invalid() const { Fail(FormatInvalidMsg); }

    size_t NextArg()
    {
        if (FNext >= FArgs.Count())
            Fail(FMissingArgumentMsg);
        return FNext++;
    }

    // A number written in the format, or "*" taken from the arguments; -1
    // when neither is there.
    int64_t ReadNumber(size_t& i)
    {
        if (i < FFormat.size() && FFormat[i] == u'*') {
            ++i;
            const size_t arg = NextArg();
            if (FArgs.Kind(arg) != TFormatArgKind::fakInteger)
                Invalid();
            const int64_t value = FArgs.AsInteger(arg);
            // A negative count from the arguments means "none", as when
            // absent; a huge one is refused rather than allocated.
            if (value > MaxWidth)
                Invalid();
            return value < 0 ? -1 : value;
        }
        int64_t value = -1;
        while (i < FFormat.size() && FFormat[i] >= u'0' && FFormat[i] <= u'9') {
            value = (value < 0 ? 0 : value) * 10 + (FFormat[i] - u'0');
            if (value > MaxWidth)
                Invalid();
            ++i;
        }
        return value;
    }

    size_t Directive(size_t i)
    {
        int64_t number = ReadNumber(i);
        if (i < FFormat.size() && FFormat[i] == u':') {
            // An index just past the last argument is a missing argument,
            // found when the directive reads it; anything beyond is malformed.
            if (number < 0 || static_cast<uint64_t>(number) > FArgs.Count())
                Invalid();
            FNext = static_cast<size_t>(number);
            ++i;
            number = -1;
        }
        bool left = false;
        if (number < 0 && i < FFormat.size() && FFormat[i] == u'-') {
            left = true;
            ++i;
        }
        const int64_t width = number >= 0 ? number : ReadNumber(i);
        int64_t prec = -1;
        if (i < FFormat.size() && FFormat[i] == u'.') {
            ++i;
            prec = ReadNumber(i);
        }
        if (i >= FFormat.size())
            Invalid();
        const char16_t type = FFormat[i++];
        const size_t arg = NextArg();
        const TFormatArgKind kind = FArgs.Kind(arg);
        std::u16string text;
        switch (type | 0x20) { // directive letters in either case
        case u'd':
        case u'u':
        case u'x':
            if (kind != TFormatArgKind::fakInteger)
                Invalid();
            IntegerText(FArgs.AsInteger(arg), type | 0x20, prec, text);
            break;
        case u'e':
        case u'f':
        case u'g':
        case u'n':
            if (kind != TFormatArgKind::fakFloat)
                Invalid();
            AppendAscii(text, FloatText(FArgs.AsFloat(arg), type | 0x20, prec));
            break;
        case u's':
            if (kind == TFormatArgKind::fakString)
                text = FArgs.AsString(arg);
            else if (kind == TFormatArgKind::fakBoolean)
                text = FArgs.AsBoolean(arg) ? u"True" : u"False";
            else
                Invalid();
            if (prec >= 0 && static_cast<size_t>(prec) < text.size())
                text.resize(static_cast<size_t>(prec));
            break;
        case u'p':
            if (kind != TFormatArgKind::fakPointer)
                Invalid();
            text.assign(16, u'0'); // the only pointer scripts can pass is nil
            break;
        default:
            Invalid();
        }
        if (width > static_cast<int64_t>(text.size())) {
            const size_t pad = static_cast<size_t>(width) - text.size();
            if (left)
                text.append(pad, u' ');
            else
                text.insert(0, pad, u' ');
        }
        FOut += text;
        return i;
    }

    static void IntegerText(int64_t v, int type, int64_t prec, std::u16string& text)
    {
        const bool negative = type == u'd' && v < 0;
        // Negating through unsigned keeps INT64_MIN from trapping.
        const uint64_t magnitude =
            negative ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v);
        text = UnsignedDigits(magnitude, type == u'x' ? 16 : 10);
        if (prec > static_cast<int64_t>(text.size()))
            text.insert(0, static_cast<size_t>(prec) - text.size(), u'0');
        if (negative)
            text.insert(0, 1, u'-');
    }

    static std::string FloatText(double v, int type, int64_t prec)
    {
        if (type == u'f' || type == u'n') {
            const auto decimals = static_cast<int32_t>(
                prec < 0 ? DefaultFixedDecimals : std::min<int64_t>(prec, MaxFixedDecimals));
            return type == u'f' ? FixedFloatText(v, decimals) : NumberText(v, decimals);
        }
        const auto significant =
            static_cast<int32_t>(prec < 0 ? DefaultSignificantDigits
                                          : std::clamp<int64_t>(prec, 1, MaxSignificantDigits));
        return type == u'e' ? ExponentText(v, significant) : GeneralText(v, significant);
    }

    std::u16string_view FFormat;
    const TFormatArgList& FArgs;
    std::u16string_view FMissingArgumentMsg;
    size_t FNext = 0;
    std::u16string FOut;
};

} // namespace

std::u16string FormatArguments(std::u16string_view format, const TFormatArgList& args,
                               std::u16string_view missingArgumentMsg)
{
    return TFormatter(format, args, missingArgumentMsg).Run();
}

std::u16string FormatText(std::u16string_view format, std::span<const TFormatArg> args)
{
    return FormatArguments(format, TFormatArgSpan(args));
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<TFormatArg> args)
{
    return FormatText(format, std::span<const TFormatArg>(args.begin(), args.size()));
}

std::string FixedFloatText(double value, int32_t decimals)
{
    std::string text;
    if (NonFiniteText(value, text))
        return text;
    decimals = std::clamp(decimals, 0, MaxFixedDecimals);
    // 309 integer digits at most, a sign, a point and the decimals.
    char buffer[400];
    const auto res =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    text.assign(buffer, res.ptr);
    // Rounding a small negative value to zero must not print "-0".
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}
