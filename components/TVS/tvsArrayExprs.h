// Arrays and records at run time: the dynamic array object, the nodes that
// address elements of static, open and dynamic arrays and fields of
// records, array constants, "new T[n]", the array pseudo-methods (Add,
// Delete, SetLength ...) and the assignments that copy whole records and
// static arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tvsCoreExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsMemoryLimit.h"

inline constexpr char16_t ArrayLengthIncorrectMsg[] = u"Array length is incorrect (%d)";
inline constexpr char16_t ArrayDimLengthIncorrectMsg[] =
    u"Array length is incorrect (%d) for dimension %d";
inline constexpr char16_t PositiveCountExpectedMsg[] = u"Positive count expected (got %d)";
inline constexpr char16_t ArrayIsNilMsg[] = u"Array not instantiated";

// ---------------------------------------------------------------------------
// Run-time objects
// ---------------------------------------------------------------------------

// The value of a dynamic array: reference-counted, shared by every variable
// that holds it. Elements are ElementSize() slots each, addressed from 0.
class TScriptDynamicArray final : public TRefCountedObject {
public:
    explicit TScriptDynamicArray(TDynamicArraySymbol* typ);

    TDynamicArraySymbol* Typ() const { return FTyp; }
    int32_t ElementSize() const { return FElementSize; }
    int64_t Length() const { return FLength; }
    TData& Data() { return FData; }
    const TData& Data() const { return FData; }
    // The first slot of element i (unchecked).
    int32_t ElementAddr(int64_t i) const { return static_cast<int32_t>(i * FElementSize); }

    // Every change of the element count goes through Resize, the one place
    // where an array's storage is allocated: a count the storage cannot
    // take raises std::bad_alloc, which the nodes report as "Out of memory".
    void SetArrayLength(int64_t count);
    void Insert(int64_t index);
    void Delete(int64_t index, int64_t count);
    void Swap(int64_t i, int64_t j);
    void Reverse();
    // A copy of count elements of source from index.
    void ReplaceData(const TScriptDynamicArray& source, int64_t index, int64_t count);
    // Takes the slots as they are (whole elements).
    void SetData(TData data);
    // First element from `from` whose slots equal those of data at offset.
    int64_t IndexOf(const TData& data, int32_t offset, int64_t from) const;

private:
    void Resize(int64_t count);
    void InitElements(int64_t from, int64_t to);

    TDynamicArraySymbol* FTyp;
    int32_t FElementSize;
    int64_t FLength = 0;
    TData FData;
    TtvsMeteredBytes FMetered;
};

// The elements handed to an "array of const" parameter: a copy of the
// argument's values, one slot each.
class TOpenArrayData final : public TRefCountedObject {
public:
    explicit TOpenArrayData(TData data) : FData(std::move(data)) {}
    TData& Data() { return FData; }
    int64_t Length() const { return static_cast<int64_t>(FData.size()); }

private:
    TData FData;
};

// Makes the dynamic-array default value available to the symbols layer.
void InstallDynamicArrays();

// ---------------------------------------------------------------------------
// Element and field access
// ---------------------------------------------------------------------------

// A typed node with a position that checks indices of array objects.
class TArrayTypedExpr : public TTypedExpr {
public:
    TArrayTypedExpr(TTypeSymbol* typ, const TScriptPos& pos) : TTypedExpr(typ), FScriptPos(pos) {}
    TScriptPos GetScriptPos() const override { return FScriptPos; }
    // 0 <= index < length, else the lower or upper bound error.
    void CheckIndex(TtvsExecution& exec, int64_t index, int64_t length) const;

protected:
    TScriptPos FScriptPos;
};

