/*
 * Keeps the server options, loads them from the settings' Server section at construction and
 * writes them back on every start, and drives one TWebServer that StartClick switches on and off.
 * The server's state and log callbacks reach the window only through IMainView. Log lines from
 * worker threads collect under FLogLock, and the view is told once per batch; the window drains
 * them with TakeLogLines, which re-arms the next notice. Folder choices and help links also go
 * through the view, so no widget code lives here.
 */
#include "uMainController.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "uDataFiles.h"
#include "uGlobals.h"
#include "uPageRequest.h"
#include "uServices.h"
#include "uSettings.h"
#include "uWebServer.h"

namespace {

constexpr char MimeTypesFile[] = "mimetypes.txt";
constexpr char SettingsSection[] = "Server";
constexpr char PortKey[] = "Port";
constexpr char RootKey[] = "Root";
constexpr char LogsKey[] = "Logs";
constexpr char ShowErrorsKey[] = "ShowErrors";
constexpr char PageCacheKey[] = "PageCache";
constexpr char MemoryLimitKey[] = "MemoryLimit";
constexpr int DefaultPort = 80;
constexpr int MaxPort = 65535;
constexpr char DefaultRootFolder[] = "public_html/";
constexpr char DefaultLogsFolder[] = "logs/";

constexpr char DocRootChooserTitle[] = "Select a public root folder for your server.";
constexpr char LogsChooserTitle[] = "Select a logs folder for your server.";
constexpr char StartedBalloon[] = "Tervalo server started on port ";
constexpr char StoppedBalloon[] = "Tervalo server stopped";
constexpr char UnknownStartError[] = "The server could not be started.";
constexpr char SupportPage[] = "tervalo_support";
constexpr char BugReportPage[] = "tervalo_bugs";

} // namespace

TMainController::TMainController(TThreadSettMngr& settings, IMainView& view,
                                 TUpdateChecker* updates)
    : FSettings(settings)
    , FView(view)
    , FUpdates(updates)
    , FServer(std::make_unique<TWebServer>())
{
    // Setup of the server comes first. Its callbacks capture this, so they stay valid only until
    // the destructor frees the server.
    FServer->SetDataFolders(DataFileFolders());
    FServer->LoadMimeTypes(MimeTypesFile);
    InstallPageHandler(*FServer);
    FServer->SetOnStateChange([this] { MyOnStateChange(); });
    FServer->SetOnLog([this](const std::string& line) { MyOnLog(line); });

    // A missing key gives the default. The two folders default to folders under DocsPath.
    FOptions.Port = FSettings.Read(SettingsSection, PortKey, DefaultPort);
    FOptions.DocRoot = FSettings.Read(SettingsSection, RootKey, DocsPath + DefaultRootFolder);
    FOptions.LogsPath = FSettings.Read(SettingsSection, LogsKey, DocsPath + DefaultLogsFolder);
    FOptions.ShowErrors = FSettings.Read(SettingsSection, ShowErrorsKey, false);
    FOptions.PageCache = FSettings.Read(SettingsSection, PageCacheKey, true);
    // Forced into 0..MaxMemoryLimitMB; e.g. a stored -5 becomes 0, which means no limit.
    FOptions.MemoryLimit = std::clamp(
        FSettings.Read(SettingsSection, MemoryLimitKey, int{DefaultPageMemoryLimitMB}), 0,
        MaxMemoryLimitMB);
    // The port field cannot show anything outside its range.
    if (FOptions.Port < 0)
        FOptions.Port = 0;
    if (FOptions.Port > MaxPort)
        FOptions.Port = MaxPort;

    // Creating the folders is a convenience; a folder that cannot be made
    // shows up when the server runs.
    ForceDirectories(FOptions.DocRoot);
    ForceDirectories(FOptions.LogsPath);

    // The routine check at start-up, unlike the forced one from the menu; without a checker
    // nothing happens.
    StartUpdateCheck(false);
}

TMainController::~TMainController()
{
    // Reset in the body, before any member is destroyed, so workers still calling MyOnLog find
    // FLogLock and FView alive while the server shuts down.
    FServer.reset();
}

bool TMainController::Active() const
{
    return FServer->Active();
}

uint16_t TMainController::ListeningPort() const
{
    return FServer->ListeningPort();
}

