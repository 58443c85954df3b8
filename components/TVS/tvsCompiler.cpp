/*
 * Compiles one script text into a main program. Compile sets up the program with the
 * configuration's limits, system table and base types, and makes the system unit and the
 * configured units visible. It then parses either a unit or a program block under a memory meter
 * and turns each compile exception it catches into a message. The per-compile state (tokenizer,
 * directives, units, loop and scope stacks) lives on the compiler and is cleared by ResetState, so
 * one compiler handles one text at a time. Helpers build variable nodes suited to a symbol's kind
 * and type, build binary operations from an operator table, and record symbol uses and hints when
 * the options ask for them.
 */
#include "tvsCompiler.h"
#include "tvsCompilerMessages.h"

#include <algorithm>
#include <typeinfo>

#include "tvsComp.h"
#include "tvsCompilerHelpers.h"
#include "tvsCompiler_Directives.h"
#include "tvsCompiler_Units.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsFunctions.h"
#include "tvsPascalTokenizer.h"
#include "tvsRelExprs.h"
#include "tvsSymbols.h"
#include "tvsSystemOperators.h"
#include "tvsUnitSymbols.h"
#include "tvsUtils.h"

namespace {

// IsConfiguredUnit treats this name as configured, although it never appears in the unit list.
constexpr char16_t SystemUnitName[] = u"System";

// The compile-time execution keeps a small stack of its own; nothing it runs
// is deep or large.
constexpr int32_t CompileTimeStackChunk = 512;

// The units in an order where every unit follows the units it depends on.
std::vector<ItvsUnit*> OrderByDependencies(const std::vector<ItvsUnit*>& units,
                                           TtvsCompileMessageList& msgs)
{
    // deps[i] and pending[i] belong to units[i]; pending counts the dependencies that have not
    // been placed yet.
    std::vector<std::vector<std::u16string>> deps;
    std::vector<int> pending;
    for (ItvsUnit* unit : units) {
        deps.push_back(unit->Dependencies());
        // A dependency missing from the unit list aborts compiling at once, since no order could
        // satisfy it.
        for (const auto& dep : deps.back()) {
            const bool found = std::any_of(units.begin(), units.end(), [&](ItvsUnit* u) {
                return FastSameText(u->UnitName(), dep);
            });
            if (!found)
                msgs.AbortWithSyntaxError(TScriptPos{}, UnitNotFoundMsg, {dep, unit->UnitName()});
        }
        pending.push_back(static_cast<int>(deps.back().size()));
    }
    std::vector<ItvsUnit*> ordered;
    std::vector<bool> done(units.size(), false);
    // Each pass places every unit whose count has dropped to zero, until a pass places nothing.
    // Example: with units [A, B] where A depends on B, pass one skips A, places B and drops A's
    // count to 0; pass two places A, giving [B, A].
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t i = 0; i < units.size(); ++i) {
            if (done[i] || pending[i] != 0)
                continue;
            done[i] = true;
            progress = true;
            ordered.push_back(units[i]);
            // Every unit that names the placed unit (compared case-insensitively) has one less
            // dependency to wait for.
            for (size_t j = 0; j < units.size(); ++j)
                for (const auto& dep : deps[j])
                    if (FastSameText(dep, units[i]->UnitName()))
                        --pending[j];
        }
    }
    // Units left over are still waiting on each other, which is a cycle, and compiling aborts.
    if (ordered.size() < units.size())
        msgs.AbortWithSyntaxError(TScriptPos{}, CircularUnitsMsg);
    return ordered;
}

// Names of the special functions, reserved in every scope.
bool IsSpecialFunctionName(std::u16string_view name)
{
    // Compared case-insensitively, so any spelling of these names counts.
    static constexpr std::u16string_view Names[] = {
        u"abs",     u"assert",   u"assigned", u"high", u"length", u"low",  u"ord",  u"sizeof",
        u"defined", u"declared", u"sqr",      u"inc",  u"dec",    u"succ", u"pred",
    };
    return std::any_of(std::begin(Names), std::end(Names),
                       [&](std::u16string_view n) { return FastSameText(n, name); });
}

} // namespace

