#include "uPageRequest.h"

#include <memory>
#include <utility>

#include "tvsFileSystem.h"
#include "uDSPEngine.h"
#include "uGlobals.h"
#include "uPageErrors.h"

namespace {

constexpr char CompileErrorText[] = "Compile error in ";
constexpr char RunErrorText[] = "Run-time error in ";

} // namespace

// Keeps an engine in the list of runs that StopAllPages reaches, for exactly
// as long as the request uses it.
class TDSPPageHandler::TRunningScope final {
public:
    TRunningScope(TDSPPageHandler& owner, TDSPEngine& engine) : FOwner(owner), FEngine(engine)
    {
        const std::lock_guard lock(FOwner.FLock);
        FOwner.FRunning.insert(&FEngine);
    }
    ~TRunningScope()
    {
        const std::lock_guard lock(FOwner.FLock);
        FOwner.FRunning.erase(&FEngine);
    }
    TRunningScope(const TRunningScope&) = delete;
    TRunningScope& operator=(const TRunningScope&) = delete;

private:
    TDSPPageHandler& FOwner;
    TDSPEngine& FEngine;
};

TDSPPageHandler::TDSPPageHandler(TLogHandler log, TPageCacheLimits limits)
    : FLog(std::move(log))
    , FCache(limits)
{}

TPageAnswer TDSPPageHandler::RunPage(const TPageRequest& page)
{
    TDSPEngine engine;
    const int64_t memoryLimit = int64_t{page.MemoryLimitMB} * BytesPerMiB;
    engine.SetMemoryLimit(memoryLimit);
    const TRunningScope running(*this, engine);
    TPageCache::TLookup compiled;
    if (page.CachePages) {
        // The public root decides which files a page may include: a page
        // kept under one root is not the page under another.
        compiled = FCache.Get(page.DocumentRoot + '\n' + page.FileName, [&page, memoryLimit] {
            return CompilePageFile(page.FileName, page.DocumentRoot, memoryLimit);
        });
    } else {
        // Switched off: nothing stays behind, not even from before.
        if (FCache.Count() > 0)
            FCache.Clear();
        compiled = {CompilePageFile(page.FileName, page.DocumentRoot, memoryLimit), true};
    }
    engine.UsePage(compiled.Page);
    if (FLog && compiled.Changed) {
        for (const std::u16string& message : engine.CompileErrors())
            FLog(CompileErrorText + page.FileName + ": " + TextToUTF8(message));
    }
    // The display shows the page's source: only someone at this machine
    // sees it, everyone else gets the usual answers.
    const bool showErrors = page.ShowErrors && IsLoopbackAddress(page.RemoteIP);
    const std::u16string pageName = UTF8OrLatin1ToText(page.URI);
    if (showErrors && engine.CompiledWithErrors())
        return {500, TextToUTF8(CompileErrorPage(pageName, engine.PageText(),
                                                 engine.CompileMessages()))};
    engine.Execute(page.Timeout);
    // The browser gets 200 with what the page printed, so the log is where
    // an author learns that the page stopped early, and why.
    if (FLog) {
        for (const std::u16string& message : engine.RuntimeMessages())
            FLog(RunErrorText + page.FileName + ": " + TextToUTF8(message));
    }
    // Characters beyond Latin-1 reach the browser intact only as UTF-8; the
    // server sends the text with charset=utf-8 and counts its bytes.
    std::string text = engine.GetResultUTF8();
    if (showErrors) {
        const std::vector<TPageMessage> messages = engine.RunMessages();
        if (!messages.empty())
            text += TextToUTF8(RunErrorBlock(pageName, engine.PageText(), messages));
    }
    return text;
}

void TDSPPageHandler::StopAllPages()
{
    const std::lock_guard lock(FLock);
    for (TDSPEngine* engine : FRunning)
        engine->Stop();
}

void InstallPageHandler(TWebServer& server)
{
    server.SetPageHandler(
        std::make_shared<TDSPPageHandler>([&server](const std::string& line) { server.Log(line); }));
}
