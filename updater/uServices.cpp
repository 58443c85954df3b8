#include "uServices.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "uAutoUpdate.h"
#include "uGlobals.h"
#include "uMainThreadCalls.h"
#include "uSettings.h"

namespace {

constexpr char VersionQuery[] = "version.php?n=Tervalo&v=0.04";
constexpr char DownloadQuery[] = "download.php?file=";
constexpr char FallbackInstallerName[] = "tervalo-setup";
// Leaves room for the suffix of the partial download within a file name's
// 255 bytes.
constexpr size_t MaxInstallerNameBytes = 200;
constexpr char UpdateWarning[] =
    "Before continuing with the setup, please save your work and close all instances of Tervalo.";
constexpr char UpdateWarningCaption[] = "Update";

// Services often end their answer with a line end; spaces and control
// characters around it are never part of the three fields.
std::u16string Trimmed(const std::u16string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return text.substr(first, last - first);
}

// The base address from the settings, written with the default when missing.
std::string ReadBase(TSettMngr& sett, const char* key)
{
    std::string base = sett.Read(UpdaterSection, key, "");
    if (base.empty()) {
        base = DefaultUpdaterURL;
        sett.Write(UpdaterSection, key, base);
    }
    return base;
}

bool NeedsEscape(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7F || std::strchr("\"#<>\\^`{}", c) != nullptr;
}

} // namespace

std::optional<TVersionAnswer> ParseVersionAnswer(const std::string& answer)
{
    const std::vector<std::u16string> fields =
        SplitString(u"|", Trimmed(UTF8OrLatin1ToText(answer)), 0);
    if (fields.size() != 3 || fields[0] != u"1")
        return std::nullopt;
    return TVersionAnswer{TextToUTF8Bytes(fields[1]), TextToUTF8Bytes(fields[2])};
}

std::optional<TUpdaterAddresses> ReadUpdaterAddresses(TThreadSettMngr& settings)
{
    std::string versionBase;
    std::string downloadBase;
    settings.ExecLocked([&](TSettMngr& sett) {
        versionBase = ReadBase(sett, VersionURLKey);
        downloadBase = ReadBase(sett, DownloadURLKey);
    });
    if (!IsHttpAddress(versionBase) || !IsHttpAddress(downloadBase))
        return std::nullopt;
    return TUpdaterAddresses{IncludeTrailingPathDelimiter(versionBase) + VersionQuery,
                             IncludeTrailingPathDelimiter(downloadBase) + DownloadQuery};
}

std::string DownloadAddress(const std::string& prefix, const std::string& fileId)
{
    // The identifier is the service's own text; what cannot stand in an
    // address as it is gets escaped, so that a space does not break the
    // request.
    static const char Hex[] = "0123456789ABCDEF";
    std::string address = prefix;
    for (const char c : fileId) {
        if (NeedsEscape(c)) {
            const auto byte = static_cast<unsigned char>(c);
            address += '%';
            address += Hex[byte >> 4];
            address += Hex[byte & 0x0F];
        } else {
            address += c;
        }
    }
    return address;
}

std::string InstallerFileName(const std::string& fileId)
{
    const size_t cut = fileId.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? fileId : fileId.substr(cut + 1);
    // The name comes from the network: it must stay one plain, visible file
    // inside the temporary folder.
    bool usable = !name.empty() && name.front() != '.' && name.size() <= MaxInstallerNameBytes;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            usable = false;
    return usable ? name : FallbackInstallerName;
}

// ---- TUpdateChecker ----

TUpdateChecker::TUpdateChecker(TThreadSettMngr& settings, IUpdaterShell& shell,
                               std::shared_ptr<TMainThreadCalls> calls, THttpOptions http)
    : FSettings(settings)
    , FShell(shell)
    , FCalls(std::move(calls))
    , FHttp(std::move(http))
{
}

TUpdateChecker::~TUpdateChecker()
{
    FCalls->Close();
}

TVersionThread* TUpdateChecker::Start(bool forced)
{
    const std::optional<TUpdaterAddresses> addresses = ReadUpdaterAddresses(FSettings);
    if (!addresses)
        return nullptr;
    return TMyThread::Spawn<TVersionThread>(false, forced, *addresses, *this, FCalls, FHttp);
}

void TUpdateChecker::Offer(bool forced, const TVersionAnswer& answer,
                           const std::string& downloadPrefix)
{
    if (FOfferOpen)
        return;
    if (!forced && FSettings.Read(UpdaterSection, NoAskKey, "") == answer.Version)
        return;
    const std::string installer = TempPath + InstallerFileName(answer.FileId);
    std::error_code error;
    std::filesystem::remove(installer, error);
    // An old installer that stays would be taken for the new one.
    if (error)
        return;

    const TUpdaterSetup setup{DownloadAddress(downloadPrefix, answer.FileId), installer, FCalls,
                              FHttp};
    FOfferOpen = true;
    bool remind = false;
    try {
        remind = FShell.ShowUpdater(setup);
    } catch (...) {
        FOfferOpen = false;
        throw;
    }
    FOfferOpen = false;

    if (std::filesystem::is_regular_file(installer, error)) {
        FShell.ShowWarning(UpdateWarning, UpdateWarningCaption);
        FShell.OpenInstaller(installer);
    } else if (remind) {
        // Saved with the settings' next save, like the server options.
        FSettings.Write(UpdaterSection, NoAskKey, answer.Version);
    }
}

// ---- TVersionThread ----

TVersionThread::TVersionThread(bool forced, TUpdaterAddresses addresses, TUpdateChecker& checker,
                               std::shared_ptr<TMainThreadCalls> calls, THttpOptions http)
    : FForced(forced)
    , FAddresses(std::move(addresses))
    , FChecker(checker)
    , FCalls(std::move(calls))
    , FHttp(std::move(http))
{
}

void TVersionThread::Execute()
{
    // The check is housekeeping: no network, a broken answer or anything
    // else ends it without a word.
    try {
        THttpClient http(FHttp);
        // At exit the program waits for this thread; a slow service must not
        // hold it up.
        http.OnWork = [this](int64_t) { return !Terminated(); };
        const std::optional<TVersionAnswer> answer =
            ParseVersionAnswer(http.GetText(FAddresses.VersionAddress));
        if (!answer || Terminated())
            return;
        FCalls->Synchronize(
            [this, &answer] { FChecker.Offer(FForced, *answer, FAddresses.DownloadPrefix); });
    } catch (...) {
    }
}
