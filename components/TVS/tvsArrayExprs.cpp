/*
 * Runs the script language's array expressions: indexing into static, dynamic and open arrays and
 * record fields, array constants, new T[n], the array pseudo-methods, lengths, and assignments
 * that copy nested dynamic arrays. TScriptDynamicArray stores each element as FElementSize
 * consecutive Variant slots in FData, FLength elements in all, and meters the storage before the
 * vector grows. Expressions read the array object and the index, check the index, then address
 * slot index*FElementSize. Where evaluating another operand could resize or replace the array, the
 * array is found and checked again afterwards. Guarded turns allocation failures during a run into
 * the script's Out of memory error.
 */
#include "tvsArrayExprs.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "tvsConvExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsFunctions.h"
#include "tvsStack.h"
#include "tvsUtils.h"

namespace {

// Addresses inside a data array are 32-bit: no array holds more slots.
constexpr int64_t MaxArraySlots = std::numeric_limits<int32_t>::max();

// A location's slot count for a type (1 without one).
int32_t SizeOf(const TTypeSymbol* typ)
{
    // A zero-size type still takes one slot, so element offsets advance by at least 1.
    return typ != nullptr ? std::max(typ->Size(), 1) : 1;
}

// Runs f, reporting an allocation the storage cannot take as the script's
// own "Out of memory" at node.
template <class F> void Guarded(TtvsExecution& exec, const TProgramExpr& node, F&& f)
{
    // Only the two allocation exceptions are translated; any other exception, script errors
    // included, passes through unchanged.
    try {
        f();
    } catch (const std::bad_alloc&) {
        node.RaiseScriptError(exec, OutOfMemoryMsg);
    } catch (const std::length_error&) {
        node.RaiseScriptError(exec, OutOfMemoryMsg);
    }
}

Variant NewDynamicArray(TDynamicArraySymbol* typ)
{
    // Installed as the symbol's factory, so new dynamic array values are built as
    // TScriptDynamicArray.
    return Variant(static_cast<TRefCountedObject*>(new TScriptDynamicArray(typ)));
}

void RaiseIndex(TtvsExecution& exec, const TProgramExpr& node, int64_t index)
{
    // A negative index raises the lower-bound error; any other index the caller rejected raises
    // the upper one.
    if (index < 0)
        node.RaiseLowerExceeded(exec, index);
    node.RaiseUpperExceeded(exec, index);
}

} // namespace

void InstallDynamicArrays()
{
    // Registers the factory with TDynamicArraySymbol. It also runs once during static
    // initialisation, just below.
    TDynamicArraySymbol::SetNewArrayFunc(&NewDynamicArray);
}

namespace {
// Symbols made before any compiler ran (host registrations) get it too.
const bool DynamicArraysInstalled = (InstallDynamicArrays(), true);
} // namespace

// ---------------------------------------------------------------------------
// TScriptDynamicArray

TScriptDynamicArray::TScriptDynamicArray(TDynamicArraySymbol* typ)
    : FTyp(typ)
    , FElementSize(SizeOf(typ != nullptr ? typ->Typ() : nullptr))
{}

void TScriptDynamicArray::Resize(int64_t count)
{
    // Counts above MaxArraySlots / FElementSize would overflow the 32-bit addresses; e.g. with 3
    // slots per element the most is 715827882 elements. Such counts, and negative ones, throw
    // bad_alloc, which Guarded reports as Out of memory.
    if (count < 0 || count > MaxArraySlots / FElementSize)
        throw std::bad_alloc();
    // Counted before the storage grows, so a run stops at its limit
    // instead of growing the process.
    FMetered.Resize(count * FElementSize * static_cast<int64_t>(sizeof(Variant)));
    FData.resize(static_cast<size_t>(count * FElementSize));
}

void TScriptDynamicArray::InitElements(int64_t from, int64_t to)
{
    // Nothing is set up without an element type or for an empty range, such as after a shrink.
    TTypeSymbol* element = FTyp != nullptr ? FTyp->Typ() : nullptr;
    if (element == nullptr || from >= to)
        return;
    if (FElementSize == 1) {
        // A scalar default is copied; an object default (a nested dynamic
        // array) must be a new object for every element.
        TData one(1);
        // Builds the element's default once in a scratch slot to see whether it can be shared.
        element->InitData(one, 0);
        if (!one[0].IsObject()) {
            // One fill copies that single default into every new slot of the range.
            std::fill(FData.begin() + from, FData.begin() + to, one[0]);
            return;
        }
    }
    // Multi-slot elements and object defaults are initialised one element at a time, in place at
    // ElementAddr(i).
    for (int64_t i = from; i < to; ++i)
        element->InitData(FData, ElementAddr(i));
}

void TScriptDynamicArray::SetArrayLength(int64_t count)
{
    // Elements below old are kept; only the range old..count is initialised.
    const int64_t old = FLength;
    TTypeSymbol* element = FTyp != nullptr ? FTyp->Typ() : nullptr;
    // The fast path applies only when single-slot elements grow and their default is not an
    // object: one metered resize that fills with the default.
    if (count > old && FElementSize == 1 && element != nullptr) {
        // New scalar elements are made with their default at once.
        TData one(1);
        element->InitData(one, 0);
        if (!one[0].IsObject()) {
            // Here count equals the slot count, so the same 32-bit limit as in Resize applies.
            if (count > MaxArraySlots)
                throw std::bad_alloc();
            FMetered.Resize(count * static_cast<int64_t>(sizeof(Variant)));
            FData.resize(static_cast<size_t>(count), one[0]);
            FLength = count;
            return;
        }
    }
    // Shrinks and all other growth: Resize meters and reallocates, then InitElements fills the new
    // tail; on a shrink that range is empty.
    Resize(count);
    FLength = count;
    InitElements(old, count);
}

void TScriptDynamicArray::Insert(int64_t index)
{
    // Grows by one element at the end first; the move below then opens the gap at index.
    Resize(FLength + 1);
    ++FLength;
    const auto at = FData.begin() + ElementAddr(index);
    // Moves every slot from at up to the old last element back by FElementSize; e.g. growing from
    // length 3 to 4 with index 1 moves elements 1..2 to 2..3.
    std::move_backward(at, FData.end() - FElementSize, FData.end());
    // The moved-from slots are cleared before the default is written, so no stale value or
    // reference stays in the gap.
    for (int32_t k = 0; k < FElementSize; ++k)
        at[k].Clear();
    InitElements(index, index + 1);
}

void TScriptDynamicArray::Delete(int64_t index, int64_t count)
{
    // No bounds check here; TArrayDeleteExpr checks the index and the count first.
    const auto first = FData.begin() + ElementAddr(index);
    FData.erase(first, first + count * FElementSize);
    FLength -= count;
    // The metered size follows the shrunken vector.
    FMetered.Resize(static_cast<int64_t>(FData.size() * sizeof(Variant)));
}

void TScriptDynamicArray::Swap(int64_t i, int64_t j)
{
    if (i == j)
        return;
    // Exchanges the FElementSize slots of element i with those of element j.
    std::swap_ranges(FData.begin() + ElementAddr(i), FData.begin() + ElementAddr(i) + FElementSize,
                     FData.begin() + ElementAddr(j));
}

void TScriptDynamicArray::Reverse()
{
    // Pairs elements from both ends; e.g. length 5 swaps 0 with 4 and 1 with 3, leaving element 2
    // in place.
    for (int64_t k = 0; k < FLength / 2; ++k)
        Swap(k, FLength - 1 - k);
}

