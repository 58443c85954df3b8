// The run-time side of the expression tree: run-time error messages, the
// execution state of one run, programs and their executions. The node base
// classes stay in tvsExprs.cpp.
#include "tvsExprs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <typeindex>
#include <typeinfo>

#include "tvsCoreExprs.h"
#include "tvsGuardian.h"
#include "tvsScriptObjects.h"
#include "tvsXPlatform.h"

namespace {

constexpr char16_t CrLf[] = u"\r\n";

void DefaultMisuseReporter(const std::u16string& text)
{
    std::string utf8;
    for (char16_t c : text)
        utf8 += c < 0x80 ? static_cast<char>(c) : '?';
    std::fprintf(stderr, "%s\n", utf8.c_str());
}

std::atomic<TMisuseReporter> MisuseReporter{&DefaultMisuseReporter};

void ReportMisuse(const std::u16string& text)
{
    MisuseReporter.load()(text);
}

} // namespace

void SetMisuseReporter(TMisuseReporter reporter)
{
    MisuseReporter.store(reporter ? reporter : &DefaultMisuseReporter);
}

// ---------------------------------------------------------------------------
// Run-time error messages

std::u16string CallStackText(const TtvsExprLocationArray& callStack)
{
    std::u16string text;
    for (const TtvsExprLocation& location : callStack) {
        if (!text.empty())
            text += CrLf;
        if (location.Expr != nullptr)
            text += location.Expr->ScriptLocation(location.Prog);
    }
    return text;
}

namespace {

std::u16string CalledRoutineName(const TtvsExprLocation& location)
{
    const TFuncSymbol* func = location.Func;
    if (func == nullptr && location.Expr != nullptr)
        func = location.Expr->CalledFuncSymbol();
    return func != nullptr ? func->QualifiedName() : std::u16string();
}

} // namespace

std::u16string TRuntimeErrorMessage::FormattedText() const
{
    std::u16string s = Text();
    // An anonymous routine has no name to give.
    if (!FCallStack.empty()) {
        if (const std::u16string name = CalledRoutineName(FCallStack.back()); !name.empty())
            s += u" in " + name;
    }
    if (ScriptPos().SourceFile != nullptr && !ScriptPos().IsNull())
        s += PositionText(ScriptPos());
    if (!FCallStack.empty())
        s += CrLf + CallStackText(FCallStack);
    return u"Runtime Error: " + s;
}

void AddRuntimeError(TtvsRuntimeMessageList& list, std::u16string text)
{
    list.AddError(std::make_unique<TRuntimeErrorMessage>(TScriptPos(), std::move(text),
                                                         TtvsExprLocationArray()));
}

void AddRuntimeError(TtvsRuntimeMessageList& list, const TScriptPos& pos, std::u16string text,
                     TtvsExprLocationArray callStack)
{
    list.AddError(
        std::make_unique<TRuntimeErrorMessage>(pos, std::move(text), std::move(callStack)));
}

// ---------------------------------------------------------------------------
// TtvsExecution

TtvsExecution::TtvsExecution(const TStackParameters& stackParams) : FStack(stackParams)
{}

TtvsExecution::~TtvsExecution() = default;

void TtvsExecution::SlowStatementStep(const TExprBase* expr)
{
    if (ProgramState() == psRunningStopped)
        RaiseStopped(expr);
    if (FIsDebugging)
        FDebugger->NotifyStatement(*this, expr);
}

void TtvsExecution::RaiseStopped(const TExprBase* expr)
{
    EScriptStopped error{std::u16string(ScriptStoppedMsg)};
    if (expr != nullptr)
        error.SetScriptPos(expr->GetScriptPos());
    error.SetScriptCallStack(GetCallStack());
    throw error;
}

TtvsExprLocationArray TtvsExecution::GetCallStack() const
{
    TtvsExprLocationArray stack;
    if (FCallDepth > 1) {
        stack.reserve(static_cast<size_t>(FCallDepth - 1));
        for (int32_t i = FCallDepth - 1; i >= 1; --i)
            stack.push_back(FCallStack[static_cast<size_t>(i)]);
    }
    return stack;
}

int TtvsExecution::CallStackDepth() const
{
    return FCallDepth - 1;
}

