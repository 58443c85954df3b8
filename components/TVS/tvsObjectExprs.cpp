/*
 * Builds and runs the script nodes that touch objects, classes and interfaces: method and
 * constructor calls, method references, field access, type tests, casts, comparisons and Assigned.
 * BuildMethodCall and BuildHostCall ask ChooseMethodCallNode for a node kind and use it to index
 * the Creators table. Each call node's Target runs on every call. It evaluates the base, checks
 * for nil and destroyed receivers, chooses the static, virtual or interface routine, and hands
 * that routine and its Self to TargetFor. Field nodes read the object's slots directly, taking the
 * running frame's stack slot when the base is a plain variable. Method references and host calls
 * take their receiver from the execution's PointerReceiver.
 */
#include "tvsObjectExprs.h"

#include <typeinfo>

#include "tvsErrors.h"
#include "tvsMethodCallFactory.h"
#include "tvsScriptObjects.h"

namespace {

// Throws an EScriptError that carries the node's position and the current script call stack.
// Because it is noreturn, callers such as TMethodRefExpr::GetData need no return after calling it.
[[noreturn]] void RaiseAt(TtvsExecution& exec, const TExprBase& node, std::u16string text)
{
    EScriptError error(node.GetScriptPos(), std::move(text));
    error.SetScriptCallStack(exec.GetCallStack());
    throw error;
}

// Removes aliases first. A class-of (metaclass) type yields the class it refers to, a class type
// yields itself, and null or any other type yields nullptr.
TClassSymbol* ClassOfType(TTypeSymbol* typ)
{
    TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    if (auto* meta = dynamic_cast<TClassOfSymbol*>(base))
        return meta->ClassSymbol();
    return dynamic_cast<TClassSymbol*>(base);
}

TScriptObj* ObjectOf(const TScriptObjRef& ref)
{
    return AsScriptObj(ref.Get());
}

TScriptInterface* InterfaceOf(const TScriptObjRef& ref)
{
    // This is an unchecked cast, so callers must only pass references that hold an interface or
    // nil.
    return static_cast<TScriptInterface*>(ref.Get());
}

std::u16string NameOf(const TSymbol* symbol)
{
    // Fills the class name in cast error messages when there is no symbol, so the formatting never
    // dereferences null.
    return symbol != nullptr ? symbol->Name() : std::u16string(u"???");
}

} // namespace

// ---------------------------------------------------------------------------
// TMethodExpr

TMethodExpr::TMethodExpr(TMethodSymbol& method, std::unique_ptr<TTypedExpr> base,
                         const TScriptPos& pos)
    : TFuncExpr(method, pos)
    , FBase(std::move(base))
{
    // The flag is set when the base's type, after aliases are removed, is a metaclass. With no
    // base, or a base without a type, it stays false.
    if (FBase != nullptr)
        FClassRef = dynamic_cast<TClassOfSymbol*>(
                        FBase->Typ() != nullptr ? FBase->Typ()->UnAliasedType() : nullptr)
                    != nullptr;
}

void TMethodExpr::Initialize(TtvsProgram& prog)
{
    // Clearing FProc and setting the dynamic flag makes the routine come from Target on every call
    // instead of being fixed now.
    TFuncExpr::Initialize(prog);
    // The routine and the receiver are known only as the call runs.
    FDynamicTarget = true;
    FProc = nullptr;
    // The Self stack address is recorded only when the method's Self symbol really is a
    // TSelfSymbol. Any other kind leaves FHasSelf unset.
    if (TDataSymbol* self = Method().SelfSym();
        self != nullptr && dynamic_cast<TSelfSymbol*>(self) != nullptr) {
        FHasSelf = true;
        FSelfAddr = self->StackAddr();
    }
}

TExprBase* TMethodExpr::GetSubExpr(int index) const
{
    // Index 0 is the base and the arguments follow it, which matches GetSubExprCount being the
    // argument count plus one.
    if (index == 0)
        return FBase.get();
    return FArgs[static_cast<size_t>(index - 1)].get();
}

