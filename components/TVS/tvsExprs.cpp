/*
 * Implements the shared behaviour of the expression tree: node memory metering and shared-node
 * deletion, the default typed evaluations and assignments that all go through Eval and
 * AssignValue, and the error raising that attaches position and call stack. On top of that it
 * builds statement blocks, storage locations (TDataExpr), and the operator families that fold
 * themselves into unified constants when their operands are constant. It also supplies the
 * contract clauses that raise assertion failures with the routine's name, and the single handler
 * that every unimplemented external routine reports through. Optimisation runs with an execution,
 * so constant folding evaluates nodes exactly as a run would.
 */
#include "tvsExprs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <random>
#include <typeinfo>

#include "tvsCoreExprs.h"
#include "tvsGuardian.h"
#include "tvsProgramSize.h"
#include "tvsXPlatform.h"

namespace {

// Used only by TTypeReferenceExpr::Eval; the %s receives the node's demangled class name.
constexpr char16_t TypeReferenceEvaluatedMsg[] = u"Type reference cannot be evaluated (%s)";

// The conversion a typed default evaluation makes, with the cast error
// turned into the script engine's own, which names what failed.
template <class F> auto ConvertVariant(const Variant& value, const char16_t* target, F convert)
{
    try {
        // Any exception other than EVariantTypeCastError passes through unchanged, e.g. a
        // memory-limit error raised while converting.
        return convert(value);
    } catch (const EVariantTypeCastError& e) {
        // For a string variant converted to Integer, the message names the variant's type, then
        // "Integer", then the class of the cast error that was caught.
        throw EtvsVariantTypeCastError(
            FormatText(VariantCastFailedMsg, {VarTypeName(value.Type()), target, e.ClassName()}));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TExprBase

TExprBase::TExprBase()
{
    // Nodes made while no meter is current (outside a metered compilation) are never counted, and
    // FMetered stays false so their destruction releases nothing.
    if (TtvsMemoryMeter* meter = TtvsMemoryMeter::Current()) {
        meter->Reserve(static_cast<int64_t>(BytesPerNode));
        // Remembered so that the destructor releases only what this constructor reserved.
        FMetered = true;
    }
}

TExprBase::~TExprBase()
{
    // The release goes to the meter current when the node dies, and only if construction reserved
    // bytes.
    if (FMetered) {
        if (TtvsMemoryMeter* meter = TtvsMemoryMeter::Current())
            meter->Release(static_cast<int64_t>(BytesPerNode));
    }
}

void TExprBase::operator delete(TExprBase* expr, std::destroying_delete_t)
{
    // A shared node is neither destroyed nor freed here; its constant list clears the flag first
    // and then deletes it for real.
    if (expr->FShared)
        return;
    // The most derived object starts where the allocation does.
    void* block = dynamic_cast<void*>(expr);
    // The address must be taken before this call, since dynamic_cast needs the object's dynamic
    // type, which destruction ends; the virtual destructor tears down the whole derived object.
    expr->~TExprBase();
    ::operator delete(block);
}

// Leaf nodes have no children; nodes with children override this together with GetSubExprCount.
TExprBase* TExprBase::GetSubExpr(int /*index*/) const
{
    return nullptr;
}

int TExprBase::GetSubExprCount() const
{
    return 0;
}

std::u16string TExprBase::ScriptLocation(const TtvsProgram* prog) const
{
    std::u16string text;
    // The main program's Func is nil, so its location is only the position text.
    if (prog != nullptr && prog->Func() != nullptr)
        text = prog->Func()->QualifiedName();
    return text + PositionText(GetScriptPos());
}

// ---------------------------------------------------------------------------
// TProgramExpr

int64_t TProgramExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const Variant value = Eval(exec);
    // Each typed default evaluates once through Eval and converts the Variant; a node that
    // overrides only Eval gets all typed evaluations from it.
    return ConvertVariant(value, u"Integer", [](const Variant& v) { return v.ToInteger(); });
}

bool TProgramExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    const Variant value = Eval(exec);
    return ConvertVariant(value, u"Boolean", [](const Variant& v) { return v.ToBoolean(); });
}

double TProgramExpr::EvalAsFloat(TtvsExecution& exec) const
{
    const Variant value = Eval(exec);
    return ConvertVariant(value, u"Float", [](const Variant& v) { return v.ToFloat(); });
}

void TProgramExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    const Variant value = Eval(exec);
    // The same conversion as the numeric cases, so a failing cast reports "String" as the target.
    result = ConvertVariant(value, u"String", [](const Variant& v) { return v.ToString(); });
}

void TProgramExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    result = Eval(exec);
}

void TProgramExpr::EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const
{
    const Variant value = Eval(exec);
    // Unlike the other typed evaluations, this conversion is not wrapped, so its cast errors keep
    // their own form.
    result = value.ToObject();
}

void TProgramExpr::AssignValue(TtvsExecution& exec, const Variant& /*value*/) const
{
    // Every typed assignment below ends here, so a node that cannot be written reports the same
    // error whichever form the caller used.
    RaiseScriptError(exec, FormatText(CannotAssignToMsg, {ClassName()}));
}

void TProgramExpr::AssignValueAsInteger(TtvsExecution& exec, int64_t value) const
{
    // Boxing into a Variant lets a writable node override only AssignValue and still accept every
    // typed assignment.
    AssignValue(exec, Variant(value));
}

void TProgramExpr::AssignValueAsBoolean(TtvsExecution& exec, bool value) const
{
    AssignValue(exec, Variant(value));
}

void TProgramExpr::AssignValueAsFloat(TtvsExecution& exec, double value) const
{
    AssignValue(exec, Variant(value));
}

void TProgramExpr::AssignValueAsString(TtvsExecution& exec, const UnicodeString& value) const
{
    AssignValue(exec, Variant(value));
}

void TProgramExpr::AssignValueAsScriptObj(TtvsExecution& exec, TRefCountedObject* value) const
{
    AssignValue(exec, Variant(value));
}

TExprBase* TProgramExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    // Returning this tells OptimizeExpr the node is kept as it is.
    return this;
}

void TProgramExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The value is built and then dropped; nodes that can run without building one override this.
    Eval(exec);
}

std::u16string TProgramExpr::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // On failure (status not 0) the mangled name is shown instead; free(nullptr) is harmless when
    // demangling returned nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const char* name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::u16string result;
    for (const char* p = name; *p != 0; ++p)
        result += static_cast<char16_t>(static_cast<unsigned char>(*p));
    std::free(demangled);
    return result;
}

void TProgramExpr::RaiseScriptError(TtvsExecution& exec, std::u16string message) const
{
    RaiseScriptError(exec, EScriptError(std::move(message)));
}

void TProgramExpr::RaiseScriptError(TtvsExecution& exec) const
{
    try {
        // Rethrows the exception being handled; with none active, a bare throw calls
        // std::terminate, hence the rule to call this only inside a catch.
        throw;
    } catch (const EScriptMemoryLimit&) {
        // The run as a whole ends; no script may take it for its own error.
        throw;
    } catch (const Exception& e) {
        // The host exception's message and class name are kept, but it now carries this node's
        // position and the script call stack; exceptions not derived from Exception match no
        // handler here and leave unchanged.
        EScriptError error(e.Message());
        error.SetRawClassName(e.ClassName());
        RaiseScriptError(exec, std::move(error));
    }
}

void TProgramExpr::RaiseUpperExceeded(TtvsExecution& exec, int64_t index) const
{
    RaiseScriptError(exec, EScriptOutOfBounds(FormatText(UpperBoundExceededMsg, {index})));
}

void TProgramExpr::RaiseLowerExceeded(TtvsExecution& exec, int64_t index) const
{
    RaiseScriptError(exec, EScriptOutOfBounds(FormatText(LowerBoundExceededMsg, {index})));
}

