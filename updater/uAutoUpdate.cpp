#include "uAutoUpdate.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "uGlobals.h"
#include "uMainThreadCalls.h"

namespace {

constexpr char CompleteStatus[] = "Download complete.";
constexpr char CanceledStatus[] = "Download canceled.";
constexpr char FailedStatus[] = "Download failed: ";
constexpr char ProgressStatus[] = "Downloading installer ";
constexpr char ProgressStatusEnd[] = "% complete.";
constexpr char SizeUnknownStatus[] = "Downloading installer: ";
constexpr char SizeUnknownStatusEnd[] = " KB";
// The download goes to this name first, so that the installer's own name
// only ever holds a complete file.
constexpr char EmptyFileReason[] = "the server sent an empty file";
constexpr char PartialSuffix[] = ".part";
// The bar and the status line are redrawn at most this often; the last
// block of a transfer is always shown.
constexpr int64_t ReportIntervalMs = 50;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ErrnoText()
{
    return std::strerror(errno);
}

} // namespace

TDownloadProgress ComputeDownloadProgress(int64_t count, int64_t total, int64_t positionMax)
{
    TDownloadProgress progress;
    progress.KBytes = count / 1024;
    if (total <= 0)
        return progress;
    progress.SizeKnown = true;
    // nearbyint rounds in the default mode, to nearest with ties to even.
    const double part = static_cast<double>(count) / static_cast<double>(total);
    progress.Position =
        static_cast<int>(std::nearbyint(static_cast<double>(positionMax) * part));
    progress.Percent = static_cast<int>(std::nearbyint(100.0 * part));
    return progress;
}

std::string DownloadProgressText(const TDownloadProgress& progress)
{
    if (!progress.SizeKnown)
        return SizeUnknownStatus + std::to_string(progress.KBytes) + SizeUnknownStatusEnd;
    return ProgressStatus + std::to_string(progress.Percent) + ProgressStatusEnd;
}

// ---- TUpdateDllThread ----

TUpdateDllThread::TUpdateDllThread(std::shared_ptr<TDownloadLink> link, int64_t positionMax,
                                   TUpdaterSetup setup)
    : FLink(std::move(link))
    , FHttp(setup.Http)
    , FPositionMax(positionMax)
    , FSetup(std::move(setup))
{
    FHttp.OnWorkBegin = [this](int64_t total) { WorkBegin(total); };
    FHttp.OnWork = [this](int64_t count) { return Work(count); };
}

void TUpdateDllThread::Execute()
{
    const std::string& installer = FSetup.InstallerPath;
    const std::string partial = installer + PartialSuffix;
    std::string failure;
    bool stopped = false;
    bool canceledAtEnd = false;

    ForceDirectories(FolderOf(installer));
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        failure = "the file " + partial + " could not be created: " + ErrnoText();
    } else {
        try {
            // Nothing is no installer, whatever the server announced.
            if (FHttp.GetFile(FSetup.Address, file) == 0)
                failure = EmptyFileReason;
        } catch (const EHttpAborted&) {
            stopped = true;
        } catch (const std::exception& e) {
            // Whatever went wrong, the window must learn that the download
            // has ended, or it could not be closed.
            failure = e.what();
        }
        if (std::fclose(file) != 0 && failure.empty() && !stopped)
            failure = "the file " + partial + " could not be written: " + ErrnoText();
    }

    if (failure.empty() && !stopped) {
        // Under the lock: a cancel that comes in now still wins, and one
        // that comes later finds the installer complete.
        std::lock_guard<std::mutex> guard(FLink->Lock);
        if (FLink->Cancel)
            canceledAtEnd = true;
        else if (std::rename(partial.c_str(), installer.c_str()) != 0)
            failure = "the file " + installer + " could not be written: " + ErrnoText();
    }
    if (!failure.empty() || stopped || canceledAtEnd) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    }

    if (Terminated())
        return;
    if (canceledAtEnd)
        Report([](TUpdaterController& window) { window.DownloadCanceled(); });
    else if (!failure.empty())
        Report([&failure](TUpdaterController& window) { window.DownloadFailed(failure); });
    else if (!stopped)
        Report([](TUpdaterController& window) { window.DownloadComplete(); });
}

