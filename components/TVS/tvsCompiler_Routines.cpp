// Routine declarations: headers with their parameters and directives,
// forward and external declarations, overloads, bodies with their local
// declarations and contracts, routine types, anonymous routines and
// operator declarations.
#include <algorithm>

#include "tvsComp.h"
#include "tvsCompiler.h"
#include "tvsCompilerHelpers.h"
#include "tvsCompilerMessages.h"
#include "tvsCompiler_Units.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsOperators.h"
#include "tvsSymbols.h"
#include "tvsSystemOperators.h"
#include "tvsUnitSymbols.h"
#include "tvsUtils.h"

namespace {


// The name of the hidden variables "old" reads into.
constexpr char16_t OldVarPrefix[] = u"old$";

using enum TTokenType;

// What a parameter's passing mode is called in messages.
const char16_t* ModeMessage(const TParamSymbol& param)
{
    // The checks run var first, then const, and any other parameter kind, lazy ones included, is
    // reported as a value parameter.
    if (dynamic_cast<const TVarParamSymbol*>(&param) != nullptr)
        return ParamVarExpectedMsg;
    if (dynamic_cast<const TConstParamSymbol*>(&param) != nullptr)
        return ParamConstExpectedMsg;
    return ParamValueExpectedMsg;
}

// Gives each passing mode a number so CheckSignatureMatch can compare two parameters' modes with
// one test: var is 1, const is 2, and any other kind is 0.
int ModeOf(const TParamSymbol& param)
{
    if (dynamic_cast<const TVarParamSymbol*>(&param) != nullptr)
        return 1;
    if (dynamic_cast<const TConstParamSymbol*>(&param) != nullptr)
        return 2;
    return 0;
}

// The operators a script may declare.
const TTokenTypes OverloadableOperators{
    ttAND,  ttOR,   ttXOR,  ttIMPLIES, ttDIV,   ttMOD,   ttSHL,  ttSHR,
    ttSAR,  ttPLUS, ttMINUS, ttTIMES,  ttDIVIDE, ttCARET, ttEQ,   ttNOTEQ,
    ttGTR,  ttGTREQ, ttLESS, ttLESSEQ, ttLESSLESS, ttGTRGTR,
};

// ParseConditions stops at any of these tokens: the start of a local section, a nested routine,
// the body's "begin", or the "end" after post-conditions.
const TTokenTypes ConditionEndTokens{ttVAR,       ttCONST,  ttTYPE,    ttFUNCTION, ttPROCEDURE,
                                     ttENSURE,    ttREQUIRE, ttBEGIN,  ttEND};

// Offset of a 1-based line and column in a text.
size_t OffsetOf(std::u16string_view text, int32_t line, int32_t col)
{
    size_t offset = 0;
    for (int32_t l = 1; l < line && offset < text.size(); ++l) {
        const size_t next = text.find(u'\n', offset);
        // A line number beyond the last line falls back to the end of the text.
        if (next == std::u16string_view::npos)
            return text.size();
        offset = next + 1;
    }
    // A column below 1 counts as the line start, and an offset past the end is clamped to the text
    // size.
    return std::min(text.size(), offset + static_cast<size_t>(std::max(col - 1, 0)));
}

} // namespace

// While a routine body is read it is the program receiving code, its table
// the scope, and loops, finally and except parts around its declaration do
// not reach into it.
class TtvsCompiler::TRoutineScope final {
public:
    // Saves the compiler's current program, table, loop, finally, for-variable, post-condition and
    // except state, then gives the routine a fresh state. The destructor restores it on any exit
    // from the enclosing block, stack unwinding included.
    TRoutineScope(TtvsCompiler& compiler, TtvsProcedure& proc)
        : FCompiler(compiler)
        , FProg(compiler.FProg)
        , FTable(compiler.FTable)
        , FLoops(std::move(compiler.FLoops))
        , FLoopExitable(std::move(compiler.FLoopExitable))
        , FFinallyExprs(std::move(compiler.FFinallyExprs))
        , FForVars(std::move(compiler.FForVars))
        , FPostConditions(compiler.FPostConditions)
        , FInExcept(compiler.FInExcept)
    {
        compiler.FProg = &proc;
        compiler.FTable = proc.Table();
        // The vectors were just moved from, so clearing them is what makes them reliably empty for
        // the routine's body.
        compiler.FLoops.clear();
        compiler.FLoopExitable.clear();
        compiler.FFinallyExprs.clear();
        compiler.FForVars.clear();
        // The routine starts with no post-condition being parsed and outside any except part,
        // whatever the surrounding code was doing.
        compiler.FPostConditions = 0;
        compiler.FInExcept = false;
    }
    ~TRoutineScope()
    {
        // Moves the saved vectors back, so whatever the body left in the compiler's own vectors is
        // discarded.
        FCompiler.FProg = FProg;
        FCompiler.FTable = FTable;
        FCompiler.FLoops = std::move(FLoops);
        FCompiler.FLoopExitable = std::move(FLoopExitable);
        FCompiler.FFinallyExprs = std::move(FFinallyExprs);
        FCompiler.FForVars = std::move(FForVars);
        FCompiler.FPostConditions = FPostConditions;
        FCompiler.FInExcept = FInExcept;
    }
    TRoutineScope(const TRoutineScope&) = delete;
    TRoutineScope& operator=(const TRoutineScope&) = delete;

private:
    TtvsCompiler& FCompiler;
    TtvsProgram* FProg;
    TSymbolTable* FTable;
    std::vector<TScriptPos> FLoops;
    std::vector<TLoopExitable> FLoopExitable;
    std::vector<bool> FFinallyExprs;
    std::vector<const TDataSymbol*> FForVars;
    int FPostConditions;
    bool FInExcept;
};

