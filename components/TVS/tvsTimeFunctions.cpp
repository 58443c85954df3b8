/*
 * Converts between calendar dates, times of day and one floating-point value whose whole part
 * counts days from 30 December 1899 and whose fraction is the part of the day, and registers those
 * conversions as script functions. Split turns a value into a range-checked day number plus a
 * rounded millisecond of the day, and the decoders and the pattern writer go through it. The
 * day-number arithmetic in DaysFromCivil and CivilFromDayNumber carries the calendar work both
 * ways. TDateTimeWriter expands pattern letters into text, while TDateTimeReader parses a fixed
 * year-month-day and hour-minute-second shape. Bad input surfaces as EConvertError, and
 * RegisterTimeFunctions registers everything once.
 */
#include "tvsTimeFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string>

#include "tvsErrors.h"
#include "tvsFunctions.h"
#include "tvsMathFunctions.h"
#include "tvsXPlatform.h"

namespace {

// Milliseconds in one day; a time of day is its millisecond count divided by this.
constexpr int64_t MSecsPerDay = 86'400'000;

// Day numbers count from 30 December 1899; the calendar works in days from
// 1 March of year 0, where leap days fall at the end of a year.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from 1 March, so January and February belong to the previous year and a
    // leap day lands on the last day of the shifted year.
    year -= month <= 2 ? 1 : 0;
    // Floor division into 400-year eras of 146097 days: year 2000 gives era 5, and year -1 gives
    // (-400)/400 = -1, which keeps yearOfEra within 0..399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Months are renumbered March = 0 through February = 11, and (153*m + 2)/5 is the first day of
    // each: March gives 0 and January (m = 10) gives 306.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    // 365 days a year, plus a leap day every fourth year, minus one every hundredth; the leap day
    // of each 400th year is already covered by the era.
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

// Shift that makes 30 December 1899 day 0 in DayNumber; CivilFromDayNumber adds it back before
// decoding.
constexpr int64_t DayZero = DaysFromCivil(1899, 12, 30);

constexpr int64_t DayNumber(int64_t year, int64_t month, int64_t day)
{
    return DaysFromCivil(year, month, day) - DayZero;
}

// Day numbers of 1 January of year 1 and 31 December 9999, the same years IsValidDate accepts;
// Split refuses any day outside them.
constexpr int64_t FirstDay = DayNumber(1, 1, 1);
constexpr int64_t LastDay = DayNumber(9999, 12, 31);

struct TCalendarDate {
    int64_t Year = 0;
    int64_t Month = 0;
    int64_t Day = 0;
};

// Inverse of DayNumber: restores the count from 1 March of year 0, finds its era by floor
// division, then the year, the day of year and the month within it. Example: day of year 306 gives
// shiftedMonth (5*306 + 2)/153 = 10, so month 1 and day 306 - 306 + 1 = 1.
TCalendarDate CivilFromDayNumber(int64_t dayNumber)
{
    const int64_t z = dayNumber + DayZero;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    TCalendarDate result;
    result.Day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    result.Month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February were counted in the previous shifted year, so one is added back.
    result.Year = yearOfEra + era * 400 + (result.Month <= 2 ? 1 : 0);
    return result;
}

int64_t DaysInMonth(int64_t year, int64_t month)
{
    constexpr std::array<int64_t, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year))
        return 29;
    // Month must already be 1..12; IsValidDate checks it before calling here, and its
    // short-circuit keeps the index within 0..11.
    return Days[static_cast<size_t>(month - 1)];
}

bool IsValidDate(int64_t year, int64_t month, int64_t day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
           && day <= DaysInMonth(year, month);
}

bool IsValidTime(int64_t hour, int64_t minute, int64_t second, int64_t msec)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60
           && msec >= 0 && msec < 1000;
}

double TimeValue(int64_t hour, int64_t minute, int64_t second, int64_t msec)
{
    // Milliseconds since midnight over a day's milliseconds: 12:00:00.000 gives 43,200,000 /
    // 86,400,000 = 0.5.
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec)
           / static_cast<double>(MSecsPerDay);
}

// A date and a time of day as one value: before day 0 the time counts
// away from zero, like the date.
double ComposeDateTime(double date, double time)
{
    // Example: date -1 and time 0.25 give -1.25, which TimePart and Split read back as day -1 at
    // 06:00.
    return date < 0 ? date - time : date + time;
}

