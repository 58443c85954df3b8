// Compiled pages kept between requests: a page is compiled once and run by
// every later request, until the page file or a file it included changes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "uDSPEngine.h"

struct TPageCacheLimits {
    // Pages kept at most; the least recently used goes first.
    size_t MaxEntries = 256;
    // What the kept pages may cost together (TCompiledPage::ByteSize); a
    // page larger than this on its own is run but not kept.
    size_t MaxBytes = size_t{64} * 1024 * 1024;
    // How often a kept page's files are looked at: a request within this
    // time of the last look runs the page as it is.
    std::chrono::milliseconds CheckInterval{1000};
};

// Safe for any number of threads at once. Compiling happens outside the
// lock: a long compilation holds up only the requests that wait for it.
class TPageCache final {
public:
    using TClock = std::chrono::steady_clock;
    // Compiles the page of a key.
    using TCompile = std::function<TCompiledPageRef()>;

    explicit TPageCache(TPageCacheLimits limits = {},
                        std::function<TClock::time_point()> now = TClock::now);
    TPageCache(const TPageCache&) = delete;
    TPageCache& operator=(const TPageCache&) = delete;

    struct TLookup {
        TCompiledPageRef Page;
        // This call compiled the page, and the result is not the one kept
        // before: the files or the compile errors differ, or nothing was
        // kept. Compile errors are worth telling once per such change.
        bool Changed = false;
    };
    // The compiled page kept under the key, compiled now when there is none
    // or a file it was made from has changed. The key names the page and
    // whatever else decides what compiling it gives: one key per page file
    // (the server's mapped paths are canonical). Raises what compile raises
    // (a page that cannot be read); the key is then forgotten.
    TLookup Get(const std::string& key, const TCompile& compile);
    // The page file, compiled as it is.
    TLookup Get(const std::string& fileName);

    void Clear();
    size_t Count() const;
    size_t Bytes() const;

private:
    struct TEntry {
        TCompiledPageRef Page;
        TClock::time_point Checked;
        std::list<std::string>::iterator Use;
    };
    using TEntries = std::unordered_map<std::string, TEntry>;

    // Keeps the page as the entry of its key (replacing what is there);
    // answers whether it differs from what was kept. The caller holds the
    // lock.
    bool Keep(const std::string& key, const TCompiledPageRef& page);
    void Forget(TEntries::iterator entry);
    void EvictBeyondLimits();

    const TPageCacheLimits FLimits;
    const std::function<TClock::time_point()> FNow;
    mutable std::mutex FLock;
    TEntries FEntries;
    // Keys from the most to the least recently used.
    std::list<std::string> FUses;
    size_t FBytes = 0;
};
