// tervalo without arguments: hands the process over to the window program.
// The window lives in a program of its own because Qt and the forty-odd
// libraries under it would otherwise be loaded by every `tervalo run` and
// `tervalo serve` as well, which made each start several times slower.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "uDataFiles.h"

#ifndef TERVALO_HELPER_DIR
#define TERVALO_HELPER_DIR ""
#endif
#ifndef TERVALO_BIN_TO_HELPER_DIR
#define TERVALO_BIN_TO_HELPER_DIR ""
#endif

namespace {

constexpr char NoWindowBuiltMessage[] =
    "tervalo: this build has no desktop window; use \"tervalo serve\" "
    "(\"tervalo --help\" lists its options).\n";
constexpr char StartFailedMessage[] = "tervalo: could not start the desktop window %s: %s\n";

[[maybe_unused]] constexpr char WindowProgramName[] = "tervalo-window";

// Beside this executable first, where both an install and the build tree
// put it, so a copy under another prefix starts its own window.
[[maybe_unused]] std::string WindowProgramPath()
{
    const std::string here = RunningProgramFolder();
    if (!here.empty()) {
        const std::string beside =
            (std::filesystem::path(here) / TERVALO_BIN_TO_HELPER_DIR / WindowProgramName)
                .lexically_normal()
                .string();
        if (::access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return std::string(TERVALO_HELPER_DIR) + WindowProgramName;
}

} // namespace

int StartWindowProgram(int argc, char** argv)
{
#ifndef TERVALO_WITH_GUI
    (void)argc;
    (void)argv;
    std::fputs(NoWindowBuiltMessage, stderr);
    return 1;
#else
    (void)NoWindowBuiltMessage;
    const std::string program = WindowProgramPath();
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    std::fprintf(stderr, StartFailedMessage, program.c_str(), std::strerror(errno));
    return 1;
#endif
}
