// The expression node framework (the evaluation contract every node shares and
// the typed operator families), and the program model that runs a tree:
// programs, procedures, executions, call tracking and run-time error messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tvsDictionary.h"
#include "tvsErrors.h"
#include "tvsExceptions.h"
#include "tvsScriptPos.h"
#include "tvsStack.h"
#include "tvsSymbols.h"
#include "tvsUtils.h"
#include "tvsVariant.h"

class TtvsExecution;
class TtvsProgramExecution;
class TtvsProgram;
class TtvsMainProgram;
class TtvsProcedure;
class TtvsResult;
class TtvsResultType;
class TUnifiedConstList;
class TBlockInitExpr;
class TBlockExprBase;
class TNoResultExpr;
class TSourcePreConditions;
class TSourcePostConditions;

// What a node answers for script objects, interfaces and dynamic arrays.
using TScriptObjRef = TRefPtr<TRefCountedObject>;

// clang-format off
// Non-local exits travel through the tree as this status of the execution.
enum TFlowStatus : uint8_t {
    fsNone     = 0,
    fsExit     = 1,
    fsBreak    = 2,
    fsContinue = 3,
};

enum TProgramState : uint8_t {
    psUndefined      = 0, // compiled with errors
    psReadyToRun     = 1,
    psRunning        = 2,
    psRunningStopped = 3, // stop requested, or BeginProgram failed
    psTerminated     = 4, // inside EndProgram
};
// clang-format on

// Texts of the framework's own run-time errors.
inline constexpr char16_t CannotAssignToMsg[] = u"Cannot assign to %s";
inline constexpr char16_t VariantCastFailedMsg[] =
    u"Couldn't cast variant from \"%s\" to \"%s\" (%s)";
inline constexpr char16_t UpperBoundExceededMsg[] = u"Upper bound exceeded! Index %d";
inline constexpr char16_t LowerBoundExceededMsg[] = u"Lower bound exceeded! Index %d";
inline constexpr char16_t ObjectNotInstantiatedMsg[] = u"Object not instantiated";
inline constexpr char16_t ObjectAlreadyDestroyedMsg[] = u"Object already destroyed";
inline constexpr char16_t InterfaceIsNilMsg[] = u"Interface is nil";
inline constexpr char16_t OptimizedToWrongKindMsg[] =
    u"Optimization produced a node of the wrong kind";

// ---------------------------------------------------------------------------
// The evaluation contract
// ---------------------------------------------------------------------------

// Root of every node. A node owns its children; trees are read-only while
// they run (every evaluation is const and takes the execution, where all
// run-time state lives), so one tree can serve many runs.
class TExprBase {
public:
    // A node counts against the memory limit of the compilation that makes
    // it (one node with what it owns, on average, as the page cache
    // estimates it).
    TExprBase();
    virtual ~TExprBase();
    TExprBase(const TExprBase&) = delete;
    TExprBase& operator=(const TExprBase&) = delete;

    // A unified constant is shared by every node that uses it and belongs to
    // its program's constant list: deleting it through one of its users (a
    // unique_ptr going out of scope) must leave it alone. The list clears the
    // flag before it frees its constants.
    void operator delete(TExprBase* expr, std::destroying_delete_t);
    bool IsSharedNode() const { return FShared; }
    void SetSharedNode(bool shared) { FShared = shared; }

    virtual TExprBase* GetSubExpr(int index) const;
    virtual int GetSubExprCount() const;

    virtual Variant Eval(TtvsExecution& exec) const = 0;
    virtual int64_t EvalAsInteger(TtvsExecution& exec) const = 0;
    virtual bool EvalAsBoolean(TtvsExecution& exec) const = 0;
    virtual double EvalAsFloat(TtvsExecution& exec) const = 0;
    virtual void EvalAsString(TtvsExecution& exec, UnicodeString& result) const = 0;
    virtual void EvalAsVariant(TtvsExecution& exec, Variant& result) const = 0;
    virtual void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const = 0;

    virtual void AssignValue(TtvsExecution& exec, const Variant& value) const = 0;
    virtual void AssignValueAsInteger(TtvsExecution& exec, int64_t value) const = 0;
    virtual void AssignValueAsBoolean(TtvsExecution& exec, bool value) const = 0;
    virtual void AssignValueAsFloat(TtvsExecution& exec, double value) const = 0;
    virtual void AssignValueAsString(TtvsExecution& exec, const UnicodeString& value) const = 0;
    virtual void AssignValueAsScriptObj(TtvsExecution& exec, TRefCountedObject* value) const = 0;

    virtual TScriptPos GetScriptPos() const = 0;
    // Where the node is, for messages: the routine's qualified name when prog
    // is a routine body, then the position text.
    std::u16string ScriptLocation(const TtvsProgram* prog) const;

    virtual TTypeSymbol* GetResultType() const = 0;
    virtual TTypeSymbol* GetBaseType() const = 0;
    virtual bool IsConstant() const = 0;
    // Answers the node to use in place of this one: this node itself, or a
    // new node (which may have taken over some of this node's children). The
    // caller owns the answer and frees this node when it was replaced;
    // OptimizeExpr below does both.
    virtual TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) = 0;
    virtual void EvalNoResult(TtvsExecution& exec) const = 0;

    // The routine a call node calls (for the " in " part of run-time
    // messages); nil for every other node.
    virtual const TFuncSymbol* CalledFuncSymbol() const { return nullptr; }

private:
    bool FShared = false;
    bool FMetered = false;
};

// Replaces node by its optimised form. A result that is not a T (the
// compiler's own mistake) is reported as an ECompileException at pos.
template <class T>
void OptimizeExpr(std::unique_ptr<T>& node, TtvsProgram& prog, TtvsExecution& exec,
                  const TScriptPos& pos = {});

// Supplies the defaults of the contract: typed evaluations go through Eval,
// typed assignments through AssignValue.
class TProgramExpr : public TExprBase {
public:
    int64_t EvalAsInteger(TtvsExecution& exec) const override;
    bool EvalAsBoolean(TtvsExecution& exec) const override;
    double EvalAsFloat(TtvsExecution& exec) const override;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override;
    void EvalAsScriptObj(TtvsExecution& exec, TScriptObjRef& result) const override;

    void AssignValue(TtvsExecution& exec, const Variant& value) const override;
    void AssignValueAsInteger(TtvsExecution& exec, int64_t value) const override;
    void AssignValueAsBoolean(TtvsExecution& exec, bool value) const override;
    void AssignValueAsFloat(TtvsExecution& exec, double value) const override;
    void AssignValueAsString(TtvsExecution& exec, const UnicodeString& value) const override;
    void AssignValueAsScriptObj(TtvsExecution& exec, TRefCountedObject* value) const override;

