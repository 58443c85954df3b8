// Switches and include files seen from a host: what the configuration
// brings in (OnInclude, script paths, conditional symbols, the filter, the
// compile file system). The switches themselves are tested as scripts under
// tests/scripts/directives and tests/scripts/includes.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tvsComp.h"
#include "tvsComponentRun.h"
#include "tvsExprs.h"
#include "tvsGuardian.h"
#include "tvsHtmlFilter.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(std::u16string_view text)
{
    return TextToUTF8(text);
}

// Two search folders under a fresh temporary folder, removed afterwards.
class tvsDirectives : public testing::Test {
protected:
    void SetUp() override
    {
        FBase = fs::temp_directory_path()
                / ("tvsDirectives_test-" + std::to_string(::getpid()) + "-"
                   + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FBase);
        fs::create_directories(FBase / "first");
        fs::create_directories(FBase / "second");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(FBase, ignored);
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(FBase / name, std::ios::binary) << text;
    }
    std::u16string Folder(const std::string& name) const
    {
        return DecodeText((FBase / name).native());
    }

    fs::path FBase;
};

} // namespace

// OnInclude answers first; a name it leaves empty is searched in the script
// paths in order, and the first folder holding the file wins.
TEST_F(tvsDirectives, OnIncludeThenScriptPathsInOrder)
{
    Write("first/a.inc", "PrintLn('a from first');");
    Write("second/a.inc", "PrintLn('a from second');");
    Write("second/b.inc", "PrintLn('b from second');");
    TtvsScriptComponent component;
    component.Config().ScriptPaths() = {Folder("first"), Folder("second") + u"/"};
    std::vector<std::u16string> asked;
    component.Config().SetOnInclude([&asked](const std::u16string& name, std::u16string& text) {
        asked.push_back(name);
        if (name == u"host.inc")
            text = u"PrintLn('from the host');";
    });
    const TComponentRun run = CompileAndRun(component, u"{$I 'host.inc'}{$I 'a.inc'}{$I 'b.inc'}");
    EXPECT_TRUE(run.Messages.empty());
    EXPECT_EQ(run.Output, "from the host\r\na from first\r\nb from second\r\n");
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"host.inc", u"a.inc", u"b.inc"}));

    const TComponentRun missing = CompileAndRun(component, u"{$I 'c.inc'}");
    EXPECT_EQ(missing.Messages, (std::vector<std::string>{
                                    "Compile Error: Couldn't find file \"c.inc\" on input paths "
                                    "[line: 1, column: 5]"}));
}

// The host decides what its own names mean: only the search of the script
// paths refuses names that leave their folders.
TEST_F(tvsDirectives, OnIncludeMayAnswerAnyName)
{
    TtvsScriptComponent component;
    component.SetOnInclude([](const std::u16string& name, std::u16string& text) {
        text = u"PrintLn('" + name + u"');";
    });
    EXPECT_TRUE(component.Config().OnInclude());
    const TComponentRun run = CompileAndRun(component, u"{$I '/virtual/x.inc'}{$I '../y.inc'}");
    EXPECT_TRUE(run.Messages.empty());
    EXPECT_EQ(run.Output, "/virtual/x.inc\r\n../y.inc\r\n");
}

// A chain of distinct files is cut off at 32 levels below the main text.
TEST_F(tvsDirectives, IncludeDepthIsLimited)
{
    TtvsScriptComponent component;
    component.Config().SetOnInclude([](const std::u16string& name, std::u16string& text) {
        const int level = std::stoi(Utf8(name).substr(1));
        text = u"{$I 'd" + IntegerText(level + 1) + u"'}";
    });
    const TComponentRun run = CompileAndRun(component, u"{$I 'd1'}");
    EXPECT_EQ(run.Messages, (std::vector<std::string>{
                                "Compile Error: Include files nested more than 32 levels deep "
                                "at file \"d33\" [line: 1, column: 5, file: d32]"}));
}

// Symbols the host defines are there before the first line, for {$IFDEF},
// {$IF Defined()} and Defined() alike; the text may undefine them.
TEST_F(tvsDirectives, ConfiguredConditionals)
{
    TtvsScriptComponent component;
    component.Config().Conditionals() = {u"FromHost"};
    const TComponentRun run =
        CompileAndRun(component, u"{$IFDEF FROMHOST}PrintLn('ifdef');{$ENDIF}"
                                 u"{$IF Defined('fromhost')}PrintLn('if');{$ENDIF}"
                                 u"PrintLn(Defined('FromHost'));"
                                 u"{$UNDEF FromHost}{$IFNDEF FromHost}PrintLn('gone');{$ENDIF}");
    EXPECT_TRUE(run.Messages.empty());
    EXPECT_EQ(run.Output, "ifdef\r\nif\r\nFalse\r\ngone\r\n");
    // The configuration itself is not changed by what a text undefines.
    EXPECT_EQ(component.Config().Conditionals(), (std::vector<std::u16string>{u"FromHost"}));
}

// {$FILTER} passes the included file through the configured filter, which
// turns a page fragment into script.
TEST_F(tvsDirectives, FilterIncludesThroughTheConfiguredFilter)
{
    Write("first/part.dsp", "<b><?pas Print(1 + 1); ?></b>");
    TtvsHtmlFilter filter;
    TtvsScriptComponent component;
    component.Config().ScriptPaths() = {Folder("first")};
    component.Config().SetFilter(&filter);
    const TComponentRun run = CompileAndRun(component, u"<?pas {$F 'part.dsp'} ?>");
    EXPECT_TRUE(run.Messages.empty());
    EXPECT_EQ(run.Output, "<b>2</b>\r\n");
}

// The compile file system decides what the search can see.
TEST_F(tvsDirectives, IncludesGoThroughTheCompileFileSystem)
{
    Write("first/a.inc", "PrintLn('inside');");
    Write("second/b.inc", "PrintLn('outside');");
    TtvsScriptComponent component;
    component.Config().ScriptPaths() = {Folder("first"), Folder("second")};
    component.Config().SetCompileFileSystem(
        std::make_shared<TtvsConfinedFileSystemLink>(Folder("first")));
    EXPECT_EQ(CompileAndRun(component, u"{$I 'a.inc'}").Output, "inside\r\n");
    EXPECT_EQ(CompileAndRun(component, u"{$I 'b.inc'}").Messages,
              (std::vector<std::string>{"Compile Error: Couldn't find file \"b.inc\" on input "
                                        "paths [line: 1, column: 5]"}));

    // Copying a configuration takes its file system along.
    TtvsConfiguration copy;
    copy.Assign(component.Config());
    EXPECT_EQ(copy.CompileFileSystem(), component.Config().CompileFileSystem());
}

// Every compilation starts from the configured state: what one text
// defines or switches off does not reach the next.
TEST_F(tvsDirectives, NothingCarriesOverBetweenCompilations)
{
    TtvsScriptComponent component;
    const TComponentRun first = CompileAndRun(component, u"{$DEFINE X}{$HINTS OFF}{$WARNINGS OFF}");
    EXPECT_TRUE(first.Messages.empty());
    const TComponentRun second =
        CompileAndRun(component, u"{$IFDEF X}PrintLn('kept');{$ENDIF}{$HINT 'h'}{$WARNING 'w'}");
    EXPECT_EQ(second.Messages, (std::vector<std::string>{"Hint: h [line: 1, column: 37]",
                                                         "Warning: w [line: 1, column: 48]"}));
    EXPECT_EQ(second.Output, "");
}
