/*
 * Tests the tokenizer that the Pascal rules create, through a fixture that holds the rules, one
 * message list, the main source and the tokenizer. Begin makes a fresh source and tokenizer and
 * must come before any use of Tok; Rest then drains the remaining tokens as "line:column type
 * text" pieces, the form most expectations compare. Queries such as HasToken, IsToken and Accept
 * load the next token on demand, which is why HotPos moves only after one of them. The tests drive
 * the hooks set on the tokenizer, an end-of-source callback, a switch handler and a switch
 * processor, to check includes, injected tokens, tolerant reading and compiler switches.
 */
#include "tvsTokenizer.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tvsPascalTokenizer.h"

namespace {

using enum TTokenType;

std::string Utf8(std::u16string_view s)
{
    std::string out;
    for (char16_t c : s)
        out += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    return out;
}

// A tokenizer over one main text, with the language's rules.
class tvsTokenizer : public testing::Test {
protected:
    void Begin(std::u16string code)
    {
        // Makes a new source and tokenizer each time on the fixture's message list, which is not
        // reset here; a test that needs a clean count clears the list itself.
        FMain = std::make_unique<TSourceFile>(MainModuleName, std::move(code));
        Tok = FRules.CreateTokenizer(Msgs);
        Tok->BeginSource(FMain.get());
    }

    // The remaining tokens as TokenDebugText, joined by " | ".
    std::u16string Rest()
    {
        std::u16string out;
        // The cap of 1000 keeps a tokenizer that never runs out from hanging the test.
        for (int i = 0; i < 1000 && Tok->HasToken(); ++i) {
            if (!out.empty())
                out += u" | ";
            out += TokenDebugText(Tok->CurrentToken());
            Tok->Discard();
        }
        return out;
    }

    const TSourceFile* Main() const { return FMain.get(); }

    TPascalTokenizerStateRules FRules;
    TtvsCompileMessageList Msgs;
    std::unique_ptr<TSourceFile> FMain;
    // Members are destroyed in reverse order, so Tok goes before the source and message list it
    // was given.
    std::unique_ptr<TTokenizer> Tok;
};

} // namespace

TEST_F(tvsTokenizer, TokenTypeTexts)
{
    // There are 131 token types, and the sample takes ttNone and kinds spread over the list. The
    // display text is the source spelling for symbols and the upper-case word otherwise, and it is
    // empty for ttNone.
    EXPECT_EQ(TokenTypeCount, 131);
    const struct {
        TTokenType type;
        std::u16string_view display;
        std::u16string_view name;
    } cases[] = {
        {ttNone, u"", u"ttNone"},
        {ttStrVal, u"StrVal", u"ttStrVal"},
        {ttSWITCH, u"SWITCH", u"ttSWITCH"},
        {ttSET, u"SET", u"ttSET"},
        {ttDOTDOT, u"..", u"ttDOTDOT"},
        {ttIMPLEMENTATION, u"IMPLEMENTATION", u"ttIMPLEMENTATION"},
        {ttSAR, u"SAR", u"ttSAR"},
        {ttPLUS, u"+", u"ttPLUS"},
        {ttCRIGHT, u"}", u"ttCRIGHT"},
        {ttDEFAULT, u"DEFAULT", u"ttDEFAULT"},
        {ttFASTCALL, u"FASTCALL", u"ttFASTCALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        EXPECT_EQ(TokenDisplayString(c.type), c.display);
        EXPECT_EQ(TokenTypeName(c.type), c.name);
    }
}

TEST_F(tvsTokenizer, TokenTypeSets)
{
    constexpr TTokenTypes set{ttNone, ttOF, ttFASTCALL};
    EXPECT_TRUE(set.Contains(ttNone));
    EXPECT_TRUE(set.Contains(ttOF));
    EXPECT_TRUE(set.Contains(ttFASTCALL));
    EXPECT_FALSE(set.Contains(ttDOTDOT));
    EXPECT_FALSE(set.Contains(ttTRY));
    // One bit per type: 131 bits round up to 17 bytes.
    EXPECT_EQ(sizeof(TTokenTypes), 17u);
}

TEST_F(tvsTokenizer, NamesAcceptNonReservedKeywords)
{
    // Identifiers and keywords that are not reserved count as names, and so does "&begin" with its
    // escape; reserved words, literals and symbols do not.
    const struct {
        std::u16string code;
        bool isName;
    } cases[] = {
        {u"abc", true},    {u"Read", true},     {u"to", true},     {u"default", true},
        {u"set", true},    {u"fastcall", true}, {u"&begin", true}, {u"begin", false},
        {u"Array", false}, {u"'x'", false},     {u"5", false},     {u";", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.code));
        Begin(c.code);
        EXPECT_EQ(Tok->IsName(), c.isName);
    }
}

