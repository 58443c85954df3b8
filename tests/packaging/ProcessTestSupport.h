// Runs programs for the packaging tests: the built or installed tervalo,
// cmake and bash, with their own working folder and environment, output
// captured and every wait bounded in time.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A variable to set, or with no value to remove, in the child only.
using TEnvChange = std::pair<std::string, std::optional<std::string>>;

struct TRunResult {
    int ExitStatus = -1; // -1 when the program did not end by itself
    std::string Out;
    std::string Err;
};

namespace ProcessDetail {

// In the child: working folder, environment, then the program.
[[noreturn]] inline void ExecChild(const std::vector<std::string>& args, const std::string& cwd,
                                   const std::vector<TEnvChange>& env)
{
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
        ::_exit(126);
    for (const auto& [name, value] : env)
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline int StatusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ProcessDetail

// Runs the program to its end; after timeoutMs it is killed and ExitStatus
// is -1.
inline TRunResult RunProgram(const std::vector<std::string>& args, const std::string& cwd = "",
                             const std::vector<TEnvChange>& env = {}, int timeoutMs = 60000)
{
    TRunResult result;
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ProcessDetail::ExecChild(args, cwd, env);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.Out, &result.Err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.ExitStatus = timedOut ? -1 : ProcessDetail::StatusOf(status);
    return result;
}

// A program left running while the test talks to it, such as tervalo serve;
// its standard output is read line by line. Stopped with SIGTERM at the end.
class TRunningProgram {
public:
    TRunningProgram(const std::vector<std::string>& args, const std::string& cwd,
                    const std::vector<TEnvChange>& env)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        FChild = ::fork();
        if (FChild == 0) {
            ::dup2(out[1], 1);
            ProcessDetail::ExecChild(args, cwd, env);
        }
        ::close(out[1]);
        FOut = out[0];
        if (FChild < 0)
            FChild = 0; // nothing to stop; WaitForLine sees the pipe end
    }
    ~TRunningProgram()
    {
        Stop();
        if (FOut >= 0)
            ::close(FOut);
    }
    TRunningProgram(const TRunningProgram&) = delete;
    TRunningProgram& operator=(const TRunningProgram&) = delete;

    // The first output line that starts with prefix, or nothing when the
    // program ends or the time runs out first.
    std::optional<std::string> WaitForLine(const std::string& prefix, int timeoutMs = 20000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t end;
            while ((end = FBuffer.find('\n')) != std::string::npos) {
                std::string line = FBuffer.substr(0, end);
                FBuffer.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0 || line.find("] - " + prefix) != std::string::npos)
                    return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || FOut < 0)
                return std::nullopt;
            pollfd p{FOut, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::read(FOut, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            FBuffer.append(buffer, static_cast<size_t>(n));
        }
    }

    // SIGTERM, then up to 10 s for the program to end; its exit status, or
    // -1 when it had to be killed.
    int Stop()
    {
        if (FChild == 0)
            return FStatus;
        ::kill(FChild, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(FChild, &status, WNOHANG) == FChild) {
                FChild = 0;
                FStatus = ProcessDetail::StatusOf(status);
                return FStatus;
            }
            ::usleep(10000);
        }
        ::kill(FChild, SIGKILL);
        ::waitpid(FChild, &status, 0);
        FChild = 0;
        return FStatus;
    }

private:
    pid_t FChild = 0; // 0 when no child runs
    int FOut = -1;
    int FStatus = -1;
    std::string FBuffer;
};