void TScriptDynamicArray::ReplaceData(const TScriptDynamicArray& source, int64_t index,
                                      int64_t count)
{
    // The caller checks the source range. All count*FElementSize slots are then overwritten from
    // the start of this array.
    Resize(count);
    FLength = count;
    std::copy_n(source.FData.begin() + source.ElementAddr(index), count * FElementSize,
                FData.begin());
}

void TScriptDynamicArray::SetData(TData data)
{
    FData = std::move(data);
    // FLength is the slot count divided by FElementSize, e.g. 6 slots of 2-slot elements give 3
    // elements.
    FLength = static_cast<int64_t>(FData.size()) / FElementSize;
    FMetered.Resize(static_cast<int64_t>(FData.size() * sizeof(Variant)));
}

int64_t TScriptDynamicArray::IndexOf(const TData& data, int32_t offset, int64_t from) const
{
    // A negative from searches from 0. Each element is compared over FElementSize slots against
    // data starting at offset; -1 when nothing matches.
    for (int64_t i = std::max<int64_t>(from, 0); i < FLength; ++i)
        if (SameData(FData, ElementAddr(i), data, offset, FElementSize))
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// Element access

void TArrayTypedExpr::CheckIndex(TtvsExecution& exec, int64_t index, int64_t length) const
{
    // Valid indices are 0..length-1; any other raises through RaiseIndex.
    if (index < 0 || index >= length)
        RaiseIndex(exec, *this, index);
}

TStaticArrayExpr::TStaticArrayExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> base,
                                   std::unique_ptr<TTypedExpr> index, TTypeSymbol* elementType,
                                   int32_t low, int32_t count)
    : TPosDataExpr(elementType, pos)
    , FBase(std::move(base))
    , FIndex(std::move(index))
    , FLow(low)
    , FCount(count)
    , FElementSize(SizeOf(elementType))
{}

TExprBase* TStaticArrayExpr::GetSubExpr(int index) const
{
    // Sub-expression 0 is the base, any other the index.
    return index == 0 ? static_cast<TExprBase*>(FBase.get()) : FIndex.get();
}

int64_t TStaticArrayExpr::ElementNumber(TtvsExecution& exec) const
{
    const int64_t index = FIndex->EvalAsInteger(exec);
    // Turns the script index into a 0-based element number; e.g. with FLow 1 and FCount 3, index 0
    // gives -1 and the lower-bound error, and index 4 gives 3 and the upper one.
    const int64_t n = index - FLow;
    if (n < 0) [[unlikely]]
        RaiseLowerExceeded(exec, index);
    if (n >= FCount) [[unlikely]]
        RaiseUpperExceeded(exec, index);
    return n;
}

TDataExpr::TDataPtr TStaticArrayExpr::GetDataPtr(TtvsExecution& exec) const
{
    // The index is evaluated and checked before the base's location is taken.
    const int64_t n = ElementNumber(exec);
    TDataPtr at = FBase->GetDataPtr(exec);
    // The offset lies within the base's storage, as a 32-bit address like every data array
    // address.
    at.Addr += static_cast<int32_t>(n * FElementSize);
    return at;
}

bool TStaticArrayExpr::IsConstant() const
{
    return FBase->IsConstant() && FIndex->IsConstant();
}

TExprBase* TStaticArrayExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    // Folds only when both the base and the index are constant: the element's slots become a typed
    // constant.
    if (!IsConstant())
        return this;
    const TDataPtr at = GetDataPtr(exec);
    return CreateTypedConst(prog, FTyp, *at.Data, at.Addr);
}

int64_t TStaticArrayBoolExpr::ElementNumber(TtvsExecution& exec) const
{
    // A Boolean-indexed array: False selects element 0 and True element 1, so no bounds check is
    // needed.
    return FIndex->EvalAsBoolean(exec) ? 1 : 0;
}

TArrayBase::TArrayBase(std::unique_ptr<TTypedExpr> expr) : FExpr(std::move(expr))
{
    // Classifies the array operand once at construction, so reads can take the quickest route.
    FVar = dynamic_cast<const TVarExpr*>(FExpr.get());
    if (FVar == nullptr)
        return;
    FKind = bkVariable;
    const auto& id = typeid(*FVar);
    // typeid and not dynamic_cast: only an exact TVarExpr gets bkFrame and its fixed stack
    // address, while subclasses stay bkVariable.
    if (id == typeid(TVarExpr)) {
        FKind = bkFrame;
        FAddr = static_cast<const TVarExpr*>(FVar)->StackAddr();
    } else if ((id == typeid(TVarParamExpr) || id == typeid(TConstParamExpr))
               && static_cast<const TVarParamExpr*>(FVar)->Level() < 0) {
        // Var and const parameters qualify only when Level() is negative; others stay bkVariable.
        FKind = bkVarParam;
        FAddr = static_cast<const TVarParamExpr*>(FVar)->StackAddr();
    }
}

TRefCountedObject* TArrayBase::ReadSlow(TtvsExecution& exec, TScriptObjRef& keep) const
{
    // A variable's slot is read in place without taking a reference. Any other expression is
    // evaluated into keep, which then holds the array for the caller.
    if (FVar != nullptr)
        return FVar->GetDataPtr(exec).Slot().ToObject();
    FExpr->EvalAsScriptObj(exec, keep);
    return keep.Get();
}

TDynamicArrayExpr::TDynamicArrayExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> base,
                                     std::unique_ptr<TTypedExpr> index, TTypeSymbol* elementType)
    : TPosDataExpr(elementType, pos)
    , FBase(std::move(base))
    , FIndex(std::move(index))
    , FIndexOp(TIntOperand::Of(FIndex.get()))
    , FElementSize(SizeOf(elementType))
{}

TExprBase* TDynamicArrayExpr::GetSubExpr(int index) const
{
    return index == 0 ? FBase.Expr() : FIndex.get();
}

inline Variant& TDynamicArrayExpr::Element(TtvsExecution& exec, TScriptObjRef& keep) const
{
    // Returns the element's first slot; for multi-slot elements the other slots follow it.
    int64_t index;
    TRefCountedObject* obj;
    if (FBase.IsPlainVariable()) {
        // Reading a variable has no effect the index could observe, so the
        // index goes first and the array needs no reference of its own.
        index = FIndexOp.Read(exec, *FIndex);
        obj = FBase.Read(exec, keep);
    } else {
        obj = FBase.Read(exec, keep);
        index = FIndexOp.Read(exec, *FIndex);
    }
    if (obj == nullptr) [[unlikely]]
        RaiseScriptError(exec, ArrayIsNilMsg);
    auto* array = static_cast<TScriptDynamicArray*>(obj);
    // The unsigned compare rejects negatives too: index -1 becomes 2^64-1, which exceeds any
    // length.
    if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(array->Length())) [[unlikely]]
        RaiseIndex(exec, *this, index);
    // A reference into FData, good only until the array is resized or freed, so callers use it at
    // once while keep holds the array.
    return array->Data()[static_cast<size_t>(index * FElementSize)];
}

inline const Variant& TDynamicArrayExpr::PlainElement(TtvsExecution& exec) const
{
    // With a plain variable base, the index is read first and the array is then read without a
    // reference, as in Element.
    const int64_t index = FIndexOp.Read(exec, *FIndex);
    auto* array = static_cast<TScriptDynamicArray*>(FBase.ReadPlain(exec));
    if (array == nullptr) [[unlikely]]
        RaiseScriptError(exec, ArrayIsNilMsg);
    if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(array->Length())) [[unlikely]]
        RaiseIndex(exec, *this, index);
    return array->Data()[static_cast<size_t>(index * FElementSize)];
}