// The execution that evaluates constant expressions while compiling. What
// goes wrong there is told to the program being compiled.
class TtvsCompiler::TCompilerExecution final : public TtvsExecution {
public:
    // Stack parameters are fixed here and do not depend on the configuration.
    TCompilerExecution() : TtvsExecution(MakeParams()) {}
    TtvsRuntimeMessageList& Messages() override { return FMessages; }
    // The same list as Messages, exposed in its optimization type so that Compile can point it at
    // the program's compile messages.
    TtvsOptimizationMessageList& OptimizationMessages() { return FMessages; }

private:
    static TStackParameters MakeParams()
    {
        TStackParameters params;
        params.MaxLevel = 1;
        params.ChunkSize = CompileTimeStackChunk;
        params.MaxByteSize = 0;
        // Depth is set to the int32 maximum so that folding constants never hits the recursion
        // limit set for scripts.
        params.MaxRecursionDepth = 2147483647;
        return params;
    }
    TtvsOptimizationMessageList FMessages;
};

TtvsCompiler::TtvsCompiler()
    : FTokRules(&TPascalTokenizerStateRules::Shared())
    , FAnyFuncType(std::make_unique<TAnyFuncSymbol>(u"", TRoutineKind::fkFunction, -1))
    , FCompileTimeExec(MakeRef<TCompilerExecution>())
{
    FAnyFuncType->SetIsType();
}

TtvsCompiler::~TtvsCompiler() = default;

