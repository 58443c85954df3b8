/*
 * Gives host code typed, readable and writable views (IInfo) on the values of a running script:
 * variables, parameters, constants, record fields, array elements, object members, properties and
 * routines. Each view pairs a type symbol with a TLocation, a run of slots in some TData, and
 * MakeView picks the view class from the type, so Member, Element, Parameter and Method each
 * return another view made the same way. Values a view cannot address in place, such as the
 * arguments and result of a host call, are copied into owned slots and kept in step through a
 * TDataMaster, which is read before each use and written after each change. Routines are called
 * through TInfoFunc, which builds a call node once per execution, copies the arguments into slots
 * reserved on the data stack and copies var parameters back afterwards. TProgramInfo is the entry
 * point: it resolves a name to a parameter, the Result slot, or a symbol of the main program.
 */
#include "tvsInfo.h"

#include <algorithm>

#include "tvsArrayExprs.h"
#include "tvsCoreExprs.h"
#include "tvsErrors.h"
#include "tvsExceptions.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsObjectExprs.h"
#include "tvsScriptObjects.h"
#include "tvsSymbols.h"
#include "tvsUtils.h"

namespace {

// Where a view's value lies: Size slots of Data from Offset. Owner keeps an
// object's or array's slots alive; Keep holds slots the view owns itself.
struct TLocation {
    // The slots themselves; Owner or Keep keeps them alive where set, and views on the data stack
    // set neither.
    TData* Data = nullptr;
    // Index of the view's first slot within *Data.
    int32_t Offset = 0;
    TRefPtr<TRefCountedObject> Owner;
    std::shared_ptr<TData> Keep;
};

// Gives a view storage of its own: the shared TData moves into Keep, so every copy of the
// location, including those made for fields or elements inside it, keeps it alive too. Offset
// stays 0.
TLocation OwnData(TData data)
{
    auto keep = std::make_shared<TData>(std::move(data));
    TLocation loc;
    loc.Data = keep.get();
    loc.Keep = std::move(keep);
    return loc;
}

// Storage the view cannot address as slots (an argument of a host call, its
// result): the view works on a copy, read before each use and written back
// after each change.
class TDataMaster {
public:
    virtual ~TDataMaster() = default;
    // Read copies the master's value into data at offset; Write copies it from there back to the
    // master.
    virtual void Read(TData& data, int32_t offset) = 0;
    virtual void Write(const TData& data, int32_t offset) = 0;
};

class TVariantDataMaster final : public TDataMaster {
public:
    // Keeps only a reference to the Variant, so the Variant must outlive every view made on it;
    // only the slot at offset is copied either way.
    explicit TVariantDataMaster(Variant& slot) : FSlot(slot) {}
    void Read(TData& data, int32_t offset) override { data[static_cast<size_t>(offset)] = FSlot; }
    void Write(const TData& data, int32_t offset) override
    {
        FSlot = data[static_cast<size_t>(offset)];
    }

private:
    Variant& FSlot;
};

// Slots a value of the type takes, never fewer than 1: a type whose Size() is 3 gives 3, while
// Size() 0 or a null type gives 1.
int32_t SlotsOf(const TTypeSymbol* typ)
{
    return typ != nullptr ? std::max(typ->Size(), 1) : 1;
}

std::u16string NameOf(const TTypeSymbol* typ)
{
    return TSymbol::DisplayNameOf(typ);
}

// The type with aliases removed, cast to T; null when typ is null or is of another kind.
template <class T> T* TypeAs(TTypeSymbol* typ)
{
    return typ != nullptr ? dynamic_cast<T*>(typ->UnAliasedType()) : nullptr;
}

// A value stored into a slot of a scalar type takes that type's kind, as
// the script's own assignments leave it: typed nodes read the slot directly.
Variant Coerce(TTypeSymbol* typ, const Variant& value)
{
    // Decided by typ's BaseType; any other base, or a null typ, leaves the value as it was given.
    // For example, a value stored into an Integer slot becomes value.ToInteger().
    TTypeSymbol* base = typ != nullptr ? typ->BaseType() : nullptr;
    if (dynamic_cast<TBaseIntegerSymbol*>(base) != nullptr)
        return Variant(value.ToInteger());
    if (dynamic_cast<TBaseFloatSymbol*>(base) != nullptr)
        return Variant(value.ToFloat());
    if (dynamic_cast<TBaseBooleanSymbol*>(base) != nullptr)
        return Variant(value.ToBoolean());
    if (dynamic_cast<TBaseStringSymbol*>(base) != nullptr)
        return Variant(value.ToString());
    return value;
}

// Declared ahead because the views themselves make views for their members and elements; by
// default a view has no master and is writable.
TInfoRef MakeView(TtvsExecution& exec, TTypeSymbol* typ, TLocation loc,
                  std::shared_ptr<TDataMaster> master = nullptr, bool readOnly = false);

// ---------------------------------------------------------------------------
// The base view: every operation that does not apply raises.

class TInfo : public IInfo {
public:
    // Keeps exec by reference, so a view must not outlive its execution; typ may be null.
    TInfo(TtvsExecution& exec, TTypeSymbol* typ, TLocation loc, std::shared_ptr<TDataMaster> master)
        : FExec(exec)
        , FTyp(typ)
        , FLoc(std::move(loc))
        , FMaster(std::move(master))
    {}

