/*
 * Compiles Pascal-style units for the script compiler: it reads a main text that is itself a unit,
 * resolves uses clauses, and loads each named unit from units already read, from known unit
 * symbols, from host units, from the need-unit event or from a ".pas" file on the search paths. A
 * unit's interface is parsed at once. Its implementation is queued in FPending with its tokenizer
 * and suspended source context, and compiled after the main text ends. TTextScope saves and
 * restores the compiler's per-text state around every nested text. The shared fields FCurrent,
 * FSection, FStop and FInitialization tell the section readers and position queries where parsing
 * stands. At the end, AddUnitSections orders the units so that each comes after the units it uses,
 * appends their initialization blocks to the program's init expression, and wraps the main body so
 * that finalizations run in reverse order.
 */
#include "tvsCompiler_Units.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "tvsComp.h"
#include "tvsCompilerHelpers.h"
#include "tvsCompilerMessages.h"
#include "tvsCompiler_Directives.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsFunctions.h"
#include "tvsPascalTokenizer.h"
#include "tvsSymbols.h"
#include "tvsUtils.h"

namespace {

using enum TTokenType;

// Appended to a unit's name only when its text is searched for on the source paths; text supplied
// by the need-unit event keeps the bare name as its file name.
constexpr char16_t UnitFileExtension[] = u".pas";
// These arrive as plain names, not keyword tokens, so IsSectionWord compares them without regard
// to case.
constexpr char16_t InitializationWord[] = u"initialization";
constexpr char16_t FinalizationWord[] = u"finalization";

// The main body, then the finalization of every unit that has one, last
// initialized first. Finalization runs however the body ended, except when
// the run was stopped (a time-out): it could take as long again. The first
// failure is the one reported; a failing finalization does not keep the
// others from running.
class TUnitFinalizationExpr final : public TNoResultExpr {
public:
    // The position comes from the body, so the body must not be null; AddUnitSections puts a
    // TNullExpr in its place when there is no body.
    TUnitFinalizationExpr(std::unique_ptr<TNoResultExpr> body,
                          std::vector<std::unique_ptr<TNoResultExpr>> finals)
        : TNoResultExpr(body->GetScriptPos())
        , FBody(std::move(body))
        , FFinals(std::move(finals))
    {}

    TExprBase* GetSubExpr(int index) const override
    {
        // Index 0 is the body and 1 onward are the finalizations in run order. No bounds check is
        // made, so callers must keep index below GetSubExprCount.
        return index == 0 ? FBody.get() : FFinals[static_cast<size_t>(index - 1)].get();
    }
    int GetSubExprCount() const override { return 1 + static_cast<int>(FFinals.size()); }