void TtvsExecution::GrowCallStack()
{
    // Small at first: most pages make few nested calls.
    const int32_t capacity = std::max(FCallCapacity * 2, 16);
    auto grown = std::make_unique<TtvsExprLocation[]>(static_cast<size_t>(capacity));
    std::copy(FCallStack.get(), FCallStack.get() + FCallDepth, grown.get());
    FCallStack = std::move(grown);
    FCallCapacity = capacity;
}

std::u16string TtvsExecution::LocalizeSymbol(const TResourceStringSymbol& symbol) const
{
    return symbol.Value();
}

void TtvsExecution::ResetCallStack(const TtvsProgram* prog)
{
    FCallDepth = 0;
    if (FCallCapacity == 0)
        GrowCallStack();
    FCallStack[FCallDepth++] = {nullptr, prog, nullptr};
}

void TtvsExecution::EnteredDeepOrDebugged(const TExprBase* callExpr)
{
    const int32_t maxDepth = FStack.MaxRecursionDepth();
    if (FCallDepth > maxDepth) {
        --FCallDepth;
        SetErrorLocation(callExpr);
        throw EScriptStackOverflow(FormatText(MaxRecursionExceededMsg, {maxDepth}));
    }
    if (FIsDebugging)
        FDebugger->NotifyEnterCall(*this, callExpr);
}

void TtvsExecution::RaiseAssertionFailed(std::u16string text, const TScriptPos& pos)
{
    // Trees built without the system classes (the engine's own tests) get
    // no object.
    const TRefPtr<TScriptObj> obj =
        CreateExceptionObject(*this, TExceptionObjectKind::ekAssertion, text, GetCallStack());
    TClassSymbol* cls = obj ? obj->ClassSym() : nullptr;
    EScriptAssertionFailed error(std::move(text), obj ? Variant(obj) : Variant(), cls, pos);
    error.SetScriptCallStack(GetCallStack());
    throw error;
}

void TtvsExecution::SetErrorLocation(const TExprBase* expr)
{
    if (FErrorLocation != nullptr)
        return;
    FErrorLocation = expr;
    FErrorProg = FCurrentProg;
    FErrorCallStack = GetCallStack();
}

void TtvsExecution::ClearErrorLocation()
{
    FErrorLocation = nullptr;
    FErrorProg = nullptr;
    FErrorCallStack.clear();
}

TtvsExecution::TErrorLocationState TtvsExecution::TakeErrorLocation()
{
    TErrorLocationState state{FErrorLocation, FErrorProg, std::move(FErrorCallStack)};
    ClearErrorLocation();
    return state;
}

void TtvsExecution::RestoreErrorLocation(TErrorLocationState state)
{
    FErrorLocation = state.Location;
    FErrorProg = state.Prog;
    FErrorCallStack = std::move(state.CallStack);
}

void TtvsExecution::SetDebugger(IDebugger* debugger)
{
    FDebugger = debugger;
    SetIsDebugging(debugger != nullptr);
}

void TtvsExecution::StartDebug()
{
    SetIsDebugging(FDebugger.Get() != nullptr);
    if (FIsDebugging)
        FDebugger->StartDebug(*this);
}

void TtvsExecution::StopDebug()
{
    if (FDebugger)
        FDebugger->StopDebug(*this);
    SetIsDebugging(false);
}

double TtvsExecution::Random()
{
    uint64_t x = FRandSeed;
    if (x == 0) {
        x = DefaultRandSeed;
    } else {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
    }
    FRandSeed = x;
    // 63 random bits do not fit a double: the largest states round up to
    // 1.0, which Random must never return (RandomInt(n) would reach n).
    constexpr double LargestBelowOne = 0x1.fffffffffffffp-1;
    const double value = std::ldexp(static_cast<double>(x >> 1), -63);
    return value < 1.0 ? value : LargestBelowOne;
}

// ---------------------------------------------------------------------------
// TtvsProgramExecution