    // Each operation raises through NotPossible unless a subclass overrides it; only
    // FieldMemberNames, which returns an empty list, and TypeSym answer here.
    TInfoRef Call() override { NotPossible(u"Call"); }
    TInfoRef Call(std::span<const Variant> /*args*/) override { NotPossible(u"Call"); }
    TInfoRef Element(std::span<const int64_t> /*indices*/) override { NotPossible(u"Element"); }
    TInfoRef GetConstructor(std::u16string_view /*name*/, void* /*hostObject*/) override
    {
        NotPossible(u"GetConstructor");
    }
    TData Data() override { NotPossible(u"Data"); }
    void SetData(const TData& /*data*/) override { NotPossible(u"Data"); }
    void* ExternalObject() override { NotPossible(u"ExternalObject"); }
    void SetExternalObject(void* /*object*/) override { NotPossible(u"ExternalObject"); }
    TInfoRef Member(std::u16string_view /*name*/) override { NotPossible(u"Member"); }
    std::vector<std::u16string> FieldMemberNames() override { return {}; }
    TInfoRef Method(std::u16string_view /*name*/) override { NotPossible(u"Method"); }
    TScriptObj* Obj() override { NotPossible(u"Obj"); }
    TInfoRef Parameter(std::u16string_view /*name*/) override { NotPossible(u"Parameter"); }
    TTypeSymbol* TypeSym() const override { return FTyp; }
    Variant Value() override { NotPossible(u"Value"); }
    void SetValue(const Variant& /*value*/) override { NotPossible(u"Value"); }
    // String, integer, boolean and float reads all go through Value, so a subclass that overrides
    // Value gets all of them.
    UnicodeString ValueAsString() override { return VarToStr(Value()); }
    std::string ValueAsDataString() override
    {
        const UnicodeString text = ValueAsString();
        std::string bytes(text.Length(), '\0');
        for (size_t i = 0; i < text.Length(); ++i)
            bytes[i] = static_cast<char>(text.Text()[i] & 0xFF);
        return bytes;
    }
    void SetValueAsDataString(std::string_view bytes) override
    {
        // The reverse mapping: each byte becomes one unit from U+0000 to U+00FF, and the text is
        // stored through SetValue, so read-only and multi-slot views raise.
        std::u16string text(bytes.size(), u'\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
        SetValue(Variant(UnicodeString(text)));
    }
    int64_t ValueAsInteger() override { return Value().ToInteger(); }
    bool ValueAsBoolean() override { return Value().ToBoolean(); }
    double ValueAsFloat() override { return Value().ToFloat(); }
    TInfoRef GetInherited() override { NotPossible(u"GetInherited"); }

protected:
    // Marked [[noreturn]] so that the overrides above can end in this call without returning a
    // value.
    [[noreturn]] void NotPossible(std::u16string_view operation) const
    {
        throw Exception(FormatText(OperationNotPossibleMsg, {operation, NameOf(FTyp)}));
    }
    Variant& Slot(int32_t index = 0) const
    {
        // Not bounds checked: index counts from the view's Offset, and a view with no location
        // (Data null) must never reach here.
        return (*FLoc.Data)[static_cast<size_t>(FLoc.Offset + index)];
    }
    // Refreshes the copied slots from the master before they are read; without it the view would
    // show the value from its last read.
    void ReadMaster() const
    {
        if (FMaster)
            FMaster->Read(*FLoc.Data, FLoc.Offset);
    }
    void WriteMaster() const
    {
        if (FMaster)
            FMaster->Write(*FLoc.Data, FLoc.Offset);
    }
    // A location inside this one, offset slots further on.
    TLocation Inner(int32_t offset) const
    {
        // The copy shares Owner and Keep, so a view on an inner part keeps the whole storage
        // alive.
        TLocation loc = FLoc;
        loc.Offset += offset;
        return loc;
    }

    TtvsExecution& FExec;
    TTypeSymbol* FTyp;
    TLocation FLoc;
    std::shared_ptr<TDataMaster> FMaster;
};

// Scalars, enumerations, and the slots of any other type.
class TInfoData : public TInfo {
public:
    // readOnly blocks SetData and SetValue, and member and element views pass it on.
    TInfoData(TtvsExecution& exec, TTypeSymbol* typ, TLocation loc,
              std::shared_ptr<TDataMaster> master, bool readOnly)
        : TInfo(exec, typ, std::move(loc), std::move(master))
        , FReadOnly(readOnly)
    {}

    Variant Value() override
    {
        ReadMaster();
        // A one-slot type gives the slot itself; any larger type gives its type name as a string
        // instead, e.g. 'TPoint' for a record of that name.
        if (SlotsOf(FTyp) == 1)
            return Slot();
        return Variant(UnicodeString(FTyp != nullptr ? FTyp->Name() : std::u16string()));
    }
    TData Data() override
    {
        ReadMaster();
        // Copies exactly SlotsOf(FTyp) slots, starting at the view's Offset.
        const int32_t size = SlotsOf(FTyp);
        TData data(static_cast<size_t>(size));
        CopyData(*FLoc.Data, FLoc.Offset, data, 0, size);
        return data;
    }
    void SetData(const TData& data) override
    {
        if (FReadOnly)
            NotPossible(u"Data");
        const int32_t size = SlotsOf(FTyp);
        // The size must match exactly: a 3-slot type given 2 slots raises InvalidDataSizeMsg with
        // 2 and 3.
        if (static_cast<int64_t>(data.size()) != size)
            throw Exception(
                FormatText(InvalidDataSizeMsg, {static_cast<int64_t>(data.size()), size}));
        CopyData(data, 0, *FLoc.Data, FLoc.Offset, size);
        WriteMaster();
    }
    void SetValue(const Variant& value) override
    {
        if (FReadOnly)
            NotPossible(u"Value");
        if (SlotsOf(FTyp) != 1)
            throw Exception(FormatText(WriteWithDataMsg, {NameOf(FTyp)}));
        // Coerced first, so that typed nodes reading the slot find the kind they expect;
        // WriteMaster then passes the change on for views backed by a master.
        Slot() = Coerce(FTyp, value);
        WriteMaster();
    }

protected:
    bool FReadOnly;
};

// The members "length", "low" and "high" of arrays, as Integers.
TInfoRef IntegerView(TtvsExecution& exec, TTypeSymbol* typ, int64_t value)
{
    // The value is copied when the member is asked for, into a read-only view that does not follow
    // later changes in length.
    return MakeView(exec, typ, OwnData(TData{Variant(value)}), nullptr, true);
}

TTypeSymbol* IntegerType(TtvsExecution& exec)
{
    // Outside a program execution the type is null, and MakeView then gives a plain one-slot
    // TInfoData.
    if (TtvsProgramExecution* run = exec.AsProgramExecution())
        return run->Prog().TypInteger();
    return nullptr;
}

[[noreturn]] void RaiseBound(int64_t index, int64_t low, size_t position)
{
    // The lower or upper message is chosen by comparing the index with low; the message gets the
    // position of the failing index among those given, counting from 0.
    throw Exception(FormatText(index < low ? LowerBoundExceededMsg : UpperBoundExceededMsg,
                               {static_cast<int64_t>(position)}));
}

class TInfoRecord final : public TInfoData {
public:
    using TInfoData::TInfoData;

    TInfoRef Member(std::u16string_view name) override
    {
        // The field is looked up with cvMagic visibility; a member that is not a field, or a view
        // whose type is not a record, raises NoRecordMemberMsg.
        auto* record = TypeAs<TRecordSymbol>(FTyp);
        auto* field = record != nullptr ? dynamic_cast<TFieldSymbol*>(
                          record->Members().FindSymbol(name, TClassVisibility::cvMagic))
                                        : nullptr;
        if (field == nullptr)
            throw Exception(FormatText(NoRecordMemberMsg, {name, NameOf(FTyp)}));
        // The field view addresses the record's own slots at the field's offset, with the same
        // master and readOnly, so writing to it changes the record.
        return MakeView(FExec, field->Typ(), Inner(field->Offset()), FMaster, FReadOnly);
    }
    std::vector<std::u16string> FieldMemberNames() override
    {
        std::vector<std::u16string> names;
        auto* record = TypeAs<TRecordSymbol>(FTyp);
        // Lists only fields, in table order; other members are skipped.
        for (int i = 0; record != nullptr && i < record->Members().Count(); ++i)
            if (auto* field = dynamic_cast<TFieldSymbol*>(record->Members().Symbols(i)))
                names.push_back(field->Name());
        return names;
    }
};

class TInfoStaticArray : public TInfoData {
public:
    using TInfoData::TInfoData;

