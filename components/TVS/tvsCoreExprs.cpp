/*
 * Implements the run-time nodes of the expression tree: constants, local and outer variables,
 * assignments, the integer, float, string, boolean and variant operators, and print. Constants of
 * the four basic types go through the root table's unified list, so equal values of the same node
 * class and type share one node. Variable nodes read and write stack slots at the frame base plus
 * their offset. Wherever an assignment runs a sub-expression, the stack slot is fetched only after
 * that evaluation, because evaluation can grow the stack. The Optimize methods rewrite general
 * assignment and multiplication nodes into narrower ones (increment, append, fused modulo, bitwise
 * self-operations, squares) by moving operands out of the original node into the new one.
 */
#include "tvsCoreExprs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "tvsExprs_Calls.h"
#include "tvsGuardian.h"

// ---------------------------------------------------------------------------
// Constants

namespace {

// Number of data slots a constant of the given type needs. A null type, or a size of zero or less,
// counts as one slot, so every constant has at least FData[0].
int32_t SizeOfType(const TTypeSymbol* typ)
{
    return typ != nullptr && typ->Size() > 0 ? typ->Size() : 1;
}

} // namespace

// A single-value constant. Only slot 0 receives the value; a wider type keeps its other slots in
// the state the TData constructor leaves them.
TConstExpr::TConstExpr(TTypeSymbol* typ, const Variant& value)
    : TDataExpr(typ)
    , FData(static_cast<size_t>(SizeOfType(typ)))
{
    FData[0] = value;
}

// A constant copied out of existing data. It takes SizeOfType(typ) slots starting at addr, so a
// three-slot record read at addr 5 copies slots 5, 6 and 7.
TConstExpr::TConstExpr(TTypeSymbol* typ, const TData& data, int32_t addr)
    : TDataExpr(typ)
    , FData(static_cast<size_t>(SizeOfType(typ)))
{
    CopyData(data, addr, FData, 0, SizeOfType(typ));
}

// The same slots are handed out on every execution, because a constant never depends on the stack.
TData& TConstExpr::GetData(TtvsExecution& /*exec*/) const
{
    return FData;
}

void TConstExpr::EvalAsVariant(TtvsExecution& /*exec*/, Variant& result) const
{
    result = FData[0];
}

// Equal only when both have the same slot count and every slot compares equal through SameData.
// Differing sizes fail before any slot is compared.
bool TConstExpr::SameValueAs(const TConstExpr& other) const
{
    return FData.size() == other.FData.size()
           && SameData(FData, 0, other.FData, 0, static_cast<int32_t>(FData.size()));
}

// The typed value is also kept in FValue, so typed reads skip the Variant.
TConstBooleanExpr::TConstBooleanExpr(TTypeSymbol* typ, bool value)
    : TUnifiedConstExpr(typ, Variant(value))
    , FValue(value)
{}

TConstIntExpr::TConstIntExpr(TTypeSymbol* typ, int64_t value)
    : TUnifiedConstExpr(typ, Variant(value))
    , FValue(value)
{}

TConstFloatExpr::TConstFloatExpr(TTypeSymbol* typ, double value)
    : TUnifiedConstExpr(typ, Variant(value))
    , FValue(value)
{}

// The text belongs to the program: its unified-constant list already keeps
// one copy per text, and a process-wide table would keep every text of
// every page ever compiled.
TConstStringExpr::TConstStringExpr(TTypeSymbol* typ, const UnicodeString& value)
    : TUnifiedConstExpr(typ, Variant(value))
    , FValue(FData[0].VString())
{}

