// Nodes of objects, classes and interfaces: method, constructor, destructor,
// class-method and interface calls with their dispatch, the field of an
// object, type tests and casts (is, as, implements), comparisons and
// Assigned of references, and the method call node factory.
#pragma once

#include <cstdint>
#include <memory>

#include "tvsExprs_Calls.h"
#include "tvsScriptObjects.h"

inline constexpr char16_t AbstractMethodCalledMsg[] = u"Abstract method called";
inline constexpr char16_t CantCastInstanceMsg[] = u"Can't cast instance of type \"%s\" to class \"%s\"";
inline constexpr char16_t CantCastClassMsg[] = u"Can't cast \"%s\" to class \"%s\"";
inline constexpr char16_t ClassNotImplementingMsg[] =
    u"Class \"%s\" does not implement interface \"%s\"";
inline constexpr char16_t CantCastIntfToIntfMsg[] =
    u"Can't cast interface of \"%s\" to interface \"%s\"";
inline constexpr char16_t CantCastIntfToClassMsg[] =
    u"Can't cast interface of \"%s\" to class \"%s\"";

// ---------------------------------------------------------------------------
// Method calls
// ---------------------------------------------------------------------------

// A call of a method on a base: an object, a class reference or an
// interface. Target works out the receiver and the routine as it runs.
class TMethodExpr : public TFuncExpr {
public:
    TMethodExpr(TMethodSymbol& method, std::unique_ptr<TTypedExpr> base, const TScriptPos& pos);

    void Initialize(TtvsProgram& prog) override;
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return static_cast<int>(FArgs.size()) + 1; }
    bool IsConstant() const override { return false; }
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }

    TMethodSymbol& Method() const { return static_cast<TMethodSymbol&>(*FFunc); }
    TTypedExpr* BaseExpr() const { return FBase.get(); }
    std::unique_ptr<TTypedExpr> ExtractBase() { return std::move(FBase); }

protected:
    // The call target for method (its code, or the abstract-method error).
    TCallTarget TargetFor(TtvsExecution& exec, const TFuncSymbol& method, Variant self) const;
    // The object the base names; nil raises unless nilAllowed, a
    // destroyed one always raises.
    TScriptObj* Receiver(TtvsExecution& exec, TScriptObjRef& keep, bool nilAllowed) const;
    // The class of a class-reference base, or of the object it names.
    TClassSymbol* ReceiverClass(TtvsExecution& exec, bool nilAllowed) const;
    // The same-index entry of cls's virtual method table.
    const TFuncSymbol& VirtualOf(const TClassSymbol& cls) const;

    std::unique_ptr<TTypedExpr> FBase;
    // The base yields a class reference rather than an object.
    bool FClassRef = false;
};

class TMethodStaticExpr : public TMethodExpr {
public:
    using TMethodExpr::TMethodExpr;

protected:
    TCallTarget Target(TtvsExecution& exec) const override;
};

class TMethodVirtualExpr : public TMethodStaticExpr {
public:
    using TMethodStaticExpr::TMethodStaticExpr;

protected:
    TCallTarget Target(TtvsExecution& exec) const override;
};

class TMethodInterfaceExpr final : public TMethodExpr {
public:
    using TMethodExpr::TMethodExpr;

protected:
    TCallTarget Target(TtvsExecution& exec) const override;
};

class TClassMethodStaticExpr : public TMethodExpr {
public:
    using TMethodExpr::TMethodExpr;

protected:
    TCallTarget Target(TtvsExecution& exec) const override;
};

class TClassMethodVirtualExpr final : public TClassMethodStaticExpr {
public:
    using TClassMethodStaticExpr::TClassMethodStaticExpr;

protected:
    TCallTarget Target(TtvsExecution& exec) const override;
};

// Constructors yield their receiver: a new object, or the one they ran on.
template <class Base> class TConstructorCall : public Base {
public:
    using Base::Base;
    Variant Eval(TtvsExecution& exec) const override
    {
        Variant self;
        this->RunKeepSelf(exec, self);
        return self;
    }
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override
    {
        this->RunKeepSelf(exec, result);
    }
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override
    {
        Variant self;
        this->RunKeepSelf(exec, self);
        result = self.IsObject() ? self.VUnknown() : nullptr;
    }
    void EvalNoResult(TtvsExecution& exec) const override
    {
        Variant self;
        this->RunKeepSelf(exec, self);
    }
};