    TInfoRef Element(std::span<const int64_t> indices) override
    {
        // Each index goes down one dimension and adds (index - low) times the element's slot
        // count. For array[1..3] of array[0..1] of Integer with indices (2, 1): (2-1)*2 = 2, then
        // (1-0)*1 = 1, so the element sits at offset 3.
        TTypeSymbol* typ = FTyp;
        int32_t offset = 0;
        for (size_t k = 0; k < indices.size(); ++k) {
            auto* array = TypeAs<TStaticArraySymbol>(typ);
            // A type that is not a static array, or is an open array, means more indices were
            // given than there are dimensions here.
            if (array == nullptr || dynamic_cast<TOpenArraySymbol*>(array) != nullptr)
                throw Exception(InfoTooManyIndicesMsg);
            const int64_t index = indices[k];
            // Each index is checked against the declared bounds of its own dimension, and k is
            // reported as its position.
            if (index < array->LowBound() || index > array->HighBound())
                RaiseBound(index, array->LowBound(), k);
            typ = array->Typ();
            offset += static_cast<int32_t>(index - array->LowBound()) * SlotsOf(typ);
        }
        // Fewer indices than dimensions give a view on the sub-array; no indices give a view on
        // the whole array.
        return MakeView(FExec, typ, Inner(offset), FMaster, FReadOnly);
    }
    TInfoRef Member(std::u16string_view name) override
    {
        auto* array = TypeAs<TStaticArraySymbol>(FTyp);
        // The values come from the declaration, not from the slots.
        if (FastSameText(name, u"length"))
            return IntegerView(FExec, IntegerType(FExec), array->ElementCount());
        if (FastSameText(name, u"low"))
            return IntegerView(FExec, IntegerType(FExec), array->LowBound());
        if (FastSameText(name, u"high"))
            return IntegerView(FExec, IntegerType(FExec), array->HighBound());
        throw Exception(FormatText(NotAMemberMsg, {name, NameOf(FTyp)}));
    }
    // Gives the type's declaration text instead of the elements.
    UnicodeString ValueAsString() override { return UnicodeString(FTyp->DeclarationText()); }
};

// An open array parameter: its slot holds the elements, one Variant each.
class TInfoOpenArray final : public TInfoData {
public:
    using TInfoData::TInfoData;

    TInfoRef Element(std::span<const int64_t> indices) override
    {
        // Open arrays have one dimension, so exactly one index is taken.
        if (indices.size() != 1)
            throw Exception(indices.empty() ? InfoTooFewIndicesMsg : InfoTooManyIndicesMsg);
        TOpenArrayData* elements = Elements();
        const int64_t count = elements != nullptr ? elements->Length() : 0;
        // With no elements object the count is 0, so every index raises before elements is
        // dereferenced.
        if (indices[0] < 0 || indices[0] >= count)
            RaiseBound(indices[0], 0, 0);
        TLocation loc;
        // Addresses the element storage directly, with the elements object as Owner and no master;
        // writes go to the elements, not through this view's master.
        loc.Data = &elements->Data();
        loc.Offset = static_cast<int32_t>(indices[0]);
        loc.Owner = elements;
        TTypeSymbol* element = FTyp->Typ();
        return MakeView(FExec, element, std::move(loc), nullptr, FReadOnly);
    }
    TInfoRef Member(std::u16string_view name) override
    {
        TOpenArrayData* elements = Elements();
        const int64_t count = elements != nullptr ? elements->Length() : 0;
        if (FastSameText(name, u"length"))
            return IntegerView(FExec, IntegerType(FExec), count);
        if (FastSameText(name, u"low"))
            return IntegerView(FExec, IntegerType(FExec), 0);
        // An empty open array reports high as -1.
        if (FastSameText(name, u"high"))
            return IntegerView(FExec, IntegerType(FExec), count - 1);
        throw Exception(FormatText(NotAMemberMsg, {name, NameOf(FTyp)}));
    }

private:
    TOpenArrayData* Elements() const
    {
        ReadMaster();
        // Reads the master first, then takes the object from this view's slot; null when the slot
        // holds no TOpenArrayData.
        return dynamic_cast<TOpenArrayData*>(Slot().ToObject());
    }
};

class TInfoDynamicArray final : public TInfoData {
public:
    using TInfoData::TInfoData;

