// Calls of script routines and calls through routine values, references to
// routines (routine values), and the nodes that read parameters passed by
// reference or lazily.
//
// A call builds the callee's frame on the execution's data stack: the
// parameter area (parameters, then the result) is pushed, each argument is
// written into it the way its parameter asks (the push plan, worked out
// once per call node), the frame is entered, the routine's code runs, and
// the area is popped again. Nothing of a run is ever stored in a node.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tvsCoreExprs.h"

inline constexpr char16_t FunctionPointerNilMsg[] = u"Function pointer is nil";
inline constexpr char16_t OuterFrameOutOfReachMsg[] =
    u"The variables of an enclosing routine are out of reach here";
inline constexpr char16_t ByRefSlotBrokenMsg[] = u"Parameter reference is broken";

// ---------------------------------------------------------------------------
// Parameters passed by reference and lazily
// ---------------------------------------------------------------------------

// A var or const parameter's slot designates the caller's storage. Storage
// on the data stack (the caller's variables, and the temporaries that hold
// values passed to var parameters) is named by its absolute address, kept
// in the slot as an Integer: passing a variable then allocates nothing.
// Anything else (an object's field, an element of a dynamic array) is named
// by a cell, which also holds what keeps that storage alive.
class TVarParamData final : public TRefCountedObject {
public:
    TVarParamData(TData& data, int32_t addr, TRefCountedObject* owner)
        : FData(&data)
        , FAddr(addr)
        , FOwner(owner)
    {}
    TData& Data() const { return *FData; }
    int32_t Addr() const { return FAddr; }

private:
    TData* FData;
    int32_t FAddr;
    TRefPtr<TRefCountedObject> FOwner;
};

// The value of a by-reference slot that designates the location.
Variant MakeByRef(TtvsExecution& exec, const TDataExpr::TDataPtr& location);
// The location a by-reference slot designates.
TDataExpr::TDataPtr ResolveByRef(TtvsExecution& exec, const Variant& ref);

// A var parameter (and the const and outer-level forms below): reads and
// writes go to the storage its slot designates.
class TVarParamExpr : public TVarExpr {
public:
    // level: the routine level the parameter belongs to, when it is read
    // from a routine nested in that one; -1 for the running routine's own.
    TVarParamExpr(TTypeSymbol* typ, int32_t stackAddr, TDataSymbol* dataSym, int16_t level = -1)
        : TVarExpr(typ, stackAddr, dataSym)
        , FLevel(level)
    {}

    int32_t GetAddr(TtvsExecution& exec) const override { return GetDataPtr(exec).Addr; }
    TData& GetData(TtvsExecution& exec) const override { return *GetDataPtr(exec).Data; }
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;

    Variant Eval(TtvsExecution& exec) const override { return Target(exec); }
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override
    {
        result = Target(exec);
    }
    int64_t EvalAsInteger(TtvsExecution& exec) const override { return Target(exec).ToInteger(); }
    double EvalAsFloat(TtvsExecution& exec) const override { return Target(exec).ToFloat(); }
    bool EvalAsBoolean(TtvsExecution& exec) const override { return Target(exec).ToBoolean(); }
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override
    {
        result = Target(exec).ToString();
    }
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override
    {
        result = Target(exec).ToObject();
    }

    void AssignValue(TtvsExecution& exec, const Variant& value) const override
    {
        Target(exec) = value;
    }
    void AssignValueAsInteger(TtvsExecution& exec, int64_t value) const override
    {
        Target(exec).SetInteger(value);
    }
    void AssignValueAsFloat(TtvsExecution& exec, double value) const override
    {
        Target(exec).SetFloat(value);
    }
    void AssignValueAsBoolean(TtvsExecution& exec, bool value) const override
    {
        Target(exec).SetBoolean(value);
    }
    void AssignValueAsString(TtvsExecution& exec, const UnicodeString& value) const override
    {
        Target(exec).SetString(value);
    }
    void AssignValueAsScriptObj(TtvsExecution& exec, TRefCountedObject* value) const override
    {
        Target(exec).SetObject(value);
    }
    void AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const override;

    int16_t Level() const { return FLevel; }
    // The slot of the parameter itself (which holds the reference).
    const Variant& RefSlot(TtvsExecution& exec) const;

protected:
    Variant& Target(TtvsExecution& exec) const { return GetDataPtr(exec).Slot(); }

