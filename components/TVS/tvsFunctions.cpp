/*
 * Lets host code add routines to the script language and runs them when scripts call them.
 * Registrations collect in one process-wide unit. Under its lock, the unit turns them into symbols
 * in a static table, which is built once per system table and cached until the next registration.
 * Calls compile to nodes of two kinds. General calls evaluate every argument into slots and run
 * the routine through a program-info object. Magic calls pass the argument nodes to the routine,
 * which evaluates them itself. Both kinds run the routine under a guard that turns host exceptions
 * into script errors, and stateless calls with constant arguments are folded during optimization.
 */
#include "tvsFunctions.h"
#include "tvsScriptObjects.h"

#include <array>
#include <new>

#include "tvsCoreExprs.h"
#include "tvsGuardian.h"
#include "tvsInfo.h"
#include "tvsUtils.h"

namespace {

constexpr char16_t MagicWithoutInfoMsg[] = u"Magic function \"%s\" called through program info";
constexpr char16_t ParamIndexMsg[] = u"Parameter index %d out of range (%d parameters)";
// The three %s slots take the routine name, the exception class name and the message, in the order
// Optimize passes them.
constexpr char16_t EvaluationFailedMsg[] = u"Evaluation of \"%s\" failed: %s %s";

// General-style calls with up to this many arguments keep their argument
// slots on the native stack.
constexpr size_t InlineArgCount = 8;

// Strips every leading and trailing character at or below the space, control characters included.
// For example, u" 10\t" gives u"10", and a text that is all blanks gives an empty string.
std::u16string Trimmed(std::u16string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return std::u16string(text.substr(first, last - first));
}

// Errors that already carry a script position, and the stop and stack
// errors, pass through host routines unchanged.
bool IsScriptError(const Exception& e)
{
    return dynamic_cast<const EScriptError*>(&e) != nullptr
           || dynamic_cast<const EScriptException*>(&e) != nullptr
           || dynamic_cast<const EScriptStackException*>(&e) != nullptr
           || dynamic_cast<const EScriptStackOverflow*>(&e) != nullptr;
}

// A request for more memory than a string may hold, or than the system
// gives, is one error for scripts whatever the host raised.
[[noreturn]] void RaiseOutOfMemory(const TInternalFuncCallBase& call, TtvsExecution& exec)
{
    // RaiseFromCall runs while an exception is being handled. Throwing and catching an
    // EOutOfMemory here makes that the exception in hand, whether the host raised EOutOfMemory or
    // std::bad_alloc.
    try {
        throw EOutOfMemory(OutOfMemoryMsg);
    } catch (const EOutOfMemory&) {
        call.RaiseFromCall(exec);
    }
}

// Runs a host routine; what the routine itself raises becomes a script
// error at the call.
template <class F>
auto Guarded(const TInternalFuncCallBase& call, TtvsExecution& exec, F&& run) -> decltype(run())
{
    // Every catch clause ends in a rethrow or a no-return raise, so only run() supplies a value.
    // Exceptions outside Exception and std::bad_alloc pass through untouched. EOutOfMemory is
    // matched before the general Exception clause.
    try {
        return run();
    } catch (const EOutOfMemory&) {
        RaiseOutOfMemory(call, exec);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory(call, exec);
    } catch (const Exception& e) {
        if (IsScriptError(e))
            throw;
        call.RaiseFromCall(exec);
    }
}

// Without a program execution the count is 0, so every index fails and exec is never dereferenced
// while null. With 3 parameters, Index 3 raises "Parameter index 3 out of range (3 parameters)".
const Variant& ParamAt(TProgramInfo& info)
{
    const TtvsProgramExecution* exec = info.ProgramExecution();
    const int64_t index = info.ValueAsInteger(u"Index");
    const int64_t count = exec != nullptr ? static_cast<int64_t>(exec->Parameters().size()) : 0;
    if (index < 0 || index >= count)
        throw Exception(FormatText(ParamIndexMsg, {index, count}));
    return exec->Parameters()[static_cast<size_t>(index)];
}

// ExceptObject: the exception object of the innermost running handler, nil
// outside handlers.
class TExceptObjFunc final : public TInternalFunction {
public:
    void Execute(TProgramInfo& info) override
    {
        const std::vector<Variant>& stack = info.Execution().ExceptionObjectStack();
        // Only an object on top of the stack is returned; an empty stack or a non-object value
        // gives nil.
        info.SetResultAsVariant(stack.empty() || !stack.back().IsObject() ? Variant(nullptr)
                                                                         : stack.back());
    }
};

// Param(Index): the host-supplied parameter at the 0-based index.
class TParamFunc final : public TInternalFunction {
public:
    void Execute(TProgramInfo& info) override { info.SetResultAsVariant(ParamAt(info)); }
};

// ParamStr(Index): that parameter as text.
class TParamStrFunc final : public TInternalFunction {
public:
    void Execute(TProgramInfo& info) override { info.SetResultAsString(VarToStr(ParamAt(info))); }
};

// ParamCount: how many parameters the host gave.
class TParamCountFunc final : public TInternalFunction {
public:
    void Execute(TProgramInfo& info) override
    {
        const TtvsProgramExecution* exec = info.ProgramExecution();
        info.SetResultAsInteger(exec != nullptr ? static_cast<int64_t>(exec->Parameters().size())
                                                : 0);
    }
};

// Wraps the brace list in a span for MakeParams, which reads it as name, type pairs.
TRegisteredInternalFunction MakeRecord(TInternalFunctionFactory factory, std::u16string name,
                                       std::initializer_list<std::u16string_view> params,
                                       std::u16string resultType, TInternalFunctionFlags flags)
{
    return {factory, std::move(name),
            MakeParams(std::span<const std::u16string_view>(params.begin(), params.size())),
            std::move(resultType), flags};
}

} // namespace

