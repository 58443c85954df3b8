/*
 * Reads and acts on compiler switches written as {$NAME ...} inside script text. Install hooks the
 * directives into a tokenizer: HandleSwitch decides whether a switch name is accepted, and
 * ProcessSwitch acts on it, sending each kind to its reader and ending with EndSwitch, which turns
 * the closing brace into a semicolon. Conditional parts share the tokenizer's conditional stack,
 * and a false part is passed over by Skip, which counts nested conditionals while switch
 * processing is turned off. An include starts a new source in the tokenizer and opens a compiler
 * context, which the end-of-source callback set in Install closes again.
 */
#include "tvsCompiler_Directives.h"

#include <array>
#include <ctime>

#include "tvsComp.h"
#include "tvsCompilerMessages.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsMagicExprs.h"
#include "tvsSymbols.h"
#include "tvsUnitSymbols.h"
#include "tvsUtils.h"

namespace {

using enum TTokenType;


// A chain of includes deeper than this is surely a mistake, and each level
// keeps a whole text in memory.
constexpr int MaxIncludeDepth = 32;

// Returned for the FUNCTION item when no function is being compiled.
constexpr char16_t MainFunctionName[] = u"*Main*";

// The switch names in the order of TSwitch.
constexpr std::array<std::u16string_view, 18> SwitchNames = {
    u"INCLUDE", u"I",     u"INCLUDE_ONCE", u"FILTER",   u"F",     u"DEFINE",
    u"UNDEF",   u"IFDEF", u"IFNDEF",       u"IF",       u"ENDIF", u"ELSE",
    u"HINT",    u"HINTS", u"WARNING",      u"WARNINGS", u"ERROR", u"FATAL",
};

// Keeps only the last two decimal digits, zero-padded: 7 gives "07" and 2024 gives "24".
std::u16string TwoDigits(int value)
{
    std::u16string text;
    text += static_cast<char16_t>(u'0' + value / 10 % 10);
    text += static_cast<char16_t>(u'0' + value % 10);
    return text;
}

// Fills a zero-initialized tm from the current time with the reentrant localtime_r, for the DATE
// and TIME items.
std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

} // namespace

// Values 0 to 17 must stay in the same order as SwitchNames, because SwitchOf turns an index
// straight into a value; Unknown comes one past the last name.
enum class TtvsCompiler::TDirectives::TSwitch : int {
    Include,
    I,
    IncludeOnce,
    Filter,
    F,
    Define,
    Undef,
    IfDef,
    IfNDef,
    If,
    EndIf,
    Else,
    Hint,
    Hints,
    Warning,
    Warnings,
    Error,
    Fatal,
    Unknown,
};

// Which directive ended a skip at nesting depth zero.
enum class TtvsCompiler::TDirectives::TSkipEnd : int { AtElse, AtEndIf };

// A linear, exact comparison, so the caller must pass the name already in upper case: "IFDEF" is
// at index 7 and gives IfDef, while "IfDef" gives Unknown.
TtvsCompiler::TDirectives::TSwitch
TtvsCompiler::TDirectives::SwitchOf(std::u16string_view upperName)
{
    for (size_t i = 0; i < SwitchNames.size(); ++i)
        if (SwitchNames[i] == upperName)
            return static_cast<TSwitch>(i);
    return TSwitch::Unknown;
}

// While a conditional part is skipped, nested switches arrive as plain
// tokens and whatever text the part holds is read without complaint. Both
// end with the skip, however it ends.
class TtvsCompiler::TDirectives::TSkipScope final {
public:
    // The current processor is kept so it can be put back when the skip ends.
    explicit TSkipScope(TTokenizer& tok) : FTok(tok), FProcessor(tok.SwitchProcessor())
    {
        FTok.SetSwitchProcessor(nullptr);
        FTok.SetTolerant(true);
    }
    // Runs even when the skip leaves by an abort, so the tokenizer never stays tolerant or without
    // its processor.
    ~TSkipScope()
    {
        FTok.SetTolerant(false);
        FTok.SetSwitchProcessor(std::move(FProcessor));
    }
    TSkipScope(const TSkipScope&) = delete;
    TSkipScope& operator=(const TSkipScope&) = delete;

private:
    TTokenizer& FTok;
    TSwitchProcessor FProcessor;
};

