// How host code adds routines to the script language: registration records,
// the process-wide internal unit that turns them into symbols for every
// compilation, the two calling styles (general functions that read their
// parameters by name, magic functions that evaluate their argument nodes),
// the call nodes of both, and the system routines declared this way.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tvsExprs.h"
#include "tvsSymbols.h"
#include "tvsUnitSymbols.h"

class TProgramInfo;
class TSystemSymbolTable;

// A unit that host code provides: a name, the units it needs, and its table
// for a given system table.
class ItvsUnit {
public:
    virtual ~ItvsUnit() = default;
    virtual std::u16string UnitName() const = 0;
    virtual std::vector<std::u16string> Dependencies() const = 0;
    // A new table the caller owns; its parent is the system table.
    virtual TSymbolTable* CreateUnitTable(TSystemSymbolTable& systemTable) = 0;
    // Visible to scripts without a uses clause.
    virtual bool UsedImplicitly() const = 0;
};

// clang-format off
enum TInternalFunctionFlag : uint8_t {
    iffStateless  = 1, // the result depends only on the arguments: constant calls fold
    iffOverloaded = 2, // several registrations share the name
    iffDeprecated = 4, // every use warns
};
// clang-format on
using TInternalFunctionFlags = uint8_t;

// The code behind a host routine, shared by every execution of a program:
// it must keep no per-execution state.
class TFunctionPrototype : public IExecutable {
public:
    void InitSymbol(TSymbol* /*symbol*/) override {}
    void InitExpression(TExprBase* /*expr*/) override {}
};

// A general-style function: it reads its parameters and writes its result
// by name through the program-info object.
class TInternalFunction : public TFunctionPrototype {
public:
    virtual void Execute(TProgramInfo& info) = 0;

    // Creates the function symbol in table and makes this object its code.
    // Magic functions create their own kind of symbol instead.
    virtual TFuncSymbol* CreateSymbol(TSymbolTable& table, const std::u16string& name,
                                      const TParamArray& params, std::u16string_view resultType,
                                      TInternalFunctionFlags flags,
                                      std::shared_ptr<TInternalFunction> self);
};

// Reads the arguments of a magic call: the function evaluates each argument
// node itself, with the typed evaluation it needs, in the order it chooses.
class TMagicArgs final {
public:
    TMagicArgs(TtvsExecution& exec, std::span<const std::unique_ptr<TTypedExpr>> args)
        : FExec(exec)
        , FArgs(args)
    {}
    TtvsExecution& Exec() const { return FExec; }
    int Count() const { return static_cast<int>(FArgs.size()); }
    const TTypedExpr& Expr(int index) const { return *FArgs[static_cast<size_t>(index)]; }

    int64_t AsInteger(int index) const { return Expr(index).EvalAsInteger(FExec); }
    double AsFloat(int index) const { return Expr(index).EvalAsFloat(FExec); }
    bool AsBoolean(int index) const { return Expr(index).EvalAsBoolean(FExec); }
    UnicodeString AsString(int index) const;
    Variant AsVariant(int index) const;

private:
    TtvsExecution& FExec;
    std::span<const std::unique_ptr<TTypedExpr>> FArgs;
};

class TMagicFuncSymbol;

// A magic function: calls evaluate the argument nodes directly, with no
// call frame. Descendants implement the one evaluation of their kind.
class TInternalMagicFunction : public TInternalFunction {
public:
    // Magic functions are never called through a program-info object.
    void Execute(TProgramInfo& info) override;
    TFuncSymbol* CreateSymbol(TSymbolTable& table, const std::u16string& name,
                              const TParamArray& params, std::u16string_view resultType,
                              TInternalFunctionFlags flags,
                              std::shared_ptr<TInternalFunction> self) override;
    // The call node for this function.
    virtual std::unique_ptr<TTypedExpr> MakeCallNode(TtvsProgram& prog, TMagicFuncSymbol& func,
                                                     const TScriptPos& pos) = 0;
};

