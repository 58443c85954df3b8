/*
 * Gives script objects their lifetime and builds the host-implemented system classes. A TScriptObj
 * made inside a program run is linked into that run's TLiveObjects list. When its last reference
 * goes, LastReleased runs an overriding Destroy once through the program's destructor call, then
 * unlinks and deletes the object. ReleaseAll detaches every still-linked object and empties its
 * fields. AddSystemClasses registers TObject, TClass, the Exception family and IInterface; each
 * host method is a TInternalMethod subclass that reads Self, parameters and result from its stack
 * frame. Exception objects keep their message and host class in fixed field slots, and their
 * captured call stack as the external object, which the class's destroy handler deletes.
 */
#include "tvsScriptObjects.h"

#include <mutex>
#include <unordered_map>

#include "tvsExprs_Calls.h"
#include "tvsUnitSymbols.h"

namespace {

// What runs the destructor of an object whose class overrides Destroy;
// nil when TObject's own Destroy would run, which does nothing.
const TTypedExpr* ScriptDestructorCall(TtvsProgramExecution& exec, const TScriptObj& obj)
{
    // The program's destructor call names the virtual Destroy. Its VMT index picks the entry of
    // obj's own class, so a class that overrides Destroy finds its override at that index.
    const TTypedExpr* call = exec.Prog().DestructorCall();
    if (call == nullptr || obj.ClassSym() == nullptr)
        return nullptr;
    const auto* method = static_cast<const TMethodSymbol*>(call->CalledFuncSymbol());
    const TMethodSymbolArray& vmt = obj.ClassSym()->VirtualMethodTable();
    const auto index = static_cast<size_t>(method->VMTIndex());
    // An index past this class's table, or an entry that is still TObject.Destroy, means there is
    // no script destructor to run.
    if (index >= vmt.size() || IsObjectDestroyMethod(vmt[index]))
        return nullptr;
    return call;
}

// Runs the destructor of obj through the program's destructor call, with obj
// as the receiver.
void RunDestructor(TtvsExecution& exec, const TTypedExpr& call, TScriptObj* obj)
{
    // Self is swapped for obj and restored on both the normal and the exceptional path, so the
    // caller's receiver survives a destructor that raises.
    TRefCountedObject* const previous = exec.SelfScriptObject();
    exec.SetSelfScriptObject(obj);
    try {
        call.EvalNoResult(exec);
    } catch (...) {
        exec.SetSelfScriptObject(previous);
        throw;
    }
    exec.SetSelfScriptObject(previous);
}

// The destructor of an object whose last reference went while its run is
// active. Nothing it raises goes further than the run's messages.
void CallScriptDestructor(TtvsProgramExecution& exec, TScriptObj* obj)
{
    const TTypedExpr* call = ScriptDestructorCall(exec, *obj);
    if (call == nullptr)
        return;
    // The run's flow status is saved and reset to fsNone so the destructor body starts from a
    // normal status; the saved status is put back afterwards, whatever the destructor left.
    const TFlowStatus status = exec.Status();
    exec.SetStatus(fsNone);
    const TExprBase* errorLocation = exec.ErrorLocation();
    try {
        RunDestructor(exec, *call, obj);
    } catch (const Exception& e) {
        // An Exception becomes a runtime error in the run's messages and anything else is dropped,
        // because the caller, LastReleased, is noexcept.
        AddRuntimeError(exec.Messages(), e.Message());
    } catch (...) {
        // Nothing may leave a release.
    }
    exec.SetStatus(status);
    // If no error location was set before the destructor ran, any location the destructor set is
    // cleared again.
    if (errorLocation == nullptr)
        exec.ClearErrorLocation();
}

} // namespace

// ---------------------------------------------------------------------------
// TScriptObj

TScriptObj::TScriptObj(TClassSymbol* classSym, TtvsExecution* exec) : FClassSym(classSym)
{
    // Only a program run keeps a live-object list. An object made with no execution, or with
    // another kind of execution, is never linked, and LastReleased deletes it directly.
    if (exec != nullptr)
        if (TtvsProgramExecution* run = exec->AsProgramExecution()) {
            run->LiveObjects().Link(this);
            FExecution = run;
        }
    // One slot per field slot of the class and its ancestors; each instance field's type then
    // writes its initial value at its offset.
    FData.resize(static_cast<size_t>(classSym->ScriptInstanceSize()));
    for (const TFieldSymbol* field : classSym->InstanceFields())
        field->Typ()->InitData(FData, field->Offset());
    // A class's ancestors are classes.
    for (auto* type = classSym; type != nullptr; type = static_cast<TClassSymbol*>(type->Parent()))
        if (type->OnObjectDestroy()) {
            // The nearest class with a destroy handler wins. For example, an EHostException object
            // takes Exception's handler, since neither subclass sets its own.
            FOnObjectDestroy = type->OnObjectDestroy();
            break;
        }
}