TDataExpr::TDataPtr TDynamicArrayExpr::GetDataPtr(TtvsExecution& exec) const
{
    TScriptObjRef keep;
    Variant& slot = Element(exec, keep);
    // Find the array again for the pointer's owner (a reference to the
    // location keeps the array alive through it).
    TRefCountedObject* obj = keep ? keep.Get() : FBase.Read(exec, keep);
    auto* array = static_cast<TScriptDynamicArray*>(obj);
    // The element's slot offset within the array's vector becomes the pointer's address.
    const auto addr = static_cast<int32_t>(&slot - array->Data().data());
    return {&array->Data(), addr, array};
}

Variant TDynamicArrayExpr::Eval(TtvsExecution& exec) const
{
    TScriptObjRef keep;
    return Element(exec, keep);
}

void TDynamicArrayExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    TScriptObjRef keep;
    result = Element(exec, keep);
}

int64_t TDynamicArrayExpr::EvalAsInteger(TtvsExecution& exec) const
{
    // A plain variable base skips reference counting entirely.
    if (FBase.IsPlainVariable()) [[likely]]
        return PlainElement(exec).ToInteger();
    TScriptObjRef keep;
    return Element(exec, keep).ToInteger();
}

bool TDynamicArrayExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    if (FBase.IsPlainVariable()) [[likely]]
        return PlainElement(exec).ToBoolean();
    TScriptObjRef keep;
    return Element(exec, keep).ToBoolean();
}

double TDynamicArrayExpr::EvalAsFloat(TtvsExecution& exec) const
{
    if (FBase.IsPlainVariable()) [[likely]]
        return PlainElement(exec).ToFloat();
    TScriptObjRef keep;
    return Element(exec, keep).ToFloat();
}

void TDynamicArrayExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    TScriptObjRef keep;
    result = Element(exec, keep).ToString();
}

void TDynamicArrayExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    TScriptObjRef keep;
    result = Element(exec, keep).ToObject();
}

void TDynamicArrayExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    TScriptObjRef keep;
    // The value goes into the element's first slot.
    Element(exec, keep) = value;
}

void TDynamicArrayExpr::AssignValueAsInteger(TtvsExecution& exec, int64_t value) const
{
    TScriptObjRef keep;
    Element(exec, keep).SetInteger(value);
}

void TDynamicArrayExpr::AssignValueAsBoolean(TtvsExecution& exec, bool value) const
{
    TScriptObjRef keep;
    Element(exec, keep).SetBoolean(value);
}

void TDynamicArrayExpr::AssignValueAsFloat(TtvsExecution& exec, double value) const
{
    TScriptObjRef keep;
    Element(exec, keep).SetFloat(value);
}

void TDynamicArrayExpr::AssignValueAsString(TtvsExecution& exec, const UnicodeString& value) const
{
    TScriptObjRef keep;
    Element(exec, keep).SetString(value);
}

void TDynamicArrayExpr::AssignValueAsScriptObj(TtvsExecution& exec, TRefCountedObject* value) const
{
    TScriptObjRef keep;
    Element(exec, keep).SetObject(value);
}

void TDynamicArrayExpr::AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const
{
    // The value first: its evaluation may resize the array, and the element
    // is found (and checked) only afterwards.
    Variant value;
    source.EvalAsVariant(exec, value);
    TScriptObjRef keep;
    Element(exec, keep) = std::move(value);
}

// FConstantValue is fixed at construction. A constant value cannot change the array, which lets
// EvalNoResult skip the second lookup.
TDynamicArraySetExpr::TDynamicArraySetExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> base,
                                           std::unique_ptr<TTypedExpr> index,
                                           std::unique_ptr<TTypedExpr> value, int32_t elementSize)
    : FScriptPos(pos)
    , FBase(std::move(base))
    , FIndex(std::move(index))
    , FValue(std::move(value))
    , FIndexOp(TIntOperand::Of(FIndex.get()))
    , FElementSize(elementSize)
    , FConstantValue(FValue->IsConstant())
{}

// Maps the unaliased value type to one of four typed write paths; any other type, null included,
// goes through Variant.
TDynamicArraySetExpr::TKind TDynamicArraySetExpr::KindOf(const TtvsProgram& prog, TTypeSymbol* typ)
{
    TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    if (base == prog.TypInteger())
        return vkInteger;
    if (base == prog.TypFloat())
        return vkFloat;
    if (base == prog.TypBoolean())
        return vkBoolean;
    if (base == prog.TypString())
        return vkString;
    return vkVariant;
}

TExprBase* TDynamicArraySetExpr::GetSubExpr(int index) const
{
    switch (index) {
    case 0:
        return FBase.Expr();
    case 1:
        return FIndex.get();
    default:
        return FValue.get();
    }
}

Variant TDynamicArraySetExpr::Eval(TtvsExecution& exec) const
{
    EvalNoResult(exec);
    return Variant();
}