// arr[i] of a static array: the base's address + (i - low) * element size.
class TStaticArrayExpr : public TPosDataExpr {
public:
    TStaticArrayExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> base,
                     std::unique_ptr<TTypedExpr> index, TTypeSymbol* elementType, int32_t low,
                     int32_t count);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 2; }
    TData& GetData(TtvsExecution& exec) const override { return *GetDataPtr(exec).Data; }
    int32_t GetAddr(TtvsExecution& exec) const override { return GetDataPtr(exec).Addr; }
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;
    bool IsWritable() const override { return FBase->IsWritable(); }
    bool IsConstant() const override;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;

    Variant Eval(TtvsExecution& exec) const override { return GetDataPtr(exec).Slot(); }
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override
    {
        result = GetDataPtr(exec).Slot();
    }
    int64_t EvalAsInteger(TtvsExecution& exec) const override
    {
        return GetDataPtr(exec).Slot().ToInteger();
    }
    bool EvalAsBoolean(TtvsExecution& exec) const override
    {
        return GetDataPtr(exec).Slot().ToBoolean();
    }
    double EvalAsFloat(TtvsExecution& exec) const override
    {
        return GetDataPtr(exec).Slot().ToFloat();
    }
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override
    {
        result = GetDataPtr(exec).Slot().ToString();
    }
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override
    {
        result = GetDataPtr(exec).Slot().ToObject();
    }

protected:
    // The element number (index - low), checked.
    virtual int64_t ElementNumber(TtvsExecution& exec) const;

    std::unique_ptr<TDataExpr> FBase;
    std::unique_ptr<TTypedExpr> FIndex;
    int32_t FLow;
    int32_t FCount;
    int32_t FElementSize;
};

// An array indexed by Boolean: False is element 0, True element 1.
class TStaticArrayBoolExpr final : public TStaticArrayExpr {
public:
    using TStaticArrayExpr::TStaticArrayExpr;

protected:
    int64_t ElementNumber(TtvsExecution& exec) const override;
};

// How an array node reaches the array object its base designates.
class TArrayBase final {
public:
    explicit TArrayBase(std::unique_ptr<TTypedExpr> expr);
    TTypedExpr* Expr() const { return FExpr.get(); }
    std::unique_ptr<TTypedExpr>& Owned() { return FExpr; }
    // A variable read without side effects may be read after the index.
    bool IsPlainVariable() const { return FVar != nullptr; }
    // The object, without holding a reference when the base is a plain
    // variable (nothing between this read and the use can free it), or
    // with one kept in keep otherwise. Nil when the slot holds none.
    // Variables of the running frame and var parameters that name one are
    // read inline: array loops do little else.
    [[gnu::always_inline]] TRefCountedObject* Read(TtvsExecution& exec,
                                                   TScriptObjRef& keep) const
    {
        if (FKind == bkFrame || FKind == bkVarParam) {
            TStack& stack = exec.Stack();
            const Variant* slot = &stack.Slot(stack.BasePointer() + FAddr);
            if (FKind == bkVarParam) {
                if (!slot->IsInteger()) [[unlikely]]
                    return ReadSlow(exec, keep);
                slot = &stack.Slot(static_cast<int32_t>(slot->VInt64()));
            }
            if (slot->IsObject()) [[likely]]
                return slot->VUnknown();
        }
        return ReadSlow(exec, keep);
    }

    // The same for a plain variable, which never needs a reference.
    [[gnu::always_inline]] TRefCountedObject* ReadPlain(TtvsExecution& exec) const
    {
        if (FKind == bkFrame || FKind == bkVarParam) {
            TStack& stack = exec.Stack();
            const Variant* slot = &stack.Slot(stack.BasePointer() + FAddr);
            if (FKind == bkVarParam && slot->IsInteger()) [[likely]]
                slot = &stack.Slot(static_cast<int32_t>(slot->VInt64()));
            if (slot->IsObject()) [[likely]]
                return slot->VUnknown();
        }
        return FVar->GetDataPtr(exec).Slot().ToObject();
    }

private:
    TRefCountedObject* ReadSlow(TtvsExecution& exec, TScriptObjRef& keep) const;

    enum TKind : uint8_t { bkExpr, bkVariable, bkFrame, bkVarParam };
    std::unique_ptr<TTypedExpr> FExpr;
    const TDataExpr* FVar = nullptr;
    TKind FKind = bkExpr;
    int32_t FAddr = 0;
};

