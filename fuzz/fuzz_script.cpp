// A whole script: compiled with the page configuration and run under a
// short time-out, as `tervalo run` does. Include files are looked for in an
// empty folder, so an input cannot reach the files of the machine.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "FuzzFileText.h"
#include "tvsComp.h"

namespace {

// Long enough for every seed to finish, short enough that a loop without
// end costs little; a run that ignores it hangs past the fuzzer's -timeout.
constexpr int64_t RunTimeoutMs = 100;

std::u16string EmptyFolder()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tervalo-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return DecodeText(folder.native() + "/");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::u16string includeFolder = EmptyFolder();
    const TtvsScriptRunOutcome outcome =
        CompileAndRunScript(FuzzFileText(data, size), RunTimeoutMs, {includeFolder});
    (void)TextToUTF8(outcome.Output);
    return 0;
}
