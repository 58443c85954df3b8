// Control flow nodes: blocks, if and case, loops, exit with a value. The
// data, assignment and operator nodes stay in tvsCoreExprs.cpp.
#include "tvsCoreExprs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "tvsErrors.h"
#include "tvsExprs_Calls.h"
#include "tvsGuardian.h"
#include "tvsMemoryLimit.h"
#include "tvsScriptObjects.h"
#include "tvsUtils.h"

// ---------------------------------------------------------------------------
// Blocks

namespace {

// Runs one statement of a block; the first block an exception passes
// records the statement as where it happened.
inline void RunStatement(TtvsExecution& exec, const TNoResultExpr* statement)
{
    exec.StatementStep(statement);
    try {
        statement->EvalNoResult(exec);
    } catch (...) {
        exec.SetErrorLocation(statement);
        throw;
    }
}

// Runs the statements in order and returns at the first one that leaves a flow status other than
// fsNone, such as break, continue or exit. The status stays set for the enclosing loop or routine
// to act on. An empty list does nothing.
void RunStatements(TtvsExecution& exec, const std::vector<std::unique_ptr<TNoResultExpr>>& list)
{
    for (const auto& statement : list) {
        RunStatement(exec, statement.get());
        if (exec.Status() != fsNone)
            return;
    }
}

} // namespace

TBlockExpr::TBlockExpr(const TScriptPos& pos, std::unique_ptr<TSymbolTable> table)
    : TBlockExprBase(pos)
    , FTable(std::move(table))
{}

TBlockExpr::~TBlockExpr()
{
    // Statements may point at the block's symbols: they go first.
    FStatements.clear();
}

void TBlockExpr::EvalNoResult(TtvsExecution& exec) const
{
    RunStatements(exec, FStatements);
}

namespace {

// Builds a table-less block of the given fixed-size type and moves the statements of from into it.
// The caller returns the new node in place of from.
template <class TBlock> TBlockExprBase* MoveStatements(const TScriptPos& pos, TBlockExprBase& from)
{
    auto* block = new TBlock(pos);
    block->TakeStatementsFrom(from);
    return block;
}

} // namespace

// Null statements are dropped first, so the count below counts only real work. The match is on the
// exact class, so classes derived from TNullExpr stay. For example, a table-less block of x := 1,
// a null statement and y := 2 keeps two statements and becomes a TBlockExprNoTable2.
TExprBase* TBlockExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    std::erase_if(FStatements, [](const std::unique_ptr<TNoResultExpr>& statement) {
        return typeid(*statement) == typeid(TNullExpr);
    });
    // A block that declares symbols is kept whole, because it holds the table that its statements'
    // symbols live in.
    if (FTable != nullptr && FTable->Count() > 0)
        return this;
    switch (StatementCount()) {
    case 0:
        // An empty block turns into a null node, which an enclosing block's Optimize then drops in
        // turn.
        return new TNullExpr(FScriptPos);
    case 1:
        // A single statement needs no block around it. release() hands ownership of the statement
        // to the caller.
        return ExtractStatement(0).release();
    case 2:
        return MoveStatements<TBlockExprNoTable2>(FScriptPos, *this);
    case 3:
        return MoveStatements<TBlockExprNoTable3>(FScriptPos, *this);
    case 4:
        return MoveStatements<TBlockExprNoTable4>(FScriptPos, *this);
    default:
        return MoveStatements<TBlockExprNoTable>(FScriptPos, *this);
    }
}

// Table-less block for five or more statements, built by TBlockExpr::Optimize. It steps and
// locates each statement exactly as TBlockExpr does.
void TBlockExprNoTable::EvalNoResult(TtvsExecution& exec) const
{
    RunStatements(exec, FStatements);
}

// Unrolled form of RunStatements. It relies on Optimize having moved exactly two statements in, so
// indices 0 and 1 exist.
void TBlockExprNoTable2::EvalNoResult(TtvsExecution& exec) const
{
    RunStatement(exec, FStatements[0].get());
    if (exec.Status() != fsNone)
        return;
    RunStatement(exec, FStatements[1].get());
}

// The same unrolled pattern for exactly three statements, as the switch in TBlockExpr::Optimize
// guarantees.
void TBlockExprNoTable3::EvalNoResult(TtvsExecution& exec) const
{
    RunStatement(exec, FStatements[0].get());
    if (exec.Status() != fsNone)
        return;
    RunStatement(exec, FStatements[1].get());
    if (exec.Status() != fsNone)
        return;
    RunStatement(exec, FStatements[2].get());
}

void TBlockExprNoTable4::EvalNoResult(TtvsExecution& exec) const
{
    // The bound is the fixed count 4, which the class is only built with.
    for (size_t i = 0; i < 4; ++i) {
        RunStatement(exec, FStatements[i].get());
        if (exec.Status() != fsNone)
            return;
    }
}

// ---------------------------------------------------------------------------
// if and case

TIfThenExpr::TIfThenExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> cond,
                         std::unique_ptr<TNoResultExpr> thenExpr)
    : TNoResultExpr(pos)
    , FCond(std::move(cond))
    , FThen(std::move(thenExpr))
{}

TExprBase* TIfThenExpr::GetSubExpr(int index) const
{
    return index == 0 ? static_cast<TExprBase*>(FCond.get()) : FThen.get();
}