// Sets the flag to true for its lifetime and then restores the earlier value, so nested scopes and
// exceptions leave the flag as it was found.
class TtvsCompiler::TDirectives::TConditionScope final {
public:
    explicit TConditionScope(bool& flag) : FFlag(flag), FSaved(flag) { FFlag = true; }
    ~TConditionScope() { FFlag = FSaved; }
    TConditionScope(const TConditionScope&) = delete;
    TConditionScope& operator=(const TConditionScope&) = delete;

private:
    bool& FFlag;
    bool FSaved;
};

// The program-wide conditional symbols start from the names in the configuration.
TtvsCompiler::TDirectives::TDirectives(TtvsCompiler& compiler)
    : FCompiler(compiler)
    , FProgramConditionals(std::make_shared<TConditionalSymbols>())
    , FFileSystem(compiler.FConfig->AllocateCompileFileSystem())
{
    for (const std::u16string& name : compiler.FConfig->Conditionals())
        FProgramConditionals->Add(name);
}

TtvsCompiler::TDirectives::~TDirectives() = default;

TtvsCompileMessageList& TtvsCompiler::TDirectives::Msgs() const
{
    return FCompiler.Msgs();
}

// Both switch lambdas capture this and tok by reference, so the directives and the tokenizer must
// outlive the tokenizer's use of them.
void TtvsCompiler::TDirectives::Install(TTokenizer& tok,
                                        std::shared_ptr<TConditionalSymbols> conditionals)
{
    tok.SetConditionals(std::move(conditionals));
    tok.SetSwitchHandler(
        [this, &tok](const std::u16string& name) { return HandleSwitch(tok, name); });
    tok.SetSwitchProcessor(
        [this, &tok](const std::u16string& name) { return ProcessSwitch(tok, name); });
    tok.SetOnEndSourceFile([this](const TSourceFile* file) {
        int lines = 1;
        for (char16_t c : file->Code())
            lines += c == u'\n' ? 1 : 0;
        FCompiler.CloseContext(TScriptPos{file, lines, 1}, ttSWITCH);
    });
}

void TtvsCompiler::TDirectives::CheckConditionalsClosed(TTokenizer& tok)
{
    // Only the innermost open conditional is reported, at the position of its directive.
    if (!tok.ConditionalStack().empty())
        Msgs().AddSyntaxError(tok.ConditionalStack().back().ScriptPos, UnbalancedMsg);
}

std::optional<std::u16string>
TtvsCompiler::TDirectives::LoadSourceFromPaths(const std::u16string& name)
{
    return ::LoadSourceFromPaths(*FFileSystem, FCompiler.FConfig->ScriptPaths(), name);
}

// ---------------------------------------------------------------------------
// The two callbacks

bool TtvsCompiler::TDirectives::HandleSwitch(TTokenizer& tok, const std::u16string& name)
{
    // A skipped part may hold switches of other tools or of later versions.
    if (tok.Tolerant() || SwitchOf(name) != TSwitch::Unknown)
        return true;
    // After the message, tokens are dropped up to and including the closing brace, so the rest of
    // the unknown switch is not read as code.
    Msgs().AddSyntaxError(tok.HotPos(), SwitchUnknownMsg, {name});
    while (tok.HasToken()) {
        const bool end = tok.CurrentToken().TokenType == ttCRIGHT;
        tok.Discard();
        if (end)
            break;
    }
    return false;
}

