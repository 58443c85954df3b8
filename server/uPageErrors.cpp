#include "uPageErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <string>

#include "tvsExprs.h"

namespace {

// Lines shown before and after the line of a message.
constexpr int32_t ContextLines = 2;

// Inline styles: the block lands inside pages of any look, so it brings its
// own and resets what it would otherwise inherit.
constexpr char16_t BlockStyle[] =
    u"all:initial;display:block;box-sizing:border-box;margin:1em 0;padding:.6em .9em;"
    u"border:2px solid #b3261e;border-radius:4px;background:#fff7e6;color:#1f1f1f;"
    u"font:13px/1.45 monospace;text-align:left;white-space:normal";
constexpr char16_t TitleStyle[] =
    u"display:block;font:bold 14px/1.45 sans-serif;color:#b3261e;margin:0 0 .3em";
constexpr char16_t MessageStyle[] =
    u"display:block;font:bold 13px/1.45 monospace;margin:.7em 0 .2em;white-space:pre-wrap";
constexpr char16_t SourceStyle[] =
    u"display:block;margin:0;padding:.3em 0;background:#fff;border:1px solid #e0c9a6;"
    u"font:13px/1.45 monospace;white-space:pre;overflow-x:auto";
constexpr char16_t LineStyle[] = u"display:block;padding:0 .6em";
constexpr char16_t ErrorLineStyle[] = u"display:block;padding:0 .6em;background:#fde2df";
constexpr char16_t NumberStyle[] = u"color:#8a8a8a";
constexpr char16_t MarkStyle[] =
    u"background:#b3261e;color:#fff;border-radius:2px;outline:1px solid #b3261e";

void AppendEscaped(std::u16string& out, std::u16string_view text)
{
    for (const char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
}

void AppendStyled(std::u16string& out, const char16_t* tag, const char16_t* style)
{
    out += u'<';
    out += tag;
    out += u" style=\"";
    out += style;
    out += u"\">";
}

// The page's lines, as the tokenizer counts them: a line ends at LF. The
// page engine joins lines with CR LF, so a CR before the LF is not shown.
std::vector<std::u16string_view> SplitLines(std::u16string_view text)
{
    std::vector<std::u16string_view> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find(u'\n', start);
        std::u16string_view line =
            text.substr(start, lf == std::u16string_view::npos ? std::u16string_view::npos
                                                               : lf - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::u16string_view::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

std::u16string NumberText(int32_t number, size_t width)
{
    std::u16string text;
    for (const char c : std::to_string(number))
        text += static_cast<char16_t>(c);
    if (text.size() < width)
        text.insert(0, width - text.size(), u' ');
    return text;
}

// One line of page source with the character at col (1-based) marked; a
// column past the end marks the place after the last character.
void AppendMarkedLine(std::u16string& out, std::u16string_view line, int32_t col)
{
    if (col < 1) {
        AppendEscaped(out, line);
        return;
    }
    const size_t at = static_cast<size_t>(col - 1);
    if (at >= line.size()) {
        AppendEscaped(out, line);
        AppendStyled(out, u"mark", MarkStyle);
        out += u" </mark>";
        return;
    }
    // A character outside the BMP is two units; both go inside the mark.
    const size_t length =
        (line[at] >= 0xD800 && line[at] <= 0xDBFF && at + 1 < line.size()) ? 2 : 1;
    AppendEscaped(out, line.substr(0, at));
    AppendStyled(out, u"mark", MarkStyle);
    AppendEscaped(out, line.substr(at, length));
    out += u"</mark>";
    AppendEscaped(out, line.substr(at + length));
}

// The page lines around a position in the page, the position's line
// highlighted and its column marked. Nothing for a position elsewhere.
void AppendExcerpt(std::u16string& out, const std::vector<std::u16string_view>& lines,
                   const TScriptPos& pos)
{
    if (pos.SourceFile == nullptr || !pos.IsMainModule() || pos.Line < 1
        || static_cast<size_t>(pos.Line) > lines.size())
        return;
    // The empty line after the page's last line break is shown only when
    // the message is on it (the end of the page).
    int32_t count = static_cast<int32_t>(lines.size());
    if (count > pos.Line && lines.back().empty())
        --count;
    const int32_t first = std::max(1, pos.Line - ContextLines);
    const int32_t last = std::min(count, pos.Line + ContextLines);
    const size_t width = std::to_string(last).size();
    AppendStyled(out, u"pre", SourceStyle);
    for (int32_t n = first; n <= last; ++n) {
        const std::u16string_view line = lines[static_cast<size_t>(n - 1)];
        AppendStyled(out, u"span", n == pos.Line ? ErrorLineStyle : LineStyle);
        AppendStyled(out, u"span", NumberStyle);
        out += NumberText(n, width);
        out += u"  </span>";
        if (n == pos.Line)
            AppendMarkedLine(out, line, pos.Col);
        else
            AppendEscaped(out, line);
        out += u"</span>";
    }
    out += u"</pre>";
}

std::u16string ErrorBlock(std::u16string_view title, std::u16string_view pageText,
                          const std::vector<TPageMessage>& messages)
{
    const std::vector<std::u16string_view> lines = SplitLines(pageText);
    std::u16string out;
    AppendStyled(out, u"div", BlockStyle);
    AppendStyled(out, u"div", TitleStyle);
    AppendEscaped(out, title);
    out += u"</div>";
    for (const TPageMessage& msg : messages) {
        AppendStyled(out, u"div", MessageStyle);
        AppendEscaped(out, msg.Text);
        out += u"</div>";
        AppendExcerpt(out, lines, msg.Pos);
    }
    out += u"</div>";
    return out;
}

} // namespace

bool IsLoopbackAddress(std::string_view address)
{
    const std::string text(address);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::u16string CompileErrorPage(std::u16string_view pageName, std::u16string_view pageText,
                                const std::vector<TPageMessage>& messages)
{
    std::u16string out = u"<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>";
    AppendEscaped(out, CompiledWithErrorsMsg);
    out += u"</title></head><body style=\"margin:1em 2em\">";
    out += ErrorBlock(std::u16string(pageName) + u": " + CompiledWithErrorsMsg, pageText,
                      messages);
    out += u"</body></html>\r\n";
    return out;
}

std::u16string RunErrorBlock(std::u16string_view pageName, std::u16string_view pageText,
                             const std::vector<TPageMessage>& messages)
{
    return ErrorBlock(std::u16string(pageName) + u": the page stopped here", pageText, messages);
}
