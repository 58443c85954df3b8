/*
 * Tests the error display helpers. RunErrorBlock shows the page lines around a message's position.
 * CompileErrorPage lists every message, escaped and in order. IsLoopbackAddress tells which client
 * addresses count as this machine. Excerpt and ShownLines turn the display's HTML back into plain
 * "number|text" strings with the marked text in brackets, so each case table can compare simple
 * lists.
 */
#include "uPageErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvsFileSystem.h"

namespace {

// The display's page lines for one message on a small page.
std::string Excerpt(const std::u16string& page, const TScriptPos& pos)
{
    // One message at the given position, on a page served as "/p.dsp".
    const std::string html = TextToUTF8(RunErrorBlock(u"/p.dsp", page, {{u"message", pos}}));
    const size_t pre = html.find("<pre");
    // Takes from "<pre" up to "</pre>". With no such block the result is empty, which is how the
    // cases with nothing to show come out as an empty list.
    return pre == std::string::npos ? "" : html.substr(pre, html.find("</pre>") - pre);
}

// What the display shows of each line: "number|text", the marked text in [].
std::vector<std::string> ShownLines(const std::string& excerpt)
{
    // The grey number span and the two spaces after the number; if the display's markup differs
    // from these strings, no lines are found at all.
    constexpr char NumberStart[] = "<span style=\"color:#8a8a8a\">";
    constexpr char NumberEnd[] = "  </span>";
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = excerpt.find(NumberStart, at)) != std::string::npos) {
        at += std::string(NumberStart).size();
        const size_t numberEnd = excerpt.find(NumberEnd, at);
        const size_t textStart = numberEnd + std::string(NumberEnd).size();
        const size_t textEnd = excerpt.find("</span>", textStart);
        std::string text = excerpt.substr(textStart, textEnd - textStart);
        const size_t mark = text.find("<mark");
        if (mark != std::string::npos) {
            // Replaces the whole opening tag, attributes included, with "[". Only the first mark
            // in a line is rewritten.
            text.replace(mark, text.find('>', mark) + 1 - mark, "[");
            text.replace(text.find("</mark>"), 7, "]");
        }
        // The number is kept as printed, leading spaces included, so " 7" shows the numbers padded
        // to the width of "11".
        lines.push_back(excerpt.substr(at, numberEnd - at) + "|" + text);
        at = textEnd;
    }
    return lines;
}

} // namespace

TEST(uPageErrors, ExcerptShowsTheLinesAroundTheMarkedColumn)
{
    // Only positions in the page's own module give lines; the unit stands for another file.
    const TSourceFile page(MainModuleName, u"");
    const TSourceFile unit(u"unit.pas", u"");
    const std::u16string text = u"l1\r\nl2\r\nabc\r\nl4\r\nl5\r\nl6\r\n";
    const struct {
        const char* name;
        std::u16string text;
        TScriptPos pos;
        std::vector<std::string> lines;
    } cases[] = {
        {"middle", text, {&page, 3, 2}, {"1|l1", "2|l2", "3|a[b]c", "4|l4", "5|l5"}},
        {"first line", text, {&page, 1, 1}, {"1|[l]1", "2|l2", "3|abc"}},
        {"past the line's end", text, {&page, 3, 4}, {"1|l1", "2|l2", "3|abc[ ]", "4|l4", "5|l5"}},
        {"line only", text, {&page, 2, 0}, {"1|l1", "2|l2", "3|abc", "4|l4"}},
        // The end of the page is the empty line after its last line break;
        // it is shown only for a message there.
        {"last line", text, {&page, 6, 1}, {"4|l4", "5|l5", "6|[l]6"}},
        {"end of page", text, {&page, 7, 1}, {"5|l5", "6|l6", "7|[ ]"}},
        {"two-unit character", u"a\U0001F600b", {&page, 1, 2}, {"1|a[\xf0\x9f\x98\x80]b"}},
        {"escaped", u"<a href='x'>&</a>", {&page, 1, 1}, {"1|[&lt;]a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;"}},
        {"numbers aligned", u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11", {&page, 9, 1},
         {" 7|7", " 8|8", " 9|[9]", "10|10", "11|11"}},
        // Nothing to show: no place, another file, a line the page lacks.
        {"no position", text, {}, {}},
        {"other file", text, {&unit, 2, 1}, {}},
        {"beyond the page", text, {&page, 9, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownLines(Excerpt(c.text, c.pos)), c.lines);
    }
}

TEST(uPageErrors, CompileErrorPageListsEveryMessage)
{
    const TSourceFile page(MainModuleName, u"");
    const std::string html = TextToUTF8(CompileErrorPage(
        u"/a<b>.dsp", u"x := ;\r\ny := ;\r\n",
        {{u"Hint: first", {&page, 1, 6}}, {u"Syntax Error: <second>", {&page, 2, 6}}}));
    // rfind from 0 checks that the text starts with the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<title>Script compiled with errors. Can&#39;t execute!</title>"),
              std::string::npos);
    EXPECT_NE(html.find("/a&lt;b&gt;.dsp: Script compiled"), std::string::npos);
    const size_t first = html.find("Hint: first");
    const size_t second = html.find("Syntax Error: &lt;second&gt;");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // The raw "<second>" must not appear, only its escaped form.
    EXPECT_EQ(html.find("<second>"), std::string::npos);
}

TEST(uPageErrors, LoopbackAddresses)
{
    // 127.x addresses, ::1 and IPv4-mapped 127 addresses count; names, padded text and other
    // ranges do not.
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},      {"127.255.0.9", true}, {"::1", true},
        {"::ffff:127.0.0.1", true}, {"128.0.0.1", false}, {"10.0.0.1", false},
        {"::ffff:10.0.0.1", false}, {"::", false},        {"0.0.0.0", false},
        {"fe80::1", false},       {"", false},          {"localhost", false},
        {"127.0.0.1 ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback);
    }
}