// arr[i] of a dynamic array: element i of the array object.
class TDynamicArrayExpr final : public TPosDataExpr {
public:
    TDynamicArrayExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> base,
                      std::unique_ptr<TTypedExpr> index, TTypeSymbol* elementType);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 2; }
    TData& GetData(TtvsExecution& exec) const override { return *GetDataPtr(exec).Data; }
    int32_t GetAddr(TtvsExecution& exec) const override { return GetDataPtr(exec).Addr; }
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;
    bool IsWritable() const override { return true; }

    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    double EvalAsFloat(TtvsExecution& exec) const override;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

    void AssignValue(TtvsExecution& exec, const Variant& value) const override;
    void AssignValueAsInteger(TtvsExecution& exec, int64_t value) const override;
    void AssignValueAsBoolean(TtvsExecution& exec, bool value) const override;
    void AssignValueAsFloat(TtvsExecution& exec, double value) const override;
    void AssignValueAsString(TtvsExecution& exec, const UnicodeString& value) const override;
    void AssignValueAsScriptObj(TtvsExecution& exec, TRefCountedObject* value) const override;
    void AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const override;

    TTypedExpr* Base() const { return FBase.Expr(); }
    std::unique_ptr<TTypedExpr> ExtractBase() { return std::move(FBase.Owned()); }
    std::unique_ptr<TTypedExpr> ExtractIndex() { return std::move(FIndex); }

private:
    // The element's first slot; holds the array in keep when it must.
    [[gnu::always_inline]] inline Variant& Element(TtvsExecution& exec,
                                                   TScriptObjRef& keep) const;
    // The element of an array in a plain variable (no reference needed).
    [[gnu::always_inline]] inline const Variant& PlainElement(TtvsExecution& exec) const;

    TArrayBase FBase;
    std::unique_ptr<TTypedExpr> FIndex;
    TIntOperand FIndexOp;
    int32_t FElementSize;
};

// a[i] := v on a dynamic array, as a statement: the array and the index
// first, then the value; the index is checked again after the value, whose
// evaluation may have resized the array.
class TDynamicArraySetExpr final : public TTypedExpr {
public:
    TDynamicArraySetExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> base,
                         std::unique_ptr<TTypedExpr> index, std::unique_ptr<TTypedExpr> value,
                         int32_t elementSize);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 3; }
    TScriptPos GetScriptPos() const override { return FScriptPos; }
    Variant Eval(TtvsExecution& exec) const override;
    void EvalNoResult(TtvsExecution& exec) const override;

private:
    TScriptPos FScriptPos;
    TArrayBase FBase;
    std::unique_ptr<TTypedExpr> FIndex;
    std::unique_ptr<TTypedExpr> FValue;
    TIntOperand FIndexOp;
    int32_t FElementSize;
    // A constant value changes nothing: the target needs no second look.
    bool FConstantValue;
    // Which typed store the value takes (by the element type).
    enum TKind : uint8_t { vkVariant, vkInteger, vkFloat, vkBoolean, vkString } FKind = vkVariant;

public:
    void SetValueKind(TKind kind) { FKind = kind; }
    static TKind KindOf(const TtvsProgram& prog, TTypeSymbol* typ);
};

// An element of an "array of const" parameter: its slot holds the elements.
class TOpenArrayExpr final : public TPosDataExpr {
public:
    TOpenArrayExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> base,
                   std::unique_ptr<TTypedExpr> index, TTypeSymbol* elementType);
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 2; }
    TData& GetData(TtvsExecution& exec) const override { return *GetDataPtr(exec).Data; }
    int32_t GetAddr(TtvsExecution& exec) const override { return GetDataPtr(exec).Addr; }
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;
    bool IsWritable() const override { return false; }

private:
    std::unique_ptr<TDataExpr> FBase;
    std::unique_ptr<TTypedExpr> FIndex;
};

// The elements of an "array of const" argument, copied for the call: an
// array constant or a static array.
class TOpenArrayArgExpr final : public TTypedExpr {
public:
    TOpenArrayArgExpr(TTypeSymbol* openType, std::unique_ptr<TDataExpr> source, int32_t count);
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 1; }
    TScriptPos GetScriptPos() const override { return FSource->GetScriptPos(); }
    Variant Eval(TtvsExecution& exec) const override;