TCallTarget TMethodExpr::TargetFor(TtvsExecution& exec, const TFuncSymbol& method,
                                   Variant self) const
{
    // A node that was never initialized cannot run and raises through RaiseCodeMissing.
    if (!FInitialized)
        RaiseCodeMissing(exec);
    const IExecutable* executable = method.Executable();
    const ICallable* code = executable != nullptr ? executable->Callable() : nullptr;
    // A method with no executable, or an executable with no callable code, is treated as abstract
    // and raises at this node's position.
    if (code == nullptr)
        RaiseAt(exec, *this, AbstractMethodCalledMsg);
    TCallTarget target;
    target.Func = &method;
    target.Code = code;
    target.ParamSize = FParamSize;
    target.Self = std::move(self);
    return target;
}

TScriptObj* TMethodExpr::Receiver(TtvsExecution& exec, TScriptObjRef& keep, bool nilAllowed) const
{
    // keep holds the evaluated reference for the caller's scope. The returned raw pointer is only
    // meant to be used while keep lives.
    FBase->EvalAsScriptObj(exec, keep);
    TScriptObj* obj = ObjectOf(keep);
    if (obj == nullptr) {
        if (!nilAllowed)
            RaiseAt(exec, *this, ObjectNotInstantiatedMsg);
        return nullptr;
    }
    // A receiver that is non-nil but already destroyed raises, even when nil would have been
    // allowed.
    if (obj->Destroyed())
        RaiseAt(exec, *this, ObjectAlreadyDestroyedMsg);
    return obj;
}

TClassSymbol* TMethodExpr::ReceiverClass(TtvsExecution& exec, bool nilAllowed) const
{
    if (FClassRef) {
        // A class-reference base evaluates to an integer, and ClassOfRef turns that integer into
        // the class symbol.
        TClassSymbol* cls = ClassOfRef(FBase->EvalAsInteger(exec));
        if (cls == nullptr && !nilAllowed)
            RaiseAt(exec, *this, ClassTypeNilMsg);
        return cls;
    }
    TScriptObjRef keep;
    // For an object base, a nil object always raises here. nilAllowed only governs nil class
    // references.
    TScriptObj* obj = Receiver(exec, keep, false);
    return obj->ClassSym();
}

const TFuncSymbol& TMethodExpr::VirtualOf(const TClassSymbol& cls) const
{
    // Looks up the runtime class's table at the static method's VMT index. For example, with index
    // 3 and a five-entry table whose slot 3 is filled, the override runs. With a two-entry table
    // or an empty slot, the static FFunc runs.
    const TMethodSymbolArray& vmt = cls.VirtualMethodTable();
    const auto index = static_cast<size_t>(Method().VMTIndex());
    if (index < vmt.size() && vmt[index] != nullptr)
        return *vmt[index];
    return *FFunc;
}

TCallTarget TMethodStaticExpr::Target(TtvsExecution& exec) const
{
    TScriptObjRef keep;
    // Static dispatch allows a nil receiver, and the fixed routine then runs with a nil Self.
    TScriptObj* obj = Receiver(exec, keep, true);
    return TargetFor(exec, *FFunc, Variant(static_cast<TRefCountedObject*>(obj)));
}

TCallTarget TMethodVirtualExpr::Target(TtvsExecution& exec) const
{
    TScriptObjRef keep;
    TScriptObj* obj = Receiver(exec, keep, false);
    // A live object without a class symbol has no table to dispatch through, so it is reported as
    // destroyed.
    if (obj->ClassSym() == nullptr)
        RaiseAt(exec, *this, ObjectAlreadyDestroyedMsg);
    return TargetFor(exec, VirtualOf(*obj->ClassSym()),
                     Variant(static_cast<TRefCountedObject*>(obj)));
}