TScriptObj::~TScriptObj()
{
    // The handler receives the external object. SetDestroyed moves the handler out first, so the
    // handler runs at most once.
    if (FOnObjectDestroy)
        FOnObjectDestroy(FExternalObject);
}

void TScriptObj::SetDestroyed(bool value)
{
    (void)value;
    if (FOnObjectDestroy) {
        // The handler is moved into a local and the member nulled before the call, so the
        // destructor cannot run it a second time on the same external object.
        const auto handler = std::move(FOnObjectDestroy);
        FOnObjectDestroy = nullptr;
        handler(FExternalObject);
    }
    FExternalObject = nullptr;
    // FDestroyed does not delete the object; for a linked object it makes the last release skip
    // the script destructor.
    FDestroyed = true;
}

void TScriptObj::LastReleased() const noexcept
{
    auto* self = const_cast<TScriptObj*>(this);
    // FExecution is non-nil only while the object is linked into a run's list.
    if (self->FExecution != nullptr) {
        if (!self->FDestroyed) {
            // The destructor runs on the object itself, which it keeps alive
            // meanwhile; dropping that reference comes back here, destroyed.
            self->AddRef();
            CallScriptDestructor(*self->FExecution, self);
            // Set before Release so the nested LastReleased call takes the unlink-and-delete path
            // instead of running the destructor again.
            self->FDestroyed = true;
            self->Release();
            return;
        }
        // Unlink also clears FExecution. Objects that were never linked, or were detached by
        // ReleaseAll, skip straight to delete.
        self->FExecution->LiveObjects().Unlink(self);
    }
    delete self;
}

void TScriptObj::Empty()
{
    // Moved out first: releasing a field may reach this object again.
    TData data = std::move(FData);
    // A moved-from vector's contents are unspecified, so FData is cleared explicitly; clearing the
    // local then releases the field values while FData is already empty.
    FData.clear();
    data.clear();
}

// ---------------------------------------------------------------------------
// TLiveObjects

void TLiveObjects::Link(TScriptObj* object)
{
    // Appends at the tail in constant time; First is set only when the list was empty.
    object->FPrev = Last;
    object->FNext = nullptr;
    if (Last != nullptr)
        Last->FNext = object;
    else
        First = object;
    Last = object;
    ++Count;
    // The list belongs to a run, which is an execution's.
}

void TLiveObjects::Unlink(TScriptObj* object)
{
    if (object->FPrev != nullptr)
        object->FPrev->FNext = object->FNext;
    else
        First = object->FNext;
    if (object->FNext != nullptr)
        object->FNext->FPrev = object->FPrev;
    else
        Last = object->FPrev;
    // Either neighbour may be missing, in which case First or Last moves instead. FExecution is
    // cleared as well, so a later last release deletes without touching the list.
    object->FPrev = nullptr;
    object->FNext = nullptr;
    object->FExecution = nullptr;
    --Count;
}