namespace {

// Optimize under the compile-error rule: whatever goes wrong becomes a
// compile exception at the compiler's position.
template <class T>
std::unique_ptr<T> OptimizeChecked(std::unique_ptr<T> expr, TtvsProgram& prog, TtvsExecution& exec,
                                   const TScriptPos& pos)
{
    try {
        // The node in expr may be replaced, or freed when its optimised form is not of kind T.
        OptimizeExpr(expr, prog, exec, pos);
    } catch (const ECompileException&) {
        // A compile exception already carries its own position, which must not be overwritten with
        // pos.
        throw;
    } catch (const EScriptMemoryLimit&) {
        // Not the expression's fault: the compilation as a whole is too big.
        throw;
    } catch (const Exception& e) {
        // Any other host exception becomes a compile error at the compiler's position, keeping
        // only its message.
        throw ECompileException(pos, e.Message());
    }
    return expr;
}

} // namespace

std::unique_ptr<TTypedExpr> TProgramExpr::OptimizeToTypedExpr(std::unique_ptr<TTypedExpr> expr,
                                                              TtvsProgram& prog,
                                                              TtvsExecution& exec,
                                                              const TScriptPos& pos)
{
    return OptimizeChecked(std::move(expr), prog, exec, pos);
}

std::unique_ptr<TNoResultExpr>
TNoResultExpr::OptimizeToNoResultExpr(std::unique_ptr<TNoResultExpr> expr, TtvsProgram& prog,
                                      TtvsExecution& exec, const TScriptPos& pos)
{
    return OptimizeChecked(std::move(expr), prog, exec, pos);
}

// ---------------------------------------------------------------------------
// TTypedExpr

TTypeSymbol* TTypedExpr::GetBaseType() const
{
    // A node without a type has no base type either.
    return FTyp != nullptr ? FTyp->BaseType() : nullptr;
}

void TTypedExpr::CheckScriptObject(TtvsExecution& exec, const TRefCountedObject* obj) const
{
    // FIXME: destroyed objects ("Object already destroyed") are recognised
    // once script objects carry their destroyed state.
    if (obj == nullptr)
        RaiseScriptError(exec, std::u16string(ObjectNotInstantiatedMsg));
}

void TTypedExpr::CheckInterface(TtvsExecution& exec, const TRefCountedObject* intf) const
{
    if (intf == nullptr)
        RaiseScriptError(exec, std::u16string(InterfaceIsNilMsg));
}

bool TTypedExpr::IsOfType(TTypeSymbol* typ) const
{
    return ExprIsOfType(this, typ);
}

bool ExprIsOfType(const TTypedExpr* expr, TTypeSymbol* typ)
{
    // False when any of the three is missing, so callers need no nil checks of their own.
    return expr != nullptr && expr->Typ() != nullptr && typ != nullptr
           && expr->Typ()->IsOfType(typ);
}

// ---------------------------------------------------------------------------
// Statements

Variant TNoResultExpr::Eval(TtvsExecution& exec) const
{
    EvalNoResult(exec);
    // Statements yield the empty Variant when evaluated as expressions.
    return Variant();
}

TExprBase* TBlockExprBase::GetSubExpr(int index) const
{
    // No bounds check: index must be below StatementCount; a slot emptied by TakeStatement answers
    // nil.
    return FStatements[static_cast<size_t>(index)].get();
}

void TBlockExprBase::AddStatement(std::unique_ptr<TNoResultExpr> statement)
{
    FStatements.push_back(std::move(statement));
}

std::unique_ptr<TNoResultExpr> TBlockExprBase::ExtractStatement(int index)
{
    // Erasing shifts every later statement down by one, so indexes taken before this call are off
    // by one after it.
    auto pos = FStatements.begin() + index;
    std::unique_ptr<TNoResultExpr> statement = std::move(*pos);
    FStatements.erase(pos);
    return statement;
}

std::unique_ptr<TNoResultExpr> TBlockExprBase::TakeStatement(int index)
{
    // Leaves a nil in place so that the other indexes stay valid while a pass takes several
    // statements out.
    return std::move(FStatements[static_cast<size_t>(index)]);
}

void TBlockExprBase::RemoveTakenStatements()
{
    // One pass removes every hole, instead of one erase per taken statement with its shift of the
    // tail.
    std::erase(FStatements, nullptr);
}

