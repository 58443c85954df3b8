/*
 * Tests the Qt updater window and the desktop shell against the loopback test server, finding
 * widgets by object name and letting Qt's event loop serve the main-thread calls. Each test gets
 * its own scratch folder (whose constructor points TempPath into it), test server and Qt-backed
 * call queue. Setup aims a window at one server target with setup.run in the scratch temporary
 * folder as destination. Tests click buttons or send keys, spin the event loop with
 * ProcessEventsUntil until the controller reports Finished, then check texts, bar range,
 * visibility and leftover files. The last test runs the program's whole path: check thread, modal
 * offer and a timer acting as the user.
 */
#include "uAutoUpdateWindow.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "UpdaterTestSupport.h"

using namespace std::chrono_literals;

namespace {

// Runs Qt's event loop until done() holds; false when it does not in time.
bool ProcessEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Each round handles at most 10 ms of events, and the short sleep keeps the wait from
        // spinning when no events are queued.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The updater window over the test server, its main-thread calls served by
// Qt's event loop as in the program.
class uAutoUpdateWindow : public testing::Test {
protected:
    TUpdaterSetup Setup(const std::string& target)
    {
        // Each window downloads into setup.run in the scratch temporary folder with default HTTP
        // options.
        return {Server.Base() + target, TempPath + "setup.run", Calls, THttpOptions{}};
    }

    template <typename T> static T* Find(QWidget& window, const char* name)
    {
        T* widget = window.findChild<T*>(name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static QString Status(QWidget& window)
    {
        // lblDownloadFile is the label that carries the status line on the download page.
        return Find<QLabel>(window, "lblDownloadFile")->text();
    }

    TUpdaterScratch Scratch;
    TTestHttpServer Server;
    // These calls are served by Qt's event loop, so tests wait with ProcessEventsUntil rather than
    // PumpUntil.
    std::shared_ptr<TMainThreadCalls> Calls = MakeQtMainThreadCalls();
};

} // namespace

TEST_F(uAutoUpdateWindow, TwoPagesWithTheirTexts)
{
    // 100 pieces of 1000 bytes with 30 ms after each make the transfer last at least about 3 s,
    // long enough to see it running and cancel it.
    Server.Answer("/slow", TTestAnswer{.Body = std::string(100000, 's'), .PieceBytes = 1000,
                                       .Pause = 30ms});
    TfUpdater window(Setup("slow"));
    window.show();
    EXPECT_EQ(window.windowTitle(), "Tervalo Updater");
    auto* pages = Find<QStackedWidget>(window, "pgcPages");
    EXPECT_EQ(pages->currentWidget()->objectName(), "tsStart");
    EXPECT_EQ(Find<QLabel>(window, "lblTitle")->text(), "A new version of Tervalo is available");
    EXPECT_EQ(Find<QLabel>(window, "lblSubTitle")->text(),
              "If you want to download the new version, press Next.");
    auto* next = Find<QPushButton>(window, "btnNext");
    auto* close = Find<QPushButton>(window, "btnClose");
    auto* remind = Find<QCheckBox>(window, "cbRemind");
    EXPECT_EQ(next->text(), "&Next");
    EXPECT_EQ(close->text(), "&Close");
    EXPECT_EQ(remind->text(), "Don't remind me until next update");
    EXPECT_TRUE(next->isVisible());
    EXPECT_TRUE(remind->isVisible());

    next->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), "tsDownload");
    EXPECT_EQ(Find<QLabel>(window, "lblDownload")->text(), "Download progress");
    EXPECT_EQ(Status(window), "Downloading file: ");
    auto* bar = Find<QProgressBar>(window, "pbDownload");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_FALSE(next->isVisible());
    EXPECT_FALSE(remind->isVisible());
    EXPECT_EQ(close->text(), "&Cancel");

    // Progress reaches the bar only through main-thread calls, so the event loop must run before
    // the bar moves.
    ASSERT_TRUE(ProcessEventsUntil([&] { return bar->value() > 0; }));
    EXPECT_TRUE(Status(window).startsWith("Downloading installer "));
    EXPECT_TRUE(Status(window).endsWith("% complete."));

    // Cancel asks the transfer to stop; the window stays until it has.
    close->click();
    EXPECT_TRUE(window.isVisible());
    // The window may only close after the transfer thread has stopped and reported, which Finished
    // shows.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Controller().Finished(); }));
    EXPECT_EQ(Status(window), "Download canceled.");
    EXPECT_EQ(close->text(), "&Close");
    close->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(uAutoUpdateWindow, EveryWayOfClosingFollowsTheCloseRules)
{
    Server.Answer("/slow", TTestAnswer{.Body = std::string(100000, 's'), .PieceBytes = 1000,
                                       .Pause = 30ms});
    // Closing by close() and by Escape must both follow the same rule: first only cancel, then
    // close.
    const std::function<void(TfUpdater&)> ways[] = {
        [](TfUpdater& window) { window.close(); },
        [](TfUpdater& window) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&window, &escape);
        },
    };
    for (const auto& closeWindow : ways) {
        TfUpdater window(Setup("slow"));
        window.show();
        // The box is checked before the download so the test can see that a cancelled download
        // keeps it.
        Find<QCheckBox>(window, "cbRemind")->setChecked(true);
        Find<QPushButton>(window, "btnNext")->click();
        closeWindow(window);
        // The first close during the transfer only sets Canceled; the window stays up.
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.Controller().Canceled());
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.Controller().Finished(); }));
        closeWindow(window);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.Remind());
    }
    // Partial files are removed by the transfer threads after they stop, so the folder is polled
    // until it is empty.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Scratch.TempFiles().empty(); }));
}