void TDynamicArraySetExpr::EvalNoResult(TtvsExecution& exec) const
{
    TScriptObjRef keep;
    int64_t index;
    TRefCountedObject* obj;
    // Same read order as TDynamicArrayExpr::Element.
    if (FBase.IsPlainVariable()) {
        index = FIndexOp.Read(exec, *FIndex);
        obj = FBase.Read(exec, keep);
    } else {
        obj = FBase.Read(exec, keep);
        index = FIndexOp.Read(exec, *FIndex);
    }
    if (obj == nullptr) [[unlikely]]
        RaiseScriptError(exec, ArrayIsNilMsg);
    // The first check, against the array as it was before the value runs; the unsigned compare
    // also rejects negative indices.
    if (static_cast<uint64_t>(index)
        >= static_cast<uint64_t>(static_cast<TScriptDynamicArray*>(obj)->Length())) [[unlikely]]
        RaiseIndex(exec, *this, index);
    // The value may change the array (resize it, or put another one into
    // the variable): the target is found and checked again afterwards.
    const auto target = [&]() -> Variant& {
        if (FConstantValue) [[likely]]
            return static_cast<TScriptDynamicArray*>(obj)
                ->Data()[static_cast<size_t>(index * FElementSize)];
        // A plain variable is read again, since the value may have stored another array into it.
        // Otherwise keep still holds the first array, and only its length is checked again.
        if (FBase.IsPlainVariable())
            obj = FBase.Read(exec, keep);
        auto* array = static_cast<TScriptDynamicArray*>(obj);
        if (array == nullptr) [[unlikely]]
            RaiseScriptError(exec, ArrayIsNilMsg);
        if (static_cast<uint64_t>(index) >= static_cast<uint64_t>(array->Length())) [[unlikely]]
            RaiseIndex(exec, *this, index);
        return array->Data()[static_cast<size_t>(index * FElementSize)];
    };
    // Multi-slot elements (records, static arrays) are copied slot by slot from the value's
    // location.
    if (FElementSize > 1) {
        const TDataExpr::TDataPtr from = static_cast<const TDataExpr&>(*FValue).GetDataPtr(exec);
        // The value's slots are copied before the target is located, keeping the value-first
        // order.
        TData copy(from.Data->begin() + from.Addr, from.Data->begin() + from.Addr + FElementSize);
        Variant& first = target();
        // Moves the copy over FElementSize slots, starting at the target's first slot.
        std::move(copy.begin(), copy.end(), &first);
        return;
    }
    switch (FKind) {
    case vkInteger: {
        // In each case the value is computed into a local before target() runs, so the target is
        // looked up after every effect of the value.
        const int64_t v = FValue->EvalAsInteger(exec);
        target().SetInteger(v);
        break;
    }
    case vkFloat: {
        const double v = FValue->EvalAsFloat(exec);
        target().SetFloat(v);
        break;
    }
    case vkBoolean: {
        const bool v = FValue->EvalAsBoolean(exec);
        target().SetBoolean(v);
        break;
    }
    case vkString: {
        UnicodeString v;
        FValue->EvalAsString(exec, v);
        target().SetString(std::move(v));
        break;
    }
    default: {
        Variant v;
        FValue->EvalAsVariant(exec, v);
        target() = std::move(v);
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// Open arrays

TOpenArrayExpr::TOpenArrayExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> base,
                               std::unique_ptr<TTypedExpr> index, TTypeSymbol* elementType)
    : TPosDataExpr(elementType, pos)
    , FBase(std::move(base))
    , FIndex(std::move(index))
{}

TExprBase* TOpenArrayExpr::GetSubExpr(int index) const
{
    return index == 0 ? static_cast<TExprBase*>(FBase.get()) : FIndex.get();
}

TDataExpr::TDataPtr TOpenArrayExpr::GetDataPtr(TtvsExecution& exec) const
{
    // The index is evaluated before the open array's data is read.
    const int64_t index = FIndex->EvalAsInteger(exec);
    auto* elements = dynamic_cast<TOpenArrayData*>(FBase->GetDataPtr(exec).Slot().ToObject());
    // A slot that holds no open-array data counts as length 0, so any index raises.
    const int64_t length = elements != nullptr ? elements->Length() : 0;
    if (index < 0 || index >= length)
        RaiseIndex(exec, *this, index);
    // The index is used directly as the slot address, one slot per element.
    return {&elements->Data(), static_cast<int32_t>(index), elements};
}

TOpenArrayArgExpr::TOpenArrayArgExpr(TTypeSymbol* openType, std::unique_ptr<TDataExpr> source,
                                     int32_t count)
    : TTypedExpr(openType)
    , FSource(std::move(source))
    , FCount(count)
{}

TExprBase* TOpenArrayArgExpr::GetSubExpr(int /*index*/) const
{
    return FSource.get();
}

Variant TOpenArrayArgExpr::Eval(TtvsExecution& exec) const
{
    // Builds an open array value that holds a copy of the argument: a constant evaluates its
    // element list, and any other source has FCount slots copied from its location.
    TData data;
    if (const auto* constant = dynamic_cast<const TArrayConstantExpr*>(FSource.get())) {
        constant->EvalElements(exec, data);
    } else {
        const TDataExpr::TDataPtr from = FSource->GetDataPtr(exec);
        data.assign(from.Data->begin() + from.Addr, from.Data->begin() + from.Addr + FCount);
    }
    return Variant(static_cast<TRefCountedObject*>(new TOpenArrayData(std::move(data))));
}

const TData* OpenArrayElements(TtvsExecution& exec, const TTypedExpr& expr, TData& holder)
{
    // Yields the element slots of an open-array argument in any of its forms, copied into holder,
    // or nullptr when the expression is none of them.
    if (const auto* constant = dynamic_cast<const TArrayConstantExpr*>(&expr)) {
        constant->EvalElements(exec, holder);
        return &holder;
    }
    if (const auto* arg = dynamic_cast<const TOpenArrayArgExpr*>(&expr)) {
        // The argument is built, then its data is copied again into holder.
        const Variant v = arg->Eval(exec);
        holder = static_cast<TOpenArrayData*>(v.ToObject())->Data();
        return &holder;
    }
    const auto* data = dynamic_cast<const TDataExpr*>(&expr);
    const TTypeSymbol* typ = expr.Typ() != nullptr ? expr.Typ()->UnAliasedType() : nullptr;
    if (data == nullptr || typ == nullptr)
        return nullptr;
    // A variable of open-array type: its slot holds the TOpenArrayData, or nothing, which gives an
    // empty list.
    if (dynamic_cast<const TOpenArraySymbol*>(typ) != nullptr) {
        auto* elements = dynamic_cast<TOpenArrayData*>(data->GetDataPtr(exec).Slot().ToObject());
        if (elements == nullptr)
            holder.clear();
        else
            holder = elements->Data();
        return &holder;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Records

TRecordExpr::TRecordExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> record,
                         TTypeSymbol* fieldType, int32_t offset)
    : TPosDataExpr(fieldType, pos)
    , FRecord(std::move(record))
    , FOffset(offset)
{}

TExprBase* TRecordExpr::GetSubExpr(int /*index*/) const
{
    return FRecord.get();
}

int32_t TRecordExpr::GetAddr(TtvsExecution& exec) const
{
    // The field's address is the record's address plus the field's offset.
    return FRecord->GetAddr(exec) + FOffset;
}

TDataExpr::TDataPtr TRecordExpr::GetDataPtr(TtvsExecution& exec) const
{
    // The same offset is applied to the record's location, which keeps its data vector and owner.
    TDataPtr at = FRecord->GetDataPtr(exec);
    at.Addr += FOffset;
    return at;
}

TExprBase* TRecordExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!IsConstant())
        return this;
    const TDataPtr at = GetDataPtr(exec);
    return CreateTypedConst(prog, FTyp, *at.Data, at.Addr);
}

// ---------------------------------------------------------------------------
// Lengths

TArrayLengthExpr::TArrayLengthExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> array,
                                   int64_t delta)
    : TUnaryOpIntExpr(prog, std::move(array))
    , FDelta(delta)
{}

int64_t TArrayLengthExpr::EvalAsInteger(TtvsExecution& exec) const
{
    TScriptObjRef array;
    FExpr->EvalAsScriptObj(exec, array);
    if (!array)
        RaiseScriptError(exec, ArrayIsNilMsg);
    // FDelta is added to the length; e.g. length 3 with delta -1 gives 2.
    return static_cast<TScriptDynamicArray*>(array.Get())->Length() + FDelta;
}

int64_t TOpenArrayLengthExpr::EvalAsInteger(TtvsExecution& exec) const
{
    TData holder;
    const TData* elements = OpenArrayElements(exec, *FExpr, holder);
    // A form that OpenArrayElements does not recognise counts as 0 elements.
    return (elements != nullptr ? static_cast<int64_t>(elements->size()) : 0) + FDelta;
}

// ---------------------------------------------------------------------------
// Array constants

TArrayConstantExpr::TArrayConstantExpr(TtvsProgram& prog, const TScriptPos& pos)
    : TPosDataExpr(nullptr, pos)
    , FArrayType(std::make_unique<TStaticArraySymbol>(u"", prog.TypNil(), prog.TypInteger(), 0, -1))
{
    // The expression's type is the owned static array symbol, which AddElement grows one element
    // at a time.
    FTyp = FArrayType.get();
}

TArrayConstantExpr::~TArrayConstantExpr() = default;

TExprBase* TArrayConstantExpr::GetSubExpr(int index) const
{
    return FElements[static_cast<size_t>(index)].get();
}

