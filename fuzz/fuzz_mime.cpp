// The MIME table file: its bytes read as the server reads text files, the
// lines loaded into the table, and types looked up.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "uGlobals.h"
#include "uMimeTable.h"
#include "uWebServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    for (const std::u16string& line : TextFileLines(FuzzBytes(data, size)))
        lines.push_back(TextToUTF8Bytes(line));
    TMimeTable table;
    table.LoadLines(lines, '=');
    for (const char* name : {"index.html", "a/b.PNG", "noext", ".hidden", "x.", "dir.d/file"})
        (void)table.TypeOf(name);
    // Every extension the file names can be looked up.
    for (const std::string& line : lines)
        (void)table.TypeOf("file." + line.substr(0, line.find('=')));
    return 0;
}