TEST_F(uAutoUpdateWindow, UnknownSizeShowsAMovingBarAndKilobytes)
{
    // Without Content-Length the size is unknown; 20 pieces of 3000 bytes with 30 ms pauses keep
    // the transfer going about 0.6 s.
    Server.Answer("/nolength", TTestAnswer{.Body = std::string(60000, 'n'), .WithLength = false,
                                           .PieceBytes = 3000, .Pause = 30ms});
    TfUpdater window(Setup("nolength"));
    window.show();
    Find<QPushButton>(window, "btnNext")->click();
    auto* bar = Find<QProgressBar>(window, "pbDownload");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Status(window).endsWith(" KB"); }));
    EXPECT_TRUE(Status(window).startsWith("Downloading installer: "));
    // A maximum of 0 (with minimum 0) makes QProgressBar show its busy indicator.
    EXPECT_EQ(bar->maximum(), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Controller().Finished(); }));
    EXPECT_EQ(Status(window), "Download complete.");
    EXPECT_EQ(Find<QPushButton>(window, "btnClose")->text(), "&Finish");
    // On completion the bar returns to its 0 to 10000 range and is shown full.
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_EQ(bar->value(), 10000);
}

TEST_F(uAutoUpdateWindow, ShellShowsTheWindowModallyAndReportsTheBox)
{
    std::vector<std::string> calls;
    TUpdaterDialogs dialogs;
    // The modal display is replaced: it checks the box and presses Close on the first page, which
    // closes the window at once.
    dialogs.ShowModal = [&calls](QDialog* dialog) {
        calls.push_back("modal " + dialog->windowTitle().toStdString());
        dialog->show();
        dialog->findChild<QCheckBox*>("cbRemind")->setChecked(true);
        dialog->findChild<QPushButton*>("btnClose")->click();
        EXPECT_FALSE(dialog->isVisible());
    };
    dialogs.ShowWarning = [&calls](QWidget*, const QString& text, const QString& caption) {
        calls.push_back(caption.toStdString() + ": " + text.toStdString());
    };
    dialogs.OpenFile = [&calls](const std::string& path) { calls.push_back("open " + path); };
    TDesktopUpdaterShell shell(nullptr, dialogs);
    // The checked box comes back as true from ShowUpdater.
    EXPECT_TRUE(shell.ShowUpdater(Setup("setup.run")));
    shell.ShowWarning("Save your work.", "Update");
    shell.OpenInstaller("/tmp/setup.run");
    // Each shell call goes through the injected dialogs, in the order they were made.
    EXPECT_EQ(calls, (std::vector<std::string>{"modal Tervalo Updater", "Update: Save your work.",
                                               "open /tmp/setup.run"}));
}

TEST_F(uAutoUpdateWindow, QtMainThreadCallsRunInTheEventLoop)
{
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        // The worker hands the call to the Qt-backed queue; it runs when the test thread processes
        // events.
        Calls->Synchronize([&] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(uAutoUpdateWindow, AnOfferRunsModallyThroughTheWholeDownload)
{
    // The program's own path: the check's thread asks the main thread for the
    // offer, the window runs its own event loop, and the download reports
    // into that loop.
    TThreadSettMngr settings(Scratch.Path("settings.xsf"));
    // The version question gets this answer, and the installer is fetched from the download target
    // below.
    UseTestUpdateService(settings, Server, "1|2.0|setup.run");
    // 200000 bytes in 10 pieces of 20000 with 10 ms pauses.
    const std::string installer(200000, 'd');
    Server.Answer("/download.php?file=setup.run",
                  TTestAnswer{.Body = installer, .PieceBytes = 20000, .Pause = 10ms});
    std::vector<std::string> seen;
    // Only the warning and the file opening are replaced, so the standard modal display still runs
    // the window's own event loop.
    TUpdaterDialogs dialogs = TUpdaterDialogs::Standard();
    dialogs.ShowWarning = [&seen](QWidget*, const QString& text, const QString& caption) {
        seen.push_back(caption.toStdString() + ": " + text.toStdString());
    };
    dialogs.OpenFile = [&seen](const std::string& path) { seen.push_back("open " + path); };

    // The user presses Next when the window is up, and Finish when it may.
    QTimer user;
    user.setInterval(10);
    // Qt timers also fire inside a modal window's nested event loop, so this stands in for the
    // user while the offer is open.
    QObject::connect(&user, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = dynamic_cast<TfUpdater*>(widget);
            if (!window || !window->isVisible())
                continue;
            auto* next = window->findChild<QPushButton*>("btnNext");
            if (next->isVisible())
                next->click();
            else if (window->Controller().Finished())
                window->findChild<QPushButton*>("btnClose")->click();
        }
    });
    user.start();

    TDesktopUpdaterShell shell(nullptr, dialogs);
    TUpdateChecker checker(settings, shell, Calls);
    // A null thread means no check was started, and the rest of the test would have nothing to
    // wait for.
    TVersionThread* thread = checker.Start(false);
    ASSERT_NE(thread, nullptr);
    // The offer, its modal loop and the download all run inside these processEvents calls, because
    // the check thread hands the offer to the main thread.
    ASSERT_TRUE(ProcessEventsUntil([thread] { return thread->Finished(); }));
    // The warning comes before the installer is opened, and the path opened is the one in the
    // temporary folder.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Update: Before continuing with the setup, please save your work and "
                        "close all instances of Tervalo.",
                        "open " + TempPath + "setup.run"}));
    EXPECT_EQ(ReadWholeFile(TempPath + "setup.run"), installer);
}
