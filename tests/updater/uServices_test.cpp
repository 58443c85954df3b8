/*
 * Tests the updater services: parsing the version answer, deriving an installer file name,
 * escaping the download address, reading the service addresses from settings, and TUpdateChecker
 * end to end. The checker fixture points scratch settings at a TTestHttpServer, scripts the user
 * through TScriptedShell, and serves TMainThreadCalls on the test's thread. Each check starts with
 * Start, runs on a TVersionThread and ends once PumpUntil sees it Finished. The checker tests
 * cover when the offer shows, the NoAsk reminder, downloads that complete, fail or are canceled,
 * and checks that overlap or outlive their window.
 */
#include "uServices.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "UpdaterTestSupport.h"
#include "uSettings.h"

using namespace std::chrono_literals;

namespace {

// The fixture answers exactly this target, the request the checker sends for the version.
constexpr char VersionTarget[] = "/version.php?n=Tervalo&v=0.04";
// The text shown before the installer is opened, compared word for word.
constexpr char Warning[] = "Update: Before continuing with the setup, please save your work and "
                           "close all instances of Tervalo.";

} // namespace

TEST(uServices, ParseVersionAnswerWantsThreeFieldsAndAOne)
{
    // An answer counts only as exactly three "|" fields whose first is exactly "1" and whose last
    // is not empty. Surrounding whitespace and line ends are trimmed, but a space inside the first
    // field is not, and an empty version is allowed.
    const struct {
        const char* answer;
        std::optional<TVersionAnswer> expected;
    } cases[] = {
        {"1|2.0|tervalo-2.0.run", TVersionAnswer{"2.0", "tervalo-2.0.run"}},
        {"1|2.0|x\r\n", TVersionAnswer{"2.0", "x"}},
        {" \t1|2.0|x\n\n", TVersionAnswer{"2.0", "x"}},
        {"1||x", TVersionAnswer{"", "x"}},
        {"1|2.0|\xC3\xA9t\xC3\xA9", TVersionAnswer{"2.0", "\xC3\xA9t\xC3\xA9"}},
        {"0|2.0|x", std::nullopt},
        {"2|2.0|x", std::nullopt},
        {"1 |2.0|x", std::nullopt},
        {"1|2.0", std::nullopt},
        {"1|2.0|", std::nullopt}, // no empty last field
        {"1|2.0|x|y", std::nullopt},
        {"", std::nullopt},
        {"<html>Not Found</html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answer));
        const std::optional<TVersionAnswer> answer = ParseVersionAnswer(c.answer);
        ASSERT_EQ(answer.has_value(), c.expected.has_value());
        if (answer) {
            EXPECT_EQ(answer->Version, c.expected->Version);
            EXPECT_EQ(answer->FileId, c.expected->FileId);
        }
    }
}

TEST(uServices, InstallerFileNameIsTheLastSegmentWhenUsable)
{
    // The file id's last segment, split at "/" or "\", is kept only when it is a usable name. An
    // empty segment, "..", a control byte or an overlong name falls back to the default installer
    // name.
    const struct {
        const char* fileId;
        const char* expected;
    } cases[] = {
        {"tervalo-0.05.run", "tervalo-0.05.run"},
        {"releases/0.05/tervalo_0.05_amd64.deb", "tervalo_0.05_amd64.deb"},
        {"builds\\setup.exe", "setup.exe"},
        {"releases/", "tervalo-setup"},
        {"..", "tervalo-setup"},
        {"../../.bashrc", "tervalo-setup"},
        {"a/\x01name", "tervalo-setup"},
        {"", "tervalo-setup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileId);
        EXPECT_EQ(InstallerFileName(c.fileId), c.expected);
    }
    // A 201-character name is refused as well.
    EXPECT_EQ(InstallerFileName(std::string(201, 'n')), "tervalo-setup");
}

TEST(uServices, DownloadAddressEscapesWhatCannotStandInAnAddress)
{
    // Slashes and ordinary characters stay as they are; a space becomes %20, "#" becomes %23, and
    // each byte above the ASCII range is escaped as %XX.
    EXPECT_EQ(DownloadAddress("https://h/download.php?file=", "dir/setup-2.0.run"),
              "https://h/download.php?file=dir/setup-2.0.run");
    EXPECT_EQ(DownloadAddress("https://h/download.php?file=", "my setup#1\xC3\xA9"),
              "https://h/download.php?file=my%20setup%231%C3%A9");
}

TEST(uServices, AddressesComeFromTheSettingsWithHttpDefaults)
{
    TUpdaterScratch scratch;
    // A missing key falls back to the default site. A base address gets version.php with its
    // query, or download.php?file=, appended. A value that is not an http or https address, such
    // as "off", makes ReadUpdaterAddresses answer nothing.
    const struct {
        std::optional<std::string> versionURL; // nothing: not in the file
        std::optional<std::string> downloadURL;
        std::optional<TUpdaterAddresses> expected;
    } cases[] = {
        {std::nullopt, std::nullopt,
         TUpdaterAddresses{"https://tervalo.example.org/version.php?n=Tervalo&v=0.04",
                           "https://tervalo.example.org/download.php?file="}},
        {"http://127.0.0.1:8080/updates", "https://mirror.example.net/",
         TUpdaterAddresses{"http://127.0.0.1:8080/updates/version.php?n=Tervalo&v=0.04",
                           "https://mirror.example.net/download.php?file="}},
        {"off", std::nullopt, std::nullopt},
        {"ftp://example.org/", std::nullopt, std::nullopt},
        {std::nullopt, "file:///tmp/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.versionURL.value_or("(missing)") + " " + c.downloadURL.value_or("(missing)"));
        // The file is removed each round so that keys from the previous case do not carry over.
        std::filesystem::remove(scratch.Path("settings.xsf"));
        TThreadSettMngr settings(scratch.Path("settings.xsf"));
        if (c.versionURL)
            settings.Write("Updater", "VersionURL", *c.versionURL);
        if (c.downloadURL)
            settings.Write("Updater", "DownloadURL", *c.downloadURL);
        const std::optional<TUpdaterAddresses> addresses = ReadUpdaterAddresses(settings);
        ASSERT_EQ(addresses.has_value(), c.expected.has_value());
        if (addresses) {
            EXPECT_EQ(addresses->VersionAddress, c.expected->VersionAddress);
            EXPECT_EQ(addresses->DownloadPrefix, c.expected->DownloadPrefix);
        }
        // Missing keys are written with the default, so that a site finds
        // them in the file; a value that is there stays as it was.
        EXPECT_EQ(settings.Read("updater", "versionurl", ""),
                  c.versionURL.value_or("https://tervalo.example.org/"));
        // The lower-case names find keys written as "Updater" and "DownloadURL", so lookup ignores
        // case.
        EXPECT_EQ(settings.Read("updater", "downloadurl", ""),
                  c.downloadURL.value_or("https://tervalo.example.org/"));
    }
}

namespace {

// A checker over scratch settings that point at the test server, with a
// scripted desktop. The test's thread is the main thread.
class uUpdateChecker : public testing::Test {
protected:
    // UseTestUpdateService writes the server's address before the checker is built. The checker
    // borrows Settings, Shell and Calls, so it is declared last and destroyed first.
    void SetUp() override
    {
        Settings = std::make_unique<TThreadSettMngr>(Scratch.Path("settings.xsf"));
        UseTestUpdateService(*Settings, Server, "");
        Checker = std::make_unique<TUpdateChecker>(*Settings, Shell, Calls);
    }

    void AnswerVersion(const std::string& answer)
    {
        Server.Answer(VersionTarget, TTestAnswer{.Body = answer});
    }

    // Starts a check and serves its main-thread calls until it has ended.
    void Check(bool forced)
    {
        // Start answers nullptr when no check can begin, as for an address that is not http or
        // https.
        TVersionThread* thread = Checker->Start(forced);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(thread->Forced(), forced);
        // PumpUntil serves the thread's main-thread calls, where the scripted user acts, until the
        // thread has finished.
        ASSERT_TRUE(PumpUntil(*Calls, [thread] { return thread->Finished(); }));
    }

    std::string NoAsk() { return Settings->Read("Updater", "NoAsk", ""); }

    TUpdaterScratch Scratch;
    TTestHttpServer Server;
    // Held by shared_ptr, the same way TUpdaterSetup keeps it for a download.
    std::shared_ptr<TMainThreadCalls> Calls = std::make_shared<TMainThreadCalls>();
    TScriptedShell Shell;
    std::unique_ptr<TThreadSettMngr> Settings;
    std::unique_ptr<TUpdateChecker> Checker;
};

} // namespace

TEST_F(uUpdateChecker, OfferFollowsTheAnswerAndTheReminderSetting)
{
    // A reminder silences only the exact version it names: NoAsk 1.9 still shows 2.0, and a forced
    // check ignores NoAsk. A malformed answer shows nothing, even when the check is forced.
    const struct {
        const char* answer;
        const char* noAsk;
        bool forced;
        bool shown;
    } cases[] = {
        {"1|2.0|x", "", false, true},
        {"1|2.0|x", "1.9", false, true},
        {"1|2.0|x", "2.0", false, false}, // the user asked not to hear of 2.0
        {"1|2.0|x", "2.0", true, true},   // "Check For Updates" asks anyway
        {"1|2.0|x\n", "", false, true},
        {"0|2.0|x", "", true, false},
        {"1|2.0", "", true, false},
        {"1|2.0|x|y", "", true, false},
        {"", "", true, false},
    };
    // CloseAtOnce(false) closes the offer with the reminder box unchecked, so no case writes
    // NoAsk.
    Shell.User = CloseAtOnce(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << " NoAsk=" << c.noAsk << " forced=" << c.forced);
        AnswerVersion(c.answer);
        Settings->Write("Updater", "NoAsk", c.noAsk);
        Shell.Setups.clear();
        Check(c.forced);
        ASSERT_EQ(Shell.Setups.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            // The file id "x" lands both in the download address and as the installer's name under
            // TempPath.
            EXPECT_EQ(Shell.Setups[0].Address, Server.Base() + "download.php?file=x");
            EXPECT_EQ(Shell.Setups[0].InstallerPath, TempPath + "x");
        }
        // Nothing ever says that the version is current.
        EXPECT_TRUE(Shell.Warnings.empty());
    }
}

TEST_F(uUpdateChecker, NoServiceMeansNoOffer)
{
    // A 404 counts as no service even with a valid body.
    Server.Answer(VersionTarget, TTestAnswer{.Status = 404, .Body = "1|2.0|x"});
    Check(true);
    EXPECT_TRUE(Shell.Setups.empty());

    // No network: nothing answers.
    TRefusedPort refused;
    Settings->Write("Updater", "VersionURL", refused.Base());
    Check(true);
    EXPECT_TRUE(Shell.Setups.empty());

    // An address that is not http or https starts no check at all.
    Settings->Write("Updater", "VersionURL", "file:///etc/");
    EXPECT_EQ(Checker->Start(true), nullptr);
    // Only the first check reached the server: the refused port never answered, and the file
    // address sent no request.
    EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(uUpdateChecker, ClosingTheFirstPageStoresTheReminderOnlyWhenChecked)
{
    AnswerVersion("1|2.0|x");
    Shell.User = CloseAtOnce(false);
    Check(false);
    EXPECT_EQ(NoAsk(), "");
    Shell.User = CloseAtOnce(true);
    Check(false);
    // Only a checked box at close stores the offered version as NoAsk.
    EXPECT_EQ(NoAsk(), "2.0");
    // Stored, not saved: it reaches the file with the next save.
    EXPECT_FALSE(std::filesystem::exists(Scratch.Path("settings.xsf")));
    EXPECT_TRUE(Shell.Warnings.empty());
    EXPECT_TRUE(Shell.Opened.empty());
}

TEST_F(uUpdateChecker, ACompleteDownloadIsHandedToTheDesktopAfterTheWarning)
{
    const std::string installer(150000, 'i');
    AnswerVersion("1|2.0|releases/tervalo-2.0.run");
    Server.Answer("/download.php?file=releases/tervalo-2.0.run", TTestAnswer{.Body = installer});
    Shell.User = DownloadThenClose(*Calls);
    Check(false);
    ASSERT_EQ(Shell.Setups.size(), 1u);
    // The warning is shown once, then the installer is opened at TempPath plus the last segment of
    // the file id, with "releases/" dropped from the name.
    EXPECT_EQ(Shell.View->Status(), "Download complete.");
    EXPECT_EQ(Shell.Warnings, std::vector<std::string>{Warning});
    EXPECT_EQ(Shell.Opened, std::vector<std::string>{TempPath + "tervalo-2.0.run"});
    EXPECT_EQ(ReadWholeFile(TempPath + "tervalo-2.0.run"), installer);
    EXPECT_EQ(NoAsk(), "");
}

TEST_F(uUpdateChecker, CanceledOrFailedDownloadsAreNeverOpened)
{
    AnswerVersion("1|2.0|setup.run");
    const std::string body(100000, 's');
    const struct {
        const char* name;
        TTestAnswer download;
        bool cancel;
        const char* status;
    } cases[] = {
        {"cancel", TTestAnswer{.Body = body, .PieceBytes = 1000, .Pause = 30ms}, true,
         "Download canceled."},
        {"cut", TTestAnswer{.Body = body, .StopAfter = 50000}, false, "Download failed: "},
        {"missing", TTestAnswer{.Status = 404}, false, "Download failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server.Answer("/download.php?file=setup.run", c.download);
        Shell.User = c.cancel ? CancelDuringTransfer(*Calls) : DownloadThenClose(*Calls);
        Shell.Warnings.clear();
        Check(false);
        ASSERT_TRUE(Shell.View);
        // rfind at position 0 tests that the status starts with the expected text, since failure
        // statuses add a reason after it.
        EXPECT_EQ(Shell.View->Status().rfind(c.status, 0), 0u) << Shell.View->Status();
        EXPECT_EQ(Shell.View->CloseCaption, "&Close");
        EXPECT_TRUE(Shell.Warnings.empty());
        EXPECT_TRUE(Shell.Opened.empty());
        // The partial file is removed after a cancel or failure; the wait gives the download
        // thread time to delete it.
        EXPECT_TRUE(PumpUntil(*Calls, [&] { return Scratch.TempFiles().empty(); }, 5s));
    }
}

TEST_F(uUpdateChecker, AnOldInstallerIsRemovedBeforeTheOffer)
{
    // Left from an earlier run: it must not pass for a new download.
    ForceDirectories(TempPath);
    std::ofstream(TempPath + "setup.run") << "old";
    AnswerVersion("1|2.0|setup.run");
    Shell.User = CloseAtOnce(false);
    Check(false);
    EXPECT_EQ(Shell.Setups.size(), 1u);
    // The stale file is gone even though nothing was downloaded, so only a fresh download can
    // leave one there.
    EXPECT_FALSE(std::filesystem::exists(TempPath + "setup.run"));
    EXPECT_TRUE(Shell.Opened.empty());
}

TEST_F(uUpdateChecker, AnotherCheckWhileTheWindowIsOpenOffersNothingMore)
{
    AnswerVersion("1|2.0|x");
    bool innerEnded = false;
    int opened = 0;
    Shell.User = [&](TUpdaterController& window, TRecordingUpdaterView&) {
        // If a second window ever opens, it is closed at once, and the Setups count below then
        // fails the test.
        if (++opened > 1) {
            EXPECT_TRUE(window.CloseQuery(false));
            return;
        }
        // "Check For Updates" again, while the first offer is still open.
        TVersionThread* inner = Checker->Start(true);
        ASSERT_NE(inner, nullptr);
        innerEnded = PumpUntil(*Calls, [inner] { return inner->Finished(); });
        EXPECT_TRUE(window.CloseQuery(false));
    };
    Check(true);
    EXPECT_TRUE(innerEnded);
    // Both checks asked the server, yet only one offer was shown.
    EXPECT_EQ(Server.Requests().size(), 2u);
    EXPECT_EQ(Shell.Setups.size(), 1u);
}

TEST_F(uUpdateChecker, ACheckThatOutlivesItsWindowEndsWithoutAnOffer)
{
    Server.Answer(VersionTarget, TTestAnswer{.Body = "1|2.0|x", .Delay = 300ms});
    TVersionThread* thread = Checker->Start(true);
    ASSERT_NE(thread, nullptr);
    // The checker and settings go away while the answer is still delayed 300 ms; the thread must
    // still finish and find no one to offer to.
    Checker.reset();
    Settings.reset();
    // Polls for up to about three seconds without serving any main-thread calls.
    for (int i = 0; i < 300 && !thread->Finished(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(thread->Finished());
    EXPECT_TRUE(Shell.Setups.empty());
}
