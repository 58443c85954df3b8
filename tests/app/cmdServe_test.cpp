// tervalo serve as a user runs it: the real program in its own process, its
// options, what it prints, its exit status and the signals that end it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppTestSupport.h"

namespace {

using TClock = std::chrono::steady_clock;

// One run of the program with its output on pipes. Every wait is bounded;
// a run still going at the end is killed.
class TServeProcess {
public:
    // Starts the program's serve command in a child process, with stdout and stderr on two pipes
    // whose read ends this object keeps. The child first moves into workDir, so relative options
    // such as --root site or --logs logs resolve under it. If chdir or execv fails, the child
    // exits with 127, which WaitForExit then reports.
    TServeProcess(const std::vector<std::string>& args, const std::string& workDir)
    {
        std::vector<std::string> all{TERVALO_BINARY, "serve"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // Each pointer refers into a string of all, which stays alive in this scope through fork
        // and execv.
        for (std::string& arg : all)
            argv.push_back(arg.data());
        // execv reads the array up to this null entry.
        argv.push_back(nullptr);
        int out[2];
        int err[2];
        // O_CLOEXEC keeps the pipe ends out of the new program. dup2 in the child makes
        // descriptors 1 and 2 without that flag, so only they survive execv.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (::chdir(workDir.c_str()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent has closed its write ends. Once the child's copies are gone too, a read
        // returns end of file and Drain marks the pipe closed.
        FOut = out[0];
        FErr = err[0];
        if (FPid < 0)
            throw std::runtime_error("fork failed");
    }
    // A run that WaitForExit has not reaped is killed with SIGKILL and waited for, so no test
    // leaves a server holding a port. The read ends are closed in every case.
    ~TServeProcess()
    {
        if (FPid > 0 && !FExited) {
            ::kill(FPid, SIGKILL);
            int status = 0;
            ::waitpid(FPid, &status, 0);
        }
        ::close(FOut);
        ::close(FErr);
    }
    // The object owns a process and two descriptors; a copy would kill, reap and close them twice.
    TServeProcess(const TServeProcess&) = delete;
    TServeProcess& operator=(const TServeProcess&) = delete;

    // The first line of standard output holding text, once it has arrived;
    // empty when the output ends or the time runs out first.
    std::string WaitForLine(const std::string& text, int timeoutMs = 10000)
    {
        // One deadline covers every read this call makes, so the wait stays bounded however the
        // output is split into pieces.
        const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The search always starts at the beginning of everything read so far. It therefore
            // finds text that arrived before this call and returns its first occurrence, even one
            // an earlier call already returned.
            const size_t found = FStdout.find(text);
            if (found != std::string::npos) {
                const size_t start = FStdout.rfind('\n', found);
                const size_t end = FStdout.find('\n', found);
                // A match whose line has no newline yet is not returned; the loop reads more and
                // finds it again. For "a\nxb\n" and text "x", found is 2, start is 1 and end is 4,
                // so the result is "xb" without either newline.
                if (end != std::string::npos)
                    return FStdout.substr(start == std::string::npos ? 0 : start + 1,
                                          end - (start == std::string::npos ? 0 : start + 1));
            }
            // Ends with "" once both pipes are closed or the deadline passes.
            if (!ReadSome(deadline))
                return "";
        }
    }

