// The compiler: a recursive-descent parser that turns one script text into a
// program, building symbols and expression nodes directly (there is no
// separate syntax tree), plus the compiler options a configuration sets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tvsDictionary.h"
#include "tvsErrors.h"
#include "tvsScriptPos.h"
#include "tvsTokenizer.h"
#include "tvsVariant.h"

class TtvsConfiguration;
class TtvsMainProgram;
class TtvsProgram;
class TtvsProgramExecution;
class TtvsExecution;
class TSymbol;
class TSymbolTable;
class TTypeSymbol;
class TFuncSymbol;
class TDataSymbol;
class TConstSymbol;
class TExprBase;
class TProgramExpr;
class TTypedExpr;
class TNoResultExpr;
class TDataExpr;
class TExceptDoExpr;
class TBlockExpr;
class TTypedExprList;
class TPascalTokenizerStateRules;
class TtvsProcedure;
class TOperators;
class TParamSymbol;
class TRecordSymbol;
class TPropertySymbol;
class TArrayConstantExpr;
class TClassSymbol;
class TClassOperatorSymbol;
class TMethodSymbol;
class TPropertySymbol;
class TStructuredTypeSymbol;
enum class TClassVisibility : uint8_t;

// clang-format off
enum class TCompilerOption : uint8_t {
    coOptimize           = 0, // fold constants while no error is listed
    coSymbolDictionary   = 1,
    coContextMap         = 2,
    coAssertions         = 3,
    coHintsDisabled      = 4,
    coWarningsDisabled   = 5,
    coExplicitUnitUses   = 6,
    coVariablesAsVarOnly = 7,
    coAllowClosures      = 8,
};
// clang-format on

// A set of compiler options: bit n stands for option n.
class TCompilerOptions final {
public:
    constexpr TCompilerOptions() = default;
    constexpr TCompilerOptions(std::initializer_list<TCompilerOption> options)
    {
        for (TCompilerOption o : options)
            Include(o);
    }
    constexpr bool Contains(TCompilerOption o) const { return (FBits >> Bit(o)) & 1u; }
    constexpr void Include(TCompilerOption o) { FBits |= 1u << Bit(o); }
    constexpr void Exclude(TCompilerOption o) { FBits &= ~(1u << Bit(o)); }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TCompilerOptions&) const = default;

private:
    static constexpr unsigned Bit(TCompilerOption o) { return static_cast<unsigned>(o); }
    uint32_t FBits = 0;
};

inline constexpr TCompilerOptions DefaultCompilerOptions{TCompilerOption::coOptimize,
                                                         TCompilerOption::coAssertions};

// What has been seen inside a loop that can end it; a loop that ends with
// leNotExitable can only be left by an exception and is reported.
enum class TLoopExitable : uint8_t { leNotExitable, leBreak, leExit };

// Parentheses, blocks and nested statements deeper than this stop
// compiling with a syntax error: the parser recurses on the native stack
// and must not overflow it on a hostile text.
inline constexpr int MaxNestingDepth = 256;
inline constexpr char16_t NestingTooDeepMsg[] = u"Nesting too deep (more than %d levels)";

// Compiles one text at a time; not reentrant and not thread-safe. Programs it
// produces are independent of it.
class TtvsCompiler final {
public:
    TtvsCompiler();
    ~TtvsCompiler();
    TtvsCompiler(const TtvsCompiler&) = delete;
    TtvsCompiler& operator=(const TtvsCompiler&) = delete;

    // Always answers a program, with its compile messages; it can run when
    // they hold no error.
    TRefPtr<TtvsMainProgram> Compile(std::u16string_view text, TtvsConfiguration& config);

private:
    // Compiler switches and include files (tvsCompiler_Directives.cpp).
    class TDirectives;
    // Units in their own files (tvsCompiler_Units.cpp).
    class TUnits;
    class TNestingGuard;
    class TTableScope;
    class TRoutineScope;
    class TCompilerExecution;