namespace {

// A host random value in [0, 2147483646]. Opening the system's random
// device for every run costs more than running a small page, so it is read
// once per process; each run then takes the next value of a SplitMix64
// sequence from there, which any thread may draw from at once.
uint64_t HostRandomValue()
{
    static std::atomic<uint64_t> state{[] {
        std::random_device device;
        return (uint64_t{device()} << 32) ^ uint64_t{device()};
    }()};
    uint64_t z = state.fetch_add(0x9E3779B97F4A7C15, std::memory_order_relaxed)
                 + 0x9E3779B97F4A7C15;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    z ^= z >> 31;
    return z % 2147483647;
}

uint64_t InitialRandSeed()
{
    return (HostRandomValue() << 15) ^ TtvsExecution::DefaultRandSeed;
}

// Withdraws a time-out however the run ends.
class TGuardRegistration final {
public:
    TGuardRegistration(TtvsProgramExecution* exec, int32_t timeoutMs)
        : FExec(timeoutMs > 0 ? exec : nullptr)
    {
        if (FExec != nullptr)
            GuardExecution(FExec, timeoutMs);
    }
    ~TGuardRegistration()
    {
        if (FExec != nullptr)
            TtvsGuardianThread::Instance().ForgetExecution(FExec);
    }
    TGuardRegistration(const TGuardRegistration&) = delete;
    TGuardRegistration& operator=(const TGuardRegistration&) = delete;

private:
    TtvsProgramExecution* FExec;
};

// An assertion's text without the position the engine put into it (the
// message lists the position on its own). Only that exact text is taken
// out: a "[" in the script's own message is part of the message.
std::u16string WithoutEnginePosition(const std::u16string& text, const TScriptPos& pos)
{
    const std::u16string position = PositionText(pos);
    if (position.empty())
        return text;
    const size_t at = text.find(position);
    if (at == std::u16string::npos)
        return text;
    return text.substr(0, at) + text.substr(at + position.size());
}

} // namespace

TtvsProgramExecution::TtvsProgramExecution(TtvsMainProgram& prog)
    : TtvsExecution(prog.StackParameters())
    , FProg(&prog)
{
    FRandSeed = InitialRandSeed();
    FMemory.SetLimit(prog.MemoryLimit());
    FUserObject = prog.DefaultUserObject();
    ResetCallStack(&prog);
    FCurrentProg = &prog;
    SetProgramState(prog.Messages().HasErrors() ? psUndefined : psReadyToRun);
    std::lock_guard lock(prog.FExecutionsLock);
    prog.FExecutions.push_back(this);
}

TtvsProgramExecution::~TtvsProgramExecution()
{
    // A destructor must not raise: misuse is reported, and the run's state is
    // released anyway so that nothing leaks.
    const TProgramState state = ProgramState();
    if (state == psRunning)
        ReportMisuse(StillRunningMsg);
    if (state == psRunning || state == psRunningStopped) {
        try {
            EndProgram();
        } catch (...) {
            // Nothing may escape a destructor; the messages die with us.
        }
    }
    FProg->RemoveExecution(this);
}

void TtvsProgramExecution::Execute(int32_t timeoutMs)
{
    // The run keeps its execution alive even if the caller lets go (an
    // execution nobody holds yet must not be freed by this reference).
    TRefPtr<TtvsProgramExecution> self(RefCount() > 0 ? this : nullptr);
    BeginProgram();
    if (ProgramState() == psRunning)
        RunProgram(timeoutMs);
    const TProgramState state = ProgramState();
    if (state == psRunning || state == psRunningStopped)
        EndProgram();
}

void TtvsProgramExecution::ExecuteParam(const TData& params, int32_t timeoutMs)
{
    FParameters = params;
    Execute(timeoutMs);
}

void TtvsProgramExecution::ExecuteParam(const Variant& params, int32_t timeoutMs)
{
    FParameters.assign(1, params);
    Execute(timeoutMs);
}

