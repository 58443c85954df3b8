#include "uHttpServer.h"

// g++ 12 in C++20 mode needs <utility> before the Asio headers.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <utility>

#include "uHttpHeaders.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;
using TClock = std::chrono::steady_clock;

namespace {

constexpr char ServerName[] = "Tervalo/0.04";
constexpr char FormMediaType[] = "application/x-www-form-urlencoded";
constexpr char BindFailedText[] = "Could not bind to port ";
constexpr char NoWorkerText[] = "Could not start a worker thread";
constexpr char NoLoopText[] = "Could not start the event loop";
constexpr char UnknownErrorText[] = "Unknown error";
constexpr char ContinueLine[] = "HTTP/1.1 100 Continue\r\n\r\n";

// Scripts recurse deeply on the worker threads, far beyond the usual 8 MiB.
constexpr size_t WorkerStackSize = 64 * 1024 * 1024;
// After an answer sent before the request was read to its end (413, 400),
// the rest of the request is read and dropped for a while, so the closing
// socket does not reset the connection and wipe the answer on its way.
constexpr int LingerMs = 2000;
constexpr size_t LingerMaxBytes = 8 * 1024 * 1024;
// Reads ask for this much room: enough for a whole ordinary request head,
// small enough that thousands of idle connections cost little.
constexpr size_t HeadReadSize = 4096;
constexpr size_t BodyReadSize = 65536;
// Buffers grown by a large request are given back before the connection
// waits for its next one.
constexpr size_t KeptBufferSize = 16384;
// The start of a file joins the header in one packet; small files are then
// one send in all.
constexpr int64_t FileHeadChunk = 16384;
// A client that cannot be served because descriptors ran out waits in the
// accept queue this long before the next try.
constexpr int AcceptRetryMs = 50;
// The loop looks for connections past their deadline this often at most.
constexpr int MaxSweepMs = 250;
constexpr int MinSweepMs = 10;

// The answers this server gives, with their standard reason phrases.
// clang-format off
const struct {
    int Number;
    const char* Phrase;
} ReasonPhrases[] = {
    {100, "Continue"},
    {200, "OK"},
    {206, "Partial Content"},
    {304, "Not Modified"},
    {400, "Bad Request"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {413, "Content Too Large"},
    {416, "Range Not Satisfiable"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
};
// clang-format on

const char* ReasonPhraseOf(int number)
{
    for (const auto& row : ReasonPhrases)
        if (row.Number == number)
            return row.Phrase;
    return "Unknown";
}

// The text changes once a second; each thread keeps its last one instead of
// formatting it again for every answer.
const std::string& CurrentHttpDate()
{
    thread_local std::time_t cachedSecond = -1;
    thread_local std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        text = FormatHttpDate(now);
        cachedSecond = now;
    }
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

bool IsTextType(const std::string& type)
{
    return type.size() >= 5 && EqualsIgnoringCase(std::string_view(type).substr(0, 5), "text/");
}

bool HasCharset(const std::string& type)
{
    std::string lower = type;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("charset=") != std::string::npos;
}

std::string MediaTypeOf(std::string_view contentType)
{
    std::string_view media = contentType.substr(0, contentType.find(';'));
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t'))
        media.remove_prefix(1);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t'))
        media.remove_suffix(1);
    std::string lower(media);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Reads one request from the bytes of a connection: the HTTP library's
// parser with the server's limits, and the checks a complete head must pass
// before its body is read. A connection and ParseHttpRequest share it, so
// what tests and fuzzing feed it is what clients get.
class TRequestReader final {
public:
    enum class TStep {
        stNeedMore, // every byte fed was taken; the request is not complete
        stHead,     // the head is complete and passed its checks; go on feeding
        stDone,     // the request is complete
        stRefused   // see Refusal for the answer's number
    };

    void Begin()
    {
        FParser.emplace();
        FParser->header_limit(THttpServer::MaxHeaderSize);
        FParser->body_limit(static_cast<uint64_t>(THttpServer::MaxBodySize));
        FHeadChecked = false;
        FChunkedBodyAhead = false;
        FRefusal = 0;
    }
    void End() { FParser.reset(); }

    // Feeds the buffer's bytes, dropping from it what the parser took. Stops
    // once at the end of the head, so the caller can act before the body.
    TStep Feed(beast::flat_buffer& buffer)
    {
        while (buffer.size() > 0) {
            // The library's chunk parser asserts that a body whose first
            // chunk is the last one comes in at least as many bytes as that
            // chunk's shortest form ("0\r\n\r\n"); a client sending byte by
            // byte would trip it. Holding those first bytes back loses
            // nothing, since the body cannot be complete before then.
            if (FChunkedBodyAhead && buffer.size() < ShortestChunkedBody)
                return TStep::stNeedMore;
            error_code ec;
            const size_t used = FParser->put(buffer.data(), ec);
            buffer.consume(used);
            if (used > 0 && FHeadChecked)
                FChunkedBodyAhead = false;
            if (ec == http::error::need_more)
                return TStep::stNeedMore;
            if (ec) {
                FRefusal = ec == http::error::header_limit ? 431
                           : ec == http::error::body_limit ? 413
                                                           : 400;
                return TStep::stRefused;
            }
            if (FParser->is_header_done() && !FHeadChecked) {
                FHeadChecked = true;
                FRefusal = CheckHead();
                if (FRefusal != 0)
                    return TStep::stRefused;
                if (!FParser->is_done()) {
                    FChunkedBodyAhead = FParser->chunked();
                    FParser->eager(true);
                    return TStep::stHead;
                }
            }
            if (FParser->is_done())
                return TStep::stDone;
        }
        return TStep::stNeedMore;
    }

    int Refusal() const { return FRefusal; }
    bool HeadComplete() const { return FParser && FParser->is_header_done(); }
    bool HeadOnly() const { return FParser->get().method() == http::verb::head; }
    bool KeepAlive() const { return FParser->keep_alive(); }
    std::optional<uint64_t> ContentLength() const
    {
        const auto length = FParser->content_length();
        return length ? std::optional<uint64_t>(*length) : std::nullopt;
    }
    // The client waits for "100 Continue" before it sends the body.
    bool ExpectsContinue() const
    {
        const auto& header = FParser->get();
        const auto expect = header.find(http::field::expect);
        return expect != header.end() && beast::iequals(expect->value(), "100-continue")
               && header.version() >= 11;
    }

    // The complete request as the web server sees it; ends the reading.
    THttpRequest TakeRequest(const std::string& remoteIP)
    {
        auto& message = FParser->get();
        THttpRequest request;
        request.Method = std::string(message.method_string());
        request.RemoteIP = remoteIP;
        const std::string_view target(message.target().data(), message.target().size());
        const size_t question = target.find('?');
        request.URI = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            request.QueryText = std::string(target.substr(question + 1));
        request.Headers.reserve(8);
        for (const auto& field : message)
            request.Headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        if (message.method() == http::verb::post) {
            const auto type = message.find(http::field::content_type);
            if (type != message.end()
                && MediaTypeOf(std::string_view(type->value().data(), type->value().size()))
                       == FormMediaType)
                request.FormText = std::move(message.body());
        }
        FParser.reset();
        return request;
    }

private:
    // 0, or the number of the answer that refuses the request.
    int CheckHead() const
    {
        const auto& header = FParser->get();
        const http::verb verb = header.method();
        if (verb != http::verb::get && verb != http::verb::head && verb != http::verb::post)
            return 405;
        const auto length = FParser->content_length();
        if (length && *length > static_cast<uint64_t>(THttpServer::MaxBodySize))
            return 413;
        return 0;
    }

    static constexpr size_t ShortestChunkedBody = 5;

    std::optional<http::request_parser<http::string_body>> FParser;
    bool FHeadChecked = false;
    bool FChunkedBodyAhead = false; // chunked, and no body byte taken yet
    int FRefusal = 0;
};

std::string AddressText(const sockaddr_storage& addr)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        // IPv4 clients of the dual-stack socket show as plain dotted
        // addresses, as the log and scripts expect.
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr))
            inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    }
    return text;
}