// routine -> ("function" | "procedure" | ...) [name] [params] [":" type] ";" directives
TFuncSymbol* TtvsCompiler::ParseRoutineDeclaration(TTokenType kindToken, const TScriptPos& pos,
                                                   bool anonymous, bool typeOnly)
{
    // The routine kind decides later checks: constructors, destructors and methods are rejected
    // here, and only functions and methods may have a result type.
    const TRoutineKind kind = RoutineKindOfToken(kindToken);
    std::u16string name;
    TScriptPos namePos = pos;
    TFuncSymbol* overloaded = nullptr;
    TFuncSymbol* forwarded = nullptr;
    // Anonymous routines and routine types have no name, no overload or forward lookup and no
    // directives.
    if (!anonymous && !typeOnly) {
        namePos = NextTokenPos();
        if (!FTok->IsName()) {
            Msgs().AddSyntaxError(namePos, NameExpectedMsg);
        } else {
            name = FTok->CurrentToken().Text;
            FTok->Discard();
            CheckSpecialName(name, namePos);
            // "Name." where Name is a class hands the whole header to the method implementation
            // reader, so nothing below runs for it.
            if (FTok->IsToken(ttDOT))
                if (auto* owner = dynamic_cast<TClassSymbol*>(
                        FTable->FindSymbol(name, TClassVisibility::cvPrivate)))
                    return ParseMethodImplementation(*owner, kindToken, false, pos);
        }
        // The same redirection for records, which use their own reader.
        if (FTok->IsToken(ttDOT))
            if (auto* record = dynamic_cast<TRecordSymbol*>(
                    FTable->FindSymbol(name, TClassVisibility::cvPrivate)))
                return ReadMethodImplementation(*record, kindToken, namePos, false);
        // Methods are implemented as «Class.Name» and only exist in classes.
        if (kind == TRoutineKind::fkConstructor || kind == TRoutineKind::fkDestructor
            || kind == TRoutineKind::fkMethod)
            AbortWithSyntaxError(namePos, ClassNameExpectedMsg);
        // An existing symbol of this name is looked up so it can be recognised as an overload set
        // or a forward declaration.
        auto* existing =
            name.empty() ? nullptr
                         : dynamic_cast<TFuncSymbol*>(FTable->FindSymbol(name, TClassVisibility::cvPrivate));
        // Only a routine at the nesting depth this one will get counts. A same-named routine of an
        // outer level is simply hidden by the new one.
        const int16_t level = static_cast<int16_t>(FProg->Level() + 1);
        if (existing != nullptr && !existing->IsType() && existing->Level() == level) {
            // An overloaded routine is chosen first. A forward declaration is completed only when
            // it is in this very table or is a routine from a unit's interface.
            if (existing->IsOverloaded())
                overloaded = existing;
            else if (existing->IsForwarded()
                     && (FTable->FindLocal(name) == existing || FUnits->IsInterfaceRoutine(existing)))
                forwarded = existing;
        }
        // The name is checked for clashes only when this header creates a new symbol.
        if (overloaded == nullptr && forwarded == nullptr && !name.empty())
            CheckName(name, namePos);
    }

    // A routine type has no frame of its own; every routine is one level
    // deeper than the code it is declared in.
    const int16_t level = typeOnly ? int16_t{-1} : FMainProg->NextStackLevel(FProg->Level());
    // The header is always read into a new symbol. If it turns out to complete an earlier
    // declaration, it is used only for checking and then dropped.
    auto func = std::make_unique<TSourceFuncSymbol>(name, kind, level);
    ParseParameters(*func);
    ParseResultType(*func);
    // Anonymous routines and routine types stop before the ";" and directives, and the caller
    // takes ownership: a table, the destruction list or a type declaration.
    if (anonymous || typeOnly)
        return func.release();

    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    // Among the overloads, the one whose signature this header repeats exactly is the declaration
    // being implemented.
    TFuncSymbol* implemented = overloaded != nullptr ? FuncPerfectMatchOverload(*func) : nullptr;
    if (FTok->Accept(ttOVERLOAD)) {
        // The conflict test skips that matched declaration, so implementing a declared overload is
        // not reported as ambiguous.
        if (FuncHasConflictingOverload(*func, implemented))
            Msgs().AddSyntaxError(namePos, OverloadAmbiguousMsg, {name});
        func->SetIsOverloaded(true);
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    } else if (overloaded != nullptr && implemented == nullptr) {
        // A missing "overload" directive is reported, but the routine is still marked overloaded
        // so compilation can go on.
        Msgs().AddSyntaxError(namePos, OverloadNotMarkedMsg, {name});
        func->SetIsOverloaded(true);
    }

    TFuncSymbol* declared = forwarded != nullptr ? forwarded : implemented;
    if (forwarded != nullptr) {
        // A forward declaration must be completed by the same kind of routine. Only when the kinds
        // agree are the signatures compared.
        if (forwarded->Kind() != kind)
            Msgs().AddSyntaxError(namePos, DeclarationShouldBeMsg,
                                  {RoutineKindName(forwarded->Kind())});
        else
            CheckSignatureMatch(*forwarded, *func, namePos);
    } else if (implemented == nullptr && FUnits->InInterfaceSection()) {
        // An interface declares; its routines are implemented further down.
        if (FTok->IsToken(ttFORWARD)) {
            // In an interface section every routine is forward already, so an explicit "forward"
            // only earns a hint.
            Msgs().AddHint(HotPos(), ForwardImplicitMsg);
            FTok->Discard();
            if (!FTok->Accept(ttSEMI))
                AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
        } else if (FTok->Accept(ttEXTERNAL)) {
            func->SetIsExternal(true);
            if (!FTok->Accept(ttSEMI))
                AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
        }
        // An interface may not hold a body. Any non-external routine declared there is marked
        // forward at its name, to be completed in the implementation.
        if (FTok->IsAnyToken({ttBEGIN, ttVAR, ttCONST, ttREQUIRE}) != ttNone)
            Msgs().AddSyntaxError(HotPos(), UnexpectedImplementationMsg);
        else if (!func->IsExternal())
            func->SetForwardedPos(namePos);
    } else if (implemented == nullptr) {
        // Outside an interface, "forward" and "external" are optional, and a routine with neither
        // is expected to have a body next.
        if (FTok->Accept(ttFORWARD)) {
            func->SetForwardedPos(namePos);
            if (!FTok->Accept(ttSEMI))
                AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
        } else if (FTok->Accept(ttEXTERNAL)) {
            func->SetIsExternal(true);
            if (!FTok->Accept(ttSEMI))
                AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
        }
    }
    if (FTok->Accept(ttDEPRECATED)) {
        // Without a string after "deprecated", the message is "!".
        std::u16string message = u"!";
        if (FTok->IsToken(ttStrVal)) {
            message = FTok->CurrentToken().Text;
            FTok->Discard();
        }
        // The directive is applied to the earlier declaration when there is one, because the new
        // header symbol is about to be discarded.
        TFuncSymbol* target = declared != nullptr ? declared : func.get();
        target->SetDeprecatedMessage(std::move(message));
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    }

    TFuncSymbol* result;
    if (declared != nullptr) {
        // The declaration stays the routine; this header only checked it,
        // and its parameters go with it.
        result = declared;
        // The forward mark is cleared, so the body parsed next is taken as this declaration's
        // implementation.
        result->ClearIsForwarded();
        if (FOptions.Contains(TCompilerOption::coSymbolDictionary))
            FMainProg->SymbolDictionary().Remove(func.get());
        RecordSymbolUse(result, namePos, suImplementation);
    } else {
        result = func.release();
        FTable->AddSymbol(result);
        RecordSymbolUse(result, namePos, suDeclaration);
    }
    // The statement list reading this declaration expects its ";" after
    // the body, which a forward or external declaration does not have.
    if (result->IsForwarded() || result->IsExternal())
        FTok->InjectToken(ttSEMI);
    // The result is either the earlier declaration or the new symbol, now owned by the table.
    return result;
}

