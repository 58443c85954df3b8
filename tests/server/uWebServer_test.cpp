/*
 * Tests the web server unit in two ways: directly through its free helpers (path mapping,
 * request-path decoding, parameter parsing), and through real HTTP requests to a server started on
 * a free port. Each test gets a new fixture with three parts: a scratch folder tree that is made
 * the current folder so templates and the MIME file are found, a thread-safe collector fed by the
 * server's log callback, and a server that is not yet started. Tests write the files they need
 * before calling StartServer, which reads back the port the system picked. A fake page handler
 * stands in for server pages, to show what the server hands over and how Stop reaches a page that
 * is running.
 */
#include "uWebServer.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "HttpTestClient.h"

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders first, so a nested path such as "dsp/index.dsp" can be
// written in one call. Binary mode keeps the bytes exactly as given, including NULs and CR LF,
// which the template and image cases depend on.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Reads the whole file in binary mode, so the CR LF line ends of the log file are seen as written.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder per test: the working folder (templates, MIME file), the
// public root and the logs folder. The working folder becomes the current
// one, because the server reads its templates from there.
class TScratch {
public:
    TScratch()
    {
        // mkdtemp rewrites the trailing XXXXXX of this buffer in place, so it must be a writable
        // array rather than a string literal.
        char pattern[] = "/tmp/tervalo-server-test-XXXXXX";
        FBase = mkdtemp(pattern);
        Work = FBase / "work";
        Root = FBase / "site";
        Logs = FBase / "logs";
        fs::create_directories(Work);
        fs::create_directories(Root);
        fs::create_directories(Logs);
        // The old working folder is saved before the switch so the destructor can go back to it.
        FOldCwd = fs::current_path();
        fs::current_path(Work);
    }
    ~TScratch()
    {
        // The error_code overloads keep the destructor from throwing. It leaves the folder before
        // removing it.
        std::error_code ec;
        fs::current_path(FOldCwd, ec);
        fs::remove_all(FBase, ec);
    }
    // These carry a trailing slash because the setters normalise roots to that form. Mapped paths
    // are then compared as this text plus a relative path.
    std::string RootText() const { return Root.string() + "/"; }
    std::string LogsText() const { return Logs.string() + "/"; }

    fs::path Work, Root, Logs;

private:
    fs::path FBase, FOldCwd;
};

// Collects log lines from any thread.
class TLogLines {
public:
    // Called from the server's threads through the OnLog callback, hence the lock.
    void Add(const std::string& line)
    {
        std::lock_guard lock(FLock);
        FLines.push_back(line);
    }
    // Returns a copy taken under the lock, so callers can iterate while the server keeps adding
    // lines.
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(FLock);
        return FLines;
    }
    // Plain substring search over a snapshot. Any line containing part counts.
    bool Contains(const std::string& part)
    {
        for (const std::string& line : Lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex FLock;
    std::vector<std::string> FLines;
};

// The suite is named after the unit it tests.
class uWebServer : public testing::Test {
protected:
    // Port 0 asks the system for a free port, and ListeningPort reports the real one after Start.
    // The ASSERT macros only leave this helper, not the calling test.
    void StartServer()
    {
        Server.SetDocumentRoot(Dirs.RootText());
        Server.SetLogsPath(Dirs.LogsText());
        Server.SetPort(0);
        Server.SetOnLog([this](const std::string& line) { Log.Add(line); });
        Server.Start();
        Port = Server.ListeningPort();
        ASSERT_TRUE(Server.Active());
        ASSERT_NE(Port, 0);
    }

    TScratch Dirs;
    TLogLines Log;
    // Declared after Dirs and Log so it is destroyed before them, while the log callback target
    // and the folders still exist.
    TWebServer Server;
    // Stays 0 until StartServer succeeds.
    uint16_t Port = 0;
};

} // namespace

// ---- Path mapping and the access rule ----

TEST_F(uWebServer, MapRequestPathAndAccessRule)
{
    TScratch& dirs = Dirs;
    const std::string root = dirs.RootText();
    WriteFile(dirs.Root / "a.html", "a");
    // dsp holds both index.dsp and index.htm, htm holds only index.htm, and empty holds none. So
    // the folder cases show which index name wins and what the fallback is.
    WriteFile(dirs.Root / "dsp/index.dsp", "d");
    WriteFile(dirs.Root / "dsp/index.htm", "h");
    WriteFile(dirs.Root / "htm/index.htm", "h");
    fs::create_directories(dirs.Root / "empty");
    // For a root folder named site this gives site2, whose full path begins with the root's path
    // minus its trailing slash.
    const std::string sibling = dirs.Root.filename().string() + "2";
    const struct {
        std::string uri;
        std::string path; // relative to the root unless it starts with "/" or "="
        bool allowed;
    } cases[] = {
        {"/", "index.html", true}, // no index in the root: index.html unchecked
        {"/a.html", "a.html", true},
        {"/dsp", "dsp/index.dsp", true},
        {"/dsp/", "dsp/index.dsp", true},
        {"/htm", "htm/index.htm", true},
        {"/empty", "empty/index.html", true},
        {"/sub/../a.html", "a.html", true},
        {"/./a.html", "a.html", true},
        {"/dsp\\index.htm", "dsp/index.htm", true},
        {"/a%20b.html", "a%20b.html", true},   // decoding is done before
        {"/.git/config", ".git/config", true}, // only the last name counts
        {"/.htaccess", ".htaccess", false},
        {"/sub/.env", "sub/.env", false},
        {"/../secret.txt", dirs.Root.parent_path().string() + "/secret.txt", false},
        {"/../../../../../../../../etc/passwd", "/etc/passwd", false},
        // A neighbour whose name starts like the root is still outside.
        {"/../" + sibling + "/x", dirs.Root.parent_path().string() + "/" + sibling + "/x", false},
        {"//x", "/x", false},
        {"/\\x", "/x", false},
        {"/C:/Windows/win.ini", "=C:/Windows/win.ini", false},
    };
    // The cases show that index.dsp is chosen over index.htm, and that a folder without an index
    // maps to its index.html. Only the last name decides whether a file counts as hidden.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const TMappedPath m = MapRequestPath(c.uri, root);
        // A leading "/" marks an absolute expected path. A leading "=" marks a path taken as it is
        // without the root, so "=C:/Windows/win.ini" expects "C:/Windows/win.ini". Anything else
        // is appended to the root text.
        const std::string expected = c.path.front() == '/'   ? c.path
                                     : c.path.front() == '=' ? c.path.substr(1)
                                                             : root + c.path;
        EXPECT_EQ(m.Path, expected);
        EXPECT_EQ(m.Allowed, c.allowed);
    }
}

