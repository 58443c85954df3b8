/*
 * Records, for each symbol, the script positions where it occurs and the usage flags at each one,
 * keeps a tree of nested source contexts, and turns the recorded positions into sorted listing
 * lines. The dictionary keeps one position list per symbol in a vector sorted by symbol address,
 * so Add, lookup and Remove all rely on the same binary search. When a different symbol turns up
 * at an address already in use, its old list moves to a retired set instead of being merged. The
 * context map keeps a cursor on the innermost open context, and open, close, suspend and resume
 * calls move that cursor. SymbolDictionaryLines reads both the live and the retired lists.
 */
#include "tvsDictionary.h"

#include <algorithm>
#include <tuple>

#include "tvsSymbols.h"
#include "tvsErrors.h"
#include "tvsUnitSymbols.h"
#include "tvsUtils.h"

namespace {

constexpr char16_t ModuleName[] = u"tvsDictionary";

// The kind of symbol a line of the listing names. Kinds without a word of
// their own here (structured types, their members) show as "type" or
// "symbol", named by their qualified name ("TPoint.X").
std::u16string KindOf(const TSymbol& symbol)
{
    // Both unit symbol classes are reported as "unit". The checks run from the most specific class
    // to the most general, and the last two cases cover everything else.
    if (dynamic_cast<const TUnitSymbol*>(&symbol) != nullptr
        || dynamic_cast<const TUnitMainSymbol*>(&symbol) != nullptr)
        return u"unit";
    if (dynamic_cast<const TIncludeSymbol*>(&symbol) != nullptr)
        return u"include";
    if (const auto* func = dynamic_cast<const TFuncSymbol*>(&symbol))
        return func->IsType() ? u"type" : RoutineKindName(func->Kind());
    if (dynamic_cast<const TParamSymbol*>(&symbol) != nullptr)
        return u"parameter";
    if (dynamic_cast<const TDataSymbol*>(&symbol) != nullptr)
        return u"variable";
    if (dynamic_cast<const TConstSymbol*>(&symbol) != nullptr)
        return u"constant";
    if (dynamic_cast<const TResourceStringSymbol*>(&symbol) != nullptr)
        return u"resourcestring";
    if (symbol.IsType())
        return u"type";
    return u"symbol";
}

std::u16string NameOf(const TSymbol& symbol)
{
    // Include symbols are listed by their name without its first three characters. Every other
    // symbol is listed by its qualified name.
    if (dynamic_cast<const TIncludeSymbol*>(&symbol) != nullptr)
        return symbol.Name().substr(3);
    return symbol.QualifiedName();
}

std::u16string UsagesText(TSymbolUsages usages)
{
    // The order of this table sets the order of the flags in the text. For example, declaration
    // plus write gives "declaration+write".
    static constexpr struct {
        TSymbolUsage Usage;
        const char16_t* Name;
    } Names[] = {
        {suDeclaration, u"declaration"}, {suImplementation, u"implementation"},
        {suReference, u"reference"},     {suRead, u"read"},
        {suWrite, u"write"},
    };
    std::u16string text;
    for (const auto& n : Names) {
        if ((usages & n.Usage) == 0)
            continue;
        if (!text.empty())
            text += u"+";
        text += n.Name;
    }
    // A position with no flag set in this table is still shown as "reference".
    return text.empty() ? u"reference" : text;
}

bool SamePos(const TScriptPos& a, const TScriptPos& b)
{
    return a.SourceFile == b.SourceFile && a.Line == b.Line && a.Col == b.Col;
}

} // namespace

// ---------------------------------------------------------------------------
// TSymbolPositionList

TSymbolPositionList::TSymbolPositionList(TSymbol* symbol)
    : FSymbol(symbol)
    , FName(NameOf(*symbol))
    , FKind(KindOf(*symbol))
{}

// Returns the first position, in stored order, that shares any flag with the given usage, so a
// mask with several flags matches on any one of them.
const TSymbolPosition* TSymbolPositionList::FindUsage(TSymbolUsages usage) const
{
    for (const TSymbolPosition& p : FPositions)
        if ((p.Usages & usage) != 0)
            return &p;
    return nullptr;
}

// Matches on file, line and column only. On success it hands back that position's usages so the
// caller can carry them over to another symbol.
bool TSymbolPositionList::RemoveAt(const TScriptPos& pos, TSymbolUsages& usages)
{
    const auto it = std::find_if(FPositions.begin(), FPositions.end(),
                                 [&](const TSymbolPosition& p) { return SamePos(p.ScriptPos, pos); });
    if (it == FPositions.end())
        return false;
    usages = it->Usages;
    FPositions.erase(it);
    return true;
}

