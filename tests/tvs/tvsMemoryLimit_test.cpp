/*
 * Checks the memory meter that scripts are charged against, and the string and byte holders that
 * report to it. Reserve adds to Used, or throws EScriptMemoryLimit and adds nothing when the total
 * would pass a nonzero limit. Release lowers Used no further than zero, Peak keeps the high mark,
 * and Reset clears the count. A TScope makes one meter current while it lives and restores the one
 * before it. UnicodeString and TtvsMeteredBytes charge or refund only the meter that is current at
 * that moment.
 */
#include "tvsMemoryLimit.h"

#include <string>

#include <gtest/gtest.h>

#include "tvsVariant.h"

namespace {

// Returns the message of the EScriptMemoryLimit that Reserve throws, or "(no error)" when the
// reservation goes through, so an unexpected success fails the string comparison instead of
// passing silently.
std::u16string LimitMessage(TtvsMemoryMeter& meter, int64_t bytes)
{
    try {
        meter.Reserve(bytes);
    } catch (const EScriptMemoryLimit& e) {
        return e.Message();
    }
    return u"(no error)";
}

} // namespace

TEST(tvsMemoryLimit, ReservationsPastTheLimitFailAndCountNothing)
{
    TtvsMemoryMeter meter(4 * BytesPerMiB);
    meter.Reserve(3 * BytesPerMiB);
    // 3 MiB are held, and 1 MiB + 1 byte more would make 4 MiB + 1 against a 4 MiB limit, so the
    // reservation fails and Used stays at 3 MiB.
    EXPECT_EQ(LimitMessage(meter, BytesPerMiB + 1), u"Out of memory (limit 4 MiB)");
    EXPECT_TRUE(meter.LimitReached());
    EXPECT_EQ(meter.Used(), 3 * BytesPerMiB);
    meter.Reserve(BytesPerMiB); // exactly the limit is allowed
    meter.Release(2 * BytesPerMiB);
    EXPECT_EQ(meter.Used(), 2 * BytesPerMiB);
    // Peak keeps the 4 MiB high mark even after Used falls back to 2 MiB.
    EXPECT_EQ(meter.Peak(), 4 * BytesPerMiB);
    // Reset clears both the count and the LimitReached flag.
    meter.Reset();
    EXPECT_EQ(meter.Used(), 0);
    EXPECT_FALSE(meter.LimitReached());

    // The error is a stack error to the engine: no script handler takes it.
    TtvsMemoryMeter small(1000);
    // Catching the base EScriptStackException while ClassName still reads EScriptMemoryLimit shows
    // that the limit error is thrown as that derived type.
    try {
        small.Reserve(1001);
        FAIL() << "no exception";
    } catch (const EScriptStackException& e) {
        // A 1000-byte limit is shown as 1 MiB in the message.
        EXPECT_EQ(e.Message(), u"Out of memory (limit 1 MiB)");
        EXPECT_EQ(std::u16string(e.ClassName()), u"EScriptMemoryLimit");
    }
}

TEST(tvsMemoryLimit, NoLimitStillCounts)
{
    // A limit of 0 means no limit: a reservation of 2^40 bytes succeeds and is still counted.
    TtvsMemoryMeter meter(0);
    meter.Reserve(int64_t{1} << 40);
    EXPECT_EQ(meter.Used(), int64_t{1} << 40);
    EXPECT_EQ(meter.Limit(), 0);
    meter.Release(int64_t{1} << 41); // never below nothing
    EXPECT_EQ(meter.Used(), 0);
}

TEST(tvsMemoryLimit, ScopesNestAndRestore)
{
    TtvsMemoryMeter outer;
    TtvsMemoryMeter inner;
    // With no scope open, no meter is current.
    EXPECT_EQ(TtvsMemoryMeter::Current(), nullptr);
    {
        const TtvsMemoryMeter::TScope a(&outer);
        EXPECT_EQ(TtvsMemoryMeter::Current(), &outer);
        {
            const TtvsMemoryMeter::TScope b(&inner);
            EXPECT_EQ(TtvsMemoryMeter::Current(), &inner);
            // A scope given nullptr hides the outer meter until it closes; scopes close in reverse
            // order, each restoring the meter it replaced.
            const TtvsMemoryMeter::TScope none(nullptr);
            EXPECT_EQ(TtvsMemoryMeter::Current(), nullptr);
        }
        EXPECT_EQ(TtvsMemoryMeter::Current(), &outer);
    }
    EXPECT_EQ(TtvsMemoryMeter::Current(), nullptr);
}

