// Compiler switches ({$DEFINE X}, {$IFDEF X} ... {$ENDIF}, {$I 'file'},
// {$WARNING 'text'} ...) and include files, for one compilation. The
// compiler installs the switch callbacks on every tokenizer it creates; the
// tokenizer calls them in the middle of reading, and they read the rest of
// the switch through that same tokenizer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tvsCompiler.h"
#include "tvsFileSystem.h"

class TtvsCompiler::TDirectives final {
public:
    // Takes what it needs from the compilation the compiler has begun: the
    // configuration (script paths, OnInclude, the conditional symbols defined
    // before compiling, the filter) and the program.
    explicit TDirectives(TtvsCompiler& compiler);
    ~TDirectives();
    TDirectives(const TDirectives&) = delete;
    TDirectives& operator=(const TDirectives&) = delete;

    // The program's conditional symbols, which the main text works with:
    // those of the configuration, then whatever the text defines.
    const std::shared_ptr<TConditionalSymbols>& ProgramConditionals() const
    {
        return FProgramConditionals;
    }
    // Makes tok carry out switches, with conditionals as its defined
    // symbols (a unit's own source gets a list of its own).
    void Install(TTokenizer& tok, std::shared_ptr<TConditionalSymbols> conditionals);
    // At the end of a source text: a conditional part still open is an
    // error at the directive that opened it.
    void CheckConditionalsClosed(TTokenizer& tok);

    // True while the condition of {$IF ...} is read: Defined and Declared
    // are then answered at once, with EvaluateInCondition.
    bool ReadingCondition() const { return FReadingCondition; }
    // Defined('X') or Declared('Y') inside {$IF}: a Boolean constant.
    std::unique_ptr<TTypedExpr> EvaluateInCondition(bool defined, const TTypedExpr& name,
                                                    const TScriptPos& pos);

    // A script file searched in the configuration's script paths through
    // the compile file system: include files, and unit files as well.
    std::optional<std::u16string> LoadSourceFromPaths(const std::u16string& name);

private:
    enum class TSwitch : int;
    enum class TSkipEnd : int;
    class TSkipScope;
    class TConditionScope;

    // The switch an upper-cased name stands for.
    static TSwitch SwitchOf(std::u16string_view upperName);
    bool HandleSwitch(TTokenizer& tok, const std::u16string& name);
    bool ProcessSwitch(TTokenizer& tok, const std::u16string& name);
    // The final step of every switch: its "}" becomes a ";" that goes with
    // it, or stays in the stream when the switch leaves its token.
    void EndSwitch(TTokenizer& tok);
    void Include(TTokenizer& tok, TSwitch kind);
    std::u16string FindIncludeSource(const std::u16string& name, const TScriptPos& pos);
    // {$I %LINE%} and the other items: the value becomes a string literal.
    void IncludeItem(TTokenizer& tok, const TScriptPos& directivePos);
    std::u16string IncludeItemValue(TTokenizer& tok, const std::u16string& item,
                                    const TScriptPos& percentPos);
    bool ReadCondition(TTokenizer& tok, TSwitch kind, const TScriptPos& directivePos);
    void OpenConditional(TTokenizer& tok, bool condition, const TScriptPos& directivePos);
    void ReadElse(TTokenizer& tok, const TScriptPos& directivePos);
    // Passes over source up to the matching {$ELSE} (when elseAllowed) or
    // {$ENDIF}, whose "}" is left current.
    TSkipEnd Skip(TTokenizer& tok, bool elseAllowed, const TScriptPos& directivePos);
    void ReadMessage(TTokenizer& tok, TSwitch kind, const TScriptPos& directivePos);
    // The word of HINTS and WARNINGS; empty when it is not a name.
    static std::u16string ReadSwitchWord(TTokenizer& tok);
    void ReadHints(TTokenizer& tok);
    void ReadWarnings(TTokenizer& tok);
    // Drops tokens until "}" is the current token or the text has ended.
    static void DiscardUntilBrace(TTokenizer& tok);
    TtvsCompileMessageList& Msgs() const;

    TtvsCompiler& FCompiler;
    std::shared_ptr<TConditionalSymbols> FProgramConditionals;
    ItvsFileSystem FFileSystem;
    bool FReadingCondition = false;
};
