// Instances of script classes and script interface references: their field
// slots, their place in the run's list of live objects, the destructor that
// runs when the last reference goes, and the class references (a class
// symbol's identity held as an Integer).
#pragma once

#include <cstdint>

#include "tvsExprs.h"
#include "tvsUnitSymbols.h"

inline constexpr char16_t ClassTypeNilMsg[] = u"ClassType is nil";

// An object of a script class. Its fields are the class's (ancestors
// included), each at its field's Offset.
class TScriptObj final : public TRefCountedObject {
public:
    // Registered in exec's live objects when exec is a program's run.
    TScriptObj(TClassSymbol* classSym, TtvsExecution* exec);
    ~TScriptObj() override;

    // Nil once the run ended and the object was emptied.
    TClassSymbol* ClassSym() const { return FClassSym; }
    TData& Data() { return FData; }
    const TData& Data() const { return FData; }
    bool Destroyed() const { return FDestroyed; }
    // The script's own destruction: the host handler goes with it.
    void SetDestroyed(bool value);
    void* ExternalObject() const { return FExternalObject; }
    void SetExternalObject(void* object) { FExternalObject = object; }
    TtvsProgramExecution* ExecutionContext() const { return FExecution; }

    // For TLiveObjects.
    TScriptObj* FPrev = nullptr;
    TScriptObj* FNext = nullptr;

protected:
    void LastReleased() const noexcept override;

private:
    friend struct TLiveObjects;
    void Empty();

    TClassSymbol* FClassSym;
    void* FExternalObject = nullptr;
    TtvsProgramExecution* FExecution = nullptr;
    TClassSymbol::TObjectDestroyEvent FOnObjectDestroy;
    TData FData;
    bool FDestroyed = false;
};

// An interface reference: the object and the methods of its class that
// implement the interface.
class TScriptInterface final : public TRefCountedObject {
public:
    TScriptInterface(TScriptObj* instance, TInterfaceSymbol* typ, const TResolvedInterface* resolved)
        : FInstance(instance)
        , FTyp(typ)
        , FResolved(resolved)
    {}
    TScriptObj* Instance() const { return FInstance.Get(); }
    TInterfaceSymbol* Typ() const { return FTyp; }
    const TResolvedInterface& Resolved() const { return *FResolved; }

private:
    TRefPtr<TScriptObj> FInstance;
    TInterfaceSymbol* FTyp;
    const TResolvedInterface* FResolved;
};

// The script object a slot holds (nil for nil); anything else is no object.
inline TScriptObj* AsScriptObj(const TRefCountedObject* value)
{
    return static_cast<TScriptObj*>(const_cast<TRefCountedObject*>(value));
}

// A class reference as a value.
inline int64_t ClassRefValue(const TClassSymbol* cls)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(cls));
}
inline TClassSymbol* ClassOfRef(int64_t ref)
{
    return reinterpret_cast<TClassSymbol*>(static_cast<intptr_t>(ref));
}

// The system classes (TObject, TClass, the Exception family, IInterface)
// in the system table.
void AddSystemClasses(TSystemSymbolTable& table);

// The script exception objects the run makes itself: for a failed
// assertion, and for a host error caught by a script handler.
enum class TExceptionObjectKind : uint8_t { ekAssertion, ekHost };

// An EAssertionFailed or EHostException object with message and the stack
// trace callStack (innermost first); hostClassName only for ekHost. Nil
// for an execution that runs no program made with the system classes.
TRefPtr<TScriptObj> CreateExceptionObject(TtvsExecution& exec, TExceptionObjectKind kind,
                                          std::u16string_view message,
                                          TtvsExprLocationArray callStack,
                                          std::u16string_view hostClassName = {});
// The Message of an object of an exception class.
std::u16string ExceptionMessage(const TScriptObj& obj);
// The call stack an exception object captured, one line per call.
std::u16string ExceptionStackTrace(const TScriptObj& obj);

// The code of a method implemented by the host: it runs in the method's
// frame and reads Self and its parameters there.
class TInternalMethod : public ICallable {
public:
    void InitSymbol(TSymbol* /*symbol*/) override {}
    void InitExpression(TExprBase* /*expr*/) override {}
    void Call(TtvsExecution& exec, const TExprBase* callExpr) const override;
    // Gives a method symbol created for this code its code.
    void SetMethod(TMethodSymbol* method) { FMethod = method; }

protected:
    // frame: the callee's frame base; Self at FMethod's Self address.
    virtual void Execute(TtvsExecution& exec, const TExprBase* callExpr, int32_t frame) const = 0;
    const TMethodSymbol& Method() const { return *FMethod; }
    Variant& SelfSlot(TtvsExecution& exec, int32_t frame) const;
    Variant& ResultSlot(TtvsExecution& exec, int32_t frame) const;

private:
    TMethodSymbol* FMethod = nullptr;
};

// TObject.Destroy: marks nothing by itself (the call marks its receiver).
bool IsObjectDestroyMethod(const TMethodSymbol* method);
