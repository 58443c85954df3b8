/*
 * Checks the date-time functions through their own encoding, in which a double counts days from
 * 1899-12-30 and its fraction is the time of day. Outcome folds either a function's text or the
 * exception it raised into one string, so each table can list valid and refused inputs side by
 * side. At builds test values from calendar fields through EncodeDate and EncodeTime. The tests
 * walk every calendar day, then cover time rounding, format patterns, parsing text, ISO weeks
 * checked against the C library, and month arithmetic.
 */
#include "tvsTimeFunctions.h"

#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tvsExceptions.h"

namespace {

std::string Narrow(std::u16string_view text)
{
    // Each UTF-16 unit becomes one char, so the helper is meant for the ASCII texts these tests
    // compare.
    return std::string(text.begin(), text.end());
}

// The text a function gives, or "<ClassName> message" of what it raised.
std::string Outcome(const std::function<UnicodeString()>& f)
{
    try {
        return Narrow(f().View());
    } catch (const Exception& e) {
        // The tables spell an error as "<EConvertError> message", so both the class and the text
        // are checked.
        return "<" + Narrow(e.ClassName()) + "> " + Narrow(e.Message());
    }
}

// A date-time from its fields, through the functions under test.
double At(int64_t year, int64_t month, int64_t day, int64_t hour = 0, int64_t minute = 0,
          int64_t second = 0, int64_t msec = 0)
{
    const double date = EncodeDate(year, month, day);
    const double time = EncodeTime(hour, minute, second, msec);
    // Before day 0 the date is negative and the time is subtracted, so the fraction still counts
    // away from zero: At(1899, 12, 29, 6) is -1 - 0.25 = -1.25, the value the rounding test
    // formats as 06:00 on 29 December.
    return date < 0 ? date - time : date + time;
}

} // namespace

TEST(tvsTimeFunctions, EveryDayOfTheCalendarRoundTrips)
{
    // Day 0 is 1899-12-30, the Unix epoch is day 25569 and the first supported day is -693593.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), 25569);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    constexpr int64_t MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    double expected = EncodeDate(1, 1, 1);
    // The walk starts at the first day and expects each later day to be one serial more and one
    // weekday further.
    int64_t weekday = DayOfWeek(expected);
    for (int64_t year = 1; year <= 9999; ++year) {
        // The Gregorian rule: 1900 is not a leap year, 2000 is.
        ASSERT_EQ(IsLeapYear(year), (year % 4 == 0 && year % 100 != 0) || year % 400 == 0);
        for (int64_t month = 1; month <= 12; ++month) {
            const int64_t days = MonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
            for (int64_t day = 1; day <= days; ++day) {
                const double dt = EncodeDate(year, month, day);
                int64_t y = 0;
                int64_t m = 0;
                int64_t d = 0;
                DecodeDate(dt, y, m, d);
                // Plain comparisons: millions of assertions would take seconds.
                if (dt != expected || y != year || m != month || d != day
                    || DayOfWeek(dt) != weekday)
                    FAIL() << year << "-" << month << "-" << day << " is " << dt;
                expected += 1;
                // DayOfWeek values run from 1 to 7: after 7, 7 % 7 + 1 gives 1 again.
                weekday = weekday % 7 + 1;
            }
        }
    }
    // Every day was visited: the last one is 31 December 9999.
    EXPECT_EQ(expected - 1, EncodeDate(9999, 12, 31));
}