void TLiveObjects::ReleaseAll()
{
    if (Count == 0)
        return;
    // Each object is held by a reference first, so none can be deleted while the list is walked or
    // while others are emptied.
    std::vector<TRefPtr<TScriptObj>> objects;
    objects.reserve(static_cast<size_t>(Count));
    for (TScriptObj* object = First; object != nullptr; object = object->FNext)
        objects.emplace_back(object);
    // The list, and every object's links and run pointer, are dropped before any field is
    // released. A release caused by emptying then finds FExecution nil and deletes the object
    // without running its script destructor or touching the list.
    First = nullptr;
    Last = nullptr;
    Count = 0;
    for (const auto& object : objects) {
        object->FExecution = nullptr;
        object->FPrev = nullptr;
        object->FNext = nullptr;
    }
    // Emptying the fields breaks references between objects, such as two objects holding each
    // other. When the vector goes out of scope, each object that nothing else holds is deleted.
    // ClassSym becomes nil for every detached object.
    for (const auto& object : objects) {
        object->Empty();
        object->FClassSym = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Host methods

Variant& TInternalMethod::SelfSlot(TtvsExecution& exec, int32_t frame) const
{
    // Self sits at the Self symbol's stack address, relative to the callee's frame base.
    return exec.Stack().Slot(frame + FMethod->SelfSym()->StackAddr());
}

Variant& TInternalMethod::ResultSlot(TtvsExecution& exec, int32_t frame) const
{
    // The result slot is found the same way, through the method's Result symbol.
    return exec.Stack().Slot(frame + FMethod->Result()->StackAddr());
}

void TInternalMethod::Call(TtvsExecution& exec, const TExprBase* callExpr) const
{
    // The current base pointer is passed as the frame that Execute and the slot helpers index
    // from.
    Execute(exec, callExpr, exec.Stack().BasePointer());
}

namespace {

[[noreturn]] void RaiseAtCall(TtvsExecution& exec, const TExprBase* callExpr, std::u16string text)
{
    // Without a call expression the error carries a default position; the script call stack is
    // attached either way.
    EScriptError error(callExpr != nullptr ? callExpr->GetScriptPos() : TScriptPos(),
                       std::move(text));
    error.SetScriptCallStack(exec.GetCallStack());
    throw error;
}

TClassSymbol* SelfClass(const Variant& self)
{
    // An Integer Self is read as a class reference, an object gives its class, and nil or any
    // other kind gives nullptr.
    if (self.IsInteger())
        return ClassOfRef(self.VInt64());
    if (self.IsObject() && self.VUnknown() != nullptr)
        return AsScriptObj(self.VUnknown())->ClassSym();
    return nullptr;
}

class TObjectCreateMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& /*exec*/, const TExprBase* /*callExpr*/,
                 int32_t /*frame*/) const override
    {}
};

// The call marks its receiver destroyed; TObject's own part does nothing.
class TObjectDestroyMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& /*exec*/, const TExprBase* /*callExpr*/,
                 int32_t /*frame*/) const override
    {}
};

class TObjectFreeMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& exec, const TExprBase* /*callExpr*/, int32_t frame) const override
    {
        // A Self that is not an object, or holds nil, makes Free do nothing.
        const Variant& self = SelfSlot(exec, frame);
        if (!self.IsObject() || self.VUnknown() == nullptr)
            return;
        // The local reference keeps the object alive while its destructor runs, even if the
        // destructor drops the last script reference.
        TRefPtr<TScriptObj> obj(AsScriptObj(self.VUnknown()));
        const TTypedExpr* call = nullptr;
        // Outside a program run, or when the class does not override Destroy, only the host part
        // happens: the handler runs and the object is marked destroyed.
        if (TtvsProgramExecution* run = exec.AsProgramExecution())
            call = ScriptDestructorCall(*run, *obj);
        if (call == nullptr)
            obj->SetDestroyed(true);
        else
            RunDestructor(exec, *call, obj.Get());
    }
};

class TObjectClassNameMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& exec, const TExprBase* callExpr, int32_t frame) const override
    {
        // ClassName on a nil Self raises at the call, whereas ClassType below returns the
        // reference value of a null class.
        TClassSymbol* cls = SelfClass(SelfSlot(exec, frame));
        if (cls == nullptr)
            RaiseAtCall(exec, callExpr, ClassTypeNilMsg);
        ResultSlot(exec, frame).SetString(UnicodeString(cls->Name()));
    }
};

class TObjectClassTypeMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& exec, const TExprBase* /*callExpr*/, int32_t frame) const override
    {
        ResultSlot(exec, frame).SetInteger(ClassRefValue(SelfClass(SelfSlot(exec, frame))));
    }
};

// Set by AddSystemClasses and compared by identity in IsObjectDestroyMethod.
const TMethodSymbol* ObjectDestroySymbol = nullptr;

// Every exception object keeps its message in the first field of
// Exception, and an EHostException its host class in the one after it.
constexpr size_t MessageSlot = 0;
// AddExceptionClasses checks both offsets against its field symbols and asserts on a mismatch.
constexpr size_t HostClassSlot = 1;