    // Driver
    void ResetState();
    bool FoldingOn() const;
    bool IsStringConstant(const TTypedExpr& expr) const;
    const TScriptPos& HotPos() const;
    // The position of the token about to be read (HotPos moves onto it).
    TScriptPos NextTokenPos();
    TtvsCompileMessageList& Msgs() const;
    [[noreturn]] void AbortWithSyntaxError(const TScriptPos& pos, std::u16string text);
    [[noreturn]] void AbortWithSyntaxError(const TScriptPos& pos, std::u16string_view format,
                                           std::initializer_list<TFormatArg> args);
    TtvsExecution& CompileTimeExec();
    void MakeUnitsVisible();
    bool IsConfiguredUnit(std::u16string_view name) const;

    // Program structure and statements
    // Reads statements until the text ends or a token of endTokens is
    // consumed (reported in endToken, ttNone at the end of the text).
    std::unique_ptr<TNoResultExpr> ParseRootBlock(const TTokenTypes& endTokens,
                                                  TTokenType& endToken);
    std::unique_ptr<TNoResultExpr> ParseRootStatement(bool& ownSemicolon, bool& stop);
    std::unique_ptr<TNoResultExpr> ParseBlock(const TTokenTypes& endTokens, TTokenType& endToken);
    std::unique_ptr<TNoResultExpr> ParseBlockOrStatement();
    std::unique_ptr<TNoResultExpr> ParseDeclarationOrStatement(bool& ownSemicolon);
    std::unique_ptr<TNoResultExpr> ParseStatement();
    std::unique_ptr<TNoResultExpr> ReadVarDecl();
    void ReadConstDecl();
    void ReadResourceStringDecl();
    std::unique_ptr<TNoResultExpr> ReadExpressionStatement();
    std::unique_ptr<TNoResultExpr> BuildAssignment(const TScriptPos& pos, TTokenType token,
                                                   std::unique_ptr<TTypedExpr> right,
                                                   std::unique_ptr<TTypedExpr> left);
    std::unique_ptr<TNoResultExpr> BuildOpAssignment(const TScriptPos& pos, TTokenType token,
                                                     std::unique_ptr<TTypedExpr>& right,
                                                     std::unique_ptr<TTypedExpr>& left);
    std::unique_ptr<TNoResultExpr> ReadIf();
    std::unique_ptr<TNoResultExpr> ReadCase();
    std::unique_ptr<TNoResultExpr> ReadWhile();
    std::unique_ptr<TNoResultExpr> ReadRepeat();
    std::unique_ptr<TNoResultExpr> ReadFor();
    std::unique_ptr<TNoResultExpr> ReadForIn(const TScriptPos& pos,
                                             std::unique_ptr<TTypedExpr> varExpr,
                                             const TScriptPos& varPos);
    std::unique_ptr<TTypedExpr> ReadForStep();
    std::unique_ptr<TNoResultExpr> ReadForBody(const TScriptPos& pos,
                                               const TDataSymbol* controlVar);
    std::unique_ptr<TNoResultExpr> ReadBreakContinue(TTokenType token);
    std::unique_ptr<TNoResultExpr> ReadExit();
    std::unique_ptr<TNoResultExpr> ReadTry();
    std::unique_ptr<TNoResultExpr> ReadExceptPart(const TScriptPos& pos,
                                                  std::unique_ptr<TNoResultExpr> tryExpr,
                                                  TTokenType& endToken);
    std::unique_ptr<TExceptDoExpr> ReadExceptDo();
    std::unique_ptr<TNoResultExpr> ReadRaise();
    void AddInitialization(TDataSymbol* var, const TScriptPos& pos);