    TInfoRef Element(std::span<const int64_t> indices) override
    {
        if (indices.empty())
            throw Exception(InfoTooFewIndicesMsg);
        // Slot() returns a reference, so ArrayIn's ReadMaster refreshes it before the Variant is
        // inspected.
        TScriptDynamicArray* array = ArrayIn(Slot());
        TTypeSymbol* typ = FTyp;
        TLocation loc;
        // Each index picks one element; when more indices follow, that element's slot holds the
        // next inner array. With array of array of Integer and indices (1, 2), element 1 of the
        // outer array supplies the inner array, and element 2 of that is the location returned.
        for (size_t k = 0; k < indices.size(); ++k) {
            // Raises when there are more indices than dynamic array levels in the type.
            if (TypeAs<TDynamicArraySymbol>(typ) == nullptr)
                throw Exception(InfoTooManyIndicesMsg);
            const int64_t index = indices[k];
            const int64_t count = array != nullptr ? array->Length() : 0;
            // A nil array counts as length 0, so a null array is never dereferenced below.
            if (index < 0 || index >= count)
                RaiseBound(index, 0, k);
            typ = typ->UnAliasedType()->Typ();
            loc.Data = &array->Data();
            // ElementAddr gives the slot of that element in the array's data; Owner keeps the
            // array alive for as long as the view exists.
            loc.Offset = array->ElementAddr(index);
            loc.Owner = array;
            if (k + 1 < indices.size())
                array = ArrayIn((*loc.Data)[static_cast<size_t>(loc.Offset)]);
        }
        // The element view has no master because it addresses the array's own storage.
        return MakeView(FExec, typ, std::move(loc), nullptr, FReadOnly);
    }
    TInfoRef Member(std::u16string_view name) override
    {
        TScriptDynamicArray* array = ArrayIn(Slot());
        const int64_t count = array != nullptr ? array->Length() : 0;
        if (FastSameText(name, u"length"))
            return IntegerView(FExec, IntegerType(FExec), count);
        if (FastSameText(name, u"low"))
            return IntegerView(FExec, IntegerType(FExec), 0);
        if (FastSameText(name, u"high"))
            return IntegerView(FExec, IntegerType(FExec), count - 1);
        throw Exception(FormatText(NotAMemberMsg, {name, NameOf(FTyp)}));
    }
    TData Data() override
    {
        TScriptDynamicArray* array = ArrayIn(Slot());
        // A nil array gives empty data.
        return array != nullptr ? array->Data() : TData();
    }
    void SetData(const TData& data) override
    {
        TScriptDynamicArray* array = ArrayIn(Slot());
        // Raises for read-only views and for nil arrays, which have no storage to take the data.
        if (FReadOnly || array == nullptr)
            NotPossible(u"Data");
        const int32_t elementSize = array->ElementSize();
        // The data must hold a whole number of elements; the message gives the next larger whole
        // size, e.g. element size 2 with 5 slots reports 6 (5 / 2 + 1 = 3 elements).
        if (elementSize > 0 && data.size() % static_cast<size_t>(elementSize) != 0)
            throw Exception(
                FormatText(InvalidDataSizeMsg,
                           {static_cast<int64_t>(data.size()),
                            static_cast<int64_t>(data.size() / static_cast<size_t>(elementSize) + 1)
                                * elementSize}));
        // The change is made in the array object, which this view's slot only refers to, so the
        // master is not written.
        array->SetData(data);
    }

private:
    TScriptDynamicArray* ArrayIn(const Variant& slot) const
    {
        ReadMaster();
        // Null when the slot holds no object or an object of another kind.
        return dynamic_cast<TScriptDynamicArray*>(slot.IsObject() ? slot.VUnknown() : nullptr);
    }
};

// ---------------------------------------------------------------------------
// Calls into the script

// An argument of a call made by host code: a slot the call reserved on the
// data stack, offset slots from the execution's HostArgBase.
class THostArgExpr final : public TDataExpr {
public:
    // offset counts slots from the start of the argument area.
    THostArgExpr(TTypeSymbol* typ, int32_t offset) : TDataExpr(typ), FOffset(offset) {}
    // The base is read at every evaluation, so one cached node serves every call; THostCallScope
    // sets the base around each call.
    int32_t GetAddr(TtvsExecution& exec) const override { return exec.HostArgBase() + FOffset; }
    TData& GetData(TtvsExecution& exec) const override { return exec.Stack().Data(); }

private:
    int32_t FOffset;
};

// Sets the execution's receiver and argument area for the start of a host
// call; the previous ones come back however the call ends.
class THostCallScope final {
public:
    // Swaps in the new receiver and argument base and keeps the previous ones to restore.
    THostCallScope(TtvsExecution& exec, Variant receiver, int32_t argBase)
        : FExec(exec)
        , FReceiver(exec.ExchangePointerReceiver(std::move(receiver)))
        , FArgBase(exec.ExchangeHostArgBase(argBase))
    {}
    ~THostCallScope()
    {
        // Restored in the reverse order of setting, also when the call raises, because the
        // destructor runs during unwinding.
        FExec.ExchangeHostArgBase(FArgBase);
        FExec.ExchangePointerReceiver(std::move(FReceiver));
    }
    // Copying is deleted so that the previous values are restored exactly once.
    THostCallScope(const THostCallScope&) = delete;
    THostCallScope& operator=(const THostCallScope&) = delete;

private:
    TtvsExecution& FExec;
    Variant FReceiver;
    int32_t FArgBase;
};

// A routine of the script, with the object or class it is called on.
class TInfoFunc final : public TInfo {
public:
    // Has no location: the empty TLocation has no Data, so slots must not be accessed. A null obj
    // means a call through cls, as a class reference.
    TInfoFunc(TtvsExecution& exec, TFuncSymbol& func, TScriptObj* obj, TClassSymbol* cls,
              bool forceStatic = false)
        : TInfo(exec, &func, {}, nullptr)
        , FFunc(func)
        , FObj(obj)
        , FClass(cls)
        , FForceStatic(forceStatic)
    {}

    // Set only by GetConstructor; after a constructor call the new object receives it as its
    // external object.
    void SetHostObject(void* object) { FHostObject = object; }

    TInfoRef Call(std::span<const Variant> args) override
    {
        const TParamsSymbolTable& params = FFunc.Params();
        // The argument count must equal the parameter count exactly; no defaults are filled in.
        if (static_cast<int64_t>(args.size()) != params.Count())
            throw Exception(FormatText(InvalidParamCountMsg, {static_cast<int64_t>(args.size()),
                                                              static_cast<int64_t>(params.Count()),
                                                              FFunc.DisplayName()}));
        std::vector<TData> values;
        for (int i = 0; i < params.Count(); ++i) {
            TParamSymbol* param = params.Param(i);
            // Only one-slot parameters can be passed as Variants; larger ones must be set through
            // Parameter views and called with Call().
            if (SlotsOf(param->Typ()) > 1)
                throw Exception(
                    FormatText(UseParameterPropertyMsg, {param->Name(), FFunc.DisplayName()}));
            // Each argument is coerced to its parameter's type before the call, e.g. a string
            // passed for a Boolean parameter goes through ToBoolean.
            values.push_back(TData{Coerce(param->Typ(), args[static_cast<size_t>(i)])});
        }
        // values is local, so whatever var parameters return is dropped after this call.
        return Invoke(values);
    }

    TInfoRef Call() override
    {
        // Uses the values set through Parameter views, with unset ones at their type's default;
        // values written back by var parameters stay there for a later Call().
        PrepareTemps();
        return Invoke(*FTemps);
    }

    TInfoRef Parameter(std::u16string_view name) override
    {
        // The temporaries are made before the lookup, so the view addresses the storage that
        // Call() will use.
        PrepareTemps();
        const TParamsSymbolTable& params = FFunc.Params();
        for (int i = 0; i < params.Count(); ++i)
            if (FastSameText(params.Param(i)->Name(), name)) {
                TLocation loc;
                loc.Data = &(*FTemps)[static_cast<size_t>(i)];
                // An aliasing shared_ptr: the view co-owns the whole temporaries vector while
                // pointing at one entry, so it stays valid after this TInfoFunc is gone.
                loc.Keep = std::shared_ptr<TData>(FTemps, loc.Data);
                return MakeView(FExec, params.Param(i)->Typ(), std::move(loc));
            }
        throw Exception(FormatText(NoParameterMsg, {name, FFunc.DisplayName()}));
    }

    TInfoRef GetInherited() override
    {
        auto* method = dynamic_cast<TMethodSymbol*>(&FFunc);
        // Only a method that has a parent method can give an inherited call.
        if (method == nullptr || method->ParentMeth() == nullptr)
            NotPossible(u"GetInherited");
        // The parent method on the same object and class, with forceStatic set; that flag goes to
        // BuildHostCall and into the cache key.
        return std::make_shared<TInfoFunc>(FExec, *method->ParentMeth(), FObj.Get(), FClass, true);
    }

    UnicodeString ValueAsString() override { return UnicodeString(FFunc.DisplayName()); }

private:
    // Each parameter's own slots, holding its type's default until set.
    void PrepareTemps()
    {
        // Built once per view, so values set through Parameter persist across calls.
        if (FTemps)
            return;
        FTemps = std::make_shared<std::vector<TData>>();
        const TParamsSymbolTable& params = FFunc.Params();
        for (int i = 0; i < params.Count(); ++i) {
            TTypeSymbol* typ = params.Param(i)->Typ();
            TData data(static_cast<size_t>(SlotsOf(typ)));
            if (typ != nullptr)
                typ->InitData(data, 0);
            FTemps->push_back(std::move(data));
        }
    }