bool TtvsCompiler::TDirectives::ProcessSwitch(TTokenizer& tok, const std::u16string& name)
{
    // Taken before the switch token is dropped, so messages point at the directive itself.
    const TScriptPos directivePos = tok.HotPos();
    const TSwitch kind = SwitchOf(name);
    tok.Discard();
    bool dropSwitch = true;
    switch (kind) {
    case TSwitch::Include:
    case TSwitch::I:
        // "{$I %LINE%}" and the like give a string in place of the switch instead of a file.
        if (tok.IsToken(ttPERCENT)) {
            IncludeItem(tok, directivePos);
            return false;
        }
        [[fallthrough]];
    case TSwitch::IncludeOnce:
    case TSwitch::Filter:
    case TSwitch::F:
        if (tok.IsToken(ttStrVal)) {
            // Include consumes the brace itself and begins the new source, so this path does not
            // reach EndSwitch.
            Include(tok, kind);
            return true;
        }
        // What follows is not a name: the "}" stays as a ";", so the
        // statement around the switch still reads.
        Msgs().AddSyntaxError(tok.HotPos(), IncludeNameExpectedMsg);
        DiscardUntilBrace(tok);
        dropSwitch = false;
        break;
    case TSwitch::Define:
    case TSwitch::Undef:
        if (tok.IsToken(ttNAME)) {
            if (kind == TSwitch::Define)
                tok.Conditionals()->Add(tok.CurrentToken().Text);
            else
                tok.Conditionals()->Remove(tok.CurrentToken().Text);
            tok.Discard();
        } else {
            Msgs().AddSyntaxError(tok.HotPos(), NameExpectedMsg);
            DiscardUntilBrace(tok);
        }
        break;
    case TSwitch::IfDef:
    case TSwitch::IfNDef:
    case TSwitch::If:
        // A malformed condition reads as true, so the part is compiled rather than skipped.
        OpenConditional(tok, ReadCondition(tok, kind, directivePos), directivePos);
        break;
    case TSwitch::EndIf:
        if (tok.ConditionalStack().empty())
            Msgs().AbortWithSyntaxError(directivePos, UnbalancedMsg);
        // Removes the entry that OpenConditional pushed: Kind 0 for a compiled true part, or Kind
        // 1 for a false part that ended at $ELSE.
        tok.ConditionalStack().pop_back();
        break;
    case TSwitch::Else:
        ReadElse(tok, directivePos);
        break;
    case TSwitch::Hint:
    case TSwitch::Warning:
    case TSwitch::Error:
    case TSwitch::Fatal:
        ReadMessage(tok, kind, directivePos);
        break;
    case TSwitch::Hints:
        ReadHints(tok);
        break;
    case TSwitch::Warnings:
        ReadWarnings(tok);
        break;
    case TSwitch::Unknown:
        // The handler lets only known switches through.
        break;
    }
    // The brace left by each reader becomes a semicolon here.
    EndSwitch(tok);
    return dropSwitch;
}

// The token is retyped in place and not dropped, so a switch reads as a statement separator.
void TtvsCompiler::TDirectives::EndSwitch(TTokenizer& tok)
{
    if (!tok.IsToken(ttCRIGHT))
        Msgs().AbortWithSyntaxError(tok.HotPos(), BraceExpectedMsg);
    tok.CurrentToken().TokenType = ttSEMI;
}

// Stops on the brace without taking it, leaving it for EndSwitch.
void TtvsCompiler::TDirectives::DiscardUntilBrace(TTokenizer& tok)
{
    while (tok.HasToken() && !tok.IsToken(ttCRIGHT))
        tok.Discard();
}

// ---------------------------------------------------------------------------
// Include files