// ---------------------------------------------------------------------------
// Routine classes

TFuncSymbol* TInternalFunction::CreateSymbol(TSymbolTable& table, const std::u16string& name,
                                             const TParamArray& params,
                                             std::u16string_view resultType,
                                             TInternalFunctionFlags flags,
                                             std::shared_ptr<TInternalFunction> self)
{
    // The table takes ownership through release(), and the returned raw pointer stays valid while
    // the table lives. The shared self pointer becomes the symbol's executable, which
    // TInternalFuncExpr::Call later casts back.
    auto symbol = std::make_unique<TFuncSymbol>(table, resultType, params, name);
    symbol->SetExecutable(std::move(self));
    symbol->SetIsStateless((flags & iffStateless) != 0);
    symbol->SetIsOverloaded((flags & iffOverloaded) != 0);
    symbol->SetIsDeprecated((flags & iffDeprecated) != 0);
    TFuncSymbol* result = symbol.get();
    table.AddSymbol(symbol.release());
    return result;
}

void TInternalMagicFunction::Execute(TProgramInfo& info)
{
    // Always raises. A magic routine runs only through the typed call nodes that MakeCallNode
    // builds, never through a program-info object.
    throw Exception(FormatText(MagicWithoutInfoMsg, {info.FuncSym()->Name()}));
}

TFuncSymbol* TInternalMagicFunction::CreateSymbol(TSymbolTable& table, const std::u16string& name,
                                                  const TParamArray& params,
                                                  std::u16string_view resultType,
                                                  TInternalFunctionFlags flags,
                                                  std::shared_ptr<TInternalFunction> self)
{
    // The cast relies on self being this magic object, as AddInternalFunction passes it. No
    // executable is set: the symbol itself holds the function through its shared pointer.
    auto symbol = std::make_unique<TMagicFuncSymbol>(
        table, resultType, params, name, std::static_pointer_cast<TInternalMagicFunction>(self));
    symbol->SetIsStateless((flags & iffStateless) != 0);
    symbol->SetIsOverloaded((flags & iffOverloaded) != 0);
    // A routine registered as deprecated warns however it is called.
    symbol->SetIsDeprecated((flags & iffDeprecated) != 0);
    TFuncSymbol* result = symbol.get();
    table.AddSymbol(symbol.release());
    return result;
}

