// The installer download: the updater window's logic (its two pages, the
// captions and the close rules) and TUpdateDllThread, which fetches the
// installer and reports to the window through synchronous main-thread calls.
// No widgets here; the Qt window in uAutoUpdateWindow is a thin view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "uHttpClient.h"
#include "uThreading.h"

class TMainThreadCalls;
class TUpdaterController;

// Where the installer comes from and goes to, and how the download reaches
// the main thread.
struct TUpdaterSetup {
    std::string Address;
    std::string InstallerPath;
    std::shared_ptr<TMainThreadCalls> Calls;
    THttpOptions Http;
};

// What the updater window shows. Called on the main thread only.
class IUpdaterView {
public:
    virtual ~IUpdaterView() = default;
    // The transfer page, with Next and the reminder box hidden.
    virtual void ShowDownloadPage() = 0;
    virtual void SetCloseCaption(const std::string& caption) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    // A position between 0 and ProgressMaximum(); ends a busy display.
    virtual void SetProgress(int position) = 0;
    // A bar that moves without a position, for transfers of unknown size.
    virtual void SetProgressBusy() = 0;
    virtual int ProgressMaximum() = 0;
};

// What one progress event shows.
struct TDownloadProgress {
    bool SizeKnown = false;
    int Position = 0;
    int Percent = 0;
    int64_t KBytes = 0;
    bool operator==(const TDownloadProgress&) const = default;
};

// Bar position and percentage for count of total bytes, each rounded to the
// nearest whole number with ties to even; a total of 0 or less is unknown.
TDownloadProgress ComputeDownloadProgress(int64_t count, int64_t total, int64_t positionMax);

// The status line for a progress event.
std::string DownloadProgressText(const TDownloadProgress& progress);

// The one value the window and the download thread share. The window pointer
// is read and cleared only on the main thread, so a report that arrives after
// the window has gone finds nobody to tell.
struct TDownloadLink {
    std::mutex Lock;
    bool Cancel = false; // guarded by Lock
    TUpdaterController* Window = nullptr;
};

class TUpdateDllThread final : public TMyThread {
public:
    // On the main thread, where the window's bar can be asked for its maximum.
    TUpdateDllThread(std::shared_ptr<TDownloadLink> link, int64_t positionMax, TUpdaterSetup setup);

protected:
    void Execute() override;

private:
    void WorkBegin(int64_t total);
    bool Work(int64_t count);
    bool CancelRequested();
    // Runs report on the main thread with the window, if there still is one.
    void Report(const std::function<void(TUpdaterController&)>& report);

    std::shared_ptr<TDownloadLink> FLink;
    THttpClient FHttp;
    int64_t FPositionMax;
    int64_t FTotal = -1;
    bool FBegun = false;
    TUpdaterSetup FSetup;
    TDownloadProgress FShown;
    bool FShownAny = false;
    int64_t FLastReportMs = 0;
};

// The updater window without its widgets.
class TUpdaterController final {
public:
    TUpdaterController(IUpdaterView& view, TUpdaterSetup setup);
    // Tells a running download that nobody waits for it any more.
    ~TUpdaterController();
    TUpdaterController(const TUpdaterController&) = delete;
    TUpdaterController& operator=(const TUpdaterController&) = delete;

    // Starts the download and shows its page.
    void NextClick();
    // A request to close the window, with the state of the reminder box:
    // answers whether the window may close.
    bool CloseQuery(bool remindChecked);

    bool OnDownloadPage() const { return FOnDownloadPage; }
    bool Canceled() const { return FCanceled; }
    bool Finished() const { return FFinished; }
    // The reminder box as it was at the last close request.
    bool Remind() const { return FRemind; }

    // News from the download thread, on the main thread.
    void DownloadProgress(const TDownloadProgress& progress);
    void DownloadComplete();
    void DownloadCanceled();
    void DownloadFailed(const std::string& reason);

private:
    IUpdaterView& FView;
    TUpdaterSetup FSetup;
    std::shared_ptr<TDownloadLink> FLink;
    bool FOnDownloadPage = false;
    bool FCanceled = false;
    bool FFinished = false;
    bool FRemind = false;
};

// The window's fixed texts, shared with the Qt view.
constexpr char UpdaterCaption[] = "Tervalo Updater";
constexpr char UpdaterTitle[] = "A new version of Tervalo is available";
constexpr char UpdaterSubTitle[] = "If you want to download the new version, press Next.";
constexpr char UpdaterDownloadLabel[] = "Download progress";
constexpr char UpdaterFirstStatus[] = "Downloading file: ";
constexpr char UpdaterNextCaption[] = "&Next";
constexpr char UpdaterCloseCaption[] = "&Close";
constexpr char UpdaterCancelCaption[] = "&Cancel";
constexpr char UpdaterFinishCaption[] = "&Finish";
constexpr char UpdaterRemindText[] = "Don't remind me until next update";
constexpr int UpdaterProgressMaximum = 10000;
