// The HTTP front of the web server: an event loop accepts connections, reads
// requests and writes answers without a thread per connection; work that
// blocks or takes long (server pages) runs on a pool of worker threads. The
// HTTP library stays inside uHttpServer.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uMimeTable.h"

// A request as the web server sees it. Texts are the bytes the client sent.
class THttpRequest final {
public:
    std::string Method;    // "GET", "HEAD" or "POST"
    std::string RemoteIP;  // dotted IPv4, or IPv6 text
    std::string URI;       // request target before "?", not decoded
    std::string QueryText; // after "?", not decoded
    std::string FormText;  // body of a form-encoded POST, else empty
    std::vector<std::pair<std::string, std::string>> Headers;

    // The value of the first header with this name (compared ignoring
    // case), or nullptr when the request has none.
    const std::string* Header(std::string_view name) const;
};

// Reads one request from bytes the way a connection reads it, handing the
// reader pieces of at most chunk bytes as a slow client would. Gives 0 and
// the request (without RemoteIP) when it is complete, the number of the
// answer that would refuse it (400, 405, 413, 431), or -1 when the bytes end
// before the request does. Bytes after a complete request are not looked at.
int ParseHttpRequest(std::string_view bytes, size_t chunk, THttpRequest& request);

// The answer to one request. The request handler fills it in; the server
// sends it once the handler (or the work it deferred) has returned, so
// nothing reaches the client half-written. HEAD answers carry the headers
// a GET would get, without the content.
class THttpResponse final {
public:
    THttpResponse() = default;
    ~THttpResponse();
    THttpResponse(THttpResponse&& other) noexcept;
    THttpResponse& operator=(THttpResponse&& other) noexcept;
    THttpResponse(const THttpResponse&) = delete;
    THttpResponse& operator=(const THttpResponse&) = delete;

    int ResponseNo() const { return FResponseNo; }
    // Also sets the reason phrase.
    void SetResponseNo(int number);
    const std::string& ReasonPhrase() const { return FReason; }

    // A "text/..." type without a charset is sent with "charset=utf-8".
    void SetContentType(std::string type) { FContentType = std::move(type); }
    const std::string& ContentType() const { return FContentType; }

    // UTF-8 content. Replaces a content file. Without text or file the
    // answer is a short default page naming the response number.
    void SetContentText(std::string text);
    const std::string& ContentText() const { return FContentText; }
    // The content is length bytes of the open file fd from offset. The
    // response owns fd from now on and closes it once sent.
    void SetContentFile(int fd, int64_t offset, int64_t length);
    // No content at all, not even the default page (304 answers).
    void SetNoContent();
    // Bytes of content the answer announces.
    int64_t ContentLength() const;

    // Extra header lines, such as "Allow: GET, HEAD, POST".
    void AddHeader(std::string name, std::string value);
    // The connection ends after this answer.
    void SetCloseConnection() { FClose = true; }
    bool CloseConnection() const { return FClose; }

    // Instead of answering on the event loop, runs work on a worker thread
    // with a fresh response for it to fill; that response is then sent. The
    // work gets nothing else from the loop, so it must own what it needs.
    // An exception escaping the work is answered with 500 and its message.
    using TWork = std::function<void(THttpResponse&)>;
    void Defer(TWork work) { FDeferred = std::move(work); }
    bool Deferred() const { return static_cast<bool>(FDeferred); }
    TWork TakeDeferred() { return std::move(FDeferred); }

    // The status line and headers; keepAlive says whether the connection
    // stays open afterwards.
    std::string HeadText(bool keepAlive) const;

    // For the sender: gives a response without content the default page.
    void UseDefaultContent();
    // For the sender: the content file and its part, -1 when there is none.
    int ContentFile() const { return FContentFile; }
    int64_t ContentOffset() const { return FFileOffset; }

private:
    void CloseFile();

    int FResponseNo = 200;
    std::string FReason = "OK";
    std::string FContentType;
    std::string FContentText;
    bool FHasText = false;
    bool FNoContent = false;
    int FContentFile = -1;
    int64_t FFileOffset = 0;
    int64_t FFileLength = 0;
    bool FClose = false;
    std::vector<std::pair<std::string, std::string>> FExtraHeaders;
    TWork FDeferred;
};

// The listener, its event loop and the worker pool.
class THttpServer final {
public:
    // Called on the event loop thread; see THttpResponse::Defer for work
    // that must not hold the loop up.
    using TRequestHandler = std::function<void(const THttpRequest&, THttpResponse&)>;

    // Deferred work running at once; more waits in a queue.
    static constexpr int MaxWorkers = 64;
    static constexpr int64_t MaxBodySize = 16 * 1024 * 1024;
    static constexpr uint32_t MaxHeaderSize = 64 * 1024;
    // Open connections; further clients wait in the system's accept queue.
    static constexpr int MaxConnections = 10000;
    static constexpr int MaxRequestsPerConnection = 100;
    // The whole request head must arrive within this time, however the
    // client spreads its bytes.
    static constexpr int32_t HeadTimeoutMs = 10000;
    // A body gets the head's time plus one second for each BodyBytesPerSecond.
    static constexpr int64_t BodyBytesPerSecond = 64 * 1024;
    // How long a kept-alive connection may wait for its next request.
    static constexpr int32_t KeepAliveTimeoutMs = 5000;
    // A client that takes nothing of its answer for this long is dropped.
    static constexpr int32_t SendTimeoutMs = 60000;
    // How long Deactivate lets answers in progress finish.
    static constexpr int32_t StopGraceMs = 2000;

    THttpServer();
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    void SetOnRequest(TRequestHandler handler) { FOnRequest = std::move(handler); }
    // Called repeatedly while Deactivate waits for busy workers, so that
    // long work on them (server pages) can be asked to end.
    void SetOnStopping(std::function<void()> handler) { FOnStopping = std::move(handler); }

    void SetDefaultPort(uint16_t port) { FDefaultPort = port; }
    uint16_t DefaultPort() const { return FDefaultPort; }
    // The bound port while active (differs from DefaultPort when that is 0).
    uint16_t ListeningPort() const;

    // The limits above, changeable while inactive (tests use small ones).
    void SetReadTimeout(int32_t milliseconds) { FHeadTimeoutMs = milliseconds; }
    void SetKeepAliveTimeout(int32_t milliseconds) { FKeepAliveTimeoutMs = milliseconds; }
    void SetConnectionLimit(int connections) { FConnectionLimit = connections; }
    void SetStopGrace(int32_t milliseconds) { FStopGraceMs = milliseconds; }
    // Event loop threads; 0 (the default) gives one per processor core.
    void SetLoopCount(int loops) { FLoopCount = loops; }

    TMimeTable& MimeTable() { return FMimeTable; }

    bool Active() const;
    // Binds all local addresses on the default port and starts the loop.
    // Raises EHttpBindError when the port cannot be bound.
    void Activate();
    // Stops accepting and closes idle connections at once; answers in
    // progress get the grace time to finish, then every connection is
    // closed. Returns once the loop and all workers have ended.
    void Deactivate();

private:
    struct TState;
    std::unique_ptr<TState> FState;
    TRequestHandler FOnRequest;
    std::function<void()> FOnStopping;
    uint16_t FDefaultPort = 80;
    int32_t FHeadTimeoutMs = HeadTimeoutMs;
    int32_t FKeepAliveTimeoutMs = KeepAliveTimeoutMs;
    int FConnectionLimit = MaxConnections;
    int32_t FStopGraceMs = StopGraceMs;
    int FLoopCount = 0;
    TMimeTable FMimeTable;
};

class EHttpBindError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