void TIfThenExpr::EvalNoResult(TtvsExecution& exec) const
{
    // When the condition is false, nothing runs and nothing is stepped. The then branch is stepped
    // before it runs, as block statements are.
    if (FCond->EvalAsBoolean(exec)) {
        exec.StatementStep(FThen.get());
        FThen->EvalNoResult(exec);
    }
}

// A constant condition is evaluated once, at optimization time. When it is true, the then
// statement replaces this node outright. When it is false, a null node takes its place, which an
// enclosing block's Optimize removes.
TExprBase* TIfThenExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& exec)
{
    if (!FCond->IsConstant())
        return this;
    if (FCond->EvalAsBoolean(exec))
        return FThen.release();
    return new TNullExpr(FScriptPos);
}

TIfThenElseExpr::TIfThenElseExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> cond,
                                 std::unique_ptr<TNoResultExpr> thenExpr,
                                 std::unique_ptr<TNoResultExpr> elseExpr)
    : TIfThenExpr(pos, std::move(cond), std::move(thenExpr))
    , FElse(std::move(elseExpr))
{}

TExprBase* TIfThenElseExpr::GetSubExpr(int index) const
{
    // Indices 0 and 1 are the condition and the then branch, handled by the base class. Any higher
    // index gives the else branch.
    return index < 2 ? TIfThenExpr::GetSubExpr(index) : FElse.get();
}

void TIfThenElseExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The condition is evaluated exactly once per run, and only the chosen branch is stepped and
    // run.
    const TNoResultExpr* branch = FCond->EvalAsBoolean(exec) ? FThen.get() : FElse.get();
    exec.StatementStep(branch);
    branch->EvalNoResult(exec);
}

TExprBase* TIfThenElseExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& exec)
{
    if (!FCond->IsConstant())
        return this;
    // The branch that is released replaces this node. The other one stays owned by this node.
    return FCond->EvalAsBoolean(exec) ? FThen.release() : FElse.release();
}

TCaseCondition::~TCaseCondition()
{
    // The condition deletes its statement only when it was built as the owner. Otherwise the
    // pointer is borrowed, and the statement must be freed by its owner.
    if (FOwnsStatement)
        delete FStatement;
}

TExprBase* TCaseCondition::GetSubExpr(int /*index*/) const
{
    // A plain condition has only its statement as a sub-expression, so the index is ignored.
    return FStatement;
}

namespace {

// Integer, Float, Variant and enumerations compare with each other in a
// case without a type error.
bool IsOrdinalLike(const TtvsProgram& prog, TTypeSymbol* typ)
{
    // An untyped expression never counts as ordinal-like, so a missing type leads to a compiler
    // error rather than a pass.
    if (typ == nullptr)
        return false;
    TTypeSymbol* base = typ->BaseType();
    // Built-in types are matched on the base type. Enumerations are matched on the unaliased type,
    // so an alias of an enumeration also counts.
    return base == prog.TypInteger() || base == prog.TypFloat() || base == prog.TypVariant()
           || dynamic_cast<const TEnumerationSymbol*>(typ->UnAliasedType()) != nullptr;
}

bool Compatible(TTypeSymbol* expected, TTypeSymbol* actual)
{
    // A null type on either side gives false without calling IsCompatible.
    return expected != nullptr && actual != nullptr && expected->IsCompatible(actual);
}

void CheckCaseTypes(TtvsProgram& prog, const TScriptPos& pos, std::u16string_view msg,
                    TTypeSymbol* a, TTypeSymbol* b)
{
    // Either test passes the check. For example, an Integer case value with a Float label is not
    // compatible, but it passes because both types are ordinal-like. A failure reports both
    // display names, in the order a, b.
    if (Compatible(a, b) || (IsOrdinalLike(prog, a) && IsOrdinalLike(prog, b)))
        return;
    prog.Messages().AddCompilerError(pos, msg,
                                     {TSymbol::DisplayNameOf(a), TSymbol::DisplayNameOf(b)});
}

bool IsAtLeast(TVariantRelationship r)
{
    // Any relationship other than greater-than or equal gives false, so the value falls outside
    // the range.
    return r == TVariantRelationship::vrGreaterThan || r == TVariantRelationship::vrEqual;
}

bool IsAtMost(TVariantRelationship r)
{
    return r == TVariantRelationship::vrLessThan || r == TVariantRelationship::vrEqual;
}

} // namespace

TCompareCaseCondition::TCompareCaseCondition(const TScriptPos& pos, TNoResultExpr* statement,
                                             bool ownsStatement, std::unique_ptr<TTypedExpr> value)
    : TCaseCondition(pos, statement, ownsStatement)
    , FValue(std::move(value))
{}

TExprBase* TCompareCaseCondition::GetSubExpr(int index) const
{
    return index == 0 ? static_cast<TExprBase*>(FStatement) : FValue.get();
}

bool TCompareCaseCondition::IsTrue(TtvsExecution& exec, const Variant& value) const
{
    // The label is evaluated again on every test rather than cached, so a label with side effects
    // runs each time this condition is reached.
    Variant label;
    FValue->EvalAsVariant(exec, label);
    return VarEquals(value, label);
}