// The classes a run makes objects of itself, for each system table's
// Exception class (tests build tables of their own next to the shared one).
struct TExceptionClasses {
    TClassSymbol* Assertion = nullptr;
    TClassSymbol* Host = nullptr;
};

// Guards the map below; RegisterExceptionClasses writes it and ExceptionClassesOf reads it, each
// under the lock.
std::mutex ExceptionClassesLock;
std::unordered_map<const TClassSymbol*, TExceptionClasses> ExceptionClassesByBase;

void RegisterExceptionClasses(const TClassSymbol* exception, TExceptionClasses classes)
{
    const std::lock_guard<std::mutex> guard(ExceptionClassesLock);
    // A table registered again replaces its earlier entry.
    ExceptionClassesByBase[exception] = classes;
}

TExceptionClasses ExceptionClassesOf(const TClassSymbol* exception)
{
    const std::lock_guard<std::mutex> guard(ExceptionClassesLock);
    const auto found = ExceptionClassesByBase.find(exception);
    // An unregistered Exception class gives both members nil, which CreateExceptionObject treats
    // as having no class to make.
    return found != ExceptionClassesByBase.end() ? found->second : TExceptionClasses();
}

// The slot of a parameter of the running host method.
Variant& ParamSlot(TtvsExecution& exec, int32_t frame, const TMethodSymbol& method,
                   std::u16string_view name)
{
    // Looks the name up among the method's own parameters; the name must be one that AddHostMethod
    // declared for that method.
    const auto* param = static_cast<const TDataSymbol*>(method.Params().FindLocal(name));
    return exec.Stack().Slot(frame + param->StackAddr());
}

TScriptObj* SelfObject(TtvsExecution& exec, const Variant& self)
{
    (void)exec;
    // Nil for a Self that is not an object or holds nil.
    if (!self.IsObject() || self.VUnknown() == nullptr)
        return nullptr;
    return AsScriptObj(self.VUnknown());
}

// Gives obj a new exception context: the call stack as it is now.
void CaptureContext(TScriptObj& obj, TtvsExprLocationArray callStack)
{
    // Any earlier context, for example from CreateExceptionObject or a previous Create on the same
    // object, is deleted before the new one replaces it. The object then owns the new context
    // until Exception's destroy handler frees it.
    delete static_cast<TtvsExceptionContext*>(obj.ExternalObject());
    obj.SetExternalObject(new TtvsExceptionContext(std::move(callStack)));
}

void SetStringField(TScriptObj& obj, size_t slot, std::u16string_view text)
{
    // slot must lie inside the object's data; the text is stored as a new string value.
    obj.Data()[slot].SetString(UnicodeString(text));
}

// Exception.Create(Msg): the message, and the call stack for StackTrace
// (the constructor call itself is its innermost entry).
class TExceptionCreateMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& exec, const TExprBase* /*callExpr*/, int32_t frame) const override
    {
        TScriptObj* obj = SelfObject(exec, SelfSlot(exec, frame));
        // A nil Self makes the constructor do nothing.
        if (obj == nullptr)
            return;
        // The Msg argument is copied straight into the FMessage slot, and the call stack is
        // captured as it stands at this call.
        obj->Data()[MessageSlot] = ParamSlot(exec, frame, Method(), u"Msg");
        CaptureContext(*obj, exec.GetCallStack());
    }
};

// EHostException.Create(Cls, Msg).
class THostExceptionCreateMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& exec, const TExprBase* /*callExpr*/, int32_t frame) const override
    {
        TScriptObj* obj = SelfObject(exec, SelfSlot(exec, frame));
        if (obj == nullptr)
            return;
        obj->Data()[MessageSlot] = ParamSlot(exec, frame, Method(), u"Msg");
        // Cls goes into FExceptionClass, the slot right after FMessage.
        obj->Data()[HostClassSlot] = ParamSlot(exec, frame, Method(), u"Cls");
        CaptureContext(*obj, exec.GetCallStack());
    }
};

// StackTrace: one line per call, innermost first.
class TExceptionStackTraceMethod final : public TInternalMethod {
protected:
    void Execute(TtvsExecution& exec, const TExprBase* callExpr, int32_t frame) const override
    {
        TScriptObj* obj = SelfObject(exec, SelfSlot(exec, frame));
        // Unlike Create, a nil Self raises here, at the call's position.
        if (obj == nullptr)
            RaiseAtCall(exec, callExpr, ObjectNotInstantiatedMsg);
        ResultSlot(exec, frame).SetString(UnicodeString(ExceptionStackTrace(*obj)));
    }
};