void TBlockExprBase::TakeStatementsFrom(TBlockExprBase& other)
{
    // With this block empty the vectors are just swapped, an O(1) move; other receives the empty
    // vector.
    if (FStatements.empty()) {
        FStatements.swap(other.FStatements);
        return;
    }
    // One reservation covers the whole append, so it never reallocates more than once.
    FStatements.reserve(FStatements.size() + other.FStatements.size());
    for (auto& statement : other.FStatements)
        FStatements.push_back(std::move(statement));
    // The moved-from slots are nil; clearing removes them so that other ends empty as in the swap
    // case.
    other.FStatements.clear();
}

void TBlockExprBase::ReplaceStatement(int index, std::unique_ptr<TNoResultExpr> statement)
{
    // The statement replaced is freed here, unless it is a shared node.
    FStatements[static_cast<size_t>(index)] = std::move(statement);
}

void TBlockInitExpr::EvalNoResult(TtvsExecution& exec) const
{
    // No StatementStep runs between these statements, so a stop request is not noticed inside the
    // block.
    for (const auto& statement : FStatements)
        statement->EvalNoResult(exec);
}

TNoResultWrapperExpr::TNoResultWrapperExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> expr)
    : TNoResultExpr(pos)
    , FExpr(std::move(expr))
{}

TExprBase* TNoResultWrapperExpr::GetSubExpr(int /*index*/) const
{
    // There is one child, so every index answers the wrapped node.
    return FExpr.get();
}

bool TNoResultWrapperExpr::IsConstant() const
{
    return FExpr->IsConstant();
}

void TNoResultWrapperExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The wrapped node's own EvalNoResult is used, so a call whose result is dropped need not
    // build a Variant.
    FExpr->EvalNoResult(exec);
}

Variant TTypeReferenceExpr::Eval(TtvsExecution& exec) const
{
    // The compiler never lets a type name be evaluated; should it ever
    // happen, the run ends with an error instead of a made-up value.
    RaiseScriptError(exec, FormatText(TypeReferenceEvaluatedMsg, {ClassName()}));
}

// ---------------------------------------------------------------------------
// TDataExpr

int32_t TDataExpr::GetAddr(TtvsExecution& /*exec*/) const
{
    // The default location is slot 0 of GetData's array; indexed and offset locations override
    // this.
    return 0;
}

TDataExpr::TDataPtr TDataExpr::GetDataPtr(TtvsExecution& exec) const
{
    // Address first: computing it may grow nothing, but the data reference
    // must be the last thing taken.
    const int32_t addr = GetAddr(exec);
    return {&GetData(exec), addr};
}

Variant TDataExpr::Eval(TtvsExecution& exec) const
{
    // Reads one slot only; values of types wider than one slot are copied through AssignData and
    // AssignDataExpr.
    return GetDataPtr(exec).Slot();
}

void TDataExpr::CheckWritable(TtvsExecution& exec) const
{
    // Checked before the location is computed, so a read-only target raises without evaluating its
    // address.
    if (!IsWritable())
        RaiseScriptError(exec, FormatText(CannotAssignToMsg, {ClassName()}));
}

void TDataExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    CheckWritable(exec);
    // Only one slot is written, as in Eval.
    GetDataPtr(exec).Slot() = value;
}

int32_t TDataExpr::TypeSize() const
{
    // With no type set, a location is taken as one slot wide.
    return FTyp != nullptr ? FTyp->Size() : 1;
}

void TDataExpr::AssignData(TtvsExecution& exec, const TData& source, int32_t sourceAddr) const
{
    CheckWritable(exec);
    const TDataPtr target = GetDataPtr(exec);
    // Copies TypeSize slots: for a type of size 3 and sourceAddr 5, source slots 5, 6 and 7 go to
    // Addr, Addr+1 and Addr+2.
    CopyData(source, sourceAddr, *target.Data, target.Addr, TypeSize());
}

void TDataExpr::AssignDataExpr(TtvsExecution& exec, const TDataExpr& source) const
{
    // Copy out first: source and target may be the same array, and taking
    // the target's address may move it.
    const TDataPtr from = source.GetDataPtr(exec);
    // The width copied is this location's type size, not the source's; source must have at least
    // that many slots from its address on.
    TData copy(from.Data->begin() + from.Addr, from.Data->begin() + from.Addr + TypeSize());
    // Writability is checked in AssignData, after the source has already been read.
    AssignData(exec, copy, 0);
}