namespace {

// The list's order: class, then type identity, then kind, then value. Only
// equality matters to the users; the order just makes lookup a bisection.
int CompareConsts(const TUnifiedConstExpr& a, const TUnifiedConstExpr& b)
{
    // Different node classes are ordered by type_info::before. This guarantees that a match found
    // in the list has the same dynamic class as the probe, which the callers' static_casts rely
    // on.
    const std::type_info& ta = typeid(a);
    const std::type_info& tb = typeid(b);
    if (ta != tb)
        return ta.before(tb) ? -1 : 1;
    // std::less gives a total order on pointers even between unrelated objects, so nodes with
    // different type symbols are never equal.
    if (a.Typ() != b.Typ())
        return std::less<const TTypeSymbol*>()(a.Typ(), b.Typ()) ? -1 : 1;
    const Variant& va = a.Data()[0];
    const Variant& vb = b.Data()[0];
    // Different variant kinds never compare equal, so Integer 1 and Float 1.0 of the same type
    // stay two entries.
    if (va.Type() != vb.Type())
        return va.Type() < vb.Type() ? -1 : 1;
    switch (va.Type()) {
    case varBoolean:
        // false < true, so the difference of the two flags gives -1, 0 or 1 directly.
        return static_cast<int>(va.VBoolean()) - static_cast<int>(vb.VBoolean());
    case varInt64:
        return va.VInt64() < vb.VInt64() ? -1 : va.VInt64() > vb.VInt64() ? 1 : 0;
    case varUString: {
        // Lexicographic by UTF-16 code unit, for example "ab" against "b" gives -1.
        const auto order = va.VString().View() <=> vb.VString().View();
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case varDouble: {
        // Bit patterns keep 0.0 and -0.0 (and NaNs) apart and ordered.
        const double da = va.VDouble();
        const double db = vb.VDouble();
        // Ordinary numbers are settled by these two tests, e.g. 1.5 against 2.0 gives -1. The
        // steps below run only for equal values or when a NaN is involved.
        if (da < db)
            return -1;
        if (da > db)
            return 1;
        // NaNs after every number, whichever side they are on: the order
        // must answer the same both ways round, or a NaN would pass for 0.
        const bool nanA = std::isnan(da);
        const bool nanB = std::isnan(db);
        // NaN against 5.0 gives 1, and 5.0 against NaN gives -1, so swapping the arguments flips
        // the sign as the set requires.
        if (nanA != nanB)
            return nanA ? 1 : -1;
        // -0.0 against 0.0 passes both tests above as equal, and the sign bit puts -0.0 first
        // (-1). Two NaNs are split by sign in the same way.
        if (std::signbit(da) != std::signbit(db))
            return std::signbit(da) ? -1 : 1;
        return 0;
    }
    default:
        // Any relationship other than less or greater, including "not equal" for values that
        // cannot be ordered, is treated as equal here.
        switch (VarCompareValue(va, vb)) {
        case TVariantRelationship::vrLessThan:
            return -1;
        case TVariantRelationship::vrGreaterThan:
            return 1;
        default:
            return 0;
        }
    }
}

} // namespace

TUnifiedConstList::TUnifiedConstList() = default;

// Each stored node was marked shared by Add. The list deletes them itself, and it clears the mark
// first.
TUnifiedConstList::~TUnifiedConstList()
{
    for (TUnifiedConstExpr* expr : FItems) {
        expr->SetSharedNode(false);
        delete expr;
    }
}

// Strict ordering for the set: a before b only when CompareConsts answers negative, so two
// constants comparing 0 occupy one entry.
bool TUnifiedConstList::TLess::operator()(const TUnifiedConstExpr* a,
                                          const TUnifiedConstExpr* b) const
{
    return CompareConsts(*a, *b) < 0;
}

// Takes ownership of a new constant and answers the node the program should use.
TUnifiedConstExpr* TUnifiedConstList::Add(std::unique_ptr<TUnifiedConstExpr> expr)
{
    const auto [pos, added] = FItems.insert(expr.get());
    // An equal constant is already stored: that node is answered, and the unique_ptr frees the new
    // one on return. Two calls of UnifiedConstInt(prog, nullptr, 5) therefore yield the same
    // pointer.
    if (!added)
        return *pos;
    // From here the list owns the node. It is released from the unique_ptr and flagged as shared,
    // since several expressions may point at it.
    expr->SetSharedNode(true);
    return expr.release();
}

// A null type falls back to the program's Boolean. The static_cast holds because CompareConsts
// matches only nodes of the same class; the same goes for the three functions below.
TConstBooleanExpr* UnifiedConstBoolean(TtvsProgram& prog, TTypeSymbol* typ, bool value)
{
    auto expr = std::make_unique<TConstBooleanExpr>(typ ? typ : prog.TypBoolean(), value);
    return static_cast<TConstBooleanExpr*>(prog.Root().UnifiedConstList().Add(std::move(expr)));
}

TConstIntExpr* UnifiedConstInt(TtvsProgram& prog, TTypeSymbol* typ, int64_t value)
{
    auto expr = std::make_unique<TConstIntExpr>(typ ? typ : prog.TypInteger(), value);
    return static_cast<TConstIntExpr*>(prog.Root().UnifiedConstList().Add(std::move(expr)));
}

TConstFloatExpr* UnifiedConstFloat(TtvsProgram& prog, TTypeSymbol* typ, double value)
{
    auto expr = std::make_unique<TConstFloatExpr>(typ ? typ : prog.TypFloat(), value);
    return static_cast<TConstFloatExpr*>(prog.Root().UnifiedConstList().Add(std::move(expr)));
}

TConstStringExpr* UnifiedConstString(TtvsProgram& prog, TTypeSymbol* typ,
                                     const UnicodeString& value)
{
    auto expr = std::make_unique<TConstStringExpr>(typ ? typ : prog.TypString(), value);
    return static_cast<TConstStringExpr*>(prog.Root().UnifiedConstList().Add(std::move(expr)));
}

// Picks a unified node by the type's base type, converting the variant to that kind. For a type
// based on Integer, the value goes through ToInteger before lookup.
TConstExpr* CreateUnifiedConst(TtvsProgram& prog, TTypeSymbol* typ, const Variant& value)
{
    const TTypeSymbol* base = typ != nullptr ? typ->BaseType() : nullptr;
    if (base != nullptr) {
        if (base == prog.TypString())
            return UnifiedConstString(prog, typ, value.ToString());
        if (base == prog.TypInteger())
            return UnifiedConstInt(prog, typ, value.ToInteger());
        if (base == prog.TypBoolean())
            return UnifiedConstBoolean(prog, typ, value.ToBoolean());
        if (base == prog.TypFloat())
            return UnifiedConstFloat(prog, typ, value.ToFloat());
    }
    // A null type, or a base type outside the four basic ones, gets a fresh node that is not in
    // the unified list.
    return new TConstExpr(typ, value);
}

// Builds a constant from stored data. A one-slot type reads just data[addr] and is unified; wider
// types copy their slots into a new, unshared node.
TConstExpr* CreateTypedConst(TtvsProgram& prog, TTypeSymbol* typ, const TData& data, int32_t addr)
{
    if (SizeOfType(typ) == 1)
        return CreateUnifiedConst(prog, typ, data[static_cast<size_t>(addr)]);
    return new TConstExpr(typ, data, addr);
}

// The text is looked up through the execution each time the node is evaluated, not fixed when the
// program was compiled.
Variant TResourceStringExpr::Eval(TtvsExecution& exec) const
{
    return Variant(exec.LocalizeSymbol(*FSymbol));
}

void TResourceStringExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    result = exec.LocalizeSymbol(*FSymbol);
}

// ---------------------------------------------------------------------------
// Variables

Variant& TVarExpr::Slot(TtvsExecution& exec) const
{
    // The slot is found by adding this variable's offset to the current frame's base pointer. The
    // answered reference points into the stack's storage.
    TStack& stack = exec.Stack();
    return stack.Slot(stack.BasePointer() + FStackAddr);
}

// Absolute stack address. It is paired with GetData, which answers the stack's whole data array.
int32_t TVarExpr::GetAddr(TtvsExecution& exec) const
{
    return exec.Stack().BasePointer() + FStackAddr;
}

TData& TVarExpr::GetData(TtvsExecution& exec) const
{
    return exec.Stack().Data();
}

