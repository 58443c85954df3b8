/*
 * Evaluates routine calls in the script engine. For each call site, Initialize builds a plan that
 * says how every argument reaches its parameter slot. At run time, Run reserves the parameter
 * area, fills it by that plan, enters a frame, runs the routine and reads the result before
 * popping the area. By-reference parameters travel either as an integer stack address or as a
 * TVarParamData cell, and ResolveByRef turns both back into a data pointer. Lazy parameters carry
 * the caller's base pointer and an index into the root program's lazy-argument list, and are
 * evaluated on demand in the caller's frame. Routine values (TFuncPointer) hold a routine plus an
 * optional host call, receiver or captured outer frames, and TFuncPtrExpr calls through them.
 */
#include "tvsExprs_Calls.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

namespace {

// Sets the execution's pointer receiver for the length of a call and puts
// the previous one back, however the call ends.
class TPointerReceiverScope final {
public:
    // ExchangePointerReceiver installs the new receiver and hands back the old one, which FSaved
    // holds until the destructor swaps it back in.
    TPointerReceiverScope(TtvsExecution& exec, Variant receiver)
        : FExec(exec)
        , FSaved(exec.ExchangePointerReceiver(std::move(receiver)))
    {}
    ~TPointerReceiverScope() { FExec.ExchangePointerReceiver(std::move(FSaved)); }
    // Copying is deleted so the saved receiver is put back exactly once.
    TPointerReceiverScope(const TPointerReceiverScope&) = delete;
    TPointerReceiverScope& operator=(const TPointerReceiverScope&) = delete;

private:
    TtvsExecution& FExec;
    Variant FSaved;
};

// The three arguments are the routine's name, the error's class name and the error's message, as
// Optimize fills them.
constexpr char16_t CallEvaluationFailedMsg[] = u"Evaluation of \"%s\" failed: %s %s";
constexpr char16_t CodeMissingMsg[] = u"Routine \"%s\" has no code";

// Builds the error at the node's script position and attaches the current script call stack; it
// never returns, so callers can use it on paths that would otherwise need a value.
[[noreturn]] void RaiseAt(TtvsExecution& exec, const TExprBase& node, std::u16string text)
{
    EScriptError error(node.GetScriptPos(), std::move(text));
    error.SetScriptCallStack(exec.GetCallStack());
    throw error;
}

// Yields null either when the routine has no executable yet or when its executable has no
// callable; callers treat both cases as missing code.
const ICallable* CodeOf(const TFuncSymbol& func)
{
    const IExecutable* code = func.Executable();
    return code != nullptr ? code->Callable() : nullptr;
}

// Strips aliases so that a parameter typed by an alias of Integer still compares equal to
// prog.TypInteger(); a null type passes through as null.
TTypeSymbol* BaseOf(const TTypeSymbol* typ)
{
    return typ != nullptr ? typ->UnAliasedType() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Parameters passed by reference and lazily

Variant MakeByRef(TtvsExecution& exec, const TDataExpr::TDataPtr& location)
{
    // A location inside the execution stack's own data becomes just its integer address, with no
    // allocation; any other storage gets a heap TVarParamData cell that keeps the data, the
    // address and the owner. For example, a local at stack address 40 is passed as Variant(40).
    if (location.Data == &exec.Stack().Data())
        return Variant(int64_t{location.Addr});
    return Variant(new TVarParamData(*location.Data, location.Addr, location.Owner));
}

TDataExpr::TDataPtr ResolveByRef(TtvsExecution& exec, const Variant& ref)
{
    // Integers are read as addresses in the stack data, and TVarParamData objects as their own
    // data and address. Anything else raises ByRefSlotBrokenMsg, with no script position or call
    // stack attached, unlike RaiseAt.
    if (ref.IsInteger()) [[likely]]
        return {&exec.Stack().Data(), static_cast<int32_t>(ref.VInt64())};
    const auto* cell = ref.IsObject() ? dynamic_cast<const TVarParamData*>(ref.VUnknown()) : nullptr;
    if (cell == nullptr) [[unlikely]]
        throw EScriptError(std::u16string(ByRefSlotBrokenMsg));
    return {&cell->Data(), cell->Addr()};
}

// Adds the offset to the saved base pointer of the enclosing level. The sum is computed in 64
// bits, so it cannot overflow before the range check. For example, a saved base pointer of 100
// plus offset 3 gives 103, which is accepted only while StackPointer is above 103.
int32_t OuterFrameAddr(TtvsExecution& exec, const TExprBase& node, int16_t level, int32_t addr)
{
    TStack& stack = exec.Stack();
    const int64_t at = int64_t{stack.GetSavedBp(level)} + addr;
    if (at < 0 || at >= stack.StackPointer()) [[unlikely]]
        RaiseAt(exec, node, OuterFrameOutOfReachMsg);
    return static_cast<int32_t>(at);
}

// Returns the slot that holds the reference (an integer or a cell), not the referenced data. A
// negative FLevel means the parameter lives in the current frame; otherwise it lives in the
// enclosing frame at that level.
const Variant& TVarParamExpr::RefSlot(TtvsExecution& exec) const
{
    TStack& stack = exec.Stack();
    if (FLevel < 0)
        return stack.Slot(stack.BasePointer() + FStackAddr);
    return stack.Slot(OuterFrameAddr(exec, *this, FLevel, FStackAddr));
}

TDataExpr::TDataPtr TVarParamExpr::GetDataPtr(TtvsExecution& exec) const
{
    return ResolveByRef(exec, RefSlot(exec));
}

void TVarParamExpr::AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const
{
    // The source may call routines that grow the stack: find the target after.
    Variant value;
    source.EvalAsVariant(exec, value);
    Target(exec) = std::move(value);
}

// The parameter's stack address is cached here. FParent selects whether the packed slot is read
// from an enclosing frame at FLevel or from the current frame.
TLazyParamExpr::TLazyParamExpr(const TtvsMainProgram& root, TParamSymbol* param, int16_t level,
                               bool parent)
    : TTypedExpr(param->Typ())
    , FRoot(root)
    , FParam(param)
    , FStackAddr(param->StackAddr())
    , FLevel(level)
    , FParent(parent)
{}

// The slot holds a 64-bit pack: the low 32 bits are an index into the root's lazy-argument list,
// and the high 32 bits are the caller's base pointer. For example, (200 << 32) | 5 evaluates lazy
// argument 5 with the base pointer set to 200, so its frame-relative addresses resolve in the
// frame where it was written. The argument is evaluated again on each read.
template <class F> auto TLazyParamExpr::WithArgument(TtvsExecution& exec, F&& evaluate) const
{
    TStack& stack = exec.Stack();
    const int32_t slotAddr = FParent ? OuterFrameAddr(exec, *this, FLevel, FStackAddr)
                                     : stack.BasePointer() + FStackAddr;
    const auto packed = static_cast<uint64_t>(stack.Slot(slotAddr).ToInteger());
    const auto index = static_cast<int32_t>(packed & 0xFFFFFFFFu);
    if (index < 0 || index >= FRoot.LazyArgCount()) [[unlikely]]
        RaiseAt(exec, *this, ByRefSlotBrokenMsg);
    const TTypedExpr& arg = *FRoot.LazyArg(index);
    struct TRestore {
        TStack& Stack;
        int32_t Bp;
        ~TRestore() { Stack.SetBasePointer(Bp); }
    } restore{stack, stack.SetBasePointer(static_cast<int32_t>(packed >> 32))};
    return evaluate(arg);
}

// Each typed evaluation forwards to the same typed method of the argument, so no conversion is
// added along the way.
Variant TLazyParamExpr::Eval(TtvsExecution& exec) const
{
    return WithArgument(exec, [&](const TTypedExpr& arg) { return arg.Eval(exec); });
}

void TLazyParamExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    WithArgument(exec, [&](const TTypedExpr& arg) { arg.EvalAsVariant(exec, result); });
}

int64_t TLazyParamExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return WithArgument(exec, [&](const TTypedExpr& arg) { return arg.EvalAsInteger(exec); });
}