    // The call node for this routine on an object, or through the class:
    // built once per execution and kept there, since it holds nothing of a
    // call (the receiver and the arguments come from the execution).
    TFuncExpr& CallNode(TtvsProgramExecution& run)
    {
        // No object means a call through the class.
        const bool classReference = FObj.Get() == nullptr;
        // The cache key is the routine, the class and flags: bit 0 for a class-reference call and
        // bit 1 for forceStatic, so a class-reference call with forceStatic has flags 3.
        const std::tuple<const void*, const void*, int> key{
            &FFunc, FClass, (classReference ? 1 : 0) | (FForceStatic ? 2 : 0)};
        if (TTypedExpr* cached = run.HostCall(key))
            return static_cast<TFuncExpr&>(*cached);
        std::unique_ptr<TFuncExpr> call =
            BuildHostCall(FFunc, classReference, FForceStatic, FClass);
        const TParamsSymbolTable& params = FFunc.Params();
        int32_t offset = 0;
        for (int i = 0; i < params.Count(); ++i) {
            TParamSymbol* param = params.Param(i);
            // Lazy parameters raise LazyParamFromHostMsg before the node is kept, so the
            // unfinished node is freed with its unique_ptr.
            if (dynamic_cast<TLazyParamSymbol*>(param) != nullptr)
                throw Exception(
                    FormatText(LazyParamFromHostMsg, {param->Name(), FFunc.DisplayName()}));
            // Argument offsets add up parameter sizes: parameters of 1, 3 and 1 slots sit at
            // offsets 0, 1 and 4.
            call->AddArg(std::make_unique<THostArgExpr>(param->Typ(), offset));
            offset += SlotsOf(param->Typ());
        }
        // Initialized against the program once, before caching; KeepHostCall takes ownership and
        // returns the kept node.
        call->Initialize(run.Prog());
        return static_cast<TFuncExpr&>(run.KeepHostCall(key, std::move(call)));
    }

    // Runs the call with one value per parameter, each in slots reserved on
    // the data stack; those of var and const parameters are read back into
    // values afterwards, also when the call raises.
    TInfoRef Invoke(std::vector<TData>& values)
    {
        // Calls need a program execution; any other kind raises.
        TtvsProgramExecution* run = FExec.AsProgramExecution();
        if (run == nullptr)
            NotPossible(u"Call");
        TFuncExpr& node = CallNode(*run);
        const TParamsSymbolTable& params = FFunc.Params();
        TStack& stack = FExec.Stack();
        // The arguments occupy the slots from the current stack top upward; argSize is the sum of
        // parameter slots, 5 for parameters of 1, 3 and 1 slots.
        const int32_t argBase = stack.StackPointer();
        int32_t argSize = 0;
        for (int i = 0; i < params.Count(); ++i)
            argSize += SlotsOf(params.Param(i)->Typ());
        stack.Push(argSize);
        const auto copyBack = [&] {
            int32_t addr = argBase;
            for (int i = 0; i < params.Count(); ++i) {
                TParamSymbol* param = params.Param(i);
                const int32_t size = SlotsOf(param->Typ());
                // Only by-reference parameters are copied back; values must hold one entry for
                // each parameter.
                if (dynamic_cast<TByRefParamSymbol*>(param) != nullptr)
                    CopyData(stack.Data(), addr, values[static_cast<size_t>(i)], 0, size);
                addr += size;
            }
        };
        // The node is cached and shared, so its result address is saved here and restored on every
        // path; otherwise a later call would use an address from this one.
        const int32_t savedResultAddr = node.ResultAddr();
        try {
            int32_t addr = argBase;
            for (int i = 0; i < params.Count(); ++i) {
                const int32_t size = SlotsOf(params.Param(i)->Typ());
                // Each entry of values must have at least as many slots as its parameter takes.
                CopyData(values[static_cast<size_t>(i)], 0, stack.Data(), addr, size);
                addr += size;
            }
            TTypeSymbol* resultType = node.Typ();
            const int32_t resultSize = resultType != nullptr ? SlotsOf(resultType) : 0;
            int32_t resultAddr = -1;
            // A multi-slot result gets its own stack area above the arguments, and the node's
            // result address is set relative to the base pointer.
            if (resultSize > 1) {
                resultAddr = stack.StackPointer();
                stack.Push(resultSize);
                node.SetResultAddr(resultAddr - stack.BasePointer());
            }
            // The receiver is the object, else the class reference value, else an empty Variant
            // for a plain routine.
            Variant receiver;
            if (FObj.Get() != nullptr)
                receiver = Variant(static_cast<TRefCountedObject*>(FObj.Get()));
            else if (FClass != nullptr)
                receiver = Variant(ClassRefValue(FClass));
            TData result(static_cast<size_t>(resultSize));
            {
                // The scope covers only the evaluation, so the previous receiver and argument base
                // are back before the results are copied.
                const THostCallScope scope(FExec, std::move(receiver), argBase);
                if (resultType == nullptr)
                    node.EvalNoResult(FExec);
                else if (resultSize == 1)
                    node.EvalAsVariant(FExec, result[0]);
                else
                    node.EvalNoResult(FExec);
            }
            // Copied out before the pop, which releases those slots.
            if (resultSize > 1)
                CopyData(stack.Data(), resultAddr, result, 0, resultSize);
            node.SetResultAddr(savedResultAddr);
            copyBack();
            // Pops everything pushed since argBase: the arguments and any result area.
            stack.Pop(stack.StackPointer() - argBase);
            // A constructor called through GetConstructor hands its host object to the script
            // object it created; a result that AsScriptObj does not accept is skipped.
            if (FHostObject != nullptr && resultSize == 1 && result[0].IsObject()
                && FFunc.Kind() == TRoutineKind::fkConstructor)
                if (TScriptObj* created = AsScriptObj(result[0].VUnknown()))
                    created->SetExternalObject(FHostObject);
            if (resultType == nullptr)
                return nullptr;
            // The result view owns its copy of the result.
            return MakeView(FExec, resultType, OwnData(std::move(result)));
        } catch (...) {
            node.SetResultAddr(savedResultAddr);
            // Copies back only while the stack still reaches past the whole argument area; the
            // stack is popped to argBase either way and the exception is rethrown.
            if (stack.StackPointer() >= argBase + argSize)
                copyBack();
            stack.Pop(stack.StackPointer() - argBase);
            throw;
        }
    }

