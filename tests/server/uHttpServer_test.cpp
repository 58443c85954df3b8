/*
 * Tests THttpServer over loopback sockets, and its request parser on its own. The fixture starts
 * the server on a port the system chooses, with a 300 ms read timeout and a handler that echoes
 * the request unless a test sets Handler; the client from HttpTestClient sends raw bytes and reads
 * answers. The tests cover response headers, refusals that close the connection, keep-alive and
 * pipelining, time-outs for silent or trickling clients, caps on connections and workers, errors
 * thrown by handlers, large file answers and shutdown. TGate lets deferred work block until the
 * test opens it, so the server can be looked at while a request is still in progress.
 */
#include "uHttpServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "HttpTestClient.h"

namespace {

using TClock = std::chrono::steady_clock;

// Uses the steady clock so that the time bounds in these tests are not moved by changes to the
// system clock.
long long MillisecondsSince(TClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// Holds deferred work until released, so tests can look at the server while
// work is in progress. Every wait is bounded.
class TGate {
public:
    // The caller is counted and waiters are woken before it blocks, so WaitForInside sees the
    // arrival while the work is still held. FInside is never lowered, so it counts every entry
    // ever made, not just those still waiting.
    void Enter()
    {
        std::unique_lock lock(FLock);
        ++FInside;
        FChanged.notify_all();
        FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FOpen; });
    }
    // Returns false if fewer than count callers have entered within 10 s.
    bool WaitForInside(int count)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FInside >= count; });
    }
    void Open()
    {
        std::lock_guard lock(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    int Inside()
    {
        std::lock_guard lock(FLock);
        return FInside;
    }

private:
    // FLock guards FInside and FOpen; FChanged is notified whenever either of them changes.
    std::mutex FLock;
    std::condition_variable FChanged;
    int FInside = 0;
    bool FOpen = false;
};

// A facility on a free loopback port whose handler echoes the request.
// The suite is named after the unit it tests.
class uHttpServer : public testing::Test {
protected:
    // Port 0 lets the system pick a free port, which Restart reads back. The echo joins method,
    // URI, query text, form text and remote address with "|", so a test can compare a single
    // string.
    void SetUp() override
    {
        Http.SetDefaultPort(0);
        Http.SetReadTimeout(300);
        Http.SetOnRequest([this](const THttpRequest& request, THttpResponse& response) {
            // Handler is looked up on every request, so a test can swap it between requests
            // without restarting the server.
            if (Handler) {
                Handler(request, response);
                return;
            }
            response.SetContentType("text/plain");
            response.SetContentText(request.Method + "|" + request.URI + "|" + request.QueryText
                                    + "|" + request.FormText + "|" + request.RemoteIP);
        });
        Restart();
    }
    void TearDown() override { Http.Deactivate(); }

    // Limits take effect at the next activation.
    void Restart()
    {
        // Deactivating first lets Restart work on a running server; the port is read only after
        // Activate, once the socket is bound.
        Http.Deactivate();
        Http.Activate();
        Port = Http.ListeningPort();
    }

    THttpServer Http;
    THttpServer::TRequestHandler Handler;
    uint16_t Port = 0;
};

// A complete minimal request. It is sent after a refused request, or again on a connection that
// was kept open.
const std::string Request = "GET /x HTTP/1.1\r\nHost: h\r\n\r\n";

} // namespace

