// The web server: maps requests to files under the public root, applies the
// access rule, answers files, error pages and server pages, keeps the event
// log, and holds the per-request parameters that server pages read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class THttpServer;
class THttpRequest;
class THttpResponse;

// An error that ends a request; the HTTP front answers it with 500 and the
// message as the text.
class EWebServerError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Request parameters ----

// Keys are lower-cased (A to Z only); each key at most once.
using TParamMap = std::map<std::u16string, std::u16string>;

// The parameters of one page request, parsed from its query text and its
// form text before the page runs.
struct TServerData {
    TParamMap GetParams;
    TParamMap PostParams;
};

// Splits text at "&" into "name=value" elements, decodes each name and value
// (URLDecode) and adds them to params, names lower-cased. Splitting comes
// first, so an encoded "&" or "=" stays in its value. Raises
// EWebServerError "Duplicates not allowed" for a name that is already there.
void ParseParams(const std::u16string& text, TParamMap& params);

// The parameters of the request whose page the calling worker thread runs,
// or nullptr outside a page request. Script functions that read the request
// find it here, so no lock is needed.
TServerData* CurrentServerData();

// ---- The page branch ----

// What one page may hold in memory while it compiles and while it runs, in
// MiB, unless the server is told otherwise.
inline constexpr int32_t DefaultPageMemoryLimitMB = 128;
// The largest limit the window and the command line accept (1 TiB).
inline constexpr int32_t MaxMemoryLimitMB = 1024 * 1024;

// Everything a server page may need from its request. Texts are the bytes
// sent by the client (the query and form texts are not decoded).
struct TPageRequest {
    std::string FileName; // mapped path of the page file
    std::string DocumentRoot; // the public root the page lies in, ending with "/"
    std::string Method;   // "GET", "HEAD" or "POST"
    std::string URI;      // request target before "?", as sent
    std::string QueryText;
    std::string FormText;
    std::string RemoteIP;
    std::vector<std::pair<std::string, std::string>> Headers;
    int32_t Timeout = 0; // milliseconds; 0 runs without a time limit
    bool ShowErrors = false; // the development error display is switched on
    bool CachePages = true;  // compiled pages may be kept and run again
    int32_t MemoryLimitMB = DefaultPageMemoryLimitMB; // per compilation and run; 0: none
};

// A page's answer: its output as UTF-8, sent with the type of ".html" files.
struct TPageAnswer {
    int ResponseNo = 200;
    std::string Text;

    TPageAnswer() = default;
    // A plain text is the output of a page that ran.
    TPageAnswer(std::string text) : Text(std::move(text)) {} // NOLINT(google-explicit-constructor)
    TPageAnswer(const char* text) : Text(text) {}            // NOLINT(google-explicit-constructor)
    TPageAnswer(int responseNo, std::string text) : ResponseNo(responseNo), Text(std::move(text))
    {}
};

// Runs server pages. The server calls RunPage on a worker thread, several at
// once, after it has put the request's parameters in place
// (CurrentServerData). An exception thrown by RunPage is answered with 500
// and its message.
class IPageHandler {
public:
    virtual ~IPageHandler() = default;
    virtual TPageAnswer RunPage(const TPageRequest& page) = 0;
    // Asks every page run in progress to stop as its time-out would. Called
    // from the thread that stops the server, possibly several times.
    virtual void StopAllPages() = 0;
};

// ---- The server ----

// Callbacks are plain functions; OnLog is called on whichever thread logs:
// the thread that calls Start, Stop or LoadMimeTypes, the server's event
// loop (refused and missing files) and the worker threads that run pages. A
// window must move the line to its own thread before touching widgets.
// OnStateChange is called on the thread that calls Start or Stop.
using TLogHandler = std::function<void(const std::string& line)>;
using TStateChangeHandler = std::function<void()>;