double TLazyParamExpr::EvalAsFloat(TtvsExecution& exec) const
{
    return WithArgument(exec, [&](const TTypedExpr& arg) { return arg.EvalAsFloat(exec); });
}

bool TLazyParamExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return WithArgument(exec, [&](const TTypedExpr& arg) { return arg.EvalAsBoolean(exec); });
}

void TLazyParamExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    WithArgument(exec, [&](const TTypedExpr& arg) { arg.EvalAsString(exec, result); });
}

void TLazyParamExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    WithArgument(exec, [&](const TTypedExpr& arg) { arg.EvalAsScriptObj(exec, result); });
}

// ---------------------------------------------------------------------------
// TFuncExprBase

TFuncExprBase::TFuncExprBase(TFuncSymbol& func, const TScriptPos& pos)
    : TPosDataExpr(func.Typ(), pos)
    , FFunc(&func)
{}

// The next parameter to fill is the one at the current argument count. For example, a routine with
// 2 parameters that already has 2 arguments returns null.
TParamSymbol* TFuncExprBase::GetExpectedArg() const
{
    const TParamsSymbolTable& params = FFunc->Params();
    const auto index = static_cast<int>(FArgs.size());
    return index < params.Count() ? params.Param(index) : nullptr;
}

// The index must lie within the argument list; it is not checked here.
TExprBase* TFuncExprBase::GetSubExpr(int index) const
{
    return FArgs[static_cast<size_t>(index)].get();
}