class TInternalMagicIntFunction : public TInternalMagicFunction {
public:
    virtual int64_t DoEvalAsInteger(const TMagicArgs& args) = 0;
    std::unique_ptr<TTypedExpr> MakeCallNode(TtvsProgram& prog, TMagicFuncSymbol& func,
                                             const TScriptPos& pos) override;
};

class TInternalMagicBoolFunction : public TInternalMagicFunction {
public:
    virtual bool DoEvalAsBoolean(const TMagicArgs& args) = 0;
    std::unique_ptr<TTypedExpr> MakeCallNode(TtvsProgram& prog, TMagicFuncSymbol& func,
                                             const TScriptPos& pos) override;
};

class TInternalMagicFloatFunction : public TInternalMagicFunction {
public:
    virtual void DoEvalAsFloat(const TMagicArgs& args, double& result) = 0;
    std::unique_ptr<TTypedExpr> MakeCallNode(TtvsProgram& prog, TMagicFuncSymbol& func,
                                             const TScriptPos& pos) override;
};

class TInternalMagicStringFunction : public TInternalMagicFunction {
public:
    virtual void DoEvalAsString(const TMagicArgs& args, UnicodeString& result) = 0;
    std::unique_ptr<TTypedExpr> MakeCallNode(TtvsProgram& prog, TMagicFuncSymbol& func,
                                             const TScriptPos& pos) override;
};

class TInternalMagicVariantFunction : public TInternalMagicFunction {
public:
    virtual void DoEvalAsVariant(const TMagicArgs& args, Variant& result) = 0;
    std::unique_ptr<TTypedExpr> MakeCallNode(TtvsProgram& prog, TMagicFuncSymbol& func,
                                             const TScriptPos& pos) override;
};

class TInternalMagicProcedure : public TInternalMagicFunction {
public:
    virtual void DoEvalProc(const TMagicArgs& args) = 0;
    std::unique_ptr<TTypedExpr> MakeCallNode(TtvsProgram& prog, TMagicFuncSymbol& func,
                                             const TScriptPos& pos) override;
};

// The symbol of a magic function; it keeps the function object alive.
class TMagicFuncSymbol final : public TFuncSymbol {
public:
    TMagicFuncSymbol(TSymbolTable& table, std::u16string_view resultTypeName,
                     const TParamArray& params, std::u16string name,
                     std::shared_ptr<TInternalMagicFunction> function)
        : TFuncSymbol(table, resultTypeName, params, std::move(name))
        , FFunction(std::move(function))
    {}
    TInternalMagicFunction& Function() const { return *FFunction; }

private:
    std::shared_ptr<TInternalMagicFunction> FFunction;
};

// ---------------------------------------------------------------------------
// Call nodes of host routines

// What the compiler needs of any call under construction: the routine, the
// argument list, and rebinding to another overload.
class TInternalFuncCallBase : public TPosDataExpr {
public:
    TInternalFuncCallBase(TFuncSymbol& func, const TScriptPos& pos);

    TFuncSymbol& Func() const { return *FFunc; }
    void SetFunc(TFuncSymbol& func);
    const TFuncSymbol* CalledFuncSymbol() const override { return FFunc; }

    std::vector<std::unique_ptr<TTypedExpr>>& Args() { return FArgs; }
    const std::vector<std::unique_ptr<TTypedExpr>>& Args() const { return FArgs; }
    void AddArg(std::unique_ptr<TTypedExpr> arg) { FArgs.push_back(std::move(arg)); }

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return static_cast<int>(FArgs.size()); }
    // A call has no storage of its own to write to.
    bool IsWritable() const override { return false; }
    TData& GetData(TtvsExecution& exec) const override;
    // Stateless routines with constant arguments are folded.
    bool IsConstant() const override;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;

    // Called while handling what the routine itself raised: it becomes a
    // script error at the call. Script errors never come here; they pass
    // through calls unchanged.
    [[noreturn]] void RaiseFromCall(TtvsExecution& exec) const;

