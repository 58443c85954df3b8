/*
 * Implements the script string, conversion and comparison functions over UnicodeString and UTF-16
 * views, counting positions from 1. Helpers in the anonymous namespaces do the shared work. Slice
 * cuts substrings. UnsignedDigits renders hex and binary, and FromAscii widens the ASCII text of
 * fixed-point floats. TVariantFormatArgs adapts script Variants to the formatter's argument list.
 * Builders allocate the exact final length with OfLength and fill Data() directly, and the
 * in-place procedures build a new string and Swap it into the caller's.
 */
#include "tvsStringFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tvsFormat.h"
#include "tvsFunctions.h"
#include "tvsUtils.h"
#include "tvsXPlatform.h"

namespace {

using TView = std::u16string_view;

// Characters of str from the 0-based `start`, `count` long (both checked by
// the caller). The whole string is handed back without a copy.
UnicodeString Slice(const UnicodeString& str, size_t start, size_t count)
{
    if (start == 0 && count == str.Length())
        return str;
    return UnicodeString(str.View().substr(start, count));
}

UnicodeString FromAscii(std::string_view text)
{
    UnicodeString result = UnicodeString::OfLength(text.size());
    char16_t* data = result.Data();
    for (size_t i = 0; i < text.size(); ++i)
        data[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    return result;
}

// Digits of an unsigned value, most significant first, `shift` bits per
// digit (1: binary, 4: hex), padded with zeros to at least minDigits. Zero
// has no digits of its own.
UnicodeString UnsignedDigits(uint64_t value, unsigned shift, int64_t minDigits)
{
    // 64 slots suffice: with shift 1 a 64-bit value yields at most 64 digits, and a larger shift
    // yields fewer.
    char16_t digits[64];
    size_t n = 0;
    // With shift 4 the mask is 0xF and with shift 1 it is 0x1, so each pass peels off exactly one
    // digit.
    const uint64_t mask = (uint64_t{1} << shift) - 1;
    while (value != 0) {
        const auto d = static_cast<unsigned>(value & mask);
        // Digits are stored least significant first, so 0x2F with shift 4 fills "F" then "2"; the
        // copy below reverses them.
        digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + (d - 10));
        value >>= shift;
    }
    // minDigits at or below 0 means no padding. For 0x2F with minDigits 4, n is 2 and pad is 2,
    // giving "002F".
    const size_t pad = minDigits > 0 && static_cast<uint64_t>(minDigits) > n
                           ? static_cast<size_t>(minDigits) - n
                           : 0;
    UnicodeString result = UnicodeString::OfLength(pad + n);
    char16_t* data = result.Data();
    std::fill(data, data + pad, u'0');
    for (size_t i = 0; i < n; ++i)
        data[pad + i] = digits[n - 1 - i];
    return result;
}

// The script values Format reads.
class TVariantFormatArgs final : public TFormatArgList {
public:
    explicit TVariantFormatArgs(std::span<const Variant> args) : FArgs(args) {}

    size_t Count() const override { return FArgs.size(); }
    // Only these four Variant types get value kinds; every other type is reported as a pointer.
    TFormatArgKind Kind(size_t index) const override
    {
        switch (FArgs[index].Type()) {
        case varInt64:
            return TFormatArgKind::fakInteger;
        case varDouble:
            return TFormatArgKind::fakFloat;
        case varBoolean:
            return TFormatArgKind::fakBoolean;
        case varUString:
            return TFormatArgKind::fakString;
        default:
            return TFormatArgKind::fakPointer;
        }
    }
    int64_t AsInteger(size_t index) const override { return FArgs[index].VInt64(); }
    double AsFloat(size_t index) const override { return FArgs[index].VDouble(); }
    bool AsBoolean(size_t index) const override { return FArgs[index].VBoolean(); }
    std::u16string_view AsString(size_t index) const override
    {
        return FArgs[index].VString().View();
    }

private:
    // A view of the caller's array with no copy. Format builds this object as a temporary inside
    // its own call, so the array outlives it.
    std::span<const Variant> FArgs;
};

bool IsTrimmed(char16_t c) noexcept
{
    // Codes 0 through 32 cover space, tab, CR, LF and the other control characters.
    return c <= u' ';
}

} // namespace

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