// Content-Type gets "; charset=utf-8" only for text types that name no charset. Content-Length
// counts bytes, so "héllo" is 6. A 404 or 403 with no content gets a small built-in HTML page of
// 46 bytes.
TEST_F(uHttpServer, ResponseHeaderAndBody)
{
    const struct {
        std::string method;
        int number;
        std::string type, text;
        std::string expectedType, expectedBody;
        size_t expectedLength;
    } cases[] = {
        {"GET", 200, "text/plain", "héllo", "text/plain; charset=utf-8", "héllo", 6},
        {"GET", 200, "text/html; charset=ISO-8859-1", "x", "text/html; charset=ISO-8859-1", "x", 1},
        {"GET", 200, "image/png", "x", "image/png", "x", 1},
        {"GET", 404, "text/html", "", "text/html; charset=utf-8",
         "<HTML><BODY><B>404 Not Found</B></BODY></HTML>", 46},
        {"GET", 403, "text/html", "", "text/html; charset=utf-8",
         "<HTML><BODY><B>403 Forbidden</B></BODY></HTML>", 46},
        // HEAD announces the length a GET would get, and sends no content.
        {"HEAD", 200, "text/plain", "abc", "text/plain; charset=utf-8", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.text + " " + std::to_string(c.number));
        // The lambda keeps a reference to c; it is replaced in each iteration before that
        // iteration's request is sent.
        Handler = [&c](const THttpRequest&, THttpResponse& response) {
            response.SetResponseNo(c.number);
            response.SetContentType(c.type);
            if (!c.text.empty())
                response.SetContentText(c.text);
        };
        const THttpAnswer a = Get(Port, "/x", c.method);
        EXPECT_EQ(a.Status, c.number);
        EXPECT_EQ(a.Header("Content-Type"), c.expectedType);
        EXPECT_EQ(a.Body, c.expectedBody);
        EXPECT_EQ(a.Header("Content-Length"), std::to_string(c.expectedLength));
        EXPECT_EQ(a.Header("Connection"), "keep-alive");
        EXPECT_FALSE(a.Header("Date").empty());
    }
}

// URI and query reach the handler undecoded: %20 and %41 stay as sent, and the element "y" without
// "=" is kept.
TEST_F(uHttpServer, RequestFields)
{
    const THttpAnswer a = RawRequest(
        Port, "POST /a%20b/c?x=%41&y HTTP/1.1\r\nHost: h\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nk=v&w");
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Body, "POST|/a%20b/c|x=%41&y|k=v&w|127.0.0.1");
    // A bare "?" gives the URI "/" and an empty query.
    EXPECT_EQ(Get(Port, "/?").Body, "GET|/|||127.0.0.1");
    // A chunked form body is read like any other.
    const THttpAnswer chunked = RawRequest(
        Port, "POST /f HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Transfer-Encoding: chunked\r\n\r\n3\r\na=1\r\n2\r\n&b\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.Body, "POST|/f||a=1&b|127.0.0.1");
    // Headers reach the handler, found ignoring case.
    Handler = [](const THttpRequest& request, THttpResponse& response) {
        const std::string* agent = request.Header("user-agent");
        response.SetContentText(agent ? *agent : "none");
    };
    // The fourth argument of Get is extra raw header text and carries its own CRLF.
    EXPECT_EQ(Get(Port, "/", "GET", "User-Agent: probe/1\r\n").Body, "probe/1");
    EXPECT_EQ(Get(Port, "/").Body, "none");
}

// Each refusal sends its status with a Content-Length that matches its body and Connection: close,
// then closes the socket; only the 405 answer carries Allow. The X-Big value alone is
// MaxHeaderSize bytes long, and 16777217 is over the body limit.
TEST_F(uHttpServer, RefusesWhatItCannotServeAndCloses)
{
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {"DELETE /x HTTP/1.1\r\nHost: h\r\n\r\n", 405},
        {"PUT /x HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\n\r\nx", 405},
        {"GET /x HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(THttpServer::MaxHeaderSize, 'a')
             + "\r\n\r\n",
         431},
        {"garbage\r\n\r\n", 400},
        {"POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 16777217\r\n\r\n", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        // Every case needs a new connection, since each refusal closes the one it came on.
        TTestConnection connection(Port);
        // A request that would follow is never read: the stream cannot be
        // trusted after the refused one.
        connection.Send(c.request + Request);
        const THttpAnswer a = ReadAnswer(connection);
        EXPECT_EQ(a.Status, c.status);
        EXPECT_EQ(a.Header("Connection"), "close");
        EXPECT_TRUE(a.Closed);
        EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.Body.size()));
        EXPECT_EQ(a.Header("Allow"), c.status == 405 ? "GET, HEAD, POST" : "");
    }
}

