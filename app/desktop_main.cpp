// The desktop window's own program; "tervalo" without arguments starts it.
#include "commands.h"

int main(int argc, char** argv)
{
    return RunDesktop(argc, argv);
}