TRefPtr<TtvsMainProgram> TtvsCompiler::Compile(std::u16string_view text, TtvsConfiguration& config)
{
    // The configuration is only borrowed for this call; ResetState clears the pointer before
    // Compile returns.
    FConfig = &config;
    FOptions = config.CompilerOptions();

    TStackParameters stackParams;
    // A data size of 0 or less means no cap (0); a chunk size of 0 or less falls back to the
    // default.
    stackParams.MaxByteSize = config.MaxDataSize() <= 0 ? 0 : config.MaxDataSize();
    stackParams.ChunkSize =
        config.StackChunkSize() > 0 ? config.StackChunkSize() : DefaultStackChunkSize;
    stackParams.MaxRecursionDepth = config.MaxRecursionDepth();
    // The program shares the result type, which keeps it alive after the configuration is gone.
    auto prog = MakeRef<TtvsMainProgram>(stackParams, config.ResultTypeRef());
    FMainProg = prog.Get();
    FProg = prog.Get();
    TtvsCompileMessageList& msgs = prog->Messages();
    // coHintsDisabled overrides the configured hints level.
    msgs.SetHintsLevel(FOptions.Contains(TCompilerOption::coHintsDisabled)
                           ? TtvsHintsLevel::hlDisabled
                           : config.HintsLevel());
    msgs.SetWarningsDisabled(FOptions.Contains(TCompilerOption::coWarningsDisabled));
    prog->SetTimeoutMilliseconds(config.TimeoutMilliseconds());
    prog->SetMemoryLimit(config.MemoryLimit());
    // Messages raised while folding constants go to this program's list until ResetState detaches
    // it.
    FCompileTimeExec->OptimizationMessages().SetCompileMsgs(&msgs);

    TSystemSymbolTable& systemTable = config.SystemTable();
    // The system table is added as a parent of the program table.
    auto table = std::make_unique<TProgramSymbolTable>(nullptr, &prog->AddrGenerator());
    table->AddParent(&systemTable);
    FTable = table.get();
    prog->SetTable(std::move(table));
    TtvsProgram::TBaseTypes types;
    types.Boolean = systemTable.TypBoolean();
    types.Float = systemTable.TypFloat();
    types.Integer = systemTable.TypInteger();
    types.Object = systemTable.TypObject();
    types.String = systemTable.TypString();
    types.Variant = systemTable.TypVariant();
    types.Exception = systemTable.TypException();
    types.Interface = systemTable.TypInterface();
    prog->SetBaseTypes(types);

    // Compiling is bounded like running: a text whose compiled form (or
    // whose folded constants) would pass the limit stops compiling.
    TtvsMemoryMeter memory(config.MemoryLimit());
    try {
        // The scope makes the meter active for everything in the try block and ends when the block
        // is left, also when it is left by an exception.
        const TtvsMemoryMeter::TScope metered(&memory);
        // Walks each filter and its sub-filters; a dependency that names neither the system unit
        // nor a configured unit is listed as an error, and compiling goes on.
        for (TtvsFilter* filter = config.Filter(); filter != nullptr; filter = filter->SubFilter())
            for (const std::u16string& unitName : filter->Dependencies())
                if (!IsConfiguredUnit(unitName))
                    msgs.AddSyntaxError(TScriptPos{}, FilterDependencyMsg,
                                        {filter->ClassName(), unitName});

        std::u16string source(text);
        // The filter rewrites the text before it is registered, so source positions refer to the
        // filtered text.
        if (config.Filter() != nullptr)
            source = config.Filter()->Process(source, &msgs);
        const TSourceFile* file = prog->RegisterSourceFile(MainModuleName, source);
        prog->SetLineCount(CountLines(source));

        // Tokenizer, directives and units are created for this compile only and released in
        // ResetState.
        FTok = FTokRules->CreateTokenizer(msgs);
        FTok->BeginSource(file);
        FDirectives = std::make_unique<TDirectives>(*this);
        FDirectives->Install(*FTok, FDirectives->ProgramConditionals());
        FUnits = std::make_unique<TUnits>(*this);
        // Units are made visible before parsing starts, so the first tokens can already refer to
        // them.
        MakeUnitsVisible();
        std::unique_ptr<TNoResultExpr> block;
        // A text that is a unit is compiled as the main unit; any other text is a program whose
        // root block is parsed, checked for unclosed conditionals and folded.
        if (FUnits->MainTextIsUnit()) {
            FUnits->CompileMainUnit();
        } else {
            OpenContext(FTok->DefaultPos(), nullptr, TTokenType::ttPROGRAM);
            TTokenType endToken = TTokenType::ttNone;
            block = ParseRootBlock({}, endToken);
            FDirectives->CheckConditionalsClosed(*FTok);
            CloseContext(HotPos(), TTokenType::ttPROGRAM);
            block = FoldStatement(std::move(block));
        }
        // Pending unit implementations are compiled after the main text, then the unit sections
        // are added around the block, which is still null when the text was a unit.
        FUnits->CompilePendingImplementations();
        prog->SetExpr(FUnits->AddUnitSections(std::move(block)));
        prog->Table()->Initialize(msgs);
        FUnits->InitializeUnits();
    } catch (const ECompileError&) {
        // Already listed: compiling simply stops here.
    } catch (const ECompileException& e) {
        // A compile exception keeps its position; a memory-limit hit is placed at the current
        // token when a tokenizer exists, and other exceptions get no position.
        msgs.AddSyntaxError(e.ScriptPos(), e.Message());
    } catch (const EScriptMemoryLimit& e) {
        msgs.AddCompilerError(FTok ? HotPos() : TScriptPos{}, e.Message());
    } catch (const Exception& e) {
        msgs.AddSyntaxError(TScriptPos{}, e.Message());
    }
    // After an abort the program may have no expression, so a null expression is put in its place.
    if (prog->Expr() == nullptr)
        prog->SetExpr(std::make_unique<TNullExpr>(TScriptPos{}));
    // Runs after success and after each caught failure, so the compiler is ready for the next
    // text.
    ResetState();
    return prog;
}

void TtvsCompiler::ResetState()
{
    FUnits.reset();
    FTok.reset();
    FDirectives.reset();
    // Detached so that later folding no longer writes into this program's message list.
    FCompileTimeExec->OptimizationMessages().SetCompileMsgs(nullptr);
    FConfig = nullptr;
    FMainProg = nullptr;
    FProg = nullptr;
    FTable = nullptr;
    FLoops.clear();
    FLoopExitable.clear();
    FFinallyExprs.clear();
    FInExcept = false;
    FForVars.clear();
    FNesting = 0;
    FPostConditions = 0;
    FOldCount = 0;
    FUserOperators.reset();
}

