// tervalo run FILE [--timeout MS] [--memory-limit MB] [--symbols]: compiles a
// script file the way pages are compiled (same component, same default
// configuration, no page filter), runs it, and writes what it printed to
// stdout and every message to stderr, then, when an error or an exception
// nobody caught ended the run, the line "Exception class: NAME" with its class
// (the script's class for a raise). Include and unit files are searched in
// the script's own folder. With --symbols nothing runs: stdout gets every
// declaration and use of every symbol, one line each, for editors and other
// tools.
//
// Exit status: 0 when it compiled and ran without a run-time message, 1 when
// compilation listed errors (nothing ran), 2 when the run ended with a
// run-time error, an unhandled exception or the time-out. Mistakes in the
// command line itself use 64 and an unreadable file 66, so they can never be
// taken for an outcome of the script.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
#include "tvsComp.h"
#include "tvsFileSystem.h"

namespace {

constexpr int UsageExitStatus = 64;
constexpr int NoInputExitStatus = 66;

constexpr char UsageText[] =
    "Usage: tervalo run FILE [--timeout MS] [--memory-limit MB] [--symbols]\n";
constexpr char BadValueText[] = "tervalo run: invalid value for %s: \"%s\"\n";
constexpr char UnknownOptionText[] = "tervalo run: unknown option \"%s\"\n";
constexpr char ReadFailedText[] = "tervalo run: %s\n";
constexpr char ExceptionClassText[] = "Exception class: %s\n";

bool ParseNumber(const char* text, long long max, long long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > max)
        return false;
    value = v;
    return true;
}

// The folder a script's include files are searched in: its own, as an
// absolute name, so that the search does not depend on where tervalo runs.
std::u16string ScriptFolder(const char* fileName)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(fileName, ec).parent_path();
    if (ec)
        folder = std::filesystem::path(fileName).parent_path();
    return DecodeText(folder.native());
}

void WriteAll(std::FILE* out, const std::string& bytes)
{
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), out);
}

} // namespace

int RunScriptCommand(int argc, char** argv)
{
    const char* fileName = nullptr;
    long long timeoutMs = 0;
    long long memoryLimitMB = DefaultMemoryLimitMiB;
    bool symbols = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool timeout = std::strcmp(arg, "--timeout") == 0;
        if (std::strcmp(arg, "--symbols") == 0) {
            symbols = true;
        } else if (timeout || std::strcmp(arg, "--memory-limit") == 0) {
            // The time-out is a 32-bit millisecond count in the configuration.
            long long& value = timeout ? timeoutMs : memoryLimitMB;
            const long long max = timeout ? 2147483647 : MaxMemoryLimitMiB;
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], max, value)) {
                std::fprintf(stderr, BadValueText, arg, i + 1 < argc ? argv[i + 1] : "");
                return UsageExitStatus;
            }
            ++i;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, UnknownOptionText, arg);
            std::fputs(UsageText, stderr);
            return UsageExitStatus;
        } else if (fileName == nullptr) {
            fileName = arg;
        } else {
            std::fputs(UsageText, stderr);
            return UsageExitStatus;
        }
    }
    if (fileName == nullptr) {
        std::fputs(UsageText, stderr);
        return UsageExitStatus;
    }

    std::u16string source;
    try {
        source = LoadTextFile(fileName);
    } catch (const Exception& e) {
        std::fprintf(stderr, ReadFailedText, e.what());
        return NoInputExitStatus;
    }

    // Starting a thread for the one script costs more than a small script
    // takes to run.
    AllowMainThreadScripts();
    const TtvsScriptRunOutcome outcome =
        symbols ? CompileScriptSymbols(source, {ScriptFolder(fileName)}, DecodeText(fileName))
                : CompileAndRunScript(source, timeoutMs, {ScriptFolder(fileName)},
                                      DefaultCompilerOptions, memoryLimitMB * BytesPerMiB);
    WriteAll(stdout, TextToUTF8(outcome.Output));
    std::fflush(stdout);
    for (const std::u16string& message : outcome.Messages)
        WriteAll(stderr, TextToUTF8(message) + "\n");
    if (!outcome.ExceptionClass.empty())
        std::fprintf(stderr, ExceptionClassText, TextToUTF8(outcome.ExceptionClass).c_str());
    return outcome.ExitStatus;
}
