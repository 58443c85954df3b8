#include "tvsGuardian.h"

#include <algorithm>

#include "tvsExprs.h"

TtvsGuardianThread& TtvsGuardianThread::Instance()
{
    // Created on first use and destroyed at exit, which stops and joins the
    // thread: no run is ever stopped by a guardian that is half torn down.
    static TtvsGuardianThread guardian;
    return guardian;
}

TtvsGuardianThread::TtvsGuardianThread() : FThread([this] { Execute(); })
{}

TtvsGuardianThread::~TtvsGuardianThread()
{
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
        FSignalled = true;
    }
    FWakeUp.notify_one();
    if (FThread.joinable())
        FThread.join();
}

void TtvsGuardianThread::GuardExecution(TtvsProgramExecution* exec, int64_t timeoutMs)
{
    const TtvsGuardedExecution entry{exec, TClock::now() + std::chrono::milliseconds(timeoutMs)};
    bool wake = true;
    {
        std::lock_guard lock(FLock);
        // Latest first; equal time-outs keep registration order ahead of the
        // new entry, so the earlier registration is stopped first.
        const auto pos =
            std::upper_bound(FList.begin(), FList.end(), entry,
                             [](const TtvsGuardedExecution& a, const TtvsGuardedExecution& b) {
                                 return a.TimeOutAt > b.TimeOutAt;
                             });
        // Only a time-out due before the thread's next wake-up needs it now;
        // waking it for every page request would cost a thread switch each.
        wake = entry.TimeOutAt < FWaitUntil;
        FList.insert(pos, entry);
        FSignalled = FSignalled || wake;
    }
    if (wake)
        FWakeUp.notify_one();
}

// The entry goes at once. Left in the list until its time-out passed, the
// withdrawn entries of a busy server would pile up (requests per second
// times the time-out) and make every registration shift them all. The
// thread looks at entries only under the lock, so none is in use here.
void TtvsGuardianThread::ForgetExecution(const TtvsProgramExecution* exec)
{
    std::lock_guard lock(FLock);
    const auto it = std::find_if(FList.begin(), FList.end(), [exec](const auto& entry) {
        return entry.Exec == exec;
    });
    if (it != FList.end())
        FList.erase(it);
}

size_t TtvsGuardianThread::PendingCount()
{
    std::lock_guard lock(FLock);
    return FList.size();
}

void TtvsGuardianThread::Execute()
{
    std::unique_lock lock(FLock);
    while (!FTerminated) {
        const auto now = TClock::now();
        bool pending = false;
        TClock::time_point wakeAt{};
        while (!FList.empty()) {
            const TtvsGuardedExecution& last = FList.back();
            if (last.Exec != nullptr && last.TimeOutAt > now) {
                pending = true;
                wakeAt = last.TimeOutAt;
                break;
            }
            // Stop only flips the run's state byte; it is safe under the lock,
            // and the lock is what keeps the execution alive here.
            if (last.Exec != nullptr)
                last.Exec->Stop();
            FList.pop_back();
        }
        const auto woken = [this] { return FSignalled; };
        FWaitUntil = pending ? wakeAt : TClock::time_point::max();
        if (pending)
            FWakeUp.wait_until(lock, wakeAt, woken);
        else
            FWakeUp.wait(lock, woken);
        FSignalled = false;
    }
}

void GuardExecution(TtvsProgramExecution* exec, int64_t timeoutMs)
{
    TtvsGuardianThread::Instance().GuardExecution(exec, timeoutMs);
}

void TtvsDefaultResult::AddString(const UnicodeString& text)
{
    // A kept text counts too, however often it is printed: the page is all
    // of it joined, and the host makes that text once the run is over.
    const auto bytes = static_cast<int64_t>(text.Length() * sizeof(char16_t));
    FMetered.Resize(FTextBytes + bytes);
    FTextBytes += bytes;
    if (text.Length() >= KeepLength)
        FKept.push_back({FTextBuilder.GetSize(), text});
    else
        FTextBuilder.WriteString(text);
}

void TtvsDefaultResult::Clear()
{
    FTextBuilder.Clear();
    FKept.clear();
    FTextBytes = 0;
    FMetered.Resize(0);
}

size_t TtvsDefaultResult::Length() const
{
    auto length = static_cast<size_t>(FTextBuilder.GetSize()) / sizeof(char16_t);
    for (const TKeptText& kept : FKept)
        length += kept.Text.Length();
    return length;
}

void TtvsDefaultResult::ForEachPiece(const std::function<void(std::u16string_view)>& visit) const
{
    // The kept texts go between the blocks' bytes at the places they were
    // printed.
    size_t next = 0;
    int64_t offset = 0;
    const auto visitKeptAt = [&](int64_t at) {
        for (; next < FKept.size() && FKept[next].At == at; ++next)
            visit(FKept[next].Text.View());
    };
    FTextBuilder.ForEachBlock([&](const unsigned char* data, int64_t used) {
        int64_t pos = 0;
        while (pos < used) {
            visitKeptAt(offset + pos);
            int64_t stop = used;
            if (next < FKept.size() && FKept[next].At < offset + used)
                stop = FKept[next].At - offset;
            visit(std::u16string_view(reinterpret_cast<const char16_t*>(data + pos),
                                      static_cast<size_t>(stop - pos) / sizeof(char16_t)));
            pos = stop;
        }
        offset += used;
    });
    visitKeptAt(offset);
}

UnicodeString TtvsDefaultResult::ToString() const
{
    if (FKept.empty())
        return FTextBuilder.ToString();
    UnicodeString text = UnicodeString::OfLength(Length());
    char16_t* out = text.Data();
    ForEachPiece([&out](std::u16string_view piece) {
        std::copy(piece.begin(), piece.end(), out);
        out += piece.size();
    });
    return text;
}

std::u16string TtvsDefaultResult::ToU16String() const
{
    if (FKept.empty())
        return FTextBuilder.ToU16String();
    std::u16string text;
    text.reserve(Length());
    ForEachPiece([&text](std::u16string_view piece) { text += piece; });
    return text;
}

void TtvsResultType::AddResultSymbols(TSymbolTable& /*table*/)
{}

std::unique_ptr<TtvsResult> TtvsResultType::CreateProgResult()
{
    return std::make_unique<TtvsDefaultResult>(this);
}

void TtvsDefaultResultType::AddResultSymbols(TSymbolTable& table)
{
    TtvsResultType::AddResultSymbols(table);
}

std::unique_ptr<TtvsResult> TtvsDefaultResultType::CreateProgResult()
{
    return std::make_unique<TtvsDefaultResult>(this);
}

namespace {
constexpr char16_t CrLf[] = u"\r\n";
}

void PrintToResult(TtvsProgramExecution& exec, const UnicodeString& text)
{
    exec.Result()->AddString(text);
}

void PrintLnToResult(TtvsProgramExecution& exec, const UnicodeString& text)
{
    TtvsResult* result = exec.Result();
    // One shared line break rather than a new string for every line.
    static const UnicodeString lineBreak(CrLf);
    result->AddString(text);
    result->AddString(lineBreak);
}