// The source is evaluated into a local Variant, and only then is the slot looked up and the value
// moved in.
void TVarExpr::AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const
{
    // The source may call routines that grow the stack: take the slot after.
    Variant value;
    source.EvalAsVariant(exec, value);
    Slot(exec) = std::move(value);
}

// Same variable means the same node class and the same frame offset. An integer and a float
// variable at offset 3 are therefore different.
bool TVarExpr::SameVarAs(const TExprBase& other) const
{
    if (typeid(other) != typeid(*this))
        return false;
    const auto& var = static_cast<const TVarExpr&>(other);
    return var.FStackAddr == FStackAddr;
}

// The value is converted to an integer before it is stored, so the slot keeps the variable's kind
// whatever variant arrives.
void TIntVarExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    Slot(exec).SetInteger(value.ToInteger());
}

// Reads the slot, adds delta with IntAdd, writes the sum back and answers it. Callers evaluate
// delta before calling, so no evaluation runs while the slot reference is held.
int64_t TIntVarExpr::IncValue(TtvsExecution& exec, int64_t delta) const
{
    Variant& slot = Slot(exec);
    const int64_t value = IntAdd(slot.ToInteger(), delta);
    slot.SetInteger(value);
    return value;
}

void TFloatVarExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    Slot(exec).SetFloat(value.ToFloat());
}

// Stored through ToString, so a number assigned here arrives as its text.
void TStrVarExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    Slot(exec).SetString(value.ToString());
}

// The source is evaluated as a string directly, which skips the Variant round trip of the base
// version. The slot is still taken after the evaluation.
void TStrVarExpr::AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const
{
    UnicodeString value;
    source.EvalAsString(exec, value);
    Slot(exec).SetString(std::move(value));
}

// Extends the string in its stack slot rather than building a new one from old text plus addition.
void TStrVarExpr::Append(TtvsExecution& exec, std::u16string_view text) const
{
    exec.Stack().AppendStringValue(GetAddr(exec), text);
}

// Writes one character into the stored string at index. The stack's answer is passed on unchanged.
bool TStrVarExpr::SetChar(TtvsExecution& exec, int64_t index, char16_t c) const
{
    return exec.Stack().SetStrChar(GetAddr(exec), index, c);
}

void TBoolVarExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    Slot(exec).SetBoolean(value.ToBoolean());
}

// Address of a variable in an enclosing frame, FLevel levels out.
int32_t TVarParentExpr::GetAddr(TtvsExecution& exec) const
{
    // The main program's variables are always there; a routine's are only
    // while it runs, which a routine value may outlive.
    if (FLevel == 0)
        return exec.Stack().GetSavedBp(0) + FStackAddr;
    // Levels above 0 are resolved through OuterFrameAddr, with this node passed along to it.
    return OuterFrameAddr(exec, *this, FLevel, FStackAddr);
}

// Answers a copy of the slot's value.
Variant TVarParentExpr::Eval(TtvsExecution& exec) const
{
    return exec.Stack().Slot(GetAddr(exec));
}

void TVarParentExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    result = exec.Stack().Slot(GetAddr(exec));
}

void TVarParentExpr::AssignValue(TtvsExecution& exec, const Variant& value) const
{
    exec.Stack().Slot(GetAddr(exec)) = value;
}

// Same order as the local version: the value first, then the address and the slot.
void TVarParentExpr::AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const
{
    Variant value;
    source.EvalAsVariant(exec, value);
    exec.Stack().Slot(GetAddr(exec)) = std::move(value);
}

// ---------------------------------------------------------------------------
// Assignments

TAssignExpr::TAssignExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> left,
                         std::unique_ptr<TTypedExpr> right)
    : TNoResultExpr(pos)
    , FLeft(std::move(left))
    , FRight(std::move(right))
    , FIntVarTarget(FLeft != nullptr && typeid(*FLeft) == typeid(TIntVarExpr))
{}

// Index 0 is the target. Any other index answers the source, which can be null for nodes built
// without one.
TExprBase* TAssignExpr::GetSubExpr(int index) const
{
    return index == 0 ? static_cast<TExprBase*>(FLeft.get()) : FRight.get();
}

// For an exact TIntVarExpr target, the call is bound statically to the integer variable's
// AssignExpr instead of going through the virtual one.
void TAssignExpr::EvalNoResult(TtvsExecution& exec) const
{
    if (FIntVarTarget)
        static_cast<const TIntVarExpr&>(*FLeft).AssignExpr(exec, *FRight);
    else
        FLeft->AssignExpr(exec, *FRight);
}