// Only call sites given a result temp by SetResultAddr may be used as data. This method does not
// run the call; GetAddr and GetDataPtr do.
TData& TFuncExprBase::GetData(TtvsExecution& exec) const
{
    if (FResultAddr < 0)
        RaiseScriptError(exec, FormatText(CannotAssignToMsg, {ClassName()}));
    return exec.Stack().Data();
}

// The call is run first, so that KeepResult copies its result into the caller's temp. The returned
// address is that temp's absolute position.
int32_t TFuncExprBase::GetAddr(TtvsExecution& exec) const
{
    if (FResultAddr < 0)
        RaiseScriptError(exec, FormatText(CannotAssignToMsg, {ClassName()}));
    EvalNoResult(exec);
    return exec.Stack().BasePointer() + FResultAddr;
}

// A routine with no arguments counts as constant as long as it is stateless and typed.
bool TFuncExprBase::IsConstant() const
{
    if (!FFunc->IsStateless() || Typ() == nullptr)
        return false;
    for (const auto& arg : FArgs)
        if (!arg->IsConstant())
            return false;
    return true;
}

// A stateless routine with constant arguments is evaluated once, now; when
// that fails the failure is a compile error and the call stays.
TExprBase* TFuncExprBase::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!IsConstant())
        return this;
    try {
        Variant value;
        EvalAsVariant(exec, value);
        // On success the call is replaced by a constant of the call's type.
        return CreateUnifiedConst(prog, Typ(), value);
    } catch (const EScriptError& e) {
        exec.Messages().AddCompilerError(e.ScriptPos(), CallEvaluationFailedMsg,
                                         {FFunc->Name(), e.RawClassName(), e.Message()});
    } catch (const Exception& e) {
        exec.Messages().AddCompilerError(GetScriptPos(), CallEvaluationFailedMsg,
                                         {FFunc->Name(), e.ClassName(), e.Message()});
    }
    return this;
}

void TFuncExprBase::SetResultAddr(TtvsProgram& prog)
{
    // The temp spans the result type's size, or a single slot for an untyped routine.
    FResultAddr = prog.GetTempAddr(FFunc->Typ() != nullptr ? FFunc->Typ()->Size() : 1);
}

// ---------------------------------------------------------------------------
// TFuncExpr

TFuncExpr::TFuncExpr(TFuncSymbol& func, const TScriptPos& pos) : TFuncExprBase(func, pos)
{}