UnicodeString Chr(int64_t code)
{
    // Values 0..0xFFFF become one code unit as they are, surrogate values included.
    if (code >= 0 && code < 0x10000) {
        const auto unit = static_cast<char16_t>(code);
        return UnicodeString(TView(&unit, 1));
    }
    // code is at least 0x10000 here, so the subtraction cannot overflow, and the bound allows up
    // to 0x10FFFF. For 0x1F600 the offset is 0xF600, giving 0xD83D and 0xDE00.
    if (code >= 0x10000 && code - 0x10000 <= 0xFFFFF) {
        const auto offset = static_cast<uint32_t>(code - 0x10000);
        const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (offset >> 10)),
                                  static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
        return UnicodeString(TView(pair, 2));
    }
    // Reached for negative codes and for anything above 0x10FFFF.
    throw EChrConvertError(FormatText(InvalidCodepointMsg, {code}));
}

int64_t StrToInt(std::u16string_view text)
{
    int64_t value = 0;
    if (!TryStrToInt64(text, value))
        throw EConvertError(FormatText(InvalidIntegerTextMsg, {text}));
    return value;
}

int64_t StrToIntDef(std::u16string_view text, int64_t def) noexcept
{
    int64_t value = 0;
    return TryStrToInt64(text, value) ? value : def;
}

int64_t VarToIntDef(const Variant& value, int64_t def)
{
    if (value.IsNull())
        return def;
    // An integer is returned without a text round trip. Every other type is parsed from its
    // ToString text and yields def unless that text reads as an integer.
    if (value.IsInteger())
        return value.VInt64();
    return StrToIntDef(value.ToString().View(), def);
}

UnicodeString IntToHex(int64_t value, int64_t digits)
{
    // The 64-bit pattern is used, so -1 gives sixteen "F"s. digits is raised to at least 1, so 0
    // gives "0", unlike IntToBin.
    return UnsignedDigits(static_cast<uint64_t>(value), 4, std::max<int64_t>(digits, 1));
}

int64_t HexToInt(std::u16string_view hexa)
{
    // Only hex digits: the integer grammar would also take a sign, blanks
    // or a second "$"/"0x" prefix after the one we add.
    const bool allHex = !hexa.empty() && std::all_of(hexa.begin(), hexa.end(), [](char16_t c) {
        // OR-ing 0x20 folds 'A'..'F' onto 'a'..'f'; decimal digits are matched before that test.
        return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f');
    });
    int64_t value = 0;
    // The added "$" makes TryStrToInt64 read the digits as hexadecimal. An empty string fails the
    // allHex test and raises like a bad digit.
    if (!allHex || !TryStrToInt64(Concat(u"$", hexa).View(), value))
        throw EConvertError(FormatText(InvalidIntegerTextMsg, {hexa}));
    return value;
}

UnicodeString IntToBin(int64_t value, int64_t digits)
{
    return UnsignedDigits(static_cast<uint64_t>(value), 1, digits);
}

UnicodeString BoolToStr(bool value)
{
    return value ? u"True" : u"False";
}

