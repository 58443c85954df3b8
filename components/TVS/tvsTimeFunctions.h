// The date and time functions every script can call, as plain functions,
// and their registration as magic functions of the internal unit. A
// date-time is a Float: days since 30 December 1899, the fraction the time
// of day. Before that day the integral part is still the date and the
// fraction's size the time (-1.25 is 29 December 1899, 06:00).
//
// Texts are written and read here, in one fixed form whatever the machine's
// locale: dates as yyyy-mm-dd, times as hh:nn:ss, both joined by a blank.
#pragma once

#include <cstdint>
#include <string_view>

#include "tvsVariant.h"

inline constexpr char16_t DateEncodeErrorMsg[] = u"Invalid argument to date encode";
inline constexpr char16_t TimeEncodeErrorMsg[] = u"Invalid argument to time encode";
inline constexpr char16_t InvalidDateMsg[] = u"'%s' is not a valid date";
inline constexpr char16_t InvalidTimeMsg[] = u"'%s' is not a valid time";
inline constexpr char16_t InvalidDateTimeMsg[] = u"'%s' is not a valid date and time";
// A value whose date lies outside the years 1 to 9999 has no calendar form.
inline constexpr char16_t DateTimeOutOfRangeMsg[] = u"Date and time value %s is out of range";

// ---------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------

// Local date and time, to the millisecond.
double Now();
double Date();
double Time();
// UTCDateTime() of tvsXPlatform is the UTC clock.

// ---------------------------------------------------------------------------
// Calendar (proleptic Gregorian, years 1 to 9999)
// ---------------------------------------------------------------------------

bool IsLeapYear(int64_t year) noexcept;
// EConvertError DateEncodeErrorMsg for a date that does not exist.
double EncodeDate(int64_t year, int64_t month, int64_t day);
// EConvertError TimeEncodeErrorMsg outside 0..23, 0..59, 0..59, 0..999.
double EncodeTime(int64_t hour, int64_t minute, int64_t second, int64_t msec);
// The calendar fields; the time is rounded to the millisecond. A date
// outside the years 1 to 9999 raises EConvertError DateTimeOutOfRangeMsg.
void DecodeDate(double dt, int64_t& year, int64_t& month, int64_t& day);
void DecodeTime(double dt, int64_t& hour, int64_t& minute, int64_t& second, int64_t& msec);
// Adds nb months, keeping the time of day; the day is cut to the last day
// of the target month (31 January + 1 month is 29 February in 2012).
double IncMonth(double dt, int64_t nb);

// 1 for Sunday to 7 for Saturday.
int64_t DayOfWeek(double dt);
// The ISO weekday: 1 for Monday to 7 for Sunday.
int64_t DayOfTheWeek(double dt);

// These take 0 to mean the current date and time. The first-day functions
// answer whole days (time 00:00).
double FirstDayOfYear(double dt);
double FirstDayOfNextYear(double dt);
double FirstDayOfMonth(double dt);
double FirstDayOfNextMonth(double dt);
// The Monday of the ISO week.
double FirstDayOfWeek(double dt);
int64_t DayOfYear(double dt);
int64_t MonthOfYear(double dt);
int64_t DayOfMonth(double dt);
// The ISO 8601 week (1 to 53) and the year it belongs to: the week of a
// date is the one containing its Thursday.
int64_t WeekNumber(double dt);
int64_t YearOfWeek(double dt);

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

// FormatDateTime patterns; letters in either case, everything else (and
// text in '...' or "...") copied as written:
//   d dd        day of the month, 1 or 01
//   ddd dddd    Sun ... Sat, Sunday ... Saturday
//   ddddd       the date, yyyy-mm-dd
//   dddddd      the long date, dddd d mmmm yyyy
//   m mm        month, 1 or 01 (minutes, right after h or hh)
//   mmm mmmm    Jan ... Dec, January ... December
//   yy yyyy     year, 12 or 2012
//   h hh        hour, 0 to 23 (1 to 12 with am/pm)
//   n nn        minute; s ss second; z zzz millisecond, 5 or 005
//   t tt        the time, hh:nn or hh:nn:ss
//   c           the date and the time, yyyy-mm-dd hh:nn:ss
//   am/pm a/p   the half of the day in the letter case written; ampm: AM/PM
UnicodeString FormatDateTime(std::u16string_view format, double dt);
// yyyy-mm-dd hh:nn:ss, yyyy-mm-dd and hh:nn:ss.
UnicodeString DateTimeToStr(double dt);
UnicodeString DateToStr(double dt);
UnicodeString TimeToStr(double dt);
UnicodeString DateToISO8601(double dt);
// yyyy-mm-ddThh:nnZ: hours and minutes, the value labelled Z as it is.
UnicodeString DateTimeToISO8601(double dt);

// Reading takes blanks around the text, a year of 1 to 4 digits, months,
// days, hours and minutes of 1 or 2, optional seconds with an optional
// fraction (".5" is 500 ms), and between date and time a blank or a "T";
// an ISO text may end in "Z". EConvertError names the text that did not
// read; the Def forms answer def instead.
double StrToDateTime(std::u16string_view text);
double StrToDateTimeDef(std::u16string_view text, double def);
double StrToDate(std::u16string_view text);
double StrToDateDef(std::u16string_view text, double def);
double StrToTime(std::u16string_view text);
double StrToTimeDef(std::u16string_view text, double def);

// Adds the date and time functions to the internal unit. Safe to call more
// than once: only the first call registers.
void RegisterTimeFunctions();