TCallTarget TMethodInterfaceExpr::Target(TtvsExecution& exec) const
{
    TScriptObjRef keep;
    FBase->EvalAsScriptObj(exec, keep);
    TScriptInterface* intf = InterfaceOf(keep);
    if (intf == nullptr)
        RaiseAt(exec, *this, InterfaceIsNilMsg);
    // The interface value is assumed to always wrap an instance, so no nil check is made here.
    TScriptObj* obj = intf->Instance();
    if (obj->Destroyed() || obj->ClassSym() == nullptr)
        RaiseAt(exec, *this, ObjectAlreadyDestroyedMsg);
    // The implementing method is taken from the resolved interface's table, indexed by the
    // interface method's slot number.
    const TMethodSymbolArray& methods = intf->Resolved().ImplementingMethods;
    const auto index = static_cast<size_t>(Method().VMTIndex());
    const TFuncSymbol* method = index < methods.size() ? methods[index] : nullptr;
    if (method == nullptr)
        RaiseAt(exec, *this, AbstractMethodCalledMsg);
    // A virtual implementation reaches the object's own override.
    if (const auto* m = static_cast<const TMethodSymbol*>(method); m->IsVirtual()) {
        const TMethodSymbolArray& vmt = obj->ClassSym()->VirtualMethodTable();
        const auto slot = static_cast<size_t>(m->VMTIndex());
        if (slot < vmt.size() && vmt[slot] != nullptr)
            method = vmt[slot];
    }
    return TargetFor(exec, *method, Variant(static_cast<TRefCountedObject*>(obj)));
}

TCallTarget TClassMethodStaticExpr::Target(TtvsExecution& exec) const
{
    // A nil class reference is allowed, and ClassRefValue(nullptr) becomes Self.
    TClassSymbol* cls = ReceiverClass(exec, true);
    return TargetFor(exec, *FFunc, Variant(ClassRefValue(cls)));
}

TCallTarget TClassMethodVirtualExpr::Target(TtvsExecution& exec) const
{
    // Virtual dispatch needs a class to look in, so nil raises inside ReceiverClass.
    TClassSymbol* cls = ReceiverClass(exec, false);
    return TargetFor(exec, VirtualOf(*cls), Variant(ClassRefValue(cls)));
}

TCallTarget TConstructorStaticExpr::Target(TtvsExecution& exec) const
{
    TClassSymbol* cls = ClassOfRef(FBase->EvalAsInteger(exec));
    if (cls == nullptr)
        RaiseAt(exec, *this, ClassTypeNilMsg);
    // A fresh object of the referenced class is created before the call and handed on as the Self
    // variant.
    auto* obj = new TScriptObj(cls, &exec);
    return TargetFor(exec, *FFunc, Variant(static_cast<TRefCountedObject*>(obj)));
}

TCallTarget TConstructorVirtualExpr::Target(TtvsExecution& exec) const
{
    TClassSymbol* cls = ClassOfRef(FBase->EvalAsInteger(exec));
    if (cls == nullptr)
        RaiseAt(exec, *this, ClassTypeNilMsg);
    // Both checks and the VirtualOf lookup come before allocation, so no object is created when
    // the call raises.
    if (cls->IsAbstract())
        RaiseAt(exec, *this, AbstractClassInstanceMsg);
    const TFuncSymbol& method = VirtualOf(*cls);
    auto* obj = new TScriptObj(cls, &exec);
    return TargetFor(exec, method, Variant(static_cast<TRefCountedObject*>(obj)));
}

Variant TCurrentObjectExpr::Eval(TtvsExecution& exec) const
{
    // The object of the automatic destructor call is whatever the execution currently reports as
    // SelfScriptObject.
    return Variant(exec.SelfScriptObject());
}

// ---------------------------------------------------------------------------
// The factory