void TCompareCaseCondition::TypeCheck(TtvsProgram& prog, TTypeSymbol* valueType) const
{
    CheckCaseTypes(prog, FScriptPos, IncompatibleCaseTypesMsg, valueType, FValue->Typ());
}

TRangeCaseCondition::TRangeCaseCondition(const TScriptPos& pos, TNoResultExpr* statement,
                                         bool ownsStatement, std::unique_ptr<TTypedExpr> fromExpr,
                                         std::unique_ptr<TTypedExpr> toExpr)
    : TCaseCondition(pos, statement, ownsStatement)
    , FFrom(std::move(fromExpr))
    , FTo(std::move(toExpr))
{}

TExprBase* TRangeCaseCondition::GetSubExpr(int index) const
{
    switch (index) {
    case 0:
        return FStatement;
    case 1:
        return FFrom.get();
    default:
        return FTo.get();
    }
}

bool TRangeCaseCondition::IsTrue(TtvsExecution& exec, const Variant& value) const
{
    Variant bound;
    FFrom->EvalAsVariant(exec, bound);
    // Both bounds are inclusive. For example, value 5 against 3..7 compares as greater than 3,
    // then as less than 7, so the result is true. Value 2 fails the first test, and the upper
    // bound is not evaluated at all.
    if (!IsAtLeast(VarCompareValue(value, bound)))
        return false;
    FTo->EvalAsVariant(exec, bound);
    return IsAtMost(VarCompareValue(value, bound));
}

void TRangeCaseCondition::TypeCheck(TtvsProgram& prog, TTypeSymbol* valueType) const
{
    TTypeSymbol* fromType = FFrom->Typ();
    TTypeSymbol* toType = FTo->Typ();
    // The bounds are checked against each other first. When they clash, only the range error is
    // reported and the value check is skipped, so one mistake yields one message.
    if (!Compatible(fromType, toType)
        && !(IsOrdinalLike(prog, fromType) && IsOrdinalLike(prog, toType))) {
        prog.Messages().AddCompilerError(
            FScriptPos, IncompatibleRangeTypesMsg,
            {TSymbol::DisplayNameOf(fromType), TSymbol::DisplayNameOf(toType)});
        return;
    }
    // The case value is checked against the lower bound's type only, since the bounds already
    // passed the check with each other.
    CheckCaseTypes(prog, FScriptPos, IncompatibleCaseTypesMsg, valueType, fromType);
}

TCaseExpr::TCaseExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> value)
    : TNoResultExpr(pos)
    , FValue(std::move(value))
{}

void TCaseExpr::AddCondition(std::unique_ptr<TCaseCondition> condition)
{
    // Conditions keep the order they are added in, and EvalNoResult tests them in that order, so
    // the first match wins.
    FConditions.push_back(std::move(condition));
}

// Sub-expressions are numbered flat. Index 0 is the value and index 1 is the else branch, which
// may be null. Then each condition's own sub-expressions follow in turn. With two range conditions
// of three sub-expressions each, index 6 becomes 4, skips the first condition to leave 1, and so
// gives the second condition's lower bound.
TExprBase* TCaseExpr::GetSubExpr(int index) const
{
    if (index == 0)
        return FValue.get();
    if (index == 1)
        return FElse.get();
    index -= 2;
    for (const auto& condition : FConditions) {
        if (index < condition->GetSubExprCount())
            return condition->GetSubExpr(index);
        index -= condition->GetSubExprCount();
    }
    // An index past the last condition gives null.
    return nullptr;
}

int TCaseExpr::GetSubExprCount() const
{
    // The value and else slots are always counted, even when there is no else branch, to match
    // GetSubExpr's numbering.
    int count = 2;
    for (const auto& condition : FConditions)
        count += condition->GetSubExprCount();
    return count;
}

void TCaseExpr::EvalNoResult(TtvsExecution& exec) const
{
    Variant value;
    // The case value is evaluated once. Each condition then compares against this same copy.
    FValue->EvalAsVariant(exec, value);
    for (const auto& condition : FConditions) {
        if (condition->IsTrue(exec, value)) {
            exec.StatementStep(condition->Statement());
            condition->Statement()->EvalNoResult(exec);
            return;
        }
    }
    // When no condition matches and there is no else branch, the case statement does nothing.
    if (FElse) {
        exec.StatementStep(FElse.get());
        FElse->EvalNoResult(exec);
    }
}

// ---------------------------------------------------------------------------
// Loops

namespace {

// After a round of a loop body: break and continue are consumed here; break
// and exit end the loop (exit keeps its status for the enclosing routine).
inline bool LoopMustEnd(TtvsExecution& exec)
{
    switch (exec.Status()) {
    case fsNone:
        return false;
    case fsContinue:
        exec.SetStatus(fsNone);
        return false;
    case fsBreak:
        exec.SetStatus(fsNone);
        return true;
    // Any status not listed above, such as fsExit, ends the loop and stays set.
    default:
        return true;
    }
}

// Marked noreturn so the loops below need no path after the call.
[[noreturn]] void RaiseIntegerOverflow()
{
    throw EIntOverflow(IntegerOverflowMsg);
}

} // namespace