void TtvsProgramExecution::BeginProgram()
{
    switch (ProgramState()) {
    case psReadyToRun:
        break;
    case psUndefined:
        AddRuntimeError(FMessages, CompiledWithErrorsMsg);
        return;
    case psRunning:
    case psRunningStopped:
        AddRuntimeError(FMessages, AlreadyRunningMsg);
        return;
    default:
        AddRuntimeError(FMessages, ReadyToRunExpectedMsg);
        return;
    }
    SetProgramState(psRunning);
    try {
        // The meter counts for this thread while the run's own code runs;
        // the handler below lists the error without it.
        const TtvsMemoryMeter::TScope metered(&FMemory);
        FMessages.Clear();
        ClearErrorLocation();
        ResetCallStack(FProg.Get());
        FCurrentProg = FProg.Get();
        // What the last run left goes before the count starts again.
        FResult.reset();
        FStack.Reset();
        FMemory.Reset();
        FStack.Push(FProg->DataSize() + FProg->GlobalAddrGenerator().DataSize);
        FStack.PushSavedBp(0, 0);
        FResult = FProg->ResultType().CreateProgResult();
        StartDebug();
        FStatus = fsNone;
        FProg->InitExpr().EvalNoResult(*this);
        TNoResultExpr* body = FProg->Expr();
        if (body != nullptr && dynamic_cast<TBlockExprBase*>(body) == nullptr)
            StatementStep(body);
    } catch (...) {
        HandleRunException(std::current_exception());
        SetProgramState(psRunningStopped);
    }
}

void TtvsProgramExecution::RunProgram(int32_t timeoutMs)
{
    if (ProgramState() != psRunning) {
        AddRuntimeError(FMessages, RunningExpectedMsg);
        return;
    }
    if (timeoutMs == 0)
        timeoutMs = FProg->TimeoutMilliseconds();
    {
        TGuardRegistration registration(this, timeoutMs);
        try {
            const TtvsMemoryMeter::TScope metered(&FMemory);
            FStatus = fsNone;
            if (TNoResultExpr* body = FProg->Expr())
                body->EvalNoResult(*this);
            if (FStatus == fsBreak)
                AddRuntimeError(FMessages, BreakOutsideLoopMsg);
            else if (FStatus == fsContinue)
                AddRuntimeError(FMessages, ContinueOutsideLoopMsg);
        } catch (...) {
            HandleRunException(std::current_exception());
        }
    }
    ClearErrorLocation();
}

void TtvsProgramExecution::HandleRunException(std::exception_ptr error)
{
    // A host exception without a position of its own is reported where the
    // first block or call it passed recorded it.
    const auto addAtErrorLocation = [this](std::u16string text, bool nameRoutine) {
        TScriptPos pos;
        if (FErrorLocation != nullptr) {
            pos = FErrorLocation->GetScriptPos();
            if (nameRoutine) {
                if (const TFuncSymbol* func = FErrorLocation->CalledFuncSymbol())
                    text += u" in " + func->QualifiedName();
            }
        } else if (FIsDebugging) {
            if (const TExprBase* step = FDebugger->CurrentStepExpr())
                pos = step->GetScriptPos();
        }
        AddRuntimeError(FMessages, pos, std::move(text), FErrorCallStack);
    };
    const int count = FMessages.Count();
    std::u16string className;
    try {
        std::rethrow_exception(error);
    } catch (const EScriptAssertionFailed& e) {
        AddRuntimeError(FMessages, e.ScriptPos(), WithoutEnginePosition(e.Message(), e.ScriptPos()),
                        e.ScriptCallStack());
        className = e.ExceptionClass() != nullptr ? e.ExceptionClass()->Name() : e.ClassName();
    } catch (const EScriptException& e) {
        AddRuntimeError(FMessages, e.ScriptPos(), e.Message(), e.ScriptCallStack());
        className = e.ExceptionClass() != nullptr ? e.ExceptionClass()->Name() : e.ClassName();
    } catch (const EScriptError& e) {
        className = e.RawClassName().empty() ? std::u16string(e.ClassName()) : e.RawClassName();
        // Value nodes have no position of their own; the statement the error
        // passed through says where it happened.
        if (e.ScriptPos().IsNull() && FErrorLocation != nullptr)
            AddRuntimeError(FMessages, FErrorLocation->GetScriptPos(), e.Message(),
                            FErrorCallStack);
        else
            AddRuntimeError(FMessages, e.ScriptPos(), e.Message(), e.ScriptCallStack());
    } catch (const EScriptStackException& e) {
        // Stack overflows included.
        addAtErrorLocation(e.Message(), false);
        className = e.ClassName();
    } catch (const Exception& e) {
        addAtErrorLocation(e.Message(), true);
        className = e.ClassName();
    } catch (const TReraiseSignal& signal) {
        AddRuntimeError(FMessages, signal.Pos, NoExceptionToReraiseMsg, FErrorCallStack);
    }
    if (FMessages.Count() > count)
        if (auto* message = dynamic_cast<TRuntimeErrorMessage*>(&FMessages.GetMsg(count)))
            message->SetExceptionClass(std::move(className));
}

