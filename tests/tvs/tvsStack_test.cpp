/*
 * Checks TStack, the slot stack that scripts run on. It grows by whole chunks or by doubling,
 * stays under a byte limit, and charges its slots to the active memory meter. It releases held
 * values on Pop and Reset, and keeps a saved base pointer per lexical level so nested routines
 * reach their enclosing frame. It also offers typed reads, writes and in-place edits of slots.
 * Each test builds its own stack through Params, and it must push slots before writing them. A
 * routine call is Push for parameters, SwitchFrame, then Push for locals; leaving undoes these in
 * reverse order.
 */
#include "tvsStack.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tvsExceptions.h"

namespace {

// An object that tells when it dies, to see slots release what they hold.
class TProbe final : public TRefCountedObject {
public:
    // Keeps a reference to the caller's flag, so the flag must outlive the probe; each test
    // declares the flag before the stack or pointer that frees the probe.
    explicit TProbe(bool& destroyed) : FDestroyed(destroyed) {}
    ~TProbe() override { FDestroyed = true; }

private:
    bool& FDestroyed;
};

// With maxBytes 0 the stack has no byte limit of its own and caps at 2147483647 / 16 slots, as
// MaxSizeFollowsByteLimit expects. maxLevel 1 allows saved base pointers for levels 0 and 1 only.
TStackParameters Params(int32_t maxLevel = 1, int32_t chunk = 4096, int64_t maxBytes = 0)
{
    TStackParameters p;
    p.MaxLevel = maxLevel;
    p.ChunkSize = chunk;
    p.MaxByteSize = maxBytes;
    return p;
}

} // namespace

TEST(tvsStack, GrowsByWholeChunksUpToTheLimit)
{
    // Size is the push rounded up to a whole chunk, then held to the byte limit. For example,
    // chunk 100 and push 250 gives three chunks, 300. With 1600 bytes the limit is 100 slots, so
    // chunk 7 and push 99 rounds to 105 and is then held to 100.
    const struct {
        int32_t chunk;
        int64_t maxBytes;
        int32_t push;
        int32_t expectedSize;
    } cases[] = {
        {4096, 0, 10, 4096},
        {4096, 0, 4096, 8192}, // one more than asked rounds up to the next chunk
        {4096, 0, 4095, 4096},
        {100, 0, 250, 300},
        {4096, 1600, 100, 100}, // clamped to the 100-slot limit
        {7, 1600, 99, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chunk << " " << c.maxBytes << " " << c.push);
        TStack stack(Params(1, c.chunk, c.maxBytes));
        stack.Push(c.push);
        EXPECT_EQ(stack.StackPointer(), c.push);
        EXPECT_EQ(stack.Size(), c.expectedSize);
        // The topmost pushed slot is checked, so every slot a push creates starts empty.
        EXPECT_TRUE(stack.Slot(c.push - 1).IsEmpty());
    }
}

// A stack that grows a little at a time doubles: a deep one is copied a few
// times, not once per chunk. Its slots count against the running work's
// memory.
TEST(tvsStack, GrowsByDoublingAndCountsItsSlots)
{
    TtvsMemoryMeter meter;
    const TtvsMemoryMeter::TScope scope(&meter);
    // With chunk 16 and single-slot pushes, each growth doubles the size (16, 32, ... 1024) rather
    // than adding 16, so 1000 pushes copy the slots seven times.
    TStack stack(Params(1, 16));
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < 1000; ++i) {
        stack.Push(1);
        if (sizes.empty() || sizes.back() != stack.Size())
            sizes.push_back(stack.Size());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{16, 32, 64, 128, 256, 512, 1024}));
    EXPECT_EQ(meter.Used(), 1024 * static_cast<int64_t>(sizeof(Variant)));
    stack.Pop(1000);
    // Only after Reset does the meter drop back to zero, because Reset gives the slot storage back
    // as well as the values.
    stack.Reset();
    EXPECT_EQ(meter.Used(), 0);

    // The meter's limit stops growth before the stack's own does.
    TtvsMemoryMeter tight(100 * static_cast<int64_t>(sizeof(Variant)));
    const TtvsMemoryMeter::TScope tightScope(&tight);
    // The meter allows 100 slots. Push(50) takes one chunk of 64. The next Push(50) needs 100
    // slots, and doubling to 128 would pass the meter, so it raises and leaves the stack pointer
    // at 50.
    TStack small(Params(1, 64));
    small.Push(50);
    EXPECT_THROW(small.Push(50), EScriptMemoryLimit);
    EXPECT_EQ(small.StackPointer(), 50);
}

