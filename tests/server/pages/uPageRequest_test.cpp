#include "uPageRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PageServerFixture.h"
#include "tvsExceptions.h"
#include "tvsGuardian.h"

namespace {

constexpr char CompiledWithErrors[] = "Script compiled with errors. Can't execute!";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The page text at the marked column, as the display shows it.
std::string Marked(const std::string& text)
{
    const size_t open = text.find("<mark");
    if (open == std::string::npos)
        return "";
    const size_t start = text.find('>', open) + 1;
    return text.substr(start, text.find("</mark>", start) - start);
}

} // namespace

using uPageRequest = TPageServerTest;

TEST_F(uPageRequest, OutputIsSentAsUtf8Html)
{
    // Literal text and printed text beyond Latin-1, on a page saved as UTF-8.
    WritePage("hi.dsp", "<p>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</p>\n"
                        "<?dsp Print('\xe2\x82\xac' + '\xc3\xa9'); ?>");
    Start();
    const THttpAnswer answer = Get(Port, "/hi.dsp");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer.Body, "<p>\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82</p>\r\n"
                           "\xe2\x82\xac\xc3\xa9\r\n");
    // The length counts bytes, not characters.
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(answer.Body.size()));

    const THttpAnswer head = Get(Port, "/hi.dsp", "HEAD");
    EXPECT_EQ(head.Status, 200);
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(answer.Body.size()));
    EXPECT_EQ(head.Body, "");
}

TEST_F(uPageRequest, IndexPageAnswersForItsFolder)
{
    WritePage("index.dsp", "<?dsp=1+1?>");
    Start();
    const THttpAnswer answer = Get(Port, "/");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "2\r\n");
}