TForExpr::TForExpr(const TScriptPos& pos, std::unique_ptr<TIntVarExpr> var,
                   std::unique_ptr<TTypedExpr> fromExpr, std::unique_ptr<TTypedExpr> toExpr,
                   std::unique_ptr<TNoResultExpr> body)
    : TNoResultExpr(pos)
    , FVar(std::move(var))
    , FFrom(std::move(fromExpr))
    , FTo(std::move(toExpr))
    , FBody(std::move(body))
{}

void TLoopRound::Prepare(const TNoResultExpr& body)
{
    // Only the exact table-less block classes qualify. A block with a table, or any other
    // statement, takes the general path through its own EvalNoResult.
    const std::type_info& bodyClass = typeid(body);
    const bool plain =
        bodyClass == typeid(TBlockExprNoTable) || bodyClass == typeid(TBlockExprNoTable2)
        || bodyClass == typeid(TBlockExprNoTable3) || bodyClass == typeid(TBlockExprNoTable4);
    // The list is cleared first, so preparing again never doubles the statements. The stored
    // pointers are borrowed from the block and stay valid while the block holds its statements.
    FStatements.clear();
    if (!plain)
        return;
    const auto& block = static_cast<const TBlockExprBase&>(body);
    for (int i = 0; i < block.StatementCount(); ++i)
        FStatements.push_back(block.Statement(i));
}

inline bool TLoopRound::Run(TtvsExecution& exec, const TNoResultExpr& body) const
{
    // With nothing prepared, the body runs as one statement through its own EvalNoResult.
    if (FStatements.empty()) {
        exec.StatementStep(&body);
        body.EvalNoResult(exec);
    } else {
        // A stop request is still seen within one round, at its first
        // statement.
        exec.StatementStep(FStatements.front());
        // The statements of the prepared block are run inline. This skips the block's own
        // EvalNoResult, and with it the step per statement, while still recording the failing
        // statement as the error location.
        for (const TNoResultExpr* statement : FStatements) {
            try {
                statement->EvalNoResult(exec);
            } catch (...) {
                exec.SetErrorLocation(statement);
                throw;
            }
            if (exec.Status() != fsNone)
                break;
        }
    }
    // Returns whether the loop should go on. No status means yes. Otherwise LoopMustEnd decides:
    // continue is cleared and the loop goes on, break is cleared and the loop ends, and exit ends
    // the loop and stays set.
    return exec.Status() == fsNone || !LoopMustEnd(exec);
}

TExprBase* TForExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    // Prepares the fast path of the round for the body. Without this call, Run takes the general
    // path on every round.
    FRound.Prepare(*FBody);
    return this;
}

TExprBase* TForExpr::GetSubExpr(int index) const
{
    switch (index) {
    case 0:
        return FVar.get();
    case 1:
        return FFrom.get();
    case 2:
        return FTo.get();
    default:
        return FBody.get();
    }
}

// The counter is read back from its slot at every advance (the body may
// change it), and the loop stops at the bound instead of wrapping past the
// 64-bit range.
void TForUpwardExpr::EvalNoResult(TtvsExecution& exec) const
{
    const TIntVarExpr& var = *FVar;
    // The start value is stored before the bound is evaluated, so the bound expression already
    // sees the counter's start value. The bound is evaluated only once.
    int64_t value = FFrom->EvalAsInteger(exec);
    var.AssignValueAsInteger(exec, value);
    const int64_t last = FTo->EvalAsInteger(exec);
    // The test uses the value just stored, which is what the slot holds.
    while (value <= last) {
        if (!FRound.Run(exec, *FBody))
            return;
        // For example, from 1 to 3 runs the body with 1, 2 and 3, then stores 4 and stops, so the
        // counter ends at last + 1. When from is above the bound, the counter still gets from, but
        // the body never runs.
        value = var.EvalAsInteger(exec);
        // At the largest int64 value the loop ends without incrementing, so the counter stays at
        // that maximum instead of wrapping around.
        if (value == std::numeric_limits<int64_t>::max())
            return;
        var.AssignValueAsInteger(exec, ++value);
    }
}

void TForDownwardExpr::EvalNoResult(TtvsExecution& exec) const
{
    const TIntVarExpr& var = *FVar;
    int64_t value = FFrom->EvalAsInteger(exec);
    var.AssignValueAsInteger(exec, value);
    // The mirror image of the upward loop. From 3 downto 1 runs with 3, 2 and 1, and leaves 0 in
    // the counter.
    const int64_t last = FTo->EvalAsInteger(exec);
    while (value >= last) {
        if (!FRound.Run(exec, *FBody))
            return;
        value = var.EvalAsInteger(exec);
        // At the smallest int64 value the loop ends without decrementing, so no wrap-around
        // occurs.
        if (value == std::numeric_limits<int64_t>::min())
            return;
        var.AssignValueAsInteger(exec, --value);
    }
}

TForStepExpr::TForStepExpr(const TScriptPos& pos, std::unique_ptr<TIntVarExpr> var,
                           std::unique_ptr<TTypedExpr> fromExpr, std::unique_ptr<TTypedExpr> toExpr,
                           std::unique_ptr<TTypedExpr> step, std::unique_ptr<TNoResultExpr> body)
    : TForExpr(pos, std::move(var), std::move(fromExpr), std::move(toExpr), std::move(body))
    , FStep(std::move(step))
{}