void TtvsCompiler::TDirectives::Include(TTokenizer& tok, TSwitch kind)
{
    const std::u16string fileName = tok.CurrentToken().Text;
    const TScriptPos namePos = tok.HotPos();
    tok.Discard();
    TIncludeSymbol* include = nullptr;
    if (FCompiler.FOptions.Contains(TCompilerOption::coSymbolDictionary)) {
        // Recorded at the name's first character, inside the quote.
        include = new TIncludeSymbol(fileName);
        FCompiler.FTable->AddSymbol(include);
        // The quote is skipped by moving one column right: a name token at column 10 is recorded
        // at column 11.
        TScriptPos inside = namePos;
        ++inside.Col;
        FCompiler.RecordSymbolUse(include, inside, suReference);
    }

    // An include-once whose name is already registered reads nothing; if the registered name is
    // spelled differently, a warning says so.
    if (kind == TSwitch::IncludeOnce) {
        if (const TSourceFile* known = FCompiler.FMainProg->FindSourceFile(fileName)) {
            if (known->Name() != fileName)
                Msgs().AddWarning(namePos, FilenameCaseMsg, {fileName, known->Name()});
            EndSwitch(tok);
            return;
        }
    }

    // A file that includes itself, directly or through others, would be
    // read until memory runs out.
    const std::vector<const TSourceFile*> reading = tok.ActiveSources();
    // Any file still being read with the same name (by FastSameText) makes the include fatal.
    for (const TSourceFile* file : reading)
        if (FastSameText(file->Name(), fileName))
            Msgs().AbortWithError<TCompilerErrorMessage>(
                namePos, FormatText(RecursiveIncludeMsg, {fileName}));
    // The depth is the number of sources being read: 33 of them exceed the limit of 32 and abort.
    if (static_cast<int>(reading.size()) > MaxIncludeDepth)
        Msgs().AbortWithError<TCompilerErrorMessage>(
            namePos, FormatText(IncludeTooDeepMsg, {MaxIncludeDepth, fileName}));

    std::u16string text;
    // Compile errors pass on unchanged, while any other Exception from loading or filtering
    // becomes a syntax error at the name.
    try {
        text = FindIncludeSource(fileName, namePos);
        if (kind == TSwitch::Filter || kind == TSwitch::F) {
            TtvsFilter* filter = FCompiler.FConfig->Filter();
            if (filter == nullptr)
                Msgs().AbortWithSyntaxError(namePos, NoFilterMsg);
            text = filter->Process(text, &Msgs());
        }
    } catch (const ECompileError&) {
        throw;
    } catch (const Exception& e) {
        Msgs().AbortWithSyntaxError(namePos, e.Message());
    }

    // The brace is taken before the new source begins, so reading resumes after the directive once
    // the included text ends.
    if (!tok.Accept(ttCRIGHT))
        Msgs().AbortWithSyntaxError(tok.HotPos(), BraceExpectedMsg);
    const TScriptPos openPos = tok.HotPos();
    tok.BeginSource(FCompiler.FMainProg->RegisterSourceFile(fileName, text));
    // Closed by the tokenizer when the included text ends.
    FCompiler.OpenContext(openPos, include, ttSWITCH);
}

// The OnInclude event is asked first, and the script paths are searched only when it leaves the
// text empty, so an existing but empty file is also reported as not found.
std::u16string TtvsCompiler::TDirectives::FindIncludeSource(const std::u16string& name,
                                                            const TScriptPos& pos)
{
    std::u16string text;
    if (const TtvsIncludeEvent& onInclude = FCompiler.FConfig->OnInclude())
        onInclude(name, text);
    if (text.empty()) {
        if (std::optional<std::u16string> found = LoadSourceFromPaths(name))
            text = std::move(*found);
    }
    if (text.empty())
        Msgs().AbortWithError<TCompilerErrorMessage>(pos, FormatText(FileNotFoundMsg, {name}));
    return text;
}

void TtvsCompiler::TDirectives::IncludeItem(TTokenizer& tok, const TScriptPos& directivePos)
{
    const TScriptPos percentPos = tok.HotPos();
    tok.Discard();
    std::u16string item;
    bool named = false;
    // FUNCTION is accepted as a keyword token as well as a name.
    if (tok.IsToken(ttNAME) || tok.IsToken(ttFUNCTION)) {
        item = tok.CurrentToken().Text;
        tok.Discard();
        // An item counts as named only with its closing percent sign; "%FILE" alone gives the
        // item-expected error and an empty string.
        named = tok.Accept(ttPERCENT);
    } else {
        // "%%": an item without its name is one mistake, not two.
        tok.Accept(ttPERCENT);
    }
    std::u16string value;
    if (named)
        value = IncludeItemValue(tok, item, percentPos);
    else
        Msgs().AddSyntaxError(percentPos, IncludeItemExpectedMsg);
    if (!tok.Accept(ttCRIGHT))
        Msgs().AbortWithSyntaxError(tok.HotPos(), BraceExpectedMsg);
    tok.InjectString(directivePos, std::move(value));
}