// Writing to a closed socket must end the answer, not the process, and
// process signals such as Ctrl+C belong to the main thread.
void BlockSignalsOnThisThread()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Ten thousand connections need more descriptors than the usual soft limit
// of 1024; the hard limit is ours to use.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

THttpResponse ErrorResponse(const char* message)
{
    THttpResponse response;
    response.SetResponseNo(500);
    response.SetContentType("text/plain");
    response.SetContentText(message);
    return response;
}

// Threads for deferred work. They start on demand, up to a cap, and are
// kept for the next job; jobs beyond the cap wait their turn in order.
class TWorkerPool final {
public:
    explicit TWorkerPool(int maxThreads) : FMaxThreads(maxThreads) {}
    ~TWorkerPool() { Shutdown(); }
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // False when no thread exists and none can be started: the job would
    // never run.
    bool Submit(std::function<void()> job)
    {
        std::lock_guard lock(FLock);
        FQueue.push_back(std::move(job));
        if (static_cast<int>(FQueue.size()) > FIdle && FAlive < FMaxThreads)
            Spawn();
        if (FAlive == 0) {
            FQueue.pop_back();
            return false;
        }
        FWake.notify_one();
        return true;
    }

    // Jobs waiting or running.
    int Busy()
    {
        std::lock_guard lock(FLock);
        return static_cast<int>(FQueue.size()) + FRunning;
    }