TExprBase* TForStepExpr::GetSubExpr(int index) const
{
    return index == 4 ? FStep.get() : TForExpr::GetSubExpr(index);
}

int64_t TForStepExpr::EvalStep(TtvsExecution& exec) const
{
    const int64_t step = FStep->EvalAsInteger(exec);
    // A zero or negative step is rejected with the step's value in the message, before any round
    // runs.
    if (step <= 0)
        RaiseScriptError(exec, FormatText(ForStepNotPositiveMsg, {step}));
    return step;
}

void TForUpwardStepExpr::EvalNoResult(TtvsExecution& exec) const
{
    const TIntVarExpr& var = *FVar;
    int64_t value = FFrom->EvalAsInteger(exec);
    var.AssignValueAsInteger(exec, value);
    const int64_t last = FTo->EvalAsInteger(exec);
    // The evaluation order is start, bound, then step, and the step is fixed for the whole loop.
    const int64_t step = EvalStep(exec);
    while (!(value > last)) {
        if (!FRound.Run(exec, *FBody))
            return;
        // The new value is the counter read back from its slot plus the step. An overflow raises
        // an error instead of wrapping around. For example, from 1 to 10 step 4 runs with 1, 5 and
        // 9, then stores 13 and stops. From max - 1 to max step 2 runs once, then overflows and
        // raises the error.
        if (__builtin_add_overflow(var.EvalAsInteger(exec), step, &value))
            RaiseIntegerOverflow();
        var.AssignValueAsInteger(exec, value);
    }
}

void TForDownwardStepExpr::EvalNoResult(TtvsExecution& exec) const
{
    const TIntVarExpr& var = *FVar;
    int64_t value = FFrom->EvalAsInteger(exec);
    var.AssignValueAsInteger(exec, value);
    const int64_t last = FTo->EvalAsInteger(exec);
    const int64_t step = EvalStep(exec);
    while (!(value < last)) {
        if (!FRound.Run(exec, *FBody))
            return;
        // From 10 downto 1 step 3 runs with 10, 7, 4 and 1, then stores -2 and stops. Going below
        // the int64 range raises the integer overflow error.
        if (__builtin_sub_overflow(var.EvalAsInteger(exec), step, &value))
            RaiseIntegerOverflow();
        var.AssignValueAsInteger(exec, value);
    }
}

TForInStringExpr::TForInStringExpr(const TScriptPos& pos, std::unique_ptr<TDataExpr> var,
                                   std::unique_ptr<TTypedExpr> str,
                                   std::unique_ptr<TTypedExpr> step,
                                   std::unique_ptr<TNoResultExpr> body)
    : TNoResultExpr(pos)
    , FVar(std::move(var))
    , FStr(std::move(str))
    , FStep(std::move(step))
    , FBody(std::move(body))
{}

// The body sits at index 2 and the optional step at index 3, so the numbering differs from
// TForExpr's.
TExprBase* TForInStringExpr::GetSubExpr(int index) const
{
    switch (index) {
    case 0:
        return FVar.get();
    case 1:
        return FStr.get();
    case 2:
        return FBody.get();
    default:
        return FStep.get();
    }
}

TExprBase* TForInStringExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    FRound.Prepare(*FBody);
    return this;
}

void TForInStringExpr::EvalNoResult(TtvsExecution& exec) const
{
    UnicodeString text;
    // The string is evaluated once, so changes the body makes to its source do not affect the
    // rounds.
    FStr->EvalAsString(exec, text);
    int64_t step = 1;
    // Without a step expression the step is 1. A given step must be positive, and it is checked
    // even when the string turns out to be empty.
    if (FStep) {
        step = FStep->EvalAsInteger(exec);
        if (step <= 0)
            RaiseScriptError(exec, FormatText(ForStepNotPositiveMsg, {step}));
    }
    const std::u16string_view chars = text.View();
    const auto length = static_cast<int64_t>(chars.size());
    // The step is compared with what is left, so a huge step cannot make
    // the index overflow.
    for (int64_t index = 0; index < length;) {
        // Each round assigns one UTF-16 code unit as a one-character string. The index is local,
        // so assigning to the loop variable in the body does not move the loop.
        FVar->AssignValueAsString(exec, CharToString(chars[static_cast<size_t>(index)]));
        if (!FRound.Run(exec, *FBody))
            return;
        // For example, with length 5 and step 2 the indices are 0, 2 and 4. At index 4, the step
        // of 2 is not below the 1 element left, so the loop ends. An empty string runs no round.
        if (step >= length - index)
            return;
        index += step;
    }
}

TLoopExpr::TLoopExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> cond,
                     std::unique_ptr<TNoResultExpr> body)
    : TNoResultExpr(pos)
    , FCond(std::move(cond))
    , FBody(std::move(body))
{}

TExprBase* TLoopExpr::GetSubExpr(int index) const
{
    return index == 0 ? static_cast<TExprBase*>(FCond.get()) : FBody.get();
}

void TLoopExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The condition is never evaluated. Only break, exit or an exception ends this loop.
    while (FRound.Run(exec, *FBody)) {
    }
}

TExprBase* TLoopExpr::Optimize(TtvsProgram& /*prog*/, TtvsExecution& /*exec*/)
{
    FRound.Prepare(*FBody);
    return this;
}

void TWhileExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The condition is tested before every round, so a false start runs the body zero times.
    while (FCond->EvalAsBoolean(exec)) {
        if (!FRound.Run(exec, *FBody))
            return;
    }
}

TExprBase* TWhileExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    if (!FCond->IsConstant()) {
        FRound.Prepare(*FBody);
        return this;
    }
    // A constantly true condition becomes an endless TLoopExpr, which takes over the condition and
    // the body. Optimizing it prepares its round.
    if (FCond->EvalAsBoolean(exec)) {
        auto* loop = new TLoopExpr(FScriptPos, std::move(FCond), std::move(FBody));
        return loop->Optimize(prog, exec);
    }
    // A constantly false condition means the body never runs, so a null node replaces the loop.
    return new TNullExpr(FScriptPos);
}

void TRepeatExpr::EvalNoResult(TtvsExecution& exec) const
{
    for (;;) {
        // The body runs before the first test, so it always runs at least once.
        if (!FRound.Run(exec, *FBody))
            return;
        // The until test counts as a step of its own, so it is stepped before the condition runs.
        exec.StatementStep(this);
        if (FCond->EvalAsBoolean(exec))
            return;
    }
}

TExprBase* TRepeatExpr::Optimize(TtvsProgram& prog, TtvsExecution& exec)
{
    // Besides a varying condition, a constantly true one also stays a repeat loop, which then runs
    // the body exactly once.
    if (!FCond->IsConstant() || FCond->EvalAsBoolean(exec)) {
        FRound.Prepare(*FBody);
        return this;
    }
    // A constantly false until condition never ends the loop, so it becomes a TLoopExpr.
    auto* loop = new TLoopExpr(FScriptPos, std::move(FCond), std::move(FBody));
    return loop->Optimize(prog, exec);
}

TExitValueExpr::TExitValueExpr(const TScriptPos& pos, std::unique_ptr<TNoResultExpr> assignExpr)
    : TNoResultExpr(pos)
    , FAssignExpr(std::move(assignExpr))
{}

void TExitValueExpr::EvalNoResult(TtvsExecution& exec) const
{
    // The result is assigned first and the exit status is set only afterwards. If the assignment
    // throws, no exit status is set. The status makes blocks return and loops end through
    // LoopMustEnd, up to the routine.
    FAssignExpr->EvalNoResult(exec);
    exec.SetStatus(fsExit);
}

// ---------------------------------------------------------------------------
// Exception handling

namespace {

// The qualified name of the routine the outermost call of stack called.
std::u16string OutermostRoutineName(const TtvsExprLocationArray& stack)
{
    // The stack must not be empty; the only caller checks this first.
    const TtvsExprLocation& outer = stack.back();
    const TFuncSymbol* func = outer.Func;
    if (func == nullptr && outer.Expr != nullptr)
        func = outer.Expr->CalledFuncSymbol();
    return func != nullptr ? func->QualifiedName() : std::u16string();
}

// The call stack of an error for its stack trace: where it happened, then
// the calls that led there.
TtvsExprLocationArray ErrorStackTrace(const TtvsExecution& exec)
{
    // Without a recorded error location, the current call stack is used as it is.
    if (exec.ErrorLocation() == nullptr)
        return exec.GetCallStack();
    TtvsExprLocationArray stack;
    stack.reserve(exec.ErrorCallStack().size() + 1);
    // The statement where the error happened comes first, with no routine of its own, followed by
    // the call stack saved with the error.
    stack.push_back({exec.ErrorLocation(), exec.ErrorProg(), nullptr});
    stack.insert(stack.end(), exec.ErrorCallStack().begin(), exec.ErrorCallStack().end());
    return stack;
}

Variant HostErrorObject(TtvsExecution& exec, const EScriptError& error)
{
    std::u16string text = error.Message();
    // The text is the message, then, when a call stack was recorded, " in " and the outermost
    // routine's qualified name, then the position text.
    if (!error.ScriptCallStack().empty())
        text += u" in " + OutermostRoutineName(error.ScriptCallStack());
    TScriptPos pos = error.ScriptPos();
    // When the error has no position, the statement recorded as the error location gives one.
    if (pos.IsNull() && exec.ErrorLocation() != nullptr)
        pos = exec.ErrorLocation()->GetScriptPos();
    if (!pos.IsNull())
        text += PositionText(pos);
    // The raw class name is used when it is non-empty; otherwise the error's ClassName is used.
    const std::u16string className =
        error.RawClassName().empty() ? std::u16string(error.ClassName()) : error.RawClassName();
    return Variant(CreateExceptionObject(exec, TExceptionObjectKind::ekHost, text,
                                         ErrorStackTrace(exec), className));
}

// The script exception object for the exception in flight; false when script
// handlers may not catch it: a stop request, the memory limit, or anything
// that is no host exception (the re-raise signal among them).
bool CatchableException(TtvsExecution& exec, const std::exception_ptr& error, Variant& obj)
{
    try {
        // Rethrowing is how the type of the exception in flight is tested. The catch clauses are
        // tried in order, and the first one that matches decides.
        std::rethrow_exception(error);
    } catch (const EScriptStopped&) {
        return false;
    } catch (const EScriptMemoryLimit&) {
        return false;
    } catch (const EScriptException& e) {
        obj = e.ExceptObj();
    } catch (const EScriptError& e) {
        obj = HostErrorObject(exec, e);
    } catch (const EScriptStackException&) {
        // The stack is where the object would live: no object.
        obj = Variant::Null();
    } catch (const Exception& e) {
        obj = Variant(CreateExceptionObject(exec, TExceptionObjectKind::ekHost, e.Message(),
                                            ErrorStackTrace(exec), e.ClassName()));
    } catch (...) {
        return false;
    }
    return true;
}

// Keeps obj on the execution's exception stack for a scope.
class TExceptionObjectScope final {
public:
    // The object stays on the exception stack for exactly the scope's lifetime, including when the
    // scope is left by an exception. Copying is deleted because two copies would pop twice. The
    // execution must outlive the scope, since the stack is held by reference.
    TExceptionObjectScope(TtvsExecution& exec, Variant obj) : FStack(exec.ExceptionObjectStack())
    {
        FStack.push_back(std::move(obj));
    }
    ~TExceptionObjectScope() { FStack.pop_back(); }
    TExceptionObjectScope(const TExceptionObjectScope&) = delete;
    TExceptionObjectScope& operator=(const TExceptionObjectScope&) = delete;

private:
    std::vector<Variant>& FStack;
};

const TClassSymbol* ClassOfExceptionObject(const Variant& obj)
{
    // A value that is not an object, or is a nil object, has no class, so no on clause can match
    // it.
    if (!obj.IsObject() || obj.VUnknown() == nullptr)
        return nullptr;
    return AsScriptObj(obj.VUnknown())->ClassSym();
}

} // namespace