    TFuncSymbol& FFunc;
    // Holding a reference keeps the object alive while the view exists.
    TRefPtr<TScriptObj> FObj;
    TClassSymbol* FClass;
    bool FForceStatic;
    void* FHostObject = nullptr;
    // Shared so that Parameter views can co-own it.
    std::shared_ptr<std::vector<TData>> FTemps;
};

// ---------------------------------------------------------------------------
// Objects and class references

class TInfoClassObj;

// A property of an object, read and written through its field or methods.
class TInfoProperty final : public TInfo {
public:
    // Member creates it with the object from LiveObj, so obj is live and has a class; TypeSym is
    // the property's type.
    TInfoProperty(TtvsExecution& exec, TPropertySymbol& property, TScriptObj* obj)
        : TInfo(exec, property.Typ(), {}, nullptr)
        , FProperty(property)
        , FObj(obj)
    {
        // Index parameters hold their type's default until set.
        for (int i = 0; IndexCount() > 0 && i < IndexCount(); ++i) {
            // Each index parameter gets its own slots, set through Parameter views.
            TTypeSymbol* typ = FProperty.ArrayIndices().Symbols(i)->Typ();
            TData data(static_cast<size_t>(SlotsOf(typ)));
            if (typ != nullptr)
                typ->InitData(data, 0);
            FIndices->push_back(std::move(data));
        }
    }

    // Every read goes through Read again, so a getter method runs anew each time.
    Variant Value() override { return Read()->Value(); }
    TData Data() override { return Read()->Data(); }
    void SetValue(const Variant& value) override
    {
        // A field writer stores straight into the object's slots.
        if (auto* field = dynamic_cast<TFieldSymbol*>(FProperty.WriteSym()))
            return FieldView(*field)->SetValue(value);
        if (auto* method = dynamic_cast<TMethodSymbol*>(FProperty.WriteSym())) {
            // The setter gets the index values, then the declared index value, then the new value,
            // through a temporary TInfoFunc on the object's class.
            std::vector<Variant> args = IndexArgs();
            args.push_back(value);
            TInfoFunc(FExec, *method, FObj.Get(), FObj->ClassSym()).Call(args);
            return;
        }
        // Raised when there is no write symbol or it is neither a field nor a method.
        throw Exception(ReadOnlyPropertyMsg);
    }
    void SetData(const TData& data) override
    {
        if (auto* field = dynamic_cast<TFieldSymbol*>(FProperty.WriteSym()))
            return FieldView(*field)->SetData(data);
        // Without a write field only one-slot data can be written, through SetValue.
        if (data.size() == 1)
            return SetValue(data[0]);
        NotPossible(u"Data");
    }
    TInfoRef Parameter(std::u16string_view name) override
    {
        for (int i = 0; i < IndexCount(); ++i)
            if (FastSameText(FProperty.ArrayIndices().Symbols(i)->Name(), name)) {
                TLocation loc;
                loc.Data = &(*FIndices)[static_cast<size_t>(i)];
                // An aliasing shared_ptr as in TInfoFunc::Parameter: the view co-owns FIndices.
                loc.Keep = std::shared_ptr<TData>(FIndices, loc.Data);
                return MakeView(FExec, FProperty.ArrayIndices().Symbols(i)->Typ(), std::move(loc));
            }
        throw Exception(FormatText(NoIndexParameterMsg, {name, FProperty.Name()}));
    }

private:
    // The index table exists only for properties that have indices: asking
    // for it otherwise would create it in the shared symbol.
    int IndexCount() const
    {
        return FProperty.HasArrayIndices() ? FProperty.ArrayIndices().Count() : 0;
    }
    // The index parameters, then the index value the property declares.
    std::vector<Variant> IndexArgs() const
    {
        std::vector<Variant> args;
        // Only the first slot of each index is passed; TInfoFunc::Call then raises for any index
        // parameter whose type takes more than one slot.
        for (const TData& index : *FIndices)
            args.push_back(index[0]);
        // The declared index value is added only when the property has an index symbol and a
        // value.
        if (FProperty.IndexSym() != nullptr && !FProperty.IndexValue().empty())
            args.push_back(FProperty.IndexValue()[0]);
        return args;
    }
    TInfoRef FieldView(TFieldSymbol& field) const
    {
        TLocation loc;
        // Addresses the object's slots, with the object as Owner keeping it alive as long as the
        // view.
        loc.Data = &FObj->Data();
        loc.Offset = field.Offset();
        loc.Owner = FObj;
        return MakeView(FExec, field.Typ(), std::move(loc));
    }
    TInfoRef Read() const
    {
        if (auto* field = dynamic_cast<TFieldSymbol*>(FProperty.ReadSym()))
            return FieldView(*field);
        if (auto* method = dynamic_cast<TMethodSymbol*>(FProperty.ReadSym()))
            return TInfoFunc(FExec, *method, FObj.Get(), FObj->ClassSym()).Call(IndexArgs());
        throw Exception(WriteOnlyPropertyMsg);
    }

    TPropertySymbol& FProperty;
    TRefPtr<TScriptObj> FObj;
    // Shared so that index views can co-own it.
    std::shared_ptr<std::vector<TData>> FIndices = std::make_shared<std::vector<TData>>();
};

TMethodSymbol* FindMethod(TClassSymbol& cls, std::u16string_view name)
{
    // Looked up with cvMagic visibility; a member that is not a method raises as well.
    auto* method =
        dynamic_cast<TMethodSymbol*>(cls.Members().FindSymbol(name, TClassVisibility::cvMagic));
    if (method == nullptr)
        throw Exception(FormatText(MethodNotFoundMsg, {name, cls.Name()}));
    return method;
}

// A variable of a class type: its object, or nil.
class TInfoClassObj final : public TInfoData {
public:
    using TInfoData::TInfoData;

