#include "uPageCache.h"

#include <algorithm>
#include <utility>

namespace {

bool SameFiles(const TCompiledPage& a, const TCompiledPage& b)
{
    const std::vector<TPageFileStamp>& fa = a.Files();
    const std::vector<TPageFileStamp>& fb = b.Files();
    return std::equal(fa.begin(), fa.end(), fb.begin(), fb.end(),
                      [](const TPageFileStamp& x, const TPageFileStamp& y) {
                          return x.Path == y.Path && x.SameAs(y);
                      });
}

// A page compiled again although nothing seemed to change (its files had
// only just been written) is the same page when it fails the same way.
bool SamePage(const TCompiledPage& a, const TCompiledPage& b)
{
    return SameFiles(a, b) && a.CompileErrors() == b.CompileErrors();
}

} // namespace

TPageCache::TPageCache(TPageCacheLimits limits, std::function<TClock::time_point()> now)
    : FLimits(limits)
    , FNow(std::move(now))
{}

TPageCache::TLookup TPageCache::Get(const std::string& fileName)
{
    return Get(fileName, [&fileName] { return CompilePageFile(fileName); });
}

TPageCache::TLookup TPageCache::Get(const std::string& key, const TCompile& compile)
{
    TCompiledPageRef kept;
    {
        const std::lock_guard lock(FLock);
        const auto found = FEntries.find(key);
        if (found != FEntries.end()) {
            TEntry& entry = found->second;
            FUses.splice(FUses.begin(), FUses, entry.Use);
            const TClock::time_point now = FNow();
            if (now - entry.Checked < FLimits.CheckInterval)
                return {entry.Page, false};
            // This request looks at the files; the others meanwhile run the
            // page they have.
            entry.Checked = now;
            kept = entry.Page;
        }
    }
    if (kept && PageFilesUnchanged(kept->Files()))
        return {kept, false};

    TCompiledPageRef page;
    try {
        page = compile();
    } catch (...) {
        const std::lock_guard lock(FLock);
        if (const auto found = FEntries.find(key); found != FEntries.end())
            Forget(found);
        throw;
    }
    const std::lock_guard lock(FLock);
    return {page, Keep(key, page)};
}

bool TPageCache::Keep(const std::string& key, const TCompiledPageRef& page)
{
    const auto found = FEntries.find(key);
    // Another request may have compiled the page meanwhile: compared with
    // the newest kept, a page that did not change is not news twice.
    const bool changed = found == FEntries.end() || !SamePage(*found->second.Page, *page);
    if (found != FEntries.end())
        Forget(found);
    if (page->ByteSize() > FLimits.MaxBytes || FLimits.MaxEntries == 0)
        return changed;
    FUses.push_front(key);
    FEntries.emplace(key, TEntry{page, FNow(), FUses.begin()});
    FBytes += page->ByteSize();
    EvictBeyondLimits();
    return changed;
}

void TPageCache::Forget(TEntries::iterator entry)
{
    FBytes -= entry->second.Page->ByteSize();
    FUses.erase(entry->second.Use);
    FEntries.erase(entry);
}

void TPageCache::EvictBeyondLimits()
{
    // The newest entry is never the least recently used while others are
    // kept, and a page larger than the whole budget is never kept at all.
    while (FEntries.size() > FLimits.MaxEntries || FBytes > FLimits.MaxBytes)
        Forget(FEntries.find(FUses.back()));
}

void TPageCache::Clear()
{
    const std::lock_guard lock(FLock);
    FEntries.clear();
    FUses.clear();
    FBytes = 0;
}

size_t TPageCache::Count() const
{
    const std::lock_guard lock(FLock);
    return FEntries.size();
}

size_t TPageCache::Bytes() const
{
    const std::lock_guard lock(FLock);
    return FBytes;
}