// Answers either this node unchanged, or a narrower node that has taken over this node's operands.
TExprBase* TAssignExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    // A constant source of one of the four basic types is evaluated once here, and its plain value
    // is built into a constant-assignment node. A constant of any other type leaves the node as it
    // is.
    if (FRight->IsConstant()) {
        if (ExprIsOfType(FRight.get(), prog.TypInteger()))
            return new TAssignConstToIntegerVarExpr(FScriptPos, std::move(FLeft),
                                                    FRight->EvalAsInteger(exec));
        if (ExprIsOfType(FRight.get(), prog.TypFloat()))
            return new TAssignConstToFloatVarExpr(FScriptPos, std::move(FLeft),
                                                  FRight->EvalAsFloat(exec));
        if (ExprIsOfType(FRight.get(), prog.TypBoolean()))
            return new TAssignConstToBoolVarExpr(FScriptPos, std::move(FLeft),
                                                 FRight->EvalAsBoolean(exec));
        if (ExprIsOfType(FRight.get(), prog.TypString())) {
            UnicodeString value;
            FRight->EvalAsString(exec, value);
            return new TAssignConstToStringVarExpr(FScriptPos, std::move(FLeft), std::move(value));
        }
        return this;
    }
    // The rewrites below test exact classes with typeid, so subclasses of these variable and
    // operator nodes are not rewritten.
    const std::type_info& leftClass = typeid(*FLeft);
    const std::type_info& rightClass = typeid(*FRight);
    // An integer target first tries the fused modulo and bitwise shapes. When FuseIntVarAssign
    // declines, it answers null and leaves the operands in place.
    if (leftClass == typeid(TIntVarExpr)) {
        if (TExprBase* fused = FuseIntVarAssign())
            return fused;
    }
    if (leftClass == typeid(TIntVarExpr)
        && (rightClass == typeid(TAddIntExpr) || rightClass == typeid(TSubIntExpr))) {
        auto& op = static_cast<TBinaryOpExpr&>(*FRight);
        auto& var = static_cast<TIntVarExpr&>(*FLeft);
        // i := i + x becomes an increment by x, and i := i - x a decrement. The left operand,
        // which reads i, is dropped with the old operator node.
        if (var.SameVarAs(*op.Left())) {
            std::unique_ptr<TIntVarExpr> target(static_cast<TIntVarExpr*>(FLeft.release()));
            if (rightClass == typeid(TAddIntExpr))
                return new TIncIntVarExpr(FScriptPos, std::move(target), op.ExtractRight());
            return new TDecIntVarExpr(FScriptPos, std::move(target), op.ExtractRight());
        }
        // Any other sum or difference, such as i := j + 1, becomes a node that evaluates the term
        // from its decoded leaves.
        std::unique_ptr<TIntVarExpr> target(static_cast<TIntVarExpr*>(FLeft.release()));
        return new TAssignIntTermExpr(FScriptPos, std::move(target), std::move(FRight));
    }
    // s := s + t becomes an in-place append to s.
    if (leftClass == typeid(TStrVarExpr) && rightClass == typeid(TAddStrExpr)) {
        auto& op = static_cast<TAddStrExpr&>(*FRight);
        auto& var = static_cast<TStrVarExpr&>(*FLeft);
        if (var.SameVarAs(*op.Left())) {
            std::unique_ptr<TStrVarExpr> target(static_cast<TStrVarExpr*>(FLeft.release()));
            // With a constant right part, the text is copied into the node, so nothing is left to
            // evaluate at run time.
            if (typeid(*op.Right()) == typeid(TConstStringExpr)) {
                const UnicodeString text = static_cast<TConstStringExpr&>(*op.Right()).Value();
                return new TAppendConstStringVarExpr(FScriptPos, std::move(target), text);
            }
            return new TAppendStringVarExpr(FScriptPos, std::move(target), op.ExtractRight());
        }
        // s := s + a + b reads as (s + a) + b. Built as it stands, every pass
        // copies the whole of s, and a loop that grows a text this way takes
        // quadratic time. Concatenation is associative, so it appends a + b
        // to s in place instead, which is the same text.
        TAddStrExpr* outer = nullptr;
        TAddStrExpr* inner = &op;
        // Walks down the left spine of nested concatenations. For s := s + a + b the right side is
        // Add(Add(s, a), b): outer stops at that node and inner at Add(s, a).
        while (typeid(*inner->Left()) == typeid(TAddStrExpr)) {
            outer = inner;
            inner = static_cast<TAddStrExpr*>(inner->Left());
        }
        // Only when the innermost left operand is the target itself. Then outer's left becomes a,
        // the right side turns into Add(a, b), and that is appended to s.
        if (outer != nullptr && var.SameVarAs(*inner->Left())) {
            outer->SetLeft(inner->ExtractRight()); // frees inner and its read of s
            std::unique_ptr<TStrVarExpr> target(static_cast<TStrVarExpr*>(FLeft.release()));
            return new TAppendStringVarExpr(FScriptPos, std::move(target), std::move(FRight));
        }
    }
    return this;
}

// Classifies an integer operand for direct evaluation: a plain integer variable (with its frame
// offset), an integer constant (with its value), or the square of a plain integer variable. Any
// other shape keeps only Expr, and Kind stays at its default.
TIntLeaf TIntLeaf::Of(const TTypedExpr& expr)
{
    TIntLeaf leaf;
    leaf.Expr = &expr;
    const std::type_info& cls = typeid(expr);
    if (cls == typeid(TIntVarExpr)) {
        leaf.Kind = ilVar;
        leaf.Addr = static_cast<const TIntVarExpr&>(expr).StackAddr();
    } else if (cls == typeid(TConstIntExpr)) {
        leaf.Kind = ilConst;
        leaf.Value = static_cast<const TConstIntExpr&>(expr).Value();
    } else if (cls == typeid(TSqrIntExpr)) {
        const TTypedExpr* operand = static_cast<const TSqrIntExpr&>(expr).Expr();
        // The square is a leaf only when its operand is exactly an integer variable. Squares of
        // anything else keep the default kind.
        if (operand != nullptr && typeid(*operand) == typeid(TIntVarExpr)) {
            leaf.Kind = ilSqrVar;
            leaf.Addr = static_cast<const TIntVarExpr&>(*operand).StackAddr();
        }
    }
    return leaf;
}

// A sum or difference is split into two leaves, so i + 1 gives itAdd with a variable leaf and a
// constant leaf 1. Any other expression becomes a single leaf in A.
TIntTerm TIntTerm::Of(const TTypedExpr& expr)
{
    TIntTerm term;
    const std::type_info& cls = typeid(expr);
    if (cls == typeid(TAddIntExpr) || cls == typeid(TSubIntExpr)) {
        const auto& op = static_cast<const TBinaryOpExpr&>(expr);
        term.Kind = cls == typeid(TAddIntExpr) ? itAdd : itSub;
        term.A = TIntLeaf::Of(*op.Left());
        term.B = TIntLeaf::Of(*op.Right());
    } else {
        term.A = TIntLeaf::Of(expr);
    }
    return term;
}

// FTerm holds pointers into the nodes of FRight, which this node owns. FRight must therefore stay
// in place after construction.
TAssignIntTermExpr::TAssignIntTermExpr(const TScriptPos& pos, std::unique_ptr<TIntVarExpr> left,
                                       std::unique_ptr<TTypedExpr> right)
    : TAssignExpr(pos, std::move(left), std::move(right))
    , FTerm(TIntTerm::Of(*FRight))
    , FTargetAddr(static_cast<const TIntVarExpr&>(*FLeft).StackAddr())
{}