UnicodeString FloatToStr(double value, int64_t precision)
{
    // 99 delegates to the one-argument overload.
    if (precision == FloatToStrGeneral)
        return FloatToStr(value);
    if (precision >= 0) {
        // More decimals than a double carries show only noise.
        constexpr int64_t MaxDecimals = 18;
        return FromAscii(
            FixedFloatText(value, static_cast<int32_t>(std::min(precision, MaxDecimals))));
    }
    // Rounds to a multiple of 10^-precision. The factor is a single-precision
    // float on purpose: 1250 * 0.01f lands just below 12.5, so it rounds to
    // 12. Below 10^-45 the factor is 0 and the division fails, as it should.
    const double factor = static_cast<float>(std::pow(10.0, static_cast<double>(precision)));
    // For precision -1 the factor is 0.1f: 37 scales to 3.7, rounds to 4, and divides back to
    // about 40, printed with 0 decimals as "40". nearbyint follows the current floating-point
    // rounding mode.
    const double scaled = std::nearbyint(value * factor);
    return FromAscii(FixedFloatText(FloatDivide(scaled, factor), 0));
}

double StrToFloatDef(std::u16string_view text, double def) noexcept
{
    double value = 0;
    return TryStrToFloat(text, value) ? value : def;
}

double VarToFloatDef(const Variant& value, double def)
{
    if (value.IsNull())
        return def;
    // Integers convert numerically; only other types are parsed from text.
    if (value.IsFloat() || value.IsInteger())
        return value.ToFloat();
    return StrToFloatDef(value.ToString().View(), def);
}

UnicodeString Format(std::u16string_view fmt, std::span<const Variant> args)
{
    // Scripts see one error for every failure of a directive.
    return UnicodeString(FormatArguments(fmt, TVariantFormatArgs(args), FormatInvalidMsg));
}

// ---------------------------------------------------------------------------
// Extraction and search
// ---------------------------------------------------------------------------

UnicodeString CharAt(const UnicodeString& s, int64_t x)
{
    // x is cast only after x >= 1 is known, so the unsigned comparison with Length is exact.
    if (x < 1 || static_cast<uint64_t>(x) > s.Length())
        return {};
    return Slice(s, static_cast<size_t>(x - 1), 1);
}

