/*
 * Checks data-file lookup. FindDataFile tries each folder of a list in order and returns the first
 * path that holds the name as a file, not a folder; it returns the name unchanged when no folder
 * has it or when the name is absolute. After InitAppFolders, DataFileFolders lists the working
 * folder first as an empty prefix and the user data folder second. A TWebServer given folders
 * through SetDataFolders resolves each template and the MIME file separately.
 */
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "uDataFiles.h"
#include "uGlobals.h"
#include "uWebServer.h"

namespace fs = std::filesystem;

TEST(uDataFiles, FirstFolderThatHasTheFileWins)
{
    TScratch scratch;
    // The user folder has no trailing slash, yet its result still has one between the folder and
    // the name.
    const std::vector<std::string> folders = {scratch.Path("work/"), scratch.Path("user"),
                                              scratch.Path("installed/")};
    WriteFile(scratch.Path("work/templates/403.html"), "w");
    WriteFile(scratch.Path("user/templates/404.html"), "u");
    WriteFile(scratch.Path("installed/templates/403.html"), "i");
    WriteFile(scratch.Path("installed/templates/404.html"), "i");
    WriteFile(scratch.Path("installed/mimetypes.txt"), "i");
    // A folder named like the file is passed over, so the installed copy wins.
    fs::create_directories(scratch.Path("work/mimetypes.txt")); // a folder is no file
    // A name that no folder has, and an absolute path, both come back unchanged.
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"templates/403.html", scratch.Path("work/templates/403.html")},
        {"templates/404.html", scratch.Path("user/templates/404.html")},
        {"mimetypes.txt", scratch.Path("installed/mimetypes.txt")},
        {"templates/500.html", "templates/500.html"},
        {"/etc/absolute.txt", "/etc/absolute.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindDataFile(c.name, folders), c.expected);
    }
}

TEST(uDataFiles, WorkingFolderComesFirstThenTheUserDataFolder)
{
    TScratch scratch;
    InitAppFolders();
    const std::vector<std::string> folders = DataFileFolders();
    ASSERT_GE(folders.size(), 2u);
    // An empty first prefix stands for the working folder, so a hit there comes back as the bare
    // relative name.
    EXPECT_EQ(folders[0], "");
    EXPECT_EQ(folders[1], scratch.Path("data/Tervalo/"));
    if (folders.size() > 2) {
        EXPECT_EQ(folders[2].back(), '/');
    }

    const std::string before = fs::current_path();
    WriteFile(scratch.Path("cwd/mimetypes.txt"), "x");
    WriteFile(scratch.Path("data/Tervalo/mimetypes.txt"), "x");
    // The working folder is changed for the lookup and restored at the end.
    ASSERT_EQ(::chdir(scratch.Path("cwd").c_str()), 0);
    EXPECT_EQ(FindDataFile("mimetypes.txt", folders), "mimetypes.txt");
    // With the working copy gone, the lookup falls through to the user data folder.
    fs::remove("mimetypes.txt");
    EXPECT_EQ(FindDataFile("mimetypes.txt", folders), scratch.Path("data/Tervalo/mimetypes.txt"));
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

// Each template comes from the first folder that has it, so replacing one
// keeps the other.
TEST(uDataFiles, ServerTakesEachTemplateFromItsOwnFolder)
{
    TScratch scratch;
    WriteFile(scratch.Path("user/templates/404.html"), "mine {url}");
    WriteFile(scratch.Path("installed/templates/404.html"), "installed 404");
    WriteFile(scratch.Path("installed/templates/403.html"), "installed 403");
    WriteFile(scratch.Path("installed/mimetypes.txt"), ".tvx=application/x-tvx\n");
    WriteFile(scratch.Path("root/a.tvx"), "x");

    TWebServer server;
    // The folders are set before LoadMimeTypes, so its bare file name is then found in the
    // installed folder.
    server.SetDataFolders({scratch.Path("user/"), scratch.Path("installed/")});
    server.LoadMimeTypes("mimetypes.txt");
    server.SetDocumentRoot(scratch.Path("root/"));
    server.SetPort(0);
    server.Start();
    const uint16_t port = server.ListeningPort();
    const std::string missing = HttpGet(port, "/gone");
    // A request for a dot-file is refused, so it shows the 403 template, which only the installed
    // folder has.
    const std::string refused = HttpGet(port, "/.hidden");
    const std::string typed = HttpGet(port, "/a.tvx");
    server.Stop();

    // {url} in the user's template is replaced by the request path.
    EXPECT_NE(missing.find("mine /gone"), std::string::npos) << missing;
    EXPECT_NE(refused.find("installed 403"), std::string::npos) << refused;
    EXPECT_NE(typed.find("Content-Type: application/x-tvx"), std::string::npos) << typed;
}