// The time of day of dt as a fraction.
double TimePart(double dt)
{
    // The absolute value is needed because the fraction is negative before day 0: -1.25 gives
    // 0.25.
    return std::fabs(dt - std::trunc(dt));
}

// A date-time as its day number and the millisecond of that day.
struct TDayAndTime {
    int64_t Day = 0;
    int64_t MSec = 0;
};

[[noreturn]] void RaiseOutOfRange(double dt)
{
    throw EConvertError(FormatText(DateTimeOutOfRangeMsg, {FloatToStr(dt).View()}));
}

TDayAndTime Split(double dt)
{
    // Compared as floats first: NaN and huge values have no day number.
    if (!(dt > static_cast<double>(FirstDay - 1) && dt < static_cast<double>(LastDay + 1)))
        RaiseOutOfRange(dt);
    // trunc goes toward zero, so anything just above FirstDay - 1 still lands on FirstDay, and
    // negative values keep their own day: -1.25 gives day -1 and a quarter day, 21,600,000 ms.
    const double day = std::trunc(dt);
    TDayAndTime result{static_cast<int64_t>(day),
                       std::llround(std::fabs(dt - day) * static_cast<double>(MSecsPerDay))};
    // 23:59:59.9996 rounds to the next day's midnight.
    if (result.MSec >= MSecsPerDay) {
        // One day up is right on both sides of day 0: -1.999999999 is day -1 a fraction of a
        // millisecond before midnight and becomes day 0.
        result.MSec = 0;
        ++result.Day;
    }
    // Rounding can carry the last allowed day into LastDay + 1, which the float check above could
    // not see.
    if (result.Day > LastDay)
        RaiseOutOfRange(dt);
    return result;
}

// Calendar date of dt's day, after Split's range check and millisecond rounding.
TCalendarDate DecodeCalendar(double dt)
{
    return CivilFromDayNumber(Split(dt).Day);
}

// The functions that ask "which day, month, week" take 0 for now.
double OrNow(double dt)
{
    // A dt of exactly 0 is therefore never read as midnight of 30 December 1899 by the functions
    // that call this.
    return dt == 0 ? Now() : dt;
}

int64_t FloorMod(int64_t value, int64_t divisor)
{
    // The % operator keeps the sign of value; adding divisor maps -1 mod 7 to 6, so a positive
    // divisor always gives 0..divisor-1.
    const int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// The day number of the Thursday in dt's ISO week: that day decides the
// week's number and year.
int64_t IsoThursday(double dt)
{
    // DayOfTheWeek counts Monday as 1 and Sunday as 7, so subtracting it and adding 4 reaches the
    // Thursday of the same Monday-based week: a Friday steps back one day, a Monday forward three.
    return Trunc(dt) - DayOfTheWeek(dt) + 4;
}

// ---------------------------------------------------------------------------
// Writing

constexpr std::array<std::u16string_view, 12> ShortMonthNames = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::array<std::u16string_view, 12> LongMonthNames = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::array<std::u16string_view, 7> ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                              u"Thu", u"Fri", u"Sat"};
constexpr std::array<std::u16string_view, 7> LongDayNames = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// Patterns reused by the c, t and five-or-more d letters and by the ...ToStr functions below.
constexpr std::u16string_view ShortDateFormat = u"yyyy-mm-dd";
constexpr std::u16string_view LongDateFormat = u"dddd d mmmm yyyy";
constexpr std::u16string_view ShortTimeFormat = u"hh:nn";
constexpr std::u16string_view LongTimeFormat = u"hh:nn:ss";
constexpr std::u16string_view DateTimeFormat = u"yyyy-mm-dd hh:nn:ss";