private:
    std::unique_ptr<TDataExpr> FSource;
    int32_t FCount;
};

// The elements an "array of const" value holds, wherever it is (a
// parameter or an argument). Nil for any other node.
// holder receives the elements when they must be copied.
const TData* OpenArrayElements(TtvsExecution& exec, const TTypedExpr& expr, TData& holder);

// r.f: the record's address + the field's offset.
class TRecordExpr final : public TPosDataExpr {
public:
    TRecordExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> record, TTypeSymbol* fieldType,
                int32_t offset);
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 1; }
    TData& GetData(TtvsExecution& exec) const override { return FRecord->GetData(exec); }
    int32_t GetAddr(TtvsExecution& exec) const override;
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;
    bool IsWritable() const override { return FRecord->IsWritable(); }
    bool IsConstant() const override { return FRecord->IsConstant(); }
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;
    TDataExpr* Record() const { return FRecord.get(); }
    int32_t Offset() const { return FOffset; }

private:
    std::unique_ptr<TDataExpr> FRecord;
    int32_t FOffset;
};

// Length (delta 0) and High (delta -1) of a dynamic array.
class TArrayLengthExpr : public TUnaryOpIntExpr {
public:
    TArrayLengthExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> array, int64_t delta);
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    bool IsConstant() const override { return false; }
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }

protected:
    int64_t FDelta;
};

// The same for an "array of const" value.
class TOpenArrayLengthExpr final : public TArrayLengthExpr {
public:
    using TArrayLengthExpr::TArrayLengthExpr;
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
};

// [a, b, c]: a static array of its own type, materialised into a slot area
// of the frame each time it is used, so that nothing of a run is kept in
// the tree. Elements are added while the compiler reads the list.
class TArrayConstantExpr final : public TPosDataExpr {
public:
    TArrayConstantExpr(TtvsProgram& prog, const TScriptPos& pos);
    ~TArrayConstantExpr() override;

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return static_cast<int>(FElements.size()); }
    TData& GetData(TtvsExecution& exec) const override;
    int32_t GetAddr(TtvsExecution& exec) const override;
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;
    Variant Eval(TtvsExecution& exec) const override;
    bool IsWritable() const override { return false; }
    bool IsConstant() const override;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;

    // Widens the element type as the list is read (Integer then Float is
    // Float, any other mix Variant).
    void AddElement(TtvsProgram& prog, std::unique_ptr<TTypedExpr> element);
    int ElementCount() const { return static_cast<int>(FElements.size()); }
    TTypedExpr* Element(int i) const { return FElements[static_cast<size_t>(i)].get(); }
    TTypeSymbol* ElementType() const { return FArrayType->Typ(); }
    // Converts Integer elements of a Float list and reserves the frame
    // slots; answers the first element that does not fit the element type
    // (-1 when all do).
    int Finalize(TtvsProgram& prog);
    // The element type a target asks for, when it accepts the current one.
    void Retype(TtvsProgram& prog, TTypeSymbol* elementType);
    // Evaluates the elements into data (one element after the other).
    void EvalElements(TtvsExecution& exec, TData& data) const;
    // Hands element i to f and keeps what f gives back in its place.
    template <class F> void RewriteElement(int i, F&& f)
    {
        auto& element = FElements[static_cast<size_t>(i)];
        element = f(std::move(element));
    }
    // Once the elements were rewritten into values of elementType.
    void SetElementType(TtvsProgram& prog, TTypeSymbol* elementType);

private:
    void ConvertIntegersToFloat(TtvsProgram& prog);

    std::vector<std::unique_ptr<TTypedExpr>> FElements;
    std::unique_ptr<TStaticArraySymbol> FArrayType;
    int32_t FFrameAddr = -1;
    int32_t FFrameSlots = 0;
    int32_t FElementSize = 1;
};