class TWebServer final {
public:
    TWebServer();
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // The setters are used while the server is stopped. Folders are stored
    // ending with "/"; an empty text becomes "/".
    void SetDocumentRoot(const std::string& folder);
    const std::string& DocumentRoot() const { return FDocumentRoot; }
    void SetLogsPath(const std::string& folder);
    const std::string& LogsPath() const { return FLogsPath; }
    // Port 0 lets the system choose a free port (see ListeningPort).
    void SetPort(uint16_t port);
    uint16_t Port() const;
    // The port actually listened on while active, else Port().
    uint16_t ListeningPort() const;
    // Page run time-out in milliseconds; a negative value is stored as 0.
    void SetTimeout(int32_t milliseconds);
    int32_t Timeout() const { return FTimeout; }
    // Failing pages answer requests from this machine with their messages
    // and the page lines around them, for the page's author.
    void SetShowErrors(bool value) { FShowErrors = value; }
    // Compiled pages are kept and run again until their files change; off,
    // every request compiles its page.
    void SetPageCache(bool value) { FPageCache = value; }
    bool PageCache() const { return FPageCache; }
    // What a page may hold in memory, in MiB; 0: no limit, a negative value
    // is stored as 0. A page that needs more stops with "Out of memory
    // (limit N MiB)".
    void SetMemoryLimit(int32_t megabytes) { FMemoryLimitMB = megabytes > 0 ? megabytes : 0; }
    int32_t MemoryLimit() const { return FMemoryLimitMB; }
    // How long a connection may take to send a request head before it is
    // dropped.
    void SetReadTimeout(int32_t milliseconds);

    void SetOnLog(TLogHandler handler) { FOnLog = std::move(handler); }
    void SetOnStateChange(TStateChangeHandler handler) { FOnStateChange = std::move(handler); }
    void SetPageHandler(std::shared_ptr<IPageHandler> handler)
    {
        FPageHandler = std::move(handler);
    }

    bool Active() const;
    // Opens the event log, reloads the error templates and starts listening.
    // Raises an exception (EWebServerError) when the log file cannot be
    // opened or the port cannot be bound; the server then stays stopped.
    void Start();
    // Stops listening, closes idle connections, asks running pages to stop,
    // gives answers in progress a short grace and returns once every
    // connection and worker has ended.
    void Stop();

    // Folders searched in order for the MIME table and the templates; by
    // default only the working folder ("").
    void SetDataFolders(std::vector<std::string> folders) { FDataFolders = std::move(folders); }
    // Fills the MIME table from a file of ".ext=type" lines, a relative name
    // looked up in the data folders; a missing file leaves the built-in
    // table in force.
    void LoadMimeTypes(const std::string& fileName);
    // Reads templates/403.html and templates/404.html, each from the first
    // data folder that has it.
    void LoadTemplates();
    // Writes "[timestamp] - message" to the event log and raises OnLog.
    void Log(const std::string& message);

private:
    void HandleRequest(const THttpRequest& request, THttpResponse& response);
    void SendFile(const std::string& path, const THttpRequest& request, THttpResponse& response);
    void SendPage(const std::string& path, const THttpRequest& request, THttpResponse& response);
    void SendError(int code, const THttpRequest& request, THttpResponse& response);

    std::unique_ptr<THttpServer> FHttp;
    std::string FDocumentRoot = "/";
    std::map<int, std::string> FTemplates; // UTF-8 text by response code
    std::vector<std::string> FDataFolders{""};
    std::string FLogsPath;                 // none until set: no log file
    int32_t FTimeout = 0;
    bool FShowErrors = false;
    bool FPageCache = true;
    int32_t FMemoryLimitMB = DefaultPageMemoryLimitMB;
    TLogHandler FOnLog;
    TStateChangeHandler FOnStateChange;
    std::shared_ptr<IPageHandler> FPageHandler;
    std::mutex FLogLock; // one line at a time into the log file
    int FLogFile = -1;   // open while the server runs with a logs folder
};

// ---- Text files, exposed for tests ----

// The lines of a text file the server reads (MIME table, templates). A
// byte-order mark selects UTF-8 or UTF-16; without one the bytes are read as
// UTF-8 where valid, else as Latin-1. Lines end at CR LF, CR or LF.
std::vector<std::u16string> TextFileLines(std::string_view bytes);

// ---- Path mapping, exposed for tests ----

// Percent-decodes a request path once, into the bytes it names ("+" stays a
// plus). False for an escape that is not "%" and two hex digits, and for an
// escaped NUL, which no file name can hold.
bool DecodeRequestPath(std::string_view uri, std::string& path);

// Maps a decoded request path into the public root: drops the first
// character, treats "/" and "\" alike, canonicalises, completes a folder
// with its index document and applies the access rule. Raises
// EWebServerError "Invalid characters in path" for control characters,
// '"', '<', '>' and '|'.
struct TMappedPath {
    std::string Path;
    bool Allowed = false;
    bool IsFile = false; // known to name an existing regular file
};
TMappedPath MapRequestPath(std::string_view path, const std::string& documentRoot);