    int16_t FLevel;
};

// A const parameter: passed by reference, never written.
class TConstParamExpr : public TVarParamExpr {
public:
    using TVarParamExpr::TVarParamExpr;
    bool IsWritable() const override { return false; }
};

// The same two, read from a routine nested in the parameter's routine.
class TVarParamParentExpr final : public TVarParamExpr {
public:
    using TVarParamExpr::TVarParamExpr;
};

class TConstParamParentExpr final : public TConstParamExpr {
public:
    using TConstParamExpr::TConstParamExpr;
};

// A lazy parameter: each use evaluates the caller's argument again, in the
// caller's frame. The slot holds that frame's base pointer (high 32 bits)
// and the argument's number in the program's list of lazy arguments.
class TLazyParamExpr final : public TTypedExpr {
public:
    TLazyParamExpr(const TtvsMainProgram& root, TParamSymbol* param, int16_t level, bool parent);

    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    double EvalAsFloat(TtvsExecution& exec) const override;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

    static int64_t Pack(int32_t callerBp, int32_t argIndex)
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(callerBp)) << 32)
                                    | static_cast<uint32_t>(argIndex));
    }

private:
    template <class F> auto WithArgument(TtvsExecution& exec, F&& evaluate) const;

    const TtvsMainProgram& FRoot;
    TParamSymbol* FParam;
    int32_t FStackAddr;
    int16_t FLevel;
    bool FParent;
};

// A variable of an enclosing routine reached through a frame that must be
// live: guards the outer frame's base (only a routine used as a value can
// run when its enclosing routine does not).
int32_t OuterFrameAddr(TtvsExecution& exec, const TExprBase& node, int16_t level, int32_t addr);

// ---------------------------------------------------------------------------
// Calls
// ---------------------------------------------------------------------------

// How one argument goes into the callee's frame.
struct TPushEntry {
    enum TKind : uint8_t {
        pkInteger,    // native typed evaluation into the slot
        pkFloat,
        pkBoolean,
        pkString,
        pkVariant,
        pkStructured, // Size slots copied from the argument's location
        pkRef,        // var/const: a reference to the argument's location
        pkRefForward, // the argument is itself a by-reference parameter: its reference
        pkRefTemp,    // var/const bound to a value: a temporary of the caller's frame
        pkLazy,       // the argument's number and the caller's frame
        pkResultInteger,
        pkResultFloat,
        pkResultBoolean,
        pkResultString,
        pkResultInit, // the result type's own initial values (Size slots)
    };
    TKind Kind = pkVariant;
    // Address in the callee's frame, relative to its base (negative).
    int32_t Addr = 0;
    int32_t Size = 1;
    // pkRefTemp: the temporary's address in the caller's frame; pkLazy: the
    // argument's number.
    int32_t Extra = 0;
    const TTypedExpr* Arg = nullptr;
    const TTypeSymbol* Typ = nullptr;
    // pkInteger: the argument read without a call when it is a variable, a
    // constant, or their sum or difference (n - 1 in a recursion).
    TIntTerm Term;
};

// What a call needs of any routine call: the routine, the arguments and,
// for results of more than one slot, where the result is kept.
class TFuncExprBase : public TPosDataExpr {
public:
    TFuncExprBase(TFuncSymbol& func, const TScriptPos& pos);

    TFuncSymbol& Func() const { return *FFunc; }
    const TFuncSymbol* CalledFuncSymbol() const override { return FFunc; }

    void AddArg(std::unique_ptr<TTypedExpr> arg) { FArgs.push_back(std::move(arg)); }
    std::vector<std::unique_ptr<TTypedExpr>>& Args() { return FArgs; }
    const std::vector<std::unique_ptr<TTypedExpr>>& Args() const { return FArgs; }
    // The parameter the next added argument binds to; nil when all are bound.
    TParamSymbol* GetExpectedArg() const;

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return static_cast<int>(FArgs.size()); }
    bool IsWritable() const override { return false; }
    TData& GetData(TtvsExecution& exec) const override;
    int32_t GetAddr(TtvsExecution& exec) const override;
    // Stateless routines with constant arguments fold into a constant.
    bool IsConstant() const override;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;

    // Prepares the node to run once its arguments are final (the compiler
    // calls it when the call was checked without errors).
    virtual void Initialize(TtvsProgram& prog) = 0;
    // Keeps the result in the calling frame at a temporary of prog (for
    // results of more than one slot, which callers address as data).
    void SetResultAddr(TtvsProgram& prog);
    // The same at an address of the calling frame that the caller reserved
    // (calls the host builds while a program runs).
    void SetResultAddr(int32_t frameAddr) { FResultAddr = frameAddr; }
    int32_t ResultAddr() const { return FResultAddr; }

