/*
 * Drives TMainController through a recording fake of IMainView over a scratch profile, with its
 * settings held in a TThreadSettMngr on the profile's settings file. StartClick toggles the
 * server: it saves the options, starts the server and reports the state and real port to the view,
 * and on the next click it stops the server. Server log lines wait in the controller until
 * TakeLogLines is called, and the view only gets LogLinesPending nudges. Other tests cover the
 * folder choosers, the help links, update checks made through a TUpdateChecker, and the static
 * balloon text and time-out clamp.
 */
#include "uMainController.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "UpdaterTestSupport.h"
#include "uGlobals.h"
#include "uServices.h"
#include "uSettings.h"

namespace fs = std::filesystem;

namespace {

// Records what the controller asks of its window. Log lines are never taken
// here on their own: the tests take them when they choose, the way a busy
// window thread would.
class TFakeView final : public IMainView {
public:
    // Each call appends the state, so a test sees the whole sequence of starts and stops.
    void ShowServerState(bool active, uint16_t port) override
    {
        States.push_back(active);
        LastPort = port;
    }
    // Atomic, so a nudge from a server thread and the test's read of the count do not race; nudges
    // are only counted, never answered.
    void LogLinesPending() override { ++Pending; }
    void ShowError(const std::string& message) override { Errors.push_back(message); }
    // Records the title and start folder and returns the preset answer; an empty ChooserAnswer
    // acts as a cancelled dialog.
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& start) override
    {
        ChooserTitle = title;
        ChooserStart = start;
        return ChooserAnswer;
    }
    void OpenLink(const std::string& url) override { Links.push_back(url); }

    std::vector<bool> States;
    uint16_t LastPort = 0;
    std::atomic<int> Pending{0};
    std::vector<std::string> Errors;
    std::string ChooserTitle;
    std::string ChooserStart;
    std::optional<std::string> ChooserAnswer;
    std::vector<std::string> Links;
};

// A controller over a fresh profile: its own data and documents folders.
class uMainController : public testing::Test {
protected:
    void SetUp() override
    {
        // FScratch is built before SetUp runs, so these folders and SettingsFilePath all lie
        // inside its profile.
        InitAppFolders();
        CreateAppFolders();
        FSettings = std::make_unique<TThreadSettMngr>(SettingsFilePath());
    }
    void TearDown() override
    {
        // The controller goes first because it holds a reference to *FSettings.
        FController.reset();
        FSettings.reset();
    }

    // The controller is built on demand, so a test can write stored settings before the controller
    // reads them.
    TMainController& Create()
    {
        FController = std::make_unique<TMainController>(*FSettings, FView);
        return *FController;
    }

    // A public root holding one file, and the logs folder beside it.
    void UsePublicRoot(TMainController& controller)
    {
        WriteFile(FScratch.Path("site/hello.txt"), "Hello from Tervalo");
        controller.Options().DocRoot = FScratch.Path("site/");
        controller.Options().LogsPath = FScratch.Path("logs/");
        controller.Options().Port = 0; // the system picks a free port
    }

