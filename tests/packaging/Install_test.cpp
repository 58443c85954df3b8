// An installed tervalo started from a folder that holds nothing of its own
// must still find the files it was installed with.
#include <string>

#include <gtest/gtest.h>

#include "../server/HttpTestClient.h"
#include "../app/AppTestSupport.h"
#include "ProcessTestSupport.h"

namespace {

const std::string BuildDir = TERVALO_BINARY_DIR;
const std::string CMake = TERVALO_CMAKE;

// The desktop's folders point into the scratch folder, so nothing of the
// user running the tests is read.
std::vector<TEnvChange> IsolatedDesktop(const TScratch& scratch)
{
    return {
        {"HOME", scratch.Path("home")},
        {"XDG_DATA_HOME", scratch.Path("home/data")},
        {"XDG_CONFIG_HOME", scratch.Path("home/config")},
        {"XDG_DOCUMENTS_DIR", scratch.Path("home/docs")},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"QT_QPA_PLATFORM", std::nullopt},
    };
}

} // namespace

TEST(Install, InstalledProgramFindsItsFilesFromAnyFolder)
{
    TScratch scratch;
    const std::string prefix = scratch.Path("prefix");
    const TRunResult install = RunProgram({CMake, "--install", BuildDir, "--prefix", prefix});
    ASSERT_EQ(install.ExitStatus, 0) << install.Out << install.Err;

    // A type only the installed table knows shows that the table was read.
    const std::string mimeTable = prefix + "/" TERVALO_DATA_INSTALL_DIR "/mimetypes.txt";
    WriteFile(mimeTable, ReadFile(mimeTable) + ".tervalotest=application/x-tervalo-test\n");
    WriteFile(scratch.Path("site/page.tervalotest"), "x");
    std::filesystem::create_directories(scratch.Path("empty"));

    TRunningProgram serve({prefix + "/bin/tervalo", "serve", "--port", "0", "--root",
                           scratch.Path("site"), "--logs", scratch.Path("logs")},
                          scratch.Path("empty"), IsolatedDesktop(scratch));
    const std::optional<std::string> started = serve.WaitForLine("Started server on port ");
    ASSERT_TRUE(started.has_value()) << "tervalo serve did not start";
    const uint16_t port =
        static_cast<uint16_t>(std::stoi(started->substr(started->rfind(' ') + 1)));

    const THttpAnswer missing = Get(port, "/no-such-page.html");
    EXPECT_EQ(missing.Status, 404);
    EXPECT_NE(missing.Body.find("<title>404 Not Found</title>"), std::string::npos)
        << "not the installed template: " << missing.Body;
    EXPECT_NE(missing.Body.find("on port " + std::to_string(port)), std::string::npos);

    const THttpAnswer typed = Get(port, "/page.tervalotest");
    EXPECT_EQ(typed.Status, 200);
    EXPECT_EQ(typed.Header("Content-Type"), "application/x-tervalo-test");
    EXPECT_EQ(serve.Stop(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path("empty")));

#ifdef TERVALO_WITH_GUI
    // Without a display the installed window program itself answers, which
    // shows that the installed tervalo found it.
    const TRunResult window =
        RunProgram({prefix + "/bin/tervalo"}, scratch.Path("empty"), IsolatedDesktop(scratch));
    EXPECT_EQ(window.ExitStatus, 1);
    EXPECT_NE(window.Err.find("no display is available"), std::string::npos) << window.Err;
#endif
}