UnicodeString Copy(const UnicodeString& str, int64_t index, int64_t len)
{
    // An index below 1 counts as 1 without shortening len: Copy("Hello", 0, 3) gives "Hel".
    const int64_t start = std::max<int64_t>(index, 1);
    const auto length = static_cast<int64_t>(str.Length());
    if (len <= 0 || start > length)
        return {};
    // length - start + 1 characters remain from start. Copy("Hello", 4, 10) takes min(10, 2) and
    // gives "lo". The min also keeps a huge len from being used as a count.
    const int64_t count = std::min(len, length - start + 1);
    return Slice(str, static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

UnicodeString LeftStr(const UnicodeString& str, int64_t count)
{
    return Copy(str, 1, count);
}

UnicodeString RightStr(const UnicodeString& str, int64_t count)
{
    const auto length = static_cast<int64_t>(str.Length());
    if (count <= 0)
        return {};
    // Compared first: length - count + 1 would overflow for a huge count.
    if (count >= length)
        return str;
    return Slice(str, static_cast<size_t>(length - count), static_cast<size_t>(count));
}

UnicodeString SubStr(const UnicodeString& str, int64_t start)
{
    // The largest len means "to the end"; the min in Copy cuts it down to the characters that
    // remain.
    return Copy(str, start, std::numeric_limits<int64_t>::max());
}

UnicodeString SubString(const UnicodeString& str, int64_t start, int64_t end)
{
    const int64_t from = std::max<int64_t>(start, 1);
    // Compared first: end - from would overflow for an end near the lowest
    // integer; once end > from >= 1 the difference fits.
    if (end <= from)
        return {};
    // SubString("Hello", 2, 4) becomes Copy("Hello", 2, 2), which gives "el".
    return Copy(str, from, end - from);
}

int64_t Pos(std::u16string_view subStr, std::u16string_view str) noexcept
{
    return PosEx(subStr, str, 1);
}

int64_t PosEx(std::u16string_view subStr, std::u16string_view str, int64_t offset) noexcept
{
    // An offset past the end gives 0 without searching; an offset equal to the size still searches
    // the last character.
    if (subStr.empty() || offset < 1 || static_cast<uint64_t>(offset) > str.size())
        return 0;
    const size_t found = str.find(subStr, static_cast<size_t>(offset) - 1);
    // find returns a 0-based index; adding 1 gives the script's position.
    return found == TView::npos ? 0 : static_cast<int64_t>(found) + 1;
}

int64_t RevPos(std::u16string_view subStr, std::u16string_view str) noexcept
{
    if (subStr.empty() || str.empty() || subStr.size() > str.size())
        return 0;
    // rfind gives the last starting place, so "aa" in "aaaa" gives 3.
    const size_t found = str.rfind(subStr);
    return found == TView::npos ? 0 : static_cast<int64_t>(found) + 1;
}

bool StrBeginsWith(std::u16string_view str, std::u16string_view beginStr) noexcept
{
    // An empty beginStr always matches.
    return str.starts_with(beginStr);
}

bool StrEndsWith(std::u16string_view str, std::u16string_view endStr) noexcept
{
    return str.ends_with(endStr);
}

UnicodeString StrAfter(const UnicodeString& str, std::u16string_view delimiter)
{
    if (delimiter.empty())
        return {};
    const size_t found = str.View().find(delimiter);
    if (found == TView::npos)
        return {};
    // A delimiter at the very end leaves an empty result, and StrAfter("a=b=c", "=") gives "b=c".
    const size_t from = found + delimiter.size();
    return Slice(str, from, str.Length() - from);
}

UnicodeString StrBefore(const UnicodeString& str, std::u16string_view delimiter)
{
    // An empty delimiter gives the whole string here, while StrAfter gives an empty one.
    if (delimiter.empty())
        return str;
    const size_t found = str.View().find(delimiter);
    if (found == TView::npos)
        return str;
    return Slice(str, 0, found);
}

bool IsDelimiter(std::u16string_view delims, std::u16string_view str, int64_t index) noexcept
{
    if (index < 1 || static_cast<uint64_t>(index) > str.size())
        return false;
    // The single character at index is looked up among all the delimiter characters.
    return delims.find(str[static_cast<size_t>(index) - 1]) != TView::npos;
}

int64_t LastDelimiter(std::u16string_view delims, std::u16string_view str) noexcept
{
    // Empty delims never match, so the result is 0.
    const size_t found = str.find_last_of(delims);
    return found == TView::npos ? 0 : static_cast<int64_t>(found) + 1;
}

int64_t FindDelimiter(std::u16string_view delims, std::u16string_view str,
                      int64_t startIndex) noexcept
{
    // A startIndex below 1 starts the search at the first character.
    const int64_t from = std::max<int64_t>(startIndex, 1);
    if (static_cast<uint64_t>(from) > str.size())
        return 0;
    const size_t found = str.find_first_of(delims, static_cast<size_t>(from) - 1);
    return found == TView::npos ? 0 : static_cast<int64_t>(found) + 1;
}

// ---------------------------------------------------------------------------
// Transformations
// ---------------------------------------------------------------------------

void Delete(UnicodeString& s, int64_t index, int64_t len)
{
    const size_t length = s.Length();
    if (index < 1 || static_cast<uint64_t>(index) > length || len <= 0)
        return;
    const size_t from = static_cast<size_t>(index) - 1;
    // The removal is clamped to what remains: Delete on "Hello" at 4 for 100 removes 2, leaving
    // "Hel".
    const size_t removed =
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(len), length - from));
    UnicodeString result = UnicodeString::OfLength(length - removed);
    char16_t* data = result.Data();
    const char16_t* text = s.Text();
    std::copy(text, text + from, data);
    std::copy(text + from + removed, text + length, data + from);
    // The new text replaces s's contents, and the old buffer leaves with result at scope end.
    s.Swap(result);
}