namespace {

using TCreator = std::unique_ptr<TFuncExpr> (*)(TMethodSymbol&, std::unique_ptr<TTypedExpr>,
                                                const TScriptPos&);

template <class T>
std::unique_ptr<TFuncExpr> Create(TMethodSymbol& method, std::unique_ptr<TTypedExpr> base,
                                  const TScriptPos& pos)
{
    // The same generic creator serves every node class that takes (method, base, pos).
    return std::make_unique<T>(method, std::move(base), pos);
}

std::unique_ptr<TFuncExpr> CreateRecordClassMethod(TMethodSymbol& method,
                                                   std::unique_ptr<TTypedExpr> /*base*/,
                                                   const TScriptPos& pos)
{
    // A record class method needs no receiver, so the base is discarded and a plain routine call
    // is built.
    return std::make_unique<TFuncExpr>(method, pos);
}

std::unique_ptr<TFuncExpr> CreateRecordMethod(TMethodSymbol& method,
                                              std::unique_ptr<TTypedExpr> base,
                                              const TScriptPos& pos)
{
    // A record method receives its record as the first argument instead of through a Self
    // receiver.
    auto call = std::make_unique<TFuncExpr>(method, pos);
    call->AddArg(std::move(base));
    return call;
}

// clang-format off
const TMethodCallCreators<TCreator> Creators = {
    &Create<TMethodInterfaceExpr>,       // mcnInterface
    &CreateRecordClassMethod,            // mcnRecordClassMethod
    &CreateRecordMethod,                 // mcnRecordMethod
    &Create<TConstructorStaticExpr>,     // mcnConstructorStatic
    &Create<TConstructorVirtualExpr>,    // mcnConstructorVirtual
    &Create<TConstructorStaticObjExpr>,  // mcnConstructorStaticObj
    &Create<TConstructorVirtualObjExpr>, // mcnConstructorVirtualObj
    &Create<TDestructorStaticExpr>,      // mcnDestructorStatic
    &Create<TDestructorVirtualExpr>,     // mcnDestructorVirtual
    &Create<TClassMethodStaticExpr>,     // mcnClassMethodStatic
    &Create<TClassMethodVirtualExpr>,    // mcnClassMethodVirtual
    &Create<TMethodStaticExpr>,          // mcnMethodStatic
    &Create<TMethodVirtualExpr>,         // mcnMethodVirtual
};
// clang-format on

} // namespace

std::unique_ptr<TFuncExpr> BuildMethodCall(TtvsProgram& prog, TtvsExecution& compileExec,
                                           TMethodSymbol& method,
                                           std::unique_ptr<TTypedExpr> base, bool staticDispatch,
                                           const TScriptPos& pos, bool classReference,
                                           bool inConstructorBody)
{
    // The site gathers the compile-time context that ChooseMethodCallNode uses to pick the node
    // kind.
    TMethodCallSite site;
    site.InConstructorBody = inConstructorBody;
    // A constant base of metaclass type is evaluated now with compileExec, so the choice can see
    // the exact class it refers to.
    if (base != nullptr && base->IsConstant()
        && dynamic_cast<TClassOfSymbol*>(base->Typ() != nullptr ? base->Typ()->UnAliasedType()
                                                                : nullptr)
               != nullptr)
        site.ConstantClassRef = ClassOfRef(base->EvalAsInteger(compileExec));
    const TMethodCallNode node =
        ChooseMethodCallNode(method, staticDispatch, classReference, site, prog.Messages(), pos);
    // This must be computed before base is moved into the node. A constructor call is then typed
    // with the constructed class, which for a metaclass base is the referenced class.
    TClassSymbol* created = method.Kind() == TRoutineKind::fkConstructor && base != nullptr
                                ? ClassOfType(base->Typ())
                                : nullptr;
    // The chosen node value indexes Creators directly, so the table's entries must stay in the
    // enum's order.
    auto call = Creators[static_cast<size_t>(node)](method, std::move(base), pos);
    if (created != nullptr)
        call->SetResultType(created);
    return call;
}