TEST_F(uHttpServer, OversizedBodyIsRefusedWithoutReadingItAll)
{
    // The client sends only a little of the announced body; the answer must
    // come anyway, since the server does not wait for the rest.
    TTestConnection c(Port);
    c.Send("POST /x HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: 104857600\r\n\r\n"
           + std::string(65536, 'a'));
    // Reading stops at the end of the head, because only the status is checked.
    EXPECT_EQ(ParseAnswer(c.ReadUntil("\r\n\r\n"), false).Status, 413);
    // A chunked body that grows beyond the limit is refused as well.
    const std::string chunk(1024 * 1024, 'b');
    TTestConnection chunked(Port);
    chunked.Send("POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string received;
    for (int i = 0; i < 20 && received.empty(); ++i) {
        if (!chunked.Send("100000\r\n" + chunk + "\r\n"))
            break;
        received = chunked.ReadUntil("\r\n\r\n", 1);
    }
    // A last, longer read collects the answer, or the rest of it, if it did not come during the
    // loop.
    received += chunked.ReadUntil("\r\n\r\n", 5000);
    EXPECT_EQ(ParseAnswer(received, false).Status, 413);
}

TEST_F(uHttpServer, AnswersExpectContinue)
{
    TTestConnection c(Port);
    c.Send("POST /x HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\n");
    // The interim answer must arrive before any body byte is sent; the final answer can follow
    // only once the body has come.
    EXPECT_EQ(c.ReadUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    c.Send("a=1");
    const THttpAnswer a = ReadAnswer(c);
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Body, "POST|/x||a=1|127.0.0.1");
}

TEST_F(uHttpServer, KeepsTheConnectionForFurtherRequests)
{
    TTestConnection c(Port);
    // substr(0, 2) gives "/a", "/b" and "/c"; only "/b?q=1" is longer than 2, and it echoes the
    // query "q=1".
    for (const std::string target : {"/a", "/b?q=1", "/c"}) {
        SCOPED_TRACE(target);
        c.Send("GET " + target + " HTTP/1.1\r\nHost: h\r\n\r\n");
        const THttpAnswer a = ReadAnswer(c);
        EXPECT_EQ(a.Status, 200);
        EXPECT_EQ(a.Body, "GET|" + target.substr(0, 2) + "|" + (target.size() > 2 ? "q=1" : "")
                              + "||127.0.0.1");
        EXPECT_EQ(a.Header("Connection"), "keep-alive");
        EXPECT_FALSE(a.Closed);
    }
}

// An HTTP/1.1 connection stays open unless the client sends Connection: close, in any case of
// letters; an HTTP/1.0 connection closes unless the client asks for keep-alive.
TEST_F(uHttpServer, WhoEndsTheConnection)
{
    const struct {
        std::string request;
        std::string connection;
    } cases[] = {
        {"GET /x HTTP/1.1\r\nHost: h\r\n\r\n", "keep-alive"},
        {"GET /x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "close"},
        {"GET /x HTTP/1.1\r\nHost: h\r\nConnection: Close\r\n\r\n", "close"},
        {"GET /x HTTP/1.0\r\n\r\n", "close"},
        {"GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "keep-alive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        TTestConnection connection(Port);
        connection.Send(c.request);
        const THttpAnswer a = ReadAnswer(connection, false, 5000);
        EXPECT_EQ(a.Status, 200);
        EXPECT_EQ(a.Header("Connection"), c.connection);
        EXPECT_EQ(a.Closed, c.connection == "close");
        // Only connections reported as kept get a second request, which shows the server still
        // reads from them.
        if (c.connection == "keep-alive") {
            connection.Send(Request);
            EXPECT_EQ(ReadAnswer(connection).Status, 200);
        }
    }
}

TEST_F(uHttpServer, PipelinedRequestsAreAnsweredInOrder)
{
    // The first request's answer comes from slow deferred work; the later,
    // quick ones must still wait for it.
    Handler = [](const THttpRequest& request, THttpResponse& response) {
        const std::string uri = request.URI;
        if (uri == "/slow") {
            response.Defer([](THttpResponse& answer) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                answer.SetContentText("slow");
            });
            return;
        }
        response.SetContentText(uri.substr(1));
    };
    TTestConnection c(Port);
    // All four requests go out in a single send. The HEAD answer reports the length a GET of
    // "/head" would have, 4, and the close asked for by the last request ends the connection after
    // "two".
    c.Send("GET /slow HTTP/1.1\r\nHost: h\r\n\r\nHEAD /head HTTP/1.1\r\nHost: h\r\n\r\n"
           "GET /one HTTP/1.1\r\nHost: h\r\n\r\nGET /two HTTP/1.1\r\nHost: h\r\n"
           "Connection: close\r\n\r\n");
    EXPECT_EQ(ReadAnswer(c).Body, "slow");
    // The second argument tells the reader that no body follows this head, although Content-Length
    // is 4.
    const THttpAnswer head = ReadAnswer(c, true);
    EXPECT_EQ(head.Header("Content-Length"), "4");
    EXPECT_EQ(head.Body, "");
    EXPECT_EQ(ReadAnswer(c).Body, "one");
    const THttpAnswer last = ReadAnswer(c);
    EXPECT_EQ(last.Body, "two");
    EXPECT_TRUE(last.Closed);
}

// One request more than the cap is sent at once; only the cap is answered, the last answer carries
// close, and the extra request gets no answer.
TEST_F(uHttpServer, ConnectionEndsAfterTheRequestCap)
{
    std::string all;
    for (int i = 0; i <= THttpServer::MaxRequestsPerConnection; ++i)
        all += "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: h\r\n\r\n";
    TTestConnection c(Port);
    c.Send(all);
    // ASSERT stops at the first wrong answer, since every later answer would be off by one as
    // well.
    for (int i = 1; i <= THttpServer::MaxRequestsPerConnection; ++i) {
        const THttpAnswer a = ReadAnswer(c);
        ASSERT_EQ(a.Body, "GET|/" + std::to_string(i - 1) + "|||127.0.0.1");
        const bool last = i == THttpServer::MaxRequestsPerConnection;
        ASSERT_EQ(a.Header("Connection"), last ? "close" : "keep-alive") << i;
    }
    EXPECT_TRUE(c.Closed());
}

TEST_F(uHttpServer, SilentClientIsDropped)
{
    // The head time-out is 300 ms; the bound below only keeps a broken
    // server from hanging the test.
    TTestConnection c(Port);
    bool closed = false;
    const std::string data = c.ReadAll(10000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(data, "");
    // After dropping the silent client, the server still accepts and answers new connections.
    EXPECT_EQ(Get(Port, "/after").Status, 200);
}

TEST_F(uHttpServer, TricklingClientsDoNotResetTheirDeadlines)
{
    // One byte every 50 ms would take over 2 s for these requests. A head
    // must be whole within 300 ms here, however its bytes are spread; a
    // body of 40 bytes gets about the same.
    const struct {
        std::string name, sentAtOnce, trickled;
    } cases[] = {
        {"head", "", "GET /x HTTP/1.1\r\nHost: h\r\nX-Slow: " + std::string(20, 'a') + "\r\n\r\n"},
        {"body",
         "POST /x HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 40\r\n\r\n",
         std::string(40, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestConnection connection(Port);
        const auto start = TClock::now();
        if (!c.sentAtOnce.empty())
            connection.Send(c.sentAtOnce);
        size_t sent = 0;
        std::string received;
        // One byte is sent per step and each is followed by a 50 ms read, so about 50 ms pass per
        // byte; the loop ends as soon as the server closes.
        for (; sent < c.trickled.size(); ++sent) {
            if (!connection.Send(c.trickled.substr(sent, 1)))
                break;
            received += connection.ReadAll(50);
            if (connection.Closed())
                break;
        }
        received += connection.ReadAll(5000);
        EXPECT_TRUE(connection.Closed());
        // The server must drop the client without an answer, before the trickle is done and well
        // within 2 s.
        EXPECT_EQ(received, ""); // dropped, not answered
        EXPECT_LT(sent, c.trickled.size());
        EXPECT_LT(MillisecondsSince(start), 2000);
    }
}

TEST_F(uHttpServer, IdleConnectionIsClosedAfterTheKeepAliveTime)
{
    // Limits are read at activation, so Restart comes after the setting. The 150 ms bound leaves
    // room for timer slack below the 200 ms set here.
    Http.SetKeepAliveTimeout(200);
    Restart();
    TTestConnection c(Port);
    c.Send(Request);
    EXPECT_EQ(ReadAnswer(c).Status, 200);
    const auto start = TClock::now();
    bool closed = false;
    c.ReadAll(10000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_GE(MillisecondsSince(start), 150);
}

TEST_F(uHttpServer, SlowClientsDoNotHoldUpOthers)
{
    // A thousand clients that have sent half a head each; nothing waits on
    // them, so a normal request is answered at once. The bound is generous:
    // it catches a server that waits on the slow ones, not a slow machine.
    Http.SetReadTimeout(THttpServer::HeadTimeoutMs);
    Restart();
    std::vector<std::unique_ptr<TTestConnection>> slow;
    for (int i = 0; i < 1000; ++i) {
        slow.push_back(std::make_unique<TTestConnection>(Port));
        slow.back()->Send("GET /slow HTTP/1.1\r\nHost: h\r\nX-Part: ");
    }
    const auto start = TClock::now();
    const THttpAnswer a = Get(Port, "/normal");
    EXPECT_EQ(a.Status, 200);
    EXPECT_LT(MillisecondsSince(start), 1000);
    // The slow ones are all still open and can finish their requests.
    slow.front()->Send("1\r\n\r\n");
    EXPECT_EQ(ReadAnswer(*slow.front()).Body, "GET|/slow|||127.0.0.1");
}

TEST_F(uHttpServer, ConnectionsBeyondTheCapWaitInTheQueue)
{
    // With a cap of 3 and a 10 s read timeout, the three half-sent heads keep every place taken;
    // the system accepts a fourth socket, but the server does not serve it.
    Http.SetConnectionLimit(3);
    Http.SetReadTimeout(10000);
    Restart();
    std::vector<std::unique_ptr<TTestConnection>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<TTestConnection>(Port));
        open.back()->Send("GET /held HTTP/1.1\r\n");
    }
    // Give the loop time to take the three; the fourth must then wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TTestConnection waiting(Port);
    waiting.Send(Request);
    // Nothing arriving within 300 ms shows that the fourth connection is not being served.
    EXPECT_EQ(waiting.ReadAll(300), "");
    // Destroying the first connection closes it and frees a place for the waiting one.
    open.front().reset();
    EXPECT_EQ(ReadAnswer(waiting).Status, 200);
}

// Whether the error is thrown on the loop or in deferred work, it replaces the status, the type
// and the partial content with 500 and the message as plain text. The message is 22 bytes, and its
// "<here>" is sent as written.
TEST_F(uHttpServer, EscapingErrorBecomes500WithItsMessage)
{
    const struct {
        bool deferred;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deferred);
        auto fail = [](THttpResponse& response) {
            response.SetContentType("image/png");
            response.SetContentText("partial");
            throw std::runtime_error("Something broke <here>");
        };
        Handler = [&](const THttpRequest&, THttpResponse& response) {
            if (c.deferred)
                response.Defer(fail);
            else
                fail(response);
        };
        TTestConnection connection(Port);
        connection.Send(Request);
        const THttpAnswer a = ReadAnswer(connection);
        EXPECT_EQ(a.Status, 500);
        EXPECT_EQ(a.Body, "Something broke <here>");
        EXPECT_EQ(a.Header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(a.Header("Content-Length"), "22");
        // The request was read whole: the connection serves the next one.
        Handler = nullptr;
        connection.Send(Request);
        EXPECT_EQ(ReadAnswer(connection).Status, 200);
    }
}

TEST_F(uHttpServer, DeferredWorkBeyondTheWorkerCapWaitsItsTurn)
{
    TGate gate;
    Handler = [&](const THttpRequest& request, THttpResponse& response) {
        if (request.URI == "/quick") {
            response.SetContentText("quick");
            return;
        }
        response.Defer([&gate](THttpResponse& answer) {
            gate.Enter();
            answer.SetContentText("done");
        });
    };
    // MaxWorkers + 16 deferred requests fill every worker and leave 16 items queued.
    constexpr int Clients = THttpServer::MaxWorkers + 16;
    std::vector<std::unique_ptr<TTestConnection>> connections;
    for (int i = 0; i < Clients; ++i) {
        connections.push_back(std::make_unique<TTestConnection>(Port));
        connections.back()->Send(Request);
    }
    EXPECT_TRUE(gate.WaitForInside(THttpServer::MaxWorkers));
    // Every worker is busy, yet requests answered on the loop still are.
    EXPECT_EQ(Get(Port, "/quick").Body, "quick");
    // Inside equal to MaxWorkers shows that no queued item started while all the workers were
    // held.
    EXPECT_EQ(gate.Inside(), THttpServer::MaxWorkers);
    gate.Open();
    int answered = 0;
    for (auto& c : connections)
        answered += ReadAnswer(*c).Body == "done";
    EXPECT_EQ(answered, Clients);
    // Once the gate is open, every queued item runs as a worker frees up, so all Clients entries
    // are counted.
    EXPECT_EQ(gate.Inside(), Clients);
}

TEST_F(uHttpServer, LargeFilesGoOutWhileOtherClientsAreServed)
{
    // A file answer larger than the socket buffers, to a client that reads
    // nothing for a while: the loop must go on serving others meanwhile.
    char pattern[] = "/tmp/tervalo-http-test-XXXXXX";
    // The file is unlinked at once; the open descriptor keeps its data readable until it is
    // closed.
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::unlink(pattern);
    std::string content(8 * 1024 * 1024, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    Handler = [fd](const THttpRequest& request, THttpResponse& response) {
        if (request.URI != "/file") {
            response.SetContentText("other");
            return;
        }
        response.SetContentType("application/octet-stream");
        // Each answer gets its own descriptor from dup, so fd stays open for the final close.
        // Offset 5 and length size - 10 leave out 5 bytes at each end, matching content.substr(5,
        // size - 10).
        response.SetContentFile(::dup(fd), 5, static_cast<int64_t>(8 * 1024 * 1024 - 10));
    };
    TTestConnection reader(Port);
    reader.Send("GET /file HTTP/1.1\r\nHost: h\r\n\r\n");
    // The pause gives the server time to fill the socket buffers while reader reads nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Get(Port, "/other").Body, "other");
    const THttpAnswer a = ReadAnswer(reader);
    EXPECT_EQ(a.Status, 200);
    // EXPECT_TRUE rather than EXPECT_EQ keeps 8 MiB of text out of a failure message.
    EXPECT_TRUE(a.Body == content.substr(5, content.size() - 10));
    ::close(fd);
}

// At shutdown there are three clients: one idle after an answer, one halfway through a head, and
// one held in deferred work. OnStopping opens the gate, so the held work ends and Deactivate
// returns within the bound; the busy answer is still sent, marked close, while the other two are
// closed without an answer.
TEST_F(uHttpServer, DeactivateClosesIdleConnectionsAndFinishesAnswersInProgress)
{
    TGate gate;
    std::atomic<int> stoppingCalls{0};
    Http.SetOnStopping([&] {
        ++stoppingCalls;
        gate.Open(); // as a page asked to stop ends its run
    });
    Handler = [&](const THttpRequest& request, THttpResponse& response) {
        if (request.URI != "/busy") {
            response.SetContentText("ok");
            return;
        }
        response.Defer([&gate](THttpResponse& answer) {
            gate.Enter();
            answer.SetContentText("finished");
        });
    };
    Http.SetReadTimeout(60000);
    Restart();
    TTestConnection idle(Port);
    idle.Send(Request);
    EXPECT_EQ(ReadAnswer(idle).Status, 200);
    TTestConnection halfway(Port);
    halfway.Send("GET /x HTTP/1.1\r\n");
    TTestConnection busy(Port);
    busy.Send("GET /busy HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(gate.WaitForInside(1));

    const auto start = TClock::now();
    Http.Deactivate();
    EXPECT_FALSE(Http.Active());
    EXPECT_LT(MillisecondsSince(start), 1500);
    EXPECT_GT(stoppingCalls.load(), 0);
    const THttpAnswer finished = ReadAnswer(busy);
    EXPECT_EQ(finished.Body, "finished");
    EXPECT_EQ(finished.Header("Connection"), "close");
    EXPECT_TRUE(finished.Closed);
    bool closed = false;
    EXPECT_EQ(idle.ReadAll(5000, &closed), "");
    EXPECT_TRUE(closed);
    closed = false;
    EXPECT_EQ(halfway.ReadAll(5000, &closed), "");
    EXPECT_TRUE(closed);
}

TEST_F(uHttpServer, DeactivateClosesAnswersThatOutlastTheGrace)
{
    TGate gate;
    Handler = [&](const THttpRequest&, THttpResponse& response) {
        response.Defer([&gate](THttpResponse& answer) {
            gate.Enter();
            answer.SetContentText("too late");
        });
    };
    // After 100 ms of grace the busy client is closed unanswered, although its work is still held.
    // Deactivate runs on its own thread because it waits for that work, which ends only when the
    // gate opens.
    Http.SetStopGrace(100);
    Restart();
    TTestConnection busy(Port);
    busy.Send(Request);
    ASSERT_TRUE(gate.WaitForInside(1));
    // Nothing asks this work to stop; Deactivate still waits for it, but
    // the client is let go once the grace is over.
    std::thread stopper([&] { Http.Deactivate(); });
    bool closed = false;
    EXPECT_EQ(busy.ReadAll(5000, &closed), "");
    EXPECT_TRUE(closed);
    // Opening the gate ends the held work, so Deactivate can return and join does not block.
    gate.Open();
    stopper.join();
    EXPECT_FALSE(Http.Active());
}

// The request reader alone: the same bytes must give the same request or
// refusal however they are cut into pieces.
TEST(uHttpServerParse, RequestsWholeAndInPieces)
{
    // The announced length is far above the body limit, so the request is refused from its head
    // alone.
    const std::string bigLength = "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n";
    const struct {
        const char* Name;
        std::string Bytes;
        int Result;
        const char* URI;
        const char* Query;
        const char* Form;
    } cases[] = {
        {"get", "GET /a%20b?x=1&y HTTP/1.1\r\nHost: h\r\n\r\n", 0, "/a%20b", "x=1&y", ""},
        {"post form",
         "POST /f.dsp HTTP/1.1\r\nContent-Type: Application/X-WWW-Form-Urlencoded; charset=utf-8"
         "\r\nContent-Length: 7\r\n\r\na=1&b=2",
         0, "/f.dsp", "", "a=1&b=2"},
        {"chunked form",
         "POST /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n\r\n3\r\na=1\r\n0\r\n\r\n",
         0, "/f", "", "a=1"},
        // The first chunk is the last: the HTTP library's parser must not
        // see that chunk in pieces shorter than its shortest form.
        {"empty chunked body",
         "POST /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n\r\n0\r\n\r\n",
         0, "/f", "", ""},
        {"empty chunked body with trailer and extension",
         "POST /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0;ex\r\nX-T: 1\r\n\r\n", 0,
         "/f", "", ""},
        {"trailer still open",
         "POST /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\na=12&\n3;ex\n\r\n", -1, "",
         "", ""},
        {"other body is no form",
         "POST /f HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\na=1", 0, "/f",
         "", ""},
        {"method", "PUT / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", 405, "", "", ""},
        {"body too large", bigLength, 413, "", "", ""},
        {"garbage", "GET\x01/ HTTP/1.1\r\n\r\n", 400, "", "", ""},
        {"cut short", "GET / HTTP/1.1\r\nHost:", -1, "", "", ""},
        {"body cut short", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", -1, "", "", ""},
    };
    for (const auto& c : cases) {
        // Each case is fed whole, then in pieces of 1 and of 7 bytes. The result is 0 for a
        // complete request, -1 while more bytes are needed, and otherwise the refusal status.
        for (const size_t chunk : {c.Bytes.size(), size_t{1}, size_t{7}}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(chunk));
            THttpRequest request;
            ASSERT_EQ(ParseHttpRequest(c.Bytes, chunk, request), c.Result);
            if (c.Result != 0)
                continue;
            EXPECT_EQ(request.URI, c.URI);
            EXPECT_EQ(request.QueryText, c.Query);
            // FormText is filled only for form-encoded bodies, whose type is matched ignoring
            // letter case and any parameters, as in "post form"; a text/plain body leaves it
            // empty.
            EXPECT_EQ(request.FormText, c.Form);
        }
    }
}

TEST(uHttpServerParse, HeadOverTheLimitIsRefused)
{
    const std::string bytes = "GET / HTTP/1.1\r\nX-Big: "
                              + std::string(THttpServer::MaxHeaderSize, 'a') + "\r\n\r\n";
    THttpRequest request;
    // The head is over the limit, so even fed in 4096-byte pieces it gets 431 and not -1.
    EXPECT_EQ(ParseHttpRequest(bytes, 4096, request), 431);
}