protected:
    TFuncSymbol* FFunc;
    std::vector<std::unique_ptr<TTypedExpr>> FArgs;
};

// A call of a general-style host function: the arguments are evaluated into
// slots on the native stack and the function reads them by name.
class TInternalFuncExpr final : public TInternalFuncCallBase {
public:
    using TInternalFuncCallBase::TInternalFuncCallBase;

    Variant Eval(TtvsExecution& exec) const override;
    void EvalNoResult(TtvsExecution& exec) const override;

private:
    void Call(TtvsExecution& exec, Variant& result) const;
};

// A call of a magic function.
class TMagicFuncExpr : public TInternalFuncCallBase {
public:
    TMagicFuncExpr(TMagicFuncSymbol& func, const TScriptPos& pos);

protected:
    TInternalMagicFunction& Function() const;
};

class TMagicIntFuncExpr final : public TMagicFuncExpr {
public:
    using TMagicFuncExpr::TMagicFuncExpr;
    Variant Eval(TtvsExecution& exec) const override { return Variant(EvalAsInteger(exec)); }
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    double EvalAsFloat(TtvsExecution& exec) const override
    {
        return static_cast<double>(EvalAsInteger(exec));
    }
};

class TMagicBoolFuncExpr final : public TMagicFuncExpr {
public:
    using TMagicFuncExpr::TMagicFuncExpr;
    Variant Eval(TtvsExecution& exec) const override { return Variant(EvalAsBoolean(exec)); }
    bool EvalAsBoolean(TtvsExecution& exec) const override;
};

class TMagicFloatFuncExpr final : public TMagicFuncExpr {
public:
    using TMagicFuncExpr::TMagicFuncExpr;
    Variant Eval(TtvsExecution& exec) const override { return Variant(EvalAsFloat(exec)); }
    double EvalAsFloat(TtvsExecution& exec) const override;
};

class TMagicStringFuncExpr final : public TMagicFuncExpr {
public:
    using TMagicFuncExpr::TMagicFuncExpr;
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override;
};

class TMagicVariantFuncExpr final : public TMagicFuncExpr {
public:
    using TMagicFuncExpr::TMagicFuncExpr;
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
};

class TMagicProcedureExpr final : public TMagicFuncExpr {
public:
    using TMagicFuncExpr::TMagicFuncExpr;
    Variant Eval(TtvsExecution& exec) const override;
    void EvalNoResult(TtvsExecution& exec) const override;
};

// ---------------------------------------------------------------------------
// Registration

using TInternalFunctionFactory = std::shared_ptr<TInternalFunction> (*)();

template <class T> std::shared_ptr<TInternalFunction> MakeInternalFunction()
{
    return std::make_shared<T>();
}

// One registered routine, in registration order.
struct TRegisteredInternalFunction {
    TInternalFunctionFactory Factory;
    std::u16string Name;
    TParamArray Params;
    std::u16string ResultType; // empty for a procedure
    TInternalFunctionFlags Flags = 0;
};

// Declares types and constants of the internal unit: (system table, unit table).
using TSymbolsRegistrationProc = void (*)(TSystemSymbolTable& systemTable, TSymbolTable& unitTable);

// Parameters as registration writes them: name, type pairs; "@name" is a var
// parameter, "&name" a const parameter, "name=value" has a default value
// (kept as a string until it is used).
TParamArray MakeParams(std::span<const std::u16string_view> nameTypePairs);

inline constexpr char16_t InternalUnitName[] = u"Internal";
inline constexpr char16_t RegistrationFailedMsg[] = u"AddInternalFunctions failed on %s\r\n%s";

