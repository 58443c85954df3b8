// A scratch folder of page files for tests that use the page engine without
// a server.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TPageFolder {
public:
    TPageFolder()
    {
        char pattern[] = "/tmp/tervalo-dsp-test-XXXXXX";
        FDir = mkdtemp(pattern);
    }
    ~TPageFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TPageFolder(const TPageFolder&) = delete;
    TPageFolder& operator=(const TPageFolder&) = delete;

    std::string Path(const std::string& name) const { return (FDir / name).string(); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = FDir / name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path.string();
    }

    // Writes the file with a modification time an hour ago: a file changed
    // only just now is never trusted to be unchanged.
    std::string WriteOld(const std::string& name, const std::string& bytes)
    {
        const std::string path = Write(name, bytes);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now()
                                                   - std::chrono::hours(1));
        return path;
    }

private:
    std::filesystem::path FDir;
};
