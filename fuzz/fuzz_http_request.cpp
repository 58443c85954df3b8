// The front end's request reader: bytes from a client, whole and in the
// small pieces a slow client sends, read as a connection reads them.
#include "FuzzSupport.h"
#include "uHttpServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the piece size, so pieces of every size are tried
    // on every kind of request.
    const size_t chunk = data[0] == 0 ? size : data[0];
    const std::string_view bytes = FuzzBytes(data + 1, size - 1);
    THttpRequest whole;
    const int wholeResult = ParseHttpRequest(bytes, bytes.size(), whole);
    THttpRequest pieces;
    const int piecesResult = ParseHttpRequest(bytes, chunk, pieces);
    // How the bytes arrive must not change what the server makes of them.
    // Until the bytes end the parser may still be waiting where, with more
    // in hand, it has already seen a bad byte: only final outcomes compare.
    if (wholeResult == -1 || piecesResult == -1)
        return 0;
    if (wholeResult != piecesResult || whole.URI != pieces.URI
        || whole.QueryText != pieces.QueryText || whole.FormText != pieces.FormText
        || whole.Headers != pieces.Headers)
        __builtin_trap();
    (void)whole.Header("Content-Type");
    return 0;
}
