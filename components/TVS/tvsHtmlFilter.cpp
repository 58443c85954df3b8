#include "tvsHtmlFilter.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr char16_t PatternOpenMissing[] = u"Property \"PatternOpen\" must be set!";
constexpr char16_t PatternCloseMissing[] = u"Property \"PatternClose\" must be set!";
constexpr char16_t PatternEvalMissing[] = u"Property \"PatternEval\" must be set!";

// Writes a run of page text as one Print statement. Tab, CR and LF go out as
// character codes (#9, #13, #10) so the statement stays on one line; the
// script gets one CR LF for every LF of the run afterwards, which keeps the
// code blocks that follow on the line numbers they have in the page.
void EmitLiteral(std::u16string& out, std::u16string_view run)
{
    if (run.empty())
        return;
    out += u"Print(";
    bool quoteOpen = false;
    size_t lineFeeds = 0;
    for (const char16_t c : run) {
        const char16_t* code = nullptr;
        switch (c) {
        case u'\t':
            code = u"#9";
            break;
        case u'\n':
            code = u"#10";
            ++lineFeeds;
            break;
        case u'\r':
            code = u"#13";
            break;
        default:
            break;
        }
        if (code) {
            if (quoteOpen)
                out += u'\'';
            quoteOpen = false;
            out += code;
        } else if (c == u'\'') {
            out += quoteOpen ? u"''" : u"'''";
            quoteOpen = true;
        } else {
            if (!quoteOpen)
                out += u'\'';
            quoteOpen = true;
            out += c;
        }
    }
    if (quoteOpen)
        out += u'\'';
    out += u");";
    for (size_t i = 0; i < lineFeeds; ++i)
        out += u"\r\n";
}

// Line and column of a place in a text, counted as the tokenizer counts
// them: every LF starts a new line, every other UTF-16 unit is one column.
// The cursor only moves forward, so each text is counted once however often
// it is asked.
class TLineColCursor final {
public:
    TtvsSourceMap::TLineCol MoveTo(std::u16string_view text, size_t pos)
    {
        if (pos <= FDone)
            return FAt;
        // Only up to pos: searching on would count a long line again and
        // again, once for every block on it.
        const std::u16string_view part = text.substr(FDone, pos - FDone);
        size_t from = 0;
        for (size_t lf = part.find(u'\n'); lf != std::u16string_view::npos;
             lf = part.find(u'\n', from)) {
            ++FAt.Line;
            FAt.Col = 1;
            from = lf + 1;
        }
        FAt.Col += static_cast<int32_t>(part.size() - from);
        FDone = pos;
        return FAt;
    }

private:
    size_t FDone = 0;
    TtvsSourceMap::TLineCol FAt;
};

} // namespace

// ---- TtvsSourceMap ----

void TtvsSourceMap::Add(TLineCol outStart, TLineCol outEnd, TLineCol inStart, TLineCol inEnd,
                        bool copied)
{
    FStretches.push_back({outStart, outEnd, inStart, inEnd, copied});
}

TScriptPos TtvsSourceMap::InputPos(const TScriptPos& outputPos) const
{
    const TLineCol pos{outputPos.Line, outputPos.Col};
    const auto toScriptPos = [&outputPos](TLineCol at) {
        return TScriptPos(outputPos.SourceFile, at.Line, at.Col);
    };
    // The last stretch that starts at or before the position.
    const auto after =
        std::upper_bound(FStretches.begin(), FStretches.end(), pos,
                         [](TLineCol p, const TStretch& s) { return p < s.OutStart; });
    if (after == FStretches.begin())
        return outputPos;
    const TStretch& s = *(after - 1);
    if (s.OutEnd < pos)
        return outputPos;
    if (!s.Copied && pos == s.OutStart && after - 1 != FStretches.begin()) {
        const TStretch& before = *(after - 2);
        if (before.Copied && before.OutEnd == pos)
            return toScriptPos(before.InEnd);
    }
    if (!s.Copied)
        return toScriptPos(pos == s.OutEnd ? s.InEnd : s.InStart);
    // Copied text has the same line breaks in both: only the first line of
    // a stretch is shifted.
    if (pos.Line == s.OutStart.Line)
        return toScriptPos({s.InStart.Line, s.InStart.Col + (pos.Col - s.OutStart.Col)});
    return toScriptPos({s.InStart.Line + (pos.Line - s.OutStart.Line), pos.Col});
}

// ---- TtvsHtmlFilter ----

std::u16string TtvsHtmlFilter::Process(const std::u16string& text, TtvsMessageList* msgs)
{
    if (FPatternOpen.empty())
        throw EHTMLFilterException(PatternOpenMissing);
    if (FPatternClose.empty())
        throw EHTMLFilterException(PatternCloseMissing);
    if (FPatternEval.empty())
        throw EHTMLFilterException(PatternEvalMissing);

    const std::u16string page = TtvsFilter::Process(text, msgs);
    const std::u16string_view s = page;
    std::u16string out;
    // Literal text grows by a few characters per line; one allocation covers
    // most pages.
    out.reserve(s.size() + s.size() / 4 + 16);
    FSourceMap.Clear();
    TLineColCursor inCursor;
    TLineColCursor outCursor;
    // Each piece of output is recorded with the input it stands for; both
    // cursors only move forward.
    struct TMark {
        TtvsSourceMap::TLineCol Out, In;
    };
    const auto markAt = [&](size_t inPos) {
        return TMark{outCursor.MoveTo(out, out.size()), inCursor.MoveTo(s, inPos)};
    };
    const auto record = [&](const TMark& from, size_t inEnd, bool copied) {
        const TMark to = markAt(inEnd);
        FSourceMap.Add(from.Out, to.Out, from.In, to.In, copied);
    };
    const auto literal = [&](size_t from, size_t to) {
        if (from == to)
            return;
        const TMark start = markAt(from);
        EmitLiteral(out, s.substr(from, to - from));
        record(start, to, false);
    };

    size_t pos = 0;
    while (pos < s.size()) {
        const size_t open = s.find(FPatternOpen, pos);
        if (open == std::u16string_view::npos) {
            literal(pos, s.size());
            break;
        }
        literal(pos, open);

        size_t codeStart = open + FPatternOpen.size();
        const bool isEval = s.substr(codeStart, FPatternEval.size()) == FPatternEval;
        if (isEval) {
            const TMark start = markAt(open);
            out += u"Print(";
            codeStart += FPatternEval.size();
            record(start, codeStart, false);
        }
        // The filter knows nothing of script syntax, so a close pattern inside
        // a string of the code ends the block there; authors split such
        // strings ('?' + '>').
        const size_t close = s.find(FPatternClose, codeStart);
        const size_t codeEnd = close == std::u16string_view::npos ? s.size() : close;
        const TMark code = markAt(codeStart);
        out += s.substr(codeStart, codeEnd - codeStart);
        record(code, codeEnd, true);
        pos = close == std::u16string_view::npos ? s.size() : close + FPatternClose.size();
        if (isEval) {
            const TMark start = markAt(codeEnd);
            out += u");";
            record(start, pos, false);
        }
    }
    return out;
}