// [a, b, c] where a dynamic array is wanted (an argument, an element or a
// nested constant): a new array holding the elements, made at every
// evaluation, so that no two calls or runs share it.
class TArrayConstantToDynamicExpr final : public TTypedExpr {
public:
    TArrayConstantToDynamicExpr(TTypeSymbol* dynamicType,
                                std::unique_ptr<TArrayConstantExpr> constant);
    TExprBase* GetSubExpr(int /*index*/) const override { return FConstant.get(); }
    int GetSubExprCount() const override { return 1; }
    TScriptPos GetScriptPos() const override { return FConstant->GetScriptPos(); }
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

private:
    TRefPtr<TScriptDynamicArray> Make(TtvsExecution& exec) const;

    std::unique_ptr<TArrayConstantExpr> FConstant;
    TDynamicArraySymbol* FArrayType;
};

// new T[n1, n2, ...]: a dynamic array per dimension, filled with the arrays
// of the next one.
class TNewArrayExpr final : public TArrayTypedExpr {
public:
    TNewArrayExpr(const TScriptPos& pos, std::vector<std::unique_ptr<TTypedExpr>> lengths,
                  std::vector<TDynamicArraySymbol*> types);
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return static_cast<int>(FLengths.size()); }
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

private:
    TRefPtr<TScriptDynamicArray> Make(TtvsExecution& exec, size_t dim) const;

    std::vector<std::unique_ptr<TTypedExpr>> FLengths;
    std::vector<TDynamicArraySymbol*> FTypes;
};

// ---------------------------------------------------------------------------
// Pseudo-methods
// ---------------------------------------------------------------------------

// Base of the pseudo-methods that are statements (they have no type).
class TArrayPseudoMethodExpr : public TTypedExpr {
public:
    TArrayPseudoMethodExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array);
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 1 + static_cast<int>(FArgs.size()); }
    TScriptPos GetScriptPos() const override { return FScriptPos; }
    Variant Eval(TtvsExecution& exec) const override;
    void EvalNoResult(TtvsExecution& exec) const override;

protected:
    virtual void Run(TtvsExecution& exec, TScriptDynamicArray& array) const = 0;
    void CheckIndex(TtvsExecution& exec, int64_t index, int64_t length) const;
    // Stores value into element index (a single slot or a copy of slots).
    void StoreValue(TtvsExecution& exec, TScriptDynamicArray& array, int64_t index,
                    const Variant& single, const TData* data) const;
    // Evaluates the value argument before the array changes.
    void EvalValue(TtvsExecution& exec, const TTypedExpr& value, int32_t elementSize,
                   Variant& single, TData& data) const;

    TScriptPos FScriptPos;
    std::unique_ptr<TTypedExpr> FArray;
    std::vector<std::unique_ptr<TTypedExpr>> FArgs;
};

class TArraySetLengthExpr final : public TArrayPseudoMethodExpr {
public:
    TArraySetLengthExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                        std::unique_ptr<TTypedExpr> length);

protected:
    void Run(TtvsExecution& exec, TScriptDynamicArray& array) const override;
};

class TArrayAddExpr final : public TArrayPseudoMethodExpr {
public:
    TArrayAddExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                  std::unique_ptr<TTypedExpr> value);

protected:
    void Run(TtvsExecution& exec, TScriptDynamicArray& array) const override;
};

class TArrayInsertExpr final : public TArrayPseudoMethodExpr {
public:
    TArrayInsertExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                     std::unique_ptr<TTypedExpr> index, std::unique_ptr<TTypedExpr> value);

protected:
    void Run(TtvsExecution& exec, TScriptDynamicArray& array) const override;
};

class TArrayDeleteExpr final : public TArrayPseudoMethodExpr {
public:
    // count may be nil (one element).
    TArrayDeleteExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                     std::unique_ptr<TTypedExpr> index, std::unique_ptr<TTypedExpr> count);

protected:
    void Run(TtvsExecution& exec, TScriptDynamicArray& array) const override;
};

class TArraySwapExpr final : public TArrayPseudoMethodExpr {
public:
    TArraySwapExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                   std::unique_ptr<TTypedExpr> i, std::unique_ptr<TTypedExpr> j);