char16_t LowerAscii(char16_t c)
{
    // Only A..Z are folded; every other character, non-ASCII letters included, compares as it is.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool StartsWithText(std::u16string_view text, size_t at, std::u16string_view lowerPrefix)
{
    // at must not exceed text.size(), or the unsigned subtraction wraps; the callers here pass
    // positions inside the text.
    if (text.size() - at < lowerPrefix.size())
        return false;
    for (size_t i = 0; i < lowerPrefix.size(); ++i)
        if (LowerAscii(text[at + i]) != lowerPrefix[i])
            return false;
    return true;
}

void AppendNumber(std::u16string& out, int64_t value, size_t minDigits)
{
    const std::u16string digits = IntegerText(value);
    // Pads with leading zeros only and never cuts: minDigits 2 turns 7 into 07 and leaves 123 as
    // it is.
    if (digits.size() < minDigits)
        out.append(minDigits - digits.size(), u'0');
    out += digits;
}

// The fields of one date-time and the pattern letters that write them.
class TDateTimeWriter final {
public:
    // Decodes every field once through Split, so an out-of-range value throws before any text is
    // written; MSec below a day keeps FHour within 0..23.
    explicit TDateTimeWriter(double dt)
    {
        const TDayAndTime split = Split(dt);
        FDate = CivilFromDayNumber(split.Day);
        // Day 0 was a Saturday: (0 + 6) mod 7 = 6, and day 1 gives 0, Sunday.
        FWeekday = FloorMod(split.Day + 6, 7); // 0 for Sunday
        FHour = split.MSec / 3'600'000;
        FMinute = split.MSec / 60'000 % 60;
        FSecond = split.MSec / 1000 % 60;
        FMSec = split.MSec % 1000;
    }

    // Scans the pattern left to right: quoted text is copied, half-day patterns go to HalfDay, a
    // run of one letter from c d m y h n s t z becomes one field, and anything else is copied as
    // it is. Letters match in either case.
    void Write(std::u16string_view format, std::u16string& out) const
    {
        // Decided for the whole pattern before writing, so an am/pm written after the hours still
        // puts them on the 12-hour clock.
        const bool twelveHours = HasHalfDay(format);
        bool afterHour = false;
        size_t i = 0;
        while (i < format.size()) {
            const char16_t c = format[i];
            const char16_t lower = LowerAscii(c);
            // An unclosed quote copies the rest of the pattern; a closed one is skipped together
            // with its closing quote.
            if (c == u'"' || c == u'\'') {
                const size_t end = format.find(c, i + 1);
                const size_t stop = end == std::u16string_view::npos ? format.size() : end;
                out.append(format.substr(i + 1, stop - i - 1));
                i = stop == format.size() ? stop : stop + 1;
                continue;
            }
            if (lower == u'a') {
                i = HalfDay(format, i, out);
                continue;
            }
            if (std::u16string_view(u"cdmyhnstz").find(lower) == std::u16string_view::npos) {
                out.push_back(c);
                ++i;
                continue;
            }
            size_t count = 1;
            // The run length picks the field's form: yyyy gives count 4.
            while (i + count < format.size() && LowerAscii(format[i + count]) == lower)
                ++count;
            i += count;
            WriteField(lower, count, twelveHours, afterHour, out);
            // Only fields set afterHour; separators, quoted text and half-day patterns continue
            // above without touching it, so in hh:mm the colon leaves mm read as minutes.
            afterHour = lower == u'h';
        }
    }

private:
    // Dispatches on the letter and run length. c, t and five or more d's write a whole nested
    // pattern through Write, which works out its own 12-hour and after-hour state from that
    // pattern alone.
    void WriteField(char16_t letter, size_t count, bool twelveHours, bool afterHour,
                    std::u16string& out) const
    {
        switch (letter) {
        case u'c':
            Write(DateTimeFormat, out);
            break;
        case u'd':
            // d and dd give the day number, ddd and dddd the weekday names, ddddd the short date
            // and six or more the long date.
            if (count <= 2)
                AppendNumber(out, FDate.Day, count);
            else if (count == 3)
                out += ShortDayNames[static_cast<size_t>(FWeekday)];
            else if (count == 4)
                out += LongDayNames[static_cast<size_t>(FWeekday)];
            else
                Write(count == 5 ? ShortDateFormat : LongDateFormat, out);
            break;
        // Three m's give the short month name and four or more the long one; Month is 1..12, hence
        // the - 1 in the index.
        case u'm':
            // Right after an hour, "m" and "mm" are minutes: "hh:mm".
            if (afterHour && count <= 2)
                AppendNumber(out, FMinute, count);
            else if (count <= 2)
                AppendNumber(out, FDate.Month, count);
            else
                out += (count == 3 ? ShortMonthNames
                                   : LongMonthNames)[static_cast<size_t>(FDate.Month - 1)];
            break;
        case u'y':
            // One or two y's write the last two digits, year 2005 as 05; three or more pad to four
            // digits.
            if (count <= 2)
                AppendNumber(out, FDate.Year % 100, 2);
            else
                AppendNumber(out, FDate.Year, 4);
            break;
        case u'h': {
            int64_t hour = FHour;
            if (twelveHours) {
                // The 12-hour clock maps 0 to 12 and 13 to 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            // h writes the hour unpadded; hh and longer runs pad it to two digits, as n and s do
            // below.
            AppendNumber(out, hour, std::min<size_t>(count, 2));
            break;
        }
        case u'n':
            AppendNumber(out, FMinute, std::min<size_t>(count, 2));
            break;
        case u's':
            AppendNumber(out, FSecond, std::min<size_t>(count, 2));
            break;
        case u'z':
            // z and zz write milliseconds unpadded; zzz or more pad to three, 7 ms as 007.
            AppendNumber(out, FMSec, count >= 3 ? 3 : 1);
            break;
        case u't':
            // t is the short time, tt and longer runs the long time.
            Write(count == 1 ? ShortTimeFormat : LongTimeFormat, out);
            break;
        default:
            break;
        }
    }

    // "am/pm" and "a/p" write the half of the day in the letter case the
    // pattern has; "ampm" writes AM or PM. Any other "a" is text.
    size_t HalfDay(std::u16string_view format, size_t i, std::u16string& out) const
    {
        // Checked in this order on lowered text, while the pattern's own characters are copied:
        // with AM/PM at 15:00 the two characters at i + 3 give PM, and with am/pm they give pm.
        const bool afternoon = FHour >= 12;
        if (StartsWithText(format, i, u"am/pm")) {
            out.append(format.substr(afternoon ? i + 3 : i, 2));
            return i + 5;
        }
        if (StartsWithText(format, i, u"a/p")) {
            out.push_back(format[afternoon ? i + 2 : i]);
            return i + 3;
        }
        if (StartsWithText(format, i, u"ampm")) {
            out += afternoon ? u"PM" : u"AM";
            return i + 4;
        }
        // Any other a is written as text and uses up one character.
        out.push_back(format[i]);
        return i + 1;
    }

    // Any half-of-day pattern outside quotes puts hours on the 12-hour clock.
    static bool HasHalfDay(std::u16string_view format)
    {
        // Tracks an open quote the same way Write does, so half-day letters inside quotes, or
        // after an unclosed quote, are ignored here too.
        char16_t quote = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            const char16_t c = format[i];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (StartsWithText(format, i, u"am/pm") || StartsWithText(format, i, u"a/p")
                       || StartsWithText(format, i, u"ampm")) {
                return true;
            }
        }
        return false;
    }

    // Filled once by the constructor and only read afterwards, so one writer can serve nested
    // Write calls.
    TCalendarDate FDate;
    int64_t FWeekday = 0;
    int64_t FHour = 0;
    int64_t FMinute = 0;
    int64_t FSecond = 0;
    int64_t FMSec = 0;
};

// Builds a writer per call, so each formatting decodes and range-checks dt afresh.
UnicodeString FormatFixed(std::u16string_view format, double dt)
{
    std::u16string out;
    TDateTimeWriter(dt).Write(format, out);
    return UnicodeString(out);
}

// ---------------------------------------------------------------------------
// Reading

class TDateTimeReader final {
public:
    // Trims every character up to the space, control characters included, from both ends. FText
    // views the caller's text, which must outlive the reader.
    explicit TDateTimeReader(std::u16string_view text)
    {
        size_t first = 0;
        size_t last = text.size();
        while (first < last && text[first] <= u' ')
            ++first;
        while (last > first && text[last - 1] <= u' ')
            --last;
        FText = text.substr(first, last - first);
    }

    // Accepts 1 to 4 year digits and 1 or 2 month and day digits, so 12-3-4 is a date; any other
    // shape, or a day the month lacks such as 29 February in a common year, fails with FPos left
    // where reading stopped.
    bool ReadDate(double& date)
    {
        int64_t year = 0;
        int64_t month = 0;
        int64_t day = 0;
        if (!Number(1, 4, year) || !Accept(u'-') || !Number(1, 2, month) || !Accept(u'-')
            || !Number(1, 2, day) || !IsValidDate(year, month, day))
            return false;
        date = static_cast<double>(DayNumber(year, month, day));
        return true;
    }

    // hh:mm is required; seconds are optional and a fraction is read only after them. Parts left
    // out count as 0.
    bool ReadTime(double& time)
    {
        int64_t hour = 0;
        int64_t minute = 0;
        int64_t second = 0;
        int64_t msec = 0;
        if (!Number(1, 2, hour) || !Accept(u':') || !Number(1, 2, minute))
            return false;
        if (Accept(u':')) {
            if (!Number(1, 2, second))
                return false;
            // A point with no digits after it fails the time.
            if (Accept(u'.') && !Fraction(msec))
                return false;
        }
        // Ranges are checked only after every part is read, so 24:00 or 12:60 is refused here.
        if (!IsValidTime(hour, minute, second, msec))
            return false;
        time = TimeValue(hour, minute, second, msec);
        return true;
    }

    // The blanks or the "T" between a date and its time.
    bool ReadSeparator()
    {
        // Either one T, or one or more spaces, never both.
        if (Accept(u'T') || Accept(u't'))
            return true;
        const size_t start = FPos;
        while (FPos < FText.size() && FText[FPos] == u' ')
            ++FPos;
        return FPos > start;
    }

    bool Accept(char16_t c)
    {
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return FPos == FText.size(); }
    // Lets TryStrToDateTime reread from the start after a failed date.
    void Restart() { FPos = 0; }

private:
    // Reads at most maxDigits digits, so a fifth year digit stays unread and then fails the next
    // Accept; fewer than minDigits fails.
    bool Number(size_t minDigits, size_t maxDigits, int64_t& value)
    {
        size_t count = 0;
        value = 0;
        while (count < maxDigits && FPos < FText.size() && FText[FPos] >= u'0'
               && FText[FPos] <= u'9') {
            value = value * 10 + (FText[FPos] - u'0');
            ++FPos;
            ++count;
        }
        return count >= minDigits;
    }

    // Digits after the seconds' point: a fraction of a second, kept to the
    // millisecond.
    bool Fraction(int64_t& msec)
    {
        size_t count = 0;
        msec = 0;
        while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
            // Digits past the third are consumed but dropped, so .12345 gives 123 ms, cut rather
            // than rounded.
            if (count < 3)
                msec = msec * 10 + (FText[FPos] - u'0');
            ++FPos;
            ++count;
        }
        // Scales short fractions up: .5 gives 500 and .05 gives 50.
        for (size_t i = count; i < 3; ++i)
            msec *= 10;
        return count > 0;
    }

    std::u16string_view FText;
    size_t FPos = 0;
};

