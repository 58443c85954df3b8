/*
 * Tests the updater's logic without widgets: the progress arithmetic on its own, and
 * TUpdaterController driven through a recording view. Here the main-thread calls are a plain queue
 * that runs only when the test pumps it with PumpUntil or RunPendingFor, so every view update
 * happens on the test thread. Controller tests set server answers, press Next, pump until
 * Finished, and then check the status lines, captions, bar positions, the downloaded file and an
 * empty temporary folder. Failure cases use a 1-second stall time-out; the last two tests check
 * that destroying the controller, or the program's exit order, stops a running transfer.
 */
#include "uAutoUpdate.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "UpdaterTestSupport.h"

using namespace std::chrono_literals;

// Position is count × max / total and Percent is count × 100 / total, each rounded half to even: 2
// of 3 gives 6666.67 → 6667 and 66.67 → 67. Without a size, KBytes is whole kilobytes cut down:
// 5000 / 1024 = 4.88 → 4, 1023 → 0. A total of -1 or 0 both count as unknown.
TEST(uAutoUpdate, ProgressRoundsToNearestWithTiesToEven)
{
    const struct {
        int64_t count, total, max;
        TDownloadProgress expected;
    } cases[] = {
        {0, 1000, 10000, {true, 0, 0, 0}},
        {500, 1000, 10000, {true, 5000, 50, 0}},
        {1000, 1000, 10000, {true, 10000, 100, 0}},
        {1, 3, 10000, {true, 3333, 33, 0}},
        {2, 3, 10000, {true, 6667, 67, 0}},
        {1, 8, 4, {true, 0, 12, 0}},   // 0.5 goes down to 0, 12.5 to 12
        {3, 8, 4, {true, 2, 38, 0}},   // 1.5 goes up to 2, 37.5 to 38
        {5, 200, 10000, {true, 250, 2, 0}}, // 2.5 % is 2
        {7, 200, 10000, {true, 350, 4, 0}}, // 3.5 % is 4
        // No announced size: only the kilobytes so far.
        {5000, -1, 10000, {false, 0, 0, 4}},
        {1023, 0, 10000, {false, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Names the failing case, since the loop otherwise reports only the line.
        SCOPED_TRACE(testing::Message() << c.count << " of " << c.total);
        const TDownloadProgress progress = ComputeDownloadProgress(c.count, c.total, c.max);
        EXPECT_EQ(progress.SizeKnown, c.expected.SizeKnown);
        EXPECT_EQ(progress.Position, c.expected.Position);
        EXPECT_EQ(progress.Percent, c.expected.Percent);
        EXPECT_EQ(progress.KBytes, c.expected.KBytes);
    }
    EXPECT_EQ(DownloadProgressText({true, 5000, 50, 0}), "Downloading installer 50% complete.");
    EXPECT_EQ(DownloadProgressText({false, 0, 0, 42}), "Downloading installer: 42 KB");
}

namespace {

// An updater window without widgets over a scratch folder, downloading from
// the test server.
class uUpdaterController : public testing::Test {
protected:
    // The default 30 s keeps normal transfers from tripping the stall check; failure tests pass 1.
    TUpdaterSetup Setup(const std::string& target, long stallSeconds = 30)
    {
        THttpOptions http;
        http.StallSeconds = stallSeconds;
        return {Server.Base() + target, TempPath + "setup.run", Calls, http};
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(TempPath + name); }

    TUpdaterScratch Scratch;
    TTestHttpServer Server;
    std::shared_ptr<TMainThreadCalls> Calls = std::make_shared<TMainThreadCalls>();
    // Tests with one window share this view; the looping tests make a fresh view for each case.
    TRecordingUpdaterView View;
};

} // namespace

TEST_F(uUpdaterController, FirstPageClosesAtOnceAndRemembersTheBox)
{
    TUpdaterController window(View, Setup("setup.run"));
    EXPECT_FALSE(window.OnDownloadPage());
    // On the first page each close succeeds and Remind follows the argument of the latest close.
    EXPECT_TRUE(window.CloseQuery(true));
    EXPECT_TRUE(window.Remind());
    EXPECT_TRUE(window.CloseQuery(false));
    EXPECT_FALSE(window.Remind());
    // No request is made before Next is pressed.
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(uUpdaterController, CompleteDownloadWithAndWithoutSize)
{
    const std::string body(200000, 'i');
    Server.Answer("/with", TTestAnswer{.Body = body});
    Server.Answer("/without", TTestAnswer{.Body = body, .WithLength = false});
    const struct {
        const char* target;
        bool sizeKnown;
    } cases[] = {{"with", true}, {"without", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TRecordingUpdaterView view;
        TUpdaterController window(view, Setup(c.target));
        window.NextClick();
        EXPECT_TRUE(view.DownloadPage);
        EXPECT_EQ(view.CloseCaption, "&Cancel");
        ASSERT_TRUE(PumpUntil(*Calls, [&] { return window.Finished(); }));
        EXPECT_EQ(view.Status(), "Download complete.");
        EXPECT_EQ(view.CloseCaption, "&Finish");
        ASSERT_FALSE(view.Positions.empty());
        EXPECT_EQ(view.Positions.back(), UpdaterProgressMaximum);
        ASSERT_GE(view.Statuses.size(), 2u);
        // The last status is "Download complete.", so the one before it is the final progress
        // line.
        const std::string& lastProgress = view.Statuses[view.Statuses.size() - 2];
        if (c.sizeKnown) {
            EXPECT_EQ(lastProgress, "Downloading installer 100% complete.");
        } else {
            // The bar moved without a position, and the line counted
            // kilobytes instead of dividing by an unknown size.
            EXPECT_TRUE(view.BusySeen);
            EXPECT_EQ(lastProgress.rfind("Downloading installer: ", 0), 0u) << lastProgress;
            EXPECT_EQ(lastProgress.substr(lastProgress.size() - 3), " KB");
        }
        // The final SetProgress clears the busy state set for the unknown size.
        EXPECT_FALSE(view.Busy);
        EXPECT_EQ(ReadWholeFile(TempPath + "setup.run"), body);
        EXPECT_FALSE(Exists("setup.run.part"));
        // After the download the next close request closes the window.
        EXPECT_TRUE(window.CloseQuery(false));
        // Removed so the next case starts without the previous installer.
        std::filesystem::remove(TempPath + "setup.run");
    }
}

TEST_F(uUpdaterController, FirstCloseDuringTheTransferOnlyCancelsIt)
{
    Server.Answer("/slow", TTestAnswer{.Body = std::string(100000, 's'), .PieceBytes = 1000,
                                       .Pause = 30ms});
    TUpdaterController window(View, Setup("slow"));
    window.NextClick();
    // The first status line shows the transfer is under way before the close request.
    ASSERT_TRUE(PumpUntil(*Calls, [&] { return !View.Statuses.empty(); }));
    EXPECT_FALSE(window.CloseQuery(false));
    EXPECT_TRUE(window.Canceled());
    ASSERT_TRUE(PumpUntil(*Calls, [&] { return window.Finished(); }, 5s));
    EXPECT_EQ(View.Status(), "Download canceled.");
    EXPECT_EQ(View.CloseCaption, "&Close");
    EXPECT_TRUE(window.CloseQuery(false));
    // The thread removes what it had received once the transfer has stopped.
    EXPECT_TRUE(PumpUntil(*Calls, [&] { return Scratch.TempFiles().empty(); }, 5s));
}

TEST_F(uUpdaterController, FailedDownloadsSayWhyAndLeaveNoFile)
{
    const std::string body(50000, 'f');
    Server.Answer("/missing", TTestAnswer{.Status = 404, .Body = "not here"});
    // A 50000-byte body cut after 20000 bytes leaves 30000 bytes unreceived, which the failure
    // message must name.
    Server.Answer("/cut", TTestAnswer{.Body = body, .StopAfter = 20000});
    // Silent from the start: the client's speed check looks back a few
    // seconds, so a burst before the silence would only make the test slow.
    Server.Answer("/stall", TTestAnswer{.Body = body, .StopAfter = 0, .Hang = true});
    // Status 200 with no body still counts as a failure.
    Server.Answer("/empty", TTestAnswer{.Body = ""});
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"missing", "the server answered with HTTP status 404"},
        {"cut", "30000 bytes remaining"},
        {"stall", "Operation too slow"},
        {"empty", "the server sent an empty file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TRecordingUpdaterView view;
        // A 1 s stall time-out lets the stall case fail quickly.
        TUpdaterController window(view, Setup(c.target, 1));
        window.NextClick();
        ASSERT_TRUE(PumpUntil(*Calls, [&] { return window.Finished(); }));
        const std::string status = view.Status();
        // Every failure line starts the same way and ends in exactly one period, even when the
        // reason has its own.
        EXPECT_EQ(status.rfind("Download failed: ", 0), 0u) << status;
        EXPECT_NE(status.find(c.reason), std::string::npos) << status;
        EXPECT_EQ(status.back(), '.');
        EXPECT_EQ(status.find(".."), std::string::npos) << status;
        EXPECT_EQ(view.CloseCaption, "&Close");
        EXPECT_TRUE(window.CloseQuery(false));
        EXPECT_TRUE(Scratch.TempFiles().empty());
    }
}

TEST_F(uUpdaterController, AWindowThatGoesAwayStopsItsTransfer)
{
    Server.Answer("/slow", TTestAnswer{.Body = std::string(100000, 's'), .PieceBytes = 1000,
                                       .Pause = 30ms});
    {
        TUpdaterController window(View, Setup("slow"));
        window.NextClick();
        ASSERT_TRUE(PumpUntil(*Calls, [&] { return !View.Statuses.empty(); }));
    }
    const size_t shown = View.Statuses.size();
    // The transfer stops and cleans up without reporting to the window.
    EXPECT_TRUE(PumpUntil(*Calls, [&] { return Scratch.TempFiles().empty(); }, 5s));
    // Late calls get a chance to run; none may reach the view after its window is gone.
    Calls->RunPendingFor(50ms);
    EXPECT_EQ(View.Statuses.size(), shown);
}

TEST_F(uUpdaterController, ExitStopsARunningTransferWithoutWaitingForIt)
{
    // A server that goes silent: left alone, the transfer would wait for its
    // stall time-out.
    Server.Answer("/hang", TTestAnswer{.Body = std::string(100000, 'h'), .StopAfter = 2000,
                                       .Hang = true});
    TUpdaterController window(View, Setup("hang"));
    window.NextClick();
    ASSERT_TRUE(PumpUntil(*Calls, [&] { return !View.Statuses.empty(); }));
    // The order of the program's exit: the window's calls close, then the
    // registry stops every thread and waits for it.
    Calls->Close();
    const auto start = std::chrono::steady_clock::now();
    FreeRegisteredThreads();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(Scratch.TempFiles().empty());
}