// The author sees only the fixed 500 text in the browser; the event log
// names the page and each error with its line and column.
TEST_F(uPageRequest, CompileErrorAnswers500AndIsLogged)
{
    WritePage("bad.dsp", "<html>\n<body>\n<p><?dsp Print(Undeclared); ?></p>\n</body>\n");
    Start();
    const THttpAnswer answer = Get(Port, "/bad.dsp");
    EXPECT_EQ(answer.Status, 500);
    EXPECT_EQ(answer.Body, CompiledWithErrors);

    const std::string prefix = "Compile error in " + PagePath("bad.dsp") + ": ";
    int found = 0;
    for (const std::string& line : LogLines()) {
        if (line.find(prefix) == std::string::npos)
            continue;
        ++found;
        // The column in the page, not in the script made of it.
        EXPECT_NE(line.find("[line: 3, column: 16]"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_GE(found, 1);
}

// Parameters are read before the page: a duplicate name fails even for a
// page that would not compile, and nothing is compiled or logged for it.
TEST_F(uPageRequest, DuplicateParameterAnswers500BeforeThePageIsRead)
{
    WritePage("bad.dsp", "<?dsp Print(Undeclared); ?>");
    WritePage("ok.dsp", "ok");
    Start();
    const struct {
        const char* name;
        std::string target;
        std::string form;
    } cases[] = {
        {"query", "/bad.dsp?a=1&a=2", ""},
        {"query differing in case", "/ok.dsp?a=1&A=2", ""},
        {"form", "/ok.dsp", "b=1&b=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const THttpAnswer answer = c.form.empty() ? Get(Port, c.target) : Post(c.target, c.form);
        EXPECT_EQ(answer.Status, 500);
        EXPECT_EQ(answer.Body, "Duplicates not allowed");
    }
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("Compile error"), std::string::npos) << line;
}

// Errors while the page runs end the run, not the request: the text
// printed so far is the answer.
TEST_F(uPageRequest, RunTimeErrorsSendTextPrintedSoFar)
{
    WritePage("div.dsp", "before\n<?dsp var z := 0; Print(1 div z); ?>after");
    WritePage("loop.dsp", "start\n<?dsp while True do ; ?>never");
    Server.SetTimeout(100);
    Start();
    const struct {
        const char* page;
        const char* expected;
    } cases[] = {
        {"/div.dsp", "before\r\n"},
        {"/loop.dsp", "start\r\n"}, // stopped by the time-out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const THttpAnswer answer = Get(Port, c.page);
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, c.expected);
    }
    // The answer looks like success, so the log says the page stopped.
    const struct {
        const char* page;
        const char* message;
    } logged[] = {
        {"div.dsp", "Division by zero [line: 2, column: "},
        {"loop.dsp", ""},
    };
    for (const auto& l : logged) {
        SCOPED_TRACE(l.page);
        const std::string prefix = "Run-time error in " + PagePath(l.page) + ": ";
        int found = 0;
        for (const std::string& line : LogLines()) {
            if (line.find(prefix) == std::string::npos)
                continue;
            ++found;
            EXPECT_NE(line.find(l.message), std::string::npos) << line;
        }
        EXPECT_EQ(found, 1);
    }
}

// An exception the page does not catch ends it like a run-time error; a page
// that catches everything still stops at the time-out.
TEST_F(uPageRequest, UnhandledExceptionsAndCatchAllLoopsEndThePage)
{
    WritePage("raise.dsp", "before\n<?dsp\ntype EPage = class(Exception) end;\n"
                           "PrintLn('printed');\nraise EPage.Create('no such item'); ?>after");
    WritePage("catchall.dsp", "start\n<?dsp while True do\n  try\n    try\n"
                              "      raise Exception.Create('again');\n"
                              "    finally\n      Print('');\n    end;\n"
                              "  except\n  end; ?>never");
    Server.SetTimeout(100);
    Start();
    const struct {
        const char* page;
        const char* expected;
        const char* message;
    } cases[] = {
        {"raise.dsp", "before\r\nprinted\r\n",
         "Runtime Error: User defined exception: no such item [line: 5, column: 1]"},
        {"catchall.dsp", "start\r\n", "Runtime Error: Script was stopped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const THttpAnswer answer = Get(Port, std::string("/") + c.page);
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, c.expected);
        const std::string prefix = "Run-time error in " + PagePath(c.page) + ": ";
        int found = 0;
        for (const std::string& line : LogLines()) {
            if (line.find(prefix) == std::string::npos)
                continue;
            ++found;
            EXPECT_NE(line.find(c.message), std::string::npos) << line;
        }
        EXPECT_EQ(found, 1);
    }
}

namespace {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when missing.
long StatusKiB(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return -1;
}

} // namespace

// A page that keeps growing a string stops at the memory limit: the answer
// is what it printed before, the event log says why, and the server never
// held much more than the limit.
TEST_F(uPageRequest, MemoryLimitEndsAGrowingPage)
{
    constexpr int LimitMiB = 16;
    WritePage("grow.dsp", "before\n<?dsp var s := 'x';\nwhile True do\n  s := s + s; ?>never");
    Server.SetMemoryLimit(LimitMiB);
    Start();
    // The high-water mark starts again from here where the system allows it.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long startKiB = StatusKiB("VmRSS");
    const THttpAnswer answer = Get(Port, "/grow.dsp");
    const long peakKiB = StatusKiB("VmHWM");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "before\r\n");
    ASSERT_GT(startKiB, 0);
    // Doubling a string needs the old one and the new one at once; the
    // margin covers that and the allocator's own share.
    EXPECT_LT(peakKiB - startKiB, (LimitMiB + 48) * 1024);

    // The loop is where it stopped, in the page's own lines.
    const std::string expected = "Run-time error in " + PagePath("grow.dsp")
                                 + ": Runtime Error: Out of memory (limit 16 MiB) [line: 3, column: 1]";
    int found = 0;
    for (const std::string& line : LogLines())
        found += Contains(line, expected) ? 1 : 0;
    EXPECT_EQ(found, 1) << testing::PrintToString(LogLines());

    // The limit is per run: the next request starts from nothing again.
    WritePage("small.dsp", "<?dsp var s := 'x'; while Length(s) < 1000000 do s := s + s; "
                           "Print(Length(s)); ?>");
    EXPECT_EQ(Get(Port, "/small.dsp").Body, "1048576\r\n");
    EXPECT_EQ(Get(Port, "/grow.dsp").Body, "before\r\n");
}

TEST_F(uPageRequest, WithoutHtmlTypeOutputIsOctetStream)
{
    const std::string mime = PagePath("mime.txt");
    {
        std::ofstream out(mime, std::ios::binary);
        out << ".txt=text/plain\n";
    }
    Server.LoadMimeTypes(mime);
    WritePage("p.dsp", "x");
    Start();
    const THttpAnswer answer = Get(Port, "/p.dsp");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Header("Content-Type"), "application/octet-stream");
}

