#include "uPageFiles.h"

#include <algorithm>
#include <sys/stat.h>
#include <time.h>

namespace {

int64_t Nanoseconds(const timespec& time)
{
    return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

int64_t NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

} // namespace

TPageFileStamp TPageFileStamp::Of(const std::string& path)
{
    TPageFileStamp stamp;
    stamp.Path = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.Size = info.st_size;
    stamp.MTimeNs = Nanoseconds(info.st_mtim);
    stamp.CTimeNs = Nanoseconds(info.st_ctim);
    // Only the modification time: a copy that keeps an old one gets a new
    // change time, which is compared but cannot make the stamp recent.
    stamp.Recent = NowNs() - stamp.MTimeNs < RecentChangeNs;
    return stamp;
}

bool TPageFileStamp::SameAs(const TPageFileStamp& other) const
{
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode
           && Size == other.Size && MTimeNs == other.MTimeNs && CTimeNs == other.CTimeNs;
}

void TPageFileList::Add(const std::string& path)
{
    const bool listed = std::any_of(FStamps.begin(), FStamps.end(),
                                    [&path](const TPageFileStamp& s) { return s.Path == path; });
    if (!listed)
        FStamps.push_back(TPageFileStamp::Of(path));
}

bool PageFilesUnchanged(const std::vector<TPageFileStamp>& stamps)
{
    return std::all_of(stamps.begin(), stamps.end(), [](const TPageFileStamp& stamp) {
        return !stamp.Recent && TPageFileStamp::Of(stamp.Path).SameAs(stamp);
    });
}

// ---- Recording ----

TRecordingFileSystem::TRecordingFileSystem(ItvsFileSystem inner,
                                           std::shared_ptr<TPageFileList> files)
    : FInner(std::move(inner))
    , FFiles(std::move(files))
{}

// The stamp is taken before the inner file system answers: a change after
// it then shows as a change, never as the old text under a new stamp.
void TRecordingFileSystem::Record(const std::u16string& fileName)
{
    if (!fileName.empty())
        FFiles->Add(TextToUTF8(fileName));
}

bool TRecordingFileSystem::FileExists(const std::u16string& fileName)
{
    Record(fileName);
    return FInner->FileExists(fileName);
}

std::unique_ptr<std::fstream> TRecordingFileSystem::OpenFileStream(const std::u16string& fileName,
                                                                   int mode)
{
    Record(fileName);
    return FInner->OpenFileStream(fileName, mode);
}

std::u16string TRecordingFileSystem::ValidateFileName(const std::u16string& fileName)
{
    return FInner->ValidateFileName(fileName);
}

ItvsFileSystem TRecordingFileSystemLink::AllocateFileSystem()
{
    ItvsFileSystem inner = FInner ? FInner->AllocateFileSystem() : nullptr;
    if (!inner)
        inner = MakeRef<TtvsOSFileSystem>();
    return MakeRef<TRecordingFileSystem>(std::move(inner), FFiles);
}