    // Expressions
    std::unique_ptr<TTypedExpr> ParseExpression(TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ParseAdditive(TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ParseMultiplicative(TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ParseTerm(bool isWrite, TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ParseNameExpression(bool isWrite, TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ParseMemberChain(std::unique_ptr<TTypedExpr> node, bool isWrite,
                                                 TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ReadInTest(std::unique_ptr<TTypedExpr> left, const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> ReadLiteral();
    std::unique_ptr<TTypedExpr> ReadNegation(const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> ReadNot(const TScriptPos& pos);
    // Where a type is read: some forms are allowed only in some places
    // ("array of const" in declarations, parameters and operands).
    enum class TTypeContext : uint8_t { tcDeclaration, tcVariable, tcParameter, tcOperand };
    TTypeSymbol* ReadType(TTypeContext context = TTypeContext::tcVariable);
    // cast -> type-name [ "(" expression ")" ]; the name has been consumed.
    // Without "(" the answer is a type reference, listed as an error unless
    // typeRefAllowed.
    std::unique_ptr<TTypedExpr> ParseTypeCast(TTypeSymbol* typ, const TScriptPos& namePos,
                                              bool typeRefAllowed);
    // Pass this as the expected type where a bare type name may stand for
    // itself (Low(Integer), High(T)).
    static TTypeSymbol* TypeReferenceExpected();
    std::unique_ptr<TTypedExpr> ReadAddressOf(const TScriptPos& pos, TTypeSymbol* expected);
    // unit-member -> unit-name { "." name } "." name; the first part of the
    // unit name has been consumed. Answers the member's symbol, and moves
    // namePos from the unit's name to the member's.
    TSymbol* ReadUnitMember(TSymbol* unit, const std::u16string& name, TScriptPos& namePos);
    // Moves both operands into the node it answers; answers nothing (and
    // leaves them) when the operator table has no entry for their types.
    std::unique_ptr<TTypedExpr> BuildBinaryOperation(TTokenType token,
                                                     std::unique_ptr<TTypedExpr>& left,
                                                     std::unique_ptr<TTypedExpr>& right,
                                                     const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> BuildComparison(TTokenType token, const TScriptPos& pos,
                                                std::unique_ptr<TTypedExpr> left,
                                                std::unique_ptr<TTypedExpr> right);
    std::unique_ptr<TTypedExpr> Fold(std::unique_ptr<TTypedExpr> expr, const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> Optimized(std::unique_ptr<TTypedExpr> expr, const TScriptPos& pos);
    std::unique_ptr<TNoResultExpr> FoldStatement(std::unique_ptr<TNoResultExpr> stmt);
    std::unique_ptr<TTypedExpr> ConvertArgument(std::unique_ptr<TTypedExpr> value,
                                                TTypeSymbol* target);
    std::unique_ptr<TTypedExpr> ConvertForAssignment(std::unique_ptr<TTypedExpr> value,
                                                     TTypeSymbol* target, const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> MakeConstant(TTypeSymbol* typ, const Variant& value);
    std::unique_ptr<TDataExpr> MakeVarExpr(TDataSymbol* var);
    // A variable of the running frame at addr, typed by its type.
    std::unique_ptr<TDataExpr> MakeFrameVarExpr(TTypeSymbol* typ, int32_t addr,
                                                TDataSymbol* var = nullptr);
    // The node that reads a parameter or variable symbol.
    std::unique_ptr<TTypedExpr> MakeDataExpr(TDataSymbol* var);
    // The routine type of a value, nil when it is not one.
    static TFuncSymbol* RoutineTypeOf(const TTypeSymbol* typ);
    bool IsOfBaseType(const TTypeSymbol* typ, const TTypeSymbol* base) const;
    bool IsBooleanOrVariant(const TTypedExpr& expr) const;
    bool IsConstantBoolean(const TTypedExpr& expr, bool value);

    // Calls (tvsCompiler_Calls.cpp)
    // The arguments of a call while it is read and checked.
    struct TCallArgs {
        std::vector<std::unique_ptr<TTypedExpr>> Exprs;
        std::vector<TScriptPos> Positions;
    };
    // A routine named in an expression: every overload of that name and
    // level are candidates when it is overloaded.
    std::unique_ptr<TTypedExpr> ReadFuncOverloaded(TFuncSymbol* func, const TScriptPos& namePos,
                                                   TTypeSymbol* expected);
    // The call of func, or through funcValue (a value of the routine type
    // func), with the arguments that follow; a reference instead of a call
    // where the expected type asks for a routine value.
    std::unique_ptr<TTypedExpr> BuildCall(TFuncSymbol* func, std::unique_ptr<TTypedExpr> funcValue,
                                          TTypeSymbol* expected,
                                          const std::vector<TFuncSymbol*>& candidates,
                                          const TScriptPos& pos);
    // A call of a routine value without arguments (a value used where its
    // result is wanted).
    std::unique_ptr<TTypedExpr> CallRoutineValue(std::unique_ptr<TTypedExpr> value,
                                                 const TScriptPos& pos);
    void ParseArguments(const TFuncSymbol& func, TCallArgs& args);
    bool ResolveOverload(TFuncSymbol*& func, const TCallArgs& args,
                         const std::vector<TFuncSymbol*>& candidates, const TScriptPos& pos);
    void CheckArguments(const TFuncSymbol& func, TCallArgs& args, const TScriptPos& pos);
    // The node for a checked call; initialised when it can run.
    std::unique_ptr<TTypedExpr> MakeCall(TFuncSymbol& func, std::unique_ptr<TTypedExpr> funcValue,
                                         TCallArgs args, const TScriptPos& pos, bool initialize);
    // A routine used as a value: its call node wrapped as a reference.
    std::unique_ptr<TTypedExpr> MakeFuncRef(TFuncSymbol& func,
                                            std::unique_ptr<TTypedExpr> funcValue,
                                            const TScriptPos& pos);
    // A user operator's routine called with (left, right).
    std::unique_ptr<TTypedExpr> BuildOperatorCall(TFuncSymbol& func,
                                                  std::unique_ptr<TTypedExpr> left,
                                                  std::unique_ptr<TTypedExpr> right,
                                                  const TScriptPos& pos);
    void WarnIfDeprecated(const TFuncSymbol& func, const TScriptPos& pos);

    // Routine declarations (tvsCompiler_Routines.cpp)
    TFuncSymbol* ParseRoutineDeclaration(TTokenType kindToken, const TScriptPos& pos,
                                         bool anonymous, bool typeOnly);
    void ParseRoutineBody(TFuncSymbol* func, const TScriptPos& pos);
    void ParseParameters(TFuncSymbol& func);
    void ParseResultType(TFuncSymbol& func);
    void ReadLocalDeclarations(TtvsProcedure& proc);
    void ParseConditions(TtvsProcedure& proc, bool post);
    std::unique_ptr<TTypedExpr> ReadOld(const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> ReadAnonymousRoutine(TTokenType kindToken, const TScriptPos& pos);
    void ParseOperatorDeclaration(const TScriptPos& pos);
    void ParseTypeDeclaration();
    TTypeSymbol* ReadRoutineType(TTokenType kindToken, const TScriptPos& pos);
    // Overloads of func's name at its level, other than func and except.
    bool FuncHasConflictingOverload(const TFuncSymbol& func, const TFuncSymbol* except) const;
    TFuncSymbol* FuncPerfectMatchOverload(const TFuncSymbol& func) const;
    std::vector<TFuncSymbol*> OverloadsOf(const TFuncSymbol& func) const;
    // Lists how the implementation impl differs from the declaration decl.
    void CheckSignatureMatch(const TFuncSymbol& decl, const TFuncSymbol& impl,
                             const TScriptPos& pos);
    // The text between two positions of one source, trimmed.
    static std::u16string SourceTextBetween(const TScriptPos& from, const TScriptPos& to);

    // Special functions and string indexing (tvsCompiler_Special.cpp)
    // The special function a name stands for (Ord, Length, Inc ...), -1 for
    // none. Callers test a name with it before looking the name up.
    static int SpecialFunctionKind(std::u16string_view name);
    // special-call -> "(" argument(s) ")"; the name has been consumed. Inc and
    // Dec answer nodes that also stand as statements (see IsStatementExpr).
    std::unique_ptr<TTypedExpr> ParseSpecialFunction(int kind, const TScriptPos& namePos);
    // string-index -> index "]" [ ":=" value ]; "[" has been consumed, pos is
    // its position. With isWrite and ":=" following, the answer is the
    // character store, a node without result type (see IsStatementExpr).
    std::unique_ptr<TTypedExpr> ParseStringIndex(std::unique_ptr<TTypedExpr> str, bool isWrite,
                                                 const TScriptPos& pos);

    // Type declarations, arrays, records and enumerations
    // (tvsCompiler_Types.cpp)
    // type -> record | array | enumeration | routine type | type name; a
    // named array, record or enumeration takes the name given.
    TTypeSymbol* ParseType(const std::u16string& name, TTypeContext context);
    TTypeSymbol* ReadEnumeration(const std::u16string& name);
    TTypeSymbol* ReadArrayType(const std::u16string& name, TTypeContext context);
    TTypeSymbol* ReadRecordType(const std::u16string& name);
    // A type without a name of its own belongs to the program.
    void AdoptType(TTypeSymbol* typ);
    // A type the caller will take once its declaration is read whole; an
    // error that aborts the compilation on the way hands it to the program
    // instead, since nothing else owns it then. Clear Typ when returning it.
    struct TAdoptUnlessReturned {
        TtvsCompiler& Compiler;
        TTypeSymbol* Typ;
        TAdoptUnlessReturned(TtvsCompiler& compiler, TTypeSymbol* typ)
            : Compiler(compiler)
            , Typ(typ)
        {}
        TAdoptUnlessReturned(const TAdoptUnlessReturned&) = delete;
        TAdoptUnlessReturned& operator=(const TAdoptUnlessReturned&) = delete;
        ~TAdoptUnlessReturned()
        {
            if (Typ != nullptr)
                Compiler.AdoptType(Typ);
        }
    };
    // The element type of an array constant, as a type of the program: a
    // nested list's type belongs to its node, which may not outlive it.
    TTypeSymbol* ProgramElementType(TTypeSymbol* element);
    std::unique_ptr<TTypedExpr> ReadArrayIndex(std::unique_ptr<TTypedExpr> node, bool isWrite,
                                               const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> ReadArrayMethod(std::unique_ptr<TTypedExpr> node,
                                                const std::u16string& name,
                                                const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> ReadRecordMember(std::unique_ptr<TTypedExpr> node, bool isWrite,
                                                 const TScriptPos& pos);
    std::unique_ptr<TTypedExpr> ReadArrayConstant(const TScriptPos& pos, TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ReadNew(const TScriptPos& pos);
    // record-constant -> "(" field ":" value { ";" field ":" value } ")"
    std::unique_ptr<TTypedExpr> ReadRecordConstant(TRecordSymbol& record);
    // Lists what does not fit once the list is complete.
    void FinishArrayConstant(TArrayConstantExpr& constant);
    // An array constant where a value of the dynamic array type target is
    // wanted: a new array at each evaluation. Any other value, or a
    // constant whose elements do not fit, comes back unchanged for the
    // caller's check to report.
    std::unique_ptr<TTypedExpr> DynamicArrayOfConstant(std::unique_ptr<TTypedExpr> value,
                                                       TTypeSymbol* target);
    // Retypes the constant's elements to element, turning nested constants
    // into dynamic arrays where element is one; true when all fit.
    bool FitDynamicElements(TArrayConstantExpr& constant, TTypeSymbol* element);
    std::unique_ptr<TNoResultExpr> ReadForInValues(const TScriptPos& pos,
                                                   std::unique_ptr<TTypedExpr> varExpr,
                                                   const TScriptPos& varPos,
                                                   std::unique_ptr<TTypedExpr> value,
                                                   const TScriptPos& valuePos);
    // Low (0), High (1) or Length (2) of an array value or type; nil (and
    // arg left alone) for other types.
    std::unique_ptr<TTypedExpr> ArrayBound(int kind, std::unique_ptr<TTypedExpr>& arg);
    // The value an "array of const" parameter gets from an argument.
    std::unique_ptr<TTypedExpr> OpenArrayArgument(std::unique_ptr<TTypedExpr> arg,
                                                  TTypeSymbol* paramType);
    // method -> ("procedure" | "function" | "method") name params [":" type] ";"
    void ReadRecordMethod(TRecordSymbol& record, TTokenType kindToken, uint8_t visibility,
                          bool isClassMethod);
    // The routine named «Record.Method» being implemented; the record's
    // name has been read (and "class" before the kind for a class method).
    TFuncSymbol* ReadMethodImplementation(TRecordSymbol& record, TTokenType kindToken,
                                          const TScriptPos& namePos, bool classMethod);
    // record-type "." name: a class method (or a property read and written
    // by class methods) through the type.
    std::unique_ptr<TTypedExpr> ReadRecordClassMember(TRecordSymbol& record, bool isWrite);
    // A call of a record's method on self (nil for class methods).
    std::unique_ptr<TTypedExpr> BuildRecordMethodCall(TFuncSymbol& method,
                                                      std::unique_ptr<TTypedExpr> self,
                                                      const TScriptPos& pos);
    // A property of a record used on self: a read, or with isWrite and
    // ":=" following, the store (a field, or a call of its writer).
    std::unique_ptr<TTypedExpr> UseRecordProperty(TPropertySymbol& property,
                                                  std::unique_ptr<TTypedExpr> self, bool isWrite,
                                                  const TScriptPos& pos);
    // A hidden variable of the current scope.
    TDataSymbol* HiddenVariable(TTypeSymbol* typ);
    // Symbol dictionary and source contexts, recorded only when the
    // options ask for them. Every construct that names a symbol reports
    // it here, members of structured types included.
    void RecordSymbolUse(TSymbol* symbol, const TScriptPos& pos, TSymbolUsages usages);
    void OpenContext(const TScriptPos& pos, TSymbol* symbol, TTokenType token);
    void CloseContext(const TScriptPos& pos, TTokenType token = TTokenType::ttNone);
    // At the end of a block: its variables that are never used, or used and
    // never given a value (known only with the dictionary).
    void HintUnusedVariables(const TSymbolTable& table);

    // Classes, interfaces and their members (tvsCompiler_Classes.cpp)
    TTypeSymbol* ReadClassType(const std::u16string& name, const TScriptPos& pos);
    TTypeSymbol* ReadClassOf(const std::u16string& name);
    TTypeSymbol* ReadInterfaceType(const std::u16string& name);
    void ReadClassMembers(TClassSymbol& cls);
    void ReadClassConst(TStructuredTypeSymbol& owner, TClassVisibility visibility);
    void ReadClassVars(TClassSymbol& cls, TClassVisibility visibility);
    void ReadClassOperator(TClassSymbol& cls);
    void ReadProperty(TStructuredTypeSymbol& owner, TClassVisibility visibility);
    TMethodSymbol* ParseMethodDeclaration(const TScriptPos& pos, TStructuredTypeSymbol& owner,
                                          bool classMethod, TClassVisibility visibility,
                                          TTokenType kindToken);
    void ReadMethodDirectives(TMethodSymbol& method, TMethodSymbol* namesake,
                              const TScriptPos& namePos);
    // «Owner.Name» implementations; the owner's name has been read.
    TFuncSymbol* ParseMethodImplementation(TStructuredTypeSymbol& owner, TTokenType kindToken,
                                           bool classMethod, const TScriptPos& pos);
    // "class procedure ..." at the top level.
    void ReadClassMethodImplementation(const TScriptPos& pos);
    // The node of a class name: a cast «TFoo(x)» or the class reference.
    std::unique_ptr<TTypedExpr> ReadClassName(TClassSymbol& cls, const TScriptPos& pos);
    // A member named without an object inside a method: nil when sym is
    // none of the current type's members.
    std::unique_ptr<TTypedExpr> ReadImplicitMember(TSymbol* sym, const TScriptPos& pos,
                                                   bool isWrite, TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ReadObjectMember(std::unique_ptr<TTypedExpr> node,
                                                 const TScriptPos& pos, bool isWrite,
                                                 TTypeSymbol* expected);
    std::unique_ptr<TTypedExpr> ReadMember(std::unique_ptr<TTypedExpr> base, TSymbol* member,
                                           const TScriptPos& pos, bool isWrite,
                                           TTypeSymbol* expected, bool staticDispatch);
    // A method where a routine value is expected: a value bound to base.
    std::unique_ptr<TTypedExpr> ReadMethodRef(TMethodSymbol& method,
                                              std::unique_ptr<TTypedExpr> base,
                                              const TScriptPos& pos, bool staticDispatch);
    std::unique_ptr<TTypedExpr> ReadMethodCall(TMethodSymbol* method,
                                               std::unique_ptr<TTypedExpr> base,
                                               const TScriptPos& pos, bool staticDispatch);
    std::unique_ptr<TTypedExpr> ReadPropertyAccess(TPropertySymbol* prop,
                                                   std::unique_ptr<TTypedExpr> base,
                                                   const TScriptPos& pos, bool isWrite);
    std::unique_ptr<TTypedExpr> ReadDefaultProperty(std::unique_ptr<TTypedExpr> node,
                                                    const TScriptPos& pos, bool isWrite);
    std::unique_ptr<TTypedExpr> ReadInherited(const TScriptPos& pos, bool isWrite,
                                              TTypeSymbol* expected);
    // is, as, implements, and = <> on objects and interfaces.
    std::unique_ptr<TTypedExpr> BuildObjectOperator(TTokenType token, const TScriptPos& pos,
                                                    std::unique_ptr<TTypedExpr> left,
                                                    std::unique_ptr<TTypedExpr> right);
    // The method of a class operator called on base with one argument.
    std::unique_ptr<TTypedExpr> ReadClassOperatorCall(TClassOperatorSymbol& op,
                                                      std::unique_ptr<TTypedExpr> base,
                                                      std::unique_ptr<TTypedExpr> arg,
                                                      const TScriptPos& pos);
    // The method whose body is being compiled, nil outside methods.
    TMethodSymbol* CurrentMethod() const;
    bool MemberVisible(const TSymbol& member) const;
    std::unique_ptr<TTypedExpr> SelfExpr(const TScriptPos& pos);
    void EnsureDestructorCall();
    // Names and loops
    void CheckName(const std::u16string& name, const TScriptPos& pos);
    void CheckSpecialName(const std::u16string& name, const TScriptPos& pos);
    void EnterLoop(const TScriptPos& pos);
    void MarkLoopExitable(TLoopExitable kind);
    void LeaveLoop();
    const TDataSymbol* LocalIntegerVariable(const TTypedExpr& expr) const;
    void WarnIfForLoopVariable(const TTypedExpr& target, const TScriptPos& pos);

    // The process-wide rule set, shared by every tokenizer.
    const TPascalTokenizerStateRules* FTokRules;
    std::unique_ptr<TTokenizer> FTok;
    TCompilerOptions FOptions;
    TtvsConfiguration* FConfig = nullptr;
    TtvsMainProgram* FMainProg = nullptr;
    // The program receiving code: the main program or a routine body.
    TtvsProgram* FProg = nullptr;
    // The scope names are looked up in; blocks replace it while they read.
    TSymbolTable* FTable = nullptr;
    // The operator table for this compilation, in registration order.
    // Loop bookkeeping: the loop nodes, what can end each, and whether the
    // code being read sits in a finally part.
    std::vector<TScriptPos> FLoops;
    std::vector<TLoopExitable> FLoopExitable;
    std::vector<bool> FFinallyExprs;
    // Whether the code being read sits in an except part ("raise;").
    bool FInExcept = false;
    // Control variables of the for loops being read, innermost last.
    std::vector<const TDataSymbol*> FForVars;
    int FNesting = 0;
    // Non-zero while postconditions are read ("old" is allowed); also
    // numbers the hidden variables "old" reads into.
    int FPostConditions = 0;
    int FOldCount = 0;
    int FHiddenCount = 0;
    // The operators declared by the script, searched before the system
    // ones; made on the first declaration.
    std::unique_ptr<TOperators> FUserOperators;
    // What "@" expects when nothing else is expected: any routine.
    std::unique_ptr<TFuncSymbol> FAnyFuncType;
    // Evaluates constant expressions while compiling, on a data stack of its
    // own; its messages go to the program being compiled.
    TRefPtr<TCompilerExecution> FCompileTimeExec;
    // Switches and includes of the compilation under way.
    std::unique_ptr<TDirectives> FDirectives;
    // Units loaded by the compilation under way and the section being read.
    std::unique_ptr<TUnits> FUnits;
};

// Counts one level of recursion in the parser and refuses to go deeper than
// the native stack safely allows.
class TtvsCompiler::TNestingGuard final {
public:
    explicit TNestingGuard(TtvsCompiler& compiler) : FCompiler(compiler)
    {
        if (FCompiler.FNesting >= MaxNestingDepth)
            FCompiler.AbortWithSyntaxError(FCompiler.HotPos(), NestingTooDeepMsg,
                                           {MaxNestingDepth});
        ++FCompiler.FNesting;
    }
    ~TNestingGuard() { --FCompiler.FNesting; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    TtvsCompiler& FCompiler;
};

// Makes a block's table the current one and restores the previous table
// however the block is left, aborts included.
class TtvsCompiler::TTableScope final {
public:
    TTableScope(TtvsCompiler& compiler, TSymbolTable* table)
        : FCompiler(compiler)
        , FSaved(compiler.FTable)
    {
        compiler.FTable = table;
    }
    ~TTableScope() { FCompiler.FTable = FSaved; }
    TTableScope(const TTableScope&) = delete;
    TTableScope& operator=(const TTableScope&) = delete;

private:
    TtvsCompiler& FCompiler;
    TSymbolTable* FSaved;
};
