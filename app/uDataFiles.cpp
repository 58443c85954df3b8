/*
 * Finds the program's data files by trying a fixed list of folders in order: the working folder,
 * the user's data folder, then the install folder, which is found from the running executable's
 * path under /proc.
 */
#include "uDataFiles.h"

#include <filesystem>
#include <system_error>

#include "uGlobals.h"

// The build passes the install layout in; a build without it (a test
// compiling this file on its own) only searches the first two folders.
#ifndef TERVALO_DATA_DIR
#define TERVALO_DATA_DIR ""
#endif
#ifndef TERVALO_BIN_TO_DATA_DIR
// An empty relative path switches off the search beside the executable.
#define TERVALO_BIN_TO_DATA_DIR ""
#endif

namespace {

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace

std::string RunningProgramFolder()
{
    std::error_code ec;
    // On Linux, /proc/self/exe is a link to the running executable.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string InstalledDataFolder()
{
    const std::string here = RunningProgramFolder();
    // The folder beside the executable wins over the build-time folder, but only when it exists.
    if (!here.empty() && *TERVALO_BIN_TO_DATA_DIR != '\0') {
        const std::string beside = IncludeTrailingPathDelimiter(
            (std::filesystem::path(here) / TERVALO_BIN_TO_DATA_DIR).lexically_normal().string());
        if (IsFolder(beside))
            return beside;
    }
    return TERVALO_DATA_DIR;
}

std::vector<std::string> DataFileFolders()
{
    // AppDataPath is filled in on first use.
    if (AppDataPath.empty())
        InitAppFolders();
    std::vector<std::string> folders{"", AppDataPath};
    const std::string installed = InstalledDataFolder();
    // The install folder is skipped when it is empty or is the same as the user folder, so no
    // folder is searched twice.
    if (!installed.empty() && installed != AppDataPath)
        folders.push_back(installed);
    return folders;
}

std::string FindDataFile(const std::string& name, const std::vector<std::string>& folders)
{
    // An empty or absolute name is returned as it is, without searching.
    if (name.empty() || name.front() == '/')
        return name;
    for (const std::string& folder : folders) {
        // The "" entry leaves the name relative, so it is resolved against the working folder.
        const std::string path = folder.empty() ? name : IncludeTrailingPathDelimiter(folder) + name;
        if (IsFile(path))
            return path;
    }
    return name;
}