protected:
    void Run(TtvsExecution& exec, TScriptDynamicArray& array) const override;
};

class TArrayReverseExpr final : public TArrayPseudoMethodExpr {
public:
    using TArrayPseudoMethodExpr::TArrayPseudoMethodExpr;

protected:
    void Run(TtvsExecution& exec, TScriptDynamicArray& array) const override;
};

// a.Copy(index, count): a new array of the same type.
class TArrayCopyExpr final : public TArrayTypedExpr {
public:
    TArrayCopyExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> array,
                   std::unique_ptr<TTypedExpr> index, std::unique_ptr<TTypedExpr> count);
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 3; }
    Variant Eval(TtvsExecution& exec) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

private:
    std::unique_ptr<TTypedExpr> FArray;
    std::unique_ptr<TTypedExpr> FIndex;
    std::unique_ptr<TTypedExpr> FCount;
};

// a.IndexOf(v, start): -1 when no element equals v.
class TArrayIndexOfExpr final : public TArrayTypedExpr {
public:
    TArrayIndexOfExpr(TTypeSymbol* integerType, const TScriptPos& pos,
                      std::unique_ptr<TTypedExpr> array, std::unique_ptr<TTypedExpr> value,
                      std::unique_ptr<TTypedExpr> start);
    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 3; }
    Variant Eval(TtvsExecution& exec) const override { return Variant(EvalAsInteger(exec)); }
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    double EvalAsFloat(TtvsExecution& exec) const override
    {
        return static_cast<double>(EvalAsInteger(exec));
    }

private:
    std::unique_ptr<TTypedExpr> FArray;
    std::unique_ptr<TTypedExpr> FValue;
    std::unique_ptr<TTypedExpr> FStart;
};

// True for the statement nodes of this unit (stores and pseudo-methods).
bool IsArrayStatementExpr(const TTypedExpr& expr);

// ---------------------------------------------------------------------------
// Assignments of whole values
// ---------------------------------------------------------------------------

// Does a value of the type hold a dynamic array (itself, or in a field or
// an element)?
bool HoldsDynamicArray(const TTypeSymbol* typ);
// Gives every dynamic array held in the value at addr a copy of its own.
void RenewDynamicArrays(const TTypeSymbol* typ, TData& data, int32_t addr);

// A named constant that holds dynamic arrays, as its uses see it: a copy
// in the frame with arrays of its own, made at each use, so that no run can
// change what every run of the program shares.
class TConstCopyExpr final : public TPosDataExpr {
public:
    TConstCopyExpr(TtvsProgram& prog, const TScriptPos& pos, std::unique_ptr<TDataExpr> constant);
    TExprBase* GetSubExpr(int /*index*/) const override { return FConstant.get(); }
    int GetSubExprCount() const override { return 1; }
    TData& GetData(TtvsExecution& exec) const override { return *GetDataPtr(exec).Data; }
    int32_t GetAddr(TtvsExecution& exec) const override { return GetDataPtr(exec).Addr; }
    TDataPtr GetDataPtr(TtvsExecution& exec) const override;
    bool IsWritable() const override { return false; }

private:
    std::unique_ptr<TDataExpr> FConstant;
    int32_t FFrameAddr;
};

// left := right for records and static arrays: the slots are copied. A
// constant's arrays belong to every run of the program, so each store of
// one gets copies of them.
class TAssignDataExpr : public TAssignExpr {
public:
    TAssignDataExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> left,
                    std::unique_ptr<TTypedExpr> right);
    void EvalNoResult(TtvsExecution& exec) const override;
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }

private:
    bool FRenewArrays;
};

// arr := [a, b, c]: a dynamic array gets the elements as its new content
// (made when the variable holds none), a static array a copy of them.
class TAssignArrayConstantExpr final : public TAssignExpr {
public:
    using TAssignExpr::TAssignExpr;
    void EvalNoResult(TtvsExecution& exec) const override;
    TExprBase* Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/) override { return this; }
};