std::u16string TtvsCompiler::TDirectives::IncludeItemValue(TTokenizer& tok,
                                                           const std::u16string& item,
                                                           const TScriptPos& percentPos)
{
    // Empty when the tokenizer has no current source file.
    if (FastSameText(item, u"FILE"))
        return tok.SourceFile() != nullptr ? tok.SourceFile()->Name() : std::u16string();
    // The line of the percent sign, not of the brace.
    if (FastSameText(item, u"LINE"))
        return IntegerText(percentPos.Line);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted before joining as
    // year-month-day.
    if (FastSameText(item, u"DATE")) {
        const std::tm now = LocalNow();
        return IntegerText(now.tm_year + 1900) + u"-" + TwoDigits(now.tm_mon + 1) + u"-"
               + TwoDigits(now.tm_mday);
    }
    if (FastSameText(item, u"TIME")) {
        const std::tm now = LocalNow();
        return TwoDigits(now.tm_hour) + u":" + TwoDigits(now.tm_min) + u":" + TwoDigits(now.tm_sec);
    }
    // A method of a structure is written with its structure's name, as "TFoo.Bar"; code outside
    // any function gives MainFunctionName.
    if (FastSameText(item, u"FUNCTION")) {
        const TFuncSymbol* func = FCompiler.FProg->Func();
        if (func == nullptr)
            return MainFunctionName;
        if (const auto* method = dynamic_cast<const TMethodSymbol*>(func);
            method != nullptr && method->StructSymbol() != nullptr)
            return method->StructSymbol()->Name() + u"." + method->Name();
        return func->Name();
    }
    // An unknown item is reported and its value is an empty string.
    Msgs().AddSyntaxError(percentPos, IncludeItemUnknownMsg, {item});
    return {};
}

// ---------------------------------------------------------------------------
// Conditional compilation

bool TtvsCompiler::TDirectives::ReadCondition(TTokenizer& tok, TSwitch kind,
                                              const TScriptPos& directivePos)
{
    // $IFDEF and $IFNDEF test the name in the tokenizer's current conditional symbols; a missing
    // name is reported and the rest of the switch is dropped.
    if (kind != TSwitch::If) {
        if (!tok.IsToken(ttNAME)) {
            Msgs().AddSyntaxError(tok.HotPos(), NameExpectedMsg);
            DiscardUntilBrace(tok);
            return true;
        }
        const bool defined = tok.Conditionals()->Contains(tok.CurrentToken().Text);
        tok.Discard();
        return kind == TSwitch::IfDef ? defined : !defined;
    }

    std::unique_ptr<TTypedExpr> expr;
    {
        // FReadingCondition is true only while the $IF expression is parsed.
        const TConditionScope reading(FReadingCondition);
        expr = FCompiler.ParseExpression(nullptr);
    }
    // A non-constant or non-Boolean condition is reported and counts as true.
    if (!expr->IsConstant()) {
        Msgs().AddSyntaxError(directivePos, ConstantExpressionExpectedMsg);
        return true;
    }
    if (!FCompiler.IsOfBaseType(expr->Typ(), FCompiler.FProg->TypBoolean())) {
        Msgs().AddSyntaxError(directivePos, BooleanExpectedMsg);
        return true;
    }
    // Evaluated at compile time; compile exceptions pass on, and other Exceptions become a syntax
    // error at the directive.
    try {
        return expr->EvalAsBoolean(FCompiler.CompileTimeExec());
    } catch (const ECompileException&) {
        throw;
    } catch (const Exception& e) {
        Msgs().AbortWithSyntaxError(directivePos, e.Message());
    }
}