TExceptionExpr::TExceptionExpr(const TScriptPos& pos, std::unique_ptr<TNoResultExpr> tryExpr,
                               std::unique_ptr<TNoResultExpr> handlerExpr)
    : TNoResultExpr(pos)
    , FTryExpr(std::move(tryExpr))
    , FHandlerExpr(std::move(handlerExpr))
{}

TExprBase* TExceptionExpr::GetSubExpr(int index) const
{
    return index == 0 ? static_cast<TExprBase*>(FTryExpr.get()) : FHandlerExpr.get();
}

TExceptDoExpr::TExceptDoExpr(const TScriptPos& pos, std::unique_ptr<TSymbolTable> table,
                             TClassSymbol* exceptionClass, std::unique_ptr<TDataExpr> var)
    : TNoResultExpr(pos)
    , FTable(std::move(table))
    , FExceptionClass(exceptionClass)
    , FVar(std::move(var))
{}

TExceptDoExpr::~TExceptDoExpr()
{
    // The nodes point at the variable in the table.
    FStatement.reset();
    FVar.reset();
}

TExprBase* TExceptDoExpr::GetSubExpr(int index) const
{
    return index == 0 ? static_cast<TExprBase*>(FVar.get()) : FStatement.get();
}

bool TExceptDoExpr::Handles(const TClassSymbol* cls) const
{
    // Walks from the object's class up through its parents. A clause for class A therefore catches
    // an object of class C whose parent chain contains A.
    for (const TStructuredTypeSymbol* type = cls; type != nullptr; type = type->Parent())
        if (type == FExceptionClass)
            return true;
    return false;
}

void TExceptDoExpr::SetExceptionObject(TtvsExecution& exec, const Variant& obj) const
{
    FVar->AssignValue(exec, obj);
}

void TExceptDoExpr::EvalNoResult(TtvsExecution& exec) const
{
    // A clause with no statement does nothing, so the variable keeps the exception object.
    if (FStatement == nullptr)
        return;
    exec.StatementStep(FStatement.get());
    FStatement->EvalNoResult(exec);
    // The clause lets go of the object; after a raise the slot goes with
    // its frame.
    FVar->AssignValue(exec, Variant(nullptr));
}

TExprBase* TExceptExpr::GetSubExpr(int index) const
{
    if (index < 2)
        return TExceptionExpr::GetSubExpr(index);
    // Indices 0 and 1 are the try and handler parts. Then come the on clauses in order, and any
    // index past them gives the else part.
    const auto clause = static_cast<size_t>(index - 2);
    if (clause < FDoExprs.size())
        return FDoExprs[clause].get();
    return FElseExpr.get();
}

int TExceptExpr::GetSubExprCount() const
{
    // The else part is counted only when it exists.
    return 2 + static_cast<int>(FDoExprs.size()) + (FElseExpr ? 1 : 0);
}

void TExceptExpr::EvalNoResult(TtvsExecution& exec) const
{
    exec.StatementStep(FTryExpr.get());
    try {
        FTryExpr->EvalNoResult(exec);
    } catch (...) {
        // Every exception from the try part goes to Handle, which decides whether script code may
        // catch it.
        Handle(exec, std::current_exception());
    }
}

