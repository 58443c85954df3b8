// The updater's HTTP client on libcurl: a GET into a text or into a file, with
// events for the start of a transfer and for its progress. One easy handle per
// transfer, so a client is only ever used by the thread that owns it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

// A transfer that failed; what() is a short reason for people, without a
// final period.
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A transfer stopped because OnWork asked for it. Nothing is reported to the
// user for it: whoever asked has already said why.
class EHttpAborted final : public EHttpError {
public:
    EHttpAborted() : EHttpError("the transfer was stopped") {}
};

struct THttpOptions {
    std::string UserAgent = "Tervalo/0.04";
    long ConnectTimeoutSeconds = 10;
    // A transfer that moves almost nothing for this long fails.
    long StallSeconds = 30;
    long MaxRedirects = 5;
    // The longest text GetText accepts; a version answer is a few bytes.
    size_t MaxTextBytes = 64 * 1024;
};

class THttpClient final {
public:
    explicit THttpClient(THttpOptions options = {}) : FOptions(std::move(options)) {}

    // Once per transfer, when the answer's body starts: the size the answer
    // announces, or -1 when it announces none.
    std::function<void(int64_t total)> OnWorkBegin;
    // Whenever the transfer has news, and at least about once a second while
    // it waits: the body bytes received so far. Answering false stops the
    // transfer with EHttpAborted.
    std::function<bool(int64_t count)> OnWork;

    // GET url; the answer's body. Raises EHttpError when the transfer fails,
    // the answer is not 200 OK, or the body is longer than MaxTextBytes.
    std::string GetText(const std::string& url);
    // GET url into file; answers the number of body bytes written. Raises
    // EHttpError as GetText does, and when the body is shorter than announced
    // or cannot be written.
    int64_t GetFile(const std::string& url, std::FILE* file);

private:
    class TTransfer;

    THttpOptions FOptions;
};

// Whether text is an http or https address with a host: the only kind the
// updater uses, whatever a settings file says.
bool IsHttpAddress(const std::string& text);