// On a class reference: a new object of the referenced class.
class TConstructorStaticExpr final : public TConstructorCall<TMethodStaticExpr> {
public:
    using TConstructorCall::TConstructorCall;

protected:
    TCallTarget Target(TtvsExecution& exec) const override;
};

class TConstructorVirtualExpr final : public TConstructorCall<TMethodVirtualExpr> {
public:
    using TConstructorCall::TConstructorCall;

protected:
    TCallTarget Target(TtvsExecution& exec) const override;
};

// On an existing object.
class TConstructorStaticObjExpr final : public TConstructorCall<TMethodStaticExpr> {
public:
    using TConstructorCall::TConstructorCall;
};

class TConstructorVirtualObjExpr final : public TConstructorCall<TMethodVirtualExpr> {
public:
    using TConstructorCall::TConstructorCall;
};

// Destructors leave their receiver destroyed.
template <class Base> class TDestructorCall : public Base {
public:
    using Base::Base;
    Variant Eval(TtvsExecution& exec) const override
    {
        EvalNoResult(exec);
        return Variant();
    }
    void EvalNoResult(TtvsExecution& exec) const override
    {
        Variant self;
        this->RunKeepSelf(exec, self);
        if (self.IsObject() && self.VUnknown() != nullptr)
            AsScriptObj(self.VUnknown())->SetDestroyed(true);
    }
};

class TDestructorStaticExpr final : public TDestructorCall<TMethodStaticExpr> {
public:
    using TDestructorCall::TDestructorCall;
};

class TDestructorVirtualExpr final : public TDestructorCall<TMethodVirtualExpr> {
public:
    using TDestructorCall::TDestructorCall;
};

// The one place that turns a method call into a node (see
// tvsMethodCallFactory.h for the choice). The base is consumed.
// inConstructorBody: the code being compiled is a constructor's body.
std::unique_ptr<TFuncExpr> BuildMethodCall(TtvsProgram& prog, TtvsExecution& compileExec,
                                           TMethodSymbol& method,
                                           std::unique_ptr<TTypedExpr> base, bool staticDispatch,
                                           const TScriptPos& pos, bool classReference,
                                           bool inConstructorBody);

// A call that host code makes into the script (not written in any script
// text): a plain call for a routine; for a method, a call on the execution's
// PointerReceiver, an object of cls or, with classReference, the class
// reference of cls. The choice is the one BuildMethodCall makes; misuse it
// reports is raised as Exception. The node still needs its arguments and
// Initialize.
std::unique_ptr<TFuncExpr> BuildHostCall(TFuncSymbol& func, bool classReference,
                                         bool staticDispatch, TClassSymbol* cls);

// «obj.Method» where a routine value is expected: a value that runs the
// method on the receiver the base yields when the value is taken (an
// object, or a class reference for class methods). The method call is
// built once, with the compiled program: its base reads the execution's
// PointerReceiver, which a call through the value sets, and its arguments
// come from the frame that call lays out.
class TMethodRefExpr final : public TDataExpr {
public:
    TMethodRefExpr(TMethodSymbol& method, std::unique_ptr<TTypedExpr> base,
                   std::unique_ptr<TFuncExpr> call, const TScriptPos& pos);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 2; }
    TScriptPos GetScriptPos() const override { return FScriptPos; }
    bool IsWritable() const override { return false; }
    TData& GetData(TtvsExecution& exec) const override;
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override
    {
        result = Eval(exec);
    }
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

private:
    TMethodSymbol& FMethod;
    std::unique_ptr<TTypedExpr> FBase;
    std::unique_ptr<TFuncExpr> FCall;
    bool FClassRef;
    TScriptPos FScriptPos;
};

// The receiver of a method run through a routine value.
class TPointerReceiverExpr final : public TTypedExpr {
public:
    using TTypedExpr::TTypedExpr;
    Variant Eval(TtvsExecution& exec) const override { return exec.PointerReceiver(); }
};

// The object an automatic destructor call runs on (the execution's
// SelfScriptObject).
class TCurrentObjectExpr final : public TTypedExpr {
public:
    using TTypedExpr::TTypedExpr;
    Variant Eval(TtvsExecution& exec) const override;
};

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