// The whole right side is evaluated from the decoded term, and the result is written straight into
// the target's stack slot.
void TAssignIntTermExpr::EvalNoResult(TtvsExecution& exec) const
{
    const int64_t value = FTerm.Eval(exec);
    // The slot is taken after the value: evaluating it may grow the stack.
    TStack& stack = exec.Stack();
    stack.WriteIntValue(stack.BasePointer() + FTargetAddr, value);
}

// The shapes of integer assignment a loop body is mostly made of, as
// single nodes: fewer calls, and no division for a constant modulus.
TExprBase* TAssignExpr::FuseIntVarAssign()
{
    // Only nodes derived from TIntegerBinOpExpr qualify.
    auto* op = dynamic_cast<TIntegerBinOpExpr*>(FRight.get());
    if (op == nullptr)
        return nullptr;
    const std::type_info& opClass = typeid(*op);
    // i := e mod c with a constant c. Unlike the bitwise shapes, this one does not need e to read
    // the target.
    if (opClass == typeid(TModExpr) && typeid(*op->Right()) == typeid(TConstIntExpr)) {
        const int64_t divisor = static_cast<const TConstIntExpr&>(*op->Right()).Value();
        // 0 must raise, and -1 would trap on the most negative dividend:
        // the plain node handles both.
        if (divisor == 0 || divisor == -1)
            return nullptr;
        // The left operand of mod becomes the dividend. The constant right node stays with the old
        // operator node, and only its value is kept.
        std::unique_ptr<TIntVarExpr> target(static_cast<TIntVarExpr*>(FLeft.release()));
        return new TAssignModConstToIntVarExpr(FScriptPos, std::move(target), op->ExtractLeft(),
                                               divisor);
    }
    // The bitwise shapes need the form i := i op x. Any other operator class is declined.
    TIntSelfOp selfOp;
    if (opClass == typeid(TIntXorExpr))
        selfOp = TIntSelfOp::isoXor;
    else if (opClass == typeid(TIntAndExpr))
        selfOp = TIntSelfOp::isoAnd;
    else if (opClass == typeid(TIntOrExpr))
        selfOp = TIntSelfOp::isoOr;
    else
        return nullptr;
    // When the left operand reads a different variable, the node is left for the general path.
    if (!static_cast<TIntVarExpr&>(*FLeft).SameVarAs(*op->Left()))
        return nullptr;
    std::unique_ptr<TIntVarExpr> target(static_cast<TIntVarExpr*>(FLeft.release()));
    return new TIntVarSelfOpExpr(FScriptPos, std::move(target), op->ExtractRight(), selfOp);
}

TAssignModConstToIntVarExpr::TAssignModConstToIntVarExpr(const TScriptPos& pos,
                                                         std::unique_ptr<TIntVarExpr> left,
                                                         std::unique_ptr<TTypedExpr> dividend,
                                                         int64_t divisor)
    : TAssignExpr(pos, std::move(left), std::move(dividend))
    , FDividend(TIntTerm::Of(*FRight))
    , FDivisor(divisor)
    , FTargetAddr(static_cast<const TIntVarExpr&>(*FLeft).StackAddr())
{}

// The native % truncates toward zero, so -9 mod 7 stores -2 and 9 mod -7 stores 2.
void TAssignModConstToIntVarExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The divisor is neither 0 nor -1, so the native remainder cannot trap.
    const int64_t remainder = FDividend.Eval(exec) % FDivisor;
    TStack& stack = exec.Stack();
    stack.WriteIntValue(stack.BasePointer() + FTargetAddr, remainder);
}

TIntVarSelfOpExpr::TIntVarSelfOpExpr(const TScriptPos& pos, std::unique_ptr<TIntVarExpr> left,
                                     std::unique_ptr<TTypedExpr> operand, TIntSelfOp op)
    : TAssignExpr(pos, std::move(left), std::move(operand))
    , FOperand(TIntTerm::Of(*FRight))
    , FOp(op)
    , FTargetAddr(static_cast<const TIntVarExpr&>(*FLeft).StackAddr())
{}

// Applies xor, and or or between the variable's current value and the operand, then stores the
// result in the same slot.
void TIntVarSelfOpExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The current value is read before the operand is evaluated. If the operand changes the
    // variable, the earlier value is the one combined.
    const int64_t current = exec.Stack().ReadIntValue(exec.Stack().BasePointer() + FTargetAddr);
    const int64_t operand = FOperand.Eval(exec);
    int64_t result = 0;
    switch (FOp) {
    case TIntSelfOp::isoXor:
        result = current ^ operand;
        break;
    case TIntSelfOp::isoAnd:
        result = current & operand;
        break;
    case TIntSelfOp::isoOr:
        result = current | operand;
        break;
    }
    // The slot is taken after the operand: evaluating it may grow the stack.
    TStack& stack = exec.Stack();
    stack.WriteIntValue(stack.BasePointer() + FTargetAddr, result);
}

// i := i + delta, or i += delta. The target keeps the variable node, and the delta becomes the
// source.
TIncIntVarExpr::TIncIntVarExpr(const TScriptPos& pos, std::unique_ptr<TIntVarExpr> left,
                               std::unique_ptr<TTypedExpr> delta)
    : TAssignExpr(pos, std::move(left), std::move(delta))
{}

void TIncIntVarExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The delta first: it may change the variable (a call with a side effect).
    const int64_t delta = FRight->EvalAsInteger(exec);
    static_cast<const TIntVarExpr&>(*FLeft).IncValue(exec, delta);
}

TDecIntVarExpr::TDecIntVarExpr(const TScriptPos& pos, std::unique_ptr<TIntVarExpr> left,
                               std::unique_ptr<TTypedExpr> delta)
    : TAssignExpr(pos, std::move(left), std::move(delta))
{}

void TDecIntVarExpr::EvalNoResult(TtvsExecution& exec) const
{
    // A decrement is an increment by IntNeg(delta), evaluated in the same order: the delta first,
    // then the read and write of the slot.
    const int64_t delta = FRight->EvalAsInteger(exec);
    static_cast<const TIntVarExpr&>(*FLeft).IncValue(exec, IntNeg(delta));
}