void TtvsProgramExecution::EndProgram()
{
    const TProgramState state = ProgramState();
    if (state != psRunning && state != psRunningStopped)
        throw Exception(NotStartedMsg);
    SetProgramState(psTerminated);
    try {
        const TtvsMemoryMeter::TScope metered(&FMemory);
        // Before the stack goes: objects dying from here on run no destructor.
        FLiveObjects.ReleaseAll();
        ReleaseRunState();
        SetProgramState(psReadyToRun);
    } catch (const EScriptError& e) {
        AddRuntimeError(FMessages, e.ScriptPos(), e.Message(), e.ScriptCallStack());
    } catch (const Exception& e) {
        AddRuntimeError(FMessages, e.Message());
    }
}

void TtvsProgramExecution::ReleaseRunState()
{
    FStack.PopSavedBp(0);
    FStack.Pop(FStack.StackPointer());
    FExceptionObjectStack.clear();
    StopDebug();
}

// ---------------------------------------------------------------------------
// Programs

TtvsProgram::TtvsProgram(TtvsProgram* parent, int16_t level)
    : FInitExpr(std::make_unique<TBlockInitExpr>(TScriptPos()))
    , FAddrGenerator(level, false)
    , FParent(parent)
    , FRoot(parent != nullptr ? &parent->Root() : nullptr)
{
    if (parent != nullptr) {
        FMessages = &parent->Messages();
        CopyTypesFrom(parent->Root());
    }
}

TtvsProgram::~TtvsProgram()
{
    // The tree goes before the tables its nodes point into.
    FExpr.reset();
    FInitExpr.reset();
}

void TtvsProgram::SetExpr(std::unique_ptr<TNoResultExpr> expr)
{
    FExpr = std::move(expr);
}

void TtvsProgram::SetTable(std::unique_ptr<TSymbolTable> table)
{
    FTable = std::move(table);
    FCurrentTable = FTable.get();
}

int32_t TtvsProgram::GetTempAddr(int32_t size)
{
    return FAddrGenerator.GetStackAddr(size);
}

int32_t TtvsProgram::GetGlobalAddr(int32_t size)
{
    return Root().GlobalAddrGenerator().GetStackAddr(size);
}

void TtvsProgram::SetBaseTypes(const TBaseTypes& types)
{
    FTypBoolean = types.Boolean;
    FTypFloat = types.Float;
    FTypInteger = types.Integer;
    FTypObject = types.Object;
    FTypString = types.String;
    FTypVariant = types.Variant;
    FTypException = types.Exception;
    FTypInterface = types.Interface;
    // The constants nearly every program uses are there from the start.
    if (FParent == nullptr && Root().UnifiedConstList().Count() == 0) {
        if (FTypString != nullptr)
            UnifiedConstString(*this, nullptr, UnicodeString());
        if (FTypInteger != nullptr) {
            for (int64_t value = -1; value <= 2; ++value)
                UnifiedConstInt(*this, nullptr, value);
        }
        if (FTypFloat != nullptr)
            UnifiedConstFloat(*this, nullptr, 0.0);
    }
}

void TtvsProgram::CopyTypesFrom(const TtvsProgram& other)
{
    FTypBoolean = other.FTypBoolean;
    FTypFloat = other.FTypFloat;
    FTypInteger = other.FTypInteger;
    FTypNil = other.FTypNil;
    FTypObject = other.FTypObject;
    FTypString = other.FTypString;
    FTypVariant = other.FTypVariant;
    FTypException = other.FTypException;
    FTypInterface = other.FTypInterface;
}

