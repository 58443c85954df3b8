/*
 * Tests TMainThreadCalls, which lets a worker thread run a function on the main thread and wait
 * for it. A worker's Synchronize queues the call, fires the wake-up hook and returns once the main
 * thread serves the call through PumpUntil or RunPending. An exception thrown by the call reaches
 * the worker. After Close, queued and later calls return false without running. On the test's own
 * thread a call runs at once.
 */
#include "uMainThreadCalls.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "UpdaterTestSupport.h"

using namespace std::chrono_literals;

TEST(uMainThreadCalls, WorkerCallsRunOnTheMainThreadAndWait)
{
    TMainThreadCalls calls;
    int wakeUps = 0;
    calls.SetWakeUp([&wakeUps] { ++wakeUps; });
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    bool answer = false;
    std::thread worker([&] {
        answer = calls.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    EXPECT_TRUE(PumpUntil(calls, [&] { return ranOn != std::thread::id(); }));
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(answer);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // One queued call fires the wake-up hook exactly once.
    EXPECT_EQ(wakeUps, 1);
}

TEST(uMainThreadCalls, AnErrorOfTheCallReachesTheWorker)
{
    TMainThreadCalls calls;
    std::string caught;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            calls.Synchronize([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    EXPECT_TRUE(PumpUntil(calls, [&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(caught, "from the main thread");
}

TEST(uMainThreadCalls, CloseReleasesWaitingWorkersWithoutRunningTheirCalls)
{
    TMainThreadCalls calls;
    std::atomic<bool> ran{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = calls.Synchronize([&] { ran = true; }) ? 1 : 0; });
    // Wait until the call is queued, without serving it.
    for (int i = 0; i < 500 && !calls.Closed(); ++i) {
        std::this_thread::sleep_for(2ms);
        if (i == 25)
            calls.Close();
    }
    worker.join();
    // Synchronize answers false when Close dropped the call unrun.
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(ran);

    // Later calls, from any thread, are refused at once.
    EXPECT_FALSE(calls.Synchronize([&] { ran = true; }));
    std::thread late([&] { answer = calls.Synchronize([&] { ran = true; }) ? 1 : 0; });
    late.join();
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(ran);
    calls.RunPending();
    EXPECT_FALSE(ran);
}

TEST(uMainThreadCalls, OnTheMainThreadACallRunsAtOnce)
{
    TMainThreadCalls calls;
    bool ran = false;
    EXPECT_TRUE(calls.Synchronize([&] { ran = true; }));
    EXPECT_TRUE(ran);
}