    TTypeSymbol* GetResultType() const override { return nullptr; }
    TTypeSymbol* GetBaseType() const override { return nullptr; }
    bool IsConstant() const override { return false; }
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;
    void EvalNoResult(TtvsExecution& exec) const override;

    // The node's class name as scripts' error messages show it.
    std::u16string ClassName() const;

    // Raise error at this node's position with the execution's call stack.
    template <std::derived_from<EScriptError> E>
    [[noreturn]] void RaiseScriptError(TtvsExecution& exec, E error) const;
    [[noreturn]] void RaiseScriptError(TtvsExecution& exec, std::u16string message) const;
    template <std::derived_from<EScriptError> E>
    [[noreturn]] void RaiseScriptError(TtvsExecution& exec, std::u16string message) const
    {
        RaiseScriptError(exec, E(std::move(message)));
    }
    // Converts the host exception being handled (call it inside a catch) into
    // an EScriptError with the same message that remembers its class name.
    [[noreturn]] void RaiseScriptError(TtvsExecution& exec) const;
    [[noreturn]] void RaiseUpperExceeded(TtvsExecution& exec, int64_t index) const;
    [[noreturn]] void RaiseLowerExceeded(TtvsExecution& exec, int64_t index) const;

    // Optimize, then insist on a typed node; any failure is a compile error
    // at pos.
    static std::unique_ptr<TTypedExpr> OptimizeToTypedExpr(std::unique_ptr<TTypedExpr> expr,
                                                           TtvsProgram& prog, TtvsExecution& exec,
                                                           const TScriptPos& pos);
};

// A node that yields a value.
class TTypedExpr : public TProgramExpr {
public:
    explicit TTypedExpr(TTypeSymbol* typ = nullptr) : FTyp(typ) {}

    TScriptPos GetScriptPos() const override { return {}; }
    TTypeSymbol* GetResultType() const override { return FTyp; }
    TTypeSymbol* GetBaseType() const override;
    TTypeSymbol* Typ() const { return FTyp; }
    void SetResultType(TTypeSymbol* typ) { FTyp = typ; }

    // Nil, destroyed and interface checks of member access.
    void CheckScriptObject(TtvsExecution& exec, const TRefCountedObject* obj) const;
    void CheckInterface(TtvsExecution& exec, const TRefCountedObject* intf) const;
    // True when this node's type is compatible with typ (type identity rules).
    bool IsOfType(TTypeSymbol* typ) const;

protected:
    TTypeSymbol* FTyp;
};

// True when expr is there, has a type, and that type is of typ.
bool ExprIsOfType(const TTypedExpr* expr, TTypeSymbol* typ);

// A statement: it yields nothing and knows where it is.
class TNoResultExpr : public TProgramExpr {
public:
    explicit TNoResultExpr(const TScriptPos& pos) : FScriptPos(pos) {}

    Variant Eval(TtvsExecution& exec) const override;
    TScriptPos GetScriptPos() const override { return FScriptPos; }
    void EvalNoResult(TtvsExecution& exec) const override = 0;

    static std::unique_ptr<TNoResultExpr>
    OptimizeToNoResultExpr(std::unique_ptr<TNoResultExpr> expr, TtvsProgram& prog,
                           TtvsExecution& exec, const TScriptPos& pos);

protected:
    TScriptPos FScriptPos;
};

class TNullExpr final : public TNoResultExpr {
public:
    using TNoResultExpr::TNoResultExpr;
    void EvalNoResult(TtvsExecution& /*exec*/) const override {}
};

// An ordered list of statements in one array.
class TBlockExprBase : public TNoResultExpr {
public:
    using TNoResultExpr::TNoResultExpr;

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return StatementCount(); }

    void AddStatement(std::unique_ptr<TNoResultExpr> statement);
    std::unique_ptr<TNoResultExpr> ExtractStatement(int index);
    void ReplaceStatement(int index, std::unique_ptr<TNoResultExpr> statement);
    // Takes a statement out and leaves a hole (a nil statement) in its
    // place, until RemoveTakenStatements closes all holes at once.
    std::unique_ptr<TNoResultExpr> TakeStatement(int index);
    void RemoveTakenStatements();
    // Moves every statement of another block to the end of this one, in
    // order, at once (blocks of many thousand statements are common in
    // generated pages).
    void TakeStatementsFrom(TBlockExprBase& other);
    int StatementCount() const { return static_cast<int>(FStatements.size()); }
    TNoResultExpr* Statement(int index) const
    {
        return FStatements[static_cast<size_t>(index)].get();
    }

protected:
    std::vector<std::unique_ptr<TNoResultExpr>> FStatements;
};

// Runs each statement in order, with no flow checks: declarations' initial
// values.
class TBlockInitExpr final : public TBlockExprBase {
public:
    using TBlockExprBase::TBlockExprBase;
    void EvalNoResult(TtvsExecution& exec) const override;
};

// A typed node used as a statement (a function call whose result is dropped).
class TNoResultWrapperExpr final : public TNoResultExpr {
public:
    TNoResultWrapperExpr(const TScriptPos& pos, std::unique_ptr<TTypedExpr> expr);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 1; }
    bool IsConstant() const override;
    void EvalNoResult(TtvsExecution& exec) const override;
    TTypedExpr* Expr() const { return FExpr.get(); }

private:
    std::unique_ptr<TTypedExpr> FExpr;
};

// Names a type where the syntax wants an expression; never evaluated.
class TTypeReferenceExpr final : public TTypedExpr {
public:
    TTypeReferenceExpr(TTypeSymbol* typ, const TScriptPos& pos) : TTypedExpr(typ), FScriptPos(pos)
    {}
    Variant Eval(TtvsExecution& exec) const override;
    TScriptPos GetScriptPos() const override { return FScriptPos; }

private:
    TScriptPos FScriptPos;
};

// A storage location: a data array and a slot address in it.
class TDataExpr : public TTypedExpr {
public:
    using TTypedExpr::TTypedExpr;

    Variant Eval(TtvsExecution& exec) const override;
    void AssignValue(TtvsExecution& exec, const Variant& value) const override;

    virtual int32_t GetAddr(TtvsExecution& exec) const;
    virtual TData& GetData(TtvsExecution& exec) const = 0;
    // The data array and the address, computed once.
    // Owner, when set, is what keeps Data alive (the object whose field
    // it is): a reference to the location must hold it.
    struct TDataPtr {
        TData* Data;
        int32_t Addr;
        TRefCountedObject* Owner = nullptr;
        Variant& Slot() const { return (*Data)[static_cast<size_t>(Addr)]; }
    };
    virtual TDataPtr GetDataPtr(TtvsExecution& exec) const;
    // Copies the type's size slots from source into the location.
    virtual void AssignData(TtvsExecution& exec, const TData& source, int32_t sourceAddr) const;
    virtual void AssignDataExpr(TtvsExecution& exec, const TDataExpr& source) const;
    // The source evaluates straight into the location's slot.
    virtual void AssignExpr(TtvsExecution& exec, const TTypedExpr& source) const;
    virtual bool IsWritable() const { return true; }

protected:
    // Size in slots of the location's type (1 without a type).
    int32_t TypeSize() const;
    void CheckWritable(TtvsExecution& exec) const;
};