TEST(tvsTimeFunctions, EncodingRefusesWhatDoesNotExist)
{
    // Each call names a day that does not exist or a year outside 1 to 9999; the last is 2012 plus
    // 2^32, which must be refused rather than read as 2012 after a wrap to 32 bits.
    const struct {
        const char* call;
        std::function<double()> f;
    } dates[] = {
        {"EncodeDate(2012, 2, 30)", [] { return EncodeDate(2012, 2, 30); }},
        {"EncodeDate(1900, 2, 29)", [] { return EncodeDate(1900, 2, 29); }},
        {"EncodeDate(2012, 13, 1)", [] { return EncodeDate(2012, 13, 1); }},
        {"EncodeDate(2012, 0, 1)", [] { return EncodeDate(2012, 0, 1); }},
        {"EncodeDate(0, 1, 1)", [] { return EncodeDate(0, 1, 1); }},
        {"EncodeDate(10000, 1, 1)", [] { return EncodeDate(10000, 1, 1); }},
        {"EncodeDate(2^32 + 2012, 1, 1)",
         [] { return EncodeDate((int64_t{1} << 32) + 2012, 1, 1); }},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.call);
        EXPECT_THROW(c.f(), EConvertError);
    }
    // 2000 is divisible by 400, so 29 February exists and is day 36585.
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // The last millisecond of a day is 86399999 of 86400000 milliseconds, still below 1.
    EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000);
    for (const auto& fields : {std::array<int64_t, 4>{24, 0, 0, 0},
                               {0, 60, 0, 0},
                               {0, 0, 60, 0},
                               {0, 0, 0, 1000},
                               {-1, 0, 0, 0}}) {
        // Each field set is one past its range, or a negative hour; if EncodeTime returns,
        // ADD_FAILURE prints the fields, and the catch checks the shared message.
        try {
            EncodeTime(fields[0], fields[1], fields[2], fields[3]);
            ADD_FAILURE() << fields[0] << ":" << fields[1] << ":" << fields[2] << "." << fields[3];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"Invalid argument to time encode");
        }
    }
}