bool TtvsCompiler::FoldingOn() const
{
    // Folding stops once any error has been listed, so it never evaluates a tree that failed to
    // compile.
    return FOptions.Contains(TCompilerOption::coOptimize) && !Msgs().HasErrors();
}

const TScriptPos& TtvsCompiler::HotPos() const
{
    return FTok->HotPos();
}

TScriptPos TtvsCompiler::NextTokenPos()
{
    // The call is made for its effect on the tokenizer before HotPos is read.
    FTok->IsToken(TTokenType::ttNone);
    return HotPos();
}

TtvsCompileMessageList& TtvsCompiler::Msgs() const
{
    // Always the main program's list, whatever FProg points to.
    return FMainProg->Messages();
}

void TtvsCompiler::AbortWithSyntaxError(const TScriptPos& pos, std::u16string text)
{
    Msgs().AbortWithSyntaxError(pos, std::move(text));
}

void TtvsCompiler::AbortWithSyntaxError(const TScriptPos& pos, std::u16string_view format,
                                        std::initializer_list<TFormatArg> args)
{
    Msgs().AbortWithSyntaxError(pos, format, args);
}

TtvsExecution& TtvsCompiler::CompileTimeExec()
{
    return *FCompileTimeExec;
}

bool TtvsCompiler::IsConfiguredUnit(std::u16string_view name) const
{
    // Names are compared case-insensitively; the system unit counts even though it is not in the
    // unit list.
    if (FastSameText(name, SystemUnitName))
        return true;
    for (const ItvsUnit* unit : FConfig->Units())
        if (FastSameText(unit->UnitName(), name))
            return true;
    return false;
}

// The system unit and the configured units become visible in the program
// table; a unit referenced later is searched before those referenced
// earlier, so the configured order decides between equal names.
void TtvsCompiler::MakeUnitsVisible()
{
    TSymbolTable& programTable = *FMainProg->Table();
    // Unit files see the same units, before their own uses clauses.
    TSymbolTable& unitScope = FUnits->BaseScope();
    TUnitMainSymbols& units = FUnits->UnitMains();

    TSystemSymbolTable& systemTable = FConfig->SystemTable();
    // The system table is wrapped in a linked table, so each compile gets its own unit symbol over
    // the shared system table.
    auto* system =
        new TUnitMainSymbol(SystemUnitName, units, new TLinkedSymbolTable(&systemTable));
    system->ReferenceInSymbolTable(programTable);
    system->ReferenceInSymbolTable(unitScope);

    // With coExplicitUnitUses set, units that are not used implicitly are not made visible here.
    const bool explicitUses = FOptions.Contains(TCompilerOption::coExplicitUnitUses);
    // OrderByDependencies may abort on a missing or circular dependency before any configured unit
    // has been referenced.
    for (ItvsUnit* unit : OrderByDependencies(FConfig->Units(), Msgs())) {
        if (explicitUses && !unit->UsedImplicitly())
            continue;
        auto* main =
            new TUnitMainSymbol(unit->UnitName(), units, unit->CreateUnitTable(systemTable));
        main->ReferenceInSymbolTable(programTable);
        main->ReferenceInSymbolTable(unitScope);
    }
}

void TtvsCompiler::RecordSymbolUse(TSymbol* symbol, const TScriptPos& pos, TSymbolUsages usages)
{
    // Uses are recorded only when the symbol dictionary is on; otherwise nothing is kept.
    if (FOptions.Contains(TCompilerOption::coSymbolDictionary))
        FMainProg->SymbolDictionary().Add(symbol, pos, usages);
}