// params -> "(" [ group { ";" group } ] ")"
// group -> [ "lazy" ] [ "var" | "const" ] name { "," name } ":" type [ "=" value ]
void TtvsCompiler::ParseParameters(TFuncSymbol& func)
{
    // A header without "(" has no parameters, and "()" likewise adds none.
    if (!FTok->Accept(ttBLEFT))
        return;
    if (FTok->Accept(ttBRIGHT))
        return;
    // Set once any group has a default. From then on every later group must have one too.
    bool defaultSeen = false;
    do {
        const TScriptPos groupPos = NextTokenPos();
        const bool isLazy = FTok->Accept(ttLAZY);
        const bool isVar = FTok->Accept(ttVAR);
        // "const" is only tried when "var" was not given, so a group has at most one of the two.
        const bool isConst = !isVar && FTok->Accept(ttCONST);
        if (isLazy && (isVar || isConst))
            Msgs().AddSyntaxError(groupPos, LazyVarConstMsg);
        std::vector<std::u16string> names;
        std::vector<TScriptPos> positions;
        // All names of a group share the type, mode and default read after the ":".
        do {
            if (!FTok->IsName())
                AbortWithSyntaxError(HotPos(), NameExpectedMsg);
            names.push_back(FTok->CurrentToken().Text);
            positions.push_back(HotPos());
            CheckSpecialName(names.back(), HotPos());
            FTok->Discard();
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttCOLON))
            AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
        const TScriptPos typePos = NextTokenPos();
        TTypeSymbol* typ = ReadType(TTypeContext::tcParameter);
        // A lazy parameter cannot be of a routine type.
        if (isLazy && RoutineTypeOf(typ) != nullptr)
            Msgs().AddSyntaxError(typePos, LazyFunctionPointerMsg);
        // Open array types are only accepted for const parameters.
        if (!isConst && dynamic_cast<TOpenArraySymbol*>(typ->UnAliasedType()) != nullptr)
            Msgs().AddSyntaxError(typePos, OpenArrayConstMsg);

        TData defaultValue;
        bool hasDefault = false;
        if (FTok->IsToken(ttEQ)) {
            const TScriptPos eqPos = HotPos();
            FTok->Discard();
            // A default on a lazy, var or const parameter is reported, but the value is still
            // parsed so reading continues after it.
            if (isLazy)
                Msgs().AddSyntaxError(eqPos, LazyDefaultMsg);
            else if (isVar)
                Msgs().AddSyntaxError(eqPos, VarParamDefaultMsg);
            else if (isConst)
                Msgs().AddSyntaxError(eqPos, ConstParamDefaultMsg);
            const TScriptPos valuePos = NextTokenPos();
            // The type is passed down so the expression is read against it, and folding must
            // reduce it to a constant.
            auto value = Fold(ParseExpression(typ), valuePos);
            if (!value->IsConstant()) {
                Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
            } else {
                // A value that does not fit a float-based type is converted first, so that, for
                // example, an integer constant can serve as a Float default.
                if (typ != nullptr && !typ->IsCompatible(value->Typ())
                    && IsOfBaseType(typ, FProg->TypFloat()))
                    value = ConvertArgument(std::move(value), typ);
                if (typ == nullptr || !typ->IsCompatible(value->Typ())) {
                    Msgs().AddSyntaxError(valuePos, IncompatibleTypesMsg,
                                          {TSymbol::DisplayNameOf(value->Typ()),
                                           TSymbol::DisplayNameOf(typ)});
                } else if (!isLazy && !isVar && !isConst) {
                    value = Optimized(std::move(value), valuePos);
                    // The buffer holds the type's size, but at least one element, and the folded
                    // value is evaluated into its first element.
                    defaultValue.resize(static_cast<size_t>(std::max(typ->Size(), 1)));
                    value->EvalAsVariant(CompileTimeExec(), defaultValue[0]);
                    hasDefault = true;
                }
            }
            // Marked even if the default was rejected, so later groups still need one and no extra
            // errors follow.
            defaultSeen = true;
        } else if (defaultSeen) {
            // Reported once per group, at the group's start.
            Msgs().AddSyntaxError(groupPos, DefaultValueRequiredMsg);
        }

        for (size_t i = 0; i < names.size(); ++i) {
            // A duplicate name is reported, but the parameter is still added so the rest of the
            // header is read normally.
            if (func.HasParam(names[i]))
                Msgs().AddSyntaxError(positions[i], NameExistsMsg, {names[i]});
            TParamSymbol* param;
            // The checks run lazy first, then var, then const, then defaulted, then plain, and
            // each name gets its own symbol of that kind.
            if (isLazy)
                param = new TLazyParamSymbol(names[i], typ);
            else if (isVar)
                param = new TVarParamSymbol(names[i], typ);
            else if (isConst)
                param = new TConstParamSymbol(names[i], typ);
            else if (hasDefault)
                param = new TParamSymbolWithDefaultValue(names[i], typ, defaultValue, 0);
            else
                param = new TParamSymbol(names[i], typ);
            func.AddParam(param);
            RecordSymbolUse(param, positions[i], suDeclaration);
        }
    } while (FTok->Accept(ttSEMI));
    if (!FTok->Accept(ttBRIGHT))
        AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
}