namespace {

// Each list in a constant gets a type of its own: [[1, 2], [3, 4]] holds two
// distinct but alike array types, which must not widen the whole to Variant.
bool SameStaticShape(TTypeSymbol* a, TTypeSymbol* b)
{
    // Matches the same symbol, or static arrays with equal bounds whose element types match in the
    // same way, recursively.
    if (a == b)
        return true;
    const auto* x = dynamic_cast<const TStaticArraySymbol*>(a);
    const auto* y = dynamic_cast<const TStaticArraySymbol*>(b);
    if (x == nullptr || y == nullptr || x->LowBound() != y->LowBound()
        || x->HighBound() != y->HighBound() || x->Typ() == nullptr || y->Typ() == nullptr)
        return false;
    // E.g. two lists of two Integers each match, but [1, 2] and [1, 2, 3] differ in bounds and
    // widen the whole to Variant.
    return SameStaticShape(x->Typ()->UnAliasedType(), y->Typ()->UnAliasedType());
}

} // namespace

void TArrayConstantExpr::AddElement(TtvsProgram& prog, std::unique_ptr<TTypedExpr> element)
{
    // The element type widens with each element: Integer and Float give
    // Float, lists of one shape keep it, any other mix gives Variant.
    TTypeSymbol* current = FArrayType->Typ();
    TTypeSymbol* added = element->Typ();
    // When either type is null or both unalias to the same type, the current type stays.
    TTypeSymbol* widened = current;
    // The first element alone sets the element type.
    if (FElements.empty()) {
        widened = added;
    } else if (current != nullptr && added != nullptr
               && current->UnAliasedType() != added->UnAliasedType()) {
        TTypeSymbol* c = current->UnAliasedType();
        TTypeSymbol* a = added->UnAliasedType();
        // Integer after Float keeps Float, and Float after Integer switches to Float; e.g. [1,
        // 2.5, 3] ends as Float.
        if (c == prog.TypFloat() && a == prog.TypInteger())
            widened = current;
        else if (c == prog.TypInteger() && a == prog.TypFloat())
            widened = added;
        else if (!SameStaticShape(c, a))
            widened = prog.TypVariant();
    }
    FElements.push_back(std::move(element));
    // The symbol's element type and element count follow each added element.
    FArrayType->SetElementType(widened);
    FArrayType->AddElement();
}

void TArrayConstantExpr::ConvertIntegersToFloat(TtvsProgram& prog)
{
    // Wraps each Integer element in a Float conversion, so every element evaluates as Float.
    for (auto& element : FElements)
        if (element->Typ() != nullptr && element->Typ()->UnAliasedType() == prog.TypInteger())
            element = std::make_unique<TConvFloatExpr>(prog, std::move(element));
}

int TArrayConstantExpr::Finalize(TtvsProgram& prog)
{
    TTypeSymbol* elementType = FArrayType->Typ();
    // An empty list gets Variant elements.
    if (FElements.empty())
        FArrayType->SetElementType(elementType = prog.TypVariant());
    // Integers in a Float list are converted, so their slots hold floats.
    if (elementType == prog.TypFloat())
        ConvertIntegersToFloat(prog);
    FElementSize = SizeOf(elementType);
    const int64_t slots = int64_t{FElementSize} * static_cast<int64_t>(FElements.size());
    // Frame slots are reserved only for a non-empty list that fits 32-bit addresses.
    if (slots > 0 && slots <= MaxArraySlots) {
        FFrameAddr = prog.GetTempAddr(static_cast<int32_t>(slots));
        FFrameSlots = static_cast<int32_t>(slots);
    }
    // Returns -1 when every element is compatible with the element type, otherwise the index of
    // the first one that is not; without an element type, element 0 is reported.
    if (elementType == nullptr)
        return 0;
    for (size_t i = 0; i < FElements.size(); ++i)
        if (!elementType->IsCompatible(FElements[i]->Typ()))
            return static_cast<int>(i);
    return -1;
}

void TArrayConstantExpr::Retype(TtvsProgram& prog, TTypeSymbol* elementType)
{
    TTypeSymbol* current = FArrayType->Typ();
    // Nothing to do without a type on either side, or when the type is already the target.
    if (elementType == nullptr || current == nullptr || elementType == current)
        return;
    TTypeSymbol* target = elementType->UnAliasedType();
    const bool toFloat = target == prog.TypFloat() && current->UnAliasedType() == prog.TypInteger();
    // The new type is accepted only if compatible with the current one, or as the Integer-to-Float
    // widening; otherwise the constant keeps its type.
    if (!toFloat && !elementType->IsCompatible(current))
        return;
    FArrayType->SetElementType(elementType);
    if (toFloat)
        ConvertIntegersToFloat(prog);
    // For a static array target, nested list constants are retyped to its element type; e.g. [[1,
    // 2]] used as an array of arrays of Float converts the inner Integers.
    if (auto* inner = dynamic_cast<TStaticArraySymbol*>(target))
        for (auto& element : FElements)
            if (auto* nested = dynamic_cast<TArrayConstantExpr*>(element.get()))
                nested->Retype(prog, inner->Typ());
}

void TArrayConstantExpr::SetElementType(TtvsProgram& prog, TTypeSymbol* elementType)
{
    FArrayType->SetElementType(elementType);
    // The frame reservation only grows: a smaller size keeps the earlier slots.
    FElementSize = SizeOf(elementType);
    const int64_t slots = int64_t{FElementSize} * static_cast<int64_t>(FElements.size());
    if (slots > FFrameSlots && slots <= MaxArraySlots) {
        FFrameAddr = prog.GetTempAddr(static_cast<int32_t>(slots));
        FFrameSlots = static_cast<int32_t>(slots);
    }
}

void TArrayConstantExpr::EvalElements(TtvsExecution& exec, TData& data) const
{
    // Every slot starts as an empty Variant, FElementSize slots per element.
    data.assign(FElements.size() * static_cast<size_t>(FElementSize), Variant());
    for (size_t i = 0; i < FElements.size(); ++i) {
        const TTypedExpr& element = *FElements[i];
        const size_t at = i * static_cast<size_t>(FElementSize);
        if (FElementSize == 1) {
            // Single-slot elements evaluate straight into their slot.
            element.EvalAsVariant(exec, data[at]);
        } else if (const auto* inner = dynamic_cast<const TArrayConstantExpr*>(&element)) {
            // A nested list needs no frame slots of its own: a constant
            // declaration evaluates it while compiling, where there are none.
            TData values;
            inner->EvalElements(exec, values);
            // Only the first FElementSize values of the nested list are taken.
            std::move(values.begin(), values.begin() + FElementSize, data.begin() + at);
        } else {
            const TDataPtr from = static_cast<const TDataExpr&>(element).GetDataPtr(exec);
            // Other multi-slot elements are copied from their own location.
            std::copy_n(from.Data->begin() + from.Addr, FElementSize, data.begin() + at);
        }
    }
}

TDataExpr::TDataPtr TArrayConstantExpr::GetDataPtr(TtvsExecution& exec) const
{
    // Written afresh on every use, into the frame of the code that uses the
    // constant: an element that calls a routine cannot see half of it.
    TData values;
    EvalElements(exec, values);
    TStack& stack = exec.Stack();
    // Relative to the current frame's base pointer; a negative FFrameAddr is treated as 0 for the
    // address.
    const int32_t addr = stack.BasePointer() + std::max(FFrameAddr, 0);
    // Only a frame that reserved the slots has them (an evaluation while
    // compiling may have none).
    if (int64_t{addr} + static_cast<int64_t>(values.size()) > stack.StackPointer()) [[unlikely]]
        RaiseScriptError(exec, OuterFrameOutOfReachMsg);
    if (FFrameAddr >= 0)
        std::move(values.begin(), values.end(), stack.Data().begin() + addr);
    return {&stack.Data(), addr};
}

TData& TArrayConstantExpr::GetData(TtvsExecution& exec) const
{
    return *GetDataPtr(exec).Data;
}