std::unique_ptr<TFuncExpr> BuildHostCall(TFuncSymbol& func, bool classReference,
                                         bool staticDispatch, TClassSymbol* cls)
{
    auto* method = dynamic_cast<TMethodSymbol*>(&func);
    // A routine that is not a method becomes a plain call with a default position.
    if (method == nullptr)
        return std::make_unique<TFuncExpr>(func, TScriptPos());
    if (cls == nullptr)
        cls = dynamic_cast<TClassSymbol*>(method->StructSymbol());
    // Without a class there is no class reference to make, so a metaclass receiver is only used
    // when cls exists.
    classReference = classReference && cls != nullptr;
    TTypeSymbol* receiverType = cls;
    if (classReference)
        receiverType = cls->ClassOf();
    // The compiled program's messages are read-only while it runs: what the
    // choice reports goes to a list of the call's own.
    TtvsMessageList messages;
    TMethodCallSite site;
    if (classReference)
        site.ConstantClassRef = cls;
    const TMethodCallNode node =
        ChooseMethodCallNode(*method, staticDispatch, classReference, site, messages, TScriptPos());
    // Only the first error message is thrown. Non-error messages are ignored.
    if (messages.HasErrors())
        for (int i = 0; i < messages.Count(); ++i)
            if (dynamic_cast<const TErrorMessage*>(&messages.GetMsg(i)) != nullptr)
                throw Exception(messages.GetMsg(i).Text());
    // At run time the receiver is read from the execution's PointerReceiver, typed as the object
    // class or its metaclass.
    auto call = Creators[static_cast<size_t>(node)](
        *method, std::make_unique<TPointerReceiverExpr>(receiverType), TScriptPos());
    if (method->Kind() == TRoutineKind::fkConstructor && classReference)
        call->SetResultType(cls);
    return call;
}

// ---------------------------------------------------------------------------
// TMethodRefExpr

TMethodRefExpr::TMethodRefExpr(TMethodSymbol& method, std::unique_ptr<TTypedExpr> base,
                               std::unique_ptr<TFuncExpr> call, const TScriptPos& pos)
    : TDataExpr(&method)
    , FMethod(method)
    , FBase(std::move(base))
    , FCall(std::move(call))
    , FClassRef(ClassOfType(FBase->Typ()) != nullptr
                && dynamic_cast<TClassOfSymbol*>(FBase->Typ()->UnAliasedType()) != nullptr)
    , FScriptPos(pos)
{}

TExprBase* TMethodRefExpr::GetSubExpr(int index) const
{
    // Index 0 is the base, and every other index gives the prepared call node.
    if (index == 0)
        return FBase.get();
    return FCall.get();
}

TData& TMethodRefExpr::GetData(TtvsExecution& exec) const
{
    // A method reference is never assignable, so asking for its data always raises.
    RaiseAt(exec, *this, FormatText(CannotAssignToMsg, {ClassName()}));
}

Variant TMethodRefExpr::Eval(TtvsExecution& exec) const
{
    Variant receiver;
    // The receiver is evaluated and checked once, when the value is taken, not each time the value
    // is called.
    FBase->EvalAsVariant(exec, receiver);
    if (FClassRef) {
        if (ClassOfRef(receiver.ToInteger()) == nullptr)
            RaiseAt(exec, *this, ClassTypeNilMsg);
    } else {
        TScriptObj* obj = receiver.IsObject() ? AsScriptObj(receiver.VUnknown()) : nullptr;
        if (obj == nullptr)
            RaiseAt(exec, *this, ObjectNotInstantiatedMsg);
        if (obj->Destroyed() || obj->ClassSym() == nullptr)
            RaiseAt(exec, *this, ObjectAlreadyDestroyedMsg);
    }
    // The value binds the method, the call node's address and the receiver. The call node itself
    // stays owned by this expression.
    return Variant(new TFuncPointer(FMethod, FCall.get(), std::move(receiver)));
}

void TMethodRefExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    // Goes through Eval, so the same receiver checks apply.
    result = Eval(exec).ToObject();
}

// ---------------------------------------------------------------------------
// TFieldExpr

TFieldExpr::TFieldExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> base, TTypeSymbol* typ,
                       int32_t offset)
    : TPosDataExpr(typ, pos)
    , FBase(std::move(base))
    , FOffset(offset)
{
    // Only an exact TVarExpr takes the frame-slot path. Subclasses of TVarExpr still evaluate
    // through the base.
    if (typeid(*FBase) == typeid(TVarExpr)) {
        FBaseIsFrameVar = true;
        FBaseAddr = static_cast<const TVarExpr&>(*FBase).StackAddr();
    }
}

TExprBase* TFieldExpr::GetSubExpr(int /*index*/) const
{
    return FBase.get();
}

TScriptObj* TFieldExpr::Object(TtvsExecution& exec, TScriptObjRef& keep) const
{
    TScriptObj* obj;
    if (FBaseIsFrameVar) {
        TStack& stack = exec.Stack();
        // The slot is read at the frame's base pointer plus the variable's address without taking
        // a reference, and keep stays empty on this path.
        const Variant& slot = stack.Slot(stack.BasePointer() + FBaseAddr);
        obj = slot.IsObject() ? AsScriptObj(slot.VUnknown()) : nullptr;
    } else {
        FBase->EvalAsScriptObj(exec, keep);
        obj = ObjectOf(keep);
    }
    if (obj == nullptr) [[unlikely]]
        RaiseAt(exec, *this, ObjectNotInstantiatedMsg);
    // An object whose data array is empty is treated the same as a destroyed one.
    if (obj->Destroyed() || obj->Data().empty()) [[unlikely]]
        RaiseAt(exec, *this, ObjectAlreadyDestroyedMsg);
    return obj;
}

template <class F> decltype(auto) TFieldExpr::WithSlot(TtvsExecution& exec, F&& use) const
{
    TScriptObjRef keep;
    TScriptObj* obj = Object(exec, keep);
    // FOffset indexes the object's data array, so this reaches the field's first slot.
    return use(obj->Data()[static_cast<size_t>(FOffset)]);
}

TDataExpr::TDataPtr TFieldExpr::GetDataPtr(TtvsExecution& exec) const
{
    TScriptObjRef keep;
    TScriptObj* obj = Object(exec, keep);
    return {&obj->Data(), FOffset, obj};
}

Variant TFieldExpr::Eval(TtvsExecution& exec) const
{
    // Returns a copy of the slot's value.
    return WithSlot(exec, [](Variant& slot) { return slot; });
}

void TFieldExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    WithSlot(exec, [&result](Variant& slot) { result = slot; });
}

int64_t TFieldExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return WithSlot(exec, [](Variant& slot) { return slot.ToInteger(); });
}

double TFieldExpr::EvalAsFloat(TtvsExecution& exec) const
{
    return WithSlot(exec, [](Variant& slot) { return slot.ToFloat(); });
}

bool TFieldExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return WithSlot(exec, [](Variant& slot) { return slot.ToBoolean(); });
}

void TFieldExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    WithSlot(exec, [&result](Variant& slot) { result = slot.ToString(); });
}

void TFieldExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    WithSlot(exec, [&result](Variant& slot) { result = slot.ToObject(); });
}

void TFieldExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    // The old value leaves the slot before it is released.
    Variant old = WithSlot(exec, [&value](Variant& slot) {
        // The previous value is moved out, so old is only destroyed when AssignValue returns,
        // after the slot already holds the new value.
        Variant previous = std::move(slot);
        slot = value;
        return previous;
    });
}

void TFieldExpr::AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const
{
    // Fields that span several slots are copied by the base class, while single-slot fields go
    // through one variant and AssignValue.
    if (TypeSize() > 1) {
        TPosDataExpr::AssignExpr(exec, source);
        return;
    }
    Variant value;
    source.EvalAsVariant(exec, value);
    AssignValue(exec, value);
}