// With defined true, looks the name up in the compiler tokenizer's conditional symbols; otherwise
// asks whether it is declared in the main program's table. Either way the result is a Boolean
// constant, and a missing table or symbol set gives false.
std::unique_ptr<TTypedExpr> TtvsCompiler::TDirectives::EvaluateInCondition(bool defined,
                                                                           const TTypedExpr& name,
                                                                           const TScriptPos& pos)
{
    if (!name.IsConstant())
        Msgs().AbortWithSyntaxError(pos, ConstantExpressionExpectedMsg);
    UnicodeString text;
    name.EvalAsString(FCompiler.CompileTimeExec(), text);
    bool value = false;
    if (defined) {
        const std::shared_ptr<TConditionalSymbols>& symbols = FCompiler.FTok->Conditionals();
        value = symbols != nullptr && symbols->Contains(text.View());
    } else {
        const TSymbolTable* root = FCompiler.FMainProg->Table();
        value = root != nullptr && TDeclaredExpr::IsDeclared(*root, text.View());
    }
    return FCompiler.MakeConstant(FCompiler.FProg->TypBoolean(), Variant(value));
}

void TtvsCompiler::TDirectives::OpenConditional(TTokenizer& tok, bool condition,
                                                const TScriptPos& directivePos)
{
    // A true condition pushes Kind 0, so a later $ELSE knows the compiled part is the first one.
    if (condition) {
        tok.ConditionalStack().push_back({0, directivePos});
        return;
    }
    const TSkipEnd end = Skip(tok, true, directivePos);
    if (!tok.HasToken())
        Msgs().AbortWithSyntaxError(directivePos, UnbalancedMsg);
    // A skip that stopped at $ELSE pushes Kind 1, so a second $ELSE is rejected; one that stopped
    // at $ENDIF leaves nothing open.
    if (end == TSkipEnd::AtElse)
        tok.ConditionalStack().push_back({1, directivePos});
}

// An $ELSE seen while compiling ends a true part, so the else part is skipped through to its
// $ENDIF, where a further $ELSE is an error.
void TtvsCompiler::TDirectives::ReadElse(TTokenizer& tok, const TScriptPos& directivePos)
{
    std::vector<TTokenizerConditionalInfo>& stack = tok.ConditionalStack();
    if (stack.empty())
        Msgs().AbortWithSyntaxError(directivePos, UnbalancedMsg);
    if (stack.back().Kind == 1)
        Msgs().AbortWithSyntaxError(directivePos, UnfinishedMsg);
    stack.pop_back();
    Skip(tok, false, directivePos);
    if (!tok.HasToken())
        Msgs().AbortWithSyntaxError(directivePos, UnbalancedMsg);
}