void TExceptExpr::Handle(TtvsExecution& exec, std::exception_ptr error) const
{
    Variant obj;
    // A stop request, the memory limit and non-host exceptions leave unchanged, with their
    // original type.
    if (!CatchableException(exec, error, obj))
        std::rethrow_exception(error);
    // Errors of the handler are located afresh; a re-raise gives the caught
    // exception its location back.
    TtvsExecution::TErrorLocationState location = exec.TakeErrorLocation();
    {
        // The caught object is on the exception stack while any handler code runs, and is popped
        // before the error location is cleared.
        const TExceptionObjectScope scope(exec, obj);
        try {
            // Without on clauses, the plain handler catches every catchable exception.
            if (FDoExprs.empty()) {
                if (FHandlerExpr) {
                    exec.StatementStep(FHandlerExpr.get());
                    FHandlerExpr->EvalNoResult(exec);
                }
            } else {
                // The first clause in source order that handles the class wins, so a clause for a
                // parent class placed earlier hides one for a child class.
                const TClassSymbol* cls = ClassOfExceptionObject(obj);
                const TExceptDoExpr* match = nullptr;
                if (cls != nullptr)
                    for (const auto& clause : FDoExprs)
                        if (clause->Handles(cls)) {
                            match = clause.get();
                            break;
                        }
                if (match != nullptr) {
                    match->SetExceptionObject(exec, obj);
                    match->EvalNoResult(exec);
                } else if (FElseExpr) {
                    exec.StatementStep(FElseExpr.get());
                    FElseExpr->EvalNoResult(exec);
                } else {
                    // With no matching clause and no else part, the exception goes on. The
                    // re-raise signal is caught just below.
                    throw TReraiseSignal{FScriptPos};
                }
            }
        } catch (const TReraiseSignal&) {
            exec.RestoreErrorLocation(std::move(location));
            // Both a raise without an object in the handler and the no-match case land here. The
            // original exception_ptr is rethrown, so the caught object and its type go on
            // unchanged.
            std::rethrow_exception(error);
        }
    }
    // Reached only when the handler completed, so the handled error's location does not stick to
    // later errors.
    exec.ClearErrorLocation();
}

void TFinallyExpr::EvalNoResult(TtvsExecution& exec) const
{
    exec.StatementStep(FTryExpr.get());
    try {
        FTryExpr->EvalNoResult(exec);
    } catch (...) {
        // The finally part runs, then throw rethrows the same exception. This is valid because the
        // code is still inside the catch block.
        RunFinallyAfter(exec, std::current_exception());
        throw;
    }
    // After a normal try part, the finally part runs through the same status-preserving path.
    RunFinally(exec);
}

void TFinallyExpr::RunFinally(TtvsExecution& exec) const
{
    // A pending exit, break or continue goes on after the finally part,
    // which cannot change it.
    const TFlowStatus status = exec.Status();
    exec.SetStatus(fsNone);
    exec.StatementStep(FHandlerExpr.get());
    FHandlerExpr->EvalNoResult(exec);
    // The status saved before the finally part is restored afterwards, so, for example, an exit in
    // the try part still exits once the finally part is done.
    exec.SetStatus(status);
}

void TFinallyExpr::RunFinallyAfter(TtvsExecution& exec, std::exception_ptr error) const
{
    // Rethrowing tests only for a stop request. Every other exception is swallowed here, and the
    // finally part then runs.
    try {
        std::rethrow_exception(error);
    } catch (const EScriptStopped&) {
        // A stop request ends the run without running anything more.
        return;
    } catch (...) {
    }
    Variant obj;
    // Exceptions that script code may not catch, such as the memory limit, still run the finally
    // part, just without an exception object on the stack.
    const bool hasObject = CatchableException(exec, error, obj);
    // The error location is taken away so errors inside the finally part are located afresh. It is
    // put back afterwards, so the rethrown exception keeps its original location.
    TtvsExecution::TErrorLocationState location = exec.TakeErrorLocation();
    if (hasObject) {
        const TExceptionObjectScope scope(exec, obj);
        RunFinally(exec);
    } else {
        RunFinally(exec);
    }
    exec.RestoreErrorLocation(std::move(location));
}

TRaiseExpr::TRaiseExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> exceptionExpr)
    : TNoResultExpr(pos)
    , FExceptionExpr(std::move(exceptionExpr))
{}

void TRaiseExpr::EvalNoResult(TtvsExecution& exec) const
{
    Variant obj;
    // The raised value must be an object instance. A nil or non-object value raises
    // ObjectNotInstantiatedMsg instead.
    FExceptionExpr->EvalAsVariant(exec, obj);
    const TClassSymbol* cls = ClassOfExceptionObject(obj);
    if (cls == nullptr)
        RaiseScriptError(exec, std::u16string(ObjectNotInstantiatedMsg));
    const std::u16string message = ExceptionMessage(*AsScriptObj(obj.VUnknown()));
    // An empty message from the object gives the plain user-defined text; any other message is
    // formatted into it.
    EScriptException error(message.empty() ? std::u16string(UserDefinedExceptionMsg)
                                           : FormatText(UserDefinedExceptionWithMsg, {message}),
                           obj, cls, FScriptPos);
    // The call stack at the raise point goes with the error. The object itself travels inside it,
    // so CatchableException gets it back through ExceptObj.
    error.SetScriptCallStack(exec.GetCallStack());
    throw error;
}

void TReraiseExpr::EvalNoResult(TtvsExecution& /*exec*/) const
{
    // The signal carries no object. Inside a handler, Handle's catch turns it into a rethrow of
    // the exception being handled. Anywhere else, CatchableException treats it as not catchable,
    // so except blocks let it pass.
    throw TReraiseSignal{FScriptPos};
}