// ---------------------------------------------------------------------------
// Tests and casts

TIsOpExpr::TIsOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr, TClassSymbol* target)
    : TUnaryOpBoolExpr(prog, std::move(expr))
    , FTarget(target)
{}

bool TIsOpExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    TScriptObjRef ref;
    FExpr->EvalAsScriptObj(exec, ref);
    TScriptObj* obj = ObjectOf(ref);
    // A nil object, or one without a class, makes the test false instead of raising.
    return obj != nullptr && obj->ClassSym() != nullptr && FTarget->IsAncestorOf(obj->ClassSym());
}

TImplementsIntfOpExpr::TImplementsIntfOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr,
                                             TInterfaceSymbol* target, bool onClassRef)
    : TUnaryOpBoolExpr(prog, std::move(expr))
    , FTarget(target)
    , FOnClassRef(onClassRef)
{}

bool TImplementsIntfOpExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    TClassSymbol* cls = nullptr;
    if (FOnClassRef) {
        // A zero or unknown class reference gives no class, so the result is false.
        cls = ClassOfRef(FExpr->EvalAsInteger(exec));
    } else {
        TScriptObjRef ref;
        FExpr->EvalAsScriptObj(exec, ref);
        if (TScriptObj* obj = ObjectOf(ref))
            cls = obj->ClassSym();
    }
    return cls != nullptr && cls->ImplementsInterface(FTarget);
}

TCastExpr::TCastExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr, TTypeSymbol* target)
    : TUnaryOpExpr(prog, std::move(expr))
{
    // The node's type is the cast's target, which each Cast later reads back through Typ().
    SetResultType(target);
}

Variant TCastExpr::Eval(TtvsExecution& exec) const
{
    return Cast(exec);
}

void TCastExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    result = Cast(exec);
}

void TCastExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    const Variant value = Cast(exec);
    // A result that is not an object becomes a nil reference.
    result = value.IsObject() ? value.VUnknown() : nullptr;
}

Variant TObjAsClassExpr::Cast(TtvsExecution& exec) const
{
    TScriptObjRef ref;
    FExpr->EvalAsScriptObj(exec, ref);
    TScriptObj* obj = ObjectOf(ref);
    // Casting nil yields nil without any class check.
    if (obj == nullptr)
        return Variant(static_cast<TRefCountedObject*>(nullptr));
    auto* target = ClassOfType(Typ());
    if (obj->ClassSym() == nullptr || !target->IsAncestorOf(obj->ClassSym()))
        RaiseScriptError(exec, FormatText(CantCastInstanceMsg,
                                          {NameOf(obj->ClassSym()), NameOf(target)}));
    return Variant(static_cast<TRefCountedObject*>(obj));
}

Variant TClassAsClassExpr::Cast(TtvsExecution& exec) const
{
    TClassSymbol* cls = ClassOfRef(FExpr->EvalAsInteger(exec));
    // A nil class reference casts to the integer 0.
    if (cls == nullptr)
        return Variant(int64_t{0});
    TClassSymbol* target = ClassOfType(Typ());
    if (!target->IsAncestorOf(cls))
        RaiseScriptError(exec, FormatText(CantCastClassMsg, {cls->Name(), NameOf(target)}));
    return Variant(ClassRefValue(cls));
}

Variant TObjAsIntfExpr::Cast(TtvsExecution& exec) const
{
    TScriptObjRef ref;
    FExpr->EvalAsScriptObj(exec, ref);
    TScriptObj* obj = ObjectOf(ref);
    if (obj == nullptr)
        return Variant(static_cast<TRefCountedObject*>(nullptr));
    // The node's type is assumed to be an interface symbol once aliases are removed.
    auto* target = static_cast<TInterfaceSymbol*>(Typ()->UnAliasedType());
    const TResolvedInterface* resolved =
        obj->ClassSym() != nullptr ? obj->ClassSym()->ResolveInterface(target) : nullptr;
    if (resolved == nullptr)
        RaiseScriptError(exec, FormatText(ClassNotImplementingMsg,
                                          {NameOf(obj->ClassSym()), target->Name()}));
    // Each successful cast creates a new interface wrapper around the object, holding the
    // resolution for the target.
    return Variant(static_cast<TRefCountedObject*>(new TScriptInterface(obj, target, resolved)));
}

