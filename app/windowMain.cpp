// The window program. `tervalo` without arguments replaces itself with this
// one, so the command-line modes never load the window's libraries.
#include "commands.h"

int main(int argc, char** argv)
{
    return RunDesktop(argc, argv);
}