void TFuncExpr::Initialize(TtvsProgram& prog)
{
    FInitialized = true;
    // A TFuncPtrExpr resolves its target on every call, so no procedure is cached for it and Run
    // goes through Target.
    FDynamicTarget = dynamic_cast<const TFuncPtrExpr*>(this) != nullptr;
    FLevel = prog.Level();
    FParamSize = FFunc->ParamSize();
    FCode = CodeOf(*FFunc);
    FProc = FDynamicTarget ? nullptr : dynamic_cast<const TtvsProcedure*>(FCode);
    FPlan.clear();
    const TParamsSymbolTable& params = FFunc->Params();
    // Only positions that have both an argument and a parameter are planned; any extra arguments
    // get no entry.
    const size_t count = std::min(FArgs.size(), static_cast<size_t>(params.Count()));
    for (size_t i = 0; i < count; ++i) {
        TParamSymbol* param = params.Param(static_cast<int>(i));
        const TTypedExpr* arg = FArgs[i].get();
        TPushEntry entry;
        entry.Addr = param->StackAddr();
        entry.Arg = arg;
        entry.Typ = param->Typ();
        entry.Size = param->Typ() != nullptr ? std::max(param->Typ()->Size(), 1) : 1;
        TTypeSymbol* base = BaseOf(param->Typ());
        // The order of the tests decides the kind. Lazy and by-reference parameters are classified
        // before type, so an Integer var parameter never becomes pkInteger.
        if (dynamic_cast<TLazyParamSymbol*>(param) != nullptr) {
            entry.Kind = TPushEntry::pkLazy;
            // Extra holds the index the root assigns to this argument; at run time it is packed
            // together with the caller's base pointer.
            entry.Extra = prog.Root().RegisterLazyArg(arg);
        } else if (dynamic_cast<TByRefParamSymbol*>(param) != nullptr) {
            const auto* data = dynamic_cast<const TDataExpr*>(arg);
            if (dynamic_cast<const TVarParamExpr*>(arg) != nullptr) {
                // An argument that is itself a var parameter passes its reference slot on
                // unchanged, so the callee reaches the original storage rather than a reference to
                // a reference.
                entry.Kind = TPushEntry::pkRefForward;
            } else if (data != nullptr && !arg->IsConstant() && arg->CalledFuncSymbol() == nullptr
                       && dynamic_cast<const TAnonymousFuncRefExpr*>(arg) == nullptr) {
                // A direct reference is taken only to real storage: a data expression that is not
                // constant, not a call result and not a routine value.
                entry.Kind = TPushEntry::pkRef;
            } else {
                // A value (a constant, a call's result) gets a slot of its own
                // in the caller's frame, sized to the parameter's type.
                entry.Kind = TPushEntry::pkRefTemp;
                entry.Extra = prog.GetTempAddr(entry.Size);
            }
        } else if (entry.Size > 1 && dynamic_cast<const TDataExpr*>(arg) != nullptr) {
            // Multi-slot data is block-copied from the argument's storage rather than evaluated
            // into a Variant.
            entry.Kind = TPushEntry::pkStructured;
        } else if (base == prog.TypInteger()) {
            entry.Kind = TPushEntry::pkInteger;
            // The integer argument is prepared once as a term, and PushArguments and PushScalars
            // evaluate that term instead of the expression.
            entry.Term = TIntTerm::Of(*arg);
        } else if (base == prog.TypFloat()) {
            entry.Kind = TPushEntry::pkFloat;
        } else if (base == prog.TypBoolean()) {
            entry.Kind = TPushEntry::pkBoolean;
        } else if (base == prog.TypString()) {
            entry.Kind = TPushEntry::pkString;
        } else {
            entry.Kind = TPushEntry::pkVariant;
        }
        FPlan.push_back(entry);
    }
    // The result has its own entry; its kind chooses the zero value InitResult writes before the
    // call runs.
    FHasResult = FFunc->Result() != nullptr;
    if (FHasResult) {
        const TResultSymbol& result = *FFunc->Result();
        TPushEntry entry;
        entry.Addr = result.StackAddr();
        entry.Typ = result.Typ();
        entry.Size = std::max(result.Size(), 1);
        TTypeSymbol* base = BaseOf(result.Typ());
        if (base == prog.TypInteger())
            entry.Kind = TPushEntry::pkResultInteger;
        else if (base == prog.TypFloat())
            entry.Kind = TPushEntry::pkResultFloat;
        else if (base == prog.TypBoolean())
            entry.Kind = TPushEntry::pkResultBoolean;
        else if (base == prog.TypString())
            entry.Kind = TPushEntry::pkResultString;
        else
            entry.Kind = TPushEntry::pkResultInit;
        FResultVarAddr = entry.Addr;
        FResultEntry = entry;
    }
    // Plans made only of Integer, Float and String entries take the PushScalars path. An empty
    // plan also qualifies, because all_of is true on an empty range.
    FScalarPlan = std::all_of(FPlan.begin(), FPlan.end(), [](const TPushEntry& e) {
        switch (e.Kind) {
        case TPushEntry::pkInteger:
        case TPushEntry::pkFloat:
        case TPushEntry::pkString:
            return true;
        default:
            return false;
        }
    });
}

void TFuncExpr::PushScalars(TtvsExecution& exec, int32_t base) const
{
    TStack& stack = exec.Stack();
    for (const TPushEntry& e : FPlan) {
        // base is the stack pointer read after the parameter area is pushed, and e.Addr is the
        // parameter's offset. For example, base 120 and offset 2 give slot 122.
        const int32_t addr = base + e.Addr;
        switch (e.Kind) {
        case TPushEntry::pkInteger: {
            const int64_t value = e.Term.Eval(exec);
            stack.Slot(addr).SetInteger(value);
            break;
        }
        case TPushEntry::pkFloat: {
            const double value = e.Arg->EvalAsFloat(exec);
            stack.Slot(addr).SetFloat(value);
            break;
        }
        // Only pkString reaches here, because FScalarPlan admits just these three kinds.
        default: {
            UnicodeString value;
            e.Arg->EvalAsString(exec, value);
            stack.Slot(addr).SetString(std::move(value));
            break;
        }
        }
    }
}