void TUpdateDllThread::WorkBegin(int64_t total)
{
    FTotal = total;
    FBegun = true;
}

bool TUpdateDllThread::Work(int64_t count)
{
    // The program is ending: stop without a word to a window that may be
    // gone.
    if (Terminated())
        return false;
    if (CancelRequested()) {
        Report([](TUpdaterController& window) { window.DownloadCanceled(); });
        return false;
    }
    if (!FBegun)
        return true;
    const TDownloadProgress progress = ComputeDownloadProgress(count, FTotal, FPositionMax);
    const int64_t now = NowMs();
    const bool last = FTotal > 0 && count >= FTotal;
    if (FShownAny && (progress == FShown || (!last && now - FLastReportMs < ReportIntervalMs)))
        return true;
    FShown = progress;
    FShownAny = true;
    FLastReportMs = now;
    Report([&progress](TUpdaterController& window) { window.DownloadProgress(progress); });
    return true;
}

bool TUpdateDllThread::CancelRequested()
{
    std::lock_guard<std::mutex> guard(FLink->Lock);
    return FLink->Cancel;
}

void TUpdateDllThread::Report(const std::function<void(TUpdaterController&)>& report)
{
    // Reports come from inside the HTTP client's callbacks, where nothing may
    // be thrown; a report that fails is only a line not redrawn.
    try {
        FSetup.Calls->Synchronize([this, &report] {
            if (FLink->Window)
                report(*FLink->Window);
        });
    } catch (...) {
    }
}

// ---- TUpdaterController ----

TUpdaterController::TUpdaterController(IUpdaterView& view, TUpdaterSetup setup)
    : FView(view)
    , FSetup(std::move(setup))
    , FLink(std::make_shared<TDownloadLink>())
{
    FLink->Window = this;
}

TUpdaterController::~TUpdaterController()
{
    // A transfer nobody waits for is stopped, and its file goes with it.
    {
        std::lock_guard<std::mutex> guard(FLink->Lock);
        FLink->Cancel = true;
    }
    FLink->Window = nullptr;
}

void TUpdaterController::NextClick()
{
    if (FOnDownloadPage)
        return;
    FCanceled = false;
    FFinished = false;
    FOnDownloadPage = true;
    FView.ShowDownloadPage();
    FView.SetCloseCaption(UpdaterCancelCaption);
    TMyThread::Spawn<TUpdateDllThread>(false, FLink, FView.ProgressMaximum(), FSetup);
}

bool TUpdaterController::CloseQuery(bool remindChecked)
{
    FRemind = remindChecked;
    bool allow = true;
    if (FOnDownloadPage && !FCanceled) {
        allow = false;
        FCanceled = true;
        std::lock_guard<std::mutex> guard(FLink->Lock);
        FLink->Cancel = true;
    }
    return allow || FFinished;
}

void TUpdaterController::DownloadProgress(const TDownloadProgress& progress)
{
    if (progress.SizeKnown)
        FView.SetProgress(progress.Position);
    else
        FView.SetProgressBusy();
    FView.SetStatus(DownloadProgressText(progress));
}

void TUpdaterController::DownloadComplete()
{
    FView.SetProgress(FView.ProgressMaximum());
    FView.SetStatus(CompleteStatus);
    FView.SetCloseCaption(UpdaterFinishCaption);
    FFinished = true;
}

void TUpdaterController::DownloadCanceled()
{
    FView.SetStatus(CanceledStatus);
    FView.SetCloseCaption(UpdaterCloseCaption);
    FFinished = true;
}

void TUpdaterController::DownloadFailed(const std::string& reason)
{
    FView.SetStatus(FailedStatus + reason + ".");
    FView.SetCloseCaption(UpdaterCloseCaption);
    FFinished = true;
}
