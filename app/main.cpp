// Entry point of the tervalo command: picks the mode from the first
// argument. Without one, the process becomes the window program; the
// command-line modes run here, on machines without a display too.
//
// The help below, the manual page (packaging/tervalo.1) and the bash
// completion (packaging/tervalo.bash-completion) list the same commands and
// options; a test compares them with what the parsers accept, so an option
// added in one place fails the build's tests until all four agree.
#include "commands.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char VersionText[] = "Tervalo 0.04";

constexpr char HelpText[] =
    "Usage:\n"
    "  tervalo                        open the desktop window\n"
    "  tervalo serve [OPTION...]      run the web server in the foreground\n"
    "  tervalo run FILE [OPTION...]   compile and run a script file\n"
    "  tervalo --help, -h             show this help\n"
    "  tervalo --version              show the version\n"
    "\n"
    "Options of serve (port, root and logs default to what the window saved):\n"
    "  --port N          port to listen on, 0 to 65535 (default 80)\n"
    "  --root DIR        public root folder\n"
    "                    (default ~/Documents/Tervalo/public_html/)\n"
    "  --logs DIR        folder of events.log (default ~/Documents/Tervalo/logs/)\n"
    "  --timeout MS      page time-out in milliseconds, 0 for none (default 10000)\n"
    "  --show-errors     show page errors in the browser, to loopback clients only\n"
    "  --no-page-cache   compile every page at every request instead of keeping\n"
    "                    compiled pages until their files change\n"
    "  --memory-limit MB\n"
    "                    memory a page may use while it compiles and while it\n"
    "                    runs, in MiB, 0 for none (default 128)\n"
    "\n"
    "Options of run:\n"
    "  --timeout MS      time-out in milliseconds, 0 for none (the default)\n"
    "  --memory-limit MB\n"
    "                    memory the script may use, in MiB, 0 for none\n"
    "                    (default 128)\n"
    "  --symbols         run nothing; list where every symbol is declared and\n"
    "                    used, one line each: NAME KIND USAGE FILE:LINE:COLUMN\n"
    "\n"
    "Error templates and mimetypes.txt are read from the working folder, else\n"
    "~/.local/share/Tervalo/, else the installed copies. See \"man tervalo\".\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return StartWindowProgram(argc, argv);
    const char* mode = argv[1];
    if (std::strcmp(mode, "--help") == 0 || std::strcmp(mode, "-h") == 0) {
        std::fputs(HelpText, stdout);
        return 0;
    }
    if (std::strcmp(mode, "--version") == 0) {
        std::printf("%s\n", VersionText);
        return 0;
    }
    if (std::strcmp(mode, "serve") == 0)
        return RunServeCommand(argc - 1, argv + 1);
    if (std::strcmp(mode, "run") == 0)
        return RunScriptCommand(argc - 1, argv + 1);
    std::fprintf(stderr, "tervalo: unknown command \"%s\"\n\n", mode);
    std::fputs(HelpText, stderr);
    return 2;
}