// Scalar results get a typed zero; any other type is set up by the type's own InitData over its
// slots.
inline void TFuncExpr::InitResult(TStack& stack, int32_t base) const
{
    const int32_t addr = base + FResultEntry.Addr;
    switch (FResultEntry.Kind) {
    case TPushEntry::pkResultInteger:
        stack.Slot(addr).SetInteger(0);
        break;
    case TPushEntry::pkResultFloat:
        stack.Slot(addr).SetFloat(0.0);
        break;
    case TPushEntry::pkResultBoolean:
        stack.Slot(addr).SetBoolean(false);
        break;
    case TPushEntry::pkResultString:
        stack.Slot(addr).SetString(UnicodeString());
        break;
    default:
        FResultEntry.Typ->InitData(stack.Data(), addr);
        break;
    }
}

void TFuncExpr::PushArguments(TtvsExecution& exec, int32_t base) const
{
    TStack& stack = exec.Stack();
    // Every argument is evaluated before its slot is taken: evaluating may
    // call routines, and the stack may move when they grow it.
    for (const TPushEntry& e : FPlan) {
        const int32_t addr = base + e.Addr;
        switch (e.Kind) {
        case TPushEntry::pkInteger: {
            const int64_t value = e.Term.Eval(exec);
            stack.Slot(addr).SetInteger(value);
            break;
        }
        case TPushEntry::pkFloat: {
            const double value = e.Arg->EvalAsFloat(exec);
            stack.Slot(addr).SetFloat(value);
            break;
        }
        case TPushEntry::pkBoolean: {
            const bool value = e.Arg->EvalAsBoolean(exec);
            stack.Slot(addr).SetBoolean(value);
            break;
        }
        case TPushEntry::pkString: {
            UnicodeString value;
            e.Arg->EvalAsString(exec, value);
            stack.Slot(addr).SetString(std::move(value));
            break;
        }
        case TPushEntry::pkVariant: {
            Variant value;
            e.Arg->EvalAsVariant(exec, value);
            stack.Slot(addr) = std::move(value);
            break;
        }
        case TPushEntry::pkStructured: {
            const TDataExpr::TDataPtr from = static_cast<const TDataExpr*>(e.Arg)->GetDataPtr(exec);
            CopyData(*from.Data, from.Addr, stack.Data(), addr, e.Size);
            break;
        }
        case TPushEntry::pkRef: {
            const TDataExpr::TDataPtr location =
                static_cast<const TDataExpr*>(e.Arg)->GetDataPtr(exec);
            // MakeByRef stores either the integer address or a heap cell, depending on whether the
            // location is in the stack data.
            stack.Slot(addr) = MakeByRef(exec, location);
            break;
        }
        case TPushEntry::pkRefForward: {
            // The caller's reference is copied as it stands, whether it is an integer address or a
            // cell.
            Variant ref = static_cast<const TVarParamExpr*>(e.Arg)->RefSlot(exec);
            stack.Slot(addr) = std::move(ref);
            break;
        }
        case TPushEntry::pkRefTemp: {
            // The temp lies in the caller's frame, since the base pointer has not moved yet. The
            // parameter slot receives its integer address, which ResolveByRef reads as a stack
            // address, so whatever the callee writes stays in the temp.
            const int32_t temp = stack.BasePointer() + e.Extra;
            if (e.Size > 1 && dynamic_cast<const TDataExpr*>(e.Arg) != nullptr) {
                const TDataExpr::TDataPtr from =
                    static_cast<const TDataExpr*>(e.Arg)->GetDataPtr(exec);
                CopyData(*from.Data, from.Addr, stack.Data(), temp, e.Size);
            } else {
                Variant value;
                e.Arg->EvalAsVariant(exec, value);
                stack.Slot(temp) = std::move(value);
            }
            stack.Slot(addr).SetInteger(temp);
            break;
        }
        case TPushEntry::pkLazy:
            // TLazyParamExpr::WithArgument unpacks this as the base pointer and the lazy-argument
            // index.
            stack.Slot(addr).SetInteger(TLazyParamExpr::Pack(stack.BasePointer(), e.Extra));
            break;
        default:
            // The result is no argument: InitResult sets it.
            break;
        }
    }
}

// Raises the missing-code error if Initialize has not run. The code is looked up again when none
// was cached, and the target carries no host call, no outer frames and an empty receiver.
TCallTarget TFuncExpr::Target(TtvsExecution& exec) const
{
    if (!FInitialized)
        RaiseCodeMissing(exec);
    const ICallable* code = FCode != nullptr ? FCode : CodeOf(*FFunc);
    if (code == nullptr) [[unlikely]]
        RaiseCodeMissing(exec);
    return {FFunc, code, nullptr, FParamSize, nullptr, Variant()};
}

void TFuncExpr::RaiseCodeMissing(TtvsExecution& exec) const
{
    RaiseAt(exec, *this, FormatText(CodeMissingMsg, {FFunc->Name()}));
}