// A data expression with a position of its own (base of call nodes).
class TPosDataExpr : public TDataExpr {
public:
    TPosDataExpr(TTypeSymbol* typ, const TScriptPos& pos) : TDataExpr(typ), FScriptPos(pos) {}
    TScriptPos GetScriptPos() const override { return FScriptPos; }

protected:
    TScriptPos FScriptPos;
};

// ---------------------------------------------------------------------------
// Operator families
// ---------------------------------------------------------------------------

// How an integer operator reads one operand. Variables and constants are
// the leaves of nearly every integer expression; reading them inline
// instead of through a virtual call removes most of the calls a tight loop
// makes. Anything else is evaluated as usual.
struct TIntOperand {
    enum TKind : uint8_t { okExpr, okVar, okConst };
    TKind Kind = okExpr;
    int32_t Addr = 0;
    int64_t Value = 0;

    static TIntOperand Of(const TTypedExpr* expr);
    inline int64_t Read(TtvsExecution& exec, const TTypedExpr& expr) const;
};

// Two owned operands. Constructors take (program, left, right) so that the
// operator table can build any operator from its class alone.
class TBinaryOpExpr : public TTypedExpr {
public:
    TBinaryOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                  std::unique_ptr<TTypedExpr> right);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 2; }
    bool IsConstant() const override;

    TTypedExpr* Left() const { return FLeft.get(); }
    TTypedExpr* Right() const { return FRight.get(); }
    std::unique_ptr<TTypedExpr> ExtractLeft() { return std::move(FLeft); }
    std::unique_ptr<TTypedExpr> ExtractRight() { return std::move(FRight); }
    // For rewrites that restructure a chain of operators while optimising.
    void SetLeft(std::unique_ptr<TTypedExpr> left)
    {
        FLeft = std::move(left);
        FConstant = FLeft->IsConstant() && FRight->IsConstant();
    }

protected:
    std::unique_ptr<TTypedExpr> FLeft;
    std::unique_ptr<TTypedExpr> FRight;

private:
    // Known when the node is built: asking the operands every time would
    // walk a long chain (v + v + ... + v) once per operator while it is
    // folded.
    bool FConstant;
};

// Each family fixes its result type and derives Eval (and folding) from one
// native evaluation, which is all a concrete operator defines. The derived
// evaluations are sealed so that no operator can make them disagree.
class TVariantBinOpExpr : public TBinaryOpExpr {
public:
    TVariantBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                      std::unique_ptr<TTypedExpr> right);
    Variant Eval(TtvsExecution& exec) const final;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;
};

class TIntegerBinOpExpr : public TBinaryOpExpr {
public:
    TIntegerBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                      std::unique_ptr<TTypedExpr> right);
    Variant Eval(TtvsExecution& exec) const final { return Variant(EvalAsInteger(exec)); }
    double EvalAsFloat(TtvsExecution& exec) const final
    {
        return static_cast<double>(EvalAsInteger(exec));
    }
    int64_t EvalAsInteger(TtvsExecution& exec) const override = 0;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;

protected:
    int64_t LeftInt(TtvsExecution& exec) const { return FLeftOp.Read(exec, *FLeft); }
    int64_t RightInt(TtvsExecution& exec) const { return FRightOp.Read(exec, *FRight); }

private:
    TIntOperand FLeftOp;
    TIntOperand FRightOp;
};

class TStringBinOpExpr : public TBinaryOpExpr {
public:
    TStringBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                     std::unique_ptr<TTypedExpr> right);
    Variant Eval(TtvsExecution& exec) const final;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override = 0;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;
};

class TFloatBinOpExpr : public TBinaryOpExpr {
public:
    TFloatBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                    std::unique_ptr<TTypedExpr> right);
    Variant Eval(TtvsExecution& exec) const final { return Variant(EvalAsFloat(exec)); }
    double EvalAsFloat(TtvsExecution& exec) const override = 0;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;
};

class TBooleanBinOpExpr : public TBinaryOpExpr {
public:
    TBooleanBinOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> left,
                      std::unique_ptr<TTypedExpr> right);
    Variant Eval(TtvsExecution& exec) const final { return Variant(EvalAsBoolean(exec)); }
    bool EvalAsBoolean(TtvsExecution& exec) const override = 0;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;
};

// One owned operand; constructors take (program, operand).
class TUnaryOpExpr : public TTypedExpr {
public:
    TUnaryOpExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr);

    TExprBase* GetSubExpr(int index) const override;
    int GetSubExprCount() const override { return 1; }
    bool IsConstant() const override;

    TTypedExpr* Expr() const { return FExpr.get(); }
    std::unique_ptr<TTypedExpr> ExtractExpr() { return std::move(FExpr); }

protected:
    std::unique_ptr<TTypedExpr> FExpr;
};

class TUnaryOpBoolExpr : public TUnaryOpExpr {
public:
    TUnaryOpBoolExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr);
    Variant Eval(TtvsExecution& exec) const final { return Variant(EvalAsBoolean(exec)); }
    bool EvalAsBoolean(TtvsExecution& exec) const override = 0;
};

class TUnaryOpIntExpr : public TUnaryOpExpr {
public:
    TUnaryOpIntExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr);
    Variant Eval(TtvsExecution& exec) const final { return Variant(EvalAsInteger(exec)); }
    double EvalAsFloat(TtvsExecution& exec) const final
    {
        return static_cast<double>(EvalAsInteger(exec));
    }
    int64_t EvalAsInteger(TtvsExecution& exec) const override = 0;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;

protected:
    int64_t OperandInt(TtvsExecution& exec) const { return FOperandOp.Read(exec, *FExpr); }

private:
    TIntOperand FOperandOp;
};

class TUnaryOpFloatExpr : public TUnaryOpExpr {
public:
    TUnaryOpFloatExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr);
    Variant Eval(TtvsExecution& exec) const final { return Variant(EvalAsFloat(exec)); }
    double EvalAsFloat(TtvsExecution& exec) const override = 0;
    TExprBase* Optimize(TtvsProgram& prog, TtvsExecution& exec) override;
};

class TUnaryOpStringExpr : public TUnaryOpExpr {
public:
    TUnaryOpStringExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr);
    Variant Eval(TtvsExecution& exec) const final;
    void EvalAsString(TtvsExecution& exec, UnicodeString& result) const override = 0;
};