// result -> ":" type
void TtvsCompiler::ParseResultType(TFuncSymbol& func)
{
    const TRoutineKind kind = func.Kind();
    if (FTok->IsToken(ttCOLON)) {
        // Only functions and methods may have a result type. For other kinds the type is still
        // read, to stay in step with the tokens, and then discarded.
        const bool allowed = kind == TRoutineKind::fkFunction || kind == TRoutineKind::fkMethod;
        if (!allowed)
            Msgs().AddSyntaxError(HotPos(), NoResultTypeExpectedMsg);
        FTok->Discard();
        TTypeSymbol* typ = ReadType();
        if (allowed)
            func.SetType(typ);
    } else if (kind == TRoutineKind::fkFunction) {
        // A function must have a result type. Procedures, constructors and the like may omit it.
        AbortWithSyntaxError(HotPos(), FunctionTypeExpectedMsg);
    }
}

// body -> [ "require" conditions ] { "var" vars | "const" consts }
//         "begin" statements [ "ensure" conditions ] "end"
void TtvsCompiler::ParseRoutineBody(TFuncSymbol* func, const TScriptPos& pos)
{
    // Forward and external routines have no body here.
    if (func->IsForwarded() || func->IsExternal())
        return;
    // Functions open a function context. Every other kind, methods included, opens a procedure
    // context.
    const TTokenType contextToken =
        func->Kind() == TRoutineKind::fkFunction ? ttFUNCTION : ttPROCEDURE;
    OpenContext(pos, func, contextToken);
    // A routine that already has code is reported. Its body is still compiled, so errors inside it
    // are found.
    const bool duplicate = func->Executable() != nullptr;
    if (duplicate)
        Msgs().AddSyntaxError(NextTokenPos(), MethodExistsMsg, {func->Name()});
    func->SetSourcePosition(pos);
    TRefPtr<TtvsProcedure> proc(new TtvsProcedure(*FProg, func, FTable));
    // For a duplicate, the new program only sees the parameters through a parent table and is not
    // attached to the routine, so the first body stays in place.
    if (duplicate)
        proc->Table()->InsertParent(0, &func->Params());
    else
        proc->AssignTo(*func);

    // From here until the function returns, the routine's program and table receive all code and
    // symbols.
    TRoutineScope scope(*this, *proc);
    if (FTok->Accept(ttREQUIRE))
        ParseConditions(*proc, false);
    // Local variables and constants come after the pre-conditions and before "begin".
    ReadLocalDeclarations(*proc);
    if (!FTok->Accept(ttBEGIN)) {
        // "forward" at this point means the routine was declared forward a second time instead of
        // being given a body.
        if (FTok->IsToken(ttFORWARD))
            AbortWithSyntaxError(HotPos(), ForwardAgainMsg);
        AbortWithSyntaxError(HotPos(), BeginExpectedMsg);
    }
    TTokenType endToken = ttNone;
    // The block ends at "end" or at "ensure". Which one was found is reported in endToken, and
    // ttNone means neither.
    auto body = ParseRootBlock({ttEND, ttENSURE}, endToken);
    if (endToken == ttNone)
        AbortWithSyntaxError(HotPos(), EndOfBlockExpectedMsg);
    if (endToken == ttENSURE) {
        ParseConditions(*proc, true);
        if (!FTok->Accept(ttEND))
            AbortWithSyntaxError(HotPos(), EndOfBlockExpectedMsg);
    }
    // After the post-conditions: what "old" reads at entry joins the
    // initialization block, which then holds more than default values.
    if (FoldingOn()) {
        // Constant assignments are optimized and the body folded only after the post-conditions,
        // since parsing them may still add statements to the routine.
        proc->OptimizeConstAssignments(static_cast<TBlockExprBase&>(*body));
        body = FoldStatement(std::move(body));
    }
    proc->SetExpr(std::move(body));
    // Routines declared in the body, forward ones included, are complete now.
    proc->Table()->Initialize(Msgs());
    // The context opened at the header is closed at the position after the body.
    CloseContext(HotPos(), contextToken);
}