// Each of these characters, and a control byte, must raise EWebServerError with exactly this
// message. Returning normally fails the case.
TEST_F(uWebServer, MapRequestPathRefusesInvalidCharacters)
{
    for (const std::string& uri :
         std::vector<std::string>{"/a<b", "/a>b", "/a|b", "/a\"b", "/a\x01"}) {
        SCOPED_TRACE(uri);
        try {
            MapRequestPath(uri, "/srv/site/");
            ADD_FAILURE() << "no error";
        } catch (const EWebServerError& e) {
            EXPECT_STREQ(e.what(), "Invalid characters in path");
        }
    }
    // "*" and "?" are accepted.
    EXPECT_NO_THROW(MapRequestPath("/a*b", "/srv/site/"));
}

// A path longer than PATH_MAX does not throw. It comes back refused.
TEST_F(uWebServer, MapRequestPathRefusesPathsTooLongToCanonicalise)
{
    const std::string uri = "/" + std::string(PATH_MAX, 'a');
    const TMappedPath m = MapRequestPath(uri, "/srv/site/");
    EXPECT_FALSE(m.Allowed);
}

// With the relative root "site/", climbing above the root stays relative rather than being
// resolved against the working folder.
TEST_F(uWebServer, MapRequestPathKeepsRelativePathsFromClimbingOut)
{
    const struct {
        std::string uri, path;
    } cases[] = {
        {"/../x", "x"},
        {"/../../x", "../x"},
        {"/C:/../../site/x", "../site/x"},
    };
    // As in the drive-letter case above, a "C:" first segment drops the root. So "C:/../../site/x"
    // normalises to "../site/x" and is refused, even though it ends in the root's folder name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const TMappedPath m = MapRequestPath(c.uri, "site/");
        EXPECT_EQ(m.Path, c.path);
        EXPECT_FALSE(m.Allowed);
    }
}

// Unlike an existing root without index files, which maps to root plus index.html, the mapped path
// here is the root text itself.
TEST_F(uWebServer, MissingRootGivesIndexPathAllowed)
{
    // A root that does not exist: "/" is allowed and later answered 404.
    const TMappedPath m = MapRequestPath("/", "/nonexistent-tervalo-root/");
    EXPECT_TRUE(m.Allowed);
    EXPECT_EQ(m.Path, "/nonexistent-tervalo-root/");
}