void Insert(std::u16string_view src, UnicodeString& s, int64_t index)
{
    if (src.empty())
        return;
    const size_t length = s.Length();
    // An index below 1 inserts at the front and one past the end appends, so "XY" into "abc" at 10
    // gives "abcXY". index - 1 is computed only once index >= 1 is known.
    const size_t at =
        index < 1
            ? 0
            : static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(index) - 1, length));
    UnicodeString result = UnicodeString::OfLength(length + src.size());
    char16_t* data = result.Data();
    const char16_t* text = s.Text();
    std::copy(text, text + at, data);
    std::copy(src.begin(), src.end(), data + at);
    std::copy(text + at, text + length, data + at + src.size());
    s.Swap(result);
}

void SetLength(UnicodeString& s, int64_t newLength)
{
    if (newLength <= 0) {
        s.Clear();
        return;
    }
    const size_t oldLength = s.Length();
    const auto n = static_cast<size_t>(newLength);
    // A length beyond the longest string raises EOutOfMemory here.
    s.SetLength(n);
    if (n > oldLength) {
        char16_t* data = s.Data();
        // Only the grown tail is filled, so SetLength on "ab" to 4 gives "ab" followed by two
        // spaces.
        std::fill(data + oldLength, data + n, u' ');
    }
}

namespace {

// Maps the characters in [from, to] by adding delta; the input comes back
// unshared when nothing changes.
UnicodeString MapAsciiRange(const UnicodeString& str, char16_t from, char16_t to, int delta)
{
    const TView text = str.View();
    // The scan for the first character in range decides whether any copy is made at all.
    const auto first =
        std::find_if(text.begin(), text.end(), [=](char16_t c) { return c >= from && c <= to; });
    if (first == text.end())
        return str;
    UnicodeString result = str;
    char16_t* data = result.Data();
    // The loop starts at the first match, since every earlier character is known to be outside the
    // range.
    for (size_t i = static_cast<size_t>(first - text.begin()); i < text.size(); ++i)
        if (data[i] >= from && data[i] <= to)
            data[i] = static_cast<char16_t>(data[i] + delta);
    return result;
}

char16_t AsciiLower(char16_t c) noexcept
{
    // Only 'A'..'Z' move; every other code unit, accented letters included, is returned as is.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

} // namespace

UnicodeString LowerCase(const UnicodeString& str)
{
    // 'B' (66) plus 32 is 'b' (98); the same 32 gap holds for the whole ASCII alphabet.
    return MapAsciiRange(str, u'A', u'Z', 32);
}

UnicodeString UpperCase(const UnicodeString& str)
{
    return MapAsciiRange(str, u'a', u'z', -32);
}

UnicodeString AnsiLowerCase(std::u16string_view str)
{
    return UnicodeString(UnicodeLowerCase(str));
}

UnicodeString AnsiUpperCase(std::u16string_view str)
{
    return UnicodeString(UnicodeUpperCase(str));
}

UnicodeString TrimLeft(const UnicodeString& str)
{
    const TView text = str.View();
    const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmed);
    const auto from = static_cast<size_t>(first - text.begin());
    // An all-blank string leaves from equal to the size, giving an empty slice.
    return Slice(str, from, text.size() - from);
}

UnicodeString TrimRight(const UnicodeString& str)
{
    const TView text = str.View();
    size_t end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1]))
        --end;
    return Slice(str, 0, end);
}

UnicodeString Trim(const UnicodeString& str)
{
    const TView text = str.View();
    size_t from = 0;
    while (from < text.size() && IsTrimmed(text[from]))
        ++from;
    size_t end = text.size();
    // Stopping at from keeps an all-blank string from being scanned twice and keeps end - from
    // non-negative.
    while (end > from && IsTrimmed(text[end - 1]))
        --end;
    return Slice(str, from, end - from);
}

