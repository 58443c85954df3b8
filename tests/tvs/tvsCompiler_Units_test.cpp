// Units seen from a host: units it answers through OnNeedUnit (as source
// or as a unit of its own), the search of the script paths, and what stays
// apart between a unit and the text that uses it. The language side is
// tested as scripts under tests/scripts/units.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tvsComp.h"
#include "tvsComponentRun.h"
#include "tvsExprs.h"
#include "tvsGuardian.h"
#include "tvsUnitSymbols.h"

namespace {

// A unit of the host's own, visible only to texts that use it.
class TAnswerUnit final : public TtvsEmptyUnit {
public:
    TAnswerUnit() : TtvsEmptyUnit(u"Answers") {}
    bool UsedImplicitly() const override { return false; }

protected:
    void AddUnitSymbols(TSymbolTable& table) override
    {
        table.AddSymbol(new TConstSymbol(u"TheAnswer", FInteger, Variant(int64_t{42})));
    }

public:
    TTypeSymbol* FInteger = nullptr;
};

} // namespace

TEST(tvsUnits, OnNeedUnitAnswersSourceOrUnit)
{
    TtvsScriptComponent component;
    TAnswerUnit answers;
    answers.FInteger = component.Config().SystemTable().TypInteger();
    std::vector<std::u16string> asked;
    component.SetOnNeedUnit([&](const std::u16string& name, std::u16string& source) -> ItvsUnit* {
        asked.push_back(name);
        if (name == u"Answers")
            return &answers;
        if (name == u"Greetings")
            source = u"unit Greetings; interface const Hello = 'hello'; implementation end.";
        return nullptr;
    });
    const TComponentRun run = CompileAndRun(
        component, u"uses Greetings, Answers; PrintLn(Hello); PrintLn(Answers.TheAnswer);");
    EXPECT_TRUE(run.Messages.empty());
    EXPECT_EQ(run.Output, "hello\r\n42\r\n");
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"Greetings", u"Answers"}));

    // Without the uses clause the host's unit stays out of sight.
    const TComponentRun hidden = CompileAndRun(component, u"PrintLn(TheAnswer);");
    EXPECT_EQ(hidden.Messages, (std::vector<std::string>{
                                   "Syntax Error: Unknown name \"TheAnswer\" [line: 1, column: 9]"}));
}

// A unit file starts with no conditional symbols of its own, and what it
// defines does not reach the text that uses it.
TEST(tvsUnits, ConditionalSymbolsStayInTheirText)
{
    TtvsScriptComponent component;
    component.Config().Conditionals() = {u"CONFIGURED"};
    component.SetOnNeedUnit([](const std::u16string&, std::u16string& source) -> ItvsUnit* {
        source = u"unit U; interface {$DEFINE FROM_UNIT}\n"
                 u"{$IFDEF CONFIGURED} const Seen = 'configured'; {$ELSE} const Seen = 'own'; "
                 u"{$ENDIF}\nimplementation end.";
        return nullptr;
    });
    const TComponentRun run = CompileAndRun(
        component,
        u"uses U; PrintLn(Seen); {$IFDEF FROM_UNIT} PrintLn('leaked'); {$ENDIF}"
        u"{$IFDEF CONFIGURED} PrintLn('main'); {$ENDIF}");
    EXPECT_TRUE(run.Messages.empty());
    EXPECT_EQ(run.Output, "own\r\nmain\r\n");
}

// Each compilation loads its units afresh: a changed answer is seen.
TEST(tvsUnits, NothingCarriesOverBetweenCompilations)
{
    TtvsScriptComponent component;
    std::u16string text = u"unit U; interface const V = 1; implementation end.";
    component.SetOnNeedUnit([&text](const std::u16string&, std::u16string& source) -> ItvsUnit* {
        source = text;
        return nullptr;
    });
    EXPECT_EQ(CompileAndRun(component, u"uses U; PrintLn(V);").Output, "1\r\n");
    text = u"unit U; interface const V = 2; implementation end.";
    EXPECT_EQ(CompileAndRun(component, u"uses U; PrintLn(V);").Output, "2\r\n");
    EXPECT_EQ(CompileAndRun(component, u"PrintLn(1);").Output, "1\r\n");
}