// Before "begin": "var" and "const" sections, one declaration after another.
void TtvsCompiler::ReadLocalDeclarations(TtvsProcedure& proc)
{
    // "var" and "const" sections may come in any order and any number, and the loop ends at the
    // first other token.
    for (;;) {
        if (FTok->Accept(ttVAR)) {
            do {
                // A variable with an initial value yields an assignment, which joins the routine's
                // initialization block.
                if (auto init = ReadVarDecl())
                    proc.InitExpr().AddStatement(std::move(init));
                if (!FTok->Accept(ttSEMI))
                    AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
            } while (FTok->IsName());
        } else if (FTok->Accept(ttCONST)) {
            do {
                ReadConstDecl();
            } while (FTok->IsName());
        } else {
            return;
        }
    }
}

// conditions -> { condition [ ":" message ] ";" }
void TtvsCompiler::ParseConditions(TtvsProcedure& proc, bool post)
{
    // Pre- and post-conditions go to separate lists of the routine's program.
    TSourceConditions& list = post ? static_cast<TSourceConditions&>(proc.PostConditionsList())
                                   : static_cast<TSourceConditions&>(proc.PreConditionsList());
    auto* func = const_cast<TFuncSymbol*>(proc.Func());
    // Each pass reads one condition, and the loop also stops when the tokens run out.
    while (FTok->HasToken() && FTok->IsAnyToken(ConditionEndTokens) == ttNone) {
        const TScriptPos pos = NextTokenPos();
        // The counter is raised only while a post-condition expression is parsed. The catch lowers
        // it again when parsing throws, so it stays balanced.
        if (post)
            ++FPostConditions;
        std::unique_ptr<TTypedExpr> test;
        try {
            test = ParseExpression(nullptr);
        } catch (...) {
            if (post)
                --FPostConditions;
            throw;
        }
        if (post)
            --FPostConditions;
        // A non-boolean condition is reported but still processed, so its message is read as well.
        if (!IsOfBaseType(test->Typ(), FProg->TypBoolean()))
            Msgs().AddSyntaxError(pos, BooleanExpectedMsg);
        test = Fold(std::move(test), pos);
        // A condition that folds to a constant always or never holds, which earns a warning.
        if (test->IsConstant())
            Msgs().AddWarning(pos, ConstantConditionMsg);
        std::unique_ptr<TTypedExpr> message;
        if (FTok->Accept(ttCOLON)) {
            const TScriptPos messagePos = NextTokenPos();
            message = ParseExpression(FProg->TypString());
            if (!IsOfBaseType(message->Typ(), FProg->TypString()))
                Msgs().AddSyntaxError(messagePos, StringExpectedMsg);
            message = Fold(std::move(message), messagePos);
        } else {
            // The condition's own text says what did not hold.
            message = MakeConstant(FProg->TypString(),
                                   Variant(UnicodeString(SourceTextBetween(pos, NextTokenPos()))));
        }
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
        // The raw pointers are taken before the expressions move into the source condition. The
        // routine's condition symbols then refer to nodes that the list owns.
        TTypedExpr* testNode = test.get();
        TTypedExpr* messageNode = message.get();
        list.AddCondition(std::make_unique<TSourceCondition>(pos, std::move(test), std::move(message)));
        if (post)
            func->AddCondition(new TPostConditionSymbol(pos, testNode, messageNode));
        else
            func->AddCondition(new TPreConditionSymbol(pos, testNode, messageNode));
    }
}