    TScriptObj* Obj() override
    {
        ReadMaster();
        const Variant& slot = Slot();
        // Null for nil or for objects that are not script objects; a destroyed object is still
        // returned.
        return slot.IsObject() ? dynamic_cast<TScriptObj*>(slot.VUnknown()) : nullptr;
    }
    UnicodeString ValueAsString() override
    {
        // Never raises for nil or destroyed objects, so it can describe any state of the variable.
        TScriptObj* obj = Obj();
        if (obj == nullptr)
            return u"(nil)";
        if (obj->Destroyed())
            return obj->ClassSym() != nullptr
                       ? UnicodeString(u"destroyed " + obj->ClassSym()->Name())
                       : UnicodeString(u"destroyed object");
        return obj->ClassSym() != nullptr ? UnicodeString(obj->ClassSym()->Name())
                                          : UnicodeString();
    }
    TInfoRef Member(std::u16string_view name) override
    {
        // Members need a live object with a class.
        TScriptObj* obj = LiveObj();
        TSymbol* member = obj->ClassSym()->Members().FindSymbol(name, TClassVisibility::cvMagic);
        // Only fields and properties are reached here; methods go through Method.
        if (auto* field = dynamic_cast<TFieldSymbol*>(member)) {
            TLocation loc;
            loc.Data = &obj->Data();
            loc.Offset = field->Offset();
            loc.Owner = obj;
            return MakeView(FExec, field->Typ(), std::move(loc));
        }
        if (auto* property = dynamic_cast<TPropertySymbol*>(member))
            return std::make_shared<TInfoProperty>(FExec, *property, obj);
        throw Exception(FormatText(NotAMemberMsg, {name, obj->ClassSym()->Name()}));
    }
    std::vector<std::u16string> FieldMemberNames() override
    {
        std::vector<std::u16string> names;
        TScriptObj* obj = Obj();
        // The runtime class when the object is set and has one, else the declared class, so a nil
        // variable still lists its declared type's fields.
        TClassSymbol* cls = obj != nullptr && obj->ClassSym() != nullptr
                                ? obj->ClassSym()
                                : TypeAs<TClassSymbol>(FTyp);
        if (cls != nullptr)
            for (const TFieldSymbol* field : cls->InstanceFields())
                names.push_back(field->Name());
        return names;
    }
    TInfoRef Method(std::u16string_view name) override
    {
        // The declared type must be a class, even when the variable is nil.
        auto* declared = TypeAs<TClassSymbol>(FTyp);
        if (declared == nullptr)
            throw Exception(FormatText(InfoNotAClassMsg, {NameOf(FTyp), name}));
        TScriptObj* obj = Obj();
        // The runtime class is preferred, so a method it declares is found; a nil object makes the
        // call go through the declared class.
        TClassSymbol* cls =
            obj != nullptr && obj->ClassSym() != nullptr ? obj->ClassSym() : declared;
        return std::make_shared<TInfoFunc>(FExec, *FindMethod(*cls, name), obj, cls);
    }
    TInfoRef GetConstructor(std::u16string_view name, void* hostObject) override
    {
        TInfoRef method = Method(name);
        // Method always returns a TInfoFunc here, which the static_cast relies on.
        static_cast<TInfoFunc&>(*method).SetHostObject(hostObject);
        return method;
    }
    void* ExternalObject() override
    {
        TScriptObj* obj = Obj();
        // Null for nil or destroyed objects.
        return obj != nullptr && !obj->Destroyed() ? obj->ExternalObject() : nullptr;
    }
    void SetExternalObject(void* object) override { LiveObj()->SetExternalObject(object); }
    TInfoRef GetInherited() override
    {
        auto* cls = TypeAs<TClassSymbol>(FTyp);
        auto* parent = cls != nullptr ? dynamic_cast<TClassSymbol*>(cls->Parent()) : nullptr;
        if (parent == nullptr)
            NotPossible(u"GetInherited");
        // The same slots, master and readOnly, seen as the parent class; raises when the declared
        // type has no class parent.
        return MakeView(FExec, parent, FLoc, FMaster, FReadOnly);
    }

private:
    TScriptObj* LiveObj()
    {
        TScriptObj* obj = Obj();
        // Raises for nil, and for destroyed objects or ones without a class.
        if (obj == nullptr)
            throw Exception(ObjectNotInstantiatedMsg);
        if (obj->Destroyed() || obj->ClassSym() == nullptr)
            throw Exception(ObjectAlreadyDestroyedMsg);
        return obj;
    }
};

// A variable of a "class of" type: class methods and constructors of the
// class it holds.
class TInfoClassOf final : public TInfoData {
public:
    using TInfoData::TInfoData;