    void EvalNoResult(TtvsExecution& exec) const override
    {
        // A failure of the body is held here rather than thrown, so that the finalizations still
        // get their turn.
        std::exception_ptr failure;
        try {
            FBody->EvalNoResult(exec);
        } catch (...) {
            failure = std::current_exception();
        }
        // The flow status left by the body is kept and put back after the finalizations, so an
        // exit or similar status from the body still reaches the caller.
        const TFlowStatus status = exec.Status();
        for (const auto& final : FFinals) {
            // Checked before each finalization, including the first, so a stop during the body or
            // during any finalization skips all that remain.
            if (exec.ProgramState() == psRunningStopped)
                break;
            // Each finalization starts with a clear flow status rather than the one left by the
            // body or by the previous finalization.
            exec.SetStatus(fsNone);
            try {
                final->EvalNoResult(exec);
            } catch (...) {
                // Only the first exception is kept; any later one is dropped once the finalization
                // that threw it ends.
                if (!failure)
                    failure = std::current_exception();
            }
        }
        exec.SetStatus(status);
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    std::unique_ptr<TNoResultExpr> FBody;
    std::vector<std::unique_ptr<TNoResultExpr>> FFinals;
};

} // namespace

// Owns the units a program references. Kept in the program table's
// destruction list, so the units live exactly as long as the program.
class TtvsCompiler::TUnits::TProgramUnits final : public TSymbol {
public:
    TProgramUnits() : TSymbol(u"", nullptr) {}
    // What every unit file sees before its own uses clauses: the system
    // unit and the configured units.
    TSymbolTable BaseScope;
    // Declared last, freed first: unit tables have the base scope as parent.
    TUnitMainSymbols Units;
};

struct TtvsCompiler::TUnits::TSourceUnit {
    // The name it was asked for (its file is this name plus ".pas").
    std::u16string Name;
    // Set by CreateSourceUnit and never null after that.
    TUnitMainSymbol* Main = nullptr;
    // Its text, when it was read from a file or the host.
    const TSourceFile* File = nullptr;
    // Units named in its uses clauses, interface first.
    std::vector<std::u16string> Uses;
    // Statements of its sections and of its initialization, in order.
    std::vector<std::unique_ptr<TNoResultExpr>> Init;
    // Set only when the implementation has a finalization section; AddUnitSections moves it out
    // into the finalization chain.
    std::unique_ptr<TNoResultExpr> Final;
};

// A unit whose interface has been read and whose implementation waits for
// the main text to end.
struct TtvsCompiler::TUnits::TPending {
    TSourceUnit* Unit = nullptr;
    // Positioned just after "implementation". CompileImplementation installs it as the compiler's
    // tokenizer.
    std::unique_ptr<TTokenizer> Tok;
    // Returned by SuspendContext when the interface ended, and resumed once the implementation is
    // compiled.
    TtvsSourceContext* Context = nullptr;
};

// Reading another text (a unit file) in the middle of one: the compiler's
// position in the first text is kept and restored however the other ends.
class TtvsCompiler::TUnits::TTextScope final {
public:
    // The tokenizer and the loop, finally and for-variable stacks are moved out, so the nested
    // text starts with empty ones. The program and table pointers are only copied. FCurrent and
    // FSection are saved but not reset, so the caller must set them for the new text.
    explicit TTextScope(TUnits& units)
        : FUnits(units)
        , FCompiler(units.FCompiler)
        , FTok(std::move(FCompiler.FTok))
        , FProg(FCompiler.FProg)
        , FTable(FCompiler.FTable)
        , FLoops(std::move(FCompiler.FLoops))
        , FLoopExitable(std::move(FCompiler.FLoopExitable))
        , FFinallyExprs(std::move(FCompiler.FFinallyExprs))
        , FForVars(std::move(FCompiler.FForVars))
        , FCurrent(units.FCurrent)
        , FSection(units.FSection)
        , FStop(units.FStop)
        , FInitialization(units.FInitialization)
        , FContext(FCompiler.FMainProg->SourceContextMap().SuspendContext())
    {
        // A unit text always compiles into the main program, even when the uses clause that loads
        // it was met inside another program.
        FCompiler.FProg = FCompiler.FMainProg;
        FCompiler.FLoops.clear();
        FCompiler.FLoopExitable.clear();
        FCompiler.FFinallyExprs.clear();
        FCompiler.FForVars.clear();
        units.FStop = TStop::None;
        units.FInitialization = false;
    }
    // Being a destructor, this also runs when the nested text aborts with an exception. Whatever
    // tokenizer the nested text left behind is destroyed when the saved one is moved back.
    ~TTextScope()
    {
        FCompiler.FTok = std::move(FTok);
        FCompiler.FProg = FProg;
        FCompiler.FTable = FTable;
        FCompiler.FLoops = std::move(FLoops);
        FCompiler.FLoopExitable = std::move(FLoopExitable);
        FCompiler.FFinallyExprs = std::move(FFinallyExprs);
        FCompiler.FForVars = std::move(FForVars);
        FUnits.FCurrent = FCurrent;
        FUnits.FSection = FSection;
        FUnits.FStop = FStop;
        FUnits.FInitialization = FInitialization;
        TtvsSourceContextMap& map = FCompiler.FMainProg->SourceContextMap();
        // The context the nested text left open is suspended first, so that resuming the saved one
        // does not stack on top of it.
        map.SuspendContext();
        map.ResumeContext(FContext);
    }
    // A copy would restore the same state twice.
    TTextScope(const TTextScope&) = delete;
    TTextScope& operator=(const TTextScope&) = delete;

private:
    TUnits& FUnits;
    TtvsCompiler& FCompiler;
    std::unique_ptr<TTokenizer> FTok;
    TtvsProgram* FProg;
    TSymbolTable* FTable;
    std::vector<TScriptPos> FLoops;
    std::vector<TLoopExitable> FLoopExitable;
    std::vector<bool> FFinallyExprs;
    std::vector<const TDataSymbol*> FForVars;
    TSourceUnit* FCurrent;
    TSection FSection;
    TStop FStop;
    bool FInitialization;
    TtvsSourceContext* FContext;
};

// The holder is handed to the program table's destruction list rather than freed here, which is
// why the destructor is defaulted.
TtvsCompiler::TUnits::TUnits(TtvsCompiler& compiler)
    : FCompiler(compiler)
    , FProgramUnits(new TProgramUnits())
{
    auto& programTable = static_cast<TProgramSymbolTable&>(*compiler.FMainProg->Table());
    programTable.AddToDestructionList(FProgramUnits);
    // Every unit table gets the base scope as parent in CreateSourceUnit, so all units see the
    // system table through it.
    FProgramUnits->BaseScope.AddParent(&compiler.FConfig->SystemTable());
}

TtvsCompiler::TUnits::~TUnits() = default;

TUnitMainSymbols& TtvsCompiler::TUnits::UnitMains()
{
    return FProgramUnits->Units;
}

TSymbolTable& TtvsCompiler::TUnits::BaseScope()
{
    return FProgramUnits->BaseScope;
}

// ---------------------------------------------------------------------------
// Where the compiler stands

bool TtvsCompiler::TUnits::AtTopLevel() const
{
    // True only when a unit is being compiled into the main program and the current table is its
    // section table. Inside a routine or any nested scope the table differs, so this is false
    // there.
    if (FCurrent == nullptr || FCompiler.FProg != FCompiler.FMainProg)
        return false;
    if (FSection == TSection::Implementation)
        return FCompiler.FTable == FCurrent->Main->ImplementationTable();
    return FCompiler.FTable == FCurrent->Main->Table();
}

bool TtvsCompiler::TUnits::InUnitSection() const
{
    return AtTopLevel()
           && (FSection == TSection::Interface || FSection == TSection::Implementation);
}

// Top-level statements of an interface or implementation are out of place until an initialization
// word sets FInitialization. A unit with no interface word has FSection None, so it is never
// flagged.
bool TtvsCompiler::TUnits::StatementsOutOfPlace() const
{
    return InUnitSection() && !FInitialization;
}

bool TtvsCompiler::TUnits::InInterfaceSection() const
{
    return AtTopLevel() && FSection == TSection::Interface;
}

bool TtvsCompiler::TUnits::IsInterfaceRoutine(const TSymbol* symbol) const
{
    // The interface is parsed with the unit's own table current (see ParseUnitText), so a symbol
    // found there was declared in the interface. Only the section is checked here, not the nesting
    // depth.
    return FCurrent != nullptr && FSection == TSection::Implementation
           && FCurrent->Main->Table()->HasSymbol(symbol);
}

bool TtvsCompiler::TUnits::IsSectionWord()
{
    // The section words are recognised only at the top of an implementation, and only while the
    // current token has not yet been discarded.
    if (!AtTopLevel() || FSection != TSection::Implementation || !FCompiler.FTok->IsToken(ttNAME))
        return false;
    const std::u16string& word = FCompiler.FTok->CurrentToken().Text;
    return FastSameText(word, InitializationWord) || FastSameText(word, FinalizationWord);
}

// The scope into which a uses clause's units are referenced. The main program's table is used when
// no unit is current, and otherwise the table of the section being read.
TSymbolTable& TtvsCompiler::TUnits::UsesScope() const
{
    if (FCurrent == nullptr)
        return *FCompiler.FMainProg->Table();
    if (FSection == TSection::Implementation)
        return *FCurrent->Main->ImplementationTable();
    return *FCurrent->Main->InterfaceTable();
}

// ---------------------------------------------------------------------------
// Sections

bool TtvsCompiler::TUnits::ReadSectionToken(TTokenType token, bool& stop)
{
    // "implementation" is accepted only at the top of an interface section. It ends the current
    // root block, and FStop tells ParseUnitText to queue the rest.
    if (token == ttIMPLEMENTATION) {
        if (!InInterfaceSection())
            return false;
        FCompiler.RecordSymbolUse(FCurrent->Main, FCompiler.HotPos(), suImplementation);
        FCompiler.FTok->Discard();
        FSection = TSection::Implementation;
        FStop = TStop::Implementation;
        stop = true;
        return true;
    }
    // Any other token handed in at the top of an implementation ends the unit. A missing dot after
    // it is reported, but parsing stops anyway. Returning false lets the caller treat the token in
    // the usual way.
    if (!AtTopLevel() || FSection != TSection::Implementation)
        return false;
    FCompiler.FTok->Discard();
    if (!FCompiler.FTok->Accept(ttDOT))
        FCompiler.Msgs().AddSyntaxError(FCompiler.HotPos(), DotExpectedMsg);
    FSection = TSection::Ended;
    FStop = TStop::End;
    stop = true;
    return true;
}

bool TtvsCompiler::TUnits::ReadSectionWord(bool& stop)
{
    if (!IsSectionWord())
        return false;
    const bool finalization =
        FastSameText(FCompiler.FTok->CurrentToken().Text, FinalizationWord);
    const TScriptPos pos = FCompiler.HotPos();
    FCompiler.FTok->Discard();
    // "finalization" ends the current block, so CompileImplementation parses what follows as a
    // separate Final block. "initialization" does not end it, so its statements join the same Init
    // block. A repeated word is reported and parsing goes on.
    if (finalization) {
        if (FStop == TStop::Finalization || FCurrent->Final)
            FCompiler.Msgs().AddSyntaxError(pos, UnexpectedSectionMsg, {u"FINALIZATION"});
        FStop = TStop::Finalization;
        stop = true;
    } else if (FInitialization) {
        FCompiler.Msgs().AddSyntaxError(pos, UnexpectedSectionMsg, {u"INITIALIZATION"});
    }
    // Set for both words, so statements after either are not flagged by StatementsOutOfPlace.
    FInitialization = true;
    return true;
}

// Concatenates names and dots as read; for example the tokens A . B . C give "A.B.C". A missing
// name aborts, including one after a trailing dot.
std::u16string TtvsCompiler::TUnits::ReadDottedName()
{
    TTokenizer& tok = *FCompiler.FTok;
    std::u16string name;
    for (;;) {
        if (!tok.IsName())
            FCompiler.AbortWithSyntaxError(FCompiler.HotPos(), NameExpectedMsg);
        name += tok.CurrentToken().Text;
        tok.Discard();
        if (!tok.Accept(ttDOT))
            return name;
        name += u".";
    }
}

// unit-header -> "unit" name { "." name } ";" [ "interface" ]
void TtvsCompiler::TUnits::ReadUnitHeader(TSourceUnit*& unit)
{
    TTokenizer& tok = *FCompiler.FTok;
    if (!tok.Accept(ttUNIT))
        FCompiler.AbortWithSyntaxError(FCompiler.NextTokenPos(), UnitExpectedMsg);
    const TScriptPos namePos = FCompiler.NextTokenPos();
    const std::u16string name = ReadDottedName();
    if (unit == nullptr) {
        // The main text is the unit: its name is the one it gives itself.
        unit = &CreateSourceUnit(name);
        unit->Main->ReferenceInSymbolTable(*FCompiler.FMainProg->Table());
        FCurrent = unit;
    } else if (!FastSameText(name, unit->Name)) {
        FCompiler.Msgs().AddWarning(namePos, UnitNameMismatchMsg);
    }
    FCompiler.RecordSymbolUse(unit->Main, namePos, suDeclaration);
    if (!tok.Accept(ttSEMI))
        FCompiler.AbortWithSyntaxError(FCompiler.HotPos(), SemicolonExpectedMsg);
    const TScriptPos sectionPos = FCompiler.NextTokenPos();
    if (tok.Accept(ttINTERFACE)) {
        FSection = TSection::Interface;
        FCompiler.OpenContext(sectionPos, unit->Main, ttINTERFACE);
    } else {
        // With no "interface" word, FSection is None. Such a text has no section checks, and
        // "implementation" is not accepted in it.
        FSection = TSection::None;
    }
}

void TtvsCompiler::TUnits::AddLineCount(const TSourceUnit& unit)
{
    // The main text (no file of its own here) is counted by the compile entry.
    if (unit.File != nullptr)
        FCompiler.FMainProg->SetLineCount(FCompiler.FMainProg->LineCount()
                                          + CountLines(unit.File->Code()));
}

// FSection is Header while the header is read. For the main text there is no unit yet, so the
// context opens without a unit symbol.
void TtvsCompiler::TUnits::ParseUnitText(TSourceUnit* unit, const TScriptPos& textStart)
{
    FSection = TSection::Header;
    FCompiler.OpenContext(textStart, unit != nullptr ? unit->Main : nullptr, ttUNIT);
    ReadUnitHeader(unit);
    FCurrent = unit;
    // Top-level declarations of the text go into the unit's own table for as long as this scope
    // lives.
    TTableScope scope(FCompiler, unit->Main->Table());
    TTokenType endToken = ttNone;
    auto block = FCompiler.ParseRootBlock({}, endToken);
    // Conditional directives must be balanced in what was just read, whether the text stopped at
    // "implementation" or ended.
    FCompiler.FDirectives->CheckConditionalsClosed(*FCompiler.FTok);
    unit->Init.push_back(std::move(block));
    if (FStop == TStop::Implementation) {
        FCompiler.CloseContext(FCompiler.HotPos(), ttINTERFACE);
        // The tokenizer moves into the queue, which leaves the compiler with none. For a loaded
        // file, TTextScope puts back the one it saved.
        auto pending = std::make_unique<TPending>();
        pending->Unit = unit;
        pending->Tok = std::move(FCompiler.FTok);
        pending->Context = FCompiler.FMainProg->SourceContextMap().SuspendContext();
        FPending.push_back(std::move(pending));
    } else {
        FCompiler.CloseContext(FCompiler.HotPos(), ttINTERFACE);
        FCompiler.CloseContext(FCompiler.HotPos(), ttUNIT);
        AddLineCount(*unit);
    }
    // Those who use the unit see its own symbols, not what it uses.
    unit->Main->StoreParents();
}

bool TtvsCompiler::TUnits::MainTextIsUnit()
{
    // Only peeks at the current token; nothing is consumed.
    return FCompiler.FTok->IsToken(ttUNIT);
}

void TtvsCompiler::TUnits::CompileMainUnit()
{
    ParseUnitText(nullptr, FCompiler.FTok->DefaultPos());
}

// ---------------------------------------------------------------------------
// Pending implementations

void TtvsCompiler::TUnits::CompilePendingImplementations()
{
    // A unit that an implementation section uses is pushed while the loop
    // runs, and compiled in its turn.
    while (!FPending.empty()) {
        // Taken from the back, so the implementation queued most recently compiles first. It is
        // moved out before popping, so it stays alive while CompileImplementation queues more.
        std::unique_ptr<TPending> pending = std::move(FPending.back());
        FPending.pop_back();
        CompileImplementation(*pending);
    }
}

void TtvsCompiler::TUnits::CompileImplementation(TPending& pending)
{
    // The scope must come before the queued tokenizer is installed, so that the compiler's current
    // tokenizer is the one saved and restored.
    TTextScope scope(*this);
    TSourceUnit& unit = *pending.Unit;
    FCompiler.FTok = std::move(pending.Tok);
    FCurrent = &unit;
    FSection = TSection::Implementation;
    TtvsSourceContextMap& map = FCompiler.FMainProg->SourceContextMap();
    map.ResumeContext(pending.Context);
    TUnitMainSymbol& main = *unit.Main;
    // The units the unit uses are visible again while its implementation compiles. StoreParents at
    // the end hides them once more from the unit's users.
    main.RestoreParents();
    FCompiler.FTable = new TUnitImplementationTable(&main);
    FCompiler.OpenContext(FCompiler.HotPos(), &main, ttIMPLEMENTATION);
    TTokenType endToken = ttNone;
    unit.Init.push_back(FCompiler.ParseRootBlock({}, endToken));
    // Set by ReadSectionWord when "finalization" ended the first block. It is cleared before the
    // second parse, so the final block is not treated as stopped at the start.
    if (FStop == TStop::Finalization) {
        FStop = TStop::None;
        unit.Final = FCompiler.ParseRootBlock({}, endToken);
    }
    FCompiler.FDirectives->CheckConditionalsClosed(*FCompiler.FTok);
    FCompiler.CloseContext(FCompiler.HotPos(), ttIMPLEMENTATION);
    FCompiler.CloseContext(FCompiler.HotPos(), ttUNIT);
    AddLineCount(unit);
    main.StoreParents();
}

// ---------------------------------------------------------------------------
// uses

// uses -> unitname { "," unitname } ; unitname -> name { "." name }
void TtvsCompiler::TUnits::ParseUses()
{
    TTokenizer& tok = *FCompiler.FTok;
    do {
        const TScriptPos pos = FCompiler.NextTokenPos();
        const std::u16string name = ReadDottedName();
        (FCurrent != nullptr ? FCurrent->Uses : FMainUses).push_back(name);

        TSymbolTable& scope = UsesScope();
        // The unit's own table stays first in an implementation section.
        const int front = FCurrent != nullptr && FSection == TSection::Implementation ? 1 : 0;
        TUnitMainSymbol* main = nullptr;
        if (auto* known = scope.FindLocalOf<TUnitSymbol>(name); known != nullptr && known->Main()) {
            main = known->Main();
        } else {
            main = LoadUnit(name, pos);
            // In a do-while, continue jumps to the comma test, so one unit that is not found does
            // not end the rest of the list.
            if (main == nullptr)
                continue;
            main->ReferenceInSymbolTable(scope);
        }
        // The unit named last is searched first.
        if (const int at = scope.IndexOfParent(main->Table()); at >= 0 && at != front)
            scope.MoveParent(at, front);
        FCompiler.RecordSymbolUse(main, pos, suReference);
    } while (tok.Accept(ttCOMMA));
}

TtvsCompiler::TUnits::TSourceUnit*
TtvsCompiler::TUnits::FindSourceUnit(const std::u16string& name) const
{
    for (const auto& unit : FSourceUnits)
        if (FastSameText(unit->Name, name))
            return unit.get();
    return nullptr;
}

TtvsCompiler::TUnits::TSourceUnit&
TtvsCompiler::TUnits::CreateSourceUnit(const std::u16string& name)
{
    auto unit = std::make_unique<TSourceUnit>();
    unit->Name = name;
    // The unit's variables live in the main program's frame, like the
    // main program's own.
    auto* table = new TUnitSymbolTable(nullptr, &FCompiler.FMainProg->AddrGenerator());
    unit->Main = new TUnitMainSymbol(name, UnitMains(), table);
    unit->Main->CreateInterfaceTable();
    table->AddParent(&BaseScope());
    FSourceUnits.push_back(std::move(unit));
    return *FSourceUnits.back();
}

TUnitMainSymbol* TtvsCompiler::TUnits::LoadHostUnit(ItvsUnit& unit, const TScriptPos& pos)
{
    // The host unit's name stays in FLoading while its dependencies load, so a dependency that
    // leads back to it aborts as circular. Dependency results are discarded; a failure is reported
    // inside LoadUnit.
    FLoading.push_back(unit.UnitName());
    for (const std::u16string& dependency : unit.Dependencies())
        LoadUnit(dependency, pos);
    FLoading.pop_back();
    TSystemSymbolTable& systemTable = FCompiler.FConfig->SystemTable();
    return new TUnitMainSymbol(unit.UnitName(), UnitMains(), unit.CreateUnitTable(systemTable));
}

TUnitMainSymbol* TtvsCompiler::TUnits::LoadUnit(const std::u16string& name, const TScriptPos& pos)
{
    // FLoading holds only units whose interface or header is being read right now, so only cycles
    // through those abort. Cycles through implementations are cut in AddUnitSections instead.
    for (const std::u16string& loading : FLoading)
        if (FastSameText(loading, name))
            FCompiler.AbortWithSyntaxError(pos, CircularUnitsMsg);
    if (TSourceUnit* unit = FindSourceUnit(name))
        return unit->Main;
    if (TUnitMainSymbol* main = UnitMains().Find(name))
        return main;

    for (ItvsUnit* unit : FCompiler.FConfig->Units())
        if (FastSameText(unit->UnitName(), name))
            return LoadHostUnit(*unit, pos);

    std::u16string source;
    std::u16string fileName = name;
    // The event may return a host unit or fill in the source text. If it does neither, the paths
    // are searched.
    if (const TtvsNeedUnitEvent& onNeedUnit = FCompiler.FConfig->OnNeedUnit()) {
        if (ItvsUnit* unit = onNeedUnit(name, source))
            return LoadHostUnit(*unit, pos);
    }
    if (source.empty()) {
        fileName = name + UnitFileExtension;
        try {
            if (std::optional<std::u16string> found =
                    FCompiler.FDirectives->LoadSourceFromPaths(fileName))
                source = std::move(*found);
        } catch (const ECompileError&) {
            // A compile error from the path search passes through unchanged. Any other Exception
            // becomes a syntax error at the uses position.
            throw;
        } catch (const Exception& e) {
            FCompiler.AbortWithSyntaxError(pos, e.Message());
        }
    }
    if (source.empty()) {
        if (FCurrent != nullptr)
            FCompiler.Msgs().AddSyntaxError(pos, UnitNotFoundMsg, {name, FCurrent->Name});
        else
            FCompiler.Msgs().AddSyntaxError(pos, UnknownUnitMsg, {name});
        // Not finding a unit is reported but not fatal; ParseUses skips it.
        return nullptr;
    }

    // Each unit read inside another goes deeper on the native stack.
    if (FCompiler.FNesting >= MaxNestingDepth)
        FCompiler.AbortWithSyntaxError(pos, NestingTooDeepMsg, {MaxNestingDepth});
    TNestingGuard nesting(FCompiler);
    TSourceUnit& unit = CreateSourceUnit(name);
    const TSourceFile* file = FCompiler.FMainProg->RegisterSourceFile(fileName, source);
    unit.File = file;
    TTextScope scope(*this);
    FCompiler.FTok = FCompiler.FTokRules->CreateTokenizer(FCompiler.Msgs());
    FCompiler.FTok->BeginSource(file);
    // Each unit file gets fresh conditional symbols, so defines of the text that uses it do not
    // carry over.
    FCompiler.FDirectives->Install(*FCompiler.FTok, std::make_shared<TConditionalSymbols>());
    FLoading.push_back(name);
    try {
        ParseUnitText(&unit, FCompiler.FTok->DefaultPos());
    } catch (...) {
        // FLoading is popped on failure as well, so an aborted unit does not leave its name behind
        // to trigger false circular errors.
        FLoading.pop_back();
        throw;
    }
    FLoading.pop_back();
    return unit.Main;
}

// ---------------------------------------------------------------------------
// Initialization and finalization

std::unique_ptr<TNoResultExpr>
TtvsCompiler::TUnits::AddUnitSections(std::unique_ptr<TNoResultExpr> body)
{
    // Each unit after the units it uses, in the order the uses clauses
    // name them; a cycle through implementation sections is cut where it
    // closes.
    std::vector<TSourceUnit*> order;
    std::vector<const TSourceUnit*> visited;
    // Depth-first search: a unit is marked before its uses are walked and added after them. Main
    // uses A, A uses B gives the order B, A. Marking before walking cuts a cycle where it closes.
    // Names with no source unit, such as host units, give null and are skipped.
    const auto visit = [&](auto& self, TSourceUnit* unit) -> void {
        if (unit == nullptr || std::find(visited.begin(), visited.end(), unit) != visited.end())
            return;
        visited.push_back(unit);
        for (const std::u16string& name : unit->Uses)
            self(self, FindSourceUnit(name));
        order.push_back(unit);
    };
    for (const std::u16string& name : FMainUses)
        visit(visit, FindSourceUnit(name));
    // Picks up units that FMainUses does not reach, such as a main text that is itself a unit,
    // whose uses went to its own Uses list.
    for (const auto& unit : FSourceUnits)
        visit(visit, unit.get());

    TBlockInitExpr& init = FCompiler.FMainProg->InitExpr();
    std::vector<std::unique_ptr<TNoResultExpr>> finals;
    for (TSourceUnit* unit : order) {
        for (auto& block : unit->Init)
            if (block)
                init.AddStatement(FCompiler.FoldStatement(std::move(block)));
        if (unit->Final)
            finals.insert(finals.begin(), FCompiler.FoldStatement(std::move(unit->Final)));
    }
    if (finals.empty())
        return body;
    if (!body)
        body = std::make_unique<TNullExpr>(TScriptPos{});
    return std::make_unique<TUnitFinalizationExpr>(std::move(body), std::move(finals));
}

void TtvsCompiler::TUnits::InitializeUnits()
{
    // Runs in FSourceUnits order, which is the order the units were created, not the dependency
    // order used above.
    for (const auto& unit : FSourceUnits)
        unit->Main->Initialize(FCompiler.Msgs());
}