protected:
    TFuncSymbol* FFunc;
    std::vector<std::unique_ptr<TTypedExpr>> FArgs;
    // In the calling frame, -1 when the result is not kept there.
    int32_t FResultAddr = -1;
};

// The routine a call runs and how: a script body (or the external routine
// handler) through its code, a host routine through a call node reading
// its arguments from the frame.
struct TCallTarget {
    const TFuncSymbol* Func = nullptr;
    const ICallable* Code = nullptr;
    const TTypedExpr* HostCall = nullptr;
    int32_t ParamSize = 0;
    // The frames a value of a nested routine was taken with.
    const std::vector<int32_t>* OuterFrames = nullptr;
    // A method's receiver (an object or a class reference), for its Self.
    Variant Self;
};

// A call of a script routine.
class TFuncExpr : public TFuncExprBase {
public:
    TFuncExpr(TFuncSymbol& func, const TScriptPos& pos);

    void Initialize(TtvsProgram& prog) override;

    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    double EvalAsFloat(TtvsExecution& exec) const override;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;
    void EvalNoResult(TtvsExecution& exec) const override;
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;

    const std::vector<TPushEntry>& PushPlan() const { return FPlan; }

protected:
    // The routine to run, as this call sees it; only asked of calls that
    // learn it as they run (FDynamicTarget).
    virtual TCallTarget Target(TtvsExecution& exec) const;
    [[noreturn]] void RaiseCodeMissing(TtvsExecution& exec) const;
    // Runs the call and lets take read the finished frame (the slots of the
    // callee's parameter area, at base + address) before it is popped.
    template <class TTake> auto Run(TtvsExecution& exec, TTake&& take) const;
    void PushArguments(TtvsExecution& exec, int32_t base) const;
    // The same for plans of scalar values only, the common case, inline.
    [[gnu::always_inline]] inline void PushScalars(TtvsExecution& exec, int32_t base) const;
    [[gnu::always_inline]] inline void InitResult(TStack& stack, int32_t base) const;
    // Copies the result into the calling frame when it is kept there.
    void KeepResult(TtvsExecution& exec, int32_t base) const;
    // Runs the call and hands back what its Self slot holds at the end
    // (constructors yield it, destructors mark it).
    void RunKeepSelf(TtvsExecution& exec, Variant& self) const;

    // One entry per argument; the result's is kept apart.
    std::vector<TPushEntry> FPlan;
    TPushEntry FResultEntry;
    // The code of the routine when it was known as the call was compiled
    // (a routine declared forward gets it later, and is looked up then).
    const ICallable* FCode = nullptr;
    // The same code when it is a script body, run without a virtual call.
    const TtvsProcedure* FProc = nullptr;
    int32_t FParamSize = 0;
    // Address of the result variable in the callee's frame.
    int32_t FResultVarAddr = 0;
    // Methods: where Self lies in the callee's frame; Target gives its value.
    int32_t FSelfAddr = 0;
    bool FHasSelf = false;
    // Nesting level of the code that makes the call.
    int16_t FLevel = 0;
    bool FHasResult = false;
    // Set until Initialize: a call without a plan must never run.
    bool FDynamicTarget = true;
    bool FInitialized = false;
    // Every entry of the plan is a scalar value or the result.
    bool FScalarPlan = false;
};

// A call through a routine value (a variable, parameter or result of a
// routine type). The push plan follows the routine type, whose parameter
// area every routine it accepts shares.
class TFuncPtrExpr final : public TFuncExpr {
public:
    TFuncPtrExpr(TFuncSymbol& funcType, std::unique_ptr<TTypedExpr> funcPtr, const TScriptPos& pos);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return static_cast<int>(FArgs.size()) + 1; }
    bool IsConstant() const override { return false; }
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
    TTypedExpr* FuncPtrExpr() const { return FFuncPtr.get(); }

protected:
    TCallTarget Target(TtvsExecution& exec) const override;