    // True when any line holds part.
    static bool Contains(const std::vector<std::string>& lines, const std::string& part)
    {
        for (const auto& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    TScratch FScratch;
    TFakeView FView;
    std::unique_ptr<TThreadSettMngr> FSettings;
    std::unique_ptr<TMainController> FController;
};

} // namespace

TEST_F(uMainController, FirstStartUsesTheDefaultsAndCreatesTheFolders)
{
    TMainController& controller = Create();
    const std::string docs = FScratch.Path("docs/Tervalo/");
    EXPECT_EQ(controller.Options().Port, 80);
    EXPECT_EQ(controller.Options().DocRoot, docs + "public_html/");
    EXPECT_EQ(controller.Options().LogsPath, docs + "logs/");
    EXPECT_EQ(controller.Options().Timeout, 10000);
    EXPECT_FALSE(controller.Options().ShowErrors);
    EXPECT_TRUE(controller.Options().PageCache);
    EXPECT_TRUE(fs::is_directory(docs + "public_html/"));
    EXPECT_TRUE(fs::is_directory(docs + "logs/"));
    EXPECT_TRUE(fs::is_directory(FScratch.Path("data/Tervalo/Temp/")));
    EXPECT_FALSE(fs::exists(SettingsFilePath())) << "nothing is saved before the first start";
    EXPECT_FALSE(controller.Active());
}

TEST_F(uMainController, StoredOptionsFillTheFields)
{
    // These are written under the manager's lock before the controller exists, so its construction
    // reads them.
    FSettings->ExecLocked([this](TSettMngr& sett) {
        sett.Write("Server", "Port", 8181);
        sett.Write("Server", "Root", FScratch.Path("mine/"));
        sett.Write("Server", "Logs", FScratch.Path("mylogs/"));
        sett.Write("Server", "ShowErrors", true);
        sett.Write("Server", "PageCache", false);
        sett.Write("Server", "MemoryLimit", 64);
    });
    TMainController& controller = Create();
    EXPECT_EQ(controller.Options().Port, 8181);
    EXPECT_EQ(controller.Options().MemoryLimit, 64);
    EXPECT_TRUE(controller.Options().ShowErrors);
    EXPECT_FALSE(controller.Options().PageCache);
    EXPECT_EQ(controller.Options().DocRoot, FScratch.Path("mine/"));
    EXPECT_EQ(controller.Options().LogsPath, FScratch.Path("mylogs/"));
    // The stored logs folder is created at construction, just as the default ones are.
    EXPECT_TRUE(fs::is_directory(FScratch.Path("mylogs/")));
}

TEST_F(uMainController, EmptyPublicRootSavesTheOptionsAndStartsNothing)
{
    TMainController& controller = Create();
    // With an empty root, StartClick saves the options and stops there: it shows no error and no
    // state change, but the port still reaches the settings file.
    controller.Options().DocRoot.clear();
    controller.Options().Port = 8282;
    controller.StartClick();
    EXPECT_FALSE(controller.Active());
    EXPECT_TRUE(FView.Errors.empty());
    EXPECT_TRUE(FView.States.empty());
    TSettMngr saved(SettingsFilePath());
    // The third argument of Read is the default for a missing key, so getting 8282 proves the
    // save.
    EXPECT_EQ(saved.Read("Server", "Port", 80), 8282);
}

TEST_F(uMainController, StartServesFilesAndStopEndsIt)
{
    TMainController& controller = Create();
    UsePublicRoot(controller);
    controller.Options().Timeout = 5000;
    // The first StartClick starts the server; the same call made again stops it.
    controller.StartClick();
    ASSERT_TRUE(FView.Errors.empty()) << FView.Errors.front();
    ASSERT_TRUE(controller.Active());
    ASSERT_EQ(FView.States, std::vector<bool>{true});
    const uint16_t port = controller.ListeningPort();
    EXPECT_NE(port, 0);
    EXPECT_EQ(FView.LastPort, port);

    const std::string answer = HttpGet(port, "/hello.txt");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Hello from Tervalo"), std::string::npos) << answer;

    // The second click stops the server, which adds false to the states.
    controller.StartClick();
    EXPECT_FALSE(controller.Active());
    EXPECT_EQ(FView.States, (std::vector<bool>{true, false}));
    const std::vector<std::string> lines = controller.TakeLogLines();
    // There are exactly two lines, the started line first and the stopped line last.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("] - Started server on port "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("] - Stopped server"), std::string::npos) << lines[1];

    // The options of the start were saved; the time-out never is.
    TSettMngr saved(SettingsFilePath());
    // Port 0 is saved as it was given, not as the port the system picked.
    EXPECT_EQ(saved.Read("Server", "Port", 80), 0);
    EXPECT_EQ(saved.Read("Server", "Root", ""), FScratch.Path("site/"));
    EXPECT_EQ(saved.Read("Server", "Logs", ""), FScratch.Path("logs/"));
    // The settings file text never contains 5000, so the time-out was not written.
    EXPECT_EQ(ReadFile(SettingsFilePath()).find("5000"), std::string::npos);
}

// The error display is saved with the other options and switched on in the
// server at the start, for requests from this machine.
TEST_F(uMainController, ShowErrorsIsSavedAndReachesTheServer)
{
    TMainController& controller = Create();
    UsePublicRoot(controller);
    WriteFile(FScratch.Path("site/bad.dsp"), "<p>x</p> <?dsp x := ; ?>");
    // Each pass starts the server, makes a request and stops it with the second StartClick, and
    // then reads the saved value.
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show);
        controller.Options().ShowErrors = show;
        controller.StartClick();
        ASSERT_TRUE(controller.Active());
        const std::string answer = HttpGet(controller.ListeningPort(), "/bad.dsp");
        EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << answer;
        // The message is HTML-escaped, so its quotes appear as &quot;.
        EXPECT_EQ(answer.find("Unknown name &quot;x&quot; [line: 1, column: 16]") != std::string::npos,
                  show)
            << answer;
        controller.StartClick();
        // The default !show makes a missing key fail the check.
        EXPECT_EQ(TSettMngr(SettingsFilePath()).Read("Server", "ShowErrors", !show), show);
    }
}

