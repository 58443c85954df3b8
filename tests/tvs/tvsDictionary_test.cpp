// The symbol dictionary and the source context map as tools read them.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tvsDictionary.h"
#include "tvsSymbols.h"

namespace {

const TSourceFile MainFile(MainModuleName, u"");
const TSourceFile IncFile(u"a.inc", u"");

// Each position keeps the file's address, so the files are namespace-level constants that stay
// alive for the whole test run; MainFile is the default.
TScriptPos At(int line, int col, const TSourceFile& file = MainFile)
{
    return TScriptPos(&file, line, col);
}

} // namespace

// Base types and nil are never listed; a position without a line gives the
// symbol its list and nothing else.
TEST(tvsDictionary, AddSkipsWhatNamesNothing)
{
    TtvsSymbolDictionary dict;
    TBaseIntegerSymbol integer;
    TDataSymbol x(u"x", &integer);
    // A base type and a null symbol are both ignored, so the count stays at zero.
    dict.Add(&integer, At(1, 1), suReference);
    dict.Add(nullptr, At(1, 1), suReference);
    EXPECT_EQ(dict.Count(), 0);
    dict.Add(&x, TScriptPos(&MainFile, 0, 0), suDeclaration);
    dict.Add(&x, TScriptPos(), suDeclaration);
    ASSERT_NE(dict.FindSymbolPosList(&x), nullptr);
    EXPECT_EQ(dict.FindSymbolPosList(&x)->Count(), 0);
    dict.Add(&x, At(2, 5), suDeclaration);
    dict.Add(&x, At(3, 1), suRead | suWrite);
    // The usage was added with read and write flags together, yet a lookup on the write flag alone
    // finds it.
    EXPECT_EQ(dict.FindSymbolUsage(&x, suWrite)->ScriptPos.Line, 3);
    EXPECT_EQ(dict.FindSymbolUsage(&x, suImplementation), nullptr);
}

// Forgetting a routine forgets its parameters; a position can move to
// another symbol with its usages.
TEST(tvsDictionary, RemoveAndReplace)
{
    TtvsSymbolDictionary dict;
    TBaseIntegerSymbol integer;
    auto* func = new TSourceFuncSymbol(u"F", TRoutineKind::fkProcedure, 1);
    std::unique_ptr<TFuncSymbol> owner(func);
    auto* param = new TParamSymbol(u"a", &integer);
    func->AddParam(param);
    TDataSymbol other(u"b", &integer);
    dict.Add(func, At(1, 11), suDeclaration);
    dict.Add(param, At(1, 13), suDeclaration);
    dict.Add(&other, At(2, 1), suRead);
    // Removing the routine also drops its parameter's list, so only other's list remains, giving a
    // count of one.
    dict.Remove(func);
    EXPECT_EQ(dict.FindSymbolPosList(func), nullptr);
    EXPECT_EQ(dict.FindSymbolPosList(param), nullptr);
    EXPECT_EQ(dict.Count(), 1);

    TDataSymbol moved(u"c", &integer);
    // The usage at 2:1 moves from other to moved; other keeps an empty list rather than losing it.
    dict.ReplaceSymbolAt(&other, &moved, At(2, 1));
    EXPECT_EQ(dict.FindSymbolPosList(&other)->Count(), 0);
    ASSERT_NE(dict.FindSymbolUsage(&moved, suRead), nullptr);
    // other has no usage at 9:9 after the move, so the replacement throws.
    EXPECT_THROW(dict.ReplaceSymbolAt(&other, &moved, At(9, 9)), EAssertionFailed);
}

// One line per position: by name regardless of case, then by the symbol's
// declaration, then by position with the main text first.
TEST(tvsDictionary, ListingIsSorted)
{
    TtvsSymbolDictionary dict;
    TBaseIntegerSymbol integer;
    TDataSymbol lower(u"b", &integer);
    TDataSymbol upper(u"A", &integer);
    TConstSymbol inInclude(u"A", &integer, Variant(int64_t{1}));
    dict.Add(&lower, At(5, 1), suRead);
    dict.Add(&lower, At(1, 5), suDeclaration);
    dict.Add(&inInclude, At(1, 7, IncFile), suDeclaration);
    dict.Add(&upper, At(4, 2), suWrite);
    dict.Add(&upper, At(3, 5), suDeclaration);
    dict.Add(&inInclude, At(6, 1), suRead);
    // Both "A" symbols sort before "b". The variable's declaration at main.pas:3:5 ranks before
    // the constant's at a.inc:1:7, so the variable's lines come first. Within the constant, its
    // read in main.pas precedes its declaration in a.inc.
    const std::vector<std::u16string> expected = {
        u"A variable declaration main.pas:3:5", u"A variable write main.pas:4:2",
        u"A constant read main.pas:6:1",        u"A constant declaration a.inc:1:7",
        u"b variable declaration main.pas:1:5", u"b variable read main.pas:5:1",
    };
    EXPECT_EQ(SymbolDictionaryLines(dict, u"main.pas"), expected);
}

TEST(tvsSourceContextMap, ContextsNestAndCloseByToken)
{
    TtvsSourceContextMap map;
    map.OpenContext(At(1, 1), nullptr, TTokenType::ttPROGRAM);
    map.OpenContext(At(2, 1), nullptr, TTokenType::ttBEGIN);
    // Another token leaves the context open.
    map.CloseContext(At(3, 1), TTokenType::ttPROCEDURE);
    EXPECT_EQ(map.Current()->Token(), TTokenType::ttBEGIN);
    map.CloseContext(At(4, 1), TTokenType::ttBEGIN);
    EXPECT_EQ(map.Current()->Token(), TTokenType::ttPROGRAM);
    // Suspending detaches the program context so the include can open a top-level one of its own.
    TtvsSourceContext* suspended = map.SuspendContext();
    EXPECT_EQ(map.Current(), nullptr);
    map.OpenContext(At(1, 1, IncFile), nullptr, TTokenType::ttUNIT);
    // Resuming throws while the unit context is still open, and works once it is closed.
    EXPECT_THROW(map.ResumeContext(suspended), EAssertionFailed);
    map.CloseAllContexts(At(2, 1, IncFile));
    map.ResumeContext(suspended);
    map.CloseAllContexts(At(9, 1));
    // The program and the unit are the two top-level contexts, and begin is nested under the
    // program.
    ASSERT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Context(0).SubContextCount(), 1);
    EXPECT_EQ(map.Context(0).SubContext(0).EndPos().Line, 4);
    EXPECT_EQ(map.Context(0).EndPos().Line, 9);
    EXPECT_EQ(map.Context(1).Token(), TTokenType::ttUNIT);
}