TtvsMainProgram::TtvsMainProgram(const TStackParameters& stackParams,
                                 std::shared_ptr<TtvsResultType> resultType)
    : TtvsProgram(nullptr, 0)
    , FUnifiedConstList(std::make_unique<TUnifiedConstList>())
    , FOwnNilType(std::make_unique<TNilSymbol>())
    , FStackParameters(stackParams)
    , FResultType(resultType ? std::move(resultType) : std::make_shared<TtvsDefaultResultType>())
{
    FRoot = this;
    FMessages = &FOwnMessages;
    FTypNil = FOwnNilType.get();
    FGlobalAddrGenerator = TAddrGenerator(0, false);
}

TtvsMainProgram::~TtvsMainProgram()
{
    // Executions hold their program, so none can be alive here unless a host
    // freed the program by hand; that is reported, never raised.
    if (const int count = ExecutionCount(); count > 0)
        ReportMisuse(FormatText(LiveExecutionsMsg, {count}));
    // Nodes (which may share unified constants) go before the constants,
    // and so do the routine bodies the tables hold.
    FDestructorCall.reset();
    FExpr.reset();
    FInitExpr.reset();
    FTable.reset();
    FUnifiedConstList.reset();
}

int32_t TtvsMainProgram::RegisterLazyArg(const TTypedExpr* arg)
{
    FLazyArgs.push_back(arg);
    return static_cast<int32_t>(FLazyArgs.size() - 1);
}

int16_t TtvsMainProgram::NextStackLevel(int16_t level)
{
    const int16_t next = static_cast<int16_t>(level + 1);
    if (next > FStackParameters.MaxLevel)
        FStackParameters.MaxLevel = next;
    return next;
}

const TSourceFile* TtvsMainProgram::RegisterSourceFile(const std::u16string& name,
                                                       const std::u16string& text)
{
    for (const auto& file : FSourceFiles) {
        if (FastSameText(file->Name(), name) && file->Code() == text)
            return file.get();
    }
    FSourceFiles.push_back(std::make_unique<TSourceFile>(name, text));
    return FSourceFiles.back().get();
}

const TSourceFile* TtvsMainProgram::FindSourceFile(const std::u16string& name) const
{
    for (const auto& file : FSourceFiles) {
        if (FastSameText(file->Name(), name))
            return file.get();
    }
    return nullptr;
}

ItvsProgramExecution TtvsMainProgram::CreateNewExecution()
{
    if (Messages().HasErrors())
        throw EScriptException(CompiledWithErrorsMsg, Variant(), nullptr);
    return ItvsProgramExecution(new TtvsProgramExecution(*this));
}

ItvsProgramExecution TtvsMainProgram::BeginNewExecution()
{
    ItvsProgramExecution exec = CreateNewExecution();
    exec->BeginProgram();
    return exec;
}

ItvsProgramExecution TtvsMainProgram::Execute(int32_t timeoutMs)
{
    ItvsProgramExecution exec = CreateNewExecution();
    exec->Execute(timeoutMs);
    return exec;
}

ItvsProgramExecution TtvsMainProgram::ExecuteParam(const TData& params, int32_t timeoutMs)
{
    ItvsProgramExecution exec = CreateNewExecution();
    exec->ExecuteParam(params, timeoutMs);
    return exec;
}

int TtvsMainProgram::ExecutionCount() const
{
    std::lock_guard lock(FExecutionsLock);
    return static_cast<int>(FExecutions.size());
}

void TtvsMainProgram::RemoveExecution(TtvsProgramExecution* exec)
{
    std::lock_guard lock(FExecutionsLock);
    std::erase(FExecutions, exec);
}

TtvsProcedure::TtvsProcedure(TtvsProgram& parent, TFuncSymbol* func, TSymbolTable* scope)
    : TtvsProgram(&parent, static_cast<int16_t>(parent.Level() + 1))
    , FFunc(func)
{
    SetTable(std::make_unique<TSymbolTable>(scope != nullptr ? scope : parent.CurrentTable(),
                                            &FAddrGenerator));
}

TtvsProcedure::~TtvsProcedure()
{
    // The contracts and the tree go before the table their nodes point into.
    FPreConditions.reset();
    FPostConditions.reset();
    FExpr.reset();
    FInitExpr.reset();
}

void TtvsProcedure::AssignTo(TFuncSymbol& func)
{
    FFunc = &func;
    FTable->InsertParent(0, &func.Params());
    func.SetExecutable(ExecutableRef(*this));
}