    // Lets the threads finish the queue, then ends and joins them.
    void Shutdown()
    {
        std::vector<pthread_t> threads;
        {
            std::lock_guard lock(FLock);
            FStopping = true;
            FWake.notify_all();
            threads.swap(FThreads);
        }
        for (const pthread_t t : threads)
            pthread_join(t, nullptr);
    }

private:
    static void* Entry(void* self)
    {
        BlockSignalsOnThisThread();
        static_cast<TWorkerPool*>(self)->Run();
        return nullptr;
    }

    void Spawn()
    {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return;
        pthread_attr_setstacksize(&attr, WorkerStackSize);
        pthread_t thread;
        const int rc = pthread_create(&thread, &attr, &TWorkerPool::Entry, this);
        pthread_attr_destroy(&attr);
        if (rc != 0)
            return;
        FThreads.push_back(thread);
        ++FAlive;
        ++FIdle;
    }

    void Run()
    {
        std::unique_lock lock(FLock);
        for (;;) {
            FWake.wait(lock, [&] { return FStopping || !FQueue.empty(); });
            if (FQueue.empty())
                break;
            std::function<void()> job = std::move(FQueue.front());
            FQueue.pop_front();
            --FIdle;
            ++FRunning;
            lock.unlock();
            try {
                job();
            } catch (...) {
                // The job answers its own errors; anything else (out of
                // memory) loses that one answer, not the worker.
            }
            job = nullptr;
            lock.lock();
            --FRunning;
            ++FIdle;
        }
        --FAlive;
        --FIdle;
    }

    const int FMaxThreads;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    std::vector<pthread_t> FThreads;
    int FAlive = 0;
    int FIdle = 0;
    int FRunning = 0;
    bool FStopping = false;
};

} // namespace

// ---- THttpRequest ----

const std::string* THttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : Headers)
        if (EqualsIgnoringCase(key, name))
            return &value;
    return nullptr;
}

int ParseHttpRequest(std::string_view bytes, size_t chunk, THttpRequest& request)
{
    TRequestReader reader;
    reader.Begin();
    beast::flat_buffer buffer;
    chunk = std::max<size_t>(chunk, 1);
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t n = std::min(chunk, bytes.size() - pos);
        buffer.commit(asio::buffer_copy(buffer.prepare(n), asio::buffer(bytes.data() + pos, n)));
        pos += n;
        for (;;) {
            const TRequestReader::TStep step = reader.Feed(buffer);
            if (step == TRequestReader::TStep::stRefused)
                return reader.Refusal();
            if (step == TRequestReader::TStep::stDone) {
                request = reader.TakeRequest({});
                return 0;
            }
            if (step == TRequestReader::TStep::stNeedMore)
                break;
        }
    }
    return -1;
}

// ---- THttpResponse ----

THttpResponse::~THttpResponse()
{
    CloseFile();
}

THttpResponse::THttpResponse(THttpResponse&& other) noexcept
    : FResponseNo(other.FResponseNo)
    , FReason(std::move(other.FReason))
    , FContentType(std::move(other.FContentType))
    , FContentText(std::move(other.FContentText))
    , FHasText(other.FHasText)
    , FNoContent(other.FNoContent)
    , FContentFile(std::exchange(other.FContentFile, -1))
    , FFileOffset(other.FFileOffset)
    , FFileLength(other.FFileLength)
    , FClose(other.FClose)
    , FExtraHeaders(std::move(other.FExtraHeaders))
    , FDeferred(std::move(other.FDeferred))
{}

THttpResponse& THttpResponse::operator=(THttpResponse&& other) noexcept
{
    if (this != &other) {
        CloseFile();
        FResponseNo = other.FResponseNo;
        FReason = std::move(other.FReason);
        FContentType = std::move(other.FContentType);
        FContentText = std::move(other.FContentText);
        FHasText = other.FHasText;
        FNoContent = other.FNoContent;
        FContentFile = std::exchange(other.FContentFile, -1);
        FFileOffset = other.FFileOffset;
        FFileLength = other.FFileLength;
        FClose = other.FClose;
        FExtraHeaders = std::move(other.FExtraHeaders);
        FDeferred = std::move(other.FDeferred);
    }
    return *this;
}

void THttpResponse::CloseFile()
{
    if (FContentFile >= 0)
        ::close(FContentFile);
    FContentFile = -1;
}

void THttpResponse::SetResponseNo(int number)
{
    FResponseNo = number;
    FReason = ReasonPhraseOf(number);
}

void THttpResponse::SetContentText(std::string text)
{
    CloseFile();
    FContentText = std::move(text);
    FHasText = true;
    FNoContent = false;
}

void THttpResponse::SetContentFile(int fd, int64_t offset, int64_t length)
{
    CloseFile();
    FContentText.clear();
    FHasText = false;
    FNoContent = false;
    FContentFile = fd;
    FFileOffset = offset;
    FFileLength = length;
}

