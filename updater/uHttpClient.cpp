/*
 * Runs each GET on a fresh TTransfer, which configures a libcurl easy handle and streams the body
 * into a string or a FILE, turning every failure into EHttpError. The write callback checks the
 * status on the first body bytes, calls Begin to report the announced size through OnWorkBegin,
 * enforces MaxTextBytes and counts bytes. The progress callback passes the received count to
 * OnWork and stops the transfer when it answers false. After the transfer, the causes are checked
 * in a fixed order: abort, own error, libcurl error, status and size. IsHttpAddress screens the
 * addresses used.
 */
#include "uHttpClient.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "uGlobals.h"

namespace {

// Redirects may not lead to file:, ftp: or anything else libcurl knows.
constexpr char AllowedProtocols[] = "http,https";
// Below one byte a second over the stall time counts as no progress.
constexpr long StallBytesPerSecond = 1;

void InitCurlOnce()
{
    static std::once_flag once;
    // curl_global_init must run once before any handle; call_once lets the first transfer on any
    // thread do it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string WithoutFinalPeriod(std::string text)
{
    // Strips trailing line ends, spaces and periods, so "Could not resolve host.\n" becomes "Could
    // not resolve host".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '
                             || text.back() == '.'))
        text.pop_back();
    return text;
}

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

} // namespace

// One GET on its own easy handle; the body goes to a text or to a file.
class THttpClient::TTransfer final {
public:
    TTransfer(THttpClient& owner, std::string* text, std::FILE* file)
        : FOwner(owner)
        , FText(text)
        , FFile(file)
    {
    }

    int64_t Run(const std::string& url)
    {
        InitCurlOnce();
        std::unique_ptr<CURL, TCurlDeleter> handle(curl_easy_init());
        if (!handle)
            throw EHttpError("the HTTP client could not be set up");
        CURL* curl = handle.get();
        const THttpOptions& options = FOwner.FOptions;
        // libcurl writes its reason into this buffer during the transfer; it stays valid because
        // the handle is used only within Run.
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        // Worker threads must not meet signals from name lookups.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.UserAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.MaxRedirects);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, StallBytesPerSecond);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.StallSeconds);
        // An installer from an unverified server is the one thing an updater
        // must never run, so verification stays on whatever the system says.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::WriteCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::ProgressCallback);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        // Status and Begin read the response through FCurl from inside the callbacks.
        FCurl = curl;

        const CURLcode code = curl_easy_perform(curl);
        // Abort comes first because stopping from the progress callback also makes
        // curl_easy_perform fail; FError comes next because Write returning 0 makes libcurl report
        // only a generic write error.
        if (FAborted)
            throw EHttpAborted();
        if (!FError.empty())
            throw EHttpError(FError);
        if (code != CURLE_OK)
            throw EHttpError(WithoutFinalPeriod(errorText[0] ? errorText
                                                             : curl_easy_strerror(code)));
        // Checked again for answers with no body, such as a 404 without content, where Write never
        // ran.
        CheckStatus();
        // An empty 200 answer never reaches Write, so Begin runs here to give OnWorkBegin its one
        // call.
        if (!FBegun)
            Begin();
        // A total of -1 (nothing announced) skips this check; an announced 1000 bytes with only
        // 800 written fails.
        if (FTotal >= 0 && FReceived != FTotal)
            throw EHttpError("received " + std::to_string(FReceived) + " of "
                             + std::to_string(FTotal) + " bytes");
        return FReceived;
    }

private:
    long Status() const
    {
        long status = 0;
        // Stays 0 when no response was received.
        curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    void CheckStatus()
    {
        const long status = Status();
        if (status != 200)
            throw EHttpError("the server answered with HTTP status " + std::to_string(status));
    }

    void Begin()
    {
        FBegun = true;
        curl_off_t total = -1;
        // libcurl also answers -1 when the server sends no Content-Length.
        if (curl_easy_getinfo(FCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK)
            total = -1;
        FTotal = total;
        if (FOwner.OnWorkBegin)
            FOwner.OnWorkBegin(FTotal);
    }

    size_t Write(const char* data, size_t size)
    {
        if (!FBegun) {
            // Redirects never reach here, so this is the final answer. Its
            // body is kept only when it is the document asked for: an error
            // page must not end up in the installer file.
            const long status = Status();
            if (status != 200) {
                FError = "the server answered with HTTP status " + std::to_string(status);
                return 0;
            }
            Begin();
        }
        if (FText) {
            // With the default 64 KiB limit, 65000 bytes held plus a 1000-byte chunk is refused
            // before anything is appended.
            if (FText->size() + size > FOwner.FOptions.MaxTextBytes) {
                FError = "the answer is longer than "
                         + std::to_string(FOwner.FOptions.MaxTextBytes) + " bytes";
                return 0;
            }
            FText->append(data, size);
        } else if (std::fwrite(data, 1, size, FFile) != size) {
            FError = std::string("the file could not be written: ") + std::strerror(errno);
            return 0;
        }
        // Counts only bytes that were accepted, so FReceived matches what reached the text or the
        // file.
        FReceived += static_cast<int64_t>(size);
        return size;
    }

    int Progress(curl_off_t received)
    {
        if (FOwner.OnWork && !FOwner.OnWork(static_cast<int64_t>(received))) {
            FAborted = true;
            // A nonzero answer makes libcurl stop the transfer.
            return 1;
        }
        return 0;
    }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* self)
    {
        // libcurl hands over size times count bytes; answering fewer than that makes it stop with
        // a write error.
        return static_cast<TTransfer*>(self)->Write(data, size * count);
    }

    static int ProgressCallback(void* self, curl_off_t, curl_off_t received, curl_off_t,
                                curl_off_t)
    {
        return static_cast<TTransfer*>(self)->Progress(received);
    }

    THttpClient& FOwner;
    std::string* FText;
    std::FILE* FFile;
    CURL* FCurl = nullptr;
    bool FBegun = false;
    bool FAborted = false;
    int64_t FTotal = -1;
    int64_t FReceived = 0;
    std::string FError;
};

std::string THttpClient::GetText(const std::string& url)
{
    std::string text;
    TTransfer(*this, &text, nullptr).Run(url);
    return text;
}

int64_t THttpClient::GetFile(const std::string& url, std::FILE* file)
{
    const int64_t written = TTransfer(*this, nullptr, file).Run(url);
    // Buffered data must reach the file before the count is returned; a flush failure is reported
    // with errno's reason.
    if (std::fflush(file) != 0)
        throw EHttpError(std::string("the file could not be written: ") + std::strerror(errno));
    return written;
}

bool IsHttpAddress(const std::string& text)
{
    const std::string lower = LowerCaseASCII(text);
    size_t hostStart = 0;
    if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    if (hostStart >= text.size())
        return false;
    const char first = text[hostStart];
    if (first == '/' || first == '?' || first == '#')
        return false;
    // Spaces and control characters cannot be part of an address; a value
    // holding them is a typing slip, not a service.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    return true;
}