class TUnaryOpVariantExpr : public TUnaryOpExpr {
public:
    TUnaryOpVariantExpr(TtvsProgram& prog, std::unique_ptr<TTypedExpr> expr);
    Variant Eval(TtvsExecution& exec) const final;
    void EvalAsVariant(TtvsExecution& exec, Variant& result) const override = 0;
};

// An argument list while the compiler builds a call.
class TTypedExprList final {
public:
    TTypedExprList() = default;
    void AddExpr(std::unique_ptr<TTypedExpr> expr) { FList.push_back(std::move(expr)); }
    void Insert0(std::unique_ptr<TTypedExpr> expr) { FList.insert(FList.begin(), std::move(expr)); }
    int Count() const { return static_cast<int>(FList.size()); }
    TTypedExpr* Expr(int index) const { return FList[static_cast<size_t>(index)].get(); }
    void SetExpr(int index, std::unique_ptr<TTypedExpr> expr)
    {
        FList[static_cast<size_t>(index)] = std::move(expr);
    }
    std::unique_ptr<TTypedExpr> ExtractExpr(int index)
    {
        return std::move(FList[static_cast<size_t>(index)]);
    }
    // The parameter table the arguments are matched against (not owned).
    TParamsSymbolTable* Table() const { return FTable; }
    void SetTable(TParamsSymbolTable* table) { FTable = table; }
    void SetDefaultExpected(std::unique_ptr<TParamSymbol> param);
    // The parameter the next argument will meet.
    TParamSymbol* ExpectedParam() const;

private:
    std::vector<std::unique_ptr<TTypedExpr>> FList;
    TParamsSymbolTable* FTable = nullptr;
    std::unique_ptr<TParamSymbol> FDefaultExpected;
};

// ---------------------------------------------------------------------------
// Run-time error messages
// ---------------------------------------------------------------------------

// A run-time error as the execution lists it: text, position and the script
// call stack at the failure.
class TRuntimeErrorMessage final : public TErrorMessage {
public:
    TRuntimeErrorMessage(const TScriptPos& pos, std::u16string text,
                         TtvsExprLocationArray callStack)
        : TErrorMessage(pos, std::move(text))
        , FCallStack(std::move(callStack))
    {}
    const TtvsExprLocationArray& CallStack() const { return FCallStack; }
    std::u16string FormattedText() const override;
    // The class of the exception that ended the run (a script class, or the
    // host's error class); empty for the run's own messages.
    const std::u16string& ExceptionClass() const { return FExceptionClass; }
    void SetExceptionClass(std::u16string name) { FExceptionClass = std::move(name); }

private:
    TtvsExprLocationArray FCallStack;
    std::u16string FExceptionClass;
};

void AddRuntimeError(TtvsRuntimeMessageList& list, std::u16string text);
void AddRuntimeError(TtvsRuntimeMessageList& list, const TScriptPos& pos, std::u16string text,
                     TtvsExprLocationArray callStack);

// The locations of a call stack, innermost first, one per line (CR LF).
std::u16string CallStackText(const TtvsExprLocationArray& callStack);

// ---------------------------------------------------------------------------
// Executions
// ---------------------------------------------------------------------------

inline constexpr char16_t ScriptStoppedMsg[] = u"Script was stopped.";
inline constexpr char16_t MaxRecursionExceededMsg[] = u"Maximal recursion exceeded (%d calls)";

// A host that follows a run. Nothing in this system attaches one.
class IDebugger : public TRefCountedObject {
public:
    virtual void StartDebug(TtvsExecution& exec) = 0;
    virtual void NotifyStatement(TtvsExecution& exec, const TExprBase* expr) = 0;
    virtual void StopDebug(TtvsExecution& exec) = 0;
    virtual void NotifyEnterCall(TtvsExecution& exec, const TExprBase* callExpr) = 0;
    virtual void NotifyLeaveCall(TtvsExecution& exec, const TtvsExprLocation& call) = 0;
    virtual const TExprBase* CurrentStepExpr() = 0;
};

// All run-time state of one run: nodes read and write it, never the tree.
class TtvsExecution : public TInterfacedSelfObject {
public:
    explicit TtvsExecution(const TStackParameters& stackParams);
    ~TtvsExecution() override;

    TStack& Stack() { return FStack; }
    const TStack& Stack() const { return FStack; }

    // What the run's data holds in memory (strings, the data stack, printed
    // text, arrays), counted against the run's limit. Anything that makes a
    // run hold more reserves the bytes here first and releases them when it
    // lets go (TtvsMeteredBytes does both for a holder); passing the limit
    // ends the run with "Out of memory (limit N MiB)".
    TtvsMemoryMeter& Memory() { return FMemory; }
    const TtvsMemoryMeter& Memory() const { return FMemory; }

    TFlowStatus Status() const { return FStatus; }
    void SetStatus(TFlowStatus status) { FStatus = status; }

    // Read at every statement step; another thread (the guardian) may flip
    // it from running to stopped, nothing else changes it from outside.
    TProgramState ProgramState() const { return FProgramState.load(std::memory_order_relaxed); }

    // Called before every statement a control-flow node runs: the one place
    // where a running script notices a stop request.
    // Both reasons to do anything here (a stop request, a debugger) are one
    // flag byte, so the common case is a single load and test.
    void StatementStep(const TExprBase* expr)
    {
        if (FStepFlags.load(std::memory_order_relaxed) != 0) [[unlikely]]
            SlowStatementStep(expr);
    }

    virtual TtvsRuntimeMessageList& Messages() = 0;
    // This execution as a program's run; nil for the compiler's own. Cheaper
    // than a dynamic_cast on paths every Print takes.
    virtual TtvsProgramExecution* AsProgramExecution() { return nullptr; }
    virtual TRefCountedObject* GetUserObject() const { return FUserObject.Get(); }
    virtual void SetUserObject(TRefCountedObject* object) { FUserObject = object; }
    // One location per active call, innermost first.
    virtual TtvsExprLocationArray GetCallStack() const;
    virtual int CallStackDepth() const;
    virtual std::u16string LocalizeSymbol(const TResourceStringSymbol& symbol) const;
    virtual std::u16string LocalizeString(const std::u16string& text) const { return text; }

    // Call tracking of script calls (pushes on the way in, raises on too
    // deep). func is the routine called, when the call node is not enough to
    // tell it (calls through routine values).
    void EnterRecursion(const TExprBase* callExpr, const TFuncSymbol* func = nullptr)
    {
        if (FCallDepth == FCallCapacity) [[unlikely]]
            GrowCallStack();
        FCallStack[FCallDepth++] = {callExpr, FCurrentProg, func};
        if (FCallDepth > FStack.MaxRecursionDepth() || FIsDebugging) [[unlikely]]
            EnteredDeepOrDebugged(callExpr);
    }
    void LeaveRecursion()
    {
        const TtvsExprLocation& top = FCallStack[--FCallDepth];
        if (FIsDebugging) [[unlikely]]
            FDebugger->NotifyLeaveCall(*this, top);
        FCurrentProg = top.Prog;
    }
    const TtvsProgram* CurrentProg() const { return FCurrentProg; }
    void SetCurrentProg(const TtvsProgram* prog) { FCurrentProg = prog; }