void THttpResponse::SetNoContent()
{
    CloseFile();
    FContentText.clear();
    FHasText = false;
    FNoContent = true;
}

int64_t THttpResponse::ContentLength() const
{
    if (FNoContent)
        return 0;
    if (FContentFile >= 0)
        return FFileLength;
    return static_cast<int64_t>(FContentText.size());
}

void THttpResponse::AddHeader(std::string name, std::string value)
{
    FExtraHeaders.emplace_back(std::move(name), std::move(value));
}

void THttpResponse::UseDefaultContent()
{
    if (FHasText || FNoContent || FContentFile >= 0)
        return;
    SetContentText("<HTML><BODY><B>" + std::to_string(FResponseNo) + " " + FReason
                   + "</B></BODY></HTML>");
}

std::string THttpResponse::HeadText(bool keepAlive) const
{
    std::string h;
    h.reserve(256);
    h += "HTTP/1.1 ";
    h += std::to_string(FResponseNo);
    h += ' ';
    h += FReason;
    h += "\r\nServer: ";
    h += ServerName;
    h += "\r\nDate: ";
    h += CurrentHttpDate();
    if (!FContentType.empty()) {
        h += "\r\nContent-Type: ";
        h += FContentType;
        // Every text this server produces is UTF-8; a text file without a
        // declared charset is most likely UTF-8 too.
        if (IsTextType(FContentType) && !HasCharset(FContentType))
            h += "; charset=utf-8";
    }
    // A 304 has no content by definition; a length there would describe
    // the file, not this answer, and some clients read it wrongly.
    if (!FNoContent) {
        h += "\r\nContent-Length: ";
        h += std::to_string(ContentLength());
    }
    for (const auto& [name, value] : FExtraHeaders) {
        h += "\r\n";
        h += name;
        h += ": ";
        h += value;
    }
    h += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    return h;
}

// ---- THttpServer ----

// Everything that lives from Activate to Deactivate: the event loops and
// their threads, the listening socket, the open connections and the worker
// pool. Each connection belongs to one loop, and only that loop's thread
// touches it.
struct THttpServer::TState {
    class TConnection;
    class TLoop;

    TState(THttpServer& owner, int listenFd, uint16_t boundPort);
    ~TState();

    THttpServer& Owner;
    const int ListenFd;
    const uint16_t BoundPort;
    // Copies of the owner's limits, fixed for this run.
    const int32_t HeadTimeoutMs;
    const int32_t KeepAliveTimeoutMs;
    const int ConnectionLimit;

    std::atomic<int> OpenConnections{0};
    TWorkerPool Pool{MaxWorkers};
    std::vector<std::unique_ptr<TLoop>> Loops;
};

// One event loop and its thread. Every loop waits on the one listening
// socket, so whichever loop is free takes the next client.
class THttpServer::TState::TLoop final {
public:
    TLoop(TState& state, int listenFd);
    ~TLoop();

    void Start();
    void Run();
    void ArmAccept();
    void AcceptSome();
    void ArmSweep();
    void Sweep();
    void BeginStop();
    void CloseAll();
    void Finish();
    void Forget(TConnection& connection);

    TState& State;
    asio::io_context Loop{1};
    asio::executor_work_guard<asio::io_context::executor_type> KeepRunning;
    asio::posix::stream_descriptor Listener;
    asio::steady_timer SweepTimer;
    asio::steady_timer AcceptRetry;
    bool AcceptArmed = false;
    bool Stopping = false;
    bool Finished = false; // no timer is armed again
    std::unordered_set<std::shared_ptr<TConnection>> Connections;
    std::thread Thread;
};

// One client connection, from accept to close: reads requests, hands them
// to the request handler, writes the answers in order, and keeps the
// connection for the next request while the client wants it.
class THttpServer::TState::TConnection final : public std::enable_shared_from_this<TConnection> {
public:
    TConnection(TLoop& loop, int fd, std::string remoteIP)
        : FLoop(loop)
        , FState(loop.State)
        , FStream(loop.Loop, fd)
        , FFd(fd)
        , FRemoteIP(std::move(remoteIP))
    {}

    void Start()
    {
        BeginRequest(FState.HeadTimeoutMs);
        ReadMore();
    }

    // Between requests, or a request not yet complete: nothing the client
    // is waiting for would be lost by closing now.
    bool Idle() const
    {
        return FPhase == TPhase::phIdle || FPhase == TPhase::phHead || FPhase == TPhase::phBody;
    }

    TClock::time_point Deadline() const { return FDeadline; }