TEST_F(tvsTokenizer, HotPosFollowsQueries)
{
    Begin(u"a\n  b c");
    EXPECT_EQ(Tok->HotPos(), TScriptPos(Main(), 0, 0));
    EXPECT_TRUE(Tok->HasToken());
    EXPECT_EQ(Tok->HotPos(), TScriptPos(Main(), 1, 1));
    EXPECT_TRUE(Tok->Accept(ttNAME));
    // The current token is gone: the next query loads "b".
    EXPECT_FALSE(Tok->IsToken(ttSEMI));
    EXPECT_EQ(Tok->HotPos(), TScriptPos(Main(), 2, 3));
    EXPECT_EQ(Tok->IsAnyToken({ttNAME, ttIntVal}), ttNAME);
    // AcceptAny with no match returns ttNone and leaves "b" current for the next call.
    EXPECT_EQ(Tok->AcceptAny({ttIntVal}), ttNone);
    EXPECT_EQ(Tok->AcceptAny({ttNAME}), ttNAME);
    EXPECT_TRUE(Tok->IsName());
    EXPECT_EQ(Tok->HotPos(), TScriptPos(Main(), 2, 5));
    EXPECT_EQ(Tok->CurrentToken().Text, u"c");
    // The next character to read is the CR appended to the text.
    EXPECT_EQ(Tok->CurPos(), TScriptPos(Main(), 2, 6));
    Tok->Discard();
    EXPECT_FALSE(Tok->HasToken());
}

TEST_F(tvsTokenizer, InjectedTokensComeFirst)
{
    Begin(u"a b");
    ASSERT_TRUE(Tok->IsToken(ttNAME));
    const TScriptPos at(Main(), 7, 8);
    // The injected string goes in front of the current token with the given position, and "a"
    // still follows it.
    Tok->InjectString(at, u"injected");
    EXPECT_EQ(Tok->CurrentToken().TokenType, ttStrVal);
    EXPECT_EQ(Tok->CurrentToken().ScriptPos, at);
    EXPECT_EQ(Utf8(Rest()), "7:8 ttStrVal 'injected' | 1:1 ttNAME a | 1:3 ttNAME b");

    Begin(u"x");
    // With nothing loaded there is no position to take, so the injected ";" gets the empty one; it
    // is discarded, and the name injected after it comes before "x".
    Tok->InjectToken(ttSEMI); // no current token yet
    EXPECT_EQ(Tok->CurrentToken().ScriptPos, TScriptPos());
    Tok->Discard();
    Tok->InjectName(at, u"n");
    EXPECT_EQ(Utf8(Rest()), "7:8 ttNAME n | 1:1 ttNAME x");
}

TEST_F(tvsTokenizer, IncludedSourceIsReadInPlace)
{
    const TSourceFile inc(u"inc.pas", u"i1 i2");
    const TSourceFile* ended = nullptr;
    Begin(u"a b c");
    Tok->SetOnEndSourceFile([&ended](const TSourceFile* f) { ended = f; });
    ASSERT_TRUE(Tok->Accept(ttNAME));
    // Starting a source while another runs nests it at depth 1, and the position stays 0:0 until a
    // token of inc.pas is loaded.
    Tok->BeginSource(&inc);
    EXPECT_EQ(Tok->IncludeDepth(), 1u);
    EXPECT_EQ(Tok->HotPos(), TScriptPos(&inc, 0, 0));
    ASSERT_TRUE(Tok->IsToken(ttNAME));
    EXPECT_EQ(Tok->CurrentToken().ScriptPos, TScriptPos(&inc, 1, 1));
    Tok->Discard();
    // After i2 the included text ends, the callback gets inc, and the main text goes on with b
    // without any message.
    EXPECT_EQ(Utf8(Rest()), "1:4 ttNAME i2 | 1:3 ttNAME b | 1:5 ttNAME c");
    EXPECT_EQ(ended, &inc);
    EXPECT_EQ(Tok->IncludeDepth(), 0u);
    EXPECT_EQ(Msgs.Count(), 0);

    // The main text ends: the tokenizer is cleared.
    Tok->EndSource();
    EXPECT_EQ(Tok->CurPos(), TScriptPos());
    EXPECT_FALSE(Tok->HasToken());
}

