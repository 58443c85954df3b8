/*
 * Drives the main window through its widgets, found by object name, over a fresh profile for each
 * test, with every dialog swapped for a hook that records what it was asked instead of showing
 * anything. Tests trigger actions directly, then read back the status labels, the imageIndex
 * properties, the log view and the settings file on disk. They reach the running server with
 * HttpGet on the port the controller reports. Lines logged by server workers reach the log view
 * through the event loop, so log checks pump events until the lines show up.
 */
#include "uMain.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "UpdaterTestSupport.h"
#include "uAbout.h"
#include "uGlobals.h"
#include "uSettings.h"

namespace fs = std::filesystem;

namespace {

// A window over a fresh profile whose dialogs answer from the test.
class uMain : public testing::Test {
protected:
    void SetUp() override
    {
        InitAppFolders();
        // Runs before SettingsFilePath is called, and the settings manager below is opened on that
        // path.
        CreateAppFolders();
        FSettings = std::make_unique<TThreadSettMngr>(SettingsFilePath());
        // No update check at start: the default service is not on this
        // machine. A test that wants one points the setting at its own server.
        FSettings->Write("Updater", "VersionURL", "off");
        TMainDialogs dialogs;
        // Recorded rather than shown; tests check that Errors stays empty, or holds exactly one
        // message for a failed start.
        dialogs.ShowError = [this](QWidget*, const QString& message) {
            Errors.push_back(message.toStdString());
        };
        // Records the title and answers with ChooserAnswer; an empty optional stands for a
        // cancelled chooser.
        dialogs.ChooseFolder = [this](QWidget*, const QString& title,
                                      const QString&) -> std::optional<QString> {
            ChooserTitles.push_back(title.toStdString());
            return ChooserAnswer;
        };
        // Keeps the dialog pointer without running it, so nothing blocks; comparing pointers shows
        // whether the same dialog is shown again.
        dialogs.ShowModal = [this](QDialog* dialog) {
            Modals.push_back(dialog);
            ModalTitles.push_back(dialog->windowTitle().toStdString());
        };
        dialogs.OpenLink = [this](const std::string& url) { Links.push_back(url); };
        // Built last, so the window already sees the hooks and the disabled update check; the
        // lambdas capture this, and TearDown resets the window before anything else in the
        // fixture.
        Window = std::make_unique<TfMain>(*FSettings, dialogs);
    }
    void TearDown() override
    {
        Window.reset();
        FSettings.reset();
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; the name is streamed so a failed lookup says which widget was missing.
    template <typename T> T* Find(const char* name) const
    {
        T* widget = Window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QString StatusText() const { return Find<QLabel>("barStatusText")->text(); }
    int StatusImage() const
    {
        // Going by the tests, index 0 means inactive and 1 active; the start action uses 2 for
        // start and 3 for stop.
        return Find<QLabel>("barStatusImage")->property("imageIndex").toInt();
    }
    QAction* StartAction() const { return Find<QAction>("biStart"); }

    // A public root holding one file; port 0 lets the system pick.
    void UsePublicRoot()
    {
        WriteFile(Scratch.Path("site/hello.txt"), "Hello from the window");
        Find<QLineEdit>("txtDocRoot")->setText(QString::fromStdString(Scratch.Path("site/")));
        Find<QLineEdit>("txtLogsPath")->setText(QString::fromStdString(Scratch.Path("logs/")));
        // With port 0 the system picks a free port, which is then read from
        // Controller().ListeningPort().
        Find<QSpinBox>("txtPort")->setValue(0);
    }

    QStringList LogViewLines() const
    {
        // SkipEmptyParts drops the empty piece that a trailing newline would leave.
        return Find<QPlainTextEdit>("txtEventLog")->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    // Runs the event loop until the log view shows a line containing text.
    bool WaitForLogLine(const QString& text)
    {
        // At most 500 rounds with a 2 ms sleep each, so the wait is roughly one second plus the
        // processing time.
        for (int i = 0; i < 500; ++i) {
            // Delivers log lines that worker threads queued for the window.
            QCoreApplication::processEvents();
            for (const QString& line : LogViewLines())
                if (line.contains(text))
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    TScratch Scratch;
    std::unique_ptr<TThreadSettMngr> FSettings;
    std::unique_ptr<TfMain> Window;
    std::vector<std::string> Errors;
    std::vector<std::string> ChooserTitles;
    std::optional<QString> ChooserAnswer;
    std::vector<QDialog*> Modals;
    std::vector<std::string> ModalTitles;
    std::vector<std::string> Links;
};

} // namespace

TEST_F(uMain, ControlsCarryTheirTexts)
{
    EXPECT_EQ(Window->windowTitle(), "Tervalo 0.04");
    EXPECT_EQ(Window->minimumSize(), QSize(650, 350));

    auto* pages = Find<QTabWidget>("pgcMain");
    // ASSERT, because the tabText calls below index into the tabs.
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), "Event Log");
    EXPECT_EQ(pages->tabText(1), "Options");
    auto* options = Find<QTabWidget>("pgcOptions");
    ASSERT_EQ(options->count(), 2);
    EXPECT_EQ(options->tabText(0), "General");
    EXPECT_EQ(options->tabText(1), "DSP");
    EXPECT_TRUE(Find<QPlainTextEdit>("txtEventLog")->isReadOnly());
    // Passes if the requested font asks for fixed pitch, or if the font the system actually
    // matched is fixed-pitch.
    EXPECT_TRUE(Find<QPlainTextEdit>("txtEventLog")->font().fixedPitch()
                || QFontInfo(Find<QPlainTextEdit>("txtEventLog")->font()).fixedPitch());

    // The stored port (80 by default) replaces the field's design value.
    auto* port = Find<QSpinBox>("txtPort");
    EXPECT_EQ(port->value(), 80);
    EXPECT_EQ(port->minimum(), 0);
    EXPECT_EQ(port->maximum(), 65535);
    // The default folders lie inside the scratch profile, and each ends with a separator.
    EXPECT_EQ(Find<QLineEdit>("txtDocRoot")->text().toStdString(),
              Scratch.Path("docs/Tervalo/public_html/"));
    EXPECT_EQ(Find<QLineEdit>("txtLogsPath")->text().toStdString(),
              Scratch.Path("docs/Tervalo/logs/"));
    auto* timeout = Find<QDoubleSpinBox>("txtTimeout");
    // The value is in milliseconds: 10000 is the 10 s mentioned in the DSP test, and zero decimals
    // keep it whole.
    EXPECT_EQ(timeout->value(), 10000);
    EXPECT_EQ(timeout->maximum(), 999999999999.0);
    EXPECT_EQ(timeout->singleStep(), 1000);
    EXPECT_EQ(timeout->decimals(), 0);
    auto* showErrors = Find<QCheckBox>("chkShowErrors");
    EXPECT_EQ(showErrors->text(), "Show errors in the browser");
    EXPECT_FALSE(showErrors->isChecked());
    auto* pageCache = Find<QCheckBox>("chkPageCache");
    EXPECT_EQ(pageCache->text(), "Keep compiled pages");
    EXPECT_TRUE(pageCache->isChecked());
    auto* memoryLimit = Find<QSpinBox>("txtMemoryLimit");
    EXPECT_EQ(memoryLimit->value(), 128);
    EXPECT_EQ(memoryLimit->minimum(), 0);
    // A spin box shows its special text at its minimum, so 0 is displayed as "No limit".
    EXPECT_EQ(memoryLimit->specialValueText(), "No limit");

    EXPECT_EQ(StartAction()->text(), "&Start Server");
    EXPECT_EQ(Find<QAction>("biExit")->text(), "&Exit");
    auto* help = Find<QMenu>("biHelp");
    EXPECT_EQ(help->title(), "&Help");
    QStringList items;
    for (const QAction* action : help->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{"Tervalo &Help", "&Check For Updates", "&Support", "Report &Bug",
                                  "&About"}));
    QStringList tray;
    for (const QAction* action : Find<QMenu>("mnuTray")->actions())
        tray << action->text();
    EXPECT_EQ(tray, (QStringList{"&Start Server", "&Exit"}));

    EXPECT_EQ(StatusText(), "Inactive");
    EXPECT_EQ(StatusImage(), 0);
    EXPECT_EQ(StartAction()->property("imageIndex").toInt(), 2);
}

TEST_F(uMain, StartAndStopChangeTextsAndImagesAndShowTheLog)
{
    UsePublicRoot();
    // The same action toggles: this first trigger starts the server, and the second one below
    // stops it.
    StartAction()->trigger();
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(StatusText(), "Active");
    EXPECT_EQ(StatusImage(), 1);
    EXPECT_EQ(StartAction()->text(), "&Stop Server");
    EXPECT_EQ(StartAction()->property("imageIndex").toInt(), 3);
    // The start line arrives through the event loop, so the check waits for it.
    EXPECT_TRUE(WaitForLogLine("Started server on port"));

    const uint16_t port = Window->Controller().ListeningPort();
    const std::string answer = HttpGet(port, "/hello.txt");
    EXPECT_NE(answer.find("Hello from the window"), std::string::npos) << answer;
    // The reply is ignored; only the log line the missing file produces is checked.
    HttpGet(port, "/nothing-here.txt");
    EXPECT_TRUE(WaitForLogLine("Could not find file"));

    StartAction()->trigger();
    EXPECT_EQ(StatusText(), "Inactive");
    EXPECT_EQ(StatusImage(), 0);
    EXPECT_EQ(StartAction()->text(), "&Start Server");
    EXPECT_EQ(StartAction()->property("imageIndex").toInt(), 2);
    // Checked without pumping events, so the stop line must already be in the view when the
    // trigger returns.
    EXPECT_TRUE(LogViewLines().last().contains("] - Stopped server"))
        << LogViewLines().join('\n').toStdString();
}

// What the DSP tab says reaches the pages: the time-out stops a page that
// loops, and the error display shows why it stopped.
TEST_F(uMain, DSPTabSettingsReachThePages)
{
    UsePublicRoot();
    // The script loops forever, so only the time-out can end it.
    WriteFile(Scratch.Path("site/loop.dsp"), "<p>before</p><?dsp while True do ; ?>never");
    // 150 ms is short enough for the page to finish within the client's wait.
    Find<QDoubleSpinBox>("txtTimeout")->setValue(150);
    Find<QCheckBox>("chkShowErrors")->setChecked(true);
    Find<QCheckBox>("chkPageCache")->setChecked(false);
    Find<QSpinBox>("txtMemoryLimit")->setValue(32);
    StartAction()->trigger();
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    // With the field's default of 10 s the page would outlast the client's
    // 5 s wait, and nothing would arrive.
    const std::string answer = HttpGet(Window->Controller().ListeningPort(), "/loop.dsp");
    // rfind at position 0 is a starts-with test: the status is 200 even though the script failed.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    // Right after the blank line that ends the headers, the body holds the text printed before the
    // loop, followed by the error display.
    EXPECT_NE(answer.find("\r\n\r\n<p>before</p><div"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Runtime Error: Script was stopped."), std::string::npos) << answer;
    StartAction()->trigger();

    // A separate manager reads the file from disk, which proves the tab values were saved by the
    // start.
    TSettMngr saved(SettingsFilePath());
    EXPECT_TRUE(saved.Read("Server", "ShowErrors", false));
    EXPECT_FALSE(saved.Read("Server", "PageCache", true));
    EXPECT_EQ(saved.Read("Server", "MemoryLimit", 0), 32);
}

TEST_F(uMain, PortInUseShowsAnErrorAndStaysInactive)
{
    TPortBlocker blocker;
    // A zero port would mean the blocker holds nothing, and the test would prove nothing.
    ASSERT_NE(blocker.Port(), 0);
    UsePublicRoot();
    Find<QSpinBox>("txtPort")->setValue(blocker.Port());
    StartAction()->trigger();
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(StatusText(), "Inactive");
    EXPECT_EQ(StartAction()->text(), "&Start Server");
}

TEST_F(uMain, EmptyPublicRootSavesAndStaysStopped)
{
    // With an empty root the start does nothing and shows no error, yet the settings are still
    // written, as the port check below shows.
    Find<QLineEdit>("txtDocRoot")->clear();
    Find<QSpinBox>("txtPort")->setValue(8383);
    StartAction()->trigger();
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(StatusText(), "Inactive");
    EXPECT_FALSE(Window->Controller().Active());
    TSettMngr saved(SettingsFilePath());
    EXPECT_EQ(saved.Read("Server", "Port", 80), 8383);
}

TEST_F(uMain, LogLinesFromManyWorkersWhileStopping)
{
    UsePublicRoot();
    StartAction()->trigger();
    ASSERT_TRUE(Window->Controller().Active());
    const uint16_t port = Window->Controller().ListeningPort();

    // Shared by the eight client threads and this thread, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            for (int i = 0; i < 200 && !stop; ++i) {
                // An empty answer is taken as a refused connection after the stop, and that client
                // quits.
                if (HttpGet(port, "/missing-" + std::to_string(c) + "-" + std::to_string(i))
                        .empty())
                    break;
                ++answered;
            }
        });
    // Waits up to about 2 s for 40 answers, so that workers are busy logging when the stop comes.
    for (int i = 0; i < 2000 && answered < 40; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The stop runs on the window's thread while workers are logging; their
    // lines wait in the queue instead of waiting for this thread.
    StartAction()->trigger();
    // The flag is only set after the stop, so clients keep sending requests while it runs.
    stop = true;
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(StatusText(), "Inactive");

    // Fifty rounds drain the log lines still waiting in the queue.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    const QStringList lines = LogViewLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().contains("Started server on port"));
    // Lines that workers queued before the stop must not end up after the stop line.
    EXPECT_TRUE(lines.last().contains("Stopped server")) << lines.last().toStdString();
    EXPECT_GE(lines.filter("Could not find file").size(), 1);
}

TEST_F(uMain, CloseHidesAndExitQuits)
{
    // As on a desktop with a notification area.
    Find<QSystemTrayIcon>("TrayIcon")->show();
    Window->show();
    ASSERT_TRUE(Window->isVisible());
    // close returning false means the close was refused; with a visible tray icon the window hides
    // instead.
    EXPECT_FALSE(Window->close());
    EXPECT_FALSE(Window->isVisible());
    EXPECT_FALSE(Window->Exiting());

    // Double-clicking the tray icon brings the hidden window back.
    Window->TrayIconDblClick();
    EXPECT_TRUE(Window->isVisible());

    // Exit is the one path that sets Exiting, and it also hides the window.
    Find<QAction>("biExit")->trigger();
    EXPECT_TRUE(Window->Exiting());
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(uMain, WithoutATrayCloseMinimizes)
{
    Find<QSystemTrayIcon>("TrayIcon")->hide();
    Window->show();
    // Without a tray icon the window minimizes rather than hides, so it can still be restored.
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(Window->isVisible()) << "a hidden window could not be brought back";
    EXPECT_TRUE(Window->isMinimized());
    EXPECT_FALSE(Window->Exiting());
}

TEST_F(uMain, FolderButtonsFillTheFields)
{
    // The answer has no trailing separator; the window adds one and creates the folder.
    ChooserAnswer = QString::fromStdString(Scratch.Path("picked/root"));
    Find<QToolButton>("txtDocRootButton")->click();
    EXPECT_EQ(Find<QLineEdit>("txtDocRoot")->text().toStdString(), Scratch.Path("picked/root/"));
    EXPECT_TRUE(fs::is_directory(Scratch.Path("picked/root")));

    // A cancelled chooser leaves the field at its default.
    ChooserAnswer.reset();
    Find<QToolButton>("txtLogsPathButton")->click();
    EXPECT_EQ(Find<QLineEdit>("txtLogsPath")->text().toStdString(),
              Scratch.Path("docs/Tervalo/logs/"));
    EXPECT_EQ(ChooserTitles,
              (std::vector<std::string>{"Select a public root folder for your server.",
                                        "Select a logs folder for your server."}));
}

TEST_F(uMain, HelpItemsOpenPagesAndTheAboutBox)
{
    Find<QAction>("biSupport")->trigger();
    Find<QAction>("biReportBug")->trigger();
    ASSERT_EQ(Links.size(), 2u);
    EXPECT_TRUE(Links[0].ends_with("redirect.php?name=tervalo_support"));
    EXPECT_TRUE(Links[1].ends_with("redirect.php?name=tervalo_bugs"));

    Find<QAction>("biAbout")->trigger();
    // Triggered twice to show that the same dialog object is reused.
    Find<QAction>("biAbout")->trigger();
    ASSERT_EQ(Modals.size(), 2u);
    EXPECT_EQ(Modals[0], Modals[1]) << "the about box is made once and kept";
    EXPECT_EQ(Modals[0]->windowTitle(), "About Tervalo");
}

TEST_F(uMain, CheckForUpdatesShowsTheUpdaterEvenForAVersionNotToBeRemindedOf)
{
    TTestHttpServer server;
    UseTestUpdateService(*FSettings, server, "1|2.0|x");
    // The version to skip is set to the one the server offers, yet a check started by hand must
    // still show the updater.
    FSettings->Write("Updater", "NoAsk", "2.0");

    Find<QAction>("biCheckUpdate")->trigger();
    // Up to 2500 rounds of 2 ms, about 5 s, for the check to answer and ask for its dialog.
    for (int i = 0; i < 2500 && ModalTitles.empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(ModalTitles, std::vector<std::string>{"Tervalo Updater"});
}