    // The first statement or call an exception passes is where it happened.
    void SetErrorLocation(const TExprBase* expr);
    void ClearErrorLocation();
    const TExprBase* ErrorLocation() const { return FErrorLocation; }
    const TtvsExprLocationArray& ErrorCallStack() const { return FErrorCallStack; }
    // The program or procedure that ran the error location.
    const TtvsProgram* ErrorProg() const { return FErrorProg; }
    // What a handler puts aside while it runs and gives back when the
    // exception it caught goes on outward.
    struct TErrorLocationState {
        const TExprBase* Location = nullptr;
        const TtvsProgram* Prog = nullptr;
        TtvsExprLocationArray CallStack;
    };
    TErrorLocationState TakeErrorLocation();
    void RestoreErrorLocation(TErrorLocationState state);

    // Script exception objects of the active handlers.
    std::vector<Variant>& ExceptionObjectStack() { return FExceptionObjectStack; }

    // Raises an assertion failure (Assert, contracts) with this text at pos
    // and the current call stack.
    [[noreturn]] void RaiseAssertionFailed(std::u16string text, const TScriptPos& pos);

    IDebugger* Debugger() const { return FDebugger.Get(); }
    void SetDebugger(IDebugger* debugger);
    bool IsDebugging() const { return FIsDebugging; }
    void StartDebug();
    void StopDebug();

    TRefCountedObject* CurrentExternalObject() const { return FCurrentExternalObject; }
    void SetCurrentExternalObject(TRefCountedObject* object) { FCurrentExternalObject = object; }
    TRefCountedObject* SelfScriptObject() const { return FSelfScriptObject; }
    void SetSelfScriptObject(TRefCountedObject* object) { FSelfScriptObject = object; }
    // The receiver of the method a routine value runs, while the call
    // through the value starts (see TMethodRefExpr).
    const Variant& PointerReceiver() const { return FPointerReceiver; }
    Variant ExchangePointerReceiver(Variant receiver)
    {
        return std::exchange(FPointerReceiver, std::move(receiver));
    }
    // Where the arguments of a call made by host code lie on the data
    // stack, while that call starts.
    int32_t HostArgBase() const { return FHostArgBase; }
    int32_t ExchangeHostArgBase(int32_t addr) { return std::exchange(FHostArgBase, addr); }

    // The pseudo-random generator (xorshift over 64 bits).
    static constexpr uint64_t DefaultRandSeed = 88172645463325252ull;
    double Random();
    void SetRandSeed(uint64_t seed) { FRandSeed = seed == 0 ? DefaultRandSeed : seed; }
    uint64_t RandSeed() const { return FRandSeed; }

protected:
    enum : uint8_t { sfStopped = 1, sfDebugging = 2 };

    void SlowStatementStep(const TExprBase* expr);
    // The rare ends of EnterRecursion: the limit reached, a debugger told.
    void EnteredDeepOrDebugged(const TExprBase* callExpr);
    void GrowCallStack();
    [[noreturn]] void RaiseStopped(const TExprBase* expr);
    // The flag is cleared before the state changes: a stop that arrives the
    // moment a run starts sets it again after, and is not lost.
    void SetProgramState(TProgramState state)
    {
        if (state == psRunningStopped) {
            FProgramState.store(state, std::memory_order_relaxed);
            FStepFlags.fetch_or(sfStopped, std::memory_order_relaxed);
        } else {
            FStepFlags.fetch_and(static_cast<uint8_t>(~sfStopped), std::memory_order_relaxed);
            FProgramState.store(state, std::memory_order_relaxed);
        }
    }
    // Flips running to stopped and nothing else: a stop that races with the
    // end of a run must not undo a later state.
    bool StopRunning()
    {
        TProgramState expected = psRunning;
        if (!FProgramState.compare_exchange_strong(expected, psRunningStopped,
                                                   std::memory_order_relaxed))
            return false;
        FStepFlags.fetch_or(sfStopped, std::memory_order_relaxed);
        return true;
    }
    void SetIsDebugging(bool debugging)
    {
        FIsDebugging = debugging;
        if (debugging)
            FStepFlags.fetch_or(sfDebugging, std::memory_order_relaxed);
        else
            FStepFlags.fetch_and(static_cast<uint8_t>(~sfDebugging), std::memory_order_relaxed);
    }
    void ResetCallStack(const TtvsProgram* prog);

    TStack FStack;
    TtvsMemoryMeter FMemory;
    TFlowStatus FStatus = fsNone;
    // Pairs of (call expression, program current before the call); the
    // first pair is (nil, the main program).
    // FCallDepth entries are in use; grown in steps, never shrunk.
    std::unique_ptr<TtvsExprLocation[]> FCallStack;
    int32_t FCallDepth = 0;
    int32_t FCallCapacity = 0;
    const TtvsProgram* FCurrentProg = nullptr;
    TRefCountedObject* FSelfScriptObject = nullptr;
    const TExprBase* FErrorLocation = nullptr;
    const TtvsProgram* FErrorProg = nullptr;
    TtvsExprLocationArray FErrorCallStack;
    std::vector<Variant> FExceptionObjectStack;
    TRefPtr<IDebugger> FDebugger;
    bool FIsDebugging = false;
    TRefCountedObject* FCurrentExternalObject = nullptr;
    Variant FPointerReceiver;
    int32_t FHostArgBase = 0;
    TRefPtr<TRefCountedObject> FUserObject;
    uint64_t FRandSeed = DefaultRandSeed;
    std::atomic<TProgramState> FProgramState{psUndefined};
    std::atomic<uint8_t> FStepFlags{0};
};

// Texts of the run's state machine.
inline constexpr char16_t CompiledWithErrorsMsg[] = u"Script compiled with errors. Can't execute!";
inline constexpr char16_t ReadyToRunExpectedMsg[] = u"ProgramState \"psReadyToRun\" expected.";
inline constexpr char16_t AlreadyRunningMsg[] = u"Script is already running!";
inline constexpr char16_t RunningExpectedMsg[] = u"Program state psRunning expected";
inline constexpr char16_t BreakOutsideLoopMsg[] = u"break without for/while/repeat or case";
inline constexpr char16_t ContinueOutsideLoopMsg[] = u"continue without for/while/repeat or case";
inline constexpr char16_t NotStartedMsg[] = u"Program was not started!";
inline constexpr char16_t StillRunningMsg[] = u"Script is still running!";
inline constexpr char16_t LiveExecutionsMsg[] = u"Script has %d live executions!";

