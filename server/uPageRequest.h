// The page branch of the web server: a requested server page runs in a fresh
// page engine on the worker thread that serves the request, and what it
// printed becomes the answer. Compiled pages are kept for later requests
// unless the server says otherwise.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "uPageCache.h"
#include "uWebServer.h"

class TDSPEngine;

// The server has already put the request's parameters in place
// (CurrentServerData) when it calls RunPage, so a duplicate name fails
// before the page is read.
class TDSPPageHandler final : public IPageHandler {
public:
    // log receives one line per compile error of a page, so the page's
    // author can find the fault the 500 answer does not show; a kept page
    // logs its errors when it is compiled, not at every request. A run that
    // passes the memory limit is logged too, at every request.
    explicit TDSPPageHandler(TLogHandler log, TPageCacheLimits limits = {});

    // Reads, compiles and runs the page and answers its output as UTF-8;
    // with page.CachePages a page compiled before (and unchanged since) is
    // run instead, and the page compiled now is kept.
    // Raises for a page that cannot be read (the system's reason) and for a
    // page that does not compile ("Script compiled with errors. Can't
    // execute!"); script errors and the time-out only end the run. With the
    // error display on, a request from this machine gets the messages
    // instead: a 500 page for a page that does not compile, a block after
    // the printed text for a run that ended with errors.
    TPageAnswer RunPage(const TPageRequest& page) override;
    void StopAllPages() override;

    // The kept pages (tests look at them).
    TPageCache& Cache() { return FCache; }

private:
    class TRunningScope;

    TLogHandler FLog;
    TPageCache FCache;
    std::mutex FLock;
    std::set<TDSPEngine*> FRunning;
};

// Gives the server its page branch, logging compile errors to the server's
// event log. Call once, while the server is stopped.
void InstallPageHandler(TWebServer& server);
