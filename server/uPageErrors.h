// The error display for page authors: the messages of a page that failed,
// each with the page lines around its position, as HTML for the browser.
// The server shows it only when the user switched it on, and only to
// requests from this machine: it shows the page's source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uDSPEngine.h"

// True for 127.0.0.0/8, ::1 and IPv4-mapped 127.x addresses, in the text
// form the HTTP front gives; false for anything else, unreadable text too.
bool IsLoopbackAddress(std::string_view address);

// The whole answer for a page that did not compile: every message of the
// compilation. pageName is how the browser asked for the page.
std::u16string CompileErrorPage(std::u16string_view pageName, std::u16string_view pageText,
                                const std::vector<TPageMessage>& messages);

// What follows the text a page printed before its run ended with errors.
// It has to hold its own inside whatever markup the page left open, so it
// carries its styles on its elements.
std::u16string RunErrorBlock(std::u16string_view pageName, std::u16string_view pageText,
                             const std::vector<TPageMessage>& messages);