class TScriptObj;

// The script objects alive in one run, oldest first, linked through the
// objects themselves. At the end of the run every one of them is emptied,
// which frees objects that only kept each other alive.
struct TLiveObjects {
    TScriptObj* First = nullptr;
    TScriptObj* Last = nullptr;
    int64_t Count = 0;
    void Link(TScriptObj* object);
    void Unlink(TScriptObj* object);
    // No destructor runs from here on; what the objects hold is released.
    void ReleaseAll();
};

// One run of a main program. The program stays alive as long as any of its
// executions does.
class TtvsProgramExecution final : public TtvsExecution {
public:
    explicit TtvsProgramExecution(TtvsMainProgram& prog);
    ~TtvsProgramExecution() override;

    TtvsRuntimeMessageList& Messages() override { return FMessages; }
    TtvsProgramExecution* AsProgramExecution() override { return this; }
    TtvsMainProgram& Prog() const { return *FProg; }
    TLiveObjects& LiveObjects() { return FLiveObjects; }
    // Text printed by the last run; stays readable after EndProgram.
    TtvsResult* Result() const { return FResult.get(); }
    const TData& Parameters() const { return FParameters; }
    // The limit of the runs to come, in bytes (0: none); the program's
    // until changed.
    void SetMemoryLimit(int64_t bytes) { FMemory.SetLimit(bytes); }

    void Execute(int32_t timeoutMs = 0);
    void ExecuteParam(const TData& params, int32_t timeoutMs = 0);
    void ExecuteParam(const Variant& params, int32_t timeoutMs = 0);
    void BeginProgram();
    void RunProgram(int32_t timeoutMs);
    // May come from any thread (the guardian): only flips running to stopped.
    void Stop() { StopRunning(); }
    void EndProgram();

    // The calls host code makes into the script, built on first use for
    // each routine (and class and kind of call, see tvsInfo) and kept with
    // the execution: error locations and call stacks may name them.
    TTypedExpr* HostCall(const std::tuple<const void*, const void*, int>& key) const
    {
        const auto found = FHostCalls.find(key);
        return found != FHostCalls.end() ? found->second.get() : nullptr;
    }
    TTypedExpr& KeepHostCall(const std::tuple<const void*, const void*, int>& key,
                             std::unique_ptr<TTypedExpr> call)
    {
        return *(FHostCalls[key] = std::move(call));
    }

private:
    // Lists an escaping exception as a run-time message; objects that are
    // not host exceptions propagate.
    void HandleRunException(std::exception_ptr error);
    void ReleaseRunState();

    TRefPtr<TtvsMainProgram> FProg;
    TLiveObjects FLiveObjects;
    TtvsRuntimeMessageList FMessages;
    std::unique_ptr<TtvsResult> FResult;
    TData FParameters;
    std::map<std::tuple<const void*, const void*, int>, std::unique_ptr<TTypedExpr>> FHostCalls;
};

using ItvsProgramExecution = TRefPtr<TtvsProgramExecution>;

// ---------------------------------------------------------------------------
// Routine code and contracts
// ---------------------------------------------------------------------------

// Code that runs inside a frame a call node has entered: script bodies and
// the stand-in for external routines. Shared by every execution, so it keeps
// nothing of a run.
class ICallable : public IExecutable {
public:
    virtual void Call(TtvsExecution& exec, const TExprBase* callExpr) const = 0;
    const ICallable* Callable() const override { return this; }
};

inline constexpr char16_t UnhandledExternalCallMsg[] =
    u"Unhandled call to external symbol \"%s\" from%s";

// The code of a routine declared external that the host never implemented:
// every call reports it.
class TExternalFuncHandler final : public ICallable {
public:
    void Call(TtvsExecution& exec, const TExprBase* callExpr) const override;
    void InitSymbol(TSymbol* /*symbol*/) override {}
    void InitExpression(TExprBase* /*expr*/) override {}
    // One handler serves every external routine.
    static const std::shared_ptr<IExecutable>& Shared();
};

inline constexpr char16_t PreConditionFailedMsg[] = u"Pre-condition failed in %s%s, %s";
inline constexpr char16_t PostConditionFailedMsg[] = u"Post-condition failed in %s%s, %s";

// One require or ensure clause: where it is, the test and the message.
class TSourceCondition final {
public:
    TSourceCondition(const TScriptPos& pos, std::unique_ptr<TTypedExpr> test,
                     std::unique_ptr<TTypedExpr> message);
    ~TSourceCondition();
    TSourceCondition(const TSourceCondition&) = delete;
    TSourceCondition& operator=(const TSourceCondition&) = delete;

    const TScriptPos& ScriptPos() const { return FScriptPos; }
    TTypedExpr* Test() const { return FTest.get(); }
    TTypedExpr* Message() const { return FMessage.get(); }

private:
    TScriptPos FScriptPos;
    std::unique_ptr<TTypedExpr> FTest;
    std::unique_ptr<TTypedExpr> FMessage;
};

// The require or the ensure clauses of one routine body, in order.
class TSourceConditions {
public:
    explicit TSourceConditions(const TtvsProcedure& proc) : FProc(proc) {}
    virtual ~TSourceConditions();
    TSourceConditions(const TSourceConditions&) = delete;
    TSourceConditions& operator=(const TSourceConditions&) = delete;

    void AddCondition(std::unique_ptr<TSourceCondition> condition);
    int Count() const { return static_cast<int>(FConditions.size()); }
    const TSourceCondition& Condition(int index) const
    {
        return *FConditions[static_cast<size_t>(index)];
    }
    // The first clause that does not hold, nil when all do.
    const TSourceCondition* Test(TtvsExecution& exec) const;
    virtual void EvalNoResult(TtvsExecution& exec) const;
    [[noreturn]] virtual void RaiseConditionFailed(TtvsExecution& exec, const TFuncSymbol& func,
                                                   const TTypedExpr& message,
                                                   const TScriptPos& pos) const = 0;

protected:
    // Raises the failure with the format's text, as Assert does.
    [[noreturn]] static void RaiseFailed(TtvsExecution& exec, std::u16string_view format,
                                         const TFuncSymbol& func, const TTypedExpr& message,
                                         const TScriptPos& pos);

    const TtvsProcedure& FProc;
    std::vector<std::unique_ptr<TSourceCondition>> FConditions;
};

class TSourcePreConditions : public TSourceConditions {
public:
    using TSourceConditions::TSourceConditions;
    [[noreturn]] void RaiseConditionFailed(TtvsExecution& exec, const TFuncSymbol& func,
                                           const TTypedExpr& message,
                                           const TScriptPos& pos) const override;
};