void TDataExpr::AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const
{
    CheckWritable(exec);
    // Evaluate before taking the slot: the evaluation may grow the stack.
    Variant value;
    // The value is built in a local first, so an exception during evaluation leaves the slot as it
    // was.
    source.EvalAsVariant(exec, value);
    GetDataPtr(exec).Slot() = std::move(value);
}

// ---------------------------------------------------------------------------
// Operator families

TBinaryOpExpr::TBinaryOpExpr(TtvsProgram& /*prog*/, std::unique_ptr<TTypedExpr> left,
                             std::unique_ptr<TTypedExpr> right)
    : FLeft(std::move(left))
    , FRight(std::move(right))
    , FConstant(FLeft && FRight && FLeft->IsConstant() && FRight->IsConstant())
{}

TExprBase* TBinaryOpExpr::GetSubExpr(int index) const
{
    // Any index other than 0 answers the right operand.
    return index == 0 ? FLeft.get() : FRight.get();
}

bool TBinaryOpExpr::IsConstant() const
{
    // The flag is fixed at construction and changes only through SetLeft.
    return FConstant;
}

TVariantBinOpExpr::TVariantBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                                     std::unique_ptr<TTypedExpr> right)
    : TBinaryOpExpr(prog, std::move(left), std::move(right))
{
    // Set after the base constructor, which leaves the type nil.
    FTyp = prog.TypVariant();
}

Variant TVariantBinOpExpr::Eval(TtvsExecution& exec) const
{
    Variant result;
    EvalAsVariant(exec, result);
    return result;
}

TExprBase* TVariantBinOpExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    // Only a node whose both operands are constant is folded; others are kept unchanged.
    if (!IsConstant())
        return this;
    Variant value;
    // Folding runs the operator once with the compiler's execution, as a run would; a failure
    // becomes a compile error through OptimizeChecked.
    EvalAsVariant(exec, value);
    // The caller frees this node, and its operands with it, once the unified constant takes its
    // place.
    return CreateUnifiedConst(prog, FTyp, value);
}

TIntOperand TIntOperand::Of(const TTypedExpr* expr)
{
    TIntOperand operand;
    // A nil operand stays okExpr.
    if (expr == nullptr)
        return operand;
    // Exact type comparison: a subclass of TIntVarExpr or TConstIntExpr is read through its
    // virtual evaluation, because its storage may differ.
    if (typeid(*expr) == typeid(TIntVarExpr)) {
        operand.Kind = okVar;
        // The address is relative to the frame's base pointer, which Read adds at run time.
        operand.Addr = static_cast<const TIntVarExpr*>(expr)->StackAddr();
    } else if (typeid(*expr) == typeid(TConstIntExpr)) {
        operand.Kind = okConst;
        operand.Value = static_cast<const TConstIntExpr*>(expr)->Value();
    }
    return operand;
}

TIntegerBinOpExpr::TIntegerBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                                     std::unique_ptr<TTypedExpr> right)
    : TBinaryOpExpr(prog, std::move(left), std::move(right))
    , FLeftOp(TIntOperand::Of(FLeft.get()))
    , FRightOp(TIntOperand::Of(FRight.get()))
{
    FTyp = prog.TypInteger();
}

TExprBase* TIntegerBinOpExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!IsConstant())
        return this;
    // The folded value goes through EvalAsInteger, so the inline operand reads are used here as
    // well.
    return UnifiedConstInt(prog, FTyp, EvalAsInteger(exec));
}

TStringBinOpExpr::TStringBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                                   std::unique_ptr<TTypedExpr> right)
    : TBinaryOpExpr(prog, std::move(left), std::move(right))
{
    FTyp = prog.TypString();
}

Variant TStringBinOpExpr::Eval(TtvsExecution& exec) const
{
    UnicodeString result;
    EvalAsString(exec, result);
    return Variant(std::move(result));
}