void TMainController::StartClick()
{
    // The same button stops a running server; a stop saves nothing.
    if (FServer->Active()) {
        FServer->Stop();
        return;
    }
    // A snapshot of the fields, taken once and used both for saving and for setting up the server.
    const TMainOptions options = FOptions;
    // All keys are written and saved in one call under the settings' lock.
    FSettings.ExecLocked([&options](TSettMngr& sett) {
        sett.Write(SettingsSection, PortKey, options.Port);
        sett.Write(SettingsSection, RootKey, options.DocRoot);
        sett.Write(SettingsSection, LogsKey, options.LogsPath);
        sett.Write(SettingsSection, ShowErrorsKey, options.ShowErrors);
        sett.Write(SettingsSection, PageCacheKey, options.PageCache);
        sett.Write(SettingsSection, MemoryLimitKey, options.MemoryLimit);
        sett.Save();
    });
    // The options are saved even when the document root is empty, but the server is then not
    // started and no error is shown.
    if (options.DocRoot.empty())
        return;
    FServer->SetDocumentRoot(options.DocRoot);
    FServer->SetLogsPath(options.LogsPath);
    // Clamped again because the view can change Port after construction: e.g. 70000 becomes 65535
    // and -1 becomes 0.
    const int port = options.Port < 0 ? 0 : options.Port > MaxPort ? MaxPort : options.Port;
    FServer->SetPort(static_cast<uint16_t>(port));
    FServer->SetTimeout(ClampTimeout(options.Timeout));
    FServer->SetShowErrors(options.ShowErrors);
    FServer->SetPageCache(options.PageCache);
    FServer->SetMemoryLimit(options.MemoryLimit);
    // A failure to start becomes message text for the view and does not propagate to the caller.
    try {
        FServer->Start();
    } catch (const std::exception& e) {
        FView.ShowError(e.what());
    } catch (...) {
        FView.ShowError(UnknownStartError);
    }
}

void TMainController::StartUpdateCheck(bool forced)
{
    if (FUpdates)
        FUpdates->Start(forced);
}

void TMainController::CheckUpdateClick()
{
    StartUpdateCheck(true);
}

void TMainController::SupportClick()
{
    // The link is MakerRedirectURL with the page name appended.
    FView.OpenLink(std::string(MakerRedirectURL) + SupportPage);
}

void TMainController::ReportBugClick()
{
    FView.OpenLink(std::string(MakerRedirectURL) + BugReportPage);
}

void TMainController::DocRootButtonClick()
{
    ChooseFolderInto(DocRootChooserTitle, FOptions.DocRoot);
}

void TMainController::LogsPathButtonClick()
{
    ChooseFolderInto(LogsChooserTitle, FOptions.LogsPath);
}

void TMainController::ChooseFolderInto(const std::string& title, std::string& field)
{
    // The field's current value is offered as the starting folder.
    const std::optional<std::string> chosen = FView.ChooseFolder(title, field);
    // A cancel or an empty choice leaves the field as it was.
    if (!chosen || chosen->empty())
        return;
    // The choice is stored through IncludeTrailingPathDelimiter and the folder is created at once.
    field = IncludeTrailingPathDelimiter(*chosen);
    ForceDirectories(field);
}

std::vector<std::string> TMainController::TakeLogLines()
{
    std::lock_guard<std::mutex> guard(FLogLock);
    // Cleared under the lock together with the swap, so the first line queued after this call
    // notifies the view again.
    FLogNotified = false;
    std::vector<std::string> lines;
    lines.swap(FLogLines);
    return lines;
}

void TMainController::MyOnLog(const std::string& line)
{
    // Workers only queue the line and nudge the window once per batch; none
    // of them waits for the window's thread, so a stop that waits for the
    // workers on that thread cannot deadlock.
    bool notify = false;
    {
        std::lock_guard<std::mutex> guard(FLogLock);
        FLogLines.push_back(line);
        notify = !FLogNotified;
        FLogNotified = true;
    }
    // The view is called with the lock released, so it never runs while workers wait on FLogLock.
    if (notify)
        FView.LogLinesPending();
}

void TMainController::MyOnStateChange()
{
    // The state is read back from the server, not passed by the callback.
    FView.ShowServerState(FServer->Active(), FServer->ListeningPort());
}

std::string TMainController::StateBalloonText(bool active, uint16_t port)
{
    // E.g. (true, 8080) gives "Tervalo server started on port 8080"; the port is ignored when
    // inactive.
    return active ? StartedBalloon + std::to_string(port) : StoppedBalloon;
}

int32_t TMainController::ClampTimeout(double milliseconds)
{
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    // The comparison form also sends NaN to 0.
    if (!(milliseconds > 0))
        return 0;
    // Values at or past 2147483647 become that maximum. Others are truncated toward zero, e.g.
    // 10000.9 gives 10000.
    if (milliseconds >= static_cast<double>(max))
        return max;
    return static_cast<int32_t>(milliseconds);
}