// Each page sees the parameters of its own request, however many run at
// once on different workers.
TEST_F(uPageRequest, ConcurrentPagesSeeTheirOwnParameters)
{
    WritePage("echo.dsp", "<?dsp var i: Integer; for i := 1 to 20000 do ; Print(VarGET('n')); ?>");
    Start();
    constexpr int Clients = 8;
    std::vector<std::future<THttpAnswer>> answers;
    for (int i = 0; i < Clients; ++i)
        answers.push_back(std::async(std::launch::async, [this, i] {
            return Get(Port, "/echo.dsp?n=" + std::to_string(i));
        }));
    for (int i = 0; i < Clients; ++i) {
        const THttpAnswer answer = answers[static_cast<size_t>(i)].get();
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, std::to_string(i) + "\r\n");
    }
}

// Kept pages follow their files: with the files looked at on every request,
// each answer is the page as it is on disk now, and a page that failed and
// was mended logs its errors once.
TEST_F(uPageRequest, KeptPagesFollowTheirFiles)
{
    Server.SetPageHandler(std::make_shared<TDSPPageHandler>(
        [this](const std::string& line) { Server.Log(line); },
        TPageCacheLimits{16, size_t{1} << 24, std::chrono::milliseconds(0)}));
    Start();
    const struct {
        const char* name;
        const char* page; // nullptr: the page is deleted
        int status;
        const char* body;
    } steps[] = {
        {"first", "<?dsp=1+1?>", 200, "2\r\n"},
        {"edited", "<?dsp=2+2?>", 200, "4\r\n"},
        {"broken", "<?dsp Print(Undeclared); ?>", 500, CompiledWithErrors},
        {"still broken", nullptr, 500, CompiledWithErrors},
        {"mended", "<?dsp Print('ok'); ?>", 200, "ok\r\n"},
        {"deleted", "", 404, nullptr},
        {"written again", "again", 200, "again\r\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.page != nullptr && *step.page == '\0')
            std::filesystem::remove(PagePath("p.dsp"));
        else if (step.page != nullptr)
            WritePage("p.dsp", step.page);
        const THttpAnswer answer = Get(Port, "/p.dsp");
        EXPECT_EQ(answer.Status, step.status);
        if (step.body != nullptr) {
            EXPECT_EQ(answer.Body, step.body);
        }
    }
    int logged = 0;
    for (const std::string& line : LogLines())
        logged += line.find("Compile error in ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 1);
}

namespace {

// The server's page handler, keeping what each page answered.
class TRecordingPages final : public IPageHandler {
public:
    TPageAnswer RunPage(const TPageRequest& page) override
    {
        TPageAnswer answer = FPages.RunPage(page);
        const std::lock_guard lock(FLock);
        FAnswers.push_back(answer.Text);
        return answer;
    }
    void StopAllPages() override { FPages.StopAllPages(); }
    std::vector<std::string> Answers()
    {
        const std::lock_guard lock(FLock);
        return FAnswers;
    }

private:
    TDSPPageHandler FPages{nullptr};
    std::mutex FLock;
    std::vector<std::string> FAnswers;
};

// Waits until the guardian watches more runs than before: a page with a
// time-out is then inside its run.
bool WaitForGuardedRuns(size_t before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TtvsGuardianThread::Instance().PendingCount() <= before) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// Stopping the server must not wait for a page that would run for a long
// time yet: the page ends as at its time-out, with what it printed.
TEST_F(uPageRequest, StopEndsRunningPages)
{
    WritePage("loop.dsp", "x<?dsp while True do ; ?>");
    auto pages = std::make_shared<TRecordingPages>();
    Server.SetPageHandler(pages);
    Server.SetTimeout(600000);
    Start();
    const size_t guarded = TtvsGuardianThread::Instance().PendingCount();
    auto client = std::async(std::launch::async, [this] { return Get(Port, "/loop.dsp"); });
    ASSERT_TRUE(WaitForGuardedRuns(guarded)) << "the page never started its run";
    auto stopping = std::async(std::launch::async, [this] { Server.Stop(); });
    if (stopping.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the server did not stop a running page";
        std::abort(); // the stuck worker would hang the test run
    }
    // The stop may reach the run before its first statement or inside the
    // loop: the page answers once, with what it printed until then.
    const std::vector<std::string> answers = pages->Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0] == "x" || answers[0].empty()) << answers[0];
    // The connection closes with the server; whatever reached the client
    // before that is the page's own text.
    const THttpAnswer answer = client.get();
    if (answer.Status != 0) {
        EXPECT_EQ(answer.Body, answers[0]);
    }
}

// The example site's pages, as a new user meets them.
TEST_F(uPageRequest, ExamplePagesWork)
{
    const std::filesystem::path site = TERVALO_EXAMPLES_DIR;
    Server.SetDocumentRoot(std::filesystem::canonical(site).string() + "/");
    Start();

    // A form round trip: what was typed comes back, markup made harmless.
    const THttpAnswer echo = Post("/echo.dsp?comment=via+get",
                                  "name=Zo%C3%AB&comment=%3Cb%3Ebold%3C%2Fb%3E+%22%D0%96%22");
    EXPECT_EQ(echo.Status, 200);
    EXPECT_NE(echo.Body.find("<td>Zo\xc3\xab</td>"), std::string::npos) << echo.Body;
    EXPECT_NE(echo.Body.find("&lt;b&gt;bold&lt;/b&gt; &quot;\xd0\x96&quot;"), std::string::npos);
    EXPECT_EQ(echo.Body.find("<b>bold"), std::string::npos);
    EXPECT_NE(echo.Body.find("<td>via get</td>"), std::string::npos);

    const struct {
        std::string target;
        std::vector<std::string> expected;
    } cases[] = {
        {"/table.dsp?size=3", {"<td>9</td></tr>", "A 3 by 3 table"}},
        {"/table.dsp?size=many", {"A 10 by 10 table", "<td>100</td></tr>"}},
        {"/table.dsp?size=500", {"A 20 by 20 table"}},
        {"/strings.dsp?text=a%3Cb", {"<td>[a&lt;b]</td>", "<td>[A&lt;B]</td>", "<td>[b&lt;a]</td>"}},
        {"/strings.dsp", {"<td>[Hello, world]</td>", "<td>[ababab]</td>"}},
        {"/signup.dsp", {"<title>Sign up for the newsletter</title>", "<input name=\"email\" value=\"\">"}},
        {"/numbers.dsp?date=2020-02-29", {"29 February 2020 was ", "<td>00BEEF</td>", "<td>-9223372036854775808</td>"}},
        {"/numbers.dsp?date=2999-01-01", {" days to go until 1 January 2999."}},
        {"/order.dsp?product=pen&quantity=3",
         {"<option selected>Pen</option>", "3 &times; Pen comes to 4.50 euros."}},
        {"/order.dsp?product=Stapler&quantity=5", {"<p class=\"error\">Only 3 Staplers are left.</p>"}},
        {"/order.dsp?product=%3Cb%3E&quantity=1",
         {"<p class=\"error\">We do not sell &quot;&lt;b&gt;&quot;.</p>"}},
        {"/order.dsp?product=Pen&quantity=lots",
         {"That did not work: EHostException, &#39;lots&#39; is not a valid integer value"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const THttpAnswer answer = Get(Port, c.target);
        EXPECT_EQ(answer.Status, 200) << answer.Body;
        for (const std::string& part : c.expected)
            EXPECT_NE(answer.Body.find(part), std::string::npos) << part;
    }

    // The sign-up form checks each field and says what is wrong next to it.
    const struct {
        const char* form;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    } signups[] = {
        {"sent=1&name=&email=ann%40x&age=12",
         {"Please type your name.", "&quot;ann@x&quot; does not look like an e-mail address.",
          "You need to be 16 or older to sign up.", "value=\"12\" class=\"wrong\""},
         {"Thank you"}},
        {"sent=1&name=%3Cb%3EAnn&email=ann%40example.org&age=",
         {"Thank you, &lt;b&gt;Ann! We will write to <b>ann@example.org</b>."},
         {"class=\"error\"", "<b>Ann"}},
        {"sent=1&name=Ann&email=ann%40example.org&age=old",
         {"Your age is a whole number, like 42.", "value=\"Ann\""},
         {"Thank you"}},
    };
    for (const auto& c : signups) {
        SCOPED_TRACE(c.form);
        const THttpAnswer answer = Post("/signup.dsp", c.form);
        EXPECT_EQ(answer.Status, 200);
        for (const std::string& part : c.expected)
            EXPECT_NE(answer.Body.find(part), std::string::npos) << part << "\n" << answer.Body;
        for (const std::string& part : c.absent)
            EXPECT_EQ(answer.Body.find(part), std::string::npos) << part;
    }

    // The page that fails on purpose answers 500, and the log line the
    // tour quotes is the one the server writes.
    const THttpAnswer broken = Get(Port, "/broken.dsp");
    EXPECT_EQ(broken.Status, 500);
    EXPECT_EQ(broken.Body, CompiledWithErrors);
    const std::string logged = "broken.dsp: Syntax Error: Unknown name \"PrintLm\" [line: 12, column: 1]";
    bool found = false;
    for (const std::string& line : LogLines())
        found = found || line.find(logged) != std::string::npos;
    EXPECT_TRUE(found) << logged;
    std::ifstream tour(site / "pages.html");
    const std::string tourText((std::istreambuf_iterator<char>(tour)), std::istreambuf_iterator<char>());
    EXPECT_NE(tourText.find("Compile error in .../" + logged), std::string::npos);
}

// ---- The error display ----

// With the display on, the author at this machine sees what went wrong and
// where, in the page as written; markup in the page and in the messages is
// shown, never run.
TEST_F(uPageRequest, ErrorDisplayShowsCompileMessagesWithPageLines)
{
    WritePage("bad.dsp", "<html>\n<body>\n<h1>Title</h1>\n"
                         "<p>Hello</p> <?dsp var x: Integer; x := ; ?>\n"
                         "<script>alert('&')</script>\n</body>\n</html>\n");
    Server.SetShowErrors(true);
    Start();
    const THttpAnswer answer = Get(Port, "/bad.dsp");
    EXPECT_EQ(answer.Status, 500);
    EXPECT_EQ(answer.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(answer.Body.size()));
    const std::string& page = answer.Body;
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_TRUE(Contains(page, "/bad.dsp: Script compiled with errors. Can&#39;t execute!"));
    EXPECT_TRUE(Contains(page, "Syntax Error: Expression expected [line: 4, column: 41]"));
    EXPECT_EQ(Marked(page), ";");
    EXPECT_TRUE(Contains(page, "&lt;p&gt;Hello&lt;/p&gt; &lt;?dsp var x: Integer; x := "));
    // Two lines either side of the faulty one, numbered.
    EXPECT_TRUE(Contains(page, "&lt;script&gt;alert(&#39;&amp;&#39;)&lt;/script&gt;"));
    EXPECT_TRUE(Contains(page, ">2  </span>&lt;body&gt;"));
    EXPECT_TRUE(Contains(page, ">6  </span>&lt;/body&gt;"));
    EXPECT_FALSE(Contains(page, "&lt;/html&gt;"));
    EXPECT_FALSE(Contains(page, "<script>"));
    EXPECT_FALSE(Contains(page, "<h1>Title"));
}

TEST_F(uPageRequest, ErrorDisplayFollowsThePrintedTextOfAFailedRun)
{
    WritePage("div.dsp", "<ul>\n<li>one</li> <?dsp var z := 0; z := 1 div z; ?>\n</ul>\n");
    WritePage("loop.dsp", "<p>start</p><?dsp while True do ; ?>never");
    WritePage("fine.dsp", "<p>fine</p>");
    Server.SetShowErrors(true);
    Server.SetTimeout(100);
    Start();
    const struct {
        const char* page;
        std::string printed;
        std::string message;
        std::string marked;
    } cases[] = {
        {"/div.dsp", "<ul>\r\n<li>one</li> ",
         "Runtime Error: Division by zero [line: 2, column: 34]", ":"},
        // Stopped by the time-out at the loop's empty statement.
        {"/loop.dsp", "<p>start</p>", "Runtime Error: Script was stopped. [line: 1, column: 33]",
         ";"},
        {"/fine.dsp", "<p>fine</p>\r\n", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const THttpAnswer answer = Get(Port, c.page);
        EXPECT_EQ(answer.Status, 200);
        ASSERT_EQ(answer.Body.substr(0, c.printed.size()), c.printed);
        const std::string block = answer.Body.substr(c.printed.size());
        if (c.message.empty()) {
            EXPECT_EQ(block, "");
            continue;
        }
        EXPECT_EQ(block.rfind("<div style=", 0), 0u) << block;
        EXPECT_TRUE(Contains(block, std::string(c.page) + ": the page stopped here"));
        EXPECT_TRUE(Contains(block, c.message)) << block;
        EXPECT_EQ(Marked(block), c.marked);
    }
}

// Without the display, and for every other client, pages fail as they
// always did: the display shows the page's source.
TEST_F(uPageRequest, ErrorDisplayIsOnlyForThisMachineAndOnlyWhenOn)
{
    const std::string bad = PagePath("bad.dsp");
    const std::string div = PagePath("div.dsp");
    WritePage("bad.dsp", "<?dsp x := ; ?>");
    WritePage("div.dsp", "a<?dsp var z := 0; z := 1 div z; ?>");
    TDSPPageHandler pages(nullptr);
    const struct {
        const char* name;
        const char* address;
        bool showErrors;
    } cases[] = {
        {"switched off", "127.0.0.1", false},
        {"other machine", "192.0.2.7", true},
        {"other machine, IPv6", "2001:db8::7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPageRequest page;
        page.RemoteIP = c.address;
        page.ShowErrors = c.showErrors;
        page.URI = "/bad.dsp";
        page.FileName = bad;
        try {
            pages.RunPage(page);
            ADD_FAILURE() << "a page with compile errors ran";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"Script compiled with errors. Can't execute!");
        }
        page.URI = "/div.dsp";
        page.FileName = div;
        const TPageAnswer answer = pages.RunPage(page);
        EXPECT_EQ(answer.ResponseNo, 200);
        EXPECT_EQ(answer.Text, "a");
    }
}
