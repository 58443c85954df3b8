// Values of HTTP header fields: dates, entity tags and byte ranges, as file
// answers and conditional requests use them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// "Sun, 06 Nov 1994 08:49:37 GMT": English whatever the user's locale.
std::string FormatHttpDate(std::time_t time);

// Reads the three date forms HTTP allows ("Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"); false
// for anything else, which callers then ignore.
bool ParseHttpDate(std::string_view text, std::time_t& time);

// A strong entity tag, quotes included, built from a file's size and
// modification time: rewriting a file changes one or the other.
std::string MakeETag(int64_t size, const timespec& modified);

// Whether an If-None-Match value names tag: "*" names any, and a weak tag
// (W/"...") names the strong tag with the same text.
bool ETagListMatches(std::string_view list, std::string_view tag);

// The part of a representation that a Range field asks for.
struct THttpByteRange {
    int64_t First = 0;
    int64_t Length = 0;
};

enum class TRangeAnswer {
    raWhole,        // no usable range: send everything (200)
    raPartial,      // send range (206)
    raUnsatisfiable // the range starts beyond the end (416)
};

// Reads a Range field ("bytes=a-b", "bytes=a-", "bytes=-n") against a
// representation of size bytes. Several ranges, other units and malformed
// text give raWhole: a server may always answer with the whole file.
TRangeAnswer ParseByteRange(std::string_view field, int64_t size, THttpByteRange& range);