TAppendStringVarExpr::TAppendStringVarExpr(const TScriptPos& pos, std::unique_ptr<TStrVarExpr> left,
                                           std::unique_ptr<TTypedExpr> right)
    : TAssignExpr(pos, std::move(left), std::move(right))
{}

// The appended text is evaluated completely before the stored string is touched.
void TAppendStringVarExpr::EvalNoResult(TtvsExecution& exec) const
{
    UnicodeString text;
    FRight->EvalAsString(exec, text);
    static_cast<const TStrVarExpr&>(*FLeft).Append(exec, text.View());
}

// The text is stored in the node and no source expression is kept, so sub-expression 1 is null for
// this node.
TAppendConstStringVarExpr::TAppendConstStringVarExpr(const TScriptPos& pos,
                                                     std::unique_ptr<TStrVarExpr> left,
                                                     UnicodeString text)
    : TAssignExpr(pos, std::move(left), nullptr)
    , FText(std::move(text))
{}

void TAppendConstStringVarExpr::EvalNoResult(TtvsExecution& exec) const
{
    static_cast<const TStrVarExpr&>(*FLeft).Append(exec, FText.View());
}

namespace {

// Current value first, then the operand, then the store.
template <Variant (*Op)(const Variant&, const Variant&)>
void VariantOpAssign(const TDataExpr& left, const TTypedExpr& right, TtvsExecution& exec)
{
    // The target is read through the general Variant interface, so any data expression can be the
    // left side of these compound assignments.
    Variant current;
    left.EvalAsVariant(exec, current);
    Variant operand;
    right.EvalAsVariant(exec, operand);
    left.AssignValue(exec, Op(current, operand));
}

} // namespace

// x += y on variants: VarAdd combines the current value with the operand, and AssignValue stores
// the result back.
void TPlusAssignExpr::EvalNoResult(TtvsExecution& exec) const
{
    VariantOpAssign<VarAdd>(*FLeft, *FRight, exec);
}

void TMinusAssignExpr::EvalNoResult(TtvsExecution& exec) const
{
    VariantOpAssign<VarSub>(*FLeft, *FRight, exec);
}

void TMultAssignExpr::EvalNoResult(TtvsExecution& exec) const
{
    VariantOpAssign<VarMul>(*FLeft, *FRight, exec);
}

// The left side is evaluated twice: once here for its current value, and again as the target of
// AssignValueAsInteger.
void TPlusAssignIntExpr::EvalNoResult(TtvsExecution& exec) const
{
    const int64_t current = FLeft->EvalAsInteger(exec);
    FLeft->AssignValueAsInteger(exec, IntAdd(current, FRight->EvalAsInteger(exec)));
}

// A plain integer variable target (any class derived from TIntVarExpr) becomes an increment node.
// Any other target stays on this general path.
TExprBase* TPlusAssignIntExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    if (dynamic_cast<TIntVarExpr*>(FLeft.get()) == nullptr)
        return this;
    std::unique_ptr<TIntVarExpr> target(static_cast<TIntVarExpr*>(FLeft.release()));
    return new TIncIntVarExpr(FScriptPos, std::move(target), std::move(FRight));
}

// Same order as +=: current value, then operand, then store.
void TMinusAssignIntExpr::EvalNoResult(TtvsExecution& exec) const
{
    const int64_t current = FLeft->EvalAsInteger(exec);
    FLeft->AssignValueAsInteger(exec, IntSub(current, FRight->EvalAsInteger(exec)));
}

TExprBase* TMinusAssignIntExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    if (dynamic_cast<TIntVarExpr*>(FLeft.get()) == nullptr)
        return this;
    std::unique_ptr<TIntVarExpr> target(static_cast<TIntVarExpr*>(FLeft.release()));
    return new TDecIntVarExpr(FScriptPos, std::move(target), std::move(FRight));
}

// Unlike += and -=, here the operand is evaluated before the current value is read.
void TMultAssignIntExpr::EvalNoResult(TtvsExecution& exec) const
{
    // IntMul gets the current value first and the operand second.
    const int64_t operand = FRight->EvalAsInteger(exec);
    FLeft->AssignValueAsInteger(exec, IntMul(FLeft->EvalAsInteger(exec), operand));
}

// The float forms follow the same order as the integer ones: current value, operand, store.
void TPlusAssignFloatExpr::EvalNoResult(TtvsExecution& exec) const
{
    const double current = FLeft->EvalAsFloat(exec);
    FLeft->AssignValueAsFloat(exec, FloatAdd(current, FRight->EvalAsFloat(exec)));
}

void TMinusAssignFloatExpr::EvalNoResult(TtvsExecution& exec) const
{
    const double current = FLeft->EvalAsFloat(exec);
    FLeft->AssignValueAsFloat(exec, FloatSub(current, FRight->EvalAsFloat(exec)));
}

void TMultAssignFloatExpr::EvalNoResult(TtvsExecution& exec) const
{
    const double current = FLeft->EvalAsFloat(exec);
    FLeft->AssignValueAsFloat(exec, FloatMul(current, FRight->EvalAsFloat(exec)));
}

// FloatDivide receives current / operand, and the result is stored as a float.
void TDivideAssignExpr::EvalNoResult(TtvsExecution& exec) const
{
    const double current = FLeft->EvalAsFloat(exec);
    FLeft->AssignValueAsFloat(exec, FloatDivide(current, FRight->EvalAsFloat(exec)));
}

// General string +=, which builds a new string from both parts before storing it.
void TPlusAssignStrExpr::EvalNoResult(TtvsExecution& exec) const
{
    UnicodeString current;
    FLeft->EvalAsString(exec, current);
    UnicodeString operand;
    FRight->EvalAsString(exec, operand);
    FLeft->AssignValueAsString(exec, Concat(current.View(), operand.View()));
}