bool TryStrToDate(std::u16string_view text, double& value)
{
    TDateTimeReader reader(text);
    // AtEnd refuses any text left after a valid date.
    return reader.ReadDate(value) && reader.AtEnd();
}

bool TryStrToTime(std::u16string_view text, double& value)
{
    TDateTimeReader reader(text);
    return reader.ReadTime(value) && reader.AtEnd();
}

// A date, a date and a time, or a time alone.
bool TryStrToDateTime(std::u16string_view text, double& value)
{
    TDateTimeReader reader(text);
    double date = 0;
    double time = 0;
    if (reader.ReadDate(date)) {
        if (reader.AtEnd()) {
            value = date;
            return true;
        }
        // A date followed by other text needs a separator and a time.
        if (!reader.ReadSeparator() || !reader.ReadTime(time))
            return false;
        // A trailing Z is only consumed; the value is not shifted by it.
        reader.Accept(u'Z');
        if (!reader.AtEnd())
            return false;
        value = ComposeDateTime(date, time);
        return true;
    }
    // ReadDate may have consumed characters before failing: with 12:30 it reads 12 as the year and
    // stops at the colon, so the time is read from the start.
    reader.Restart();
    if (!reader.ReadTime(time) || !reader.AtEnd())
        return false;
    value = time;
    return true;
}