TEST(tvsMemoryLimit, StringsCountWhileTheirMeterIsCurrent)
{
    TtvsMemoryMeter meter;
    UnicodeString before(u"made before the meter");
    {
        const TtvsMemoryMeter::TScope scope(&meter);
        // 1000 UTF-16 units take 2000 bytes, so Used must be at least that much.
        UnicodeString text(std::u16string(1000, u'x'));
        const int64_t one = meter.Used();
        EXPECT_GE(one, 2000);
        UnicodeString shared = text; // a reference, not a copy
        EXPECT_EQ(meter.Used(), one);
        text.Append(u"0123456789");
        EXPECT_GE(meter.Used(), 2 * one); // copy-on-write: now two strings
        shared.Clear();
        text.Clear();
        EXPECT_EQ(meter.Used(), 0);
        // A string made outside gives back nothing it never counted...
        UnicodeString copy = before;
        copy.Clear();
        EXPECT_EQ(meter.Used(), 0);
        // ...and counts whole once it grows under the meter.
        before.Append(u"!");
        // The grown string is 22 units, or 44 bytes, so at least 40 are counted: the new buffer is
        // charged in full although the old one never was.
        EXPECT_GE(meter.Used(), 40);
        before.Clear();
        // Clearing it now gives everything back, since the meter counted its whole buffer.
        EXPECT_EQ(meter.Used(), 0);
    }
    // Freed with no meter current: nothing to give back to.
    const TtvsMemoryMeter::TScope scope(&meter);
    UnicodeString text(u"counted");
    const int64_t counted = meter.Used();
    {
        const TtvsMemoryMeter::TScope none(nullptr);
        text.Clear();
    }
    EXPECT_EQ(meter.Used(), counted);
}

// Appends keep room ahead; the meter sees that room, and gets all of it back.
TEST(tvsMemoryLimit, AStringGrownPieceByPieceCountsWhatItHolds)
{
    TtvsMemoryMeter meter;
    const TtvsMemoryMeter::TScope scope(&meter);
    UnicodeString text;
    std::u16string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::u16string piece(static_cast<size_t>(i % 7), static_cast<char16_t>(u'a' + i % 26));
        text.Append(piece);
        expected += piece;
        const auto bytes = static_cast<int64_t>(expected.size() * sizeof(char16_t));
        ASSERT_GE(meter.Used(), bytes);
        // The count may run up to a quarter over the text plus 64 bytes for room kept ahead; e.g.
        // 4000 bytes of text allow Used between 4000 and 5064.
        ASSERT_LE(meter.Used(), bytes + bytes / 4 + 64);
    }
    EXPECT_EQ(text.View(), expected);
    UnicodeString shared = text;
    text.Append(u"!"); // shared: a copy, exact again
    EXPECT_EQ(shared.View(), expected);
    text.Clear();
    shared.Clear();
    // Both buffers, the grown one and the exact copy, are given back in full.
    EXPECT_EQ(meter.Used(), 0);
}

TEST(tvsMemoryLimit, AStringPastTheLimitIsNotMade)
{
    TtvsMemoryMeter meter(1000);
    const TtvsMemoryMeter::TScope scope(&meter);
    UnicodeString text(std::u16string(400, u'a'));
    // 400 units take 800 of the 1000 bytes; appending 100 more units is expected to throw.
    EXPECT_THROW(text.Append(std::u16string(100, u'b')), EScriptMemoryLimit);
    EXPECT_EQ(text.Length(), 400u); // unchanged
    // 600 units need 1200 bytes, over the limit even for a new string alone.
    EXPECT_THROW(UnicodeString(std::u16string(600, u'c')), EScriptMemoryLimit);
}

TEST(tvsMemoryLimit, MeteredBytesFollowTheirHolder)
{
    TtvsMemoryMeter meter(1000);
    const TtvsMemoryMeter::TScope scope(&meter);
    {
        TtvsMeteredBytes held;
        held.Resize(600);
        held.Resize(800);
        // Only the current size is counted: growing from 600 to 800 bytes leaves Used at 800, not
        // 1400.
        EXPECT_EQ(meter.Used(), 800);
        // 1200 bytes exceed the 1000-byte limit, and the holder keeps its 800 bytes.
        EXPECT_THROW(held.Resize(1200), EScriptMemoryLimit);
        EXPECT_EQ(held.Bytes(), 800);
        held.Resize(100);
        EXPECT_EQ(meter.Used(), 100);
    }
    // Destroying the holder gives back its last 100 bytes.
    EXPECT_EQ(meter.Used(), 0);
    // Resized while no meter is current: nothing is counted, nothing given back.
    TtvsMeteredBytes unmetered;
    {
        const TtvsMemoryMeter::TScope none(nullptr);
        unmetered.Resize(500);
    }
    EXPECT_EQ(unmetered.Bytes(), 0);
}
