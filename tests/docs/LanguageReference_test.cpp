// docs/language.md and docs/pages.md promise behaviour; these tests hold
// them to it.
//
// A runnable sample is a ```pascal block followed (blank lines aside) by an
// ```output block: the sample runs the way `tervalo run` runs a script, and
// what it prints must be the output block, line for line. A sample whose
// output block says "error: ..." must stop with that message instead
// (compile or run-time, as formatted by the engine).
//
// Built-in routines are documented as list items that start with the name
// in backticks (- `Name(...)...`) under the heading "Built-in routines":
// every routine a page can call must be there, and nothing else.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tvsComp.h"
#include "tvsFunctions.h"
#include "tvsSymbols.h"
#include "tvsUnitSymbols.h"
#include "tvsFileSystem.h"
#include "tvsXPlatform.h"
#include "uc_Variables.h"

namespace {

namespace fs = std::filesystem;

struct TSample {
    std::string Document;
    int Line = 0; // of the sample's first code line, for failure reports
    std::string Code;
    std::string Output;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The fenced block that opens at lines[at] (with the given fence); at moves
// past its closing fence.
std::string FencedBlock(const std::vector<std::string>& lines, size_t& at)
{
    std::string text;
    for (++at; at < lines.size() && lines[at] != "```"; ++at)
        text += lines[at] + "\n";
    ++at;
    return text;
}

std::vector<TSample> CollectSamples(const std::string& document)
{
    std::vector<TSample> samples;
    const std::vector<std::string> lines = Lines(ReadFile(fs::path(TERVALO_DOCS_DIR) / document));
    size_t at = 0;
    while (at < lines.size()) {
        if (lines[at] != "```pascal") {
            ++at;
            continue;
        }
        TSample sample{document, static_cast<int>(at) + 2, "", ""};
        sample.Code = FencedBlock(lines, at);
        size_t next = at;
        while (next < lines.size() && lines[next].empty())
            ++next;
        if (next < lines.size() && lines[next] == "```output") {
            sample.Output = FencedBlock(lines, next);
            at = next;
            samples.push_back(std::move(sample));
        }
    }
    return samples;
}

// The engine ends lines with CR LF (call stacks in messages too); the
// documents show plain lines.
std::string WithoutCR(std::string text)
{
    for (size_t cr = text.find("\r\n"); cr != std::string::npos; cr = text.find("\r\n", cr))
        text.erase(cr, 1);
    return text;
}

void PrintTo(const TSample& s, std::ostream* os)
{
    *os << s.Document << ":" << s.Line;
}

class DocumentSamples : public testing::TestWithParam<TSample> {};

TEST_P(DocumentSamples, PrintWhatTheDocumentShows)
{
    const TSample& sample = GetParam();
    const TtvsScriptRunOutcome outcome =
        CompileAndRunScript(UTF8ToUTF16(sample.Code), 5000, {});
    const std::string printed = WithoutCR(TextToUTF8(outcome.Output));
    std::string messages;
    for (const std::u16string& m : outcome.Messages)
        messages += "error: " + TextToUTF8(m) + "\n";
    messages = WithoutCR(messages);
    if (StartsWith(sample.Output, "error: ") || sample.Output.find("\nerror: ") != std::string::npos)
        EXPECT_EQ(printed + messages, sample.Output);
    else {
        EXPECT_EQ(messages, "");
        EXPECT_EQ(printed, sample.Output);
    }
}

std::vector<TSample> AllSamples()
{
    std::vector<TSample> samples;
    for (const char* document : {"language.md", "pages.md"}) {
        std::vector<TSample> more = CollectSamples(document);
        samples.insert(samples.end(), more.begin(), more.end());
    }
    return samples;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocumentSamples, testing::ValuesIn(AllSamples()),
                         [](const testing::TestParamInfo<TSample>& param) {
                             std::string name = param.param.Document + "_" +
                                                std::to_string(param.param.Line);
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                                 '_');
                             return name;
                         });

TEST(DocumentSamples, TheDocumentsHaveRunnableSamples)
{
    // A broken fence would silently turn every sample into prose.
    EXPECT_GE(CollectSamples("language.md").size(), 20u);
}

// The routines described in the "Built-in routines" part: every name in a
// list item written as a call in backticks (`Name(...`), so that one item
// may describe a family of routines.
std::set<std::string> DocumentedRoutines()
{
    std::set<std::string> names;
    bool inside = false;
    bool inItem = false;
    for (const std::string& line : Lines(ReadFile(fs::path(TERVALO_DOCS_DIR) / "language.md"))) {
        if (StartsWith(line, "## "))
            inside = line == "## Built-in routines";
        inItem = inside && (StartsWith(line, "- ") || (inItem && StartsWith(line, "  ")));
        if (!inItem)
            continue;
        for (size_t tick = line.find('`'); tick != std::string::npos;) {
            size_t end = tick + 1;
            while (end < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
                ++end;
            if (end > tick + 1 && end < line.size() && line[end] == '(')
                names.insert(line.substr(tick + 1, end - tick - 1));
            const size_t close = line.find('`', tick + 1);
            tick = close == std::string::npos ? close : line.find('`', close + 1);
        }
    }
    return names;
}

// Every routine of the internal unit, as a page sees it: the engine's
// libraries and the request functions of the server; and the routines of
// the system table (ExceptObject, ParamStr, ...).
std::set<std::string> RegisteredRoutines()
{
    RegisterRequestVariableFunctions();
    TtvsScriptComponent component;
    std::set<std::string> names;
    const TSymbolTable& system = component.Config().SystemTable();
    for (int i = 0; i < system.Count(); ++i)
        if (dynamic_cast<TFuncSymbol*>(system.Symbols(i)) != nullptr)
            names.insert(TextToUTF8(system.Symbols(i)->Name()));
    for (ItvsUnit* unit : component.Config().Units()) {
        const std::unique_ptr<TSymbolTable> table(
            unit->CreateUnitTable(component.Config().SystemTable()));
        // A unit's table may only link to the shared table of its symbols.
        const TSymbolTable* symbols = table.get();
        if (const auto* linked = dynamic_cast<const TLinkedSymbolTable*>(symbols))
            symbols = linked->ParentSymbolTable();
        for (int i = 0; i < symbols->Count(); ++i) {
            if (dynamic_cast<TFuncSymbol*>(symbols->Symbols(i)) != nullptr)
                names.insert(TextToUTF8(symbols->Symbols(i)->Name()));
        }
    }
    return names;
}

TEST(LanguageReference, DescribesEveryBuiltInRoutine)
{
    const std::set<std::string> documented = DocumentedRoutines();
    const std::set<std::string> registered = RegisteredRoutines();
    std::vector<std::string> missing, unknown;
    std::set_difference(registered.begin(), registered.end(), documented.begin(), documented.end(),
                        std::back_inserter(missing));
    std::set_difference(documented.begin(), documented.end(), registered.begin(), registered.end(),
                        std::back_inserter(unknown));
    EXPECT_EQ(missing, std::vector<std::string>()) << "registered but not documented";
    EXPECT_EQ(unknown, std::vector<std::string>()) << "documented but not registered";
}

} // namespace