    void Close()
    {
        if (FPhase == TPhase::phClosed)
            return;
        // Forgetting the connection may drop the last reference to it.
        const auto keep = shared_from_this();
        FPhase = TPhase::phClosed;
        error_code ignored;
        FStream.close(ignored);
        FAnswer = THttpResponse();
        FLoop.Forget(*this);
    }

private:
    enum class TPhase {
        phIdle,     // waiting for the next request on a kept connection
        phHead,     // reading a request head
        phBody,     // reading a request body
        phWorking,  // deferred work runs on the worker pool
        phWriting,  // sending an answer
        phDraining, // answer sent, dropping what the client still sends
        phClosed
    };

    static TClock::time_point After(int64_t milliseconds)
    {
        return TClock::now() + std::chrono::milliseconds(milliseconds);
    }

    void BeginRequest(int32_t timeoutMs)
    {
        FPhase = TPhase::phHead;
        FDeadline = After(timeoutMs);
        FReader.Begin();
        FHeadOnly = false;
        FKeepAlive = false;
        FClientCloses = false;
    }

    void ReadMore()
    {
        const size_t want =
            FPhase == TPhase::phBody || FPhase == TPhase::phDraining ? BodyReadSize : HeadReadSize;
        FStream.async_read_some(
            FBuffer.prepare(want),
            [self = shared_from_this()](const error_code& ec, size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const error_code& ec, size_t n)
    {
        if (FPhase == TPhase::phClosed)
            return;
        if (ec) {
            // The client went away or the connection broke: nobody to answer.
            Close();
            return;
        }
        FBuffer.commit(n);
        if (FPhase == TPhase::phDraining) {
            FDrained += FBuffer.size();
            FBuffer.consume(FBuffer.size());
            if (FDrained >= LingerMaxBytes)
                Close();
            else
                ReadMore();
            return;
        }
        if (FPhase == TPhase::phIdle) {
            // The first byte of the next request starts its head deadline.
            FPhase = TPhase::phHead;
            FDeadline = After(FState.HeadTimeoutMs);
        }
        Parse();
    }

    void Parse()
    {
        for (;;) {
            if (FBuffer.size() == 0) {
                ReadMore();
                return;
            }
            switch (FReader.Feed(FBuffer)) {
            case TRequestReader::TStep::stNeedMore:
                ReadMore();
                return;
            case TRequestReader::TStep::stRefused:
                // A refused request whose head was read still gets the
                // answer its head asks for (none for HEAD).
                if (FReader.HeadComplete())
                    TakeHeadFlags();
                Refuse(FReader.Refusal());
                return;
            case TRequestReader::TStep::stHead:
                BeginBody();
                break;
            case TRequestReader::TStep::stDone:
                Dispatch();
                return;
            }
        }
    }

    void TakeHeadFlags()
    {
        FHeadOnly = FReader.HeadOnly();
        FKeepAlive = FReader.KeepAlive();
        FClientCloses = !FKeepAlive;
    }

    // The head is complete and accepted, and a body follows.
    void BeginBody()
    {
        TakeHeadFlags();
        // Clients that ask first wait for this line before sending a body.
        // It is a few bytes on a fresh connection: the socket takes them at
        // once.
        if (FReader.ExpectsContinue())
            ::send(FFd, ContinueLine, sizeof ContinueLine - 1, MSG_NOSIGNAL);
        FPhase = TPhase::phBody;
        const auto length = FReader.ContentLength();
        const int64_t bodyBytes = length ? static_cast<int64_t>(*length) : MaxBodySize;
        FDeadline = After(FState.HeadTimeoutMs + bodyBytes * 1000 / BodyBytesPerSecond);
    }

    void Dispatch()
    {
        ++FRequests;
        TakeHeadFlags();
        THttpRequest request = FReader.TakeRequest(FRemoteIP);

        THttpResponse response;
        try {
            if (FState.Owner.FOnRequest)
                FState.Owner.FOnRequest(request, response);
        } catch (const std::exception& e) {
            response = ErrorResponse(e.what());
        } catch (...) {
            response = ErrorResponse(UnknownErrorText);
        }
        if (response.Deferred())
            Defer(response.TakeDeferred());
        else
            Answer(std::move(response));
    }

    void Defer(THttpResponse::TWork work)
    {
        FPhase = TPhase::phWorking;
        FDeadline = TClock::time_point::max();
        asio::io_context& loop = FLoop.Loop;
        auto job = [work = std::move(work), self = shared_from_this(), &loop]() mutable {
            THttpResponse answer;
            try {
                work(answer);
                if (answer.Deferred())
                    throw std::logic_error("Deferred work cannot defer again");
            } catch (const std::exception& e) {
                answer = ErrorResponse(e.what());
            } catch (...) {
                answer = ErrorResponse(UnknownErrorText);
            }
            // The connection is touched on its loop only; the answer
            // travels there with it.
            asio::post(loop, [self = std::move(self), answer = std::move(answer)]() mutable {
                self->Answer(std::move(answer));
            });
        };
        if (!FState.Pool.Submit(std::move(job)))
            Answer(ErrorResponse(NoWorkerText));
    }

    // An answer to a request that cannot go on; the connection closes after
    // it, since what follows in the stream cannot be trusted.
    void Refuse(int number)
    {
        FReader.End();
        FKeepAlive = false;
        THttpResponse response;
        response.SetResponseNo(number);
        response.SetContentType("text/html");
        if (number == 405)
            response.AddHeader("Allow", "GET, HEAD, POST");
        response.SetCloseConnection();
        Answer(std::move(response));
    }

    void Answer(THttpResponse response)
    {
        if (FPhase == TPhase::phClosed)
            return; // closed while the work ran (the stop's grace ran out)
        FAnswer = std::move(response);
        FAnswer.UseDefaultContent();
        FKeepAlive = FKeepAlive && !FAnswer.CloseConnection() && !FLoop.Stopping
                     && FRequests < MaxRequestsPerConnection;
        FOut = FAnswer.HeadText(FKeepAlive);
        FOutSent = 0;
        FFileRemaining = 0;
        if (!FHeadOnly) {
            if (FAnswer.ContentFile() < 0) {
                FOut += FAnswer.ContentText();
            } else {
                FFileOffset = FAnswer.ContentOffset();
                FFileRemaining = FAnswer.ContentLength();
                const int64_t head = std::min(FFileRemaining, FileHeadChunk);
                const size_t old = FOut.size();
                FOut.resize(old + static_cast<size_t>(head));
                const ssize_t n =
                    ::pread(FAnswer.ContentFile(), FOut.data() + old, static_cast<size_t>(head),
                            static_cast<off_t>(FFileOffset));
                // A failed read leaves the rest to the kernel copy, which
                // then reports the problem.
                FOut.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
                FFileOffset += std::max<ssize_t>(n, 0);
                FFileRemaining -= std::max<ssize_t>(n, 0);
            }
        }
        FPhase = TPhase::phWriting;
        FDeadline = After(SendTimeoutMs);
        Write();
    }

    void Write()
    {
        while (FOutSent < FOut.size()) {
            const int more = FFileRemaining > 0 ? MSG_MORE : 0;
            const ssize_t n =
                ::send(FFd, FOut.data() + FOutSent, FOut.size() - FOutSent, MSG_NOSIGNAL | more);
            if (n > 0) {
                FOutSent += static_cast<size_t>(n);
                FDeadline = After(SendTimeoutMs);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                WaitWritable();
                return;
            }
            Close();
            return;
        }
        // The kernel copies from the page cache straight to the socket, so
        // even large files never pass through our memory; the socket does
        // not block, so a slow reader costs the loop nothing.
        while (FFileRemaining > 0) {
            off_t offset = static_cast<off_t>(FFileOffset);
            const size_t chunk = static_cast<size_t>(std::min<int64_t>(FFileRemaining, 1 << 30));
            const ssize_t n = ::sendfile(FFd, FAnswer.ContentFile(), &offset, chunk);
            if (n > 0) {
                FFileOffset += n;
                FFileRemaining -= n;
                FDeadline = After(SendTimeoutMs);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                WaitWritable();
                return;
            }
            // The file shrank under us or the client is gone: the announced
            // length cannot be kept, and only closing says so.
            Close();
            return;
        }
        AnswerSent();
    }

    void WaitWritable()
    {
        FStream.async_wait(asio::posix::descriptor_base::wait_write,
                           [self = shared_from_this()](const error_code& ec) {
                               if (self->FPhase != TPhase::phWriting)
                                   return;
                               if (ec)
                                   self->Close();
                               else
                                   self->Write();
                           });
    }

    void AnswerSent()
    {
        FAnswer = THttpResponse();
        if (FOut.capacity() > KeptBufferSize)
            std::string().swap(FOut);
        else
            FOut.clear();
        if (!FKeepAlive) {
            CloseGently();
            return;
        }
        if (FBuffer.size() > 0) {
            // A pipelined request is already here.
            BeginRequest(FState.HeadTimeoutMs);
            Parse();
            return;
        }
        if (FBuffer.capacity() > KeptBufferSize)
            FBuffer.shrink_to_fit();
        BeginRequest(FState.KeepAliveTimeoutMs);
        FPhase = TPhase::phIdle;
        ReadMore();
    }

    // Bytes the client sent beyond what was read would make the close reset
    // the connection, which can destroy the answer still in flight; those
    // are read and dropped for a while first.
    void CloseGently()
    {
        // A client that said it would close sends nothing more: no need to
        // look.
        char byte;
        const bool pending =
            FBuffer.size() > 0
            || (!FClientCloses && ::recv(FFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0);
        if (!pending) {
            Close();
            return;
        }
        ::shutdown(FFd, SHUT_WR);
        FBuffer.consume(FBuffer.size());
        FPhase = TPhase::phDraining;
        FDeadline = After(LingerMs);
        FDrained = 0;
        ReadMore();
    }

    TLoop& FLoop;
    TState& FState;
    asio::posix::stream_descriptor FStream;
    const int FFd;
    const std::string FRemoteIP;
    TPhase FPhase = TPhase::phHead;
    TClock::time_point FDeadline;
    beast::flat_buffer FBuffer;
    TRequestReader FReader;
    bool FHeadOnly = false;
    bool FKeepAlive = false;
    bool FClientCloses = false; // the request asked to end the connection
    int FRequests = 0;
    THttpResponse FAnswer;
    std::string FOut;
    size_t FOutSent = 0;
    int64_t FFileOffset = 0;
    int64_t FFileRemaining = 0;
    size_t FDrained = 0;
};

THttpServer::TState::TState(THttpServer& owner, int listenFd, uint16_t boundPort)
    : Owner(owner)
    , ListenFd(listenFd)
    , BoundPort(boundPort)
    , HeadTimeoutMs(owner.FHeadTimeoutMs)
    , KeepAliveTimeoutMs(owner.FKeepAliveTimeoutMs)
    , ConnectionLimit(owner.FConnectionLimit)
{}

THttpServer::TState::~TState()
{
    // The loops go first: their connections may still hand work to the pool.
    Loops.clear();
    ::close(ListenFd);
}

THttpServer::TState::TLoop::TLoop(TState& state, int listenFd)
    : State(state)
    , KeepRunning(asio::make_work_guard(Loop))
    , Listener(Loop, listenFd)
    , SweepTimer(Loop)
    , AcceptRetry(Loop)
{}

THttpServer::TState::TLoop::~TLoop()
{
    // Only when the start failed part-way is the thread still running here.
    if (Thread.joinable()) {
        asio::post(Loop, [this] { Finish(); });
        KeepRunning.reset();
        Thread.join();
    }
    // Connections hold descriptors registered with the loop: they go first.
    Stopping = true;
    Finished = true;
    CloseAll();
    error_code ignored;
    Listener.close(ignored);
}

void THttpServer::TState::TLoop::Start()
{
    asio::post(Loop, [this] {
        ArmAccept();
        ArmSweep();
    });
    Thread = std::thread([this] { Run(); });
}

void THttpServer::TState::TLoop::Run()
{
    BlockSignalsOnThisThread();
    for (;;) {
        try {
            Loop.run();
            return;
        } catch (...) {
            // A handler ran out of memory, say: its connection is lost (the
            // sweep closes it), the loop and every other connection go on.
        }
    }
}

void THttpServer::TState::TLoop::ArmAccept()
{
    if (AcceptArmed || Stopping || State.OpenConnections.load() >= State.ConnectionLimit)
        return;
    AcceptArmed = true;
    Listener.async_wait(asio::posix::descriptor_base::wait_read, [this](const error_code& ec) {
        AcceptArmed = false;
        if (!ec && !Stopping)
            AcceptSome();
    });
}

void THttpServer::TState::TLoop::AcceptSome()
{
    // A bounded batch, so a flood of new clients cannot starve the
    // connections already open.
    for (int i = 0; i < 64 && State.OpenConnections.load() < State.ConnectionLimit; ++i) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = ::accept4(Listener.native_handle(), reinterpret_cast<sockaddr*>(&addr), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break; // another loop took it, or none is waiting
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: the client waits in the
                // accept queue until some are free, instead of a busy loop.
                AcceptRetry.expires_after(std::chrono::milliseconds(AcceptRetryMs));
                AcceptRetry.async_wait([this](const error_code& ec) {
                    if (!ec)
                        ArmAccept();
                });
                return;
            }
            continue; // the client gave up before we took it
        }
        try {
            auto connection = std::make_shared<TConnection>(*this, fd, AddressText(addr));
            Connections.insert(connection);
            ++State.OpenConnections;
            connection->Start();
        } catch (...) {
            ::close(fd);
        }
    }
    ArmAccept();
}

void THttpServer::TState::TLoop::ArmSweep()
{
    if (Finished)
        return;
    const int32_t shortest = std::min(State.HeadTimeoutMs, State.KeepAliveTimeoutMs);
    const int period = std::clamp(shortest / 8, MinSweepMs, MaxSweepMs);
    SweepTimer.expires_after(std::chrono::milliseconds(period));
    SweepTimer.async_wait([this](const error_code& ec) {
        if (!ec)
            Sweep();
    });
}

void THttpServer::TState::TLoop::Sweep()
{
    const auto now = TClock::now();
    std::vector<std::shared_ptr<TConnection>> expired;
    for (const auto& connection : Connections)
        if (connection->Deadline() <= now)
            expired.push_back(connection);
    for (const auto& connection : expired)
        connection->Close();
    // A loop that paused at the connection cap looks again: the room may
    // have come from another loop's connections.
    ArmAccept();
    ArmSweep();
}

void THttpServer::TState::TLoop::BeginStop()
{
    Stopping = true;
    error_code ignored;
    Listener.cancel(ignored);
    AcceptRetry.cancel();
    std::vector<std::shared_ptr<TConnection>> idle;
    for (const auto& connection : Connections)
        if (connection->Idle())
            idle.push_back(connection);
    for (const auto& connection : idle)
        connection->Close();
}

void THttpServer::TState::TLoop::CloseAll()
{
    for (const auto& connection : std::vector(Connections.begin(), Connections.end()))
        connection->Close();
}

void THttpServer::TState::TLoop::Finish()
{
    Stopping = true;
    Finished = true;
    CloseAll();
    SweepTimer.cancel();
    AcceptRetry.cancel();
    error_code ignored;
    Listener.close(ignored);
}

void THttpServer::TState::TLoop::Forget(TConnection& connection)
{
    const auto found = Connections.find(connection.shared_from_this());
    if (found == Connections.end())
        return;
    Connections.erase(found);
    --State.OpenConnections;
    ArmAccept();
}

THttpServer::THttpServer() = default;

THttpServer::~THttpServer()
{
    Deactivate();
}

bool THttpServer::Active() const
{
    return FState != nullptr;
}

uint16_t THttpServer::ListeningPort() const
{
    return FState ? FState->BoundPort : FDefaultPort;
}

void THttpServer::Activate()
{
    if (Active())
        return;
    RaiseDescriptorLimit();
    // One dual-stack socket serves IPv6 and IPv4 clients; where IPv6 is
    // switched off, a plain IPv4 socket does.
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int bound = -1;
    const int one = 1;
    const int zero = 0;
    if (fd >= 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(FDefaultPort);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (bound < 0 && errno != EADDRINUSE && errno != EACCES) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            a.sin_port = htons(FDefaultPort);
            bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    if (fd < 0 || bound < 0 || ::listen(fd, SOMAXCONN) < 0) {
        const std::string reason = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw EHttpBindError(BindFailedText + std::to_string(FDefaultPort) + ": " + reason);
    }
    // The kernel hands over a connection once its first request bytes are
    // in, so the loop does not wake for a connection with nothing to read.
    const int deferSeconds = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
    // Answers leave as soon as they are written: a kept connection would
    // otherwise hold a small answer back until the client's delayed
    // acknowledgement of the one before. Accepted sockets inherit it.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    const uint16_t port =
        ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    auto state = std::make_unique<TState>(*this, fd, port);
    // Each loop waits on its own copy of the listening socket, since a
    // descriptor is registered with one loop only.
    const int loops =
        FLoopCount > 0 ? FLoopCount
                       : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    for (int i = 0; i < loops; ++i) {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            break;
        try {
            state->Loops.push_back(std::make_unique<TState::TLoop>(*state, copy));
        } catch (...) {
            ::close(copy);
            throw;
        }
    }
    if (state->Loops.empty())
        throw EHttpBindError(BindFailedText + std::to_string(FDefaultPort) + ": "
                             + std::strerror(errno));
    // In place before the first request: handlers ask for the bound port.
    FState = std::move(state);
    try {
        for (const auto& loop : FState->Loops)
            loop->Start();
    } catch (const std::exception& e) {
        FState.reset();
        throw EHttpBindError(std::string(NoLoopText) + ": " + e.what());
    }
}

void THttpServer::Deactivate()
{
    if (!FState)
        return;
    TState& s = *FState;
    const auto onEveryLoop = [&s](void (TState::TLoop::*step)()) {
        for (const auto& loop : s.Loops)
            asio::post(loop->Loop, [l = loop.get(), step] { (l->*step)(); });
    };
    onEveryLoop(&TState::TLoop::BeginStop);
    const auto graceEnd = TClock::now() + std::chrono::milliseconds(FStopGraceMs);
    bool forced = false;
    for (;;) {
        const bool busy = s.Pool.Busy() > 0;
        if (!busy && s.OpenConnections.load() == 0)
            break;
        // A worker busy with a page does not notice the stop by itself.
        if (busy && FOnStopping)
            FOnStopping();
        if (!forced && TClock::now() >= graceEnd) {
            onEveryLoop(&TState::TLoop::CloseAll);
            forced = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever work posted last is run; then the loops have nothing left and
    // their threads end by themselves.
    onEveryLoop(&TState::TLoop::Finish);
    for (const auto& loop : s.Loops) {
        loop->KeepRunning.reset();
        loop->Thread.join();
    }
    s.Pool.Shutdown();
    FState.reset();
}