// Runs after LeaveFrame, so BasePointer is the caller's again. It copies the result from the
// callee's area (base + FResultVarAddr) into the caller's temp, using the type's size or 1 slot.
void TFuncExpr::KeepResult(TtvsExecution& exec, int32_t base) const
{
    TStack& stack = exec.Stack();
    const int32_t size = FFunc->Typ() != nullptr ? FFunc->Typ()->Size() : 1;
    stack.CopyData(base + FResultVarAddr, stack.BasePointer() + FResultAddr, size);
}

template <class TTake> auto TFuncExpr::Run(TtvsExecution& exec, TTake&& take) const
{
    TCallTarget target;
    if (FDynamicTarget) [[unlikely]] {
        target = Target(exec);
    } else {
        // A routine declared forward gets its code after this call was compiled.
        target.Func = FFunc;
        target.Code = FCode != nullptr ? FCode : CodeOf(*FFunc);
        target.ParamSize = FParamSize;
        if (target.Code == nullptr) [[unlikely]]
            RaiseCodeMissing(exec);
    }
    // The parameter area is popped on every way out; written out rather
    // than left to a guard object, which the compiler would not inline.
    TStack& stack = exec.Stack();
    // Plan offsets are relative to the stack pointer read right after this push.
    stack.Push(target.ParamSize);
    const int32_t base = stack.StackPointer();
    try {
        if (FScalarPlan) [[likely]]
            PushScalars(exec, base);
        else
            PushArguments(exec, base);
        if (FHasResult)
            InitResult(stack, base);
        // The receiver carried by the target is moved into its parameter slot.
        if (FHasSelf)
            stack.Slot(base + FSelfAddr) = std::move(target.Self);
    } catch (...) {
        stack.Pop(target.ParamSize);
        throw;
    }

    // EnterFrame returns the value LeaveFrame needs to restore the caller's frame.
    const int32_t saved = stack.EnterFrame(FLevel);
    try {
        // If entering recursion throws, the frame and the parameter area are undone here, because
        // the later handler also calls LeaveRecursion.
        exec.EnterRecursion(this, target.Func);
    } catch (...) {
        stack.LeaveFrame(FLevel, saved);
        stack.Pop(target.ParamSize);
        throw;
    }
    try {
        // There are three paths: a cached procedure runs directly; otherwise the callable runs
        // with any captured outer frames installed; or a host call runs with its receiver.
        if (FProc != nullptr) [[likely]] {
            FProc->Run(exec);
        } else if (target.HostCall == nullptr) {
            const TOuterFramesScope frames(stack, target.OuterFrames);
            target.Code->Call(exec, this);
        } else {
            // A method taken as a value runs on the receiver it was taken
            // on; its call reads it first thing, before any nested call.
            const TPointerReceiverScope receiver(exec, std::move(target.Self));
            if (FHasResult) {
                Variant value;
                target.HostCall->EvalAsVariant(exec, value);
                stack.Slot(base + FResultVarAddr) = std::move(value);
            } else {
                target.HostCall->EvalNoResult(exec);
            }
        }
    } catch (...) {
        // Recorded outside the call: the location is the call itself, in
        // the caller's code.
        exec.LeaveRecursion();
        exec.SetErrorLocation(this);
        stack.LeaveFrame(FLevel, saved);
        stack.Pop(target.ParamSize);
        throw;
    }
    exec.LeaveRecursion();
    stack.LeaveFrame(FLevel, saved);
    // The parameter area is still pushed at this point, so take can read the result slots before
    // the Pop.
    try {
        if (FResultAddr >= 0) [[unlikely]]
            KeepResult(exec, base);
        // A take that returns a value must read it before the Pop, so the two cases order the
        // steps differently.
        if constexpr (std::is_void_v<decltype(take(stack, base))>) {
            take(stack, base);
            stack.Pop(target.ParamSize);
        } else {
            auto result = take(stack, base);
            stack.Pop(target.ParamSize);
            return result;
        }
    } catch (...) {
        stack.Pop(target.ParamSize);
        throw;
    }
}

Variant TFuncExpr::Eval(TtvsExecution& exec) const
{
    // The result slot is about to be popped, so its value is moved out rather than copied. A
    // routine without a result yields an empty Variant.
    return Run(exec, [this](TStack& stack, int32_t base) {
        return FHasResult ? std::move(stack.Slot(base + FResultVarAddr)) : Variant();
    });
}

void TFuncExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    result = Eval(exec);
}

// Conversion to the requested type is left to the Variant in the result slot.
int64_t TFuncExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return Run(exec, [this](TStack& stack, int32_t base) {
        return stack.Slot(base + FResultVarAddr).ToInteger();
    });
}