// Expects the brace of the opening switch, then drops tokens until the $ELSE or $ENDIF at depth
// zero. Nested conditionals raise the depth and their $ENDIF lowers it, so an $ELSE inside them is
// passed over.
TtvsCompiler::TDirectives::TSkipEnd
TtvsCompiler::TDirectives::Skip(TTokenizer& tok, bool elseAllowed, const TScriptPos& directivePos)
{
    if (!tok.Accept(ttCRIGHT))
        Msgs().AbortWithSyntaxError(tok.HotPos(), BraceExpectedMsg);
    // While this scope lives, switches come as plain ttSWITCH tokens.
    const TSkipScope skipping(tok);
    TScriptPos lastDirective = directivePos;
    int depth = 0;
    // Drops the rest of a switch through its closing brace.
    const auto discardSwitchRest = [&tok] {
        while (tok.HasToken()) {
            const bool end = tok.CurrentToken().TokenType == ttCRIGHT;
            tok.Discard();
            if (end)
                break;
        }
    };
    // Every round drops at least one token, so the text's end bounds it.
    for (;;) {
        while (tok.HasToken() && tok.CurrentToken().TokenType != ttSWITCH)
            tok.Discard();
        // Running out of text is fatal at the last directive seen, which points nearer the gap
        // than the opening one.
        if (!tok.HasToken())
            Msgs().AbortWithSyntaxError(lastDirective, UnbalancedMsg);
        lastDirective = tok.CurrentToken().ScriptPos;
        // For example, a nested {$IFDEF X} raises the depth to 1 and its {$ENDIF} brings it back
        // to 0.
        const TSwitch kind = SwitchOf(tok.CurrentToken().Text);
        tok.Discard();
        switch (kind) {
        case TSwitch::IfDef:
        case TSwitch::IfNDef:
        case TSwitch::If:
            discardSwitchRest();
            ++depth;
            break;
        case TSwitch::EndIf:
            // The brace of the ending $ENDIF or $ELSE stays in place, so EndSwitch in
            // ProcessSwitch finds it.
            if (depth == 0)
                return TSkipEnd::AtEndIf;
            --depth;
            break;
        case TSwitch::Else:
            if (depth > 0)
                break;
            if (!elseAllowed)
                Msgs().AbortWithSyntaxError(lastDirective, UnfinishedMsg);
            return TSkipEnd::AtElse;
        default:
            discardSwitchRest();
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Messages, hints and warnings

void TtvsCompiler::TDirectives::ReadMessage(TTokenizer& tok, TSwitch kind,
                                            const TScriptPos& directivePos)
{
    // A missing string ends the compile for FATAL; for the other kinds it is only reported.
    if (!tok.IsToken(ttStrVal)) {
        if (kind == TSwitch::Fatal)
            Msgs().AbortWithSyntaxError(tok.HotPos(), StringExpectedMsg);
        Msgs().AddSyntaxError(tok.HotPos(), StringExpectedMsg);
        return;
    }
    std::u16string text = tok.CurrentToken().Text;
    tok.Discard();
    switch (kind) {
    case TSwitch::Hint:
        Msgs().AddHint(directivePos, std::move(text), TtvsHintsLevel::hlNormal);
        break;
    case TSwitch::Warning:
        Msgs().AddWarning(directivePos, std::move(text));
        break;
    case TSwitch::Error:
        Msgs().AddCompilerError(directivePos, std::move(text));
        break;
    // Only Fatal arrives here, and it ends the compile with the given text.
    default:
        Msgs().AbortWithError<TCompilerErrorMessage>(directivePos, std::move(text));
    }
}

// Gives an empty word at the brace or at the end of text, so the caller's error names the first
// position after the switch name.
std::u16string TtvsCompiler::TDirectives::ReadSwitchWord(TTokenizer& tok)
{
    if (!tok.HasToken() || tok.IsToken(ttCRIGHT))
        return {};
    std::u16string word;
    if (tok.IsName())
        word = tok.CurrentToken().Text;
    // Whatever stands in the word's place goes, so that one mistake gives
    // one message.
    tok.Discard();
    return word;
}

// ON brings back the configured hints level rather than a fixed one; any other word, or none, is
// reported.
void TtvsCompiler::TDirectives::ReadHints(TTokenizer& tok)
{
    const std::u16string word = ReadSwitchWord(tok);
    if (FastSameText(word, u"OFF"))
        Msgs().SetHintsLevel(TtvsHintsLevel::hlDisabled);
    else if (FastSameText(word, u"ON"))
        Msgs().SetHintsLevel(FCompiler.FConfig->HintsLevel());
    else if (FastSameText(word, u"NORMAL"))
        Msgs().SetHintsLevel(TtvsHintsLevel::hlNormal);
    else if (FastSameText(word, u"STRICT"))
        Msgs().SetHintsLevel(TtvsHintsLevel::hlStrict);
    else
        Msgs().AddSyntaxError(tok.HotPos(), OnOffExpectedMsg);
}

// Only ON and OFF are known; anything else is reported and leaves the setting as it was.
void TtvsCompiler::TDirectives::ReadWarnings(TTokenizer& tok)
{
    const std::u16string word = ReadSwitchWord(tok);
    if (FastSameText(word, u"ON"))
        Msgs().SetWarningsDisabled(false);
    else if (FastSameText(word, u"OFF"))
        Msgs().SetWarningsDisabled(true);
    else
        Msgs().AddSyntaxError(tok.HotPos(), OnOffExpectedMsg);
}