class TSourcePostConditions : public TSourceConditions {
public:
    using TSourceConditions::TSourceConditions;
    [[noreturn]] void RaiseConditionFailed(TtvsExecution& exec, const TFuncSymbol& func,
                                           const TTypedExpr& message,
                                           const TScriptPos& pos) const override;
};

// ---------------------------------------------------------------------------
// Programs
// ---------------------------------------------------------------------------

// What compiling produces: the tree, the tables and the sizes a run needs.
// Programs are never run directly; they create executions.
class TtvsProgram : public TInterfacedSelfObject {
public:
    ~TtvsProgram() override;

    TNoResultExpr* Expr() const { return FExpr.get(); }
    void SetExpr(std::unique_ptr<TNoResultExpr> expr);
    TBlockInitExpr& InitExpr() const { return *FInitExpr; }

    TAddrGenerator& AddrGenerator() { return FAddrGenerator; }
    int32_t DataSize() const { return FAddrGenerator.DataSize; }
    int16_t Level() const { return FAddrGenerator.Level; }
    // Reserves slots in this program's frame / in the global data.
    int32_t GetTempAddr(int32_t size = 1);
    int32_t GetGlobalAddr(int32_t size = 1);

    TtvsCompileMessageList& Messages() const { return *FMessages; }
    TtvsProgram* Parent() const { return FParent; }
    TtvsMainProgram& Root() const { return *FRoot; }

    TSymbolTable* Table() const { return FTable.get(); }
    void SetTable(std::unique_ptr<TSymbolTable> table);
    TSymbolTable* CurrentTable() const { return FCurrentTable; }
    void SetCurrentTable(TSymbolTable* table) { FCurrentTable = table; }

    // The routine this body belongs to; nil for the main program.
    virtual const TFuncSymbol* Func() const { return nullptr; }

    // The built-in types every node family needs (not owned here, except
    // the nil type, which the main program owns).
    TTypeSymbol* TypBoolean() const { return FTypBoolean; }
    TTypeSymbol* TypFloat() const { return FTypFloat; }
    TTypeSymbol* TypInteger() const { return FTypInteger; }
    TTypeSymbol* TypNil() const { return FTypNil; }
    TTypeSymbol* TypObject() const { return FTypObject; }
    TTypeSymbol* TypString() const { return FTypString; }
    TTypeSymbol* TypVariant() const { return FTypVariant; }
    TTypeSymbol* TypException() const { return FTypException; }
    TTypeSymbol* TypInterface() const { return FTypInterface; }
    struct TBaseTypes {
        TTypeSymbol* Boolean = nullptr;
        TTypeSymbol* Float = nullptr;
        TTypeSymbol* Integer = nullptr;
        TTypeSymbol* Object = nullptr;
        TTypeSymbol* String = nullptr;
        TTypeSymbol* Variant = nullptr;
        TTypeSymbol* Exception = nullptr;
        TTypeSymbol* Interface = nullptr;
    };
    void SetBaseTypes(const TBaseTypes& types);

protected:
    // A main program (parent nil) or a procedure of an enclosing program.
    TtvsProgram(TtvsProgram* parent, int16_t level);
    void CopyTypesFrom(const TtvsProgram& other);

    std::unique_ptr<TNoResultExpr> FExpr;
    std::unique_ptr<TBlockInitExpr> FInitExpr;
    TAddrGenerator FAddrGenerator;
    TtvsCompileMessageList* FMessages = nullptr;
    TtvsProgram* FParent;
    TtvsMainProgram* FRoot;
    std::unique_ptr<TSymbolTable> FTable;
    TSymbolTable* FCurrentTable = nullptr;
    TTypeSymbol* FTypBoolean = nullptr;
    TTypeSymbol* FTypFloat = nullptr;
    TTypeSymbol* FTypInteger = nullptr;
    TTypeSymbol* FTypNil = nullptr;
    TTypeSymbol* FTypObject = nullptr;
    TTypeSymbol* FTypString = nullptr;
    TTypeSymbol* FTypVariant = nullptr;
    TTypeSymbol* FTypException = nullptr;
    TTypeSymbol* FTypInterface = nullptr;
};

// A compiled script: the program plus everything shared by its runs.
class TtvsMainProgram final : public TtvsProgram {
public:
    // resultType: where runs print (a default result type when nil).
    explicit TtvsMainProgram(const TStackParameters& stackParams = {},
                             std::shared_ptr<TtvsResultType> resultType = nullptr);
    ~TtvsMainProgram() override;

    TUnifiedConstList& UnifiedConstList() const { return *FUnifiedConstList; }
    TStackParameters& StackParameters() { return FStackParameters; }
    const TStackParameters& StackParameters() const { return FStackParameters; }
    TAddrGenerator& GlobalAddrGenerator() { return FGlobalAddrGenerator; }
    // Level + 1, raising the stack's deepest level when needed.
    int16_t NextStackLevel(int16_t level);

    TtvsResultType& ResultType() const { return *FResultType; }
    int32_t TimeoutMilliseconds() const { return FTimeoutMilliseconds; }
    void SetTimeoutMilliseconds(int32_t ms) { FTimeoutMilliseconds = ms; }
    // The memory limit new executions start with, in bytes; 0: none.
    int64_t MemoryLimit() const { return FMemoryLimit; }
    void SetMemoryLimit(int64_t bytes) { FMemoryLimit = bytes > 0 ? bytes : 0; }
    TRefCountedObject* DefaultUserObject() const { return FDefaultUserObject.Get(); }
    void SetDefaultUserObject(TRefCountedObject* object) { FDefaultUserObject = object; }

    // One entry per (name, text); a name compiled with two texts gets two.
    const TSourceFile* RegisterSourceFile(const std::u16string& name, const std::u16string& text);
    const TSourceFile* FindSourceFile(const std::u16string& name) const;
    const std::vector<std::unique_ptr<TSourceFile>>& SourceFiles() const { return FSourceFiles; }
    int LineCount() const { return FLineCount; }
    void SetLineCount(int count) { FLineCount = count; }
    // Where symbols are declared and used, and how the source nests; filled
    // only when the compiler options ask for them.
    TtvsSymbolDictionary& SymbolDictionary() const { return *FSymbolDictionary; }
    TtvsSourceContextMap& SourceContextMap() const { return *FSourceContextMap; }

    // The argument nodes of lazy parameters: a lazy slot names its argument
    // by index here (the nodes belong to their calls).
    int32_t RegisterLazyArg(const TTypedExpr* arg);
    const TTypedExpr* LazyArg(int32_t index) const { return FLazyArgs[static_cast<size_t>(index)]; }
    int32_t LazyArgCount() const { return static_cast<int32_t>(FLazyArgs.size()); }