TEST(tvsStack, MaxSizeFollowsByteLimit)
{
    // 1600 bytes at sixteen bytes a slot give 100 slots. A zero or negative byte limit falls back
    // to the int32 cap divided by 16.
    EXPECT_EQ(TStack(Params(1, 4096, 1600)).MaxSize(), 100);
    EXPECT_EQ(TStack(Params(1, 4096, 0)).MaxSize(), 2147483647 / 16);
    EXPECT_EQ(TStack(Params(1, 4096, -5)).MaxSize(), 2147483647 / 16);
}

TEST(tvsStack, PushBeyondLimitRaisesAndKeepsTheStack)
{
    TStack stack(Params(1, 4096, 1600));
    stack.Push(60);
    stack.WriteIntValue(59, 7);
    try {
        // 60 + 41 = 101 passes the 100-slot limit. The throw must leave the stack pointer and slot
        // 59 as they were.
        stack.Push(41);
        FAIL() << "no exception";
    } catch (const EScriptStackException& e) {
        EXPECT_EQ(e.Message(), u"Maximal data size exceeded (100 Variants)");
        EXPECT_EQ(std::u16string(e.ClassName()), u"EScriptStackException");
    }
    EXPECT_EQ(stack.StackPointer(), 60);
    EXPECT_EQ(stack.ReadIntValue(59), 7);
    // 60 + 40 lands exactly on 100, which is allowed, and the size is held to 100 rather than
    // rounded up to a 4096 chunk.
    stack.Push(40); // exactly the limit is fine
    EXPECT_EQ(stack.Size(), 100);
}