// A string variable target (exact class or derived) is turned into an in-place append.
TExprBase* TPlusAssignStrExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    if (dynamic_cast<TStrVarExpr*>(FLeft.get()) == nullptr)
        return this;
    std::unique_ptr<TStrVarExpr> target(static_cast<TStrVarExpr*>(FLeft.release()));
    return new TAppendStringVarExpr(FScriptPos, std::move(target), std::move(FRight));
}

TInitDataExpr::TInitDataExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> expr)
    : TNoResultExpr(pos)
    , FExpr(std::move(expr))
{}

// Resets the target to its type's initial contents, at the data array and address its data pointer
// answers.
void TInitDataExpr::EvalNoResult(TtvsExecution& exec) const
{
    const TDataExpr::TDataPtr target = FExpr->GetDataPtr(exec);
    FExpr->Typ()->InitData(*target.Data, target.Addr);
}

// ---------------------------------------------------------------------------
// Integer operators

int64_t TAddIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    // Left operand first, then right, for + and -.
    const int64_t a = LeftInt(exec);
    return IntAdd(a, RightInt(exec));
}

int64_t TSubIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t a = LeftInt(exec);
    return IntSub(a, RightInt(exec));
}

// Here the right operand is evaluated first, as it also is in div, mod, shl and shr below.
int64_t TMultIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t b = RightInt(exec);
    return IntMul(LeftInt(exec), b);
}

namespace {

// Both operands read the same variable (same class, same address).
bool SameVariable(const TTypedExpr& a, const TTypedExpr& b)
{
    const auto* var = dynamic_cast<const TVarExpr*>(&a);
    return var != nullptr && var->SameVarAs(b);
}

} // namespace

// x * x, where both sides read the same variable, becomes a square that evaluates the variable
// once. Other products are left to the base class's Optimize.
TExprBase* TMultIntExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (SameVariable(*FLeft, *FRight))
        return new TSqrIntExpr(prog, std::move(FLeft));
    return TIntegerBinOpExpr::Optimize(prog, exec);
}

// The divisor is evaluated before the dividend, and IntDiv receives them in dividend, divisor
// order.
int64_t TDivExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t divisor = RightInt(exec);
    return IntDiv(LeftInt(exec), divisor);
}

int64_t TModExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t divisor = RightInt(exec);
    return IntMod(LeftInt(exec), divisor);
}

// The bitwise operators evaluate left before right.
int64_t TIntAndExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t a = LeftInt(exec);
    return a & RightInt(exec);
}

int64_t TIntOrExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t a = LeftInt(exec);
    return a | RightInt(exec);
}

int64_t TIntXorExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t a = LeftInt(exec);
    return a ^ RightInt(exec);
}

int64_t TShlExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t count = RightInt(exec);
    return IntShl(LeftInt(exec), count);
}

int64_t TShrExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t count = RightInt(exec);
    return IntShr(LeftInt(exec), count);
}

// Arithmetic right shift: the sign is kept, so -8 sar 1 gives -4. Non-negative values go through
// IntShr as a logical shift would.
int64_t TSarExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t value = LeftInt(exec);
    const int64_t count = RightInt(exec);
    // A count of 0 answers the value unchanged, whatever its sign.
    if (count == 0)
        return value;
    if (value >= 0)
        return IntShr(value, count);
    // A negative value shifted by more than 63 keeps only sign bits, which is -1.
    if (count > 63)
        return -1;
    // Right shift of a negative value is arithmetic (sign bits come in).
    return value >> (count & 63);
}

int64_t TNegIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return IntNeg(OperandInt(exec));
}

int64_t TNotIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return ~OperandInt(exec);
}

// Negative values go through IntNeg; zero and positive values are answered as they are.
int64_t TAbsIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t value = OperandInt(exec);
    return value < 0 ? IntNeg(value) : value;
}

int64_t TSqrIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    const int64_t value = OperandInt(exec);
    return IntMul(value, value);
}

int64_t TOrdIntExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return OperandInt(exec);
}

int64_t TOrdBoolExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return FExpr->EvalAsBoolean(exec) ? 1 : 0;
}

// Ordinal of a string is its first UTF-16 code unit, e.g. "A" gives 65, and an empty string gives
// 0.
int64_t TOrdStrExpr::EvalAsInteger(TtvsExecution& exec) const
{
    UnicodeString text;
    FExpr->EvalAsString(exec, text);
    return text.IsEmpty() ? 0 : text[0];
}

int64_t TConvIntegerExpr::EvalAsInteger(TtvsExecution& exec) const
{
    return OperandInt(exec);
}

// Ordinal of a value whose kind is only known at run time, chosen by the variant's kind.
int64_t TOrdExpr::EvalAsInteger(TtvsExecution& exec) const
{
    Variant value;
    FExpr->EvalAsVariant(exec, value);
    switch (value.Type()) {
    case varInt64:
        return value.VInt64();
    case varDouble: {
        int64_t result = 0;
        // A float counts only when TryFloatToInt64 converts it. Otherwise it falls through to the
        // error below.
        if (TryFloatToInt64(value.VDouble(), result))
            return result;
        break;
    }
    case varUString:
        return value.VString().IsEmpty() ? 0 : value.VString()[0];
    case varBoolean:
        return value.VBoolean() ? 1 : 0;
    default:
        break;
    }
    // Every other variant kind, and any float that failed to convert, raises the ordinal-expected
    // script error.
    RaiseScriptError(exec, std::u16string(OrdinalExpectedMsg));
}

// ---------------------------------------------------------------------------
// Float operators

double TAddFloatExpr::EvalAsFloat(TtvsExecution& exec) const
{
    // The float operators evaluate left then right, and hand the pair to the Float* helpers.
    const double a = FLeft->EvalAsFloat(exec);
    return FloatAdd(a, FRight->EvalAsFloat(exec));
}

double TSubFloatExpr::EvalAsFloat(TtvsExecution& exec) const
{
    const double a = FLeft->EvalAsFloat(exec);
    return FloatSub(a, FRight->EvalAsFloat(exec));
}

