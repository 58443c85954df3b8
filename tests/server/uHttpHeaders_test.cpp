/*
 * Tests the HTTP header helpers: parsing and formatting of dates, entity tags and comma-separated
 * tag lists, and single byte ranges measured against a resource size. Each test runs a table of
 * cases through one function and checks the result. Dates are also checked both ways, by
 * formatting a time and parsing the text back.
 */
#include "uHttpHeaders.h"

#include <gtest/gtest.h>

TEST(uHttpHeaders, Dates)
{
    // 784111777 is Sun, 06 Nov 1994 08:49:37 GMT.
    const struct {
        std::string text;
        bool ok;
        std::time_t time;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", true, 784111777},
        {"Sun Nov  6 08:49:37 1994", true, 784111777},
        {" Sun, 06 Nov 1994 08:49:37 GMT ", true, 784111777},
        {"Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
        {"Sun, 06 Nov 1994 08:49:37 CET", false, 0},
        {"Sun, 06 Foo 1994 08:49:37 GMT", false, 0},
        {"Sun, 6 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 25:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:49:37 GMT; length=12", false, 0},
        {"yesterday", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The time starts at -1, which no case expects, so a parse that reports success without
        // writing the time fails the check.
        std::time_t time = -1;
        EXPECT_EQ(ParseHttpDate(c.text, time), c.ok);
        if (c.ok) {
            EXPECT_EQ(time, c.time);
        }
    }
    EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    std::time_t back = 0;
    // A round trip: a formatted time must parse back to the same second, here for a time well
    // after the 1994 example.
    ASSERT_TRUE(ParseHttpDate(FormatHttpDate(1700000000), back));
    EXPECT_EQ(back, 1700000000);
}

TEST(uHttpHeaders, EntityTags)
{
    // The tag is built from a size and a timespec of seconds and nanoseconds; each comparison
    // below changes exactly one of the three inputs by one.
    const std::string tag = MakeETag(1024, timespec{1700000000, 5});
    EXPECT_EQ(tag.front(), '"');
    EXPECT_EQ(tag.back(), '"');
    // Size and both parts of the time count.
    EXPECT_NE(tag, MakeETag(1025, timespec{1700000000, 5}));
    EXPECT_NE(tag, MakeETag(1024, timespec{1700000001, 5}));
    EXPECT_NE(tag, MakeETag(1024, timespec{1700000000, 6}));
    const struct {
        std::string list;
        bool match;
    } cases[] = {
        {tag, true},
        {"*", true},
        {" * ", true},
        {"W/" + tag, true},
        {"\"a\", " + tag, true},
        {"\"a\",W/" + tag + ",\"b\"", true},
        {"\"a\"", false},
        {"", false},
        {tag.substr(1, tag.size() - 2), false}, // without quotes
    };
    // A list matches when it holds the quoted tag, with or without a W/ prefix, or is "*" with any
    // spaces around it; the bare tag without quotes and the empty list do not match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(ETagListMatches(c.list, tag), c.match);
    }
}

// raPartial gives First and Length with the end cut to the size, so "bytes=90-200" of 100 gives 90
// and 10, and "bytes=-10" gives the last 10 bytes from 90; raUnsatisfiable comes when the start is
// at or past the size or the suffix is zero; raWhole covers malformed fields and lists of several
// ranges.
TEST(uHttpHeaders, ByteRanges)
{
    const struct {
        std::string field;
        int64_t size;
        TRangeAnswer answer;
        int64_t first, length;
    } cases[] = {
        {"bytes=0-9", 100, TRangeAnswer::raPartial, 0, 10},
        {"bytes=90-", 100, TRangeAnswer::raPartial, 90, 10},
        {"bytes=90-200", 100, TRangeAnswer::raPartial, 90, 10},
        {"bytes=-10", 100, TRangeAnswer::raPartial, 90, 10},
        {"bytes=-200", 100, TRangeAnswer::raPartial, 0, 100},
        {"Bytes = 5-5", 100, TRangeAnswer::raPartial, 5, 1},
        {"bytes=99-99", 100, TRangeAnswer::raPartial, 99, 1},
        {"bytes=0-99999999999999999999999", 100, TRangeAnswer::raPartial, 0, 100},
        {"bytes=100-", 100, TRangeAnswer::raUnsatisfiable, 0, 0},
        {"bytes=99999999999999999999999-", 100, TRangeAnswer::raUnsatisfiable, 0, 0},
        {"bytes=-0", 100, TRangeAnswer::raUnsatisfiable, 0, 0},
        {"bytes=0-", 0, TRangeAnswer::raUnsatisfiable, 0, 0},
        {"bytes=-5", 0, TRangeAnswer::raUnsatisfiable, 0, 0},
        {"bytes=9-0", 100, TRangeAnswer::raWhole, 0, 0},
        {"bytes=0-1,5-6", 100, TRangeAnswer::raWhole, 0, 0},
        {"bytes=a-b", 100, TRangeAnswer::raWhole, 0, 0},
        {"bytes=-", 100, TRangeAnswer::raWhole, 0, 0},
        {"bytes=1", 100, TRangeAnswer::raWhole, 0, 0},
        {"bytes=+1-2", 100, TRangeAnswer::raWhole, 0, 0},
        {"items=0-1", 100, TRangeAnswer::raWhole, 0, 0},
        {"0-1", 100, TRangeAnswer::raWhole, 0, 0},
        {"", 100, TRangeAnswer::raWhole, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field + " of " + std::to_string(c.size));
        THttpByteRange range;
        EXPECT_EQ(ParseByteRange(c.field, c.size, range), c.answer);
        // First and Length are checked only for raPartial, the one answer whose cases give them
        // values.
        if (c.answer == TRangeAnswer::raPartial) {
            EXPECT_EQ(range.First, c.first);
            EXPECT_EQ(range.Length, c.length);
        }
    }
}