TEST(tvsStack, ValuesSurviveGrowth)
{
    // A chunk of 4 makes the stack grow many times over 50 pushes, so every string must be carried
    // across each reallocation.
    TStack stack(Params(1, 4));
    for (int32_t i = 0; i < 50; ++i) {
        stack.Push(1);
        stack.WriteStrValue(i,
                            UnicodeString(std::u16string(1, static_cast<char16_t>(u'A' + i % 26))));
    }
    EXPECT_GE(stack.Size(), 50);
    for (int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(stack.ReadStrValue(i).View(),
                  std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
}

TEST(tvsStack, PopReleasesWhatSlotsHold)
{
    bool destroyed = false;
    TStack stack(Params());
    stack.Push(3);
    // The stack takes the newly created probe. Nothing else refers to it, so releasing the slot
    // destroys it.
    stack.WriteIntfValue(1, new TProbe(destroyed));
    stack.WriteStrValue(2, UnicodeString(u"text"));
    // Pops slots 1 and 2, the interface and the string, and leaves slot 0. Both popped slots must
    // read empty afterwards, not only the probe's.
    stack.Pop(2);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(stack.StackPointer(), 1);
    EXPECT_TRUE(stack.Slot(1).IsEmpty());
    EXPECT_TRUE(stack.Slot(2).IsEmpty());
}

TEST(tvsStack, ResetReleasesEverything)
{
    bool destroyed = false;
    TStack stack(Params());
    stack.Push(2);
    stack.WriteIntfValue(0, new TProbe(destroyed));
    // Reset also clears the base pointer and every saved base pointer up to MaxLevel, so a reused
    // stack starts with no frames.
    stack.Reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(stack.Size(), 0);
    EXPECT_EQ(stack.StackPointer(), 0);
    EXPECT_EQ(stack.BasePointer(), 0);
    EXPECT_EQ(stack.GetSavedBp(0), 0);
    EXPECT_EQ(stack.GetSavedBp(1), 0);
}

// The call protocol as the call nodes run it: main program (level 0)
// calls A (level 1), A calls its nested routine N (level 2), N calls A
// again. N reaches A's variables through the level-1 saved base pointer.
TEST(tvsStack, FramesGiveNestedRoutinesTheirEnclosingFrame)
{
    // MaxLevel 2 allows saved base pointers for levels 0 to 2, which this three-level call chain
    // needs.
    TStack stack(Params(2));
    stack.Push(3); // globals
    // Gives level 0, the main program, a saved base pointer of 0 before any call; PopSavedBp(0) at
    // the end balances it.
    stack.PushSavedBp(0, 0);

    // SwitchFrame(callerLevel) makes the current stack pointer the new base pointer and records
    // the caller's base pointer as level callerLevel's saved base pointer. It returns what that
    // level held before, which the matching leave must hand back.
    auto call = [&](int32_t callerLevel, int32_t paramSlots, int32_t locals) {
        stack.Push(paramSlots);
        const int32_t saved = stack.SwitchFrame(callerLevel);
        stack.Push(locals);
        return saved;
    };
    // Undoes call in reverse order. RestoreFrame puts back both the base pointer and the level's
    // saved value, so nested calls must leave innermost first.
    auto leave = [&](int32_t callerLevel, int32_t saved, int32_t paramSlots, int32_t locals) {
        stack.Pop(locals);
        stack.RestoreFrame(callerLevel, saved);
        stack.Pop(paramSlots);
    };

    // Globals take slots 0 to 2 and A's parameter takes slot 3. The frame starts at 4 with locals
    // in slots 4 and 5, so the parameter sits at frame offset -1.
    const int32_t savedMain = call(0, 1, 2); // A from the main program
    const int32_t frameA = stack.BasePointer();
    EXPECT_EQ(frameA, 4);
    EXPECT_EQ(stack.FrameSize(), 2);
    stack.WriteIntValue(frameA + 0, 11); // A's first local
    stack.WriteIntValue(frameA - 1, 99); // A's parameter (address -1)

    // N has no parameters, so its frame starts at slot 6. Level 1's saved base pointer is now A's
    // frame, 4, which lets N read A's local at offset 0 and A's parameter at offset -1.
    const int32_t savedA = call(1, 0, 1); // N from A's body (level 1)
    EXPECT_EQ(stack.GetSavedBp(1), frameA);
    EXPECT_EQ(stack.ReadIntValue(stack.GetSavedBp(1) + 0), 11);
    EXPECT_EQ(stack.ReadIntValue(stack.GetSavedBp(1) - 1), 99);

    // Calling A from N records N's frame as level 2. The inner call to N then overwrites level 1
    // with the inner A's frame until it returns.
    const int32_t savedN = call(2, 1, 2); // A again, from N's body (level 2)
    const int32_t frameA2 = stack.BasePointer();
    const int32_t savedA2 = call(1, 0, 1); // N from the inner A
    EXPECT_EQ(stack.GetSavedBp(1), frameA2);
    leave(1, savedA2, 0, 1);
    leave(2, savedN, 1, 2);
    // Restoring the inner A's call puts level 1 back to the outer A's frame, so N again sees the
    // right enclosing variables.
    EXPECT_EQ(stack.GetSavedBp(1), frameA); // back in N: A's frame again
    leave(1, savedA, 0, 1);
    EXPECT_EQ(stack.BasePointer(), frameA);
    leave(0, savedMain, 1, 2);
    EXPECT_EQ(stack.BasePointer(), 0);
    // Only the three globals remain after the outermost call returns.
    EXPECT_EQ(stack.StackPointer(), 3);
    stack.PopSavedBp(0);
    stack.Pop(3);
    EXPECT_EQ(stack.StackPointer(), 0);
}

TEST(tvsStack, LevelAboveMaxLevelIsAnAssertion)
{
    // Levels run from 0 to MaxLevel, here 1. Both 2 and -1 fail the level check in SwitchFrame and
    // GetSavedBp.
    TStack stack(Params(1));
    EXPECT_THROW(stack.SwitchFrame(2), EAssertionFailed);
    EXPECT_THROW(stack.GetSavedBp(2), EAssertionFailed);
    EXPECT_THROW(stack.GetSavedBp(-1), EAssertionFailed);
}

TEST(tvsStack, ChunkSizeMustBePositive)
{
    // A zero chunk size fails the constructor's check instead of producing a stack that cannot
    // grow.
    EXPECT_THROW(TStack(Params(1, 0)), EAssertionFailed);
}

TEST(tvsStack, InPlaceArithmetic)
{
    TStack stack(Params());
    stack.Push(3);
    stack.WriteIntValue(0, std::numeric_limits<int64_t>::max());
    // Adding 1 to the largest int64 wraps to the smallest without raising, and the stored value
    // changes too.
    EXPECT_EQ(stack.IncIntValue(0, 1), std::numeric_limits<int64_t>::min()); // wraps
    EXPECT_EQ(stack.ReadIntValue(0), std::numeric_limits<int64_t>::min());
    stack.WriteFloatValue(1, 1.5);
    EXPECT_EQ(stack.IncFloatValue(1, 2.0), 3.5);
    stack.WriteStrValue(2, UnicodeString(u"1"));
    // The typed increments require the slot to already hold that kind. A string or an integer is
    // not converted, so these fail an assertion.
    EXPECT_THROW(stack.IncIntValue(2, 1), EAssertionFailed);
    EXPECT_THROW(stack.IncFloatValue(0, 1), EAssertionFailed);
}

TEST(tvsStack, TypedReadsConvertOtherKinds)
{
    TStack stack(Params());
    stack.Push(3);
    stack.WriteBoolValue(0, true);
    stack.WriteIntValue(1, 42);
    EXPECT_EQ(stack.ReadStrValue(0).View(), u"True");
    EXPECT_EQ(stack.ReadStrValue(1).View(), u"42");
    EXPECT_TRUE(stack.ReadBoolValue(1));
    // Slot 2 was pushed but never written, so it is Unassigned and reads as a null interface. An
    // integer cannot be read as an interface.
    EXPECT_EQ(stack.ReadIntfValue(2), nullptr); // Unassigned gives nil
    EXPECT_THROW(stack.ReadIntfValue(1), EVariantTypeCastError);
}

TEST(tvsStack, SetStrChar)
{
    const struct {
        Variant start;
        int64_t index;
        bool expectedResult;
        std::u16string expectedText;
    } cases[] = {
        {Variant(u"abc"), 1, true, u"xbc"},
        {Variant(u"abc"), 3, true, u"abx"},  // the last character
        {Variant(u"abc"), 4, false, u"abc"}, // past the end: nothing changes
        {Variant(u""), 1, false, u""},
        {Variant(int64_t{123}), 2, true, u"1x3"}, // read as text, stored as a string
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index);
        TStack stack(Params());
        stack.Push(1);
        stack.WriteValue(0, c.start);
        EXPECT_EQ(stack.SetStrChar(0, c.index, u'x'), c.expectedResult);
        EXPECT_EQ(stack.Slot(0).ToString().View(), c.expectedText);
    }
}

TEST(tvsStack, SetStrCharLeavesSharedCopiesAlone)
{
    TStack stack(Params());
    stack.Push(1);
    const UnicodeString shared(u"abc");
    stack.WriteStrValue(0, shared);
    // The slot shares its buffer with the caller's copy, so the write must copy first and leave
    // the other owner's text unchanged.
    EXPECT_TRUE(stack.SetStrChar(0, 2, u'x'));
    EXPECT_EQ(shared.View(), u"abc");
    EXPECT_EQ(stack.ReadStrValue(0).View(), u"axc");
}

TEST(tvsStack, AppendStringValue)
{
    TStack stack(Params());
    stack.Push(3);
    const UnicodeString shared(u"ab");
    stack.WriteStrValue(0, shared);
    stack.AppendStringValue(0, u"cd");
    EXPECT_EQ(stack.ReadStrValue(0).View(), u"abcd");
    EXPECT_EQ(shared.View(), u"ab");
    stack.AppendStringValue(1, u"xy"); // Unassigned acts as ''
    EXPECT_EQ(stack.Slot(1).Type(), varUString);
    EXPECT_EQ(stack.ReadStrValue(1).View(), u"xy");
}

TEST(tvsStack, CopiesBetweenStackAndData)
{
    TStack stack(Params());
    stack.Push(6);
    for (int32_t i = 0; i < 3; ++i)
        stack.WriteIntValue(i, i + 1);
    // Copies slots 0 to 2 (values 1, 2, 3) into slots 3 to 5, so slot 5 holds 3.
    stack.CopyData(0, 3, 3);
    EXPECT_EQ(stack.ReadIntValue(5), 3);
    TData out(4);
    // Reads stack slots 1 to 3 (2, 3, 1) into out[1] to out[3]. out[0] is left untouched.
    stack.ReadData(1, 1, 3, out);
    EXPECT_TRUE(out[0].IsEmpty());
    EXPECT_EQ(out[3].VInt64(), 1);
    TData in{Variant(u"s"), Variant(2.5)};
    // Writes in[0] and in[1] into stack slots 4 and 5, replacing the integers copied there.
    stack.WriteData(0, 4, 2, in);
    EXPECT_EQ(stack.ReadStrValue(4).View(), u"s");
    EXPECT_EQ(stack.ReadFloatValue(5), 2.5);
}

TEST(tvsStack, SameDataComparesKindsThenValues)
{
    TProbe* none = nullptr;
    bool destroyed = false;
    // The probe stays alive for the whole loop because probe holds it. Two Variants that refer to
    // it compare by identity, and a Variant holding a null interface compares unequal to it.
    TRefPtr<TProbe> probe(new TProbe(destroyed));
    const struct {
        Variant a;
        Variant b;
        bool same;
    } cases[] = {
        {Variant(int64_t{1}), Variant(int64_t{1}), true},
        {Variant(int64_t{1}), Variant(1.0), false}, // kinds differ
        {Variant(1.0), Variant(1.0), true},
        {Variant(u"a"), Variant(u"A"), false},
        {Variant(u"a"), Variant(u"a"), true},
        {Variant(true), Variant(true), true},
        {Variant(probe), Variant(probe), true},
        {Variant(probe), Variant(none), false},
        {Variant(), Variant(), true},
        {Variant::Null(), Variant::Null(), true},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        // Compares the kind first, so integer 1 and float 1.0 differ. Strings compare
        // case-sensitively, and two Unassigned or two Null values count as the same.
        EXPECT_EQ(SameData(TData{c.a}, 0, TData{c.b}, 0, 1), c.same);
    }
}