// Each magic kind returns the call node whose typed evaluation matches its Do method, so the
// integer kind gets a node that answers EvalAsInteger.
std::unique_ptr<TTypedExpr> TInternalMagicIntFunction::MakeCallNode(TtvsProgram& /*prog*/,
                                                                    TMagicFuncSymbol& func,
                                                                    const TScriptPos& pos)
{
    return std::make_unique<TMagicIntFuncExpr>(func, pos);
}

std::unique_ptr<TTypedExpr> TInternalMagicBoolFunction::MakeCallNode(TtvsProgram& /*prog*/,
                                                                     TMagicFuncSymbol& func,
                                                                     const TScriptPos& pos)
{
    return std::make_unique<TMagicBoolFuncExpr>(func, pos);
}

std::unique_ptr<TTypedExpr> TInternalMagicFloatFunction::MakeCallNode(TtvsProgram& /*prog*/,
                                                                      TMagicFuncSymbol& func,
                                                                      const TScriptPos& pos)
{
    return std::make_unique<TMagicFloatFuncExpr>(func, pos);
}

std::unique_ptr<TTypedExpr> TInternalMagicStringFunction::MakeCallNode(TtvsProgram& /*prog*/,
                                                                       TMagicFuncSymbol& func,
                                                                       const TScriptPos& pos)
{
    return std::make_unique<TMagicStringFuncExpr>(func, pos);
}

std::unique_ptr<TTypedExpr> TInternalMagicVariantFunction::MakeCallNode(TtvsProgram& /*prog*/,
                                                                        TMagicFuncSymbol& func,
                                                                        const TScriptPos& pos)
{
    return std::make_unique<TMagicVariantFuncExpr>(func, pos);
}

std::unique_ptr<TTypedExpr> TInternalMagicProcedure::MakeCallNode(TtvsProgram& /*prog*/,
                                                                  TMagicFuncSymbol& func,
                                                                  const TScriptPos& pos)
{
    return std::make_unique<TMagicProcedureExpr>(func, pos);
}

UnicodeString TMagicArgs::AsString(int index) const
{
    UnicodeString result;
    // Each As call evaluates the argument node again, so reading one index twice repeats any side
    // effects of that argument.
    Expr(index).EvalAsString(FExec, result);
    return result;
}

Variant TMagicArgs::AsVariant(int index) const
{
    Variant result;
    Expr(index).EvalAsVariant(FExec, result);
    return result;
}

// ---------------------------------------------------------------------------
// Call nodes

TInternalFuncCallBase::TInternalFuncCallBase(TFuncSymbol& func, const TScriptPos& pos)
    : TPosDataExpr(func.Typ(), pos)
    , FFunc(&func)
{}

void TInternalFuncCallBase::SetFunc(TFuncSymbol& func)
{
    FFunc = &func;
    SetResultType(func.Typ());
}

TExprBase* TInternalFuncCallBase::GetSubExpr(int index) const
{
    // There is no bounds check: index must lie in [0, GetSubExprCount()).
    return FArgs[static_cast<size_t>(index)].get();
}

TData& TInternalFuncCallBase::GetData(TtvsExecution& exec) const
{
    RaiseScriptError(exec, FormatText(CannotAssignToMsg, {ClassName()}));
}

bool TInternalFuncCallBase::IsConstant() const
{
    // A call with no result type is never constant, so procedures are never folded. A call with
    // zero arguments passes the loop and is constant when stateless.
    if (!FFunc->IsStateless() || Typ() == nullptr)
        return false;
    for (const auto& arg : FArgs)
        if (!arg->IsConstant())
            return false;
    return true;
}

// A stateless routine with constant arguments is evaluated once, now; when
// that fails the failure is a compile error and the call stays.
TExprBase* TInternalFuncCallBase::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    // Folding runs the real call now with the compile-time execution and replaces this node with a
    // constant of the same type.
    if (!IsConstant())
        return this;
    try {
        const Variant value = Eval(exec);
        return CreateUnifiedConst(prog, Typ(), value);
    } catch (const EScriptError& e) {
        // A script error keeps its own position, which can lie inside the routine, while other
        // exceptions are reported at the call. Either way, this node stays and runs again at run
        // time.
        exec.Messages().AddCompilerError(e.ScriptPos(), EvaluationFailedMsg,
                                         {FFunc->Name(), e.RawClassName(), e.Message()});
    } catch (const Exception& e) {
        exec.Messages().AddCompilerError(GetScriptPos(), EvaluationFailedMsg,
                                         {FFunc->Name(), e.ClassName(), e.Message()});
    }
    return this;
}