std::u16string TtvsCompiler::SourceTextBetween(const TScriptPos& from, const TScriptPos& to)
{
    // Text can only be cut from one known source file, so an empty string comes back otherwise.
    if (from.SourceFile == nullptr || from.SourceFile != to.SourceFile)
        return {};
    const std::u16string_view code = from.SourceFile->Code();
    const size_t start = OffsetOf(code, from.Line, from.Col);
    // An end before the start yields an empty slice rather than a negative length.
    const size_t end = std::max(start, OffsetOf(code, to.Line, to.Col));
    std::u16string text(code.substr(start, end - start));
    // Trailing whitespace and semicolons are trimmed, then leading whitespace. For example, "  x >
    // 0 ;" becomes "x > 0". Any character up to the space, tabs and newlines included, counts as
    // whitespace.
    while (!text.empty() && (text.back() <= u' ' || text.back() == u';'))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && text[first] <= u' ')
        ++first;
    return text.substr(first);
}

// old -> "old" term: the value the term had when the routine was entered.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadOld(const TScriptPos& pos)
{
    // The term is read without a type hint. A term without a type, such as a procedure call,
    // cannot be saved.
    auto value = ParseTerm(false, nullptr);
    if (value->Typ() == nullptr) {
        Msgs().AddSyntaxError(pos, FunctionOrValueExpectedMsg);
        // An error gets a Variant constant, so the expression around it can still be parsed.
        return MakeConstant(FProg->TypVariant(), Variant());
    }
    // Each "old" gets its own hidden variable. The counter is incremented first, so a count of 0
    // gives "old$1".
    auto* var = new TDataSymbol(OldVarPrefix + IntegerText(++FOldCount), value->Typ());
    // Added to the current table, which inside a routine body is the routine's own.
    FTable->AddSymbol(var);
    // The value is copied into the variable by the routine's initialization block, before the body
    // runs, while the condition later reads only the copy.
    FProg->InitExpr().AddStatement(BuildAssignment(pos, ttASSIGN, std::move(value), MakeVarExpr(var)));
    return MakeVarExpr(var);
}

// An anonymous routine: its value, a reference to it.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadAnonymousRoutine(TTokenType kindToken,
                                                               const TScriptPos& pos)
{
    // Closures that are not allowed are reported, but the routine is still compiled.
    if (!FOptions.Contains(TCompilerOption::coAllowClosures))
        Msgs().AddSyntaxError(pos, LocalDelegateMsg);
    // An anonymous header has no name and no directives, and the function returns right after its
    // result type.
    TFuncSymbol* func = ParseRoutineDeclaration(kindToken, pos, true, false);
    // The table takes ownership, since no name lookup will ever find it.
    FTable->AddSymbol(func);
    ParseRoutineBody(func, pos);
    // The reference records the level of the code it appears in.
    return std::make_unique<TAnonymousFuncRefExpr>(std::make_unique<TFuncExpr>(*func, pos),
                                                   FProg->Level());
}