// A literal or comment an included text leaves open ends with that text:
// it is reported there, and the including text reads on as written.
TEST_F(tvsTokenizer, WhatAnIncludeLeavesOpenEndsWithIt)
{
    const struct {
        std::u16string_view include;
        std::string tokens;
        std::string message;
    } cases[] = {
        {u"i \"abc", "1:1 ttNAME i | 1:3 ttSEMI ; | 1:5 ttNAME y",
         "Syntax Error: End of string constant not found (end of file) "
         "[line: 2, column: 1, file: inc.pas]"},
        {u"i\r\n { abc", "1:1 ttNAME i | 1:3 ttSEMI ; | 1:5 ttNAME y",
         "Syntax Error: End of comment not found (end of file) "
         "[line: 2, column: 2, file: inc.pas]"},
        {u"i (* x *", "1:1 ttNAME i | 1:3 ttSEMI ; | 1:5 ttNAME y",
         "Syntax Error: End of comment not found (end of file) "
         "[line: 1, column: 3, file: inc.pas]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.include));
        const TSourceFile inc(u"inc.pas", std::u16string(c.include));
        Msgs.Clear();
        Begin(u"x ; y");
        ASSERT_TRUE(Tok->Accept(ttNAME));
        Tok->BeginSource(&inc);
        EXPECT_EQ(Utf8(Rest()), c.tokens);
        ASSERT_EQ(Msgs.Count(), 1);
        EXPECT_EQ(Utf8(Msgs.GetMsg(0).FormattedText()), c.message);
    }
}

// Skipped conditional parts are read tolerantly: whatever cannot be read
// is dropped without a message, and the tokens around it still come.
TEST_F(tvsTokenizer, TolerantReadingDropsWhatCannotBeRead)
{
    const struct {
        std::u16string_view code;
        std::string tokens;
    } cases[] = {
        {u"a ! b", "1:1 ttNAME a | 1:5 ttNAME b"},
        {u"a +! b", "1:1 ttNAME a | 1:6 ttNAME b"},
        {u"it's here\r\nb", "2:1 ttNAME b"},
        {u"1e x 12q $G #70000 #$FFFFF 99999999999999999999 b",
         "1:4 ttNAME x | 1:8 ttNAME q | 1:11 ttNAME G | 1:13 ttStrVal #0 | 1:20 ttStrVal #0 | "
         "1:28 ttIntVal 0 | 1:49 ttNAME b"},
        {u"{$ x} b", "1:4 ttNAME x | 1:5 ttCRIGHT } | 1:7 ttNAME b"},
        {u"a { never closed", "1:1 ttNAME a"},
        {u"a \"never closed", "1:1 ttNAME a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.code));
        Begin(std::u16string(c.code));
        // Tolerance is set after Begin, on the new tokenizer.
        Tok->SetTolerant(true);
        EXPECT_EQ(Utf8(Rest()), c.tokens);
        EXPECT_EQ(Msgs.Count(), 0);
    }
}

// An unknown switch: the handler reads and drops the rest through the same
// tokenizer, and reading goes on after the "}".
TEST_F(tvsTokenizer, SwitchHandlerMayReadTheRestOfTheSwitch)
{
    Begin(u"a {$FOO x 'y' 3} b");
    std::vector<std::u16string> seen;
    // The name arrives upper-cased, as define becomes DEFINE in the second run. For DEFINE the
    // handler returns true and the switch token stays. For anything else it reports at HotPos, the
    // name at column 5, and reads through the "}" so nothing of the switch remains.
    Tok->SetSwitchHandler([this, &seen](const std::u16string& name) {
        seen.push_back(name);
        if (name == u"DEFINE")
            return true;
        Msgs.AddSyntaxError(Tok->HotPos(), u"Compiler switch \"%s\" unknown", {name});
        // At most 100 tokens, so a switch without "}" cannot loop forever.
        for (int i = 0; i < 100 && Tok->HasToken(); ++i) {
            const bool end = Tok->CurrentToken().TokenType == ttCRIGHT;
            Tok->Discard();
            if (end)
                break;
        }
        return false;
    });
    EXPECT_EQ(Utf8(Rest()), "1:1 ttNAME a | 1:18 ttNAME b");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], u"FOO");
    ASSERT_EQ(Msgs.Count(), 1);
    EXPECT_EQ(Utf8(Msgs.GetMsg(0).FormattedText()),
              "Syntax Error: Compiler switch \"FOO\" unknown [line: 1, column: 5]");

    Begin(u"{$define X} b");
    EXPECT_EQ(Utf8(Rest()), "1:3 ttSWITCH DEFINE | 1:10 ttNAME X | 1:11 ttCRIGHT } | "
                            "1:13 ttNAME b");
}