void TInternalFuncCallBase::RaiseFromCall(TtvsExecution& exec) const
{
    RaiseScriptError(exec);
}

Variant TInternalFuncExpr::Eval(TtvsExecution& exec) const
{
    // Eval and EvalNoResult share Call; EvalNoResult just discards the result variant.
    Variant result;
    Call(exec, result);
    return result;
}

void TInternalFuncExpr::EvalNoResult(TtvsExecution& exec) const
{
    Variant result;
    Call(exec, result);
}

// The arguments are evaluated first, outside the guarded region: an error
// in an argument is the argument's, not the routine's.
void TInternalFuncExpr::Call(TtvsExecution& exec, Variant& result) const
{
    // With 3 arguments the span covers the first 3 inline slots; with 10 it covers a 10-element
    // heap vector. The slots must outlive info, which holds the span during Execute.
    std::array<Variant, InlineArgCount> inlineSlots;
    std::vector<Variant> heapSlots;
    std::span<Variant> slots;
    if (FArgs.size() <= inlineSlots.size()) {
        slots = std::span<Variant>(inlineSlots.data(), FArgs.size());
    } else {
        heapSlots.resize(FArgs.size());
        slots = heapSlots;
    }
    // Arguments are evaluated left to right, each into its own slot, before the routine sees any
    // of them.
    for (size_t i = 0; i < FArgs.size(); ++i)
        FArgs[i]->EvalAsVariant(exec, slots[i]);
    // The executable was set by TInternalFunction::CreateSymbol to the routine object itself.
    auto* function = static_cast<TInternalFunction*>(FFunc->Executable());
    TProgramInfo info(exec, *FFunc, slots, result);
    Guarded(*this, exec, [&] { function->Execute(info); });
}

TMagicFuncExpr::TMagicFuncExpr(TMagicFuncSymbol& func, const TScriptPos& pos)
    : TInternalFuncCallBase(func, pos)
{}

TInternalMagicFunction& TMagicFuncExpr::Function() const
{
    // Relies on FFunc naming a TMagicFuncSymbol, as the constructor requires; a SetFunc rebinding
    // must keep that true.
    return static_cast<TMagicFuncSymbol*>(FFunc)->Function();
}

int64_t TMagicIntFuncExpr::EvalAsInteger(TtvsExecution& exec) const
{
    // Unlike general calls, the magic routine evaluates its arguments inside the guarded region. A
    // non-script exception from an argument therefore also becomes an error at this call.
    return Guarded(*this, exec, [&] {
        return static_cast<TInternalMagicIntFunction&>(Function())
            .DoEvalAsInteger(TMagicArgs(exec, FArgs));
    });
}

bool TMagicBoolFuncExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return Guarded(*this, exec, [&] {
        return static_cast<TInternalMagicBoolFunction&>(Function())
            .DoEvalAsBoolean(TMagicArgs(exec, FArgs));
    });
}

double TMagicFloatFuncExpr::EvalAsFloat(TtvsExecution& exec) const
{
    return Guarded(*this, exec, [&] {
        // Starts at 0, so a routine that never writes result yields 0.0.
        double result = 0;
        static_cast<TInternalMagicFloatFunction&>(Function())
            .DoEvalAsFloat(TMagicArgs(exec, FArgs), result);
        return result;
    });
}

Variant TMagicStringFuncExpr::Eval(TtvsExecution& exec) const
{
    // Goes through EvalAsString, so the guarded path is the same for both entry points.
    UnicodeString result;
    EvalAsString(exec, result);
    return Variant(std::move(result));
}

void TMagicStringFuncExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    Guarded(*this, exec, [&] {
        static_cast<TInternalMagicStringFunction&>(Function())
            .DoEvalAsString(TMagicArgs(exec, FArgs), result);
    });
}