TEST(tvsTimeFunctions, TimeOfDayIsRoundedToTheMillisecond)
{
    const struct {
        double dt;
        std::string expected;
    } cases[] = {
        {At(2012, 2, 1, 14, 30, 15, 250), "2012-02-01 14:30:15.250"},
        // 23:59:59.9996 is the next day's midnight, not 24:00:00.000.
        {At(2012, 12, 31) + 0.9999999999, "2013-01-01 00:00:00.000"},
        // Before 1899-12-30 the integral part is the date and the fraction
        // the time of day, counted away from zero.
        {-1.25, "1899-12-29 06:00:00.000"},
        {-0.5, "1899-12-30 12:00:00.000"},
        {At(1800, 1, 1, 6), "1800-01-01 06:00:00.000"},
        {At(1, 1, 1), "0001-01-01 00:00:00.000"},
        {At(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
        {At(9999, 12, 31) + 0.9999999999,
         "<EConvertError> Date and time value 2958466 is out of range"},
        {At(1, 1, 1) - 1, "<EConvertError> Date and time value -693594 is out of range"},
        {1e20, "<EConvertError> Date and time value 1E20 is out of range"},
        {std::numeric_limits<double>::quiet_NaN(),
         "<EConvertError> Date and time value NAN is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // 9999-12-31 plus 0.9999999999 rounds to the midnight after the last day, 2958466, and
        // At(1, 1, 1) - 1 is one day before the first, so both are refused with the value in the
        // message, as are 1e20 and NaN.
        EXPECT_EQ(Outcome([&] { return FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", c.dt); }),
                  c.expected);
    }
    int64_t h = 0;
    int64_t m = 0;
    int64_t s = 0;
    int64_t ms = 0;
    // DecodeTime splits the fraction back into the fields that built it.
    DecodeTime(At(2012, 2, 1, 14, 30, 15, 250), h, m, s, ms);
    EXPECT_EQ((std::array<int64_t, 4>{h, m, s, ms}), (std::array<int64_t, 4>{14, 30, 15, 250}));
}

TEST(tvsTimeFunctions, FormatDateTimePatterns)
{
    const double morning = At(2012, 2, 1, 9, 5, 7, 45);       // a Wednesday
    const double evening = At(2003, 11, 30, 23, 59, 58, 999); // a Sunday
    // As the cases show, ddddd gives the ISO date, dddddd the long date, t and tt the short and
    // long time, c the date and time without milliseconds, z the unpadded milliseconds, and yy the
    // last two digits padded, so year 5 shows 05.
    const struct {
        std::u16string format;
        double dt;
        std::string expected;
    } cases[] = {
        {u"d dd ddd dddd", morning, "1 01 Wed Wednesday"},
        {u"ddddd", morning, "2012-02-01"},
        {u"dddddd", evening, "Sunday 30 November 2003"},
        {u"m mm mmm mmmm", morning, "2 02 Feb February"},
        {u"yy yyyy", morning, "12 2012"},
        {u"yy yyyy", At(5, 3, 4), "05 0005"},
        {u"h hh n nn s ss z zzz", morning, "9 09 5 05 7 07 45 045"},
        {u"t|tt", morning, "09:05|09:05:07"},
        {u"c", evening, "2003-11-30 23:59:58"},
        // "m" right after an hour is the minute.
        {u"hh:mm", morning, "09:05"},
        {u"h.m d/m", morning, "9.5 1/2"},
        {u"h:nn am/pm", morning, "9:05 am"},
        {u"h:nn AM/PM", evening, "11:59 PM"},
        {u"hh A/P", evening, "11 P"},
        {u"h ampm", At(2012, 1, 1, 0, 30), "12 AM"},
        {u"h ampm", At(2012, 1, 1, 12, 30), "12 PM"},
        // Letters in either case; quoted text and other characters as written.
        {u"YYYY-MM-DD", morning, "2012-02-01"},
        {u"'day' d \"of\" mmmm", morning, "day 1 of February"},
        {u"yyyy 'unclosed", morning, "2012 unclosed"},
        {u"[yyyy] # x", morning, "[2012] # x"},
        {u"", morning, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.format));
        // Going through Outcome means that a pattern which threw shows its error text in the
        // failure.
        EXPECT_EQ(Outcome([&] { return FormatDateTime(c.format, c.dt); }), c.expected);
    }
}

TEST(tvsTimeFunctions, TextIsReadInTheFixedForm)
{
    // There is one column per reader, and an empty column means that reader must refuse the text.
    // Text with only a time reads onto day 0, 1899-12-30. A fourth fraction digit does not round
    // up: 15.9999 reads as 15.999.
    const struct {
        std::u16string text;
        std::string asDateTime, asDate, asTime;
    } cases[] = {
        {u"2012-02-01 14:30:15", "2012-02-01 14:30:15.000", "", ""},
        {u"  2012-2-1T9:05:07.25Z ", "2012-02-01 09:05:07.250", "", ""},
        {u"2012-02-01   14:30", "2012-02-01 14:30:00.000", "", ""},
        {u"2012-02-01", "2012-02-01 00:00:00.000", "2012-02-01 00:00:00.000", ""},
        {u"14:30:15.9999", "1899-12-30 14:30:15.999", "", "1899-12-30 14:30:15.999"},
        {u"1800-01-01 06:00", "1800-01-01 06:00:00.000", "", ""},
        {u"0001-01-01", "0001-01-01 00:00:00.000", "0001-01-01 00:00:00.000", ""},
        {u"2012-02-30", "", "", ""},
        {u"2012-02-01 24:00", "", "", ""},
        {u"2012-02-01 12:60", "", "", ""},
        {u"2012-02-01 12", "", "", ""},
        {u"2012-02-01 12:00:", "", "", ""},
        {u"2012-02-01 12:00:00.", "", "", ""},
        {u"2012-02-01x", "", "", ""},
        {u"2012-02-01 12:00 x", "", "", ""},
        {u"12:00Z", "", "", ""},
        {u"01/02/2012", "", "", ""},
        {u"12345-01-01", "", "", ""},
        {u"", "", "", ""},
    };
    const auto show = [](const std::function<double()>& read) {
        // Formats what the reader returns, or turns its exception into text, so a single
        // comparison covers both.
        return Outcome([&] { return FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", read()); });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // The error message quotes the text as given, with its leading and trailing spaces.
        const std::string quoted = "'" + Narrow(c.text) + "'";
        EXPECT_EQ(show([&] { return StrToDateTime(c.text); }),
                  c.asDateTime.empty()
                      ? "<EConvertError> " + quoted + " is not a valid date and time"
                      : c.asDateTime);
        EXPECT_EQ(show([&] { return StrToDate(c.text); }),
                  c.asDate.empty() ? "<EConvertError> " + quoted + " is not a valid date"
                                   : c.asDate);
        EXPECT_EQ(show([&] { return StrToTime(c.text); }),
                  c.asTime.empty() ? "<EConvertError> " + quoted + " is not a valid time"
                                   : c.asTime);
        // The Def readers return the default -7 exactly where the plain reader throws; no accepted
        // text here reads to -7.
        EXPECT_EQ(StrToDateTimeDef(c.text, -7) == -7, c.asDateTime.empty());
        EXPECT_EQ(StrToDateDef(c.text, -7) == -7, c.asDate.empty());
        EXPECT_EQ(StrToTimeDef(c.text, -7) == -7, c.asTime.empty());
    }
    // What DateTimeToStr writes reads back.
    const double dt = At(2024, 2, 29, 23, 59, 59);
    // 29 February 2024 at 23:59:59 checks that a leap day and a late time survive the trip to text
    // and back.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(dt).View()), dt);
}

TEST(tvsTimeFunctions, IsoWeeksAgreeWithTheCLibrary)
{
    // strftime's %G and %V are the ISO year and week, whatever the locale.
    for (double dt = At(1990, 1, 1); dt <= At(2040, 12, 31); dt += 1) {
        // 25569 is 1970-01-01, so this is Unix time; dt is a whole day here, so the seconds are
        // exact.
        const auto seconds = static_cast<std::time_t>((dt - 25569) * 86400);
        std::tm fields{};
        // gmtime_r keeps the local time zone from moving the day.
        gmtime_r(&seconds, &fields);
        char text[16];
        std::strftime(text, sizeof text, "%G %V", &fields);
        const std::string expected = text;
        const std::string actual = std::to_string(YearOfWeek(dt)) + " "
                                   + (WeekNumber(dt) < 10 ? "0" : "")
                                   + std::to_string(WeekNumber(dt));
        ASSERT_EQ(actual, expected) << Narrow(DateToStr(dt).View());
        // dt + 0.75 is 18:00 on that day; FirstDayOfWeek must drop the time and step back
        // DayOfTheWeek(dt) - 1 days.
        ASSERT_EQ(FirstDayOfWeek(dt + 0.75), dt - (DayOfTheWeek(dt) - 1));
    }
    // A time of day before 1899 does not move the week's Thursday: 1801
    // began on a Thursday, so 7 January is in week 2 at any hour.
    EXPECT_EQ(WeekNumber(At(1801, 1, 7)), 2);
    // At(1801, 1, 7, 18) is the negative date minus 0.75, yet the week stays 2.
    EXPECT_EQ(WeekNumber(At(1801, 1, 7, 18)), 2);
}

TEST(tvsTimeFunctions, IncMonthKeepsTheTimeAndCutsTheDay)
{
    const struct {
        double dt;
        int64_t months;
        std::string expected;
    } cases[] = {
        {At(2012, 1, 31, 10, 30), 1, "2012-02-29 10:30"},
        {At(2011, 1, 31), 1, "2011-02-28 00:00"},
        {At(2012, 3, 31), -1, "2012-02-29 00:00"},
        {At(2012, 12, 15), 1, "2013-01-15 00:00"},
        {At(2012, 1, 15), -1, "2011-12-15 00:00"},
        {At(2012, 1, 15), -13, "2010-12-15 00:00"},
        {At(2012, 5, 31), 24, "2014-05-31 00:00"},
        {At(1800, 3, 31, 6), -1, "1800-02-28 06:00"},
        {At(9999, 12, 1), 1, "<EConvertError> Invalid argument to date encode"},
        {At(1, 1, 1), -1, "<EConvertError> Invalid argument to date encode"},
        {At(2012, 1, 1), std::numeric_limits<int64_t>::max(),
         "<EConvertError> Invalid argument to date encode"},
        {At(2012, 1, 1), std::numeric_limits<int64_t>::min(),
         "<EConvertError> Invalid argument to date encode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // IncMonth keeps the day where the target month has it and cuts it to the month's last day
        // otherwise, so 31 January 2012 plus one month becomes 29 February. A result outside years
        // 1 to 9999, or a count at either int64 limit, raises the date encode error.
        EXPECT_EQ(
            Outcome([&] { return FormatDateTime(u"yyyy-mm-dd hh:nn", IncMonth(c.dt, c.months)); }),
            c.expected);
    }
}
