// The page filter: a page with its code blocks turned into script source,
// then every position of that source mapped back onto the page, as compile
// messages are mapped.
#include "FuzzFileText.h"
#include "tvsHtmlFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string page = FuzzFileText(data, size);
    TtvsHtmlFilter filter;
    filter.SetPatternOpen(u"<?dsp");
    const std::u16string source = filter.Process(page, nullptr);

    const TSourceFile file(MainModuleName, source);
    int32_t line = 1;
    int32_t col = 1;
    const auto probe = [&] {
        TScriptPos pos(&file, line, col);
        const TScriptPos mapped = filter.SourceMap().InputPos(pos);
        (void)mapped.Line;
    };
    for (const char16_t c : source) {
        probe();
        if (c == u'\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    probe();
    ++col;
    probe(); // just past the end
    return 0;
}
