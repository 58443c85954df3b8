/*
 * Tests THttpClient against a local TTestHttpServer. GetText either returns the body or throws
 * EHttpError whose message carries a reason. GetFile writes into an open FILE, announces the total
 * once and reports a byte count that never goes down. OnWork returning false aborts the transfer
 * with EHttpAborted, and IsHttpAddress accepts only http and https with a host. Each table case
 * gets a fresh client, and QuickOptions shrinks the stall and text limits so the failing cases end
 * quickly.
 */
#include "uHttpClient.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "UpdaterTestSupport.h"

namespace {

// A redirect from one target to another on the same server.
TTestAnswer RedirectTo(const std::string& location)
{
    TTestAnswer answer;
    answer.Status = 302;
    // The header ends in CRLF, as an HTTP header line does.
    answer.Headers = "Location: " + location + "\r\n";
    return answer;
}

// A chain of count redirects ending at /end, which answers "arrived".
void AnswerRedirectChain(TTestHttpServer& server, const std::string& name, int count)
{
    // For name "a" and count 3 this answers /a0 → /a1, /a1 → /a2 and /a2 → /end, so the body is
    // reached after exactly count redirects.
    for (int i = 0; i < count; ++i)
        server.Answer("/" + name + std::to_string(i),
                      RedirectTo(i + 1 < count ? "/" + name + std::to_string(i + 1) : "/end"));
    server.Answer("/end", TTestAnswer{.Body = "arrived"});
}

THttpOptions QuickOptions()
{
    THttpOptions options;
    // The tests for a stalled transfer would otherwise wait half a minute.
    options.StallSeconds = 1;
    // The 65-byte body of /long is one byte over this limit, which gives the "longer than 64
    // bytes" reason.
    options.MaxTextBytes = 64;
    return options;
}

} // namespace

TEST(uHttpClient, GetTextAnswersTheBodyOrFailsWithAReason)
{
    TTestHttpServer server;
    server.Answer("/plain", TTestAnswer{.Body = "1|2.0|x"});
    server.Answer("/nolength", TTestAnswer{.Body = "no length", .WithLength = false});
    server.Answer("/missing", TTestAnswer{.Status = 404, .Body = "1|2.0|x"});
    server.Answer("/error", TTestAnswer{.Status = 500});
    // /cut announces 40 bytes but stops after 10, so the client reports 30 bytes remaining.
    server.Answer("/cut", TTestAnswer{.Body = std::string(40, 'a'), .StopAfter = 10});
    // /stall sends nothing of its body and hangs, so only the one-second StallSeconds limit ends
    // it.
    server.Answer("/stall", TTestAnswer{.Body = std::string(40, 'a'), .StopAfter = 0,
                                        .Hang = true});
    server.Answer("/long", TTestAnswer{.Body = std::string(65, 'a')});
    server.Answer("/tofile", RedirectTo("file:///etc/hostname"));
    // Five redirects still arrive and six fail, which pins the client's redirect limit at five.
    AnswerRedirectChain(server, "five", 5);
    AnswerRedirectChain(server, "six", 6);

    const struct {
        const char* target;
        std::optional<std::string> text; // nothing: the GET fails
        const char* reason;              // part of the failure's reason
    } cases[] = {
        {"/plain", "1|2.0|x", ""},
        {"/nolength", "no length", ""},
        {"/five0", "arrived", ""},
        {"/missing", std::nullopt, "HTTP status 404"},
        {"/error", std::nullopt, "HTTP status 500"},
        {"/cut", std::nullopt, "30 bytes remaining"},
        {"/stall", std::nullopt, "Operation too slow"},
        {"/long", std::nullopt, "longer than 64 bytes"},
        {"/tofile", std::nullopt, "not supported"},
        {"/six0", std::nullopt, "redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        THttpClient client(QuickOptions());
        try {
            // Adding 1 to c.target drops its leading slash, because Base() already ends in one.
            const std::string text = client.GetText(server.Base() + (c.target + 1));
            EXPECT_EQ(std::optional<std::string>(text), c.text);
        } catch (const EHttpError& e) {
            EXPECT_FALSE(c.text) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // Reasons carry no final period, since DownloadFailed appends its own "." after the
            // reason.
            EXPECT_NE(std::string(e.what()).back(), '.') << e.what();
        }
    }
}

TEST(uHttpClient, NoServerIsAFailure)
{
    TRefusedPort refused;
    THttpClient client;
    // A refused connection throws the same EHttpError as a bad answer does.
    EXPECT_THROW(client.GetText(refused.Base() + "version"), EHttpError);
}

TEST(uHttpClient, SendsItsUserAgent)
{
    TTestHttpServer server;
    server.Answer("/v", TTestAnswer{.Body = "ok"});
    THttpClient client;
    client.GetText(server.Base() + "v");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].UserAgent, "Tervalo/0.04");
}

TEST(uHttpClient, GetFileAnnouncesTheTotalAndReportsProgress)
{
    TUpdaterScratch scratch;
    TTestHttpServer server;
    const std::string body(300000, 'x');
    server.Answer("/with", TTestAnswer{.Body = body});
    server.Answer("/without", TTestAnswer{.Body = body, .WithLength = false});

    const struct {
        const char* target;
        int64_t total;
    } cases[] = {{"/with", 300000}, {"/without", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        THttpClient client;
        std::vector<int64_t> totals;
        int64_t lastCount = 0;
        client.OnWorkBegin = [&](int64_t total) { totals.push_back(total); };
        client.OnWork = [&](int64_t count) {
            EXPECT_GE(count, lastCount);
            lastCount = count;
            return true;
        };
        const std::string path = scratch.Path("download");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(client.GetFile(server.Base() + (c.target + 1), file), 300000);
        std::fclose(file);
        // OnWorkBegin fires exactly once per transfer, with the announced length or -1.
        EXPECT_EQ(totals, std::vector<int64_t>{c.total});
        EXPECT_EQ(lastCount, 300000);
        EXPECT_EQ(ReadWholeFile(path), body);
    }
}

TEST(uHttpClient, OnWorkStopsTheTransfer)
{
    TTestHttpServer server;
    server.Answer("/slow", TTestAnswer{.Body = std::string(60, 'a'), .PieceBytes = 10,
                                       .Pause = std::chrono::milliseconds(200)});
    THttpClient client;
    int calls = 0;
    client.OnWork = [&](int64_t count) {
        ++calls;
        // Only the call with count 0 lets the transfer go on, so the first call after a 10-byte
        // piece stops it.
        return count == 0;
    };
    // The 60 bytes arrive in six 10-byte pieces 200 ms apart, so a full transfer would take about
    // a second; the one-second bound below proves the abort came early.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.GetText(server.Base() + "slow"), EHttpAborted);
    // Stopped at the first piece, not after the whole slow body.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_GT(calls, 0);
}

TEST(uHttpClient, IsHttpAddressTakesOnlyHttpAndHttpsWithAHost)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"https://tervalo.example.org/", true},
        {"http://127.0.0.1:8080/updates", true},
        {"HTTPS://Example.ORG", true},
        {"ftp://example.org/", false},
        {"file:///tmp/", false},
        {"off", false},
        {"", false},
        {"https://", false},
        {"http:///path", false},
        {"https://exa mple.org/", false},
        {"example.org", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The scheme matches without regard to case, while an empty host, a space in the host or a
        // missing scheme fails.
        EXPECT_EQ(IsHttpAddress(c.text), c.expected);
    }
}