std::shared_ptr<IExecutable> ExecutableRef(TtvsProcedure& proc)
{
    proc.AddRef();
    return std::shared_ptr<IExecutable>(static_cast<IExecutable*>(&proc), [](IExecutable* code) {
        static_cast<TtvsProcedure*>(code)->Release();
    });
}

TExprBase* TtvsProcedure::SubExpr(int index) const
{
    if (index == 0)
        return FInitExpr.get();
    return FExpr.get();
}

TSourcePreConditions& TtvsProcedure::PreConditionsList()
{
    if (!FPreConditions)
        FPreConditions = std::make_unique<TSourcePreConditions>(*this);
    return *FPreConditions;
}

TSourcePostConditions& TtvsProcedure::PostConditionsList()
{
    if (!FPostConditions)
        FPostConditions = std::make_unique<TSourcePostConditions>(*this);
    return *FPostConditions;
}

namespace {

// The variable a constant store writes, when it is a plain variable of the
// body's own frame (not a parameter, not a variable of another level).
const TVarExpr* PlainLocalTarget(const TNoResultExpr& stmt)
{
    const auto* store = dynamic_cast<const TAssignConstExpr*>(&stmt);
    if (store == nullptr)
        return nullptr;
    const TDataExpr* target = store->Left();
    const std::type_info& cls = typeid(*target);
    if (cls != typeid(TVarExpr) && cls != typeid(TIntVarExpr) && cls != typeid(TFloatVarExpr)
        && cls != typeid(TStrVarExpr) && cls != typeid(TBoolVarExpr))
        return nullptr;
    return static_cast<const TVarExpr*>(target);
}

// Two stores are the same when both are the same kind of assignment to the
// same kind of plain variable at the same address.
using TStoreKey = std::tuple<std::type_index, std::type_index, int32_t>;

std::optional<TStoreKey> StoreKey(const TNoResultExpr& statement)
{
    const TVarExpr* target = PlainLocalTarget(statement);
    if (target == nullptr)
        return std::nullopt;
    return TStoreKey{typeid(statement), typeid(*target), target->StackAddr()};
}

} // namespace

void TtvsProcedure::OptimizeConstAssignments(TBlockExprBase& body)
{
    TBlockInitExpr& init = *FInitExpr;
    if (init.StatementCount() == 0 || body.StatementCount() == 0)
        return;
    for (int i = 0; i < init.StatementCount(); ++i)
        if (dynamic_cast<const TAssignConstExpr*>(init.Statement(i)) == nullptr)
            return;
    // The first default of each store, found by key: a routine with many
    // thousand locals must not compare every pair.
    std::map<TStoreKey, int> defaults;
    for (int i = 0; i < init.StatementCount(); ++i)
        if (const std::optional<TStoreKey> key = StoreKey(*init.Statement(i)))
            defaults.emplace(*key, i);
    // Statements taken out leave a hole until the walk is over, so that
    // the body is compacted once.
    int index = 0;
    int taken = 0;
    for (; index < body.StatementCount()
           && dynamic_cast<const TAssignConstExpr*>(body.Statement(index)) != nullptr;
         ++index) {
        const std::optional<TStoreKey> key = StoreKey(*body.Statement(index));
        if (!key)
            continue;
        const auto found = defaults.find(*key);
        if (found == defaults.end())
            continue;
        init.ReplaceStatement(found->second, body.TakeStatement(index));
        ++taken;
    }
    body.RemoveTakenStatements();
    index -= taken;
    // A plain assignment that follows may replace the last default when it
    // writes the same variable: the default would be overwritten at once.
    if (index >= body.StatementCount())
        return;
    const auto* assign = dynamic_cast<const TAssignExpr*>(body.Statement(index));
    if (assign == nullptr || typeid(*assign) != typeid(TAssignExpr))
        return;
    const TVarExpr* last = PlainLocalTarget(*init.Statement(init.StatementCount() - 1));
    const TDataExpr* target = assign->Left();
    if (last != nullptr && typeid(*target) == typeid(*last)
        && static_cast<const TVarExpr*>(target)->StackAddr() == last->StackAddr())
        init.ReplaceStatement(init.StatementCount() - 1, body.ExtractStatement(index));
}