double TFuncExpr::EvalAsFloat(TtvsExecution& exec) const
{
    return Run(exec, [this](TStack& stack, int32_t base) {
        return stack.Slot(base + FResultVarAddr).ToFloat();
    });
}

bool TFuncExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return Run(exec, [this](TStack& stack, int32_t base) {
        return stack.Slot(base + FResultVarAddr).ToBoolean();
    });
}

void TFuncExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    Run(exec, [this, &result](TStack& stack, int32_t base) {
        Variant& slot = stack.Slot(base + FResultVarAddr);
        // The slot is popped right after: its text moves out instead of
        // being shared and released.
        if (slot.IsString()) {
            result = std::move(const_cast<UnicodeString&>(slot.VString()));
            slot.Clear();
        } else {
            result = slot.ToString();
        }
    });
}

void TFuncExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    Run(exec, [this, &result](TStack& stack, int32_t base) {
        result = stack.Slot(base + FResultVarAddr).ToObject();
    });
}

// After the call, the receiver slot is handed back as the callee left it.
void TFuncExpr::RunKeepSelf(TtvsExecution& exec, Variant& self) const
{
    Run(exec, [this, &self](TStack& stack, int32_t base) {
        self = std::move(stack.Slot(base + FSelfAddr));
    });
}

// Even with nothing taken, Run still copies the result into the caller's temp when FResultAddr is
// set.
void TFuncExpr::EvalNoResult(TtvsExecution& exec) const
{
    Run(exec, [](TStack& /*stack*/, int32_t /*base*/) {});
}

// Runs the call, then points at the caller's temp that KeepResult filled.
TDataExpr::TDataPtr TFuncExpr::GetDataPtr(TtvsExecution& exec) const
{
    if (FResultAddr < 0)
        RaiseScriptError(exec, FormatText(CannotAssignToMsg, {ClassName()}));
    EvalNoResult(exec);
    return {&exec.Stack().Data(), exec.Stack().BasePointer() + FResultAddr};
}

// ---------------------------------------------------------------------------
// TFuncPtrExpr

TFuncPtrExpr::TFuncPtrExpr(TFuncSymbol& funcType, std::unique_ptr<TTypedExpr> funcPtr,
                           const TScriptPos& pos)
    : TFuncExpr(funcType, pos)
    , FFuncPtr(std::move(funcPtr))
{}

// Index 0 is the expression yielding the routine value; the arguments follow, shifted by one.
TExprBase* TFuncPtrExpr::GetSubExpr(int index) const
{
    if (index == 0)
        return FFuncPtr.get();
    return FArgs[static_cast<size_t>(index - 1)].get();
}

// The pointer expression is evaluated on every call, and a value that is not a TFuncPointer raises
// FunctionPointerNilMsg. The parameter size used is this call site's FParamSize. A host-call value
// brings its receiver; otherwise the routine's code comes with its captured frames, or null when
// there are none.
TCallTarget TFuncPtrExpr::Target(TtvsExecution& exec) const
{
    if (!FInitialized)
        RaiseCodeMissing(exec);
    Variant value;
    FFuncPtr->EvalAsVariant(exec, value);
    const auto* pointer =
        value.IsObject() ? dynamic_cast<const TFuncPointer*>(value.VUnknown()) : nullptr;
    if (pointer == nullptr)
        RaiseScriptError(exec, FunctionPointerNilMsg);
    // Everything the call needs outlives the value (it belongs to the
    // program), so the call may even replace the variable it came from.
    const TFuncSymbol& func = pointer->Func();
    if (pointer->HostCall() != nullptr)
        return {&func, nullptr, pointer->HostCall(), FParamSize, nullptr, pointer->Receiver()};
    const ICallable* code = CodeOf(func);
    if (code == nullptr)
        RaiseAt(exec, *this, FormatText(CodeMissingMsg, {func.Name()}));
    const auto* frames = pointer->OuterFrames().empty() ? nullptr : &pointer->OuterFrames();
    return {&func, code, nullptr, FParamSize, frames, Variant()};
}

// Captured base pointers are installed for levels 1 to n in order. For example, frames {80, 150}
// set level 1 to 80 and level 2 to 150. The destructor pops the same levels.
TOuterFramesScope::TOuterFramesScope(TStack& stack, const std::vector<int32_t>* frames)
    : FStack(stack)
    , FFrames(frames)
{
    if (FFrames == nullptr)
        return;
    for (size_t i = 0; i < FFrames->size(); ++i)
        FStack.PushSavedBp(static_cast<int32_t>(i + 1), (*FFrames)[i]);
}

