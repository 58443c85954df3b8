// The page filter: turns HTML with embedded code blocks into a script whose
// statements print the HTML and run the code, keeping every line of the page
// on the same line of the script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tvsFilter.h"
#include "tvsScriptPos.h"

// Raised by Process when one of the patterns is empty.
class EHTMLFilterException final : public Exception {
public:
    using Exception::Exception;
    const char16_t* ClassName() const override { return u"EHTMLFilterException"; }
};

// Where each stretch of the script a filter wrote came from in the text it
// was given. Code is copied unchanged, so a position in copied code maps
// character for character. Text the filter writes itself (the Print
// statement of a run of literal HTML, "Print(" and ");" around an eval block)
// maps to the start of what it stands for: the run of HTML, the open
// pattern, the close pattern; and the position just past its end to the
// end of that.
class TtvsSourceMap final {
public:
    // A line and a column, as the tokenizer counts them.
    struct TLineCol {
        int32_t Line = 1;
        int32_t Col = 1;
        friend auto operator<=>(const TLineCol&, const TLineCol&) = default;
    };

    // The position in the filter's input of a position in its output; the
    // source file is kept, and positions beyond the output come back as
    // they are. The position where copied code ends belongs to that code
    // unless more copied code starts there: it is where the compiler reports
    // what the code still lacked when its block ended.
    TScriptPos InputPos(const TScriptPos& outputPos) const;

    // Records the next stretch of output, [outStart, outEnd), and the input
    // [inStart, inEnd) it came from. Stretches are added in output order.
    void Add(TLineCol outStart, TLineCol outEnd, TLineCol inStart, TLineCol inEnd, bool copied);
    void Clear() { FStretches.clear(); }
    bool Empty() const { return FStretches.empty(); }
    // What the map keeps in memory.
    size_t ByteSize() const { return FStretches.capacity() * sizeof(TStretch); }

private:
    struct TStretch {
        TLineCol OutStart, OutEnd;
        TLineCol InStart, InEnd;
        bool Copied;
    };
    std::vector<TStretch> FStretches;
};

class TtvsHtmlFilter final : public TtvsFilter {
public:
    // PatternOpen opens a code block and PatternClose ends it; when
    // PatternEval follows PatternOpen directly, the block is an expression
    // whose value is printed.
    const std::u16string& PatternOpen() const { return FPatternOpen; }
    void SetPatternOpen(std::u16string value) { FPatternOpen = std::move(value); }
    const std::u16string& PatternClose() const { return FPatternClose; }
    void SetPatternClose(std::u16string value) { FPatternClose = std::move(value); }
    const std::u16string& PatternEval() const { return FPatternEval; }
    void SetPatternEval(std::u16string value) { FPatternEval = std::move(value); }

    std::u16string Process(const std::u16string& text, TtvsMessageList* msgs) override;
    const char16_t* ClassName() const override { return u"TtvsHtmlFilter"; }

    // How the source of the last Process call maps back onto its text, as
    // it stood after the sub-filters ran.
    const TtvsSourceMap& SourceMap() const { return FSourceMap; }

private:
    TtvsSourceMap FSourceMap;
    std::u16string FPatternOpen = u"<?pas";
    std::u16string FPatternClose = u"?>";
    std::u16string FPatternEval = u"=";
};