// obj.Field: the slots of the field inside the object.
class TFieldExpr final : public TPosDataExpr {
public:
    TFieldExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> base, TTypeSymbol* typ,
               int32_t offset);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 1; }
    bool IsConstant() const override { return false; }
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
    bool IsWritable() const override { return FWritable; }
    void SetReadOnly() { FWritable = false; }

    TData& GetData(TtvsExecution& exec) const override { return *GetDataPtr(exec).Data; }
    int32_t GetAddr(TtvsExecution& exec) const override { return GetDataPtr(exec).Addr; }
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;

    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    double EvalAsFloat(TtvsExecution& exec) const override;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;
    // The typed stores go through AssignValue, as for every node.
    void AssignValue(TtvsExecution& exec, const Variant& value) const override;
    void AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const override;

private:
    // Runs use on the field's first slot while the object is kept alive.
    template <class F> decltype(auto) WithSlot(TtvsExecution& exec, F&& use) const;
    TScriptObj* Object(TtvsExecution& exec, TScriptObjRef& keep) const;

    std::unique_ptr<TTypedExpr> FBase;
    int32_t FOffset;
    // The base is a variable of the running frame (Self, a local): its slot
    // keeps the object alive and is read without counting a reference.
    int32_t FBaseAddr = 0;
    bool FBaseIsFrameVar = false;
    bool FWritable = true;
};

// ---------------------------------------------------------------------------
// Tests, casts and comparisons
// ---------------------------------------------------------------------------

// obj is TFoo
class TIsOpExpr final : public TUnaryOpBoolExpr {
public:
    TIsOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr, TClassSymbol* target);
    bool EvalAsBoolean(TtvsExecution& exec) const override;

private:
    TClassSymbol* FTarget;
};

// obj implements IFoo, and the same on a class reference.
class TImplementsIntfOpExpr final : public TUnaryOpBoolExpr {
public:
    TImplementsIntfOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr,
                          TInterfaceSymbol* target, bool onClassRef);
    bool EvalAsBoolean(TtvsExecution& exec) const override;

private:
    TInterfaceSymbol* FTarget;
    bool FOnClassRef;
};

// The casts: a typed node over one operand, typed with the target.
class TCastExpr : public TUnaryOpExpr {
public:
    TCastExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr, TTypeSymbol* target);
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
    bool IsConstant() const override { return false; }

protected:
    virtual Variant Cast(TtvsExecution& exec) const = 0;
};

class TObjAsClassExpr final : public TCastExpr {
public:
    using TCastExpr::TCastExpr;

protected:
    Variant Cast(TtvsExecution& exec) const override;
};

class TClassAsClassExpr final : public TCastExpr {
public:
    using TCastExpr::TCastExpr;
    int64_t EvalAsInteger(TtvsExecution& exec) const override { return Cast(exec).ToInteger(); }

protected:
    Variant Cast(TtvsExecution& exec) const override;
};

class TObjAsIntfExpr final : public TCastExpr {
public:
    using TCastExpr::TCastExpr;

protected:
    Variant Cast(TtvsExecution& exec) const override;
};

class TIntfAsIntfExpr final : public TCastExpr {
public:
    using TCastExpr::TCastExpr;

protected:
    Variant Cast(TtvsExecution& exec) const override;
};

class TIntfAsClassExpr final : public TCastExpr {
public:
    using TCastExpr::TCastExpr;

protected:
    Variant Cast(TtvsExecution& exec) const override;
};

// = and <> of objects (identity; nil equals nil).
class TObjCmpEqualExpr final : public TBooleanBinOpExpr {
public:
    using TBooleanBinOpExpr::TBooleanBinOpExpr;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
};

class TObjCmpNotEqualExpr final : public TBooleanBinOpExpr {
public:
    using TBooleanBinOpExpr::TBooleanBinOpExpr;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
};

// = of interfaces: the same object behind both (nil equals nil).
class TIntfCmpExpr final : public TBooleanBinOpExpr {
public:
    using TBooleanBinOpExpr::TBooleanBinOpExpr;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
};

class TAssignedInstanceExpr final : public TUnaryOpBoolExpr {
public:
    using TUnaryOpBoolExpr::TUnaryOpBoolExpr;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
};

class TAssignedMetaClassExpr final : public TUnaryOpBoolExpr {
public:
    using TUnaryOpBoolExpr::TUnaryOpBoolExpr;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
};