// A routine type written in place: owned by the program.
TTypeSymbol* TtvsCompiler::ReadRoutineType(TTokenType kindToken, const TScriptPos& pos)
{
    // A routine type is read with level -1 and no name.
    TFuncSymbol* func = ParseRoutineDeclaration(kindToken, pos, false, true);
    func->SetIsType();
    // Owned by the main program's destruction list rather than a table, since the type is
    // anonymous and may be used anywhere.
    static_cast<TProgramSymbolTable*>(FMainProg->Table())->AddToDestructionList(func);
    return func;
}

// typedecl -> name "=" type
void TtvsCompiler::ParseTypeDeclaration()
{
    // The name must come first, followed by "=".
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    if (!FTok->Accept(ttEQ))
        AbortWithSyntaxError(HotPos(), EqualExpectedMsg);
    // Names of the system table are reported as reserved, and the declaration is still read.
    if (FConfig->SystemTable().FindLocal(name) != nullptr)
        Msgs().AddSyntaxError(namePos, NameReservedMsg, {name});
    // Classes and interfaces report a name in use themselves (a forward
    // declaration is completed).
    if (FTok->IsAnyToken({ttCLASS, ttINTERFACE}) == ttNone)
        CheckName(name, namePos);
    CheckSpecialName(name, namePos);
    const TScriptPos typePos = NextTokenPos();
    // "procedure" or "function" after "=" declares a named routine type rather than a routine.
    const TTokenType t = FTok->IsAnyToken({ttPROCEDURE, ttFUNCTION});
    if (t != ttNone) {
        FTok->Discard();
        TFuncSymbol* func = ParseRoutineDeclaration(t, typePos, false, true);
        // The header is read as a nameless type, and the declared name is given afterwards.
        func->SetName(name);
        func->SetIsType();
        FTable->AddSymbol(func);
        RecordSymbolUse(func, namePos, suDeclaration);
        return;
    }
    // Every other type is read by ParseType with the declared name.
    TTypeSymbol* typ = ParseType(name, TTypeContext::tcDeclaration);
    // A record is in the table already: its fields may name it.
    if (!FTable->HasSymbol(typ))
        FTable->AddSymbol(typ);
    RecordSymbolUse(typ, namePos, suDeclaration);
}

// operator -> "operator" op "(" type { "," type } ")" ":" type "uses" name ";"
void TtvsCompiler::ParseOperatorDeclaration(const TScriptPos& pos)
{
    const TScriptPos opPos = NextTokenPos();
    // At the end of the tokens the operator is ttNone, which is not in the set and is reported.
    const TTokenType token = FTok->HasToken() ? FTok->CurrentToken().TokenType : ttNone;
    bool drop = false;
    if (!OverloadableOperators.Contains(token)) {
        Msgs().AddSyntaxError(opPos, OverloadableOperatorMsg);
        drop = true;
    }
    // The operator token is consumed even when invalid, so the rest of the declaration can still
    // be checked.
    if (FTok->HasToken())
        FTok->Discard();
    if (!FTok->Accept(ttBLEFT))
        AbortWithSyntaxError(HotPos(), OpenParenExpectedMsg);
    std::vector<TTypeSymbol*> operands;
    // Any number of operand types is read. Only exactly two are accepted.
    do {
        operands.push_back(ReadType(TTypeContext::tcOperand));
    } while (FTok->Accept(ttCOMMA));
    if (!FTok->Accept(ttBRIGHT))
        AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    if (operands.size() != 2) {
        Msgs().AddSyntaxError(pos, ExpectedParamsMsg, {2, static_cast<int64_t>(operands.size())});
        drop = true;
    }
    if (!FTok->Accept(ttCOLON))
        AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
    // The result type is read even for a dropped declaration, to keep parsing in step.
    TTypeSymbol* resultType = ReadType();
    if (!FTok->Accept(ttUSES))
        AbortWithSyntaxError(HotPos(), UsesExpectedMsg);
    const TScriptPos namePos = NextTokenPos();
    TFuncSymbol* uses = nullptr;
    if (!FTok->IsName()) {
        Msgs().AddSyntaxError(namePos, NameExpectedMsg);
        drop = true;
    } else {
        // The routine named after "uses" must be found in scope and must not be a routine type.
        uses = dynamic_cast<TFuncSymbol*>(
            FTable->FindSymbol(FTok->CurrentToken().Text, TClassVisibility::cvPrivate));
        FTok->Discard();
        if (uses == nullptr || uses->IsType()) {
            Msgs().AddSyntaxError(namePos, FunctionExpectedMsg);
            uses = nullptr;
            drop = true;
        }
    }
    if (uses != nullptr && !drop) {
        // Any message added during the checks below drops the declaration, so only fully matching
        // routines are registered.
        const int before = Msgs().Count();
        // The result type must be the very same type symbol; compatibility is not enough.
        if (uses->Typ() != resultType)
            Msgs().AddSyntaxError(namePos, ResultTypeShouldBeMsg,
                                  {TSymbol::DisplayNameOf(resultType)});
        const TParamsSymbolTable& params = uses->Params();
        if (params.Count() != 2) {
            Msgs().AddSyntaxError(namePos, ExpectedParamsMsg, {2, params.Count()});
        } else {
            for (int i = 0; i < 2; ++i) {
                TParamSymbol* param = params.Param(i);
                TTypeSymbol* operand = operands[static_cast<size_t>(i)];
                // Each parameter must accept its operand type. Only when it does is its mode
                // checked, and var parameters are rejected.
                if (param->Typ() == nullptr || !param->Typ()->IsCompatible(operand))
                    Msgs().AddSyntaxError(namePos, ParamTypeExpectedMsg,
                                          {i, TSymbol::DisplayNameOf(operand),
                                           TSymbol::DisplayNameOf(param->Typ())});
                else if (dynamic_cast<TVarParamSymbol*>(param) != nullptr)
                    Msgs().AddSyntaxError(namePos, VarParamForbiddenMsg, {i});
            }
        }
        drop = Msgs().Count() != before;
    }
    if (!drop) {
        // Operators may only be declared in the main program's global scope, not in routines.
        if (FProg != FMainProg || FTable != FMainProg->Table()) {
            Msgs().AddSyntaxError(pos, GlobalOverloadsOnlyMsg);
        } else {
            // The user operator table is created on first use, with the system operators of the
            // program as its base.
            if (!FUserOperators)
                FUserOperators = std::make_unique<TOperators>(&SystemOperatorsFor(*FProg));
            // An operator with exactly these operands is reported after the new one has been
            // registered.
            const bool existed = FUserOperators->HasExactEntry(token, operands[0], operands[1]);
            FUserOperators->RegisterOperator(token, uses, operands[0], operands[1]);
            if (existed)
                Msgs().AddSyntaxError(pos, OperatorExistsMsg);
            // The table also receives a symbol describing the operator, its operand and result
            // types, and the routine it uses.
            auto* symbol = new TOperatorSymbol(token);
            symbol->SetTyp(resultType);
            symbol->AddParam(operands[0]);
            symbol->AddParam(operands[1]);
            symbol->SetUsesSym(uses);
            FTable->AddSymbol(symbol);
        }
    }
    // The final ";" is required even when the declaration was dropped.
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
}

