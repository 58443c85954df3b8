// tervalo serve: the web server without the window, in the foreground, until
// Ctrl+C or a termination signal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <system_error>

#include "commands.h"
#include "uDataFiles.h"
#include "uPageRequest.h"
#include "uServeDefaults.h"
#include "uWebServer.h"

namespace {

// Name of the MIME table file handed to LoadMimeTypes.
constexpr char MimeTableFile[] = "mimetypes.txt";
constexpr char EmptyRootText[] =
    "tervalo serve: the public root folder is empty; give one with --root DIR\n";
constexpr char MissingRootText[] =
    "tervalo serve: warning: the public root folder %s does not exist; every request gets 404\n";
constexpr char StartFailedText[] = "tervalo serve: could not start the server: %s\n";
constexpr char BadValueText[] = "tervalo serve: invalid value for %s: \"%s\"\n";
constexpr char MissingValueText[] = "tervalo serve: %s needs a value\n";
constexpr char UnknownOptionText[] = "tervalo serve: unknown option \"%s\"\n";
constexpr char UsageText[] = "Usage: tervalo serve [--port N] [--root DIR] [--logs DIR] "
                            "[--timeout MS] [--show-errors] [--no-page-cache] "
                            "[--memory-limit MB]\n";

// The whole text must be a decimal number inside [min, max]. For example, "80x" fails because end
// stops at 'x', and a number too big for long long fails through ERANGE in errno.
bool ParseNumber(const char* text, long long min, long long max, long long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    value = v;
    return true;
}

// A relative folder is taken from where the command runs, and written out
// in full so log lines and the access rule see one stable path.
std::string AbsoluteFolder(const std::string& folder)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(folder, ec);
    if (ec)
        return folder;
    // For example, "site" given in /home/u becomes "/home/u/site/". When absolute fails, the
    // folder comes back unchanged, without an added slash.
    std::string text = full.lexically_normal().string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

} // namespace

int RunServeCommand(int argc, char** argv)
{
    // Starts from the defaults the window saved; each option on the command line overrides one of
    // them.
    TServeDefaults options = ReadServeDefaults();
    bool showErrors = false;
    bool pageCache = true;
    long long memoryLimitMB = DefaultPageMemoryLimitMB;
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (std::strcmp(name, "--show-errors") == 0) {
            showErrors = true;
            continue;
        }
        if (std::strcmp(name, "--no-page-cache") == 0) {
            pageCache = false;
            continue;
        }
        // These five options each take the next argument as their value.
        const bool known = std::strcmp(name, "--port") == 0 || std::strcmp(name, "--root") == 0
                           || std::strcmp(name, "--logs") == 0
                           || std::strcmp(name, "--timeout") == 0
                           || std::strcmp(name, "--memory-limit") == 0;
        if (!known) {
            std::fprintf(stderr, UnknownOptionText, name);
            std::fputs(UsageText, stderr);
            // Every command-line mistake in this command ends with status 2.
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, MissingValueText, name);
            return 2;
        }
        // The next argument is taken as the value even when it starts with "--", so "--root
        // --port" sets the root to "--port".
        const char* value = argv[++i];
        long long number = 0;
        if (std::strcmp(name, "--port") == 0) {
            if (!ParseNumber(value, 0, 65535, number)) {
                std::fprintf(stderr, BadValueText, name, value);
                return 2;
            }
            options.Port = static_cast<uint16_t>(number);
        } else if (std::strcmp(name, "--timeout") == 0) {
            // The timeout must fit the int32_t that SetTimeout receives.
            if (!ParseNumber(value, 0, INT32_MAX, number)) {
                std::fprintf(stderr, BadValueText, name, value);
                return 2;
            }
            options.TimeoutMs = number;
        } else if (std::strcmp(name, "--memory-limit") == 0) {
            if (!ParseNumber(value, 0, MaxMemoryLimitMB, number)) {
                std::fprintf(stderr, BadValueText, name, value);
                return 2;
            }
            memoryLimitMB = number;
        } else if (std::strcmp(name, "--root") == 0) {
            // Root and logs are taken as text, with no check; the root is only tested for being
            // empty.
            options.PublicRoot = value;
        } else {
            options.LogsFolder = value;
        }
    }
    // An empty root would become "/", publishing the whole file system.
    if (options.PublicRoot.empty()) {
        std::fputs(EmptyRootText, stderr);
        return 2;
    }

    // Ctrl+C and termination are waited for below; blocking them first
    // means every worker thread inherits the block and only sigwait sees
    // them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TWebServer server;
    // The page handler is installed before any option or Start, so the server has it from the
    // first request on.
    InstallPageHandler(server);
    // Each log line goes to stdout and is flushed at once, so it shows up without delay even when
    // stdout is a pipe or a file.
    server.SetOnLog([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    server.SetDataFolders(DataFileFolders());
    server.LoadMimeTypes(MimeTableFile);
    server.SetDocumentRoot(AbsoluteFolder(options.PublicRoot));
    std::error_code rootError;
    // A missing root only brings a warning; the server still starts.
    if (!std::filesystem::is_directory(server.DocumentRoot(), rootError))
        std::fprintf(stderr, MissingRootText, server.DocumentRoot().c_str());
    if (!options.LogsFolder.empty()) {
        server.SetLogsPath(AbsoluteFolder(options.LogsFolder));
        // As the window does at start-up; a folder that cannot be made only
        // means the log goes to the screen alone.
        std::error_code ignored;
        std::filesystem::create_directories(server.LogsPath(), ignored);
    }
    server.SetPort(options.Port);
    // Both casts are safe to narrow, because ParseNumber limited the values to INT32_MAX and
    // MaxMemoryLimitMB.
    server.SetTimeout(static_cast<int32_t>(options.TimeoutMs));
    server.SetShowErrors(showErrors);
    server.SetPageCache(pageCache);
    server.SetMemoryLimit(static_cast<int32_t>(memoryLimitMB));
    try {
        // If Start throws, the command prints why and ends with status 1.
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, StartFailedText, e.what());
        return 1;
    }

    int received = 0;
    // sigwait returns 0 once one of the blocked signals is pending, and on anything else it is
    // simply called again. Either signal stops the server the same way.
    while (sigwait(&stopSignals, &received) != 0) {
    }
    server.Stop();
    // A stop by signal counts as a normal end, so the status is 0.
    return 0;
}