TExprBase* TStringBinOpExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!IsConstant())
        return this;
    UnicodeString value;
    EvalAsString(exec, value);
    // The constant string replaces the whole operator, as in the integer case.
    return UnifiedConstString(prog, FTyp, value);
}

TFloatBinOpExpr::TFloatBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                                 std::unique_ptr<TTypedExpr> right)
    : TBinaryOpExpr(prog, std::move(left), std::move(right))
{
    FTyp = prog.TypFloat();
}

TExprBase* TFloatBinOpExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    // A fully constant operator folds as a whole; otherwise each operand is looked at alone.
    if (IsConstant())
        return UnifiedConstFloat(prog, FTyp, EvalAsFloat(exec));
    // A constant integer operand is turned into the equal float once here
    // instead of at every evaluation.
    for (std::unique_ptr<TTypedExpr>* operand : {&FLeft, &FRight}) {
        TTypedExpr& expr = **operand;
        // E.g. in x * 2 the integer 2 becomes the float constant 2.0, so no integer-to-float
        // conversion runs per evaluation.
        if (expr.IsConstant() && ExprIsOfType(&expr, prog.TypInteger()))
            operand->reset(UnifiedConstFloat(prog, nullptr, expr.EvalAsFloat(exec)));
    }
    return this;
}

TBooleanBinOpExpr::TBooleanBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                                     std::unique_ptr<TTypedExpr> right)
    : TBinaryOpExpr(prog, std::move(left), std::move(right))
{
    FTyp = prog.TypBoolean();
}

TExprBase* TBooleanBinOpExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!IsConstant())
        return this;
    return UnifiedConstBoolean(prog, FTyp, EvalAsBoolean(exec));
}

TUnaryOpExpr::TUnaryOpExpr(TtvsProgram& /*prog*/, std::unique_ptr<TTypedExpr> expr)
    : FExpr(std::move(expr))
{}

TExprBase* TUnaryOpExpr::GetSubExpr(int /*index*/) const
{
    return FExpr.get();
}

bool TUnaryOpExpr::IsConstant() const
{
    // Unlike the binary family, constancy is asked of the operand on every call, not stored.
    return FExpr->IsConstant();
}

TUnaryOpBoolExpr::TUnaryOpBoolExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr)
    : TUnaryOpExpr(prog, std::move(expr))
{
    FTyp = prog.TypBoolean();
}

TUnaryOpIntExpr::TUnaryOpIntExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr)
    : TUnaryOpExpr(prog, std::move(expr))
    , FOperandOp(TIntOperand::Of(FExpr.get()))
{
    FTyp = prog.TypInteger();
}

TExprBase* TUnaryOpIntExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!IsConstant())
        return this;
    // Folds the whole operator into one unified integer constant.
    return UnifiedConstInt(prog, FTyp, EvalAsInteger(exec));
}

TUnaryOpFloatExpr::TUnaryOpFloatExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr)
    : TUnaryOpExpr(prog, std::move(expr))
{
    FTyp = prog.TypFloat();
}

TExprBase* TUnaryOpFloatExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!IsConstant())
        return this;
    // The same folding as the integer case, through EvalAsFloat.
    return UnifiedConstFloat(prog, FTyp, EvalAsFloat(exec));
}

TUnaryOpStringExpr::TUnaryOpStringExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr)
    : TUnaryOpExpr(prog, std::move(expr))
{
    FTyp = prog.TypString();
}

Variant TUnaryOpStringExpr::Eval(TtvsExecution& exec) const
{
    UnicodeString result;
    EvalAsString(exec, result);
    return Variant(std::move(result));
}

TUnaryOpVariantExpr::TUnaryOpVariantExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr)
    : TUnaryOpExpr(prog, std::move(expr))
{
    FTyp = prog.TypVariant();
}

Variant TUnaryOpVariantExpr::Eval(TtvsExecution& exec) const
{
    Variant result;
    EvalAsVariant(exec, result);
    return result;
}

void TTypedExprList::SetDefaultExpected(std::unique_ptr<TParamSymbol> param)
{
    FDefaultExpected = std::move(param);
}