// Each case gives the same text to both setters. Both add a missing trailing slash, and an empty
// value becomes "/".
TEST_F(uWebServer, SettersNormaliseValues)
{
    TWebServer s;
    const struct {
        std::string given, root, logs;
    } cases[] = {
        {"/srv/site", "/srv/site/", "/srv/site/"},
        {"/srv/site/", "/srv/site/", "/srv/site/"},
        {"", "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        s.SetDocumentRoot(c.given);
        s.SetLogsPath(c.given);
        EXPECT_EQ(s.DocumentRoot(), c.root);
        EXPECT_EQ(s.LogsPath(), c.logs);
    }
    // A root written with "." or ".." is kept in canonical form, else every
    // request would fail the access rule.
    s.SetDocumentRoot("/srv/./x/../site");
    EXPECT_EQ(s.DocumentRoot(), "/srv/site/");
    // A relative root is taken from the working folder.
    s.SetDocumentRoot("site/../public");
    EXPECT_EQ(s.DocumentRoot(), Dirs.Work.string() + "/public/");
    // A negative timeout is clamped to 0, while a positive one is kept as given.
    s.SetTimeout(-5);
    EXPECT_EQ(s.Timeout(), 0);
    s.SetTimeout(2500);
    EXPECT_EQ(s.Timeout(), 2500);
}

// ---- Request parameters ----

TEST_F(uWebServer, ParseParams)
{
    // The text is split on "&" and then on the first "=". Names are lowered, and a part without
    // "=" gets the empty name. A "%" escape that is incomplete stays literal ("%41%2" gives
    // "A%2"), while "%zz" loses the "%" and gives "zz". A "+" becomes a space in both names and
    // values.
    const struct {
        std::u16string text;
        TParamMap expected;
    } cases[] = {
        {u"a=1&B=2", {{u"a", u"1"}, {u"b", u"2"}}},
        {u"a=1=2", {{u"a", u"1=2"}}},
        {u"flag", {{u"", u"flag"}}},
        {u"=v", {{u"", u"v"}}},
        // Split before decoding: an encoded "&" or "=" stays in its value.
        {u"q=a%26b", {{u"q", u"a&b"}}},
        {u"msg=a+%26+b&x=1", {{u"msg", u"a & b"}, {u"x", u"1"}}},
        {u"k%3Dx=v%3Dw", {{u"k=x", u"v=w"}}},
        {u"fl%61g", {{u"", u"flag"}}},
        {u"x=%41%2", {{u"x", u"A%2"}}},
        {u"x=%zz", {{u"x", u"zz"}}},
        {u"a+b=c+d", {{u"a b", u"c d"}}},
        // A decoded U+0000 is part of its value and ends nothing.
        {u"a=%00&b=1", {{u"a", std::u16string(1, u'\0')}, {u"b", u"1"}}},
        {u"", {}},
        {u"name=J%C3%A9", {{u"name", u"J\u00E9"}}},
        {u"K%C3%89Y=1", {{u"k\u00C9y", u"1"}}}, // only A to Z are lowered
        {u"%41=1", {{u"a", u"1"}}},             // names are lowered once decoded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TParamMap params;
        ParseParams(c.text, params);
        EXPECT_EQ(params, c.expected);
    }
}

// "x&y" fails because both parts get the empty name. "%61=1&a=2" fails because names are compared
// after decoding and lowering.
TEST_F(uWebServer, ParseParamsRefusesDuplicates)
{
    for (const std::u16string text : {u"a=1&a=2", u"a=1&A=2", u"x&y", u"%61=1&a=2"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        TParamMap params;
        try {
            ParseParams(text, params);
            ADD_FAILURE() << "no error";
        } catch (const EWebServerError& e) {
            EXPECT_STREQ(e.what(), "Duplicates not allowed");
        }
    }
}

// ---- Requests over HTTP ----

TEST_F(uWebServer, ServesFilesWithTheirTypes)
{
    WriteFile(Dirs.Root / "index.html", "<p>home</p>");
    WriteFile(Dirs.Root / "style.css", "body{}");
    // The explicit length keeps the embedded NUL bytes, which a plain literal would cut off.
    WriteFile(Dirs.Root / "logo.PNG", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    WriteFile(Dirs.Root / "blob.unknownext", "?");
    WriteFile(Dirs.Root / "a b.html", "space");
    WriteFile(Dirs.Root / "a%20b.html", "percent");
    WriteFile(Dirs.Root / ".git/config", "[core]");
    WriteFile(Dirs.Root / "docs/index.htm", "docs");
    // The files are written before the start, so every case sees them.
    StartServer();
    const struct {
        std::string target, body, type;
    } cases[] = {
        {"/", "<p>home</p>", "text/html; charset=utf-8"},
        {"/index.html?x=1", "<p>home</p>", "text/html; charset=utf-8"},
        {"/style.css", "body{}", "text/css; charset=utf-8"},
        {"/logo.PNG", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png"},
        {"/blob.unknownext", "?", "application/octet-stream"},
        {"/a%20b.html", "space", "text/html; charset=utf-8"},
        {"/a%2520b.html", "percent", "text/html; charset=utf-8"},
        {"/.git/config", "[core]", "application/octet-stream"},
        {"/docs", "docs", "text/html; charset=utf-8"},
    };
    // These cases show four things. The query is ignored for files. Extensions match regardless of
    // case (logo.PNG). Text types get "; charset=utf-8". Unknown or missing extensions, such as
    // .git/config, get application/octet-stream. The path is also decoded exactly once:
    // "/a%2520b.html" reaches the file named "a%20b.html".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const THttpAnswer a = Get(Port, c.target);
        EXPECT_EQ(a.Status, 200);
        EXPECT_EQ(a.Body, c.body);
        EXPECT_EQ(a.Header("Content-Type"), c.type);
        EXPECT_EQ(a.Header("Content-Length"), std::to_string(c.body.size()));
    }
}

TEST_F(uWebServer, DecodedPaths)
{
    WriteFile(Dirs.Root / "a b.txt", "space");
    // A UTF-8 file name, to check that encoded and raw request bytes reach the same file.
    WriteFile(Dirs.Root / "\xC3\xA9t\xC3\xA9.txt", "summer");
    WriteFile(Dirs.Root / "sub/x.txt", "x");
    WriteFile(Dirs.Root / "a+b.txt", "plus");
    WriteFile(Dirs.Root.parent_path() / "secret.txt", "secret");
    WriteFile(Dirs.Root / ".env", "hidden");
    StartServer();
    const struct {
        std::string target;
        int status;
        std::string body;
    } cases[] = {
        {"/a%20b.txt", 200, "space"},
        {"/%C3%A9t%C3%A9.txt", 200, "summer"},
        {"/\xC3\xA9t\xC3\xA9.txt", 200, "summer"}, // sent unescaped
        {"/sub%2Fx.txt", 200, "x"},
        {"/a+b.txt", 200, "plus"}, // "+" is a space only in form text
        {"/%2e%2e/secret.txt", 403, ""},
        {"/sub/%2E%2E/%2E%2E/secret.txt", 403, ""},
        {"/%2Eenv", 403, ""},
        {"/a%00b.txt", 400, ""},
        {"/a%zzb.txt", 400, ""},
        {"/a%2", 400, ""},
        {"/%252e%252e/secret.txt", 404, ""}, // decoded once only
    };
    // These cases show how decoding and the access rule interact. "%2F" turns into a real
    // separator and reaches sub/x.txt. Encoded dots are decoded before mapping, so they are
    // refused with 403, as is "%2Eenv", which decodes to the hidden ".env". A NUL or malformed
    // escape gives 400. A doubly encoded climb decodes once to a literal name and gives 404.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const THttpAnswer a = Get(Port, c.target);
        EXPECT_EQ(a.Status, c.status);
        // Error bodies are not checked here, only the bodies of served files.
        if (!c.body.empty()) {
            EXPECT_EQ(a.Body, c.body);
        }
        // A refused path does not end the connection.
        EXPECT_EQ(a.Header("Connection"), "keep-alive");
    }
    // The log names the mapped path, not the request text: the climb shows the resolved file
    // outside the root, and the double-encoded request shows its once-decoded name under the root.
    EXPECT_TRUE(Log.Contains("Illegal access attempt: " + Dirs.Root.parent_path().string()
                             + "/secret.txt"));
    EXPECT_TRUE(Log.Contains("Could not find file: " + Dirs.RootText() + "%2e%2e/secret.txt"));
}

TEST_F(uWebServer, DecodeRequestPath)
{
    const struct {
        std::string uri;
        bool ok;
        std::string path;
    } cases[] = {
        {"/plain", true, "/plain"}, {"/a%20b", true, "/a b"},
        {"/%41%62", true, "/Ab"},   {"/%c3%a9", true, "/\xC3\xA9"},
        {"/%E9", true, "/\xE9"}, // not UTF-8: the byte as it is
        {"/%2525", true, "/%25"},   {"/a+b", true, "/a+b"},
        {"/%00", false, ""},        {"/%0", false, ""},
        {"/%", false, ""},          {"/%g1", false, ""},
    };
    // DecodeRequestPath returns false for "%00" and for a short or non-hex escape. It keeps "+" as
    // it is and decodes only once, so "%2525" gives "%25".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        std::string path;
        EXPECT_EQ(DecodeRequestPath(c.uri, path), c.ok);
        if (c.ok) {
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST_F(uWebServer, RefusesPathsOutsideTheRootAndHiddenFiles)
{
    WriteFile(Dirs.Root.parent_path() / "secret.txt", "secret");
    WriteFile(Dirs.Root / ".htaccess", "deny");
    StartServer();
    const struct {
        std::string target, logged;
    } cases[] = {
        {"/../secret.txt", Dirs.Root.parent_path().string() + "/secret.txt"},
        {"//x", "/x"},
        {"/C:/x", "C:/x"},
        {"/.htaccess", Dirs.RootText() + ".htaccess"},
    };
    // Each refusal gets the built-in 403 body. The log line carries the client address after the
    // time stamp and then the mapped path, so "/C:/x" is logged as "C:/x".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const THttpAnswer a = Get(Port, c.target);
        EXPECT_EQ(a.Status, 403);
        EXPECT_EQ(a.Body, "<HTML><BODY><B>403 Forbidden</B></BODY></HTML>");
        EXPECT_TRUE(Log.Contains("] - [127.0.0.1] Illegal access attempt: " + c.logged));
    }
}

TEST_F(uWebServer, MissingFilesGet404AndALogLine)
{
    fs::create_directories(Dirs.Root / "noindex");
    StartServer();
    // With no 404 template, the answer uses the built-in page and a UTF-8 HTML type.
    const THttpAnswer a = Get(Port, "/nope.txt");
    EXPECT_EQ(a.Status, 404);
    EXPECT_EQ(a.Head.substr(0, a.Head.find("\r\n")), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(a.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(a.Body, "<HTML><BODY><B>404 Not Found</B></BODY></HTML>");
    EXPECT_TRUE(
        Log.Contains("] - [127.0.0.1] Could not find file: " + Dirs.RootText() + "nope.txt"));
    // A folder without index files: the line names the missing index.html.
    EXPECT_EQ(Get(Port, "/noindex").Status, 404);
    EXPECT_TRUE(Log.Contains("Could not find file: " + Dirs.RootText() + "noindex/index.html"));
}

// Templates are read from templates/<status>.html under the working folder. Placeholder names
// match regardless of case ({URL}, {url}, {Server}). Line ends become CR LF, and a CR LF is added
// after the last line, so the 404 text ends in "port=N\r\n". The 403 text, which already ends in
// CR LF, gets no second one.
TEST_F(uWebServer, ErrorTemplatesFillTheirPlaceholders)
{
    WriteFile(Dirs.Work / "templates/404.html", "url={URL};srv={Server}\nport={port}");
    WriteFile(Dirs.Work / "templates/403.html", "forbidden {url}\r\n");
    StartServer();
    const std::string port = std::to_string(Port);
    const struct {
        std::string target;
        int status;
        std::string body;
    } cases[] = {
        {"/x.html", 404, "url=/x.html;srv=Tervalo/0.04\r\nport=" + port + "\r\n"},
        // Placeholders that arrive in the URI are replaced by the later steps.
        {"/{port}/{server}", 404,
         "url=/" + port + "/Tervalo/0.04;srv=Tervalo/0.04\r\nport=" + port + "\r\n"},
        // The URI is escaped so it cannot inject markup into the page.
        {"/a&b'c", 404, "url=/a&amp;b&#39;c;srv=Tervalo/0.04\r\nport=" + port + "\r\n"},
        {"/.hidden", 403, "forbidden /.hidden\r\n"},
    };
    // Content-Length must match the filled body, not the template size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const THttpAnswer a = Get(Port, c.target);
        EXPECT_EQ(a.Status, c.status);
        EXPECT_EQ(a.Body, c.body);
        EXPECT_EQ(a.Header("Content-Length"), std::to_string(c.body.size()));
    }
}

// The template is rewritten and LoadTemplates called on every pass, while the server started on
// the first pass stays running. So this also shows that a reload takes effect without a restart.
TEST_F(uWebServer, TemplatesInAnyEncodingAreSentAsUTF8)
{
    const struct {
        std::string bytes;
        std::string body;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9\r\n"}, // UTF-8
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "caf\xC3\xA9\r\n"},                        // UTF-8 with its mark
        {"caf\xE9\r\n\r\n", "caf\xC3\xA9\r\n\r\n"}, // Latin-1, an empty last line
        {std::string("\xFF\xFE"
                     "c\0\xE9\0\n\0",
                     8),
         "c\xC3\xA9\r\n"},                                          // UTF-16 LE
        {std::string("\xFE\xFF\0c\0\xE9\0\r", 8), "c\xC3\xA9\r\n"}, // UTF-16 BE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        WriteFile(Dirs.Work / "templates/404.html", c.bytes);
        Server.LoadTemplates();
        if (!Server.Active())
            StartServer();
        EXPECT_EQ(Get(Port, "/x").Body, c.body);
    }
}

// A zero-length template falls back to the built-in page.
TEST_F(uWebServer, EmptyTemplateActsAsNone)
{
    WriteFile(Dirs.Work / "templates/404.html", "");
    StartServer();
    EXPECT_EQ(Get(Port, "/x").Body, "<HTML><BODY><B>404 Not Found</B></BODY></HTML>");
}

// The second Start may bind a different port, hence ListeningPort instead of Port. The template
// written while stopped is used, so Start reads the templates again.
TEST_F(uWebServer, TemplatesAreReloadedAtEachStart)
{
    StartServer();
    EXPECT_EQ(Get(Port, "/x").Body, "<HTML><BODY><B>404 Not Found</B></BODY></HTML>");
    Server.Stop();
    WriteFile(Dirs.Work / "templates/404.html", "gone");
    Server.Start();
    EXPECT_EQ(Get(Server.ListeningPort(), "/x").Body, "gone\r\n");
}

// The EWebServerError message from MapRequestPath becomes the body of a 500 answer.
TEST_F(uWebServer, InvalidCharactersGive500WithTheMessage)
{
    StartServer();
    const THttpAnswer a = Get(Port, "/a<b.html");
    EXPECT_EQ(a.Status, 500);
    EXPECT_EQ(a.Body, "Invalid characters in path");
}

// HEAD reports the file's length but sends no body, and a missing file under HEAD still gives 404
// with no body.
TEST_F(uWebServer, HeadSendsHeadersOnly)
{
    WriteFile(Dirs.Root / "f.txt", "twelve bytes");
    StartServer();
    const THttpAnswer a = Get(Port, "/f.txt", "HEAD");
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Header("Content-Length"), "12");
    EXPECT_EQ(a.Body, "");
    const THttpAnswer missing = Get(Port, "/none", "HEAD");
    EXPECT_EQ(missing.Status, 404);
    EXPECT_EQ(missing.Body, "");
}

// For a static file, POST is served like GET, and the form body does not change the answer.
TEST_F(uWebServer, PostServesFilesAndIgnoresTheBody)
{
    WriteFile(Dirs.Root / "f.txt", "file");
    StartServer();
    const THttpAnswer a = RawRequest(Port, "POST /f.txt HTTP/1.1\r\nHost: x\r\n"
                                           "Content-Type: application/x-www-form-urlencoded\r\n"
                                           "Content-Length: 3\r\n\r\na=1");
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Body, "file");
}

// The uppercase .DSP extension still counts as a server page. Without a page handler, such a page
// is answered with 500.
TEST_F(uWebServer, PagesWithoutAPageHandlerGive500)
{
    WriteFile(Dirs.Root / "Page.DSP", "<?dsp ?>");
    StartServer();
    const THttpAnswer a = Get(Port, "/Page.DSP");
    EXPECT_EQ(a.Status, 500);
    EXPECT_EQ(a.Body, "Server pages are not available");
    // The parameters are parsed first, so a duplicate fails on its own terms.
    EXPECT_EQ(Get(Port, "/Page.DSP?a=1&a=2").Body, "Duplicates not allowed");
}

// Lines read "extension=type", with or without the leading dot. Types are lowered, and text types
// get the charset suffix, as "Text/X-Foo" turning into "text/x-foo; charset=utf-8" shows. The file
// is loaded before StartServer.
TEST_F(uWebServer, MimeTableFileReplacesTheBuiltInList)
{
    WriteFile(Dirs.Work / "mimetypes.txt", "foo=Text/X-Foo\n.bar=application/x-bar\n");
    WriteFile(Dirs.Root / "a.foo", "f");
    WriteFile(Dirs.Root / "a.html", "h");
    Server.LoadMimeTypes("mimetypes.txt");
    Server.LoadMimeTypes("no-such-file.txt"); // leaves the table alone
    StartServer();
    EXPECT_EQ(Get(Port, "/a.foo").Header("Content-Type"), "text/x-foo; charset=utf-8");
    // The file has no line for .html, and the file replaces the built-in list.
    EXPECT_EQ(Get(Port, "/a.html").Header("Content-Type"), "application/octet-stream");
}

namespace {

// Answers pages with what the server handed over, and can hold a page
// until it is told to stop.
class TFakePages final : public IPageHandler {
public:
    // "/slow.dsp" blocks until StopAllPages or Release sets its flag. It first raises FSlowRunning
    // so the test knows it is inside. If the 20-second wait runs out with neither flag set, it
    // answers "released". Other pages echo the method, the file name, the raw query and form text,
    // and the timeout, then the decoded parameters taken from CurrentServerData in map order.
    TPageAnswer RunPage(const TPageRequest& page) override
    {
        if (page.URI == "/slow.dsp") {
            std::unique_lock lock(FLock);
            FSlowRunning = true;
            FChanged.notify_all();
            // Bounded: a broken Stop fails the test instead of hanging it.
            FChanged.wait_for(lock, std::chrono::seconds(20),
                              [&] { return FStopAsked || FRelease; });
            return FStopAsked ? "stopped" : "released";
        }
        std::string text = page.Method + "|" + page.FileName + "|" + page.QueryText + "|"
                           + page.FormText + "|" + std::to_string(page.Timeout);
        const TServerData* data = CurrentServerData();
        // "no data" in the answer would show the server left the thread's data slot empty while
        // running the page.
        if (data == nullptr)
            return text + "|no data";
        for (const auto& [k, v] : data->GetParams)
            text += "|G:" + std::string(k.begin(), k.end()) + "=" + std::string(v.begin(), v.end());
        for (const auto& [k, v] : data->PostParams)
            text += "|P:" + std::string(k.begin(), k.end()) + "=" + std::string(v.begin(), v.end());
        return text;
    }
    // Server.Stop is expected to call this. Setting the flag under the lock and notifying wakes
    // the blocked slow page.
    void StopAllPages() override
    {
        std::lock_guard lock(FLock);
        FStopAsked = true;
        FChanged.notify_all();
    }
    // Returns false if the slow page has not started within 10 seconds. The test then stops with
    // ASSERT instead of waiting on a page that never ran.
    bool WaitUntilSlowRuns()
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FSlowRunning; });
    }
    void Release()
    {
        std::lock_guard lock(FLock);
        FRelease = true;
        FChanged.notify_all();
    }
    bool StopAsked()
    {
        std::lock_guard lock(FLock);
        return FStopAsked;
    }

