// The page engine: runs one server page for one request. A page is read,
// turned into script source by the page filter and compiled once into a
// compiled page, which any number of requests may then run at the same
// time; what a run printed is the page's answer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tvsExprs.h"
#include "tvsHtmlFilter.h"
#include "uPageFiles.h"

// A message of a page's compilation or run, with its position in the page
// file as the author wrote it.
struct TPageMessage {
    std::u16string Text; // formatted as everywhere else, position text included
    TScriptPos Pos;      // in the page, or in an included file; null when none
};

// What the filter made of a page file, ready to compile.
struct TPageSource {
    std::string FileName;
    // The folder tree the page's include files must lie in; the page's own
    // folder when empty.
    std::string PublicRoot;
    std::u16string Page;   // the file's text, line breaks made CR LF
    std::u16string Source; // the script the filter wrote
    TtvsSourceMap Map;     // from Source back to Page
    // The page file, stamped before it was read; compiling adds every
    // file the compiler reads.
    std::vector<TPageFileStamp> Files;
    // What compiling the page may hold in memory, in bytes; 0: no limit.
    int64_t MemoryLimit = DefaultMemoryLimitMiB * BytesPerMiB;
};

// Reads a page file (the byte-order mark, or else valid UTF-8, or else
// Latin-1 decides the encoding; line breaks become CR LF) and filters it.
// Raises EFOpenError or EReadError with the file's name and the system's
// reason when the page cannot be read.
TPageSource ReadPageSource(const std::string& fileName, const std::string& publicRoot = {});

// Where a position of a page's script stands in the page file. A position
// in text the filter wrote itself goes to the page text that text stands
// for; positions in included files come back unchanged.
TScriptPos PagePosition(const TtvsSourceMap& map, const TScriptPos& scriptPos);

// A page compiled once. Nothing in it changes after construction, so one
// compiled page serves every request that runs it, on any thread.
class TCompiledPage final {
public:
    // Compiles the source; compile errors stay in the program's messages,
    // with their positions moved into the page.
    explicit TCompiledPage(TPageSource source);
    ~TCompiledPage();
    TCompiledPage(const TCompiledPage&) = delete;
    TCompiledPage& operator=(const TCompiledPage&) = delete;

    const std::string& FileName() const { return FFileName; }
    const std::u16string& PageText() const { return FPage; }
    const std::u16string& Source() const;
    // The page file first, then what the compiler read, in order.
    const std::vector<TPageFileStamp>& Files() const { return FFiles; }
    const ItvsProgram& Program() const { return FProgram; }
    const TtvsSourceMap& Map() const { return FMap; }
    TScriptPos PagePos(const TScriptPos& scriptPos) const { return PagePosition(FMap, scriptPos); }

    bool CompiledWithErrors() const;
    // The formatted error messages, one line each (with line and column);
    // empty when the page compiled.
    std::vector<std::u16string> CompileErrors() const;
    // Every message of the compilation, hints and warnings too.
    std::vector<TPageMessage> CompileMessages() const;

    // What keeping the page costs in memory: the program and the texts.
    size_t ByteSize() const { return FByteSize; }

private:
    std::string FFileName;
    std::u16string FPage;
    TtvsSourceMap FMap;
    std::vector<TPageFileStamp> FFiles;
    ItvsProgram FProgram;
    size_t FByteSize = 0;
};

using TCompiledPageRef = std::shared_ptr<const TCompiledPage>;

// Reads and compiles a page file in one step; memoryLimit bounds the
// compilation (bytes, 0: none).
TCompiledPageRef CompilePageFile(const std::string& fileName, const std::string& publicRoot = {},
                                 int64_t memoryLimit = DefaultMemoryLimitMiB * BytesPerMiB);

// One engine per request, used by the worker thread that serves it; only
// Stop may come from another thread. The page it runs may be shared with
// other requests; the run belongs to the engine.
class TDSPEngine final {
public:
    TDSPEngine();
    ~TDSPEngine();
    TDSPEngine(const TDSPEngine&) = delete;
    TDSPEngine& operator=(const TDSPEngine&) = delete;

    // The folder tree the page's include files must lie in; the page's own
    // folder when none is set. Set it before LoadPage.
    void SetPublicRoot(const std::string& folder) { FPublicRoot = folder; }
    // What the page may hold in memory while it compiles and runs, in
    // bytes; 0: no limit. Set it before LoadPage (for compiling) or
    // Execute (for running).
    void SetMemoryLimit(int64_t bytes) { FMemoryLimit = bytes > 0 ? bytes : 0; }

    // Reads the page and keeps the filtered script source (see
    // ReadPageSource for the encoding and the errors).
    void LoadPage(const std::string& fileName);
    // Compiles what LoadPage read. Always true: compile errors stay in the
    // program's messages, and Execute refuses to run such a program.
    bool Compile();
    // Runs a page compiled before, perhaps for another request, instead of
    // LoadPage and Compile.
    void UsePage(TCompiledPageRef page);
    const TCompiledPageRef& Page() const { return FPage; }

    // Runs the compiled page; 0 ms means no time limit. Script errors and
    // the time-out end the run but not the call: what was printed stays.
    // Raises EScriptException "Script compiled with errors. Can't execute!"
    // for a page that did not compile. Always true otherwise.
    bool Execute(int32_t timeoutMs);
    // Everything the page printed; empty before Execute.
    std::u16string GetResult() const;
    // The same as UTF-8, converted piece by piece from what the run kept:
    // a long output is not joined into one text first.
    std::string GetResultUTF8() const;

    // Asks the run to stop at its next statement, as the time-out would.
    // Safe from any thread, before, during or after Execute.
    void Stop();

    // The page as read, and the script source the filter made of it.
    const std::u16string& PageText() const;
    const std::u16string& Source() const;

    // Where a position of the script source stands in the page file; see
    // PagePosition. The messages below have been through it already.
    TScriptPos PagePos(const TScriptPos& scriptPos) const;

    bool CompiledWithErrors() const;
    // The formatted error messages of the compilation, one line each
    // (with line and column); empty when the page compiled.
    std::vector<std::u16string> CompileErrors() const;
    // The messages the last run ended with (run-time errors, the stop).
    std::vector<std::u16string> RuntimeMessages() const;
    // Every message of the compilation (hints and warnings too), and of
    // the last run.
    std::vector<TPageMessage> CompileMessages() const;
    std::vector<TPageMessage> RunMessages() const;

private:
    std::string FPublicRoot;
    int64_t FMemoryLimit = DefaultMemoryLimitMiB * BytesPerMiB;
    // Read by LoadPage, until Compile makes a compiled page of it.
    std::unique_ptr<TPageSource> FLoaded;
    TCompiledPageRef FPage;
    ItvsProgramExecution FExecution;
    // Guards FExecution against Stop from another thread.
    mutable std::mutex FStopLock;
    bool FStopRequested = false;
};