// With the context map on, the program, its routines and included files,
// and each unit with its sections become contexts of their own.
TEST(tvsUnits, ContextMapFollowsTextsAndSections)
{
    TtvsScriptComponent component;
    TCompilerOptions options = DefaultCompilerOptions;
    options.Include(TCompilerOption::coContextMap);
    component.Config().SetCompilerOptions(options);
    component.SetOnInclude([](const std::u16string&, std::u16string& text) {
        text = u"const C = 1;";
    });
    component.SetOnNeedUnit([](const std::u16string&, std::u16string& source) -> ItvsUnit* {
        source = u"unit U;\ninterface\nprocedure P;\nimplementation\n"
                 u"procedure P; begin end;\nend.";
        return nullptr;
    });
    const TRefPtr<TtvsMainProgram> prog =
        component.Compile(u"uses U;\n{$I 'c.inc'}\nprocedure Q;\nbegin\nend;\nbegin Q;\nend;");
    ASSERT_FALSE(prog->Messages().HasErrors());
    // Lines compiled: the main text's and the unit's.
    EXPECT_EQ(prog->LineCount(), 13);
    const TtvsSourceContextMap& map = prog->SourceContextMap();
    EXPECT_EQ(map.Current(), nullptr);
    ASSERT_EQ(map.Count(), 2);
    const TtvsSourceContext& unit = map.Context(1);
    EXPECT_EQ(unit.Token(), TTokenType::ttUNIT);
    ASSERT_EQ(unit.SubContextCount(), 2);
    EXPECT_EQ(unit.SubContext(0).Token(), TTokenType::ttINTERFACE);
    EXPECT_EQ(unit.SubContext(0).StartPos().Line, 2);
    const TtvsSourceContext& implementation = unit.SubContext(1);
    EXPECT_EQ(implementation.Token(), TTokenType::ttIMPLEMENTATION);
    ASSERT_EQ(implementation.SubContextCount(), 1);
    EXPECT_EQ(implementation.SubContext(0).Token(), TTokenType::ttPROCEDURE);
    EXPECT_EQ(implementation.SubContext(0).StartPos().Line, 5);

    const TtvsSourceContext& program = map.Context(0);
    EXPECT_EQ(program.Token(), TTokenType::ttPROGRAM);
    ASSERT_EQ(program.SubContextCount(), 3);
    EXPECT_EQ(program.SubContext(0).Token(), TTokenType::ttSWITCH);
    EXPECT_EQ(program.SubContext(0).StartPos().Line, 2);
    EXPECT_EQ(program.SubContext(1).Token(), TTokenType::ttPROCEDURE);
    EXPECT_EQ(program.SubContext(1).StartPos().Line, 3);
    EXPECT_EQ(program.SubContext(1).EndPos().Line, 5);
    const TtvsSourceContext& block = program.SubContext(2);
    EXPECT_EQ(block.Token(), TTokenType::ttBEGIN);
    EXPECT_EQ(block.StartPos().Line, 6);
    EXPECT_EQ(block.EndPos().Line, 7);
}

// Without the options nothing is recorded.
TEST(tvsUnits, DictionaryAndMapOnlyWhenAsked)
{
    TtvsScriptComponent component;
    const TRefPtr<TtvsMainProgram> prog = component.Compile(u"var x := 1; PrintLn(x);");
    EXPECT_EQ(prog->SymbolDictionary().Count(), 0);
    EXPECT_EQ(prog->SourceContextMap().Count(), 0);
}

// A chain of units, each using the next, is read on the native stack: too
// long a chain stops compiling instead of overflowing it.
TEST(tvsUnits, LongChainsOfUnitsAreRefused)
{
    TtvsScriptComponent component;
    component.SetOnNeedUnit([](const std::u16string& name, std::u16string& source) -> ItvsUnit* {
        const int n = std::stoi(TextToUTF8(name.substr(1)));
        source = u"unit " + name + u"; interface uses U" + DecodeText(std::to_string(n + 1))
                 + u"; implementation end.";
        return nullptr;
    });
    const TComponentRun run = CompileAndRun(component, u"uses U0;");
    ASSERT_EQ(run.Messages.size(), 1u);
    EXPECT_EQ(run.Messages[0],
              "Syntax Error: Nesting too deep (more than 256 levels) [line: 1, column: 27, file: U255]");
}