    TInfoRef Method(std::u16string_view name) override
    {
        ReadMaster();
        // The slot holds the class reference as an integer; when ClassOfRef gives null, the class
        // of the declared metaclass is used instead.
        TClassSymbol* cls = ClassOfRef(Slot().ToInteger());
        if (cls == nullptr)
            if (auto* meta = TypeAs<TClassOfSymbol>(FTyp))
                cls = meta->ClassSymbol();
        if (cls == nullptr)
            throw Exception(FormatText(InfoNotAClassMsg, {NameOf(FTyp), name}));
        // No object: the method is called through the class.
        return std::make_shared<TInfoFunc>(FExec, *FindMethod(*cls, name), nullptr, cls);
    }
    TInfoRef GetConstructor(std::u16string_view name, void* hostObject) override
    {
        TInfoRef method = Method(name);
        static_cast<TInfoFunc&>(*method).SetHostObject(hostObject);
        return method;
    }
};

// The view for a type, by what the type is.
TInfoRef MakeView(TtvsExecution& exec, TTypeSymbol* typ, TLocation loc,
                  std::shared_ptr<TDataMaster> master, bool readOnly)
{
    // Chooses by the unaliased type but passes typ itself on, so names in messages keep the alias.
    TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    if (dynamic_cast<TRecordSymbol*>(base) != nullptr)
        return std::make_shared<TInfoRecord>(exec, typ, std::move(loc), std::move(master),
                                             readOnly);
    // Open arrays are tested before static arrays, so an open array type gets TInfoOpenArray even
    // if it would also pass the static array test.
    if (dynamic_cast<TOpenArraySymbol*>(base) != nullptr)
        return std::make_shared<TInfoOpenArray>(exec, typ, std::move(loc), std::move(master),
                                                readOnly);
    if (dynamic_cast<TStaticArraySymbol*>(base) != nullptr)
        return std::make_shared<TInfoStaticArray>(exec, typ, std::move(loc), std::move(master),
                                                  readOnly);
    if (dynamic_cast<TDynamicArraySymbol*>(base) != nullptr)
        return std::make_shared<TInfoDynamicArray>(exec, typ, std::move(loc), std::move(master),
                                                   readOnly);
    if (dynamic_cast<TClassSymbol*>(base) != nullptr)
        return std::make_shared<TInfoClassObj>(exec, typ, std::move(loc), std::move(master),
                                               readOnly);
    if (dynamic_cast<TClassOfSymbol*>(base) != nullptr)
        return std::make_shared<TInfoClassOf>(exec, typ, std::move(loc), std::move(master),
                                              readOnly);
    // Everything else, scalars and enumerations included.
    return std::make_shared<TInfoData>(exec, typ, std::move(loc), std::move(master), readOnly);
}

// A view on a Variant the host call holds (an argument or the result).
TInfoRef SlotView(TtvsExecution& exec, TTypeSymbol* typ, Variant& slot)
{
    // One owned slot, filled from slot before each use and written back after each change; slot is
    // held by reference and must outlive the view.
    return MakeView(exec, typ, OwnData(TData(1)), std::make_shared<TVariantDataMaster>(slot));
}

bool IsRunning(const TtvsExecution& exec)
{
    const TProgramState state = exec.ProgramState();
    // Both running states count; any other state means no frame of the main program to reach.
    return state == psRunning || state == psRunningStopped;
}

} // namespace

// ---------------------------------------------------------------------------
// TProgramInfo

TtvsProgramExecution* TProgramInfo::ProgramExecution() const
{
    return FExec.AsProgramExecution();
}

const TSymbolTable* TProgramInfo::ProgramTable() const
{
    // Null outside program executions, so lookups by name then fail.
    TtvsProgramExecution* run = FExec.AsProgramExecution();
    return run != nullptr ? run->Prog().Table() : nullptr;
}

int TProgramInfo::IndexOf(std::u16string_view name) const
{
    // Without a routine there are no parameters.
    if (FFunc == nullptr)
        return -1;
    const TParamsSymbolTable& params = FFunc->Params();
    // A name matches only among parameters that also have an argument; parameters beyond FArgs are
    // not found.
    for (int i = 0; i < params.Count() && static_cast<size_t>(i) < FArgs.size(); ++i)
        if (FastSameText(params.Param(i)->Name(), name))
            return i;
    return -1;
}

const Variant& TProgramInfo::ParamAt(int index) const
{
    // The index is checked against the arguments actually given.
    if (index < 0 || static_cast<size_t>(index) >= FArgs.size())
        throw Exception(FormatText(IncorrectParamIndexMsg, {index}));
    return FArgs[static_cast<size_t>(index)];
}

Variant& TProgramInfo::ResultSlot() const
{
    // Raises VariableNotFoundMsg naming "Result" when the call has no result slot.
    if (FResult == nullptr)
        throw Exception(FormatText(VariableNotFoundMsg, {u"Result"}));
    return *FResult;
}

const Variant& TProgramInfo::ResultAsVariant() const
{
    return ResultSlot();
}

TInfoRef TProgramInfo::Vars(std::u16string_view name) const
{
    // Lookup order is parameter, then Result, then the program's symbol table, so a parameter
    // hides a global of the same name.
    if (const int index = IndexOf(name); index >= 0)
        return SlotView(FExec, FFunc->Params().Param(index)->Typ(),
                        FArgs[static_cast<size_t>(index)]);
    if (FResult != nullptr && FFunc != nullptr && FastSameText(name, u"Result"))
        return SlotView(FExec, FFunc->Typ(), *FResult);
    const TSymbolTable* table = ProgramTable();
    TSymbol* symbol =
        table != nullptr ? table->FindSymbol(name, TClassVisibility::cvMagic) : nullptr;
    if (symbol == nullptr)
        throw Exception(FormatText(VariableNotFoundMsg, {name}));
    // A variable of the main program; any other kind of data symbol raises.
    if (auto* data = dynamic_cast<TDataSymbol*>(symbol)) {
        // Host code runs outside any frame of the script: the main
        // program's variables are the ones it can reach.
        if (data->Level() != 0 || !IsRunning(FExec))
            throw Exception(FormatText(VarsCantHandleMsg, {symbol->DisplayName()}));
        TStack& stack = FExec.Stack();
        TLocation loc;
        loc.Data = &stack.Data();
        // The saved base pointer of level 0 plus the variable's stack address: saved base 10 and
        // StackAddr 3 give slot 13.
        loc.Offset = stack.GetSavedBp(0) + data->StackAddr();
        return MakeView(FExec, data->Typ(), std::move(loc));
    }
    if (auto* constant = dynamic_cast<TConstSymbol*>(symbol))
        return MakeView(FExec, constant->Typ(), OwnData(constant->Data()), nullptr, true);
    if (symbol->IsType() && dynamic_cast<TFuncSymbol*>(symbol) == nullptr) {
        auto* type = static_cast<TTypeSymbol*>(symbol);
        // A class type name gives a read-only nil view; its Method then calls through the class,
        // which suits class methods and constructors.
        if (TypeAs<TClassSymbol>(type) != nullptr)
            return MakeView(FExec, type, OwnData(TData(1)), nullptr, true);
        // Any other type name gives null instead of raising.
        return nullptr;
    }
    throw Exception(FormatText(VarsCantHandleMsg, {symbol->DisplayName()}));
}

TInfoRef TProgramInfo::Func(std::u16string_view name) const
{
    const TSymbolTable* table = ProgramTable();
    TSymbol* symbol =
        table != nullptr ? table->FindSymbol(name, TClassVisibility::cvMagic) : nullptr;
    if (symbol == nullptr)
        throw Exception(FormatText(FuncNotFoundMsg, {name}));
    auto* func = dynamic_cast<TFuncSymbol*>(symbol);
    // A routine type is a TFuncSymbol too, but has no code to call.
    if (func == nullptr || func->Executable() == nullptr)
        throw Exception(FormatText(FuncCantHandleMsg, {symbol->DisplayName()}));
    auto* method = dynamic_cast<TMethodSymbol*>(func);
    // A method gets its declaring class, a plain routine none; no object is ever bound, so methods
    // are called through the class.
    TClassSymbol* cls =
        method != nullptr ? dynamic_cast<TClassSymbol*>(method->StructSymbol()) : nullptr;
    return std::make_shared<TInfoFunc>(FExec, *func, nullptr, cls);
}

Variant TProgramInfo::ValueAsVariant(std::u16string_view name) const
{
    if (const int index = IndexOf(name); index >= 0)
        return FArgs[static_cast<size_t>(index)];
    // Inside a routine call without a program table, names other than parameters raise
    // ParameterNotFoundMsg naming the routine.
    if (FFunc != nullptr && ProgramTable() == nullptr)
        throw Exception(FormatText(ParameterNotFoundMsg, {name, FFunc->Name()}));
    return Vars(name)->Value();
}

UnicodeString TProgramInfo::ValueAsString(std::u16string_view name) const
{
    // Parameters go straight through VarToStr; other names use their view's ValueAsString, which
    // for objects gives the class name or "(nil)".
    if (const int index = IndexOf(name); index >= 0)
        return VarToStr(FArgs[static_cast<size_t>(index)]);
    return Vars(name)->ValueAsString();
}

std::string TProgramInfo::ValueAsDataString(std::u16string_view name) const
{
    return Vars(name)->ValueAsDataString();
}

char16_t TProgramInfo::ValueAsChar(std::u16string_view name) const
{
    const UnicodeString text = ValueAsString(name);
    // The first UTF-16 unit, or u'\0' for empty text.
    return text.IsEmpty() ? u'\0' : text.Text()[0];
}

void* TProgramInfo::ValueAsObject(std::u16string_view name) const
{
    const Variant value = ValueAsVariant(name);
    const auto* obj =
        value.IsObject() ? dynamic_cast<const TScriptObj*>(value.VUnknown()) : nullptr;
    // Null for values that are not objects, are not script objects, or are destroyed.
    return obj != nullptr && !obj->Destroyed() ? obj->ExternalObject() : nullptr;
}

TData TProgramInfo::Data(std::u16string_view name) const
{
    return Vars(name)->Data();
}

void TProgramInfo::SetData(std::u16string_view name, const TData& data) const
{
    Vars(name)->SetData(data);
}

void TProgramInfo::SetValueAsVariant(std::u16string_view name, const Variant& value) const
{
    Vars(name)->SetValue(value);
}

TProgramInfo MainProgramInfo(TtvsProgramExecution& exec)
{
    // Raises InfoBeforeBeginMsg unless the program is in a running state.
    if (!IsRunning(exec))
        throw Exception(InfoBeforeBeginMsg);
    return TProgramInfo(exec);
}