Variant TIntfAsIntfExpr::Cast(TtvsExecution& exec) const
{
    TScriptObjRef ref;
    FExpr->EvalAsScriptObj(exec, ref);
    TScriptInterface* intf = InterfaceOf(ref);
    if (intf == nullptr)
        return Variant(static_cast<TRefCountedObject*>(nullptr));
    auto* target = static_cast<TInterfaceSymbol*>(Typ()->UnAliasedType());
    // The wrapped instance is assumed to exist, and its class decides whether the target interface
    // is implemented.
    TClassSymbol* cls = intf->Instance()->ClassSym();
    const TResolvedInterface* resolved = cls != nullptr ? cls->ResolveInterface(target) : nullptr;
    if (resolved == nullptr)
        RaiseScriptError(exec, FormatText(CantCastIntfToIntfMsg, {NameOf(cls), target->Name()}));
    // The result is a new wrapper around the same instance, resolved for the target interface.
    return Variant(
        static_cast<TRefCountedObject*>(new TScriptInterface(intf->Instance(), target, resolved)));
}

Variant TIntfAsClassExpr::Cast(TtvsExecution& exec) const
{
    TScriptObjRef ref;
    FExpr->EvalAsScriptObj(exec, ref);
    TScriptInterface* intf = InterfaceOf(ref);
    if (intf == nullptr)
        return Variant(static_cast<TRefCountedObject*>(nullptr));
    TClassSymbol* target = ClassOfType(Typ());
    TScriptObj* obj = intf->Instance();
    if (obj->ClassSym() == nullptr || !target->IsAncestorOf(obj->ClassSym()))
        RaiseScriptError(exec, FormatText(CantCastIntfToClassMsg,
                                          {NameOf(obj->ClassSym()), NameOf(target)}));
    // The cast returns the object behind the interface, not the interface itself.
    return Variant(static_cast<TRefCountedObject*>(obj));
}

// ---------------------------------------------------------------------------
// Comparisons and Assigned

bool TObjCmpEqualExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    TScriptObjRef a;
    TScriptObjRef b;
    FLeft->EvalAsScriptObj(exec, a);
    FRight->EvalAsScriptObj(exec, b);
    // Compares identity: the same pointer, or both nil.
    return a.Get() == b.Get();
}

bool TObjCmpNotEqualExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    TScriptObjRef a;
    TScriptObjRef b;
    FLeft->EvalAsScriptObj(exec, a);
    FRight->EvalAsScriptObj(exec, b);
    return a.Get() != b.Get();
}

bool TIntfCmpExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    TScriptObjRef a;
    TScriptObjRef b;
    FLeft->EvalAsScriptObj(exec, a);
    FRight->EvalAsScriptObj(exec, b);
    const auto* ia = InterfaceOf(a);
    const auto* ib = InterfaceOf(b);
    if (ia == nullptr || ib == nullptr)
        return ia == ib;
    // Two different interface wrappers are equal when they wrap the same object.
    return ia->Instance() == ib->Instance();
}

bool TAssignedInstanceExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    TScriptObjRef ref;
    FExpr->EvalAsScriptObj(exec, ref);
    // True for any non-nil reference, whether or not the object has been destroyed.
    return ref.Get() != nullptr;
}

bool TAssignedMetaClassExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    // A class reference of 0 counts as unassigned.
    return FExpr->EvalAsInteger(exec) != 0;
}