private:
    std::unique_ptr<TTypedExpr> FFuncPtr;
};

// While a routine value of a nested routine runs, the frames it was taken
// with are the ones its enclosing levels see.
class TOuterFramesScope final {
public:
    TOuterFramesScope(TStack& stack, const std::vector<int32_t>* frames);
    ~TOuterFramesScope();
    TOuterFramesScope(const TOuterFramesScope&) = delete;
    TOuterFramesScope& operator=(const TOuterFramesScope&) = delete;

private:
    TStack& FStack;
    const std::vector<int32_t>* FFrames;
};

// A routine value: which routine to run and, for a host routine, the call
// node that runs it from a frame laid out as its routine type lays it out.
// A routine nested in another one also keeps the frames of the routines it
// sits in, as they were when the value was taken: wherever the value is
// called from, the routine then sees their variables. The value is good as
// long as those routines run. Immutable, so one value may be shared.
class TFuncPointer final : public TRefCountedObject {
public:
    TFuncPointer(const TFuncSymbol& func, const TTypedExpr* hostCall,
                 std::vector<int32_t> outerFrames = {})
        : FFunc(func)
        , FHostCall(hostCall)
        , FOuterFrames(std::move(outerFrames))
    {}
    // A method taken with its receiver (an object or a class reference):
    // hostCall runs the method on PointerReceiver, which the call through
    // the value sets to receiver.
    TFuncPointer(const TFuncSymbol& method, const TTypedExpr* hostCall, Variant receiver)
        : FFunc(method)
        , FHostCall(hostCall)
        , FReceiver(std::move(receiver))
    {}
    const TFuncSymbol& Func() const { return FFunc; }
    const TTypedExpr* HostCall() const { return FHostCall; }
    const Variant& Receiver() const { return FReceiver; }
    // The base of the enclosing frame of level i + 1, for each level from 1.
    const std::vector<int32_t>& OuterFrames() const { return FOuterFrames; }
    // Two values are the same routine (for methods: on the same receiver).
    bool SameAs(const TFuncPointer& other) const;

private:
    const TFuncSymbol& FFunc;
    const TTypedExpr* FHostCall;
    std::vector<int32_t> FOuterFrames;
    Variant FReceiver;
};

// The value of a routine used as a value (an anonymous routine, a routine
// name where a routine type is expected): it wraps the call node the name
// would have made.
class TAnonymousFuncRefExpr : public TDataExpr {
public:
    // level: that of the code taking the value. hostCall: for a host
    // routine, the node that runs it from a frame (owned).
    TAnonymousFuncRefExpr(std::unique_ptr<TTypedExpr> callExpr, int16_t level,
                          std::unique_ptr<TTypedExpr> hostCall = nullptr);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 1; }
    TScriptPos GetScriptPos() const override { return FCallExpr->GetScriptPos(); }
    bool IsWritable() const override { return false; }
    TData& GetData(TtvsExecution& exec) const override;
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

    TTypedExpr* CallExpr() const { return FCallExpr.get(); }
    // The wrapped call goes through a routine value (whose value this is).
    TFuncPtrExpr* FuncPtrCall() const { return dynamic_cast<TFuncPtrExpr*>(FCallExpr.get()); }

private:
    std::unique_ptr<TTypedExpr> FCallExpr;
    std::unique_ptr<TTypedExpr> FHostCall;
    // Shared by every evaluation, except for nested routines, whose values
    // hold frames.
    TRefPtr<TFuncPointer> FPointer;
    int16_t FLevel;
};

// «@Routine» and a routine name standing for its value.
class TFuncRefExpr final : public TAnonymousFuncRefExpr {
public:
    using TAnonymousFuncRefExpr::TAnonymousFuncRefExpr;
};

// Assigned(f) for a routine value.
class TAssignedFuncPtrExpr final : public TUnaryOpBoolExpr {
public:
    using TUnaryOpBoolExpr::TUnaryOpBoolExpr;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
};

// f = g and f <> g on routine values (nil included): the same routine.
class TFuncPtrEqualExpr final : public TBooleanBinOpExpr {
public:
    using TBooleanBinOpExpr::TBooleanBinOpExpr;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
};

// f := @Routine: the left side must accept that routine.
class TAssignFuncExpr final : public TAssignExpr {
public:
    using TAssignExpr::TAssignExpr;
};
