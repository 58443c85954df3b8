// The files a compiled page was made from, as they were when the compiler
// read them: the page itself and every file it included or looked for. A
// kept page is good for as long as none of them has changed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tvsFileSystem.h"

// One file as the system describes it at one moment. A file that was looked
// for and not found is stamped too: creating it may change what a page
// includes.
struct TPageFileStamp {
    std::string Path;
    bool Exists = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t MTimeNs = 0;
    int64_t CTimeNs = 0;
    // Changed so recently that another change within the same tick of the
    // file system's clock would leave every field as it is: the stamp
    // cannot vouch for the text read.
    bool Recent = false;

    // Takes the stamp now. Links are followed: what counts is the file read.
    static TPageFileStamp Of(const std::string& path);
    // Same file, same size, same times; Path and Recent are not compared.
    bool SameAs(const TPageFileStamp& other) const;
};

// A change this close to the moment a file was read may share its time with
// the text read. File systems keep times to a few milliseconds, some to one
// or two seconds.
inline constexpr int64_t RecentChangeNs = int64_t{2'000'000'000};

// The stamps of a compilation, in the order the files were first met, each
// path once. Filled by the thread that compiles.
class TPageFileList final {
public:
    // Stamps the file unless it is listed already.
    void Add(const std::string& path);
    const std::vector<TPageFileStamp>& Stamps() const { return FStamps; }
    std::vector<TPageFileStamp> Take() { return std::move(FStamps); }

private:
    std::vector<TPageFileStamp> FStamps;
};

// True while every stamp still describes its file and none is recent.
bool PageFilesUnchanged(const std::vector<TPageFileStamp>& stamps);

// Passes every request to the file system it wraps and lists each file the
// compiler asked about, found or not, before the answer is read. Giving a
// compilation this file system is what makes included files count.
class TRecordingFileSystem final : public TtvsBaseFileSystem {
public:
    TRecordingFileSystem(ItvsFileSystem inner, std::shared_ptr<TPageFileList> files);

    bool FileExists(const std::u16string& fileName) override;
    std::unique_ptr<std::fstream> OpenFileStream(const std::u16string& fileName, int mode) override;
    std::u16string ValidateFileName(const std::u16string& fileName) override;

private:
    void Record(const std::u16string& fileName);

    ItvsFileSystem FInner;
    std::shared_ptr<TPageFileList> FFiles;
};

// The link a configuration hands out: recording file systems over the
// linked one (or the operating system's files when none is given).
class TRecordingFileSystemLink final : public TtvsCustomFileSystem {
public:
    TRecordingFileSystemLink(std::shared_ptr<TtvsCustomFileSystem> inner,
                             std::shared_ptr<TPageFileList> files)
        : FInner(std::move(inner))
        , FFiles(std::move(files))
    {}
    ItvsFileSystem AllocateFileSystem() override;

private:
    std::shared_ptr<TtvsCustomFileSystem> FInner;
    std::shared_ptr<TPageFileList> FFiles;
};