private:
    // One mutex guards all three flags. One condition variable carries changes both ways: the page
    // signals that it is running, and the test signals release or stop.
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSlowRunning = false;
    bool FStopAsked = false;
    bool FRelease = false;
};

} // namespace

// The timeout set here should reach the page as it is, as 1234.
TEST_F(uWebServer, PagesGetTheirParametersThroughTheWorkerSlot)
{
    WriteFile(Dirs.Root / "p.dsp", "page");
    auto pages = std::make_shared<TFakePages>();
    Server.SetPageHandler(pages);
    Server.SetTimeout(1234);
    StartServer();
    // The Content-Type is matched regardless of case and parameters, so this body is still form
    // text. The raw query and form text reach the page undecoded, while the parsed maps hold
    // lowered names and decoded values. "c=%41&d" gives c=A, and "d" goes under the empty name.
    const THttpAnswer a =
        RawRequest(Port, "POST /p.dsp?A=1&b=x+y HTTP/1.1\r\nHost: x\r\n"
                         "Content-Type: Application/X-WWW-Form-Urlencoded; charset=utf-8\r\n"
                         "Content-Length: 7\r\n\r\nc=%41&d");
    EXPECT_EQ(a.Status, 200);
    EXPECT_EQ(a.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(a.Body, "POST|" + Dirs.RootText() + "p.dsp|A=1&b=x+y|c=%41&d|1234"
                          + "|G:a=1|G:b=x y|P:=d|P:c=A");
    // A body of another type is not form text.
    const THttpAnswer json = RawRequest(Port, "POST /p.dsp HTTP/1.1\r\nHost: x\r\n"
                                              "Content-Type: application/json\r\n"
                                              "Content-Length: 5\r\n\r\na=1&b");
    EXPECT_EQ(json.Body, "POST|" + Dirs.RootText() + "p.dsp|||1234");
    // What a user typed with "&" and "=" in it reaches the page whole.
    const std::string typed = "msg=a+%26+b%3D2&to=x%2By";
    const THttpAnswer form =
        RawRequest(Port, "POST /p.dsp HTTP/1.1\r\nHost: x\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                             + std::to_string(typed.size()) + "\r\n\r\n" + typed);
    EXPECT_EQ(form.Body,
              "POST|" + Dirs.RootText() + "p.dsp||" + typed + "|1234|P:msg=a & b=2|P:to=x+y");
}

// The slow page is requested from another thread. Only after it is blocked inside RunPage is the
// file requested, so getting the file answer shows that a running page does not hold up other
// requests.
TEST_F(uWebServer, ALongPageDoesNotBlockOtherRequests)
{
    WriteFile(Dirs.Root / "slow.dsp", "page");
    WriteFile(Dirs.Root / "f.txt", "file");
    auto pages = std::make_shared<TFakePages>();
    Server.SetPageHandler(pages);
    StartServer();
    THttpAnswer slow;
    std::thread client([&] { slow = Get(Port, "/slow.dsp"); });
    ASSERT_TRUE(pages->WaitUntilSlowRuns());
    EXPECT_EQ(Get(Port, "/f.txt").Body, "file");
    pages->Release();
    client.join();
    EXPECT_EQ(slow.Body, "released");
}

TEST_F(uWebServer, StopAsksRunningPagesToStop)
{
    WriteFile(Dirs.Root / "slow.dsp", "page");
    WriteFile(Dirs.Root / "f.txt", "file");
    auto pages = std::make_shared<TFakePages>();
    Server.SetPageHandler(pages);
    StartServer();
    // This connection is used once, so it is open and idle when Stop runs.
    TTestConnection idle(Port);
    idle.Send("GET /f.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(ReadAnswer(idle).Body, "file");
    THttpAnswer slow;
    std::thread client([&] { slow = Get(Port, "/slow.dsp"); });
    ASSERT_TRUE(pages->WaitUntilSlowRuns());
    // Stop must call StopAllPages while the slow page is blocked, and it returns with the server
    // inactive.
    Server.Stop();
    EXPECT_TRUE(pages->StopAsked());
    EXPECT_FALSE(Server.Active());
    client.join();
    // The stopped page still answers with what it made; the idle
    // connection is simply closed.
    EXPECT_EQ(slow.Body, "stopped");
    EXPECT_EQ(slow.Header("Connection"), "close");
    bool closed = false;
    // ReadAll yields nothing and reports that the server closed the idle connection.
    EXPECT_EQ(idle.ReadAll(5000, &closed), "");
    EXPECT_TRUE(closed);
}

TEST_F(uWebServer, ConcurrentDownloadsOfOneLargeFile)
{
    // The 4 MiB content varies with the position, so a block sent out of place would not match.
    // For example, i=0 gives 'a', i=1 gives 'h', and i=4096 gives (28672+1)%26 = 21, which is 'v'.
    std::string big(4 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    WriteFile(Dirs.Root / "big.bin", big);
    StartServer();
    constexpr int Clients = 8;
    // The answers are allocated up front, so each thread writes its own element and no resizing
    // happens while threads run.
    std::vector<THttpAnswer> answers(Clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < Clients; ++i)
        threads.emplace_back([&, i] { answers[static_cast<size_t>(i)] = Get(Port, "/big.bin"); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < Clients; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[static_cast<size_t>(i)].Status, 200);
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 4 MiB strings.
        EXPECT_TRUE(answers[static_cast<size_t>(i)].Body == big);
    }
}

TEST_F(uWebServer, PortInUseFailsTheStart)
{
    StartServer();
    TLogLines secondLog;
    TWebServer second;
    second.SetDocumentRoot(Dirs.RootText());
    second.SetLogsPath(Dirs.LogsText());
    second.SetPort(Port);
    second.SetOnLog([&](const std::string& line) { secondLog.Add(line); });
    int stateChanges = 0;
    second.SetOnStateChange([&] { ++stateChanges; });
    // Binding a port the first server holds must throw. It must also leave the second server
    // inactive, with no state-change call and no start line logged.
    EXPECT_THROW(second.Start(), std::exception);
    EXPECT_FALSE(second.Active());
    EXPECT_EQ(stateChanges, 0);
    EXPECT_FALSE(secondLog.Contains("Started server on port"));
    // The first server is unharmed.
    EXPECT_EQ(Get(Port, "/x").Status, 404);
}

TEST_F(uWebServer, LogFileThatCannotBeOpenedFailsTheStart)
{
    // A folder named like the log file, events.log, makes opening the file fail.
    fs::create_directories(Dirs.Logs / "events.log"); // a folder in the way
    Server.SetDocumentRoot(Dirs.RootText());
    Server.SetLogsPath(Dirs.LogsText());
    Server.SetPort(0);
    Server.SetOnLog([this](const std::string& line) { Log.Add(line); });
    EXPECT_THROW(Server.Start(), EWebServerError);
    EXPECT_FALSE(Server.Active());
    // A failed start sends nothing to the log handler.
    EXPECT_TRUE(Log.Lines().empty());
}

TEST_F(uWebServer, MissingLogsFolderLogsOnlyToTheHandler)
{
    // Without the logs folder the server still starts, and it does not create the folder.
    fs::remove_all(Dirs.Logs);
    StartServer();
    Get(Port, "/x");
    Server.Stop();
    EXPECT_FALSE(fs::exists(Dirs.Logs));
    EXPECT_TRUE(Log.Contains("Started server on port " + std::to_string(Port)));
    EXPECT_TRUE(Log.Contains("Could not find file"));
    EXPECT_TRUE(Log.Contains("] - Stopped server"));
}

TEST_F(uWebServer, LogFileIsAppendedAcrossRunsInTheExactFormat)
{
    int stateChanges = 0;
    Server.SetOnStateChange([&] { ++stateChanges; });
    StartServer();
    const uint16_t first = Port;
    Get(Port, "/missing");
    Server.Stop();
    Server.Start();
    const uint16_t second = Server.ListeningPort();
    Server.Stop();
    // Four changes: one for each of the two Starts and the two Stops.
    EXPECT_EQ(stateChanges, 4);

    const std::string text = ReadFile(Dirs.Logs / "events.log");
    ASSERT_GE(text.size(), 3u);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF"); // no byte-order mark
    // Each line starts with a bracketed "YYYY/MM/DD HH:MM:SS" time stamp and " - ", and ends in CR
    // LF. Request lines add the client address in brackets. The file holds both runs in order, so
    // a later start appends rather than truncating.
    const std::string stamp = R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] - )";
    const std::regex expected(stamp + "Started server on port " + std::to_string(first) + "\r\n"
                              + stamp + R"(\[127\.0\.0\.1\] Could not find file: [^\r\n]*/missing)"
                              + "\r\n" + stamp + "Stopped server\r\n" + stamp
                              + "Started server on port " + std::to_string(second) + "\r\n" + stamp
                              + "Stopped server\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    // The line handed to OnLog is the file's line without its CR LF.
    const auto lines = Log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(text.substr(0, text.find("\r\n")), lines.front());
}

TEST_F(uWebServer, StopAndStartAreIdempotent)
{
    // Stop on a server that is not running logs nothing, and a second Start or Stop is ignored.
    // That leaves exactly one start line and one stop line.
    Server.Stop(); // not running: nothing happens
    EXPECT_TRUE(Log.Lines().empty());
    StartServer();
    Server.Start(); // already running: nothing happens
    Server.Stop();
    Server.Stop();
    int started = 0, stopped = 0;
    for (const auto& line : Log.Lines()) {
        started += line.find("Started server") != std::string::npos;
        stopped += line.find("Stopped server") != std::string::npos;
    }
    EXPECT_EQ(started, 1);
    EXPECT_EQ(stopped, 1);
}

TEST_F(uWebServer, ConditionalAndRangeRequests)
{
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    WriteFile(Dirs.Root / "a.txt", alphabet);
    WriteFile(Dirs.Root / "empty.txt", "");
    WriteFile(Dirs.Root / "p.dsp", "page");
    Server.SetPageHandler(std::make_shared<TFakePages>());
    StartServer();
    const THttpAnswer plain = Get(Port, "/a.txt");
    const std::string etag = plain.Header("ETag");
    const std::string modified = plain.Header("Last-Modified");
    // A leading quote shows a strong tag. The weak form below is built from it.
    ASSERT_EQ(etag.front(), '"');
    ASSERT_FALSE(modified.empty());
    EXPECT_EQ(plain.Header("Accept-Ranges"), "bytes");
    const std::string weak = "W/" + etag;
    const std::string other = "\"other\"";
    const std::string past = "Thu, 01 Jan 1970 00:00:01 GMT";
    const std::string future = "Fri, 01 Jan 2100 00:00:00 GMT";
    const struct {
        std::string method, target, headers;
        int status;
        std::string body, contentRange;
    } cases[] = {
        {"GET", "/a.txt", "If-None-Match: " + etag, 304, "", ""},
        {"HEAD", "/a.txt", "If-None-Match: " + etag, 304, "", ""},
        {"GET", "/a.txt", "If-None-Match: " + other + ", " + weak, 304, "", ""},
        {"GET", "/a.txt", "If-None-Match: *", 304, "", ""},
        {"GET", "/a.txt", "If-None-Match: " + other, 200, alphabet, ""},
        {"GET", "/a.txt", "If-Modified-Since: " + modified, 304, "", ""},
        {"GET", "/a.txt", "If-Modified-Since: " + future, 304, "", ""},
        {"GET", "/a.txt", "If-Modified-Since: " + past, 200, alphabet, ""},
        {"GET", "/a.txt", "If-Modified-Since: yesterday", 200, alphabet, ""},
        // The entity tag decides when both are sent.
        {"GET", "/a.txt", "If-None-Match: " + other + "\r\nIf-Modified-Since: " + modified, 200,
         alphabet, ""},
        {"POST", "/a.txt", "If-None-Match: " + etag, 200, alphabet, ""},
        {"GET", "/a.txt", "Range: bytes=0-3", 206, "abcd", "bytes 0-3/26"},
        {"GET", "/a.txt", "Range: bytes=24-", 206, "yz", "bytes 24-25/26"},
        {"GET", "/a.txt", "Range: bytes=-3", 206, "xyz", "bytes 23-25/26"},
        {"GET", "/a.txt", "Range: bytes=-100", 206, alphabet, "bytes 0-25/26"},
        {"GET", "/a.txt", "Range: bytes=20-1000", 206, "uvwxyz", "bytes 20-25/26"},
        {"GET", "/a.txt", "Range: bytes=26-", 416, "", "bytes */26"},
        {"GET", "/empty.txt", "Range: bytes=0-", 416, "", "bytes */0"},
        {"GET", "/a.txt", "Range: bytes=5-2", 200, alphabet, ""},
        {"GET", "/a.txt", "Range: bytes=0-1,4-5", 200, alphabet, ""},
        {"GET", "/a.txt", "Range: lines=1-2", 200, alphabet, ""},
        {"HEAD", "/a.txt", "Range: bytes=0-3", 200, "", ""},
        {"GET", "/a.txt", "Range: bytes=0-3\r\nIf-Range: " + etag, 206, "abcd", "bytes 0-3/26"},
        {"GET", "/a.txt", "Range: bytes=0-3\r\nIf-Range: " + modified, 206, "abcd", "bytes 0-3/26"},
        {"GET", "/a.txt", "Range: bytes=0-3\r\nIf-Range: " + other, 200, alphabet, ""},
        {"GET", "/a.txt", "Range: bytes=0-3\r\nIf-Range: " + past, 200, alphabet, ""},
        // Pages are made anew for every request: no validators, no ranges.
        {"GET", "/p.dsp", "If-Modified-Since: " + future + "\r\nRange: bytes=0-1", 200, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target + " " + c.headers);
        // Get takes the extra header lines, so each block is given its closing CR LF here.
        const THttpAnswer a = Get(Port, c.target, c.method, c.headers + "\r\n");
        EXPECT_EQ(a.Status, c.status);
        if (c.target == "/p.dsp") {
            EXPECT_EQ(a.Header("ETag"), "");
            EXPECT_EQ(a.Header("Last-Modified"), "");
            continue;
        }
        EXPECT_EQ(a.Header("Content-Range"), c.contentRange);
        // A 304 answer carries no Content-Length but repeats the ETag. A 416 body is not checked.
        // For HEAD, Content-Length is the whole file size even though no body arrives.
        if (c.status == 304) {
            EXPECT_EQ(a.Header("Content-Length"), "");
            EXPECT_EQ(a.Header("ETag"), etag);
        } else if (c.status != 416) {
            EXPECT_EQ(a.Body, c.body);
            EXPECT_EQ(a.Header("Content-Length"),
                      std::to_string(c.method == "HEAD" ? alphabet.size() : c.body.size()));
        }
    }
    // A changed file gets a new tag, and the old one no longer matches.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteFile(Dirs.Root / "a.txt", alphabet + "!");
    const THttpAnswer changed = Get(Port, "/a.txt", "GET", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(changed.Status, 200);
    EXPECT_NE(changed.Header("ETag"), etag);
}

// All requests share one connection, in order. Each answer, including errors and HEAD answers,
// must carry a Content-Length and leave the connection open, so the next request on it still
// works.
TEST_F(uWebServer, EveryKindOfAnswerKeepsTheConnection)
{
    WriteFile(Dirs.Root / "f.txt", "file");
    WriteFile(Dirs.Root / "p.dsp", "page");
    WriteFile(Dirs.Root / ".hidden", "h");
    Server.SetPageHandler(std::make_shared<TFakePages>());
    StartServer();
    TTestConnection c(Port);
    const struct {
        std::string method, target;
        int status;
    } cases[] = {
        {"GET", "/f.txt", 200}, {"GET", "/p.dsp?a=1", 200}, {"HEAD", "/p.dsp", 200},
        {"GET", "/none", 404},  {"GET", "/.hidden", 403},   {"GET", "/a<b", 500},
        {"GET", "/%zz", 400},   {"HEAD", "/f.txt", 200},    {"GET", "/p.dsp?a=1&a=2", 500},
        {"GET", "/f.txt", 200},
    };
    for (const auto& r : cases) {
        SCOPED_TRACE(r.method + " " + r.target);
        c.Send(r.method + " " + r.target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // The second argument is true for HEAD, whose answers carry a Content-Length but no body.
        const THttpAnswer a = ReadAnswer(c, r.method == "HEAD");
        EXPECT_EQ(a.Status, r.status);
        EXPECT_FALSE(a.Header("Content-Length").empty());
        if (r.method == "GET") {
            EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.Body.size()));
        }
        EXPECT_FALSE(a.Closed);
    }
}
