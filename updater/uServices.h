// The update check: the version service's answer, the addresses kept in the
// settings file, TVersionThread that asks the service, and the offer that
// runs on the main thread when a newer version exists.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "uHttpClient.h"
#include "uThreading.h"

class TMainThreadCalls;
class TThreadSettMngr;
struct TUpdaterSetup;

// A version service's answer that offers a newer version.
struct TVersionAnswer {
    std::string Version; // compared with and stored as "NoAsk"
    std::string FileId;  // appended to the download address
};

// The offer in an answer ("1|version|file"), or nothing when the answer
// offers none or has not exactly three fields.
std::optional<TVersionAnswer> ParseVersionAnswer(const std::string& answer);

// Where the version service and the downloads are, as the settings file names
// them.
struct TUpdaterAddresses {
    std::string VersionAddress; // the full address of the version question
    std::string DownloadPrefix; // the file identifier goes at its end
};

// Reads the two base addresses from the "Updater" section, writing the
// defaults for those missing. Nothing when either is not an http or https
// address: then there is no update service.
std::optional<TUpdaterAddresses> ReadUpdaterAddresses(TThreadSettMngr& settings);

// The download address for a file identifier.
std::string DownloadAddress(const std::string& prefix, const std::string& fileId);

// The name the installer is saved under: the last path segment of the file
// identifier, or a fixed name when that is no usable file name.
std::string InstallerFileName(const std::string& fileId);

// What the offer asks of the desktop. Called on the main thread.
class IUpdaterShell {
public:
    virtual ~IUpdaterShell() = default;
    // Shows the updater window modally and answers whether its "Don't remind
    // me" box was checked when it closed.
    virtual bool ShowUpdater(const TUpdaterSetup& setup) = 0;
    virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
    // Hands the installer to the desktop's opener.
    virtual void OpenInstaller(const std::string& path) = 0;
};

class TVersionThread;

// Starts update checks and makes their offers. Lives on the main thread, as
// long as the window that shows the offers.
class TUpdateChecker final {
public:
    TUpdateChecker(TThreadSettMngr& settings, IUpdaterShell& shell,
                   std::shared_ptr<TMainThreadCalls> calls, THttpOptions http = {});
    // Closes the main-thread calls: a check still running finishes without
    // an offer, and never reaches the settings or the window again.
    ~TUpdateChecker();
    TUpdateChecker(const TUpdateChecker&) = delete;
    TUpdateChecker& operator=(const TUpdateChecker&) = delete;

    // Asks the version service on a thread of its own. A forced check offers
    // a version even when the user asked not to be reminded of it. Answers the
    // thread, which the registry owns, or nothing when there is no service.
    TVersionThread* Start(bool forced);

    // The offer for an answer, on the main thread.
    void Offer(bool forced, const TVersionAnswer& answer, const std::string& downloadPrefix);

private:
    TThreadSettMngr& FSettings;
    IUpdaterShell& FShell;
    std::shared_ptr<TMainThreadCalls> FCalls;
    THttpOptions FHttp;
    // A second offer while one is open would stack a second updater window
    // on the first.
    bool FOfferOpen = false;
};

class TVersionThread final : public TMyThread {
public:
    TVersionThread(bool forced, TUpdaterAddresses addresses, TUpdateChecker& checker,
                   std::shared_ptr<TMainThreadCalls> calls, THttpOptions http);

    bool Forced() const { return FForced; }

protected:
    void Execute() override;

private:
    bool FForced;
    TUpdaterAddresses FAddresses;
    // Used only inside main-thread calls, which stop before it goes.
    TUpdateChecker& FChecker;
    std::shared_ptr<TMainThreadCalls> FCalls;
    THttpOptions FHttp;
};

// The settings the updater keeps.
constexpr char UpdaterSection[] = "Updater";
constexpr char NoAskKey[] = "NoAsk";
constexpr char VersionURLKey[] = "VersionURL";
constexpr char DownloadURLKey[] = "DownloadURL";
constexpr char DefaultUpdaterURL[] = "https://tervalo.example.org/";