    // The call that runs an object's destructor when its last reference goes
    // during a run; its receiver is the execution's SelfScriptObject. Nil
    // while the program declares no class.
    const TTypedExpr* DestructorCall() const { return FDestructorCall.get(); }
    void SetDestructorCall(std::unique_ptr<TTypedExpr> call) { FDestructorCall = std::move(call); }

    // Raises EScriptException when the program has compile errors.
    ItvsProgramExecution CreateNewExecution();
    ItvsProgramExecution BeginNewExecution();
    ItvsProgramExecution Execute(int32_t timeoutMs = 0);
    ItvsProgramExecution ExecuteParam(const TData& params, int32_t timeoutMs = 0);
    int ExecutionCount() const;

private:
    friend class TtvsProgramExecution;
    void RemoveExecution(TtvsProgramExecution* exec);

    TtvsCompileMessageList FOwnMessages;
    std::unique_ptr<TUnifiedConstList> FUnifiedConstList;
    std::unique_ptr<TTypeSymbol> FOwnNilType;
    TStackParameters FStackParameters;
    TAddrGenerator FGlobalAddrGenerator;
    std::shared_ptr<TtvsResultType> FResultType;
    int32_t FTimeoutMilliseconds = 0;
    int64_t FMemoryLimit = 0;
    TRefPtr<TRefCountedObject> FDefaultUserObject;
    std::vector<std::unique_ptr<TSourceFile>> FSourceFiles;
    int FLineCount = 0;
    std::unique_ptr<TtvsSymbolDictionary> FSymbolDictionary = std::make_unique<TtvsSymbolDictionary>();
    std::unique_ptr<TtvsSourceContextMap> FSourceContextMap = std::make_unique<TtvsSourceContextMap>();
    std::vector<const TTypedExpr*> FLazyArgs;
    std::unique_ptr<TTypedExpr> FDestructorCall;
    mutable std::mutex FExecutionsLock;
    std::vector<TtvsProgramExecution*> FExecutions;
};

using ItvsProgram = TRefPtr<TtvsMainProgram>;

// The compiled body of one script routine.
class TtvsProcedure final : public TtvsProgram, public ICallable {
public:
    // The body's names live in a new table under scope (parent's current
    // table when nil), the routine's parameters in front of it.
    TtvsProcedure(TtvsProgram& parent, TFuncSymbol* func, TSymbolTable* scope = nullptr);
    ~TtvsProcedure() override;

    const TFuncSymbol* Func() const override { return FFunc; }
    // Makes this body the routine's code; the routine's parameters become
    // visible in the body's table before anything else.
    void AssignTo(TFuncSymbol& func);

    // Runs the contracts, the initialization block and the body; the call
    // node has entered the routine's frame already.
    void Call(TtvsExecution& exec, const TExprBase* /*callExpr*/) const override { Run(exec); }
    // The same, for call nodes that know their routine is a script body.
    [[gnu::always_inline]] inline void Run(TtvsExecution& exec) const;
    void InitSymbol(TSymbol* /*symbol*/) override {}
    void InitExpression(TExprBase* /*expr*/) override {}
    TExprBase* SubExpr(int index) const override;

    TSourcePreConditions* PreConditions() const { return FPreConditions.get(); }
    TSourcePostConditions* PostConditions() const { return FPostConditions.get(); }
    // Created on first use.
    TSourcePreConditions& PreConditionsList();
    TSourcePostConditions& PostConditionsList();

    // Lets the first constant assignments of the body take the place of the
    // default values the initialization block gives the same variables.
    void OptimizeConstAssignments(TBlockExprBase& body);

private:
    TFuncSymbol* FFunc;
    std::unique_ptr<TSourcePreConditions> FPreConditions;
    std::unique_ptr<TSourcePostConditions> FPostConditions;
};

void TtvsProcedure::Run(TtvsExecution& exec) const
{
    exec.SetCurrentProg(this);
    TStack& stack = exec.Stack();
    const int32_t locals = FAddrGenerator.DataSize;
    if (locals > 0)
        stack.Push(locals);
    // The caller's flow status comes back and the locals go however the
    // body ends (a finally part may call routines while an exit is under
    // way).
    const TFlowStatus status = exec.Status();
    exec.SetStatus(fsNone);
    try {
        if (FPreConditions) [[unlikely]]
            FPreConditions->EvalNoResult(exec);
        if (FInitExpr->StatementCount() > 0) {
            exec.StatementStep(FInitExpr.get());
            FInitExpr->EvalNoResult(exec);
        }
        if (FExpr) [[likely]] {
            exec.StatementStep(FExpr.get());
            // A body of one statement is no block to say where an error
            // happened: it says so itself.
            try {
                FExpr->EvalNoResult(exec);
            } catch (...) {
                exec.SetErrorLocation(FExpr.get());
                throw;
            }
        }
        if (FPostConditions) [[unlikely]] {
            // exit only ends the body: the post-conditions still hold it
            // to account.
            exec.SetStatus(fsNone);
            FPostConditions->EvalNoResult(exec);
        }
    } catch (...) {
        exec.SetStatus(status);
        if (locals > 0)
            stack.Pop(locals);
        throw;
    }
    exec.SetStatus(status);
    if (locals > 0)
        stack.Pop(locals);
}

// A routine's executable as its symbol holds it: the symbol keeps the body
// alive through its reference count.
std::shared_ptr<IExecutable> ExecutableRef(TtvsProcedure& proc);

// Misuse that cannot raise (found in a destructor) goes here; the default
// writes the text to stderr.
using TMisuseReporter = void (*)(const std::u16string& text);
void SetMisuseReporter(TMisuseReporter reporter);

// ---------------------------------------------------------------------------
// Template definitions
// ---------------------------------------------------------------------------

template <std::derived_from<EScriptError> E>
void TProgramExpr::RaiseScriptError(TtvsExecution& exec, E error) const
{
    error.SetScriptPos(GetScriptPos());
    error.SetScriptCallStack(exec.GetCallStack());
    throw error;
}

int64_t TIntOperand::Read(TtvsExecution& exec, const TTypedExpr& expr) const
{
    switch (Kind) {
    case okVar: {
        TStack& stack = exec.Stack();
        return stack.Slot(stack.BasePointer() + Addr).ToInteger();
    }
    case okConst:
        return Value;
    default:
        return expr.EvalAsInteger(exec);
    }
}

template <class T>
void OptimizeExpr(std::unique_ptr<T>& node, TtvsProgram& prog, TtvsExecution& exec,
                  const TScriptPos& pos)
{
    if (!node)
        return;
    TExprBase* result = node->Optimize(prog, exec);
    if (result == node.get())
        return;
    std::unique_ptr<TExprBase> owned(result);
    T* typed = dynamic_cast<T*>(result);
    if (typed == nullptr)
        throw ECompileException(pos, OptimizedToWrongKindMsg);
    owned.release();
    node.reset(typed);
}