Variant TMagicVariantFuncExpr::Eval(TtvsExecution& exec) const
{
    Variant result;
    EvalAsVariant(exec, result);
    return result;
}

void TMagicVariantFuncExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    Guarded(*this, exec, [&] {
        static_cast<TInternalMagicVariantFunction&>(Function())
            .DoEvalAsVariant(TMagicArgs(exec, FArgs), result);
    });
}

Variant TMagicProcedureExpr::Eval(TtvsExecution& exec) const
{
    // A procedure has no value, so Eval answers an empty Variant after running it.
    EvalNoResult(exec);
    return Variant();
}

void TMagicProcedureExpr::EvalNoResult(TtvsExecution& exec) const
{
    Guarded(*this, exec, [&] {
        static_cast<TInternalMagicProcedure&>(Function()).DoEvalProc(TMagicArgs(exec, FArgs));
    });
}

// ---------------------------------------------------------------------------
// Registration

TParamArray MakeParams(std::span<const std::u16string_view> nameTypePairs)
{
    // Reads elements two at a time; a trailing unpaired element is ignored. For u"&Count = 10",
    // u"Integer" the record is a const parameter Count of type Integer with the string default
    // "10". The prefix is tested before trimming, so a blank before @ or & leaves the parameter
    // plain, and only one of the two prefixes is taken.
    TParamArray result;
    for (size_t i = 0; i + 1 < nameTypePairs.size(); i += 2) {
        TParamRec rec;
        std::u16string_view name = nameTypePairs[i];
        if (!name.empty() && name[0] == u'@') {
            rec.IsVarParam = true;
            name.remove_prefix(1);
        } else if (!name.empty() && name[0] == u'&') {
            rec.IsConstParam = true;
            name.remove_prefix(1);
        }
        if (const size_t eq = name.find(u'='); eq != std::u16string_view::npos) {
            rec.HasDefaultValue = true;
            // Only the text after the first '=' is kept, trimmed and stored as a string Variant,
            // so an empty value such as "x=" gives an empty string default.
            rec.DefaultValue.push_back(Variant(Trimmed(name.substr(eq + 1))));
            name = name.substr(0, eq);
        }
        rec.ParamName = Trimmed(name);
        rec.ParamType = std::u16string(nameTypePairs[i + 1]);
        result.push_back(std::move(rec));
    }
    return result;
}

TInternalUnit& TInternalUnit::Instance()
{
    // Built on first use; the language makes that first initialization run once even across
    // threads.
    static TInternalUnit unit;
    return unit;
}

// Programs compiled earlier keep the table they linked; only the cache is
// dropped.
void TInternalUnit::AddFunction(TRegisteredInternalFunction record)
{
    // Resetting both cache fields makes the next StaticTable call rebuild with this routine
    // included.
    std::lock_guard lock(FLock);
    FFunctions.push_back(std::move(record));
    FStaticTable.Reset();
    FStaticSystemTable = nullptr;
}

void TInternalUnit::AddSymbolsRegistrationProc(TSymbolsRegistrationProc proc)
{
    std::lock_guard lock(FLock);
    FSymbolsProcs.push_back(proc);
    // A new symbol procedure likewise drops the cache.
    FStaticTable.Reset();
    FStaticSystemTable = nullptr;
}

void TInternalUnit::FillTable(TSystemSymbolTable& systemTable, TSymbolTable& table) const
{
    // Every symbol procedure runs, in registration order, before any routine is added.
    for (TSymbolsRegistrationProc proc : FSymbolsProcs)
        proc(systemTable, table);
    for (const TRegisteredInternalFunction& record : FFunctions) {
        // The first routine that fails stops the fill, and its message is rethrown with the
        // routine's name in front.
        try {
            AddInternalFunction(table, record);
        } catch (const Exception& e) {
            throw Exception(FormatText(RegistrationFailedMsg, {record.Name, e.Message()}));
        }
    }
}