// The process-wide unit "Internal": every registered routine, made into
// symbols once per system table in a shared static table that each
// compilation links to. Registration happens before compiling starts (a
// later registration drops the shared table, so the next compilation sees
// it); building tables holds the unit's lock, so compilations on several
// threads may ask for it at once.
class TInternalUnit final : public ItvsUnit {
public:
    static TInternalUnit& Instance();

    void AddFunction(TRegisteredInternalFunction record);
    void AddSymbolsRegistrationProc(TSymbolsRegistrationProc proc);

    std::u16string UnitName() const override { return InternalUnitName; }
    std::vector<std::u16string> Dependencies() const override { return {}; }
    // A new linked table over the shared static table of systemTable.
    TSymbolTable* CreateUnitTable(TSystemSymbolTable& systemTable) override;
    bool UsedImplicitly() const override { return true; }

    // The shared table of every registration over systemTable: built on the
    // first request for that system table, then the same table until
    // another system table is presented or a routine is registered.
    IStaticSymbolTable StaticTable(TSystemSymbolTable& systemTable);

private:
    TInternalUnit() = default;

    // Runs the symbol procedures and adds every registered routine; the
    // caller holds the lock.
    void FillTable(TSystemSymbolTable& systemTable, TSymbolTable& table) const;

    mutable std::mutex FLock;
    std::vector<TRegisteredInternalFunction> FFunctions;
    std::vector<TSymbolsRegistrationProc> FSymbolsProcs;
    // The static table has the system table as parent and so keeps it
    // alive: the pointer below cannot come to name another table.
    IStaticSymbolTable FStaticTable;
    const TSystemSymbolTable* FStaticSystemTable = nullptr;
};

void RegisterInternalFunction(TInternalFunctionFactory factory, std::u16string name,
                              std::initializer_list<std::u16string_view> params,
                              std::u16string resultType, TInternalFunctionFlags flags = 0);
void RegisterInternalProcedure(TInternalFunctionFactory factory, std::u16string name,
                               std::initializer_list<std::u16string_view> params);
void RegisterInternalIntFunction(TInternalFunctionFactory factory, std::u16string name,
                                 std::initializer_list<std::u16string_view> params,
                                 TInternalFunctionFlags flags = 0);
void RegisterInternalBoolFunction(TInternalFunctionFactory factory, std::u16string name,
                                  std::initializer_list<std::u16string_view> params,
                                  TInternalFunctionFlags flags = 0);
void RegisterInternalFloatFunction(TInternalFunctionFactory factory, std::u16string name,
                                   std::initializer_list<std::u16string_view> params,
                                   TInternalFunctionFlags flags = 0);
void RegisterInternalStringFunction(TInternalFunctionFactory factory, std::u16string name,
                                    std::initializer_list<std::u16string_view> params,
                                    TInternalFunctionFlags flags = 0);
void RegisterInternalSymbolsProc(TSymbolsRegistrationProc proc);

// Adds one host routine to a table directly (the script component's unit
// and the result types register this way).
TFuncSymbol* AddInternalFunction(TSymbolTable& table, const TRegisteredInternalFunction& record);

// ---------------------------------------------------------------------------
// Built-ins from plain functions
//
// A plain C++ function becomes a magic function through one registration
// row: the adapter reads the call's arguments, left to right, into the
// function's parameter types, calls it, writes the var parameters back and
// hands on the result. Parameter types: int64_t, double, bool, UnicodeString
// (by value or const&), std::u16string_view and Variant (by value or const&);
// a non-const reference (int64_t&, double&, bool&, UnicodeString&, Variant&)
// is a var parameter, registered with "@". A first parameter TtvsExecution&
// is the running execution and takes no argument. The result is an integer
// type, double, bool, UnicodeString, Variant or void (a procedure).
//
//     double Sqrt(double v);
//     RegisterMagicFunction<&Sqrt>(u"Sqrt", {u"v", u"Float"}, iffStateless);
//
// Functions that choose which arguments to evaluate, or read them in
// another order, stay hand-written magic classes.