// ---------------------------------------------------------------------------
// TtvsSymbolDictionary

std::vector<std::unique_ptr<TSymbolPositionList>>::const_iterator
TtvsSymbolDictionary::LowerBound(const TSymbol* symbol) const
{
    // FLists must stay sorted by symbol address under std::less, because Add inserts at this bound
    // and the lookups test only the entry it returns.
    return std::lower_bound(FLists.begin(), FLists.end(), symbol,
                            [](const std::unique_ptr<TSymbolPositionList>& list, const TSymbol* s) {
                                return std::less<const TSymbol*>()(list->Symbol(), s);
                            });
}

void TtvsSymbolDictionary::Add(TSymbol* symbol, const TScriptPos& pos, TSymbolUsages usages)
{
    // Null symbols and base types are never recorded.
    if (symbol == nullptr || symbol->IsBaseType())
        return;
    auto it = LowerBound(symbol);
    TSymbolPositionList* list;
    if (it != FLists.end() && (*it)->Symbol() == symbol) {
        list = it->get();
        // Another symbol at the address of one that was freed: the old
        // positions stay, apart.
        if (list->Name() != NameOf(*symbol) || list->Kind() != KindOf(*symbol)) {
            auto& slot = FLists[static_cast<size_t>(it - FLists.begin())];
            FRetired.push_back(std::move(slot));
            slot = std::make_unique<TSymbolPositionList>(symbol);
            list = slot.get();
        }
    } else {
        auto created = std::make_unique<TSymbolPositionList>(symbol);
        list = created.get();
        FLists.insert(it, std::move(created));
    }
    if (pos.SourceFile == nullptr || pos.Line == 0)
        return;
    list->Add(pos, usages);
}

TSymbolPositionList* TtvsSymbolDictionary::FindSymbolPosList(const TSymbol* symbol) const
{
    const auto it = LowerBound(symbol);
    if (it == FLists.end() || (*it)->Symbol() != symbol)
        return nullptr;
    return it->get();
}

const TSymbolPosition* TtvsSymbolDictionary::FindSymbolUsage(const TSymbol* symbol,
                                                             TSymbolUsages usage) const
{
    // The flags fit in a byte: larger values can never match.
    const TSymbolPositionList* list = FindSymbolPosList(symbol);
    return list != nullptr ? list->FindUsage(usage) : nullptr;
}

// Parameter lists are removed first, and recursively, so that a routine does not leave its
// parameters behind. Retired lists are left untouched.
void TtvsSymbolDictionary::Remove(TSymbol* symbol)
{
    // What a symbol holds has positions of its own; members of structured
    // types join here when those types record them.
    if (auto* func = dynamic_cast<TFuncSymbol*>(symbol)) {
        const TParamsSymbolTable& params = func->Params();
        for (int i = 0; i < params.Count(); ++i)
            Remove(params.Symbols(i));
    }
    const auto it = LowerBound(symbol);
    if (it == FLists.end() || (*it)->Symbol() != symbol)
        return;
    // Erasing the unique_ptr destroys the list and all of its positions.
    FLists.erase(it);
}

void TtvsSymbolDictionary::ReplaceSymbolAt(TSymbol* oldSymbol, TSymbol* newSymbol,
                                           const TScriptPos& pos)
{
    // Moves a single position, with its usage flags, from the old symbol to the new one. The old
    // symbol must have a position at exactly this spot, or the symbols assertion is raised.
    TSymbolPositionList* list = FindSymbolPosList(oldSymbol);
    TSymbolUsages usages = 0;
    if (list == nullptr || !list->RemoveAt(pos, usages))
        SymbolsAssertionFailed(ModuleName, u"No such symbol position");
    Add(newSymbol, pos, usages);
}

// ---------------------------------------------------------------------------
// Source contexts

TtvsSourceContext& TtvsSourceContext::AddSubContext(std::unique_ptr<TtvsSourceContext> context)
{
    FSubContexts.push_back(std::move(context));
    return *FSubContexts.back();
}

// The new context is parented to the current one, or becomes a root when nothing is open, and it
// then becomes the current context.
void TtvsSourceContextMap::OpenContext(const TScriptPos& pos, TSymbol* symbol, TTokenType token)
{
    auto context = std::make_unique<TtvsSourceContext>(FCurrent, pos, symbol, token);
    if (FCurrent != nullptr) {
        FCurrent = &FCurrent->AddSubContext(std::move(context));
    } else {
        FContexts.push_back(std::move(context));
        FCurrent = FContexts.back().get();
    }
}