// params: name and type of each parameter.
template <class T>
TMethodSymbol* AddHostMethod(
    TSymbolTable& table, TClassSymbol* cls, std::u16string name, THostMethodKind kind,
    std::u16string_view resultType,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> params,
    TMethodAttributes attributes = maNone)
{
    // Each name and type pair becomes a parameter record that names its type by text; for example,
    // one pair Msg and String gives a single String parameter Msg.
    TParamArray paramArray;
    for (const auto& [paramName, paramType] : params) {
        TParamRec rec;
        rec.ParamName = paramName;
        rec.ParamType = paramType;
        paramArray.push_back(std::move(rec));
    }
    auto* method = new TMethodSymbol(table, TClassVisibility::cvPublic, cls, resultType, paramArray,
                                     std::move(name), attributes, kind);
    // Each method gets its own code object, which points back at the symbol so that Execute can
    // find Self, Result and the parameters in its frame.
    auto code = std::make_shared<T>();
    code->SetMethod(method);
    method->SetExecutable(code);
    cls->AddMethod(method);
    return method;
}

template <class T>
TMethodSymbol* AddHostMethod(TSymbolTable& table, TClassSymbol* cls, std::u16string name,
                             THostMethodKind kind, std::u16string_view resultType,
                             TMethodAttributes attributes = maNone)
{
    // The form without parameters passes an empty list.
    return AddHostMethod<T>(table, cls, std::move(name), kind, resultType, {}, attributes);
}

// Exception, EAssertionFailed and EHostException.
void AddExceptionClasses(TSystemSymbolTable& table, TClassSymbol* object)
{
    TTypeSymbol* string = table.TypString();
    auto* exception = new TClassSymbol(u"Exception");
    exception->InheritFrom(object);
    table.AddSymbol(exception);
    // The table's exception type is what CreateExceptionObject later looks up through the run's
    // program.
    table.SetTypException(exception);
    // The context is the object's external object; it goes with the object.
    exception->SetOnObjectDestroy(
        [](void* context) { delete static_cast<TtvsExceptionContext*>(context); });
    auto* message = new TFieldSymbol(u"FMessage", string, TClassVisibility::cvProtected);
    exception->AddField(message);
    auto* messageProp = new TPropertySymbol(u"Message", string, TClassVisibility::cvPublic);
    // Message reads and writes FMessage directly, with no accessor methods.
    messageProp->SetReadSym(message);
    messageProp->SetWriteSym(message);
    exception->AddProperty(messageProp);
    AddHostMethod<TExceptionCreateMethod>(table, exception, u"Create",
                                          THostMethodKind::mkConstructor, u"",
                                          {{u"Msg", u"String"}});
    AddHostMethod<TExceptionStackTraceMethod>(table, exception, u"StackTrace",
                                              THostMethodKind::mkFunction, u"String");

    // EAssertionFailed adds no members of its own; it inherits FMessage, Create and StackTrace.
    auto* assertion = new TClassSymbol(u"EAssertionFailed");
    assertion->InheritFrom(exception);
    table.AddSymbol(assertion);

    auto* host = new TClassSymbol(u"EHostException");
    host->InheritFrom(exception);
    table.AddSymbol(host);
    // FExceptionClass follows the inherited FMessage; the check below asserts that it sits at
    // HostClassSlot.
    auto* cls = new TFieldSymbol(u"FExceptionClass", string, TClassVisibility::cvProtected);
    host->AddField(cls);
    auto* clsProp = new TPropertySymbol(u"ExceptionClass", string, TClassVisibility::cvPublic);
    clsProp->SetReadSym(cls);
    clsProp->SetWriteSym(cls);
    host->AddProperty(clsProp);
    AddHostMethod<THostExceptionCreateMethod>(table, host, u"Create",
                                              THostMethodKind::mkConstructor, u"",
                                              {{u"Cls", u"String"}, {u"Msg", u"String"}});
    // Host code writes these fields through the fixed slots MessageSlot and HostClassSlot, so the
    // symbols' offsets must agree or an assertion is raised.
    if (message->Offset() != static_cast<int32_t>(MessageSlot)
        || cls->Offset() != static_cast<int32_t>(HostClassSlot))
        SymbolsAssertionFailed(u"tvsScriptObjects", u"Exception fields out of place");
    // Registered under this table's own Exception class, so a program built on another table finds
    // that table's subclasses instead.
    RegisterExceptionClasses(exception, {assertion, host});
}

} // namespace