// Kept pages are compiled once, so their compile errors are logged once;
// without the cache every request compiles and logs again.
TEST_F(uMainController, PageCacheIsSavedAndReachesTheServer)
{
    TMainController& controller = Create();
    UsePublicRoot(controller);
    WriteFile(FScratch.Path("site/bad.dsp"), "<?dsp x := ; ?>");
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        controller.Options().PageCache = keep;
        controller.StartClick();
        ASSERT_TRUE(controller.Active());
        for (int i = 0; i < 2; ++i)
            HttpGet(controller.ListeningPort(), "/bad.dsp");
        controller.StartClick();
        int logged = 0;
        // One compile error line is counted for each compilation in this run's lines.
        for (const std::string& line : controller.TakeLogLines())
            logged += line.find("Compile error in ") != std::string::npos ? 1 : 0;
        // The page has one error: one line per compilation.
        EXPECT_EQ(logged, keep ? 1 : 2);
        EXPECT_EQ(TSettMngr(SettingsFilePath()).Read("Server", "PageCache", !keep), keep);
    }
}

// The limit in the window is saved and is what the pages run under.
TEST_F(uMainController, MemoryLimitIsSavedAndReachesTheServer)
{
    TMainController& controller = Create();
    EXPECT_EQ(controller.Options().MemoryLimit, 128);
    UsePublicRoot(controller);
    // The string doubles from one character until it holds at least 4000000, so the last step
    // makes 2^22 = 4194304 characters. Under a limit of 1 the page stops before printing and the
    // body is empty, while 0 lets it finish just as 128 does.
    WriteFile(FScratch.Path("site/grow.dsp"),
              "<?dsp var s := 'x'; while Length(s) < 4000000 do s := s + s; Print('done'); ?>");
    const struct {
        int limit;
        const char* body;
    } cases[] = {{1, ""}, {0, "done\r\n"}, {128, "done\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        controller.Options().MemoryLimit = c.limit;
        controller.StartClick();
        ASSERT_TRUE(controller.Active());
        const std::string answer = HttpGet(controller.ListeningPort(), "/grow.dsp");
        const std::string tail = std::string("\r\n\r\n") + c.body;
        // The size check comes first so compare never throws. The answer must end with the blank
        // line and then exactly the expected body.
        EXPECT_TRUE(answer.size() >= tail.size()
                    && answer.compare(answer.size() - tail.size(), tail.size(), tail) == 0)
            << answer;
        controller.StartClick();
        // The default -1 makes a missing key fail.
        EXPECT_EQ(TSettMngr(SettingsFilePath()).Read("Server", "MemoryLimit", -1), c.limit);
    }
}

TEST_F(uMainController, PortInUseShowsTheErrorAndStaysStopped)
{
    TPortBlocker blocker;
    ASSERT_NE(blocker.Port(), 0);
    TMainController& controller = Create();
    UsePublicRoot(controller);
    // A port held by the blocker makes the start fail.
    controller.Options().Port = blocker.Port();
    controller.StartClick();
    EXPECT_FALSE(controller.Active());
    // Exactly one message reaches the view, no state is shown and no started line is logged.
    ASSERT_EQ(FView.Errors.size(), 1u);
    EXPECT_FALSE(FView.Errors[0].empty());
    EXPECT_TRUE(FView.States.empty());
    EXPECT_FALSE(Contains(controller.TakeLogLines(), "Started server"));
}

TEST_F(uMainController, StopWhileWorkersLogNeverWaitsForTheWindow)
{
    TMainController& controller = Create();
    UsePublicRoot(controller);
    controller.StartClick();
    ASSERT_TRUE(controller.Active());
    const uint16_t port = controller.ListeningPort();

    // Clients keep asking for missing files, so workers log all the time.
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    // Eight clients each ask for up to 200 missing files. Each stops early on the stop flag or on
    // an empty answer once the server is gone.
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < 200 && !stop; ++i) {
                if (HttpGet(port, "/missing-" + std::to_string(c) + "-" + std::to_string(i))
                        .empty())
                    break;
                ++answered;
            }
        });
    // Waits until 40 answers have arrived or about two seconds have passed, so workers are logging
    // when the stop begins.
    for (int i = 0; i < 2000 && answered < 40; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Nobody takes the lines while the stop runs: the window's thread is the
    // one stopping. The stop must still come back.
    controller.StartClick();
    // Set only after StartClick returns, so clients keep sending requests during the whole stop.
    stop = true;
    for (auto& client : clients)
        client.join();
    EXPECT_FALSE(controller.Active());

    const std::vector<std::string> lines = controller.TakeLogLines();
    // At least a started line, one missing-file line and the stopped line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(Contains(lines, "Could not find file"));
    EXPECT_NE(lines.back().find("Stopped server"), std::string::npos) << lines.back();
    // One nudge per batch, not one per line.
    EXPECT_GE(FView.Pending, 1);
    // Fewer nudges than lines shows that they come once per batch.
    EXPECT_LT(FView.Pending, static_cast<int>(lines.size()));
}

