// The memory limit of a script run or a compilation: a meter that counts the
// bytes the script's data holds (strings, the data stack, printed text) and
// ends the work with EScriptMemoryLimit when they would pass the limit.
#pragma once

#include <cstdint>

#include "tvsExceptions.h"

inline constexpr char16_t OutOfMemoryLimitMsg[] = u"Out of memory (limit %d MiB)";
inline constexpr int64_t DefaultMemoryLimitMiB = 128;
inline constexpr int64_t BytesPerMiB = int64_t{1024} * 1024;
// The largest limit hosts accept from their users (1 TiB).
inline constexpr int64_t MaxMemoryLimitMiB = int64_t{1024} * 1024;

// Not a script exception: a script cannot catch it and go on growing. It is
// reported where the run stopped, like the data stack's own limit.
TVS_DECLARE_EXCEPTION(EScriptMemoryLimit, EScriptStackException);

// Counts bytes against a limit. One meter belongs to one execution (or one
// compilation) and is used by the thread doing that work only.
//
// Code that knows the execution uses its meter directly; code that does
// not (a string growing deep inside a library routine) finds it as the
// thread's current meter, which the execution sets for as long as it runs.
// Whatever reserves bytes releases the same number when it frees them, and
// releases only what it reserved: a holder that found no meter when it
// reserved holds nothing to give back.
class TtvsMemoryMeter final {
public:
    // limitBytes 0 or less: no limit (the bytes are still counted).
    explicit TtvsMemoryMeter(int64_t limitBytes = 0) { SetLimit(limitBytes); }
    TtvsMemoryMeter(const TtvsMemoryMeter&) = delete;
    TtvsMemoryMeter& operator=(const TtvsMemoryMeter&) = delete;

    // The limit in bytes; 0 when there is none.
    int64_t Limit() const { return FLimit == NoLimit ? 0 : FLimit; }
    void SetLimit(int64_t limitBytes) { FLimit = limitBytes > 0 ? limitBytes : NoLimit; }
    int64_t Used() const { return FUsed; }
    // The most Used has been since the last Reset.
    int64_t Peak() const { return FPeak; }
    // A reservation has failed since the last Reset.
    bool LimitReached() const { return FLimitReached; }
    void Reset()
    {
        FUsed = FPeak = 0;
        FLimitReached = false;
    }

    // Counts bytes about to be taken. Beyond the limit nothing is counted and
    // EScriptMemoryLimit "Out of memory (limit N MiB)" is raised instead, so
    // the caller must reserve before it allocates.
    void Reserve(int64_t bytes)
    {
        const int64_t used = FUsed + bytes;
        if (used > FLimit) [[unlikely]]
            RaiseLimitReached();
        FUsed = used;
        if (used > FPeak)
            FPeak = used;
    }
    // Gives back bytes reserved before.
    void Release(int64_t bytes)
    {
        FUsed -= bytes;
        if (FUsed < 0) [[unlikely]]
            FUsed = 0;
    }

    // The meter of the work this thread is doing; nil when there is none.
    static TtvsMemoryMeter* Current() { return FCurrent; }

    // Makes a meter the thread's current one for a scope; the previous one
    // comes back at the end. A nil meter makes the scope unmetered.
    class TScope final {
    public:
        explicit TScope(TtvsMemoryMeter* meter) : FPrevious(FCurrent) { FCurrent = meter; }
        ~TScope() { FCurrent = FPrevious; }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TtvsMemoryMeter* FPrevious;
    };

private:
    static constexpr int64_t NoLimit = INT64_MAX / 2;
    [[noreturn]] void RaiseLimitReached();

    int64_t FLimit = NoLimit;
    int64_t FUsed = 0;
    int64_t FPeak = 0;
    bool FLimitReached = false;
    static inline thread_local TtvsMemoryMeter* FCurrent = nullptr;
};

// Bytes one holder (a data stack, an array's elements, a block of printed
// text) has counted against the thread's current meter. Resize to the bytes
// the holder now takes whenever its storage grows or shrinks; the rest is
// given back when the holder goes. A holder resized while no meter is
// current counts nothing.
class TtvsMeteredBytes final {
public:
    TtvsMeteredBytes() = default;
    ~TtvsMeteredBytes() { Resize(0); }
    TtvsMeteredBytes(const TtvsMeteredBytes&) = delete;
    TtvsMeteredBytes& operator=(const TtvsMeteredBytes&) = delete;

    int64_t Bytes() const { return FBytes; }
    // Raises EScriptMemoryLimit (and keeps the old count) when growing
    // would pass the limit.
    void Resize(int64_t bytes)
    {
        TtvsMemoryMeter* meter = TtvsMemoryMeter::Current();
        if (meter == nullptr) {
            // Nothing to count against; what was counted stays counted
            // until a meter is there to take it back.
            if (bytes == 0)
                FBytes = 0;
            return;
        }
        if (bytes > FBytes)
            meter->Reserve(bytes - FBytes);
        else
            meter->Release(FBytes - bytes);
        FBytes = bytes;
    }

private:
    int64_t FBytes = 0;
};