bool TtvsCompiler::FuncHasConflictingOverload(const TFuncSymbol& func,
                                              const TFuncSymbol* except) const
{
    // Returns true when any overload other than func itself and the excepted one has a signature
    // that does not differ from func's. Passing a null except excludes nothing.
    for (TFuncSymbol* other : OverloadsOf(func))
        if (other != &func && other != except && !func.SignatureDiffersFrom(*other))
            return true;
    return false;
}

TFuncSymbol* TtvsCompiler::FuncPerfectMatchOverload(const TFuncSymbol& func) const
{
    // Returns the first overload, other than func itself, that IsSameOverloadOf reports as the
    // same. Returns null if there is none.
    for (TFuncSymbol* other : OverloadsOf(func))
        if (other != &func && other->IsSameOverloadOf(func))
            return other;
    return nullptr;
}

void TtvsCompiler::CheckSignatureMatch(const TFuncSymbol& decl, const TFuncSymbol& impl,
                                       const TScriptPos& pos)
{
    // Identical result types always pass. Otherwise both must exist and be compatible, and a
    // mismatch ends the check before the parameters.
    if (decl.Typ() != impl.Typ()
        && (decl.Typ() == nullptr || impl.Typ() == nullptr || !decl.Typ()->IsCompatible(impl.Typ()))) {
        Msgs().AddSyntaxError(pos, ResultTypeShouldBeMsg, {TSymbol::DisplayNameOf(decl.Typ())});
        return;
    }
    const TParamsSymbolTable& declared = decl.Params();
    const TParamsSymbolTable& given = impl.Params();
    // A different parameter count ends the check, since pairing by index would be meaningless.
    if (declared.Count() != given.Count()) {
        Msgs().AddSyntaxError(pos, ExpectedParamsMsg, {declared.Count(), given.Count()});
        return;
    }
    // Parameters are paired by position. Each pair reports at most its first mismatch of name,
    // type, then mode, and every pair is checked.
    for (int i = 0; i < declared.Count(); ++i) {
        const TParamSymbol& d = *declared.Param(i);
        const TParamSymbol& g = *given.Param(i);
        // Names are compared with FastSameText.
        if (!FastSameText(d.Name(), g.Name()))
            Msgs().AddSyntaxError(pos, ParamNameExpectedMsg, {i, d.Name()});
        else if (d.Typ() == nullptr || g.Typ() == nullptr || !d.Typ()->IsCompatible(g.Typ()))
            Msgs().AddSyntaxError(
                pos, ParamTypeExpectedMsg,
                {i, TSymbol::DisplayNameOf(d.Typ()), TSymbol::DisplayNameOf(g.Typ())});
        else if (ModeOf(d) != ModeOf(g))
            Msgs().AddSyntaxError(pos, ModeMessage(d), {i});
    }
}