// Building the table is most of the cost of compiling a small page, and
// nothing a compilation does changes it: symbols are only looked up, and
// the function objects keep no state of their own.
IStaticSymbolTable TInternalUnit::StaticTable(TSystemSymbolTable& systemTable)
{
    std::lock_guard lock(FLock);
    // A hit needs both a cached table and the same system table object; presenting another system
    // table rebuilds and replaces the cache.
    if (FStaticTable && FStaticSystemTable == &systemTable)
        return FStaticTable;
    // A failed build leaves no cache behind.
    FStaticTable.Reset();
    FStaticSystemTable = nullptr;
    auto table = MakeRef<TStaticSymbolTable>(&systemTable);
    // An exception from the fill or from Prepare leaves both fields cleared, so the next request
    // tries again.
    FillTable(systemTable, *table);
    // Sorted here, before any compilation shares it.
    table->Prepare();
    FStaticTable = table;
    FStaticSystemTable = &systemTable;
    return table;
}

TSymbolTable* TInternalUnit::CreateUnitTable(TSystemSymbolTable& systemTable)
{
    const IStaticSymbolTable shared = StaticTable(systemTable);
    // Each call yields a new linked table over the one shared static table, and the caller owns
    // it.
    return new TLinkedSymbolTable(shared.Get());
}

TFuncSymbol* AddInternalFunction(TSymbolTable& table, const TRegisteredInternalFunction& record)
{
    // The factory runs once per symbol built, so each table rebuild makes fresh function objects.
    std::shared_ptr<TInternalFunction> function = record.Factory();
    return function->CreateSymbol(table, record.Name, record.Params, record.ResultType,
                                  record.Flags, function);
}

void RegisterInternalFunction(TInternalFunctionFactory factory, std::u16string name,
                              std::initializer_list<std::u16string_view> params,
                              std::u16string resultType, TInternalFunctionFlags flags)
{
    TInternalUnit::Instance().AddFunction(
        MakeRecord(factory, std::move(name), params, std::move(resultType), flags));
}

void RegisterInternalProcedure(TInternalFunctionFactory factory, std::u16string name,
                               std::initializer_list<std::u16string_view> params)
{
    // An empty result type marks a procedure, and procedures always register with flags 0.
    RegisterInternalFunction(factory, std::move(name), params, u"", 0);
}

void RegisterInternalIntFunction(TInternalFunctionFactory factory, std::u16string name,
                                 std::initializer_list<std::u16string_view> params,
                                 TInternalFunctionFlags flags)
{
    RegisterInternalFunction(factory, std::move(name), params, u"Integer", flags);
}

void RegisterInternalBoolFunction(TInternalFunctionFactory factory, std::u16string name,
                                  std::initializer_list<std::u16string_view> params,
                                  TInternalFunctionFlags flags)
{
    RegisterInternalFunction(factory, std::move(name), params, u"Boolean", flags);
}

void RegisterInternalFloatFunction(TInternalFunctionFactory factory, std::u16string name,
                                   std::initializer_list<std::u16string_view> params,
                                   TInternalFunctionFlags flags)
{
    RegisterInternalFunction(factory, std::move(name), params, u"Float", flags);
}

void RegisterInternalStringFunction(TInternalFunctionFactory factory, std::u16string name,
                                    std::initializer_list<std::u16string_view> params,
                                    TInternalFunctionFlags flags)
{
    RegisterInternalFunction(factory, std::move(name), params, u"String", flags);
}

void RegisterInternalSymbolsProc(TSymbolsRegistrationProc proc)
{
    TInternalUnit::Instance().AddSymbolsRegistrationProc(proc);
}

// ---------------------------------------------------------------------------
// Built-ins from plain functions

void TMagicAdapterDefaults::Prepare(const std::u16string& name, const TParamArray& params,
                                    std::span<const bool> isVar)
{
    // Count and var-ness must match one to one. Registering "@x", "Integer", "y", "Float" against
    // (int64_t&, double) gives isVar {true, false}, which matches; "x" in place of "@x" would
    // raise.
    bool matches = params.size() == isVar.size();
    for (size_t i = 0; matches && i < params.size(); ++i)
        matches = params[i].IsVarParam == isVar[i];
    if (!matches)
        throw Exception(FormatText(AdapterSignatureMsg, {name}));
    FDefaults.assign(params.size(), Variant());
    FHasDefault.assign(params.size(), false);
    // Only the first DefaultValue entry is used, and a parameter flagged with a default but
    // holding no value counts as having none.
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].HasDefaultValue && !params[i].DefaultValue.empty()) {
            FDefaults[i] = params[i].DefaultValue[0];
            FHasDefault[i] = true;
        }
    }
}