UnicodeString QuotedStr(std::u16string_view str, std::u16string_view quoteChar)
{
    const char16_t quote = quoteChar.empty() ? u'\'' : quoteChar[0];
    const auto inside = static_cast<size_t>(std::count(str.begin(), str.end(), quote));
    // The exact size is two enclosing quotes plus one extra per inner quote: "it's" with ' needs 4
    // + 1 + 2 = 7 units, giving 'it''s'.
    UnicodeString result = UnicodeString::OfLength(str.size() + inside + 2);
    char16_t* data = result.Data();
    size_t n = 0;
    data[n++] = quote;
    for (const char16_t c : str) {
        data[n++] = c;
        if (c == quote)
            data[n++] = quote;
    }
    // n is the last slot here, so the closing quote fills the string exactly.
    data[n] = quote;
    return result;
}

UnicodeString StringOfChar(std::u16string_view ch, int64_t count)
{
    if (count <= 0)
        return {};
    const auto n = static_cast<size_t>(count);
    UnicodeString result = UnicodeString::OfLength(n);
    char16_t* data = result.Data();
    // Only the first code unit of ch is repeated.
    std::fill(data, data + n, ch.empty() ? u' ' : ch[0]);
    return result;
}

UnicodeString StringOfString(std::u16string_view str, int64_t count)
{
    if (count <= 0 || str.empty())
        return {};
    // The product must not wrap into a small, wrong length; one that fits
    // but is too long for a string is refused by the allocation.
    if (static_cast<uint64_t>(count) > std::numeric_limits<size_t>::max() / str.size())
        throw EOutOfMemory(OutOfMemoryMsg);
    const size_t total = str.size() * static_cast<size_t>(count);
    UnicodeString result = UnicodeString::OfLength(total);
    char16_t* data = result.Data();
    std::copy(str.begin(), str.end(), data);
    // Doubling the filled part needs only log2(count) copies.
    for (size_t filled = str.size(); filled < total;) {
        // For "ab" five times, total is 10, and the copies are 2, 4 and 2 units. Since chunk never
        // exceeds filled, source and destination never overlap, which memcpy requires.
        const size_t chunk = std::min(filled, total - filled);
        std::memcpy(data + filled, data, chunk * sizeof(char16_t));
        filled += chunk;
    }
    return result;
}

UnicodeString ReverseString(std::u16string_view str)
{
    UnicodeString result = UnicodeString::OfLength(str.size());
    std::reverse_copy(str.begin(), str.end(), result.Data());
    return result;
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

int CompareStr(std::u16string_view str1, std::u16string_view str2) noexcept
{
    const size_t common = std::min(str1.size(), str2.size());
    for (size_t i = 0; i < common; ++i)
        if (str1[i] != str2[i])
            return static_cast<int>(str1[i]) - static_cast<int>(str2[i]);
    // Lengths stay below 2^30, so the difference fits an int.
    return static_cast<int>(str1.size()) - static_cast<int>(str2.size());
}

int CompareText(std::u16string_view str1, std::u16string_view str2) noexcept
{
    const size_t common = std::min(str1.size(), str2.size());
    for (size_t i = 0; i < common; ++i) {
        // Only ASCII letters fold, so code units outside 'A'..'Z' compare by their raw values.
        const char16_t a = AsciiLower(str1[i]);
        const char16_t b = AsciiLower(str2[i]);
        if (a != b)
            return static_cast<int>(a) - static_cast<int>(b);
    }
    return static_cast<int>(str1.size()) - static_cast<int>(str2.size());
}

bool SameText(std::u16string_view str1, std::u16string_view str2) noexcept
{
    // Strings of different lengths are rejected by the size test before any character is compared.
    return str1.size() == str2.size() && CompareText(str1, str2) == 0;
}

int AnsiCompareText(std::u16string_view str1, std::u16string_view str2) noexcept
{
    // Delegates to FastCompareText.
    return FastCompareText(str1, str2);
}

int AnsiCompareStr(std::u16string_view str1, std::u16string_view str2)
{
    // Delegates to UnicodeCompareStr.
    return UnicodeCompareStr(str1, str2);
}
