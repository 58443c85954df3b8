/*
 * Formats and parses HTTP dates, builds and matches entity tags, and reads one byte range against
 * a representation's size. Date parsing runs through TDateReader, a cursor whose steps advance
 * only when they match. ParseHttpDate tries three layouts in turn, each with a fresh reader over
 * the same trimmed text. Trimmed and ReadCount are shared by the tag and range code, and no state
 * outlives a call except the constant name tables.
 */
#include "uHttpHeaders.h"

#include <cstdio>
#include <limits>

namespace {

// Indexed by tm_wday (0 is Sunday) and tm_mon (0 is January), so Month's result can go straight
// into tm_mon.
const char* const DayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A small cursor over a date text; every step fails softly so one bad
// character makes the whole date unusable.
class TDateReader final {
public:
    explicit TDateReader(std::string_view text) : FText(text) {}

    bool AtEnd() const { return FPos == FText.size(); }

    bool Expect(char c)
    {
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    void SkipSpaces()
    {
        while (FPos < FText.size() && FText[FPos] == ' ')
            ++FPos;
    }

    // Exactly digits characters, or between 1 and digits when loose.
    bool Number(int digits, int& value, bool loose = false)
    {
        value = 0;
        int read = 0;
        // Stops after digits characters even when more follow: Number(2) on "123" reads 12 and
        // leaves the 3, which then fails the next Expect.
        while (read < digits && FPos < FText.size() && IsDigit(FText[FPos])) {
            value = value * 10 + (FText[FPos] - '0');
            ++FPos;
            ++read;
        }
        // Loose reading serves the third date layout's padded day, where " 6" leaves just "6"
        // after SkipSpaces.
        return loose ? read > 0 : read == digits;
    }

    bool Month(int& month)
    {
        // FPos never passes the end, so this subtraction cannot wrap.
        if (FText.size() - FPos < 3)
            return false;
        for (int m = 0; m < 12; ++m) {
            // The match is case-sensitive: "nov" is not a month.
            if (FText.compare(FPos, 3, MonthNames[m]) == 0) {
                month = m;
                FPos += 3;
                return true;
            }
        }
        return false;
    }

    // A day name, short or long; only its shape is checked, since the
    // date itself says which day it was.
    bool DayName()
    {
        const size_t start = FPos;
        while (FPos < FText.size()
               && ((FText[FPos] >= 'A' && FText[FPos] <= 'Z')
                   || (FText[FPos] >= 'a' && FText[FPos] <= 'z')))
            ++FPos;
        // Any run of three or more letters passes, whether "Sun", "Sunday" or any other word.
        return FPos - start >= 3;
    }

    bool Time(std::tm& t)
    {
        return Number(2, t.tm_hour) && Expect(':') && Number(2, t.tm_min) && Expect(':')
               && Number(2, t.tm_sec);
    }

    bool Literal(std::string_view word)
    {
        // A remainder shorter than word gives a shorter substring, which compares unequal rather
        // than failing.
        if (FText.substr(FPos, word.size()) != word)
            return false;
        FPos += word.size();
        return true;
    }

private:
    std::string_view FText;
    size_t FPos = 0;
};

bool ValidFields(const std::tm& t)
{
    // Only ranges are checked: 31 Feb passes here, and a second of 60 is allowed. No field can be
    // negative, since Number reads only digits.
    return t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour <= 23 && t.tm_min <= 59 && t.tm_sec <= 60;
}

// Digits as a non-negative number; a number too large for 64 bits becomes
// the largest one, which is beyond any file.
bool ReadCount(std::string_view text, int64_t& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (const char c : text) {
        if (!IsDigit(c))
            return false;
        const int digit = c - '0';
        // Once the value saturates it stays there, because every later digit fails the same test;
        // a 25-digit count ends as the int64 maximum.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            value = std::numeric_limits<int64_t>::max();
        else
            value = value * 10 + digit;
    }
    return true;
}

} // namespace

std::string FormatHttpDate(std::time_t time)
{
    std::tm t{};
    // gmtime_r gives UTC, which the fixed " GMT" suffix requires. The English name tables keep the
    // text independent of locale.
    gmtime_r(&time, &t);
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                     DayNames[t.tm_wday], t.tm_mday, MonthNames[t.tm_mon],
                                     t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    // A failed snprintf gives an empty string instead of a negative length.
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

bool ParseHttpDate(std::string_view text, std::time_t& time)
{
    text = Trimmed(text);
    std::tm t{};
    int year = 0;
    bool ok = false;
    {
        // Sun, 06 Nov 1994 08:49:37 GMT
        TDateReader r(text);
        ok = r.DayName() && r.Expect(',') && r.Expect(' ') && r.Number(2, t.tm_mday)
             && r.Expect(' ') && r.Month(t.tm_mon) && r.Expect(' ') && r.Number(4, year)
             && r.Expect(' ') && r.Time(t) && r.Literal(" GMT") && r.AtEnd();
    }
    if (!ok) {
        // Sunday, 06-Nov-94 08:49:37 GMT; two-digit years from 70 on are
        // in the last century.
        TDateReader r(text);
        ok = r.DayName() && r.Expect(',') && r.Expect(' ') && r.Number(2, t.tm_mday)
             && r.Expect('-') && r.Month(t.tm_mon) && r.Expect('-') && r.Number(2, year)
             && r.Expect(' ') && r.Time(t) && r.Literal(" GMT") && r.AtEnd();
        // A two-digit year of 94 becomes 1994, and 05 becomes 2005.
        if (ok)
            year += year < 70 ? 2000 : 1900;
    }
    if (!ok) {
        // Sun Nov  6 08:49:37 1994
        TDateReader r(text);
        // Single-digit days are padded with a space here, so SkipSpaces takes the padding after
        // the one expected space.
        ok = r.DayName() && r.Expect(' ') && r.Month(t.tm_mon) && r.Expect(' ');
        if (ok) {
            r.SkipSpaces();
            ok = r.Number(2, t.tm_mday, true) && r.Expect(' ') && r.Time(t) && r.Expect(' ')
                 && r.Number(4, year) && r.AtEnd();
        }
    }
    if (!ok || !ValidFields(t))
        return false;
    // timegm reads t as UTC and ignores the day name, which was only checked for shape.
    t.tm_year = year - 1900;
    time = timegm(&t);
    return true;
}

std::string MakeETag(int64_t size, const timespec& modified)
{
    char text[80];
    // Hex seconds, hex nanoseconds and hex size: a size of 255 modified at 16 s and 5 ns gives
    // "10.5-ff" in quotes.
    const int length = std::snprintf(
        text, sizeof text, "\"%llx.%lx-%llx\"", static_cast<unsigned long long>(modified.tv_sec),
        static_cast<unsigned long>(modified.tv_nsec), static_cast<unsigned long long>(size));
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

bool ETagListMatches(std::string_view list, std::string_view tag)
{
    list = Trimmed(list);
    // The wildcard counts only when it is the whole value.
    if (list == "*")
        return true;
    // Tags hold no commas, so the list splits at them.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = Trimmed(list.substr(0, comma));
        // After the last item the list becomes empty, which ends the loop. Empty items such as
        // those in "a,,b" are simply compared and skipped.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        // Dropping the weak marker makes the comparison weak, as If-None-Match uses it.
        if (item.substr(0, 2) == "W/")
            item.remove_prefix(2);
        if (item == tag)
            return true;
    }
    return false;
}

TRangeAnswer ParseByteRange(std::string_view field, int64_t size, THttpByteRange& range)
{
    field = Trimmed(field);
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos)
        return TRangeAnswer::raWhole;
    std::string_view unit = Trimmed(field.substr(0, eq));
    if (unit.size() != 5)
        return TRangeAnswer::raWhole;
    for (size_t i = 0; i < unit.size(); ++i)
        if ((unit[i] | 0x20) != "bytes"[i])
            return TRangeAnswer::raWhole;
    const std::string_view spec = Trimmed(field.substr(eq + 1));
    const size_t dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return TRangeAnswer::raWhole;
    const std::string_view firstText = Trimmed(spec.substr(0, dash));
    const std::string_view lastText = Trimmed(spec.substr(dash + 1));
    int64_t first = 0;
    int64_t last = 0;
    if (firstText.empty()) {
        // The last n bytes.
        if (!ReadCount(lastText, last))
            return TRangeAnswer::raWhole;
        // A suffix asking for more than the size is clamped. "-500" on 200 bytes gives First 0 and
        // Length 200, while "-0" or an empty representation cannot be satisfied.
        if (last == 0 || size == 0)
            return TRangeAnswer::raUnsatisfiable;
        range.Length = last < size ? last : size;
        range.First = size - range.Length;
        return TRangeAnswer::raPartial;
    }
    if (!ReadCount(firstText, first))
        return TRangeAnswer::raWhole;
    if (lastText.empty()) {
        // An open end runs to the last byte through the clamp below.
        last = std::numeric_limits<int64_t>::max();
    } else if (!ReadCount(lastText, last) || last < first) {
        return TRangeAnswer::raWhole;
    }
    // With size 1000, "900-2000" clamps last to 999 for Length 100, and "1000-" is unsatisfiable.
    if (first >= size)
        return TRangeAnswer::raUnsatisfiable;
    if (last >= size)
        last = size - 1;
    range.First = first;
    range.Length = last - first + 1;
    return TRangeAnswer::raPartial;
}