void TtvsCompiler::HintUnusedVariables(const TSymbolTable& table)
{
    // These hints rely on recorded uses, so without the dictionary there is nothing to judge them
    // by.
    if (!FOptions.Contains(TCompilerOption::coSymbolDictionary)
        || FOptions.Contains(TCompilerOption::coHintsDisabled))
        return;
    for (TSymbol* symbol : table) {
        // typeid must match exactly, so symbols of classes derived from TDataSymbol are skipped.
        if (typeid(*symbol) != typeid(TDataSymbol))
            continue;
        const TSymbolPositionList* list = FMainProg->SymbolDictionary().FindSymbolPosList(symbol);
        const TSymbolPosition* declared = list != nullptr ? list->FindUsage(suDeclaration) : nullptr;
        if (declared == nullptr)
            continue;
        bool used = false;
        bool written = false;
        for (int i = 0; i < list->Count(); ++i) {
            const TSymbolPosition& p = list->Position(i);
            // A position without the declaration flag counts as a use, and a write anywhere marks
            // the variable written. Example: declared and only read gives the never-written hint;
            // declared and never referenced gives the not-used hint.
            used = used || (p.Usages & suDeclaration) == 0;
            written = written || (p.Usages & suWrite) != 0;
        }
        if (!used)
            Msgs().AddHint(declared->ScriptPos, VariableNotUsedMsg, {symbol->Name()});
        else if (!written)
            Msgs().AddHint(declared->ScriptPos, VariableNeverWrittenMsg, {symbol->Name()});
    }
}

void TtvsCompiler::OpenContext(const TScriptPos& pos, TSymbol* symbol, TTokenType token)
{
    // Context tracking happens only with coContextMap; Compile pairs its OpenContext with a
    // CloseContext of the same token, ttPROGRAM.
    if (FOptions.Contains(TCompilerOption::coContextMap))
        FMainProg->SourceContextMap().OpenContext(pos, symbol, token);
}