    // The exit status once the program has ended, reading its output to the
    // end; -1 when it does not end in time (it is then killed).
    int WaitForExit(int timeoutMs = 10000)
    {
        const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
        // Reads until both pipes reach end of file or the time runs out, so all output lands in
        // Stdout and Stderr and the child never blocks on a full pipe.
        while (ReadSome(deadline)) {
        }
        // A pipe still open means the deadline passed. The child is then not reaped, FExited stays
        // false and the destructor kills it.
        if (FOutOpen || FErrOpen)
            return -1;
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FExited = true;
        // A normal exit gives its own code, and a death by signal gives 128 plus the signal
        // number, so SIGKILL (9) reports 137. A result of 0 after SIGTERM therefore means the
        // server ended by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Sends the signal without waiting; WaitForExit collects the result.
    void Signal(int sig) { ::kill(FPid, sig); }
    const std::string& Stdout() const { return FStdout; }
    const std::string& Stderr() const { return FStderr; }

private:
    // Takes what the pipes hold, waiting for more until the deadline;
    // false once both are closed or the time is up.
    bool ReadSome(TClock::time_point deadline)
    {
        if (!FOutOpen && !FErrOpen)
            return false;
        // The time left is rounded down to whole milliseconds, so less than one millisecond counts
        // as expired.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        if (left.count() <= 0)
            return false;
        // A closed pipe gets descriptor -1, which poll skips, so only pipes still open are
        // watched.
        pollfd fds[2] = {{FOutOpen ? FOut : -1, POLLIN, 0}, {FErrOpen ? FErr : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        // An interrupted poll returns true, so the caller loops and polls again under the same
        // deadline; any other failure ends the wait.
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return false;
        // Each ready pipe gets one read per call, and callers loop to take the rest.
        Drain(fds[0], FOut, FOutOpen, FStdout);
        Drain(fds[1], FErr, FErrOpen, FStderr);
        return true;
    }
    // POLLHUP and POLLERR count as readable, so the read that returns 0 or fails can mark the pipe
    // closed. Each call appends at most 4096 bytes.
    static void Drain(const pollfd& p, int fd, bool& open, std::string& text)
    {
        if (!open || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            return;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            open = false;
        else
            text.append(buffer, static_cast<size_t>(n));
    }

    // Stays -1 until fork; only a positive value is ever signalled or reaped.
    pid_t FPid = -1;
    // Set only by WaitForExit, after waitpid.
    bool FExited = false;
    int FOut = -1;
    int FErr = -1;
    // Cleared by Drain at end of file or on a read error; ReadSome ignores a pipe once its flag is
    // false.
    bool FOutOpen = true;
    bool FErrOpen = true;
    std::string FStdout;
    std::string FStderr;
};

// The port is the number after the last space of the started line: "... - Started server on port
// 8080" gives " 8080", which stoi reads as 8080. A line with no space gives 0.
uint16_t PortOf(const std::string& startedLine)
{
    const size_t at = startedLine.rfind(' ');
    return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(startedLine.substr(at)));
}

// The body is everything after the first blank line that ends the headers; an answer without one
// gives "".
std::string BodyOf(const std::string& answer)
{
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A scratch folder holding a small site and nothing else: no saved
// settings, no MIME file, no templates.
class cmdServe : public testing::Test {
protected:
    // hello.dsp echoes the name query variable, loop.dsp prints a paragraph and then loops without
    // end, and bad.dsp has a syntax error the tests expect at column 37. The pages sit under
    // work/site, so --root site resolves there in the child.
    cmdServe()
    {
        WriteFile(Scratch.Path("work/site/hello.dsp"), "<p>Hello, <?dsp=VarGET('name')?></p>");
        WriteFile(Scratch.Path("work/site/loop.dsp"), "<p>before</p><?dsp while True do ; ?>");
        WriteFile(Scratch.Path("work/site/bad.dsp"), "<p>x</p> <?dsp var x: Integer; x := ; ?>");
    }

    // The child's working folder; relative --root and --logs values resolve under it.
    std::string WorkDir() const { return Scratch.Path("work"); }

    TScratch Scratch;
};

} // namespace

TEST_F(cmdServe, BadCommandLinesAreRefusedBeforeAnythingStarts)
{
    // Each case gives the arguments and the message lines that must all appear on stderr.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> errors;
    } cases[] = {
        {{"--bogus"},
         {"tervalo serve: unknown option \"--bogus\"\n",
          "Usage: tervalo serve [--port N] [--root DIR] [--logs DIR] [--timeout MS] "
          "[--show-errors] [--no-page-cache] [--memory-limit MB]\n"}},
        {{"--root", "site", "--port"}, {"tervalo serve: --port needs a value\n"}},
        {{"--port", "65536"}, {"tervalo serve: invalid value for --port: \"65536\"\n"}},
        {{"--port", "8o"}, {"tervalo serve: invalid value for --port: \"8o\"\n"}},
        {{"--port", ""}, {"tervalo serve: invalid value for --port: \"\"\n"}},
        {{"--timeout", "-1"}, {"tervalo serve: invalid value for --timeout: \"-1\"\n"}},
        {{"--timeout", "2147483648"},
         {"tervalo serve: invalid value for --timeout: \"2147483648\"\n"}},
        {{"--memory-limit", "-5"}, {"tervalo serve: invalid value for --memory-limit: \"-5\"\n"}},
        {{"--memory-limit", "1048577"},
         {"tervalo serve: invalid value for --memory-limit: \"1048577\"\n"}},
        {{"--memory-limit"}, {"tervalo serve: --memory-limit needs a value\n"}},
        {{"--show-errors=yes"}, {"tervalo serve: unknown option \"--show-errors=yes\"\n"}},
        {{"--root", ""}, {"the public root folder is empty; give one with --root DIR\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        TServeProcess serve(c.args, WorkDir());
        // Every refused command line ends with status 2, including the empty --root case whose
        // message has no prefix.
        EXPECT_EQ(serve.WaitForExit(), 2);
        for (const std::string& error : c.errors)
            EXPECT_TRUE(Contains(serve.Stderr(), error)) << serve.Stderr();
        EXPECT_EQ(serve.Stdout(), "");
    }
}

TEST_F(cmdServe, PortInUseEndsWithStatus1)
{
    // TPortBlocker holds a port for the length of the test; a port of 0 would mean it got none.
    TPortBlocker blocker;
    ASSERT_NE(blocker.Port(), 0);
    // A valid command line on an occupied port ends with status 1, unlike the 2 of a refused
    // command line, and no started line is printed.
    TServeProcess serve({"--port", std::to_string(blocker.Port()), "--root", "site"}, WorkDir());
    EXPECT_EQ(serve.WaitForExit(), 1);
    EXPECT_TRUE(Contains(serve.Stderr(), "tervalo serve: could not start the server: "))
        << serve.Stderr();
    EXPECT_FALSE(Contains(serve.Stdout(), "Started server"));
}

// Ctrl+C and a termination request both stop the server cleanly: the last
// line is written to screen and log, and the exit status is 0.
TEST_F(cmdServe, ServesPagesUntilSignalled)
{
    // Each signal gets its own process and its own logs folder, and both run the same requests.
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        // --port 0 lets the system pick a free port, which the started line reports. The 200 ms
        // time-out bounds loop.dsp.
        TServeProcess serve(
            {"--port", "0", "--root", "site", "--logs", "logs", "--timeout", "200"}, WorkDir());
        // "" means the output ended or ten seconds passed; stderr then shows why.
        const std::string started = serve.WaitForLine("] - Started server on port ");
        ASSERT_NE(started, "") << serve.Stderr();
        const uint16_t port = PortOf(started);

        // The query value is percent-escaped bytes; the body must carry the same bytes unescaped.
        const std::string hello = HttpGet(port, "/hello.dsp?name=J%C3%A9r%C3%B4me");
        // rfind with position 0 can only match at the start, so this checks the status line
        // prefix.
        EXPECT_EQ(hello.rfind("HTTP/1.1 200", 0), 0u) << hello;
        EXPECT_EQ(BodyOf(hello), "<p>Hello, J\xc3\xa9r\xc3\xb4me</p>\r\n");
        // The time-out given on the command line stops the loop.
        EXPECT_EQ(BodyOf(HttpGet(port, "/loop.dsp")), "<p>before</p>");

        serve.Signal(sig);
        // Had the signal killed the process, WaitForExit would give 128 plus its number, so 0
        // shows the server handled it and exited.
        EXPECT_EQ(serve.WaitForExit(), 0);
        EXPECT_TRUE(Contains(serve.Stdout(), "] - Stopped server\n")) << serve.Stdout();
        const std::string log = ReadFile(Scratch.Path("work/logs/events.log"));
        // The size test comes first because compare throws when the position is past the end. The
        // 16 characters are "Stopped server" followed by CRLF.
        EXPECT_TRUE(log.size() >= 16 && log.compare(log.size() - 16, 16, "Stopped server\r\n") == 0)
            << log;
        EXPECT_EQ(serve.Stderr(), "");
        // Removing the logs lets the next signal's run start a new log, so its tail check reads
        // its own stop line.
        std::filesystem::remove_all(Scratch.Path("work/logs"));
    }
}

TEST_F(cmdServe, ShowErrorsOptionShowsMessagesToThisMachine)
{
    // Without --show-errors the 500 answer carries neither an HTML content type nor the message;
    // with it, both appear.
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show);
        std::vector<std::string> args{"--port", "0", "--root", "site"};
        if (show)
            args.push_back("--show-errors");
        TServeProcess serve(args, WorkDir());
        const std::string started = serve.WaitForLine("] - Started server on port ");
        ASSERT_NE(started, "") << serve.Stderr();
        const std::string answer = HttpGet(PortOf(started), "/bad.dsp");
        EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << answer;
        EXPECT_EQ(Contains(answer, "Content-Type: text/html"), show) << answer;
        EXPECT_EQ(Contains(answer, "Syntax Error: Expression expected [line: 1, column: 37]"),
                  show)
            << answer;
        // The log has the page's own column either way.
        EXPECT_NE(serve.WaitForLine("Expression expected [line: 1, column: 37]"), "");
        serve.Signal(SIGTERM);
        EXPECT_EQ(serve.WaitForExit(), 0);
    }
}

// A kept page is compiled, and its errors logged, once; without the cache
// every request compiles the page again.
TEST_F(cmdServe, NoPageCacheCompilesEveryRequest)
{
    // When keep is true the cache is on; when it is false, --no-page-cache is added. Both request
    // bad.dsp twice.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        std::vector<std::string> args{"--port", "0", "--root", "site"};
        if (!keep)
            args.push_back("--no-page-cache");
        TServeProcess serve(args, WorkDir());
        const std::string started = serve.WaitForLine("] - Started server on port ");
        ASSERT_NE(started, "") << serve.Stderr();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(HttpGet(PortOf(started), "/bad.dsp").rfind("HTTP/1.1 500", 0), 0u);
        serve.Signal(SIGTERM);
        EXPECT_EQ(serve.WaitForExit(), 0);
        // The page has one error: one line per compilation.
        const std::string out = serve.Stdout();
        size_t logged = 0;
        // Each search restarts one character past the last match, so every occurrence is counted
        // once.
        for (size_t at = out.find("Compile error in "); at != std::string::npos;
             at = out.find("Compile error in ", at + 1))
            ++logged;
        EXPECT_EQ(logged, keep ? 1u : 2u) << out;
    }
}

TEST_F(cmdServe, MissingRootIsWarnedAboutAndAnswered404)
{
    // A relative root that does not exist still lets the server start.
    TServeProcess serve({"--port", "0", "--root", "nowhere"}, WorkDir());
    const std::string started = serve.WaitForLine("] - Started server on port ");
    ASSERT_NE(started, "") << serve.Stderr();
    // Stderr holds only what was read while waiting for the started line, so the warning must be
    // written before that line. The path is the working folder joined with the root and a trailing
    // slash.
    EXPECT_TRUE(Contains(serve.Stderr(), "tervalo serve: warning: the public root folder "
                                         + Scratch.Path("work/nowhere/")
                                         + " does not exist; every request gets 404\n"))
        << serve.Stderr();
    EXPECT_EQ(HttpGet(PortOf(started), "/hello.dsp").rfind("HTTP/1.1 404", 0), 0u);
    serve.Signal(SIGINT);
    EXPECT_EQ(serve.WaitForExit(), 0);
}