inline constexpr char16_t OutOfMemoryMsg[] = u"Out of memory";
inline constexpr char16_t AdapterSignatureMsg[] =
    u"The parameters of \"%s\" do not match its host function";
inline constexpr char16_t AdapterMissingArgumentMsg[] = u"Argument %d has no value and no default";

// How a script value of one kind is read from an argument node, made from a
// registered default, and written back to a var argument.
template <class V> struct TMagicValue;

template <> struct TMagicValue<int64_t> {
    static int64_t Read(const TMagicArgs& args, int index) { return args.AsInteger(index); }
    static int64_t From(const Variant& value) { return value.ToInteger(); }
    static void Write(const TMagicArgs& args, int index, int64_t value)
    {
        args.Expr(index).AssignValueAsInteger(args.Exec(), value);
    }
};

template <> struct TMagicValue<double> {
    static double Read(const TMagicArgs& args, int index) { return args.AsFloat(index); }
    static double From(const Variant& value) { return value.ToFloat(); }
    static void Write(const TMagicArgs& args, int index, double value)
    {
        args.Expr(index).AssignValueAsFloat(args.Exec(), value);
    }
};

template <> struct TMagicValue<bool> {
    static bool Read(const TMagicArgs& args, int index) { return args.AsBoolean(index); }
    static bool From(const Variant& value) { return value.ToBoolean(); }
    static void Write(const TMagicArgs& args, int index, bool value)
    {
        args.Expr(index).AssignValueAsBoolean(args.Exec(), value);
    }
};

template <> struct TMagicValue<UnicodeString> {
    static UnicodeString Read(const TMagicArgs& args, int index) { return args.AsString(index); }
    static UnicodeString From(const Variant& value) { return value.ToString(); }
    static void Write(const TMagicArgs& args, int index, const UnicodeString& value)
    {
        args.Expr(index).AssignValueAsString(args.Exec(), value);
    }
};

template <> struct TMagicValue<Variant> {
    static Variant Read(const TMagicArgs& args, int index) { return args.AsVariant(index); }
    static Variant From(const Variant& value) { return value; }
    static void Write(const TMagicArgs& args, int index, const Variant& value)
    {
        args.Expr(index).AssignValue(args.Exec(), value);
    }
};

// How one parameter of a plain function is served: the value kept for the
// call (TValue), whether it takes a script argument, and whether that
// argument is written back.
template <class T> struct TMagicParam {
    using TValue = T;
    static constexpr bool TakesArgument = true;
    static constexpr bool IsVar = false;
};
template <class T> struct TMagicParam<const T&> : TMagicParam<T> {};
template <class T> struct TMagicParam<T&> {
    using TValue = T;
    static constexpr bool TakesArgument = true;
    static constexpr bool IsVar = true;
};
// The text is kept alive in a string for the length of the call.
template <> struct TMagicParam<std::u16string_view> : TMagicParam<UnicodeString> {};
template <> struct TMagicParam<TtvsExecution&> {
    using TValue = std::reference_wrapper<TtvsExecution>;
    static constexpr bool TakesArgument = false;
    static constexpr bool IsVar = false;
};

// The magic class a result type makes, with its one evaluation forwarding
// to the adapter's Invoke.
template <class Adapter, class R> class TMagicResultBase;

// Any integer type reads as a script Integer (comparisons answer an int,
// VarType a 16-bit kind code); every such type fits 64 bits.
template <class Adapter, std::integral R>
requires(!std::same_as<R, bool> && sizeof(R) <= sizeof(int64_t)
         && (std::is_signed_v<R> || sizeof(R) < sizeof(int64_t)))