TParamSymbol* TTypedExprList::ExpectedParam() const
{
    // With a table of 3 parameters and 1 argument so far, the next expected is parameter 1; once
    // all 3 are given, or with no table, the default expected is answered, which may be nil.
    if (FTable != nullptr && FTable->Count() > Count())
        return FTable->Param(Count());
    return FDefaultExpected.get();
}

// ---------------------------------------------------------------------------
// Contracts

TSourceCondition::TSourceCondition(const TScriptPos& pos, std::unique_ptr<TTypedExpr> test,
                                   std::unique_ptr<TTypedExpr> message)
    : FScriptPos(pos)
    , FTest(std::move(test))
    , FMessage(std::move(message))
{}

TSourceCondition::~TSourceCondition() = default;

TSourceConditions::~TSourceConditions() = default;

void TSourceConditions::AddCondition(std::unique_ptr<TSourceCondition> condition)
{
    FConditions.push_back(std::move(condition));
}

const TSourceCondition* TSourceConditions::Test(TtvsExecution& exec) const
{
    // Clauses are tried in order and evaluation stops at the first that fails, so later tests are
    // not evaluated.
    for (const auto& condition : FConditions)
        if (!condition->Test()->EvalAsBoolean(exec))
            return condition.get();
    return nullptr;
}

void TSourceConditions::EvalNoResult(TtvsExecution& exec) const
{
    // FProc must be a routine body here, since its Func is dereferenced to name it in the message.
    if (const TSourceCondition* failed = Test(exec))
        RaiseConditionFailed(exec, *FProc.Func(), *failed->Message(), failed->ScriptPos());
}

void TSourceConditions::RaiseFailed(TtvsExecution& exec, std::u16string_view format,
                                    const TFuncSymbol& func, const TTypedExpr& message,
                                    const TScriptPos& pos)
{
    UnicodeString text;
    // The message expression is evaluated only once a clause has failed.
    message.EvalAsString(exec, text);
    exec.RaiseAssertionFailed(
        FormatText(format, {func.QualifiedName(), PositionText(pos), text.ToU16String()}), pos);
}

void TSourcePreConditions::RaiseConditionFailed(TtvsExecution& exec, const TFuncSymbol& func,
                                                const TTypedExpr& message,
                                                const TScriptPos& pos) const
{
    // The pre- and post-condition classes differ only in the format they pass.
    RaiseFailed(exec, PreConditionFailedMsg, func, message, pos);
}

void TSourcePostConditions::RaiseConditionFailed(TtvsExecution& exec, const TFuncSymbol& func,
                                                 const TTypedExpr& message,
                                                 const TScriptPos& pos) const
{
    RaiseFailed(exec, PostConditionFailedMsg, func, message, pos);
}

// ---------------------------------------------------------------------------
// External routines

void TExternalFuncHandler::Call(TtvsExecution& exec, const TExprBase* callExpr) const
{
    const TtvsExprLocationArray stack = exec.GetCallStack();
    std::u16string from;
    // The innermost call decides the location; with an empty stack the text stays empty.
    if (!stack.empty() && stack.front().Expr != nullptr)
        from = stack.front().Expr->ScriptLocation(stack.front().Prog);
    // The location starts with the routine's name inside a routine, with
    // the position text's blank in the main program.
    if (!from.empty() && from.front() != u' ')
        from.insert(0, 1, u' ');
    // The routine is taken from the innermost call, or from callExpr when that call records none;
    // with neither the name is empty.
    const TFuncSymbol* func = !stack.empty() ? stack.front().Func : nullptr;
    if (func == nullptr && callExpr != nullptr)
        func = callExpr->CalledFuncSymbol();
    // Every call ends here with an exception; an external routine without a host implementation
    // never returns a value.
    throw EtvsExternalFuncHandler(
        FormatText(UnhandledExternalCallMsg, {func != nullptr ? func->Name() : u"", from}));
}

const std::shared_ptr<IExecutable>& TExternalFuncHandler::Shared()
{
    // A function-local static is built once, even with concurrent first calls, and is shared by
    // every external routine.
    static const std::shared_ptr<IExecutable> handler = std::make_shared<TExternalFuncHandler>();
    return handler;
}