void TtvsSourceContextMap::CloseContext(const TScriptPos& pos, TTokenType token)
{
    if (FCurrent == nullptr)
        return;
    // A close carrying a token that differs from the one that opened the innermost context is
    // ignored, and the context stays open. A ttNone close ends whatever context is innermost.
    if (token != TTokenType::ttNone && token != FCurrent->Token())
        return;
    FCurrent->SetEndPos(pos);
    FCurrent = FCurrent->Parent();
}

void TtvsSourceContextMap::CloseAllContexts(const TScriptPos& pos)
{
    // Each close that takes effect moves the cursor to the parent, so the loop ends once the root
    // has been closed.
    while (FCurrent != nullptr)
        CloseContext(pos);
}

// Detaches the cursor so that new contexts start as fresh roots. ResumeContext restores it, and it
// requires that nothing is open at that point.
TtvsSourceContext* TtvsSourceContextMap::SuspendContext()
{
    TtvsSourceContext* current = FCurrent;
    FCurrent = nullptr;
    return current;
}

void TtvsSourceContextMap::ResumeContext(TtvsSourceContext* context)
{
    if (FCurrent != nullptr)
        SymbolsAssertionFailed(ModuleName, u"A context is open already");
    FCurrent = context;
}

// ---------------------------------------------------------------------------
// Listing

std::vector<std::u16string> SymbolDictionaryLines(const TtvsSymbolDictionary& dictionary,
                                                  const std::u16string& mainName)
{
    // In the text, the main module's file name is replaced by mainName. The sort keys below still
    // use the raw names.
    const auto fileName = [&](const TScriptPos& pos) {
        const std::u16string& name = pos.SourceFile->Name();
        return name == MainModuleName ? mainName : name;
    };
    struct TLine {
        std::u16string Name;
        std::u16string File;
        TScriptPos First; // where the symbol is declared, else first met
        TScriptPos Pos;
        std::u16string Text;
    };
    std::vector<TLine> lines;
    std::vector<const TSymbolPositionList*> lists;
    for (int i = 0; i < dictionary.Count(); ++i)
        lists.push_back(&dictionary.List(i));
    for (int i = 0; i < dictionary.RetiredCount(); ++i)
        lists.push_back(&dictionary.Retired(i));
    for (const TSymbolPositionList* entry : lists) {
        const TSymbolPositionList& list = *entry;
        if (list.Count() == 0)
            continue;
        const TSymbolPosition* declared = list.FindUsage(suDeclaration);
        // Each line also carries the symbol's declaration position, or its first stored position
        // when it has none, so that two symbols sharing a name sort apart.
        const TScriptPos first = declared != nullptr ? declared->ScriptPos : list.Position(0).ScriptPos;
        const std::u16string& name = list.Name();
        const std::u16string& kind = list.Kind();
        for (int j = 0; j < list.Count(); ++j) {
            const TSymbolPosition& p = list.Position(j);
            lines.push_back({name, fileName(p.ScriptPos), first, p.ScriptPos,
                             name + u" " + kind + u" " + UsagesText(p.Usages) + u" "
                                 + fileName(p.ScriptPos) + u":" + IntegerText(p.ScriptPos.Line)
                                 + u":" + IntegerText(p.ScriptPos.Col)});
        }
    }
    // Files sort by name, the main text first; two symbols of one name by
    // where they are declared.
    const auto fileKey = [&](const TScriptPos& pos) {
        const std::u16string& name = pos.SourceFile->Name();
        // The tuple's first element is false for the main module, so the main text sorts ahead of
        // every other file.
        return std::make_tuple(name != MainModuleName, name);
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const TLine& a, const TLine& b) {
        if (const int c = FastCompareText(a.Name, b.Name); c != 0)
            return c < 0;
        // When FastCompareText calls two different names equal, plain code-unit order decides
        // between them, which keeps the ordering strict.
        if (a.Name != b.Name)
            return a.Name < b.Name;
        const auto af = fileKey(a.First);
        const auto bf = fileKey(b.First);
        if (af != bf)
            return af < bf;
        // The declaration file was already compared above, so only the line and column are left to
        // compare here.
        if (a.First.Line != b.First.Line || a.First.Col != b.First.Col)
            return std::tie(a.First.Line, a.First.Col) < std::tie(b.First.Line, b.First.Col);
        const auto ap = fileKey(a.Pos);
        const auto bp = fileKey(b.Pos);
        if (ap != bp)
            return ap < bp;
        // stable_sort keeps lines whose keys are all equal in the order they were collected, with
        // live lists ahead of retired ones.
        return std::tie(a.Pos.Line, a.Pos.Col) < std::tie(b.Pos.Line, b.Pos.Col);
    });
    std::vector<std::u16string> result;
    result.reserve(lines.size());
    for (TLine& line : lines)
        result.push_back(std::move(line.Text));
    return result;
}