int32_t TArrayConstantExpr::GetAddr(TtvsExecution& exec) const
{
    return GetDataPtr(exec).Addr;
}

Variant TArrayConstantExpr::Eval(TtvsExecution& exec) const
{
    // As a plain value, the constant gives the frame address of its freshly written slots, as an
    // integer.
    return Variant(int64_t{GetDataPtr(exec).Addr});
}

bool TArrayConstantExpr::IsConstant() const
{
    // Constant only when every element is; an empty list counts as constant.
    return std::all_of(FElements.begin(), FElements.end(),
                       [](const auto& element) { return element->IsConstant(); });
}

TExprBase* TArrayConstantExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    // Elements are optimised in place; the list itself is never replaced.
    for (auto& element : FElements)
        element = TProgramExpr::OptimizeToTypedExpr(std::move(element), prog, exec, FScriptPos);
    return this;
}

// dynamicType must unalias to a TDynamicArraySymbol, since it is cast without a check.
TArrayConstantToDynamicExpr::TArrayConstantToDynamicExpr(
    TTypeSymbol* dynamicType, std::unique_ptr<TArrayConstantExpr> constant)
    : TTypedExpr(dynamicType)
    , FConstant(std::move(constant))
    , FArrayType(static_cast<TDynamicArraySymbol*>(dynamicType->UnAliasedType()))
{}

TRefPtr<TScriptDynamicArray> TArrayConstantToDynamicExpr::Make(TtvsExecution& exec) const
{
    TData values;
    // Each evaluation builds a new array, so two uses never share one.
    FConstant->EvalElements(exec, values);
    TRefPtr<TScriptDynamicArray> array(new TScriptDynamicArray(FArrayType));
    // Metering happens in SetData, so a list past the run's limit is reported as Out of memory at
    // this expression.
    Guarded(exec, *this, [&] { array->SetData(std::move(values)); });
    return array;
}

Variant TArrayConstantToDynamicExpr::Eval(TtvsExecution& exec) const
{
    return Variant(Make(exec));
}

void TArrayConstantToDynamicExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    result = Variant(Make(exec));
}

void TArrayConstantToDynamicExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    result = Make(exec);
}

// ---------------------------------------------------------------------------
// new T[n]

TNewArrayExpr::TNewArrayExpr(const TScriptPos& pos, std::vector<std::unique_ptr<TTypedExpr>> lengths,
                             std::vector<TDynamicArraySymbol*> types)
    : TArrayTypedExpr(types.front(), pos)
    , FLengths(std::move(lengths))
    , FTypes(std::move(types))
{}

TExprBase* TNewArrayExpr::GetSubExpr(int index) const
{
    return FLengths[static_cast<size_t>(index)].get();
}

TRefPtr<TScriptDynamicArray> TNewArrayExpr::Make(TtvsExecution& exec, size_t dim) const
{
    // Each call evaluates its own dimension's length; e.g. new T[2, 3] makes an array of 2 whose
    // slots each hold a new array of 3, and the second length is evaluated twice.
    const int64_t length = FLengths[dim]->EvalAsInteger(exec);
    // A negative length raises with the length and its 0-based dimension.
    if (length < 0)
        RaiseScriptError(exec, EScriptOutOfBounds(FormatText(
                                   ArrayDimLengthIncorrectMsg, {length, static_cast<int64_t>(dim)})));
    TRefPtr<TScriptDynamicArray> array(new TScriptDynamicArray(FTypes[dim]));
    Guarded(exec, *this, [&] { array->SetArrayLength(length); });
    // Inner arrays fill single slots, each outer element holding an array reference.
    if (dim + 1 < FLengths.size())
        for (int64_t i = 0; i < length; ++i)
            array->Data()[static_cast<size_t>(i)] = Variant(Make(exec, dim + 1));
    return array;
}

Variant TNewArrayExpr::Eval(TtvsExecution& exec) const
{
    return Variant(Make(exec, 0));
}

void TNewArrayExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    result = Make(exec, 0);
}

// ---------------------------------------------------------------------------
// Pseudo-methods

TArrayPseudoMethodExpr::TArrayPseudoMethodExpr(const TScriptPos& pos,
                                               std::unique_ptr<TTypedExpr> array)
    : FScriptPos(pos)
    , FArray(std::move(array))
{}

TExprBase* TArrayPseudoMethodExpr::GetSubExpr(int index) const
{
    // Index 0 is the array, and later indices are its arguments in order.
    return index == 0 ? FArray.get() : FArgs[static_cast<size_t>(index - 1)].get();
}

Variant TArrayPseudoMethodExpr::Eval(TtvsExecution& exec) const
{
    EvalNoResult(exec);
    return Variant();
}

void TArrayPseudoMethodExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The reference keeps the array alive while its arguments run.
    TScriptObjRef array;
    // The array is read before Run evaluates any argument.
    FArray->EvalAsScriptObj(exec, array);
    if (!array)
        RaiseScriptError(exec, ArrayIsNilMsg);
    // Run gets the array by reference; allocation failures inside it become Out of memory at this
    // call.
    Guarded(exec, *this, [&] { Run(exec, *static_cast<TScriptDynamicArray*>(array.Get())); });
}

void TArrayPseudoMethodExpr::CheckIndex(TtvsExecution& exec, int64_t index, int64_t length) const
{
    if (index < 0 || index >= length)
        RaiseIndex(exec, *this, index);
}

void TArrayPseudoMethodExpr::EvalValue(TtvsExecution& exec, const TTypedExpr& value,
                                       int32_t elementSize, Variant& single, TData& data) const
{
    // A single-slot value goes into single. A multi-slot value is copied out of its location into
    // data before the array is touched.
    if (elementSize == 1) {
        value.EvalAsVariant(exec, single);
        return;
    }
    const TDataExpr::TDataPtr from = static_cast<const TDataExpr&>(value).GetDataPtr(exec);
    data.assign(from.Data->begin() + from.Addr, from.Data->begin() + from.Addr + elementSize);
}

void TArrayPseudoMethodExpr::StoreValue(TtvsExecution& /*exec*/, TScriptDynamicArray& array,
                                        int64_t index, const Variant& single,
                                        const TData* data) const
{
    // Writes one slot or copies all of data; the index must already be valid.
    const auto at = array.Data().begin() + array.ElementAddr(index);
    if (array.ElementSize() == 1)
        *at = single;
    else
        std::copy(data->begin(), data->end(), at);
}

TArraySetLengthExpr::TArraySetLengthExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                                         std::unique_ptr<TTypedExpr> length)
    : TArrayPseudoMethodExpr(pos, std::move(array))
{
    FArgs.push_back(std::move(length));
}

void TArraySetLengthExpr::Run(TtvsExecution& exec, TScriptDynamicArray& array) const
{
    // Length 0 empties the array; a negative length raises an out-of-bounds error with the value.
    const int64_t length = FArgs[0]->EvalAsInteger(exec);
    if (length < 0)
        RaiseScriptError(exec, EScriptOutOfBounds(FormatText(ArrayLengthIncorrectMsg, {length})));
    array.SetArrayLength(length);
}

TArrayAddExpr::TArrayAddExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                             std::unique_ptr<TTypedExpr> value)
    : TArrayPseudoMethodExpr(pos, std::move(array))
{
    FArgs.push_back(std::move(value));
}

