// The request parameters: a query or form text as the page branch gets it
// (bytes as UTF-8 or Latin-1), split and URL-decoded into the parameter
// dictionary, and the URL decoder and the request path decoder alone.
#include <string>

#include "FuzzSupport.h"
#include "uGlobals.h"
#include "uWebServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = FuzzBytes(data, size);
    const std::u16string text = UTF8OrLatin1ToText(bytes);
    TParamMap params;
    try {
        ParseParams(text, params);
    } catch (const EWebServerError&) {
        // A name given twice: the request is answered with 500.
    }
    (void)TextToUTF8Bytes(URLDecode(text));
    std::string path;
    (void)DecodeRequestPath(bytes, path);
    return 0;
}
