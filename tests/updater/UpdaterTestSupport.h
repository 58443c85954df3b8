// Shared by the updater tests: a scratch temporary folder, a window view that
// records what it is shown, a desktop that plays the user from a script, and
// a loop that serves main-thread calls on the test's thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "uAutoUpdate.h"
#include "uGlobals.h"
#include "uMainThreadCalls.h"
#include "uServices.h"
#include "uSettings.h"

// A fresh folder named after the running test; TempPath points into it.
class TUpdaterScratch {
public:
    TUpdaterScratch()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        FDir = std::filesystem::temp_directory_path()
               / ("tervalo_upd_" + std::to_string(::getpid()) + "_" + info->test_suite_name()
                  + "_" + info->name());
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
        TempPath = (FDir / "Temp").string() + "/";
    }
    ~TUpdaterScratch() { std::filesystem::remove_all(FDir); }
    TUpdaterScratch(const TUpdaterScratch&) = delete;
    TUpdaterScratch& operator=(const TUpdaterScratch&) = delete;

    std::string Path(const std::string& relative = "") const { return (FDir / relative).string(); }
    // The names in the temporary folder, to see that nothing is left over.
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(TempPath, error))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path FDir;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the update check at the test server; a non-empty versionAnswer is
// what the server answers to the version question.
inline void UseTestUpdateService(TThreadSettMngr& settings, TTestHttpServer& server,
                                 const std::string& versionAnswer)
{
    settings.Write("Updater", "VersionURL", server.Base());
    settings.Write("Updater", "DownloadURL", server.Base());
    if (!versionAnswer.empty()) {
        TTestAnswer answer;
        answer.Body = versionAnswer;
        server.Answer("/version.php?n=Tervalo&v=0.04", answer);
    }
}

// Serves main-thread calls on this thread until done() holds; false when it
// does not within the time-out.
inline bool PumpUntil(TMainThreadCalls& calls, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        calls.RunPendingFor(std::chrono::milliseconds(10));
    }
    return true;
}

class TRecordingUpdaterView final : public IUpdaterView {
public:
    void ShowDownloadPage() override { DownloadPage = true; }
    void SetCloseCaption(const std::string& caption) override { CloseCaption = caption; }
    void SetStatus(const std::string& text) override { Statuses.push_back(text); }
    void SetProgress(int position) override
    {
        Busy = false;
        Positions.push_back(position);
    }
    void SetProgressBusy() override { Busy = BusySeen = true; }
    int ProgressMaximum() override { return UpdaterProgressMaximum; }

    std::string Status() const { return Statuses.empty() ? UpdaterFirstStatus : Statuses.back(); }

    bool DownloadPage = false;
    std::string CloseCaption = UpdaterCloseCaption;
    std::vector<std::string> Statuses;
    std::vector<int> Positions;
    bool Busy = false;
    bool BusySeen = false;
};

// The desktop side of the offer, with a user who follows a script inside the
// updater window. Whatever the window showed stays for the test to read.
class TScriptedShell final : public IUpdaterShell {
public:
    // Acts in the open window; the window closes when it returns.
    using TUser = std::function<void(TUpdaterController& window, TRecordingUpdaterView& view)>;

    bool ShowUpdater(const TUpdaterSetup& setup) override
    {
        Setups.push_back(setup);
        View = std::make_unique<TRecordingUpdaterView>();
        TUpdaterController window(*View, setup);
        if (User)
            User(window, *View);
        return window.Remind();
    }
    void ShowWarning(const std::string& text, const std::string& caption) override
    {
        Warnings.push_back(caption + ": " + text);
    }
    void OpenInstaller(const std::string& path) override { Opened.push_back(path); }

    TUser User;
    std::vector<TUpdaterSetup> Setups;
    std::unique_ptr<TRecordingUpdaterView> View;
    std::vector<std::string> Warnings;
    std::vector<std::string> Opened;
};

// Users for the scripted shell.

// Closes the window on its first page.
inline TScriptedShell::TUser CloseAtOnce(bool remind)
{
    return [remind](TUpdaterController& window, TRecordingUpdaterView&) {
        EXPECT_TRUE(window.CloseQuery(remind));
    };
}

// Presses Next and closes the window once the download has ended.
inline TScriptedShell::TUser DownloadThenClose(TMainThreadCalls& calls)
{
    return [&calls](TUpdaterController& window, TRecordingUpdaterView&) {
        window.NextClick();
        EXPECT_TRUE(PumpUntil(calls, [&] { return window.Finished(); }));
        EXPECT_TRUE(window.CloseQuery(false));
    };
}

// Presses Next, closes once the transfer shows progress (which only asks it
// to stop), then closes again when it has stopped.
inline TScriptedShell::TUser CancelDuringTransfer(TMainThreadCalls& calls)
{
    return [&calls](TUpdaterController& window, TRecordingUpdaterView& view) {
        window.NextClick();
        EXPECT_TRUE(PumpUntil(calls, [&] { return !view.Statuses.empty(); }));
        EXPECT_FALSE(window.CloseQuery(false));
        EXPECT_TRUE(window.Canceled());
        EXPECT_TRUE(PumpUntil(calls, [&] { return window.Finished(); }));
        EXPECT_TRUE(window.CloseQuery(false));
    };
}