void TArrayAddExpr::Run(TtvsExecution& exec, TScriptDynamicArray& array) const
{
    Variant single;
    TData data;
    // The value is evaluated before the length is read, so if the value changes the array, the new
    // element goes after the changed contents.
    EvalValue(exec, *FArgs[0], array.ElementSize(), single, data);
    const int64_t index = array.Length();
    // E.g. at length 4 the array grows to 5 and the value lands at index 4.
    array.SetArrayLength(index + 1);
    StoreValue(exec, array, index, single, &data);
}

TArrayInsertExpr::TArrayInsertExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                                   std::unique_ptr<TTypedExpr> index,
                                   std::unique_ptr<TTypedExpr> value)
    : TArrayPseudoMethodExpr(pos, std::move(array))
{
    FArgs.push_back(std::move(index));
    FArgs.push_back(std::move(value));
}

void TArrayInsertExpr::Run(TtvsExecution& exec, TScriptDynamicArray& array) const
{
    const int64_t index = FArgs[0]->EvalAsInteger(exec);
    Variant single;
    TData data;
    EvalValue(exec, *FArgs[1], array.ElementSize(), single, data);
    // Checked against the length the array has once the value is known.
    if (index != array.Length())
        CheckIndex(exec, index, array.Length());
    // An index equal to the length appends; e.g. with length 3, index 3 adds a new last element,
    // while 0..2 shift the later elements up.
    array.Insert(index);
    StoreValue(exec, array, index, single, &data);
}

TArrayDeleteExpr::TArrayDeleteExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                                   std::unique_ptr<TTypedExpr> index,
                                   std::unique_ptr<TTypedExpr> count)
    : TArrayPseudoMethodExpr(pos, std::move(array))
{
    FArgs.push_back(std::move(index));
    if (count)
        FArgs.push_back(std::move(count));
}

void TArrayDeleteExpr::Run(TtvsExecution& exec, TScriptDynamicArray& array) const
{
    const int64_t index = FArgs[0]->EvalAsInteger(exec);
    // The first check comes before the count runs, so a bad index is reported even with count 0.
    CheckIndex(exec, index, array.Length());
    // Without a count argument one element is deleted.
    const int64_t count = FArgs.size() > 1 ? FArgs[1]->EvalAsInteger(exec) : 1;
    if (count < 0)
        RaiseScriptError(exec, FormatText(PositiveCountExpectedMsg, {count}));
    // Count 0 deletes nothing once the index is known to be valid.
    if (count == 0)
        return;
    // The count's evaluation may have changed the array: both ends are
    // checked against its length now.
    CheckIndex(exec, index, array.Length());
    // The deleted range must end inside the array; e.g. length 5, index 3 and count 3 would need
    // element 5, so this raises with index 5.
    if (count > array.Length() - index)
        RaiseIndex(exec, *this, index + count - 1);
    array.Delete(index, count);
}

TArraySwapExpr::TArraySwapExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                               std::unique_ptr<TTypedExpr> i, std::unique_ptr<TTypedExpr> j)
    : TArrayPseudoMethodExpr(pos, std::move(array))
{
    FArgs.push_back(std::move(i));
    FArgs.push_back(std::move(j));
}

void TArraySwapExpr::Run(TtvsExecution& exec, TScriptDynamicArray& array) const
{
    // Both indices are evaluated before either is checked, and both checks use the length after
    // both have run.
    const int64_t i = FArgs[0]->EvalAsInteger(exec);
    const int64_t j = FArgs[1]->EvalAsInteger(exec);
    CheckIndex(exec, i, array.Length());
    CheckIndex(exec, j, array.Length());
    // Swapping an element with itself changes nothing.
    array.Swap(i, j);
}

void TArrayReverseExpr::Run(TtvsExecution& /*exec*/, TScriptDynamicArray& array) const
{
    array.Reverse();
}

TArrayCopyExpr::TArrayCopyExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                               std::unique_ptr<TTypedExpr> index, std::unique_ptr<TTypedExpr> count)
    : TArrayTypedExpr(array->Typ(), pos)
    , FArray(std::move(array))
    , FIndex(std::move(index))
    , FCount(std::move(count))
{}

TExprBase* TArrayCopyExpr::GetSubExpr(int index) const
{
    switch (index) {
    case 0:
        return FArray.get();
    case 1:
        return FIndex.get();
    default:
        return FCount.get();
    }
}

void TArrayCopyExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    TScriptObjRef source;
    FArray->EvalAsScriptObj(exec, source);
    if (!source)
        RaiseScriptError(exec, ArrayIsNilMsg);
    auto& array = *static_cast<TScriptDynamicArray*>(source.Get());
    int64_t index = 0;
    // Without an index the copy starts at 0, and without a count it runs to the end; e.g. length 5
    // from index 2 copies 3 elements.
    if (FIndex) {
        index = FIndex->EvalAsInteger(exec);
        // A given index must name an existing element, even when the count turns out to be 0.
        CheckIndex(exec, index, array.Length());
    }
    int64_t count = array.Length() - index;
    if (FCount) {
        count = FCount->EvalAsInteger(exec);
        if (count < 0)
            RaiseScriptError(exec, FormatText(PositiveCountExpectedMsg, {count}));
        // The last copied element must exist: length 5, index 2 and count 4 check index 5 and
        // raise.
        if (count > 0)
            CheckIndex(exec, index + count - 1, array.Length());
        // The count's evaluation may have shrunk the array.
        if (count > 0 && index >= array.Length())
            CheckIndex(exec, index, array.Length());
    }
    TRefPtr<TScriptDynamicArray> copy(new TScriptDynamicArray(array.Typ()));
    // A count of 0 gives an empty array of the same type.
    Guarded(exec, *this, [&] { copy->ReplaceData(array, index, std::max<int64_t>(count, 0)); });
    result = copy;
}

Variant TArrayCopyExpr::Eval(TtvsExecution& exec) const
{
    TScriptObjRef result;
    EvalAsScriptObj(exec, result);
    return Variant(result);
}

TArrayIndexOfExpr::TArrayIndexOfExpr(TTypeSymbol* integerType, const TScriptPos& pos,
                                     std::unique_ptr<TTypedExpr> array,
                                     std::unique_ptr<TTypedExpr> value,
                                     std::unique_ptr<TTypedExpr> start)
    : TArrayTypedExpr(integerType, pos)
    , FArray(std::move(array))
    , FValue(std::move(value))
    , FStart(std::move(start))
{}

TExprBase* TArrayIndexOfExpr::GetSubExpr(int index) const
{
    switch (index) {
    case 0:
        return FArray.get();
    case 1:
        return FValue.get();
    default:
        return FStart.get();
    }
}

int64_t TArrayIndexOfExpr::EvalAsInteger(TtvsExecution& exec) const
{
    TScriptObjRef source;
    FArray->EvalAsScriptObj(exec, source);
    if (!source)
        RaiseScriptError(exec, ArrayIsNilMsg);
    auto& array = *static_cast<TScriptDynamicArray*>(source.Get());
    TData value;
    if (array.ElementSize() == 1) {
        value.resize(1);
        FValue->EvalAsVariant(exec, value[0]);
    } else {
        const TDataExpr::TDataPtr from = static_cast<const TDataExpr&>(*FValue).GetDataPtr(exec);
        value.assign(from.Data->begin() + from.Addr,
                     from.Data->begin() + from.Addr + array.ElementSize());
    }
    // A negative start counts as 0: nothing before the first element.
    const int64_t start = FStart ? FStart->EvalAsInteger(exec) : 0;
    // A start at or past the end finds nothing.
    if (start >= array.Length())
        return -1;
    // Function pointers are matched with SameAs rather than by slot comparison; an element that is
    // not a function pointer never matches.
    if (const auto* pointer = dynamic_cast<const TFuncPointer*>(value[0].IsObject() ? value[0].VUnknown() : nullptr)) {
        for (int64_t i = std::max<int64_t>(start, 0); i < array.Length(); ++i) {
            const auto* other = dynamic_cast<const TFuncPointer*>(array.Data()[static_cast<size_t>(i)].ToObject());
            if (other != nullptr && other->SameAs(*pointer))
                return i;
        }
        return -1;
    }
    // Other values are compared slot by slot through TScriptDynamicArray::IndexOf, which also maps
    // a negative start to 0.
    return array.IndexOf(value, 0, start);
}