const Variant& TMagicAdapterDefaults::DefaultOf(int index) const
{
    // A negative index turns into a huge size_t, so it fails the same range check as an index past
    // the end.
    const auto i = static_cast<size_t>(index);
    if (i >= FHasDefault.size() || !FHasDefault[i])
        throw Exception(FormatText(AdapterMissingArgumentMsg, {index}));
    return FDefaults[i];
}

// ---------------------------------------------------------------------------
// The system scope

TRefPtr<TSystemSymbolTable> CreateSystemSymbolTable()
{
    auto table = MakeRef<TSystemSymbolTable>();
    auto* boolean = new TBaseBooleanSymbol();
    auto* floatType = new TBaseFloatSymbol();
    auto* integer = new TBaseIntegerSymbol();
    auto* string = new TBaseStringSymbol();
    auto* variant = new TBaseVariantSymbol();
    // Each base type is added to the table before SetBaseTypes names it; SetBaseTypes takes them
    // in its own order (integer, boolean, float, string, variant).
    for (TSymbol* typ :
         std::initializer_list<TSymbol*>{boolean, floatType, integer, string, variant})
        table->AddSymbol(typ);
    table->SetBaseTypes(integer, boolean, floatType, string, variant);
    table->AddSymbol(new TConstSymbol(u"Null", variant, Variant::Null()));
    table->AddSymbol(new TConstSymbol(u"Unassigned", variant, Variant::Unassigned()));
    table->AddSymbol(new TOpenArraySymbol(u"array of const", variant, integer));
    AddSystemClasses(*table);

    // These routines go straight into the system table rather than through the internal unit. With
    // flags 0 none is stateless, so calls that read host parameters are never folded.
    AddInternalFunction(*table, MakeRecord(&MakeInternalFunction<TParamFunc>, u"Param",
                                           {u"Index", u"Integer"}, u"Variant", 0));
    AddInternalFunction(*table, MakeRecord(&MakeInternalFunction<TParamStrFunc>, u"ParamStr",
                                           {u"Index", u"Integer"}, u"String", 0));
    AddInternalFunction(*table, MakeRecord(&MakeInternalFunction<TParamCountFunc>, u"ParamCount",
                                           {}, u"Integer", 0));
    AddInternalFunction(*table, MakeRecord(&MakeInternalFunction<TExceptObjFunc>, u"ExceptObject",
                                           {}, u"Exception", 0));
    // Shared by every compilation from here on: sorted once now.
    table->Prepare();
    return table;
}

TRefPtr<TSystemSymbolTable> SharedSystemSymbolTable()
{
    // Built once on first call; each caller gets its own reference to the same table.
    static const TRefPtr<TSystemSymbolTable> table = CreateSystemSymbolTable();
    return table;
}

void TPrintFunction::Execute(TProgramInfo& info)
{
    // Outside a program execution there is no result to write to, and Print does nothing.
    if (TtvsProgramExecution* exec = info.Execution().AsProgramExecution())
        PrintToResult(*exec, info.ValueAsString(u"v"));
}

void TPrintLnFunction::Execute(TProgramInfo& info)
{
    if (TtvsProgramExecution* exec = info.Execution().AsProgramExecution())
        PrintLnToResult(*exec, info.ValueAsString(u"v"));
}

void AddPrintFunctions(TSymbolTable& table)
{
    // Both register one Variant parameter "v" and no result type, so scripts call them as
    // procedures.
    AddInternalFunction(table, MakeRecord(&MakeInternalFunction<TPrintFunction>, u"Print",
                                          {u"v", u"Variant"}, u"", 0));
    AddInternalFunction(table, MakeRecord(&MakeInternalFunction<TPrintLnFunction>, u"PrintLn",
                                          {u"v", u"Variant"}, u"", 0));
}