TEST_F(uMainController, FolderButtonsPutTheChosenFolderInTheField)
{
    TMainController& controller = Create();
    const std::string before = controller.Options().DocRoot;

    // An empty answer leaves the field as it was.
    FView.ChooserAnswer.reset();
    controller.DocRootButtonClick();
    EXPECT_EQ(FView.ChooserTitle, "Select a public root folder for your server.");
    EXPECT_EQ(FView.ChooserStart, before);
    EXPECT_EQ(controller.Options().DocRoot, before) << "cancel changes nothing";

    FView.ChooserAnswer = FScratch.Path("chosen/www");
    controller.DocRootButtonClick();
    // The chosen folder gets a trailing slash and is created on disk.
    EXPECT_EQ(controller.Options().DocRoot, FScratch.Path("chosen/www/"));
    EXPECT_TRUE(fs::is_directory(FScratch.Path("chosen/www")));

    FView.ChooserAnswer = FScratch.Path("chosen/logs/");
    controller.LogsPathButtonClick();
    EXPECT_EQ(FView.ChooserTitle, "Select a logs folder for your server.");
    EXPECT_EQ(controller.Options().LogsPath, FScratch.Path("chosen/logs/"));
    EXPECT_TRUE(fs::is_directory(FScratch.Path("chosen/logs")));
}

TEST_F(uMainController, HelpLinksOpenTheRedirectPages)
{
    TMainController& controller = Create();
    controller.SupportClick();
    controller.ReportBugClick();
    controller.CheckUpdateClick();
    // CheckUpdateClick opens no link, so only two are recorded, in click order.
    ASSERT_EQ(FView.Links.size(), 2u);
    EXPECT_TRUE(FView.Links[0].ends_with("redirect.php?name=tervalo_support")) << FView.Links[0];
    EXPECT_TRUE(FView.Links[1].ends_with("redirect.php?name=tervalo_bugs")) << FView.Links[1];
}

TEST_F(uMainController, ChecksQuietlyAtCreationAndForcedOnRequest)
{
    // A version the user asked not to hear of: only the forced check from
    // "Check For Updates" offers it.
    TTestHttpServer server;
    // The test service answers with a fixed offer; NoAsk names its version, so the quiet check at
    // creation stays silent.
    UseTestUpdateService(*FSettings, server, "1|2.0|x");
    FSettings->Write("Updater", "NoAsk", "2.0");
    // calls queues work for the main thread; PumpUntil runs that work until the condition holds or
    // the time runs out.
    auto calls = std::make_shared<TMainThreadCalls>();
    TScriptedShell shell;
    shell.User = CloseAtOnce(false);
    TUpdateChecker checker(*FSettings, shell, calls);

    // Passing the checker makes creation start a quiet check, which is the server's first request.
    FController = std::make_unique<TMainController>(*FSettings, FView, &checker);
    ASSERT_TRUE(PumpUntil(*calls, [&] { return server.Requests().size() == 1; }));
    // Time for an offer that should not come.
    PumpUntil(*calls, [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(shell.Setups.empty());

    // The forced check sends a second request and this time shows the offer.
    FController->CheckUpdateClick();
    EXPECT_TRUE(PumpUntil(*calls, [&] { return shell.Setups.size() == 1; }));
    EXPECT_EQ(server.Requests().size(), 2u);
    // The controller holds &checker, so it must go before checker, shell and server leave scope.
    FController.reset();
}

TEST(uMainControllerTexts, BalloonTexts)
{
    EXPECT_EQ(TMainController::StateBalloonText(true, 8080), "Tervalo server started on port 8080");
    EXPECT_EQ(TMainController::StateBalloonText(false, 8080), "Tervalo server stopped");
}

TEST(uMainControllerTexts, TimeoutIsClampedToWhatTheServerTakes)
{
    // Negative values and NaN become 0, and anything above 2147483647 is cut to that value.
    const struct {
        double field;
        int32_t expected;
    } cases[] = {
        {10000, 10000},
        {0, 0},
        {-5, 0},
        {2147483647.0, 2147483647},
        {2147483648.0, 2147483647},
        {999999999999.0, 2147483647},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(TMainController::ClampTimeout(c.field), c.expected);
    }
}