TRefPtr<TScriptObj> CreateExceptionObject(TtvsExecution& exec, TExceptionObjectKind kind,
                                          std::u16string_view message,
                                          TtvsExprLocationArray callStack,
                                          std::u16string_view hostClassName)
{
    // Nil in three cases: the execution is not a program run, its program has no Exception class
    // type, or that class was never registered here.
    TtvsProgramExecution* run = exec.AsProgramExecution();
    if (run == nullptr)
        return {};
    const auto* exception = dynamic_cast<const TClassSymbol*>(run->Prog().TypException());
    if (exception == nullptr)
        return {};
    const TExceptionClasses classes = ExceptionClassesOf(exception);
    TClassSymbol* cls = kind == TExceptionObjectKind::ekAssertion ? classes.Assertion : classes.Host;
    if (cls == nullptr)
        return {};
    // Passing exec links the object into the run's live objects.
    TRefPtr<TScriptObj> obj(new TScriptObj(cls, &exec));
    SetStringField(*obj, MessageSlot, message);
    if (kind == TExceptionObjectKind::ekHost)
        SetStringField(*obj, HostClassSlot, hostClassName);
    // The context holds the callStack that was passed in, rather than the execution's current
    // stack.
    CaptureContext(*obj, std::move(callStack));
    return obj;
}

std::u16string ExceptionMessage(const TScriptObj& obj)
{
    // An object emptied by ReleaseAll, or one with no fields, has no slot 0 and gives an empty
    // message.
    if (MessageSlot >= obj.Data().size())
        return {};
    return VarToStr(obj.Data()[MessageSlot]).ToU16String();
}

std::u16string ExceptionStackTrace(const TScriptObj& obj)
{
    std::u16string text;
    const auto* context = static_cast<const TtvsExceptionContext*>(obj.ExternalObject());
    if (context == nullptr)
        return text;
    // Entries without an expression are skipped. Lines are joined with CR LF, so two located
    // entries give their two locations separated by one CR LF, with none after the last.
    for (const TtvsExprLocation& entry : context->CallStack()) {
        if (entry.Expr == nullptr)
            continue;
        if (!text.empty())
            text += u"\r\n";
        text += entry.Expr->ScriptLocation(entry.Prog);
    }
    return text;
}

bool IsObjectDestroyMethod(const TMethodSymbol* method)
{
    // A null method never matches.
    return method != nullptr && method == ObjectDestroySymbol;
}

void AddSystemClasses(TSystemSymbolTable& table)
{
    auto* object = new TClassSymbol(u"TObject");
    table.AddSymbol(object);
    table.SetTypObject(object);
    auto* classType = new TClassOfSymbol(u"TClass", object);
    table.AddSymbol(classType);
    table.SetTypClass(classType);

    // Create is TObject's default constructor.
    AddHostMethod<TObjectCreateMethod>(table, object, u"Create", THostMethodKind::mkConstructor,
                                       u"")
        ->SetIsDefault(true);
    // The one system table is built once per process.
    ObjectDestroySymbol = AddHostMethod<TObjectDestroyMethod>(
        table, object, u"Destroy", THostMethodKind::mkDestructor, u"", maVirtual);
    AddHostMethod<TObjectFreeMethod>(table, object, u"Free", THostMethodKind::mkProcedure, u"");
    // ClassName and ClassType are class functions, which is why SelfClass accepts a class
    // reference as Self as well as an object.
    AddHostMethod<TObjectClassNameMethod>(table, object, u"ClassName",
                                          THostMethodKind::mkClassFunction, u"String");
    AddHostMethod<TObjectClassTypeMethod>(table, object, u"ClassType",
                                          THostMethodKind::mkClassFunction, u"TClass");

    // Exception inherits from the TObject symbol built above.
    AddExceptionClasses(table, object);

    // IInterface is registered as the table's interface type.
    auto* intf = new TInterfaceSymbol(u"IInterface");
    table.AddSymbol(intf);
    table.SetTypInterface(intf);
}
