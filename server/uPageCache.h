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
    using TCompiler = std::function<TCompiledPageRef(const std::string& fileName)>;

    explicit TPageCache(TPageCacheLimits limits = {}, TCompiler compiler = CompilePageFile,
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
    // The compiled page of the file, compiled now when it is not kept or a
    // file it was made from has changed. fileName is the key, so give one
    // name per file (the server's mapped paths are canonical). Raises what
    // reading the page raises; the file is then forgotten.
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

    // Keeps the page as the entry of its file (replacing what is there);
    // answers whether it differs from what was kept. The caller holds the
    // lock.
    bool Keep(const std::string& fileName, const TCompiledPageRef& page);
    void Forget(TEntries::iterator entry);
    void EvictBeyondLimits();

    const TPageCacheLimits FLimits;
    const TCompiler FCompiler;
    const std::function<TClock::time_point()> FNow;
    mutable std::mutex FLock;
    TEntries FEntries;
    // File names from the most to the least recently used.
    std::list<std::string> FUses;
    size_t FBytes = 0;
};
