// What a compiled program remembers about its source for tools: where each
// symbol is declared and used (the symbol dictionary) and how blocks,
// routines, units and included files nest over the text (the source context
// map). The compiler fills them only when asked to; nothing that runs a
// program reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tvsScriptPos.h"
#include "tvsTokenizer.h"

class TSymbol;

// How a position uses its symbol; several may apply at once (an
// assignment "x += 1" reads and writes x).
// clang-format off
enum TSymbolUsage : uint8_t {
    suDeclaration    = 1,  // where the name is introduced
    suImplementation = 2,  // the body of a routine declared earlier
    suReference      = 4,  // any other mention
    suRead           = 8,  // its value is read
    suWrite          = 16, // its value is written
};
// clang-format on
using TSymbolUsages = uint8_t;

struct TSymbolPosition {
    TScriptPos ScriptPos;
    TSymbolUsages Usages = 0;
};

// The positions of one symbol, in the order they were recorded. The
// symbol's name and kind are taken when the list is made: the compiler may
// free a symbol later (a block folded away), and a listing must not look at
// it then.
class TSymbolPositionList final {
public:
    explicit TSymbolPositionList(TSymbol* symbol);

    TSymbol* Symbol() const { return FSymbol; }
    // The name a listing shows (qualified for routines) and the kind of
    // symbol ("variable", "function", "unit" ...).
    const std::u16string& Name() const { return FName; }
    const std::u16string& Kind() const { return FKind; }
    int Count() const { return static_cast<int>(FPositions.size()); }
    const TSymbolPosition& Position(int index) const { return FPositions[static_cast<size_t>(index)]; }
    void Add(const TScriptPos& pos, TSymbolUsages usages) { FPositions.push_back({pos, usages}); }
    // The first position whose usages include usage; nil when none does.
    const TSymbolPosition* FindUsage(TSymbolUsages usage) const;
    // Takes the entry at pos out; false when there is none.
    bool RemoveAt(const TScriptPos& pos, TSymbolUsages& usages);

private:
    TSymbol* FSymbol;
    std::u16string FName;
    std::u16string FKind;
    std::vector<TSymbolPosition> FPositions;
};

// Every symbol's positions, kept in the order of the symbols' addresses so
// that a symbol is found by bisection while the compiler records.
class TtvsSymbolDictionary final {
public:
    // Nothing for a nil symbol or a base type; a position without a source
    // file or on line 0 gives the symbol its list but records nothing.
    void Add(TSymbol* symbol, const TScriptPos& pos, TSymbolUsages usages);
    TSymbolPositionList* FindSymbolPosList(const TSymbol* symbol) const;
    const TSymbolPosition* FindSymbolUsage(const TSymbol* symbol, TSymbolUsages usage) const;
    // Forgets the symbol, and first what it holds: a routine's parameters.
    void Remove(TSymbol* symbol);
    // Moves the entry at pos from one symbol to another (a declaration that
    // turned out to belong to another symbol).
    void ReplaceSymbolAt(TSymbol* oldSymbol, TSymbol* newSymbol, const TScriptPos& pos);
    void Clear()
    {
        FLists.clear();
        FRetired.clear();
    }

    int Count() const { return static_cast<int>(FLists.size()); }
    const TSymbolPositionList& List(int index) const { return *FLists[static_cast<size_t>(index)]; }
    // Lists of symbols that were freed while compiling, found out when
    // another symbol took their place; their positions are still source.
    int RetiredCount() const { return static_cast<int>(FRetired.size()); }
    const TSymbolPositionList& Retired(int index) const
    {
        return *FRetired[static_cast<size_t>(index)];
    }

private:
    std::vector<std::unique_ptr<TSymbolPositionList>>::const_iterator
    LowerBound(const TSymbol* symbol) const;

    std::vector<std::unique_ptr<TSymbolPositionList>> FLists;
    std::vector<std::unique_ptr<TSymbolPositionList>> FRetired;
};

// One stretch of source: a program, unit or section, a routine, a block, an
// included file. Contexts nest in the order they were opened.
class TtvsSourceContext final {
public:
    TtvsSourceContext(TtvsSourceContext* parent, const TScriptPos& startPos, TSymbol* parentSym,
                      TTokenType token)
        : FParent(parent), FParentSym(parentSym), FStartPos(startPos), FToken(token)
    {}

    TtvsSourceContext* Parent() const { return FParent; }
    TSymbol* ParentSym() const { return FParentSym; }
    const TScriptPos& StartPos() const { return FStartPos; }
    const TScriptPos& EndPos() const { return FEndPos; }
    void SetEndPos(const TScriptPos& pos) { FEndPos = pos; }
    TTokenType Token() const { return FToken; }
    int SubContextCount() const { return static_cast<int>(FSubContexts.size()); }
    TtvsSourceContext& SubContext(int index) const { return *FSubContexts[static_cast<size_t>(index)]; }
    TtvsSourceContext& AddSubContext(std::unique_ptr<TtvsSourceContext> context);

private:
    TtvsSourceContext* FParent;
    TSymbol* FParentSym;
    TScriptPos FStartPos;
    TScriptPos FEndPos;
    TTokenType FToken;
    std::vector<std::unique_ptr<TtvsSourceContext>> FSubContexts;
};

class TtvsSourceContextMap final {
public:
    void OpenContext(const TScriptPos& pos, TSymbol* symbol, TTokenType token);
    // Closes the current context when token is ttNone or the token that
    // opened it; otherwise leaves it open.
    void CloseContext(const TScriptPos& pos, TTokenType token = TTokenType::ttNone);
    void CloseAllContexts(const TScriptPos& pos);
    // Leaves no context current and answers the one that was; ResumeContext
    // makes it current again (a unit's implementation read later).
    TtvsSourceContext* SuspendContext();
    void ResumeContext(TtvsSourceContext* context);

    TtvsSourceContext* Current() const { return FCurrent; }
    int Count() const { return static_cast<int>(FContexts.size()); }
    TtvsSourceContext& Context(int index) const { return *FContexts[static_cast<size_t>(index)]; }

private:
    std::vector<std::unique_ptr<TtvsSourceContext>> FContexts;
    TtvsSourceContext* FCurrent = nullptr;
};

// The dictionary as text, one line per recorded position, sorted by name,
// then by where the symbol is declared, then by position:
//   NAME KIND USAGES FILE:LINE:COLUMN
// mainName stands for the main text's file name in the output.
std::vector<std::u16string> SymbolDictionaryLines(const TtvsSymbolDictionary& dictionary,
                                                  const std::u16string& mainName);