// Shared by the throwing StrTo... functions; the message is formatted with the text as given,
// before trimming.
template <bool (*Try)(std::u16string_view, double&)>
double Parse(std::u16string_view text, const char16_t* message)
{
    double value = 0;
    if (!Try(text, value))
        throw EConvertError(FormatText(message, {text}));
    return value;
}

// Bad text gives def back instead of an exception.
template <bool (*Try)(std::u16string_view, double&)>
double ParseOr(std::u16string_view text, double def)
{
    double value = 0;
    return Try(text, value) ? value : def;
}

} // namespace

// ---------------------------------------------------------------------------
// The clock

double Now()
{
    return LocalDateTime();
}

double Date()
{
    // trunc goes toward zero, which keeps the day for values before day 0 as well, matching Split.
    return std::trunc(Now());
}

double Time()
{
    // Never negative: the time of day without the value's sign.
    return TimePart(Now());
}

// ---------------------------------------------------------------------------
// Calendar

bool IsLeapYear(int64_t year) noexcept
{
    // Gregorian rule: years divisible by 100 are leap only when divisible by 400, so 1900 is not
    // and 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

double EncodeDate(int64_t year, int64_t month, int64_t day)
{
    // Throws for a year outside 1..9999, a month outside 1..12 or a day the month lacks.
    if (!IsValidDate(year, month, day))
        throw EConvertError(DateEncodeErrorMsg);
    return static_cast<double>(DayNumber(year, month, day));
}

double EncodeTime(int64_t hour, int64_t minute, int64_t second, int64_t msec)
{
    if (!IsValidTime(hour, minute, second, msec))
        throw EConvertError(TimeEncodeErrorMsg);
    return TimeValue(hour, minute, second, msec);
}

void DecodeDate(double dt, int64_t& year, int64_t& month, int64_t& day)
{
    const TCalendarDate date = DecodeCalendar(dt);
    year = date.Year;
    month = date.Month;
    day = date.Day;
}

void DecodeTime(double dt, int64_t& hour, int64_t& minute, int64_t& second, int64_t& msec)
{
    // Only the millisecond of the day is used, already rounded by Split, so 23:59:59.9996 decodes
    // as 00:00:00.000.
    const int64_t ms = Split(dt).MSec;
    hour = ms / 3'600'000;
    minute = ms / 60'000 % 60;
    second = ms / 1000 % 60;
    msec = ms % 1000;
}

double IncMonth(double dt, int64_t nb)
{
    const TCalendarDate date = DecodeCalendar(dt);
    // Beyond 10,000 years no date exists; refusing early keeps the month
    // arithmetic below from wrapping.
    constexpr int64_t MaxMonths = 12 * 10'000;
    if (nb > MaxMonths || nb < -MaxMonths)
        throw EConvertError(DateEncodeErrorMsg);
    // Counts months from year 0, so one addition carries across years: year 10, month 12 plus 1
    // gives 120 + 11 + 1 = 132, year 11, month 1.
    const int64_t months = date.Year * 12 + date.Month - 1 + nb;
    // Floor division for negative totals: -1 gives year -1 and month 12, which the check below
    // refuses.
    const int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
    const int64_t month = months - year * 12 + 1;
    if (year < 1 || year > 9999)
        throw EConvertError(DateEncodeErrorMsg);
    // Clamps to the end of the target month: 31 January plus one month in a leap year gives 29
    // February.
    const int64_t day = std::min(date.Day, DaysInMonth(year, month));
    // The time of day is kept and recombined with the sign convention of ComposeDateTime.
    return ComposeDateTime(EncodeDate(year, month, day), TimePart(dt));
}

// Returns 1 for Sunday through 7 for Saturday, reading the day through Trunc rather than Split.
int64_t DayOfWeek(double dt)
{
    // Day 0 was a Saturday.
    return FloorMod(Trunc(dt) % 7 + 6, 7) + 1;
}

int64_t DayOfTheWeek(double dt)
{
    // Moves Sunday from 1 to 7 and every other day down by one: Monday, 2, gives 1.
    return (DayOfWeek(dt) + 5) % 7 + 1;
}

double FirstDayOfYear(double dt)
{
    return EncodeDate(DecodeCalendar(OrNow(dt)).Year, 1, 1);
}

double FirstDayOfNextYear(double dt)
{
    // For year 9999 the next year fails EncodeDate and throws.
    return EncodeDate(DecodeCalendar(OrNow(dt)).Year + 1, 1, 1);
}

double FirstDayOfMonth(double dt)
{
    const TCalendarDate date = DecodeCalendar(OrNow(dt));
    return EncodeDate(date.Year, date.Month, 1);
}

double FirstDayOfNextMonth(double dt)
{
    const TCalendarDate date = DecodeCalendar(OrNow(dt));
    // December rolls over into January of the next year; December 9999 throws.
    if (date.Month == 12)
        return EncodeDate(date.Year + 1, 1, 1);
    return EncodeDate(date.Year, date.Month + 1, 1);
}

double FirstDayOfWeek(double dt)
{
    dt = OrNow(dt);
    // Steps back to that week's Monday and drops any time of day.
    return static_cast<double>(Trunc(dt) - (DayOfTheWeek(dt) - 1));
}

int64_t DayOfYear(double dt)
{
    const int64_t day = Split(OrNow(dt)).Day;
    // 1 January gives 1; Split's rounding applies, so a time within half a millisecond of midnight
    // counts toward the next day.
    return day - DayNumber(CivilFromDayNumber(day).Year, 1, 1) + 1;
}

int64_t MonthOfYear(double dt)
{
    return DecodeCalendar(OrNow(dt)).Month;
}

int64_t DayOfMonth(double dt)
{
    return DecodeCalendar(OrNow(dt)).Day;
}

// Counted in whole days: a time of day before 1899 must not shift the
// Thursday into the previous day.
int64_t WeekNumber(double dt)
{
    // The Thursday's year owns the week: when a year starts on a Friday, its first days belong to
    // the Thursday 31 December before; if that year was a leap year, that Thursday is index 365,
    // so 365/7 + 1 = 53.
    const int64_t thursday = IsoThursday(OrNow(dt));
    const int64_t firstDay = DayNumber(CivilFromDayNumber(thursday).Year, 1, 1);
    return (thursday - firstDay) / 7 + 1;
}

int64_t YearOfWeek(double dt)
{
    // Can differ from the calendar year in the days around 1 January, as in WeekNumber.
    return CivilFromDayNumber(IsoThursday(OrNow(dt))).Year;
}

// ---------------------------------------------------------------------------
// Text

UnicodeString FormatDateTime(std::u16string_view format, double dt)
{
    return FormatFixed(format, dt);
}

UnicodeString DateTimeToStr(double dt)
{
    return FormatFixed(DateTimeFormat, dt);
}

UnicodeString DateToStr(double dt)
{
    return FormatFixed(ShortDateFormat, dt);
}

UnicodeString TimeToStr(double dt)
{
    return FormatFixed(LongTimeFormat, dt);
}

UnicodeString DateToISO8601(double dt)
{
    return FormatFixed(u"yyyy-mm-dd", dt);
}

UnicodeString DateTimeToISO8601(double dt)
{
    // The quoted T and Z are copied as text, and the result stops at minutes: yyyy-mm-ddThh:nnZ.
    return FormatFixed(u"yyyy-mm-dd\"T\"hh:nn\"Z\"", dt);
}

double StrToDateTime(std::u16string_view text)
{
    return Parse<&TryStrToDateTime>(text, InvalidDateTimeMsg);
}

double StrToDateTimeDef(std::u16string_view text, double def)
{
    return ParseOr<&TryStrToDateTime>(text, def);
}

double StrToDate(std::u16string_view text)
{
    return Parse<&TryStrToDate>(text, InvalidDateMsg);
}

double StrToDateDef(std::u16string_view text, double def)
{
    return ParseOr<&TryStrToDate>(text, def);
}

double StrToTime(std::u16string_view text)
{
    return Parse<&TryStrToTime>(text, InvalidTimeMsg);
}

double StrToTimeDef(std::u16string_view text, double def)
{
    return ParseOr<&TryStrToTime>(text, def);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// One row per routine, in registration order. None is folded while
// compiling: most read the clock, and the rest follow them.
void RegisterAll()
{
    // clang-format off
    RegisterMagicFunction<&Now>              (u"Now",              {});
    RegisterMagicFunction<&Date>             (u"Date",             {});
    RegisterMagicFunction<&Time>             (u"Time",             {});
    RegisterMagicFunction<&UTCDateTime>      (u"UTCDateTime",      {});
    RegisterMagicFunction<&DateTimeToStr>    (u"DateTimeToStr",    {u"dt", u"Float"});
    RegisterMagicFunction<&StrToDateTime>    (u"StrToDateTime",    {u"str", u"String"});
    RegisterMagicFunction<&StrToDateTimeDef> (u"StrToDateTimeDef", {u"str", u"String", u"def", u"Float"});
    RegisterMagicFunction<&DateToStr>        (u"DateToStr",        {u"dt", u"Float"});
    RegisterMagicFunction<&StrToDate>        (u"StrToDate",        {u"str", u"String"});
    RegisterMagicFunction<&StrToDateDef>     (u"StrToDateDef",     {u"str", u"String", u"def", u"Float"});
    RegisterMagicFunction<&DateToISO8601>    (u"DateToISO8601",    {u"dt", u"Float"});
    RegisterMagicFunction<&DateTimeToISO8601>(u"DateTimeToISO8601", {u"dt", u"Float"});
    RegisterMagicFunction<&TimeToStr>        (u"TimeToStr",        {u"dt", u"Float"});
    RegisterMagicFunction<&StrToTime>        (u"StrToTime",        {u"str", u"String"});
    RegisterMagicFunction<&StrToTimeDef>     (u"StrToTimeDef",     {u"str", u"String", u"def", u"Float"});
    RegisterMagicFunction<&DayOfWeek>        (u"DayOfWeek",        {u"dt", u"Float"});
    RegisterMagicFunction<&DayOfTheWeek>     (u"DayOfTheWeek",     {u"dt", u"Float"});
    RegisterMagicFunction<&FormatDateTime>   (u"FormatDateTime",   {u"frm", u"String", u"dt", u"Float"});
    RegisterMagicFunction<&IsLeapYear>       (u"IsLeapYear",       {u"year", u"Integer"});
    RegisterMagicFunction<&IncMonth>         (u"IncMonth",         {u"dt", u"Float", u"nb", u"Integer"});
    // The @-prefixed names sit where DecodeDate, and DecodeTime below, take their int64_t&
    // outputs.
    RegisterMagicFunction<&DecodeDate>       (u"DecodeDate",       {u"dt", u"Float", u"@y", u"Integer", u"@m", u"Integer", u"@d", u"Integer"});
    RegisterMagicFunction<&EncodeDate>       (u"EncodeDate",       {u"y", u"Integer", u"m", u"Integer", u"d", u"Integer"});
    RegisterMagicFunction<&DecodeTime>       (u"DecodeTime",       {u"dt", u"Float", u"@h", u"Integer", u"@m", u"Integer", u"@s", u"Integer", u"@ms", u"Integer"});
    RegisterMagicFunction<&EncodeTime>       (u"EncodeTime",       {u"h", u"Integer", u"m", u"Integer", u"s", u"Integer", u"ms", u"Integer"});
    RegisterMagicFunction<&FirstDayOfYear>   (u"FirstDayOfYear",   {u"dt", u"Float"});
    RegisterMagicFunction<&FirstDayOfNextYear>(u"FirstDayOfNextYear", {u"dt", u"Float"});
    RegisterMagicFunction<&FirstDayOfMonth>  (u"FirstDayOfMonth",  {u"dt", u"Float"});
    RegisterMagicFunction<&FirstDayOfNextMonth>(u"FirstDayOfNextMonth", {u"dt", u"Float"});
    RegisterMagicFunction<&FirstDayOfWeek>   (u"FirstDayOfWeek",   {u"dt", u"Float"});
    RegisterMagicFunction<&DayOfYear>        (u"DayOfYear",        {u"dt", u"Float"});
    RegisterMagicFunction<&MonthOfYear>      (u"MonthOfYear",      {u"dt", u"Float"});
    RegisterMagicFunction<&DayOfMonth>       (u"DayOfMonth",       {u"dt", u"Float"});
    // WeekNumber and YearOfWeek are each registered under two script names.
    RegisterMagicFunction<&WeekNumber>       (u"DateToWeekNumber", {u"dt", u"Float"});
    RegisterMagicFunction<&WeekNumber>       (u"WeekNumber",       {u"dt", u"Float"});
    RegisterMagicFunction<&YearOfWeek>       (u"DateToYearOfWeek", {u"dt", u"Float"});
    RegisterMagicFunction<&YearOfWeek>       (u"YearOfWeek",       {u"dt", u"Float"});
    // clang-format on
}

} // namespace

void RegisterTimeFunctions()
{
    // call_once runs RegisterAll a single time even under concurrent calls; if it throws, a later
    // call tries again.
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}