bool IsArrayStatementExpr(const TTypedExpr& expr)
{
    // True for pseudo-method calls and indexed stores, which produce no value.
    return dynamic_cast<const TArrayPseudoMethodExpr*>(&expr) != nullptr
           || dynamic_cast<const TDynamicArraySetExpr*>(&expr) != nullptr;
}

// ---------------------------------------------------------------------------
// Assignments

bool HoldsDynamicArray(const TTypeSymbol* typ)
{
    // Walks static arrays and record fields to find any dynamic array inside; open arrays do not
    // count.
    const TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    if (base == nullptr)
        return false;
    if (dynamic_cast<const TDynamicArraySymbol*>(base) != nullptr)
        return true;
    if (dynamic_cast<const TOpenArraySymbol*>(base) != nullptr)
        return false;
    if (const auto* fixed = dynamic_cast<const TStaticArraySymbol*>(base))
        return HoldsDynamicArray(fixed->Typ());
    if (const auto* record = dynamic_cast<const TRecordSymbol*>(base)) {
        for (int i = 0; i < record->Members().Count(); ++i)
            if (const auto* field = dynamic_cast<const TFieldSymbol*>(record->Members().Symbols(i));
                field != nullptr && HoldsDynamicArray(field->Typ()))
                return true;
    }
    return false;
}

// Replaces every dynamic array reference in the slots at addr with a fresh copy, recursing into
// elements, static arrays and record fields, so the result shares no array with its source.
void RenewDynamicArrays(const TTypeSymbol* typ, TData& data, int32_t addr)
{
    const TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    if (const auto* dynamicType = dynamic_cast<const TDynamicArraySymbol*>(base)) {
        Variant& slot = data[static_cast<size_t>(addr)];
        auto* source = static_cast<TScriptDynamicArray*>(slot.IsObject() ? slot.VUnknown() : nullptr);
        TRefPtr<TScriptDynamicArray> copy(
            new TScriptDynamicArray(const_cast<TDynamicArraySymbol*>(dynamicType)));
        // A slot without an array gets a new empty array rather than staying empty.
        if (source != nullptr)
            copy->ReplaceData(*source, 0, source->Length());
        // Nested dynamic arrays in the elements are renewed too, which makes the copy deep.
        if (HoldsDynamicArray(dynamicType->Typ()))
            for (int64_t i = 0; i < copy->Length(); ++i)
                RenewDynamicArrays(dynamicType->Typ(), copy->Data(), copy->ElementAddr(i));
        slot = Variant(copy);
    } else if (const auto* fixed = dynamic_cast<const TStaticArraySymbol*>(base)) {
        const int32_t step = fixed->Typ() != nullptr ? fixed->Typ()->Size() : 0;
        // The elements of a static array lie step slots apart, starting at addr.
        for (int32_t i = 0; i < fixed->ElementCount(); ++i)
            RenewDynamicArrays(fixed->Typ(), data, addr + i * step);
    } else if (const auto* record = dynamic_cast<const TRecordSymbol*>(base)) {
        for (int i = 0; i < record->Members().Count(); ++i)
            if (const auto* field = dynamic_cast<const TFieldSymbol*>(record->Members().Symbols(i)))
                RenewDynamicArrays(field->Typ(), data, addr + field->Offset());
    }
}

// Reserves SizeOf(FTyp) frame slots at construction to hold the copy.
TConstCopyExpr::TConstCopyExpr(TtvsProgram& prog, const TScriptPos& pos,
                               std::unique_ptr<TDataExpr> constant)
    : TPosDataExpr(constant->Typ(), pos)
    , FConstant(std::move(constant))
    , FFrameAddr(prog.GetTempAddr(SizeOf(FTyp)))
{}

TDataExpr::TDataPtr TConstCopyExpr::GetDataPtr(TtvsExecution& exec) const
{
    const TDataPtr from = FConstant->GetDataPtr(exec);
    const int32_t size = SizeOf(FTyp);
    // Each read makes a fresh copy of the constant with its own dynamic arrays, written into this
    // frame's reserved slots.
    TData copy(from.Data->begin() + from.Addr, from.Data->begin() + from.Addr + size);
    RenewDynamicArrays(FTyp, copy, 0);
    TStack& stack = exec.Stack();
    const int32_t addr = stack.BasePointer() + FFrameAddr;
    // Raises when the reserved slots lie past the stack pointer, as for array constants.
    if (int64_t{addr} + size > stack.StackPointer()) [[unlikely]]
        RaiseScriptError(exec, OuterFrameOutOfReachMsg);
    std::move(copy.begin(), copy.end(), stack.Data().begin() + addr);
    return {&stack.Data(), addr};
}

// FRenewArrays is set only for a constant right side whose type holds dynamic arrays, so the
// target never shares the constant's arrays.
TAssignDataExpr::TAssignDataExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> left,
                                 std::unique_ptr<TTypedExpr> right)
    : TAssignExpr(pos, std::move(left), std::move(right))
    , FRenewArrays(FRight->IsConstant() && HoldsDynamicArray(FLeft->Typ()))
{}

void TAssignDataExpr::EvalNoResult(TtvsExecution& exec) const
{
    if (!FRenewArrays) {
        // Otherwise the left side takes the right's data through AssignDataExpr.
        FLeft->AssignDataExpr(exec, static_cast<const TDataExpr&>(*FRight));
        return;
    }
    const TDataExpr::TDataPtr from = static_cast<const TDataExpr&>(*FRight).GetDataPtr(exec);
    // The slot count of the left type, at least 1.
    const int32_t size = std::max(FLeft->Typ()->Size(), 1);
    TData copy(from.Data->begin() + from.Addr, from.Data->begin() + from.Addr + size);
    RenewDynamicArrays(FLeft->Typ(), copy, 0);
    FLeft->AssignData(exec, copy, 0);
}

void TAssignArrayConstantExpr::EvalNoResult(TtvsExecution& exec) const
{
    const auto& constant = static_cast<const TArrayConstantExpr&>(*FRight);
    TData values;
    constant.EvalElements(exec, values);
    auto* dynamicType = dynamic_cast<TDynamicArraySymbol*>(
        FLeft->Typ() != nullptr ? FLeft->Typ()->UnAliasedType() : nullptr);
    // Static array and record targets take the slots directly.
    if (dynamicType == nullptr) {
        FLeft->AssignData(exec, values, 0);
        return;
    }
    TScriptObjRef target;
    FLeft->EvalAsScriptObj(exec, target);
    // A nil dynamic array variable first receives a new array of its type.
    if (!target) {
        target = TScriptObjRef(new TScriptDynamicArray(dynamicType));
        FLeft->AssignValueAsScriptObj(exec, target.Get());
    }
    // An existing array is refilled in place, so other references to it see the new elements.
    static_cast<TScriptDynamicArray*>(target.Get())->SetData(std::move(values));
}
