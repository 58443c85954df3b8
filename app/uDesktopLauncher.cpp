// "tervalo" without arguments: starts the desktop window's program, which
// lies next to this one in a build tree and under libexec once installed.
// Keeping the window out of this program spares the commands the loading of
// its toolkit.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "commands.h"

namespace {

constexpr char NoWindowBuiltMessage[] =
    "tervalo: this build has no desktop window; use \"tervalo serve\" "
    "(\"tervalo --help\" lists its options).\n";

#ifdef TERVALO_WITH_GUI
constexpr char DesktopProgram[] = "tervalo-desktop";
constexpr char StartFailedMessage[] = "tervalo: could not start the desktop window (%s): %s\n";

std::string OwnFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    const std::string self(path, static_cast<size_t>(length));
    return self.substr(0, self.rfind('/') + 1);
}
#endif

} // namespace

int RunDesktop(int argc, char** argv)
{
    (void)argc;
#ifndef TERVALO_WITH_GUI
    (void)argv;
    std::fputs(NoWindowBuiltMessage, stderr);
    return 1;
#else
    (void)NoWindowBuiltMessage;
    const std::string folder = OwnFolder();
    const std::string candidates[] = {folder + DesktopProgram,
                                      folder + TERVALO_DESKTOP_RELATIVE_PATH};
    int error = ENOENT;
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) != 0)
            continue;
        ::execv(candidate.c_str(), argv);
        error = errno;
    }
    std::fprintf(stderr, StartFailedMessage, DesktopProgram, std::strerror(error));
    return 1;
#endif
}