void TtvsCompiler::CloseContext(const TScriptPos& pos, TTokenType token)
{
    if (FOptions.Contains(TCompilerOption::coContextMap))
        FMainProg->SourceContextMap().CloseContext(pos, token);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::BuildBinaryOperation(TTokenType token,
                                                               std::unique_ptr<TTypedExpr>& left,
                                                               std::unique_ptr<TTypedExpr>& right,
                                                               const TScriptPos& pos)
{
    TTypeSymbol* l = left->Typ();
    TTypeSymbol* r = right->Typ();
    // Returning null leaves left and right untouched when an operand has no type or no operator
    // matches, so the caller still owns both.
    if (l == nullptr || r == nullptr)
        return nullptr;
    // A user operator table, when present, is searched instead of the program's system operators.
    const TOperators& table = FUserOperators ? *FUserOperators : SystemOperatorsFor(*FProg);
    const TRegisteredOperator* entry = table.OperatorFor(token, l, r);
    if (entry == nullptr)
        return nullptr;
    // An operator backed by a routine becomes a call; otherwise the registered node class builds
    // the expression.
    if (entry->UsesSym != nullptr)
        return BuildOperatorCall(*entry->UsesSym, std::move(left), std::move(right), pos);
    if (entry->BinExprClass == nullptr)
        return nullptr;
    return entry->BinExprClass(*FProg, std::move(left), std::move(right));
}

void TtvsCompiler::CheckName(const std::u16string& name, const TScriptPos& pos)
{
    // Only the current scope is searched, so a name from an outer scope may be declared again.
    bool exists = FTable->FindLocal(name) != nullptr;
    // In a routine body its parameters count as declared here.
    if (!exists && FProg != nullptr && FProg->Func() != nullptr)
        exists = FProg->Func()->Params().FindLocal(name) != nullptr;
    // Listed as an error without aborting, so parsing goes on.
    if (exists)
        Msgs().AddSyntaxError(pos, NameExistsMsg, {name});
}

// The special functions (Ord, Length, Inc ...) are compiled into nodes of
// their own, so their names cannot be declared.
void TtvsCompiler::CheckSpecialName(const std::u16string& name, const TScriptPos& pos)
{
    if (IsSpecialFunctionName(name))
        Msgs().AddSyntaxError(pos, NameReservedMsg, {name});
}

std::unique_ptr<TTypedExpr> TtvsCompiler::MakeConstant(TTypeSymbol* typ, const Variant& value)
{
    // Takes ownership of the node that CreateUnifiedConst returns.
    return std::unique_ptr<TTypedExpr>(CreateUnifiedConst(*FProg, typ, value));
}

// A variable of the program being compiled. Typed variable nodes read and
// write their slot without going through a Variant conversion.
std::unique_ptr<TDataExpr> TtvsCompiler::MakeVarExpr(TDataSymbol* var)
{
    // A symbol at a level other than the current program's gets one of the parent node kinds,
    // which are given the symbol's level.
    const bool parent = var->Level() != FProg->Level();
    // var parameters are checked before const parameters and plain variables; only plain variables
    // of the current level get the typed nodes.
    if (dynamic_cast<TVarParamSymbol*>(var) != nullptr) {
        if (parent)
            return std::make_unique<TVarParamParentExpr>(var->Typ(), var->StackAddr(), var,
                                                         var->Level());
        return std::make_unique<TVarParamExpr>(var->Typ(), var->StackAddr(), var);
    }
    if (dynamic_cast<TConstParamSymbol*>(var) != nullptr) {
        if (parent)
            return std::make_unique<TConstParamParentExpr>(var->Typ(), var->StackAddr(), var,
                                                           var->Level());
        return std::make_unique<TConstParamExpr>(var->Typ(), var->StackAddr(), var);
    }
    if (parent)
        return std::make_unique<TVarParentExpr>(var->Typ(), var->StackAddr(), var->Level(), var);
    return MakeFrameVarExpr(var->Typ(), var->StackAddr(), var);
}

std::unique_ptr<TDataExpr> TtvsCompiler::MakeFrameVarExpr(TTypeSymbol* typ, int32_t addr,
                                                          TDataSymbol* var)
{
    // The alias is removed so that an alias of Integer still gets the Integer node, while the node
    // keeps the declared type.
    TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    if (base == FProg->TypInteger())
        return std::make_unique<TIntVarExpr>(typ, addr, var);
    if (base == FProg->TypFloat())
        return std::make_unique<TFloatVarExpr>(typ, addr, var);
    if (base == FProg->TypString())
        return std::make_unique<TStrVarExpr>(typ, addr, var);
    if (base == FProg->TypBoolean())
        return std::make_unique<TBoolVarExpr>(typ, addr, var);
    return std::make_unique<TVarExpr>(typ, addr, var);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::MakeDataExpr(TDataSymbol* var)
{
    // Lazy parameters get their own node, built over the root program, with a flag telling whether
    // they come from another level.
    if (auto* lazy = dynamic_cast<TLazyParamSymbol*>(var))
        return std::make_unique<TLazyParamExpr>(FProg->Root(), lazy, lazy->Level(),
                                                lazy->Level() != FProg->Level());
    return MakeVarExpr(var);
}

bool TtvsCompiler::IsOfBaseType(const TTypeSymbol* typ, const TTypeSymbol* base) const
{
    // A null type or a null base is never counted as of that type.
    return typ != nullptr && base != nullptr && typ->IsOfType(const_cast<TTypeSymbol*>(base));
}

bool TtvsCompiler::IsBooleanOrVariant(const TTypedExpr& expr) const
{
    return IsOfBaseType(expr.Typ(), FProg->TypBoolean())
           || IsOfBaseType(expr.Typ(), FProg->TypVariant());
}

bool TtvsCompiler::IsConstantBoolean(const TTypedExpr& expr, bool value)
{
    // Evaluation happens only when the expression is a constant Boolean, so the compile-time
    // execution never runs a non-constant expression.
    return expr.IsConstant() && IsOfBaseType(expr.Typ(), FProg->TypBoolean())
           && expr.EvalAsBoolean(CompileTimeExec()) == value;
}

// The symbol of a plain local Integer variable node, the only kind a for
// loop can count with; nil for anything else.
const TDataSymbol* TtvsCompiler::LocalIntegerVariable(const TTypedExpr& expr) const
{
    // typeid must match exactly, so classes derived from TIntVarExpr give nil.
    if (typeid(expr) != typeid(TIntVarExpr))
        return nullptr;
    return static_cast<const TIntVarExpr&>(expr).DataSym();
}