class TMagicResultBase<Adapter, R> : public TInternalMagicIntFunction {
public:
    static constexpr std::u16string_view ResultType = u"Integer";
    int64_t DoEvalAsInteger(const TMagicArgs& args) override
    {
        return static_cast<int64_t>(static_cast<Adapter&>(*this).Invoke(args));
    }
};
template <class Adapter> class TMagicResultBase<Adapter, bool> : public TInternalMagicBoolFunction {
public:
    static constexpr std::u16string_view ResultType = u"Boolean";
    bool DoEvalAsBoolean(const TMagicArgs& args) override
    {
        return static_cast<Adapter&>(*this).Invoke(args);
    }
};
template <class Adapter>
class TMagicResultBase<Adapter, double> : public TInternalMagicFloatFunction {
public:
    static constexpr std::u16string_view ResultType = u"Float";
    void DoEvalAsFloat(const TMagicArgs& args, double& result) override
    {
        result = static_cast<Adapter&>(*this).Invoke(args);
    }
};
template <class Adapter>
class TMagicResultBase<Adapter, UnicodeString> : public TInternalMagicStringFunction {
public:
    static constexpr std::u16string_view ResultType = u"String";
    void DoEvalAsString(const TMagicArgs& args, UnicodeString& result) override
    {
        result = static_cast<Adapter&>(*this).Invoke(args);
    }
};
template <class Adapter>
class TMagicResultBase<Adapter, Variant> : public TInternalMagicVariantFunction {
public:
    static constexpr std::u16string_view ResultType = u"Variant";
    void DoEvalAsVariant(const TMagicArgs& args, Variant& result) override
    {
        result = static_cast<Adapter&>(*this).Invoke(args);
    }
};
template <class Adapter> class TMagicResultBase<Adapter, void> : public TInternalMagicProcedure {
public:
    static constexpr std::u16string_view ResultType = u"";
    void DoEvalProc(const TMagicArgs& args) override { static_cast<Adapter&>(*this).Invoke(args); }
};

// The part of the adapter that does not depend on the function: the
// registered defaults, and the check of the registration against the
// function's parameters.
class TMagicAdapterDefaults {
protected:
    // isVar has one entry per script argument.
    void Prepare(const std::u16string& name, const TParamArray& params,
                 std::span<const bool> isVar);
    // The registered default of a missing argument (a call node built by
    // hand; the compiler fills in defaults itself).
    const Variant& DefaultOf(int index) const;

private:
    std::vector<Variant> FDefaults;
    std::vector<bool> FHasDefault;
};

template <class F> struct TMagicSignature;
template <class R, class... A> struct TMagicSignature<R (*)(A...)> {
    using TResult = R;
    using TParams = std::tuple<A...>;
};
template <class R, class... A>
struct TMagicSignature<R (*)(A...) noexcept> : TMagicSignature<R (*)(A...)> {};

template <auto F, class Params = typename TMagicSignature<decltype(F)>::TParams>
class TMagicAdapter;

