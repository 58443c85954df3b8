// Synchronous calls from worker threads into the main thread: the worker
// hands over a function and waits until the main thread has run it. Free of
// any GUI toolkit; the window supplies only the nudge that makes its event
// loop come back for the waiting calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TMainThreadCalls final {
public:
    // Asks the main thread to call RunPending soon. Called on any thread, with
    // the queue's lock held, so it must only post and never wait.
    using TWakeUp = std::function<void()>;

    // The thread that constructs the object is the main thread.
    TMainThreadCalls() : FMainThread(std::this_thread::get_id()) {}
    TMainThreadCalls(const TMainThreadCalls&) = delete;
    TMainThreadCalls& operator=(const TMainThreadCalls&) = delete;

    void SetWakeUp(TWakeUp wakeUp);
    bool IsMainThread() const { return std::this_thread::get_id() == FMainThread; }

    // Runs call on the main thread and returns when it has ended; an exception
    // from call is raised again here. On the main thread itself call runs at
    // once. Answers false, without having run call, once the calls are closed:
    // the window that would answer is gone.
    bool Synchronize(const std::function<void()>& call);

    // Main thread: runs every call that is waiting, oldest first. A call may
    // itself run a nested event loop that comes back here.
    void RunPending();
    // Main thread, for loops without an event loop of their own (tests): waits
    // up to timeout for a call to arrive, then runs what is waiting. Answers
    // whether anything ran.
    bool RunPendingFor(std::chrono::milliseconds timeout);

    // Main thread: from now on no call runs; workers waiting for a call that
    // has not started go on with false.
    void Close();
    bool Closed();

private:
    struct TCall {
        const std::function<void()>* Function = nullptr;
        bool Started = false;
        bool Done = false;
        std::exception_ptr Error;
    };

    std::thread::id FMainThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TCall*> FPending;
    bool FClosed = false;
    TWakeUp FWakeUp;
};