// The processor carries a known switch out: it may leave no token, leave a
// token of its own, or start reading an included source.
TEST_F(tvsTokenizer, SwitchProcessorDecidesWhatStays)
{
    const TSourceFile inc(u"inc.pas", u"i");
    auto conditionals = std::make_shared<TConditionalSymbols>();
    Begin(u"a {$DEFINE X} {$I %LINE%} {$I 'inc.pas'} b");
    Tok->SetConditionals(conditionals);
    Tok->SetSwitchHandler([](const std::u16string&) { return true; });
    // The processor starts with the switch token current and the name's position in HotPos. DEFINE
    // adds X to the shared symbols and returns true, and neither the switch nor its ";" shows in
    // the output. %LINE% injects a string at the name's position, 1:17, and returns false so the
    // string stays. The include reads the file name and "}", then starts inc.pas, whose i comes
    // before b.
    Tok->SetSwitchProcessor([this, &inc](const std::u16string& name) {
        const TScriptPos directive = Tok->HotPos();
        Tok->Discard(); // the switch token
        if (name == u"DEFINE") {
            if (Tok->IsToken(ttNAME)) {
                Tok->Conditionals()->Add(Tok->CurrentToken().Text);
                Tok->Discard();
            }
            // The "}" becomes a ";" that goes with the switch.
            if (Tok->IsToken(ttCRIGHT))
                Tok->CurrentToken().TokenType = ttSEMI;
            return true;
        }
        if (Tok->Accept(ttPERCENT)) {
            Tok->Accept(ttNAME);
            Tok->Accept(ttPERCENT);
            Tok->Accept(ttCRIGHT);
            Tok->InjectString(directive, u"LINE");
            return false;
        }
        Tok->Accept(ttStrVal);
        Tok->Accept(ttCRIGHT);
        Tok->BeginSource(&inc);
        return true;
    });
    EXPECT_EQ(Utf8(Rest()), "1:1 ttNAME a | 1:17 ttStrVal 'LINE' | 1:1 ttNAME i | 1:42 ttNAME b");
    // The symbol added as X is found as x.
    EXPECT_TRUE(conditionals->Contains(u"x"));
    EXPECT_EQ(Msgs.Count(), 0);
}

TEST_F(tvsTokenizer, AbortingErrorLeavesTheListFailed)
{
    Begin(u"a ! b");
    EXPECT_TRUE(Tok->Accept(ttNAME));
    // Without tolerance "!" stops reading: the error goes to Msgs, the exception propagates, and
    // no token is left.
    EXPECT_THROW(Tok->HasToken(), ECompileError);
    EXPECT_TRUE(Msgs.HasErrors());
    EXPECT_EQ(Tok->GetToken(), nullptr);
}

TEST_F(tvsTokenizer, ConditionalSymbolsIgnoreCase)
{
    TConditionalSymbols symbols;
    // Adding DEBUG after Debug makes no second name, and case is ignored beyond ASCII too, as Ä
    // and ä show; Remove ignores case the same way.
    symbols.Add(u"Debug");
    symbols.Add(u"\u00c4nderung");
    symbols.Add(u"DEBUG");
    EXPECT_EQ(symbols.Names().size(), 2u);
    EXPECT_TRUE(symbols.Contains(u"debug"));
    EXPECT_TRUE(symbols.Contains(u"\u00e4NDERUNG"));
    symbols.Remove(u"dEbUg");
    EXPECT_FALSE(symbols.Contains(u"Debug"));
}
