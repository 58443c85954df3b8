/*
 * Worker threads queue pointers to TCall records on their own stacks and wait on FChanged until
 * the main thread, nudged through FWakeUp, runs them in RunPending and marks them done. Exceptions
 * travel back as exception_ptr. Close stops further runs and releases waiters whose call has not
 * started.
 */
#include "uMainThreadCalls.h"

#include <algorithm>

void TMainThreadCalls::SetWakeUp(TWakeUp wakeUp)
{
    std::lock_guard<std::mutex> guard(FLock);
    FWakeUp = std::move(wakeUp);
}

bool TMainThreadCalls::Synchronize(const std::function<void()>& call)
{
    if (IsMainThread()) {
        if (Closed())
            return false;
        call();
        return true;
    }
    TCall entry;
    // entry lives on this stack; Synchronize returns only once entry is done or removed from
    // FPending.
    entry.Function = &call;
    std::unique_lock<std::mutex> lock(FLock);
    if (FClosed)
        return false;
    FPending.push_back(&entry);
    FChanged.notify_all();
    if (FWakeUp)
        FWakeUp();
    // A call that has started runs to its end even when the calls close
    // meanwhile: the main thread is inside it.
    FChanged.wait(lock, [&] { return entry.Done || (FClosed && !entry.Started); });
    if (!entry.Done) {
        // A closed queue still holds this pointer, which would dangle once this frame returns.
        FPending.erase(std::remove(FPending.begin(), FPending.end(), &entry), FPending.end());
        return false;
    }
    if (entry.Error)
        std::rethrow_exception(entry.Error);
    return true;
}

void TMainThreadCalls::RunPending()
{
    std::unique_lock<std::mutex> lock(FLock);
    while (!FClosed && !FPending.empty()) {
        TCall* entry = FPending.front();
        FPending.pop_front();
        entry->Started = true;
        // Unlocked so workers can queue more calls, and a nested event loop inside the call can
        // enter RunPending again.
        lock.unlock();
        std::exception_ptr error;
        try {
            (*entry->Function)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        entry->Error = error;
        entry->Done = true;
        FChanged.notify_all();
    }
}

bool TMainThreadCalls::RunPendingFor(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock<std::mutex> lock(FLock);
        if (!FChanged.wait_for(lock, timeout, [this] { return FClosed || !FPending.empty(); }))
            return false;
        if (FClosed)
            return false;
    }
    RunPending();
    return true;
}

void TMainThreadCalls::Close()
{
    std::lock_guard<std::mutex> guard(FLock);
    FClosed = true;
    FWakeUp = nullptr;
    FChanged.notify_all();
}

bool TMainThreadCalls::Closed()
{
    std::lock_guard<std::mutex> guard(FLock);
    return FClosed;
}