TOuterFramesScope::~TOuterFramesScope()
{
    if (FFrames == nullptr)
        return;
    for (size_t i = 0; i < FFrames->size(); ++i)
        FStack.PopSavedBp(static_cast<int32_t>(i + 1));
}

// ---------------------------------------------------------------------------
// Routine values

TAnonymousFuncRefExpr::TAnonymousFuncRefExpr(std::unique_ptr<TTypedExpr> callExpr,
                                             int16_t level, std::unique_ptr<TTypedExpr> hostCall)
    : TDataExpr(const_cast<TFuncSymbol*>(callExpr->CalledFuncSymbol()))
    , FCallExpr(std::move(callExpr))
    , FHostCall(std::move(hostCall))
    , FLevel(level)
{
    // When the value is not read through another pointer and the routine is at level 1 or below,
    // there are no frames to capture, so one shared TFuncPointer is made here and reused by every
    // Eval.
    if (FuncPtrCall() == nullptr && FCallExpr->CalledFuncSymbol()->Level() <= 1)
        FPointer = MakeRef<TFuncPointer>(*FCallExpr->CalledFuncSymbol(), FHostCall.get());
}

TExprBase* TAnonymousFuncRefExpr::GetSubExpr(int /*index*/) const
{
    return FCallExpr.get();
}

// Raises an error on every call: a routine value cannot be assigned to.
TData& TAnonymousFuncRefExpr::GetData(TtvsExecution& exec) const
{
    EScriptError error(GetScriptPos(), FormatText(CannotAssignToMsg, {ClassName()}));
    error.SetScriptCallStack(exec.GetCallStack());
    throw error;
}

// Through a pointer call the stored value is passed on as it is. A top-level routine returns the
// shared pointer. A nested routine gets a new pointer with frames captured now.
Variant TAnonymousFuncRefExpr::Eval(TtvsExecution& exec) const
{
    if (TFuncPtrExpr* call = FuncPtrCall()) {
        Variant value;
        call->FuncPtrExpr()->EvalAsVariant(exec, value);
        return value;
    }
    if (FPointer)
        return Variant(FPointer.Get());
    // A nested routine: the frames of its enclosing routines are the ones
    // the code taking the value sees now.
    const TFuncSymbol& func = *FCallExpr->CalledFuncSymbol();
    TStack& stack = exec.Stack();
    std::vector<int32_t> frames;
    // One frame is captured per enclosing level, 1 to Level-1. The taker's own level uses the live
    // base pointer and the others use their saved ones. For example, with routine level 3 and
    // FLevel 2, frames are {savedBp(1), current bp}.
    for (int16_t level = 1; level < func.Level(); ++level)
        frames.push_back(level == FLevel ? stack.BasePointer() : stack.GetSavedBp(level));
    return Variant(new TFuncPointer(func, FHostCall.get(), std::move(frames)));
}

void TAnonymousFuncRefExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    result = Eval(exec);
}

void TAnonymousFuncRefExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    result = Eval(exec).ToObject();
}

// Two values are equal when they share the routine and the receiver's identity. Object receivers
// compare by pointer and integer receivers by value, and a receiver on only one side makes them
// unequal. Two values with no receiver are equal.
bool TFuncPointer::SameAs(const TFuncPointer& other) const
{
    if (&FFunc != &other.FFunc)
        return false;
    if (FReceiver.IsObject() || other.FReceiver.IsObject())
        return FReceiver.IsObject() && other.FReceiver.IsObject()
               && FReceiver.VUnknown() == other.FReceiver.VUnknown();
    if (FReceiver.IsInteger() || other.FReceiver.IsInteger())
        return FReceiver.IsInteger() && other.FReceiver.IsInteger()
               && FReceiver.VInt64() == other.FReceiver.VInt64();
    return true;
}

bool TAssignedFuncPtrExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    Variant value;
    FExpr->EvalAsVariant(exec, value);
    // Only a non-null object counts as assigned.
    return value.IsObject() && value.VUnknown() != nullptr;
}

bool TFuncPtrEqualExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    Variant a;
    Variant b;
    FLeft->EvalAsVariant(exec, a);
    FRight->EvalAsVariant(exec, b);
    const auto* pa = a.IsObject() ? dynamic_cast<const TFuncPointer*>(a.VUnknown()) : nullptr;
    const auto* pb = b.IsObject() ? dynamic_cast<const TFuncPointer*>(b.VUnknown()) : nullptr;
    // An object that is not a TFuncPointer counts as nil here: two nils are equal, while nil
    // against a routine value is not.
    if (pa == nullptr || pb == nullptr)
        return pa == pb;
    return pa->SameAs(*pb);
}