double TMultFloatExpr::EvalAsFloat(TtvsExecution& exec) const
{
    const double a = FLeft->EvalAsFloat(exec);
    return FloatMul(a, FRight->EvalAsFloat(exec));
}

// The float square needs an exact TFloatVarExpr on the left, where the integer version above
// accepts any variable node.
TExprBase* TMultFloatExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (typeid(*FLeft) == typeid(TFloatVarExpr) && SameVariable(*FLeft, *FRight))
        return new TSqrFloatExpr(prog, std::move(FLeft));
    return TFloatBinOpExpr::Optimize(prog, exec);
}

double TDivideExpr::EvalAsFloat(TtvsExecution& exec) const
{
    const double a = FLeft->EvalAsFloat(exec);
    return FloatDivide(a, FRight->EvalAsFloat(exec));
}

// Negation is done natively here, not through a helper.
double TNegFloatExpr::EvalAsFloat(TtvsExecution& exec) const
{
    return -FExpr->EvalAsFloat(exec);
}

double TAbsFloatExpr::EvalAsFloat(TtvsExecution& exec) const
{
    return std::fabs(FExpr->EvalAsFloat(exec));
}

// The operand is evaluated once and multiplied by itself with FloatMul.
double TSqrFloatExpr::EvalAsFloat(TtvsExecution& exec) const
{
    const double value = FExpr->EvalAsFloat(exec);
    return FloatMul(value, value);
}

// A pass-through: it answers the operand's value read as a float.
double TConvFloatExpr::EvalAsFloat(TtvsExecution& exec) const
{
    return FExpr->EvalAsFloat(exec);
}

// ---------------------------------------------------------------------------
// String, boolean and variant operators

void TAddStrExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    // Left text first, then right text.
    UnicodeString a;
    FLeft->EvalAsString(exec, a);
    UnicodeString b;
    FRight->EvalAsString(exec, b);
    // In a chain a + b + c + d the left operand is the fresh text of the
    // concatenation below, owned by nobody else: growing it in place keeps
    // the chain linear instead of copying the prefix at every step.
    a.Append(b.View());
    result = std::move(a);
}

// Writes the operand's text straight into the caller's result.
void TConvStringExpr::EvalAsString(TtvsExecution& exec, UnicodeString& result) const
{
    FExpr->EvalAsString(exec, result);
}

// Short-circuit: a false left side skips the right side, and its side effects, entirely.
bool TBoolAndExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return FLeft->EvalAsBoolean(exec) && FRight->EvalAsBoolean(exec);
}

bool TBoolOrExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return FLeft->EvalAsBoolean(exec) || FRight->EvalAsBoolean(exec);
}

// Xor always evaluates both sides, left first.
bool TBoolXorExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    const bool a = FLeft->EvalAsBoolean(exec);
    return a != FRight->EvalAsBoolean(exec);
}

// A false left side answers true without evaluating the right side.
bool TBoolImpliesExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return !FLeft->EvalAsBoolean(exec) || FRight->EvalAsBoolean(exec);
}

bool TNotBoolExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return !FExpr->EvalAsBoolean(exec);
}

bool TConvBoolExpr::EvalAsBoolean(TtvsExecution& exec) const
{
    return FExpr->EvalAsBoolean(exec);
}

namespace {

// Shared body of the variant binary operators: left is evaluated, then right, and Op combines
// them.
template <Variant (*Op)(const Variant&, const Variant&)>
void VariantBinOp(const TBinaryOpExpr& node, TtvsExecution& exec, Variant& result)
{
    Variant a;
    node.Left()->EvalAsVariant(exec, a);
    Variant b;
    node.Right()->EvalAsVariant(exec, b);
    result = Op(a, b);
}

} // namespace

void TAddVariantExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    VariantBinOp<VarAdd>(*this, exec, result);
}

void TSubVariantExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    VariantBinOp<VarSub>(*this, exec, result);
}

void TMultVariantExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    VariantBinOp<VarMul>(*this, exec, result);
}

void TVariantAndExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    VariantBinOp<VarAnd>(*this, exec, result);
}

void TVariantOrExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    VariantBinOp<VarOr>(*this, exec, result);
}

void TVariantXorExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    VariantBinOp<VarXor>(*this, exec, result);
}

// Unary variant operators evaluate their operand into a local before applying VarNeg or VarNot.
void TNegVariantExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    Variant value;
    FExpr->EvalAsVariant(exec, value);
    result = VarNeg(value);
}

void TNotVariantExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    Variant value;
    FExpr->EvalAsVariant(exec, value);
    result = VarNot(value);
}

// Absolute value of a variant, taken through a float.
void TAbsVariantExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    Variant value;
    FExpr->EvalAsVariant(exec, value);
    // The value is always converted to a float, so an integer -3 gives the float 3.0, not an
    // integer.
    result = Variant(std::fabs(value.ToFloat()));
}

// A pass-through: it answers the operand's value as a variant.
void TConvVariantExpr::EvalAsVariant(TtvsExecution& exec, Variant& result) const
{
    FExpr->EvalAsVariant(exec, result);
}

// One print node, for a single argument, adding a line break when newLine is set.
TPrintExpr::TPrintExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> arg, bool newLine)
    : TNoResultExpr(pos)
    , FArg(std::move(arg))
    , FNewLine(newLine)
{}

// The argument is evaluated before any check, so its side effects happen even when nothing gets
// printed.
void TPrintExpr::EvalNoResult(TtvsExecution& exec) const
{
    Variant value;
    FArg->EvalAsVariant(exec, value);
    auto* programExec = dynamic_cast<TtvsProgramExecution*>(&exec);
    // Only a program execution that has a result receives the text. Any other execution, or one
    // without a result, prints nothing.
    if (programExec == nullptr || programExec->Result() == nullptr)
        return;
    if (FNewLine)
        PrintLnToResult(*programExec, VarToStr(value));
    else
        PrintToResult(*programExec, VarToStr(value));
}