template <auto F, class... A>
class TMagicAdapter<F, std::tuple<A...>> final
    : public TMagicResultBase<TMagicAdapter<F, std::tuple<A...>>,
                              typename TMagicSignature<decltype(F)>::TResult>,
      private TMagicAdapterDefaults {
    using TResult = typename TMagicSignature<decltype(F)>::TResult;
    using TBase = TMagicResultBase<TMagicAdapter, TResult>;
    friend TBase;

    // Only the first parameter may be the execution, so that argument i of
    // the script is parameter i (+1) of the function.
    static constexpr int Skipped = (int{!TMagicParam<A>::TakesArgument} + ... + 0);
    using TFirst = std::tuple_element_t<0, std::tuple<A..., int>>;
    static_assert(Skipped == 0 || (Skipped == 1 && !TMagicParam<TFirst>::TakesArgument),
                  "only the first parameter may be the execution");
    static constexpr int ArgumentCount = static_cast<int>(sizeof...(A)) - Skipped;

public:
    TFuncSymbol* CreateSymbol(TSymbolTable& table, const std::u16string& name,
                              const TParamArray& params, std::u16string_view resultType,
                              TInternalFunctionFlags flags,
                              std::shared_ptr<TInternalFunction> self) override
    {
        std::array<bool, sizeof...(A) + 1> isVar = {TMagicParam<A>::IsVar..., false};
        Prepare(name, params,
                std::span<const bool>(isVar.data() + Skipped, static_cast<size_t>(ArgumentCount)));
        return TBase::CreateSymbol(table, name, params, resultType, flags, std::move(self));
    }

private:
    template <class P> typename TMagicParam<P>::TValue Read(const TMagicArgs& args, int index) const
    {
        using TValue = typename TMagicParam<P>::TValue;
        if constexpr (!TMagicParam<P>::TakesArgument)
            return TValue(args.Exec());
        else if (index < args.Count())
            return TMagicValue<TValue>::Read(args, index);
        else
            return TMagicValue<TValue>::From(DefaultOf(index));
    }

    template <size_t... I> TResult InvokeAt(const TMagicArgs& args, std::index_sequence<I...>)
    {
        // Braces evaluate their elements left to right: scripts see the
        // arguments evaluated in the order they are written.
        std::tuple<typename TMagicParam<A>::TValue...> values{
            Read<A>(args, static_cast<int>(I) - Skipped)...};
        const auto writeBack = [&] {
            (
                [&] {
                    if constexpr (TMagicParam<A>::IsVar)
                        TMagicValue<typename TMagicParam<A>::TValue>::Write(
                            args, static_cast<int>(I) - Skipped, std::get<I>(values));
                }(),
                ...);
        };
        if constexpr (std::is_void_v<TResult>) {
            F(std::get<I>(values)...);
            writeBack();
        } else {
            TResult result = F(std::get<I>(values)...);
            writeBack();
            return result;
        }
    }

    TResult Invoke(const TMagicArgs& args)
    {
        return InvokeAt(args, std::index_sequence_for<A...>{});
    }
};

// The factory and the script result type of a plain function.
template <auto F>
constexpr TInternalFunctionFactory Adapt = &MakeInternalFunction<TMagicAdapter<F>>;
template <auto F>
constexpr std::u16string_view AdaptedResultType =
    TMagicResultBase<TMagicAdapter<F>, typename TMagicSignature<decltype(F)>::TResult>::ResultType;

// Registers the plain function F under name; the result type is the one F
// returns, or resultType (an alias such as TVarType) when given.
template <auto F>
void RegisterMagicFunction(std::u16string name, std::initializer_list<std::u16string_view> params,
                           TInternalFunctionFlags flags = 0)
{
    RegisterInternalFunction(Adapt<F>, std::move(name), params,
                             std::u16string(AdaptedResultType<F>), flags);
}
template <auto F>
void RegisterMagicFunction(std::u16string name, std::initializer_list<std::u16string_view> params,
                           std::u16string resultType, TInternalFunctionFlags flags = 0)
{
    RegisterInternalFunction(Adapt<F>, std::move(name), params, std::move(resultType), flags);
}

// ---------------------------------------------------------------------------
// The system scope

// Builds the shared system table: the base types, Null and Unassigned, and
// the host parameter routines.
TRefPtr<TSystemSymbolTable> CreateSystemSymbolTable();
// The process-wide system table, built on first use. Configurations share
// it, so that what is built over it (the internal unit's table) is built
// once per process rather than once per configuration.
TRefPtr<TSystemSymbolTable> SharedSystemSymbolTable();

// Print and PrintLn of the default result: the text of "v" goes to the
// running execution's result.
class TPrintFunction final : public TInternalFunction {
public:
    void Execute(TProgramInfo& info) override;
};

class TPrintLnFunction final : public TInternalFunction {
public:
    void Execute(TProgramInfo& info) override;
};

// Registers Print and PrintLn in table.
void AddPrintFunctions(TSymbolTable& table);
