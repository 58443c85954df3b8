// Statement readers of the compiler: blocks, declarations, assignments and
// the control-flow statements.
#include "tvsArrayExprs.h"
#include "tvsCompiler.h"
#include "tvsCompilerMessages.h"
#include "tvsCompiler_Units.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsFunctions.h"
#include "tvsMagicExprs.h"
#include "tvsRelExprs.h"
#include "tvsSymbols.h"
#include "tvsSystemOperators.h"
#include "tvsUtils.h"

namespace {


using enum TTokenType;

// These are the operators ReadExpressionStatement looks for after its left side; any other token
// makes the statement a call or a plain expression.
const TTokenTypes AssignTokens{ttASSIGN, ttPLUS_ASSIGN, ttMINUS_ASSIGN, ttTIMES_ASSIGN,
                               ttDIVIDE_ASSIGN};

// A statement after which nothing in the same list can run.
bool EndsFlow(const TNoResultExpr& stmt)
{
    // Break, Continue, Exit, Raise and a bare re-raise end the flow; blocks use this to warn once
    // about the statement that follows.
    return dynamic_cast<const TBreakExpr*>(&stmt) != nullptr
           || dynamic_cast<const TContinueExpr*>(&stmt) != nullptr
           || dynamic_cast<const TExitExpr*>(&stmt) != nullptr
           || dynamic_cast<const TRaiseExpr*>(&stmt) != nullptr
           || dynamic_cast<const TReraiseExpr*>(&stmt) != nullptr;
}


} // namespace

// { rootstatement ";" } until the end of the text or an end token
std::unique_ptr<TNoResultExpr> TtvsCompiler::ParseRootBlock(const TTokenTypes& endTokens,
                                                            TTokenType& endToken)
{
    // Unlike ParseBlock, the top-level block gets no symbol table or context of its own, so
    // declarations go into whatever table is current.
    auto block = std::make_unique<TBlockExpr>(FTok->DefaultPos());
    bool warned = false;
    bool flowEnded = false;
    endToken = ttNone;
    while (FTok->HasToken()) {
        // An end token is consumed and reported to the caller, which decides what follows.
        if (const TTokenType t = FTok->IsAnyToken(endTokens); t != ttNone) {
            FTok->Discard();
            endToken = t;
            return block;
        }
        // The warning is given once per block, at the first statement after one that ends the
        // flow; later statements only update flowEnded.
        if (flowEnded && !warned) {
            Msgs().AddWarning(NextTokenPos(), UnreachableCodeMsg);
            warned = true;
        }
        bool ownSemicolon = false;
        bool stop = false;
        // Declarations return no node and so leave flowEnded as it was.
        auto stmt = ParseRootStatement(ownSemicolon, stop);
        if (stmt) {
            flowEnded = EndsFlow(*stmt);
            block->AddStatement(std::move(stmt));
        }
        // stop is set after "end." and by the unit reader; nothing after it is read.
        if (stop)
            break;
        // At the top level the last statement needs no ";".
        if (!ownSemicolon && !FTok->Accept(ttSEMI) && FTok->HasToken()
            && FTok->IsAnyToken(endTokens) == ttNone)
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    }
    // Reached when the text runs out or stop was set, with endToken still ttNone.
    return block;
}

// rootstatement -> "uses" unitlist | "implementation" | "end" "."
//                | declaration | statement
std::unique_ptr<TNoResultExpr> TtvsCompiler::ParseRootStatement(bool& ownSemicolon, bool& stop)
{
    // This is only a peek. Each branch discards the token itself, because section tokens are first
    // offered to the unit reader while still current.
    const TTokenType t =
        FTok->IsAnyToken({ttUSES, ttIMPLEMENTATION, ttEND, ttTYPE, ttPROCEDURE, ttFUNCTION,
                          ttCONSTRUCTOR, ttDESTRUCTOR, ttMETHOD, ttCLASS});
    switch (t) {
    case ttTYPE:
        FTok->Discard();
        ParseTypeDeclaration();
        // A unit section declares a list of types after one "type".
        if (FUnits->StatementsOutOfPlace()) {
            // After a type in a unit section, each ";" is followed by another type declaration for
            // as long as a name that is not a section word comes next. ownSemicolon is set because
            // the loop already took the last ";".
            for (;;) {
                if (!FTok->Accept(ttSEMI))
                    AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
                if (!FTok->IsName() || FUnits->IsSectionWord())
                    break;
                ParseTypeDeclaration();
            }
            ownSemicolon = true;
        }
        // Declarations produce no statement node.
        return nullptr;
    case ttPROCEDURE:
    case ttFUNCTION:
    case ttCONSTRUCTOR:
    case ttDESTRUCTOR:
    case ttMETHOD: {
        // The position is taken before the keyword is discarded, so the routine is placed at its
        // keyword.
        const TScriptPos pos = HotPos();
        FTok->Discard();
        TFuncSymbol* func = ParseRoutineDeclaration(t, pos, false, false);
        ParseRoutineBody(func, pos);
        return nullptr;
    }
    case ttCLASS: {
        const TScriptPos pos = HotPos();
        FTok->Discard();
        ReadClassMethodImplementation(pos);
        return nullptr;
    }
    case ttUSES:
        FTok->Discard();
        FUnits->ParseUses();
        return nullptr;
    case ttIMPLEMENTATION:
        // Section tokens the unit reader accepts are handled there. Otherwise the token is
        // reported, discarded, and no ";" is asked for after it.
        if (FUnits->ReadSectionToken(t, stop))
            return nullptr;
        Msgs().AddSyntaxError(HotPos(), UnexpectedSectionMsg, {TokenDisplayString(t)});
        FTok->Discard();
        ownSemicolon = true;
        return nullptr;
    case ttEND:
        if (FUnits->ReadSectionToken(t, stop))
            return nullptr;
        Msgs().AddSyntaxError(HotPos(), UnexpectedEndMsg);
        FTok->Discard();
        // "end." closes the text: nothing after it is read.
        if (FTok->Accept(ttDOT))
            stop = true;
        ownSemicolon = true;
        return nullptr;
    default:
        // A section word taken by the unit reader ends this statement without a ";".
        if (FUnits->ReadSectionWord(stop)) {
            ownSemicolon = true;
            return nullptr;
        }
        // A unit runs statements only in its initialization and
        // finalization; elsewhere they are compiled but out of place.
        if (FUnits->StatementsOutOfPlace()
            && FTok->IsAnyToken({ttVAR, ttCONST, ttRESOURCESTRING, ttOPERATOR}) == ttNone)
            Msgs().AddSyntaxError(NextTokenPos(), UnexpectedStatementMsg);
        // The declaration keywords are exempt from that error, so var, const, resourcestring and
        // operator declarations may appear in any section.
        return ParseDeclarationOrStatement(ownSemicolon);
    }
}

// declaration -> vardecl | constdecl ; anything else is a statement
std::unique_ptr<TNoResultExpr> TtvsCompiler::ParseDeclarationOrStatement(bool& ownSemicolon)
{
    // ownSemicolon tells the caller whether the ";" was already read. Const, resourcestring and
    // operator declarations read their own; var declarations and statements leave it to the
    // caller. The position is taken before the keyword goes, with a default one when no token is
    // left.
    ownSemicolon = false;
    const TScriptPos pos = FTok->HasToken() ? HotPos() : TScriptPos();
    switch (FTok->IsAnyToken({ttVAR, ttCONST, ttRESOURCESTRING, ttOPERATOR})) {
    case ttOPERATOR:
        FTok->Discard();
        ParseOperatorDeclaration(pos);
        ownSemicolon = true;
        return nullptr;
    case ttVAR:
        FTok->Discard();
        // Returns the initializing assignment of the variable, or null when it has none.
        return ReadVarDecl();
    case ttCONST:
        FTok->Discard();
        ReadConstDecl();
        ownSemicolon = true;
        return nullptr;
    case ttRESOURCESTRING:
        FTok->Discard();
        ReadResourceStringDecl();
        ownSemicolon = true;
        return nullptr;
    default:
        return ParseBlockOrStatement();
    }
}

// block -> { declaration-or-statement ";" } endtoken
std::unique_ptr<TNoResultExpr> TtvsCompiler::ParseBlock(const TTokenTypes& endTokens,
                                                        TTokenType& endToken)
{
    TNestingGuard nesting(*this);
    // Declarations inside the block are local to it, but their data lives
    // in the frame of the program being compiled.
    auto block = std::make_unique<TBlockExpr>(
        HotPos(), std::make_unique<TSymbolTable>(FTable, FTable->AddrGenerator()));
    TTableScope scope(*this, block->Table());
    // This is paired with CloseContext on the end token, both keyed to ttBEGIN.
    OpenContext(block->GetScriptPos(), nullptr, ttBEGIN);
    bool warned = false;
    bool flowEnded = false;
    while (FTok->HasToken()) {
        const TTokenType t = FTok->IsAnyToken(endTokens);
        // On the end token, the context is closed at its position, the token is consumed and
        // reported, unused locals get hints, and the block is folded.
        if (t != ttNone) {
            CloseContext(HotPos(), ttBEGIN);
            FTok->Discard();
            endToken = t;
            HintUnusedVariables(*block->Table());
            return FoldStatement(std::move(block));
        }
        if (flowEnded && !warned) {
            Msgs().AddWarning(HotPos(), UnreachableCodeMsg);
            warned = true;
        }
        bool ownSemicolon = false;
        auto stmt = ParseDeclarationOrStatement(ownSemicolon);
        if (stmt) {
            flowEnded = EndsFlow(*stmt);
            block->AddStatement(std::move(stmt));
        }
        // A ";" may be left out only right before an end token. Running out of text also stops
        // here with the missing-";" error, since a block must close with its end token.
        if (!ownSemicolon && !FTok->Accept(ttSEMI)) {
            if (!FTok->HasToken() || FTok->IsAnyToken(endTokens) == ttNone)
                AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
        }
    }
    // The text ended inside the block without any end token.
    AbortWithSyntaxError(HotPos(), EndOfBlockExpectedMsg);
}

// blockorstatement -> "begin" block "end" | statement
std::unique_ptr<TNoResultExpr> TtvsCompiler::ParseBlockOrStatement()
{
    // "begin" opens a block read up to and including "end"; anything else is a single statement.
    if (!FTok->HasToken())
        AbortWithSyntaxError(HotPos(), EndOfBlockExpectedMsg);
    if (FTok->Accept(ttBEGIN)) {
        TTokenType endToken = ttNone;
        return ParseBlock({ttEND}, endToken);
    }
    return ParseStatement();
}

// statement -> if | case | while | repeat | for | break | continue | exit
//            | try | raise
//            | "begin" block "end" | assignment-or-call | (empty)
std::unique_ptr<TNoResultExpr> TtvsCompiler::ParseStatement()
{
    TNestingGuard nesting(*this);
    // The keyword is consumed before dispatch, so each Read function starts at the token after it.
    const TTokenType t = FTok->IsAnyToken(
        {ttBEGIN, ttIF, ttCASE, ttWHILE, ttREPEAT, ttFOR, ttBREAK, ttCONTINUE, ttEXIT, ttTRY,
         ttRAISE});
    if (t != ttNone)
        FTok->Discard();
    switch (t) {
    case ttBEGIN: {
        TTokenType endToken = ttNone;
        return ParseBlock({ttEND}, endToken);
    }
    case ttIF:
        return ReadIf();
    case ttCASE:
        return ReadCase();
    case ttWHILE:
        return ReadWhile();
    case ttREPEAT:
        return ReadRepeat();
    case ttFOR:
        return ReadFor();
    case ttBREAK:
    case ttCONTINUE:
        return ReadBreakContinue(t);
    case ttEXIT:
        return ReadExit();
    case ttTRY:
        return ReadTry();
    case ttRAISE:
        return ReadRaise();
    default:
        break;
    }
    // Names, inherited, new and "(" can start an assignment or a call.
    if (FTok->IsName() || FTok->IsAnyToken({ttINHERITED, ttNEW, ttBLEFT}) != ttNone)
        return ReadExpressionStatement();
    // Anything else is an empty statement; the caller then wants ";" or the
    // end of the list at this token.
    return std::make_unique<TNullExpr>(HotPos());
}

// vardecl -> "var" name { "," name } [ ":" type ] [ ("=" | ":=") initializer ]
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadVarDecl()
{
    // Names and positions are gathered first, because the type and initializer follow the whole
    // list. CheckSpecialName runs as each name is read, and CheckName runs later when it is
    // declared.
    std::vector<std::u16string> names;
    std::vector<TScriptPos> positions;
    do {
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        names.push_back(FTok->CurrentToken().Text);
        positions.push_back(HotPos());
        CheckSpecialName(names.back(), HotPos());
        FTok->Discard();
    } while (FTok->Accept(ttCOMMA));

    TTypeSymbol* typ = nullptr;
    std::unique_ptr<TTypedExpr> init;
    TScriptPos assignPos;
    if (FTok->Accept(ttCOLON)) {
        typ = ReadType();
        // An initializer after a type is taken only for a single name. In "var a, b: Integer = 1"
        // the "=" is left unread, and the caller then reports the missing ";". A record type
        // followed by "(" is read as a record constant.
        if (names.size() == 1 && FTok->IsAnyToken({ttEQ, ttASSIGN}) != ttNone) {
            assignPos = HotPos();
            FTok->Discard();
            auto* record = dynamic_cast<TRecordSymbol*>(typ->UnAliasedType());
            if (record != nullptr && FTok->IsToken(ttBLEFT))
                init = ReadRecordConstant(*record);
            else
                init = ParseExpression(typ);
        }
    } else {
        // Without a type, the initializer is mandatory and the type comes from it, so again
        // exactly one name is allowed.
        if (names.size() != 1 || FTok->IsAnyToken({ttEQ, ttASSIGN}) == ttNone)
            AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
        assignPos = HotPos();
        FTok->Discard();
        init = ParseExpression(nullptr);
        typ = init->Typ();
        if (auto* constant = dynamic_cast<TArrayConstantExpr*>(init.get())) {
            // The constant's own type goes with its node: the variable gets
            // an equal one of the program's.
            auto* own = new TStaticArraySymbol(u"", ProgramElementType(constant->ElementType()),
                                               FProg->TypInteger(), 0,
                                               constant->ElementCount() - 1);
            // For var a := [1, 2, 3], the type has bounds 0 to 2, one less than the element count.
            AdoptType(own);
            typ = own;
        }
        // A value without a type is reported and dropped, and the variable falls back to Variant
        // so later uses still compile.
        if (typ == nullptr) {
            Msgs().AddSyntaxError(assignPos, NoReturnTypeMsg);
            init.reset();
            typ = FProg->TypVariant();
        }
    }

    std::unique_ptr<TNoResultExpr> result;
    // An initializer exists only for a single name, so init is moved at most once. Each variable
    // without one gets its default through AddInitialization.
    for (size_t i = 0; i < names.size(); ++i) {
        CheckName(names[i], positions[i]);
        auto* var = new TDataSymbol(names[i], typ);
        FTable->AddSymbol(var);
        // The use is recorded as a write as well when the declaration assigns a value.
        RecordSymbolUse(var, positions[i], init ? suDeclaration | suWrite : suDeclaration);
        if (init) {
            result = BuildAssignment(assignPos, ttASSIGN, std::move(init), MakeVarExpr(var));
        } else {
            AddInitialization(var, positions[i]);
        }
    }
    return result;
}

// Without an initializer a variable starts from its type's default, set when
// the program starts: a var inside a loop body is not reset on each pass.
void TtvsCompiler::AddInitialization(TDataSymbol* var, const TScriptPos& pos)
{
    TTypeSymbol* typ = var->Typ();
    TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    std::unique_ptr<TNoResultExpr> init;
    // The default follows the unaliased type. Integer, Float, Boolean and String get 0, 0.0, False
    // and the empty string. Enumerations, arrays and records get a data initializer. Anything else
    // gets an empty Variant constant of the declared type.
    if (base == FProg->TypInteger())
        init = std::make_unique<TAssignConstToIntegerVarExpr>(pos, MakeVarExpr(var), 0);
    else if (base == FProg->TypFloat())
        init = std::make_unique<TAssignConstToFloatVarExpr>(pos, MakeVarExpr(var), 0.0);
    else if (base == FProg->TypBoolean())
        init = std::make_unique<TAssignConstToBoolVarExpr>(pos, MakeVarExpr(var), false);
    else if (base == FProg->TypString())
        init =
            std::make_unique<TAssignConstToStringVarExpr>(pos, MakeVarExpr(var), UnicodeString());
    else if (dynamic_cast<TEnumerationSymbol*>(base) != nullptr
             || dynamic_cast<TArraySymbol*>(base) != nullptr
             || dynamic_cast<TRecordSymbol*>(base) != nullptr)
        init = std::make_unique<TInitDataExpr>(pos, MakeVarExpr(var));
    else
        init = std::make_unique<TAssignExpr>(pos, MakeVarExpr(var),
                                             std::make_unique<TConstExpr>(typ, Variant()));
    // The default goes to the program's initialization list, not the current block, in declaration
    // order.
    FProg->InitExpr().AddStatement(std::move(init));
}

// constdecl -> "const" name [ ":" type ] "=" constexpr ";"
void TtvsCompiler::ReadConstDecl()
{
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    CheckName(name, namePos);
    CheckSpecialName(name, namePos);

    TTypeSymbol* typ = nullptr;
    if (FTok->Accept(ttCOLON)) {
        const TScriptPos typePos = NextTokenPos();
        typ = ReadType();
        // Routine types cannot be constant types, and naming one aborts the declaration.
        if (RoutineTypeOf(typ) != nullptr)
            AbortWithSyntaxError(typePos, InvalidConstTypeMsg, {TSymbol::DisplayNameOf(typ)});
    }
    if (!FTok->Accept(ttEQ))
        AbortWithSyntaxError(HotPos(), EqualExpectedMsg);
    const TScriptPos valuePos = NextTokenPos();
    const int messagesBefore = Msgs().Count();
    auto* record = typ != nullptr ? dynamic_cast<TRecordSymbol*>(typ->UnAliasedType()) : nullptr;
    // A declared record type reads the value as a record constant; otherwise the declared type, or
    // null, guides the expression.
    std::unique_ptr<TTypedExpr> value =
        record != nullptr ? ReadRecordConstant(*record) : ParseExpression(typ);
    if (auto* constant = dynamic_cast<TArrayConstantExpr*>(value.get())) {
        // An array constant keeps its elements as a static array of their
        // type (the declared element type when one is given).
        auto* declared =
            typ != nullptr ? dynamic_cast<TArraySymbol*>(typ->UnAliasedType()) : nullptr;
        // With a declared array type, the elements are retyped to its element type first, and any
        // that still differ are reported.
        if (declared != nullptr)
            constant->Retype(*FProg, declared->Typ());
        TTypeSymbol* element = constant->ElementType();
        if (declared != nullptr && element != declared->Typ())
            Msgs().AddSyntaxError(
                valuePos, IncompatibleAssignMsg,
                {TSymbol::DisplayNameOf(constant->Typ()), TSymbol::DisplayNameOf(typ)});
        // The program's element type is used unless the elements already have the declared one.
        if (declared == nullptr || element != declared->Typ())
            element = ProgramElementType(element);
        // The bounds are 0 to count-1, so const A = [1, 2, 3] gets an array indexed 0..2.
        auto* arrayType = new TStaticArraySymbol(u"", element, FProg->TypInteger(), 0,
                                                 constant->ElementCount() - 1);
        AdoptType(arrayType);
        TConstSymbol* arrayConst;
        if (!constant->IsConstant()) {
            Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
            // A non-constant value still declares the name, with an empty value, so later
            // references resolve.
            arrayConst = new TConstSymbol(name, arrayType, Variant());
        } else {
            // A value already found wrong is not evaluated: what it would
            // say then is only a confusing echo of the listed error.
            TData data;
            if (!(Msgs().HasErrors() && Msgs().Count() > messagesBefore))
                constant->EvalElements(CompileTimeExec(), data);
            // The data is resized to the array's size whether or not it was filled, so the
            // constant always holds as many slots as its type has.
            data.resize(static_cast<size_t>(arrayType->Size()));
            arrayConst = new TConstSymbol(name, arrayType, data, 0);
        }
        FTable->AddSymbol(arrayConst);
        RecordSymbolUse(arrayConst, namePos, suDeclaration);
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
        return;
    }
    if (typ != nullptr) {
        // An Integer value for a declared Float is converted.
        value = ConvertArgument(std::move(value), typ);
        // The check runs after conversion, so an Integer value for a Float type passes.
        if (!typ->IsCompatible(value->Typ()))
            Msgs().AddSyntaxError(
                valuePos, IncompatibleAssignMsg,
                {TSymbol::DisplayNameOf(typ), TSymbol::DisplayNameOf(value->Typ())});
    } else {
        // Without a declared type, the constant takes the value's type.
        typ = value->Typ();
    }
    TConstSymbol* constSym;
    // A non-constant value is reported, and the name is declared with an empty Variant so later
    // references resolve.
    if (!value->IsConstant()) {
        Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
        constSym = new TConstSymbol(name, typ, Variant());
    } else if (typ != nullptr && typ->Size() != 1) {
        // Records and static arrays: all their slots.
        auto* data = dynamic_cast<TDataExpr*>(value.get());
        // The slots start out default and are copied from the value's data only when the value is
        // a data expression; a type of size 3 copies 3 slots from the value's address. The max
        // guards the vector size against a negative Size().
        TData slots(static_cast<size_t>(std::max(typ->Size(), 0)));
        if (data != nullptr) {
            const TDataExpr::TDataPtr at = data->GetDataPtr(CompileTimeExec());
            CopyData(*at.Data, at.Addr, slots, 0, typ->Size());
        }
        constSym = new TConstSymbol(name, typ, slots, 0);
    } else {
        // A single-slot value is evaluated into one Variant.
        Variant v;
        value->EvalAsVariant(CompileTimeExec(), v);
        constSym = new TConstSymbol(name, typ, v);
    }
    FTable->AddSymbol(constSym);
    RecordSymbolUse(constSym, namePos, suDeclaration);
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
}

// resourcestringdecl -> "resourcestring" name "=" constexpr ";"
void TtvsCompiler::ReadResourceStringDecl()
{
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    CheckName(name, namePos);
    CheckSpecialName(name, namePos);
    if (!FTok->Accept(ttEQ))
        AbortWithSyntaxError(HotPos(), EqualExpectedMsg);
    const TScriptPos valuePos = NextTokenPos();
    // The value must be a constant string. On any error the text stays empty, but the symbol is
    // still declared with type String.
    std::unique_ptr<TTypedExpr> value = ParseExpression(FProg->TypString());
    std::u16string text;
    if (!value->IsConstant()) {
        Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
    } else if (!IsOfBaseType(value->Typ(), FProg->TypString())) {
        Msgs().AddSyntaxError(valuePos, StringExpectedMsg);
    } else {
        UnicodeString v;
        value->EvalAsString(CompileTimeExec(), v);
        text = std::u16string(v.View());
    }
    auto* sym = new TResourceStringSymbol(name, std::move(text));
    sym->SetTyp(FProg->TypString());
    FTable->AddSymbol(sym);
    RecordSymbolUse(sym, namePos, suDeclaration);
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
}

// assignment-or-call -> target [ (":=" | "+=" | "-=" | "*=" | "/=") expr ]
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadExpressionStatement()
{
    const TScriptPos pos = HotPos();
    // Messages are counted so the constant-instruction hint is given only when the statement
    // itself produced none.
    const int errorsBefore = Msgs().Count();
    std::unique_ptr<TTypedExpr> left;
    // A parenthesized start is read as an expression and then continued with member access, as in
    // (x).Field := 1.
    if (FTok->Accept(ttBLEFT)) {
        left = ParseExpression(nullptr);
        if (!FTok->Accept(ttBRIGHT))
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
        left = ParseMemberChain(std::move(left), false, nullptr);
    } else {
        left = ParseNameExpression(true, nullptr);
    }

    const TTokenType t = FTok->IsAnyToken(AssignTokens);
    if (t != ttNone) {
        const TScriptPos assignPos = HotPos();
        FTok->Discard();
        auto* data = dynamic_cast<TDataExpr*>(left.get());
        // A left side that cannot hold a value is reported. The right side is parsed only to move
        // past it, and the statement yields no node.
        if (data == nullptr) {
            Msgs().AddSyntaxError(pos, CantAssignLeftMsg);
            ParseExpression(nullptr); // read and drop: the statement is lost anyway
            return nullptr;
        }
        // A read-only target is reported, but the assignment is still built so checking goes on.
        if (!data->IsWritable())
            Msgs().AddSyntaxError(pos, CantAssignLeftMsg);
        WarnIfForLoopVariable(*left, pos);
        TTypeSymbol* leftType = left->Typ();
        // The left side's type is the expected type of the right side.
        auto right = ParseExpression(leftType);
        return BuildAssignment(assignPos, t, std::move(right), std::move(left));
    }

    // Character stores, Inc, Dec and Assert have no result of their own:
    // they are statements as they are.
    if (IsStatementExpr(*left))
        return std::make_unique<TNoResultWrapperExpr>(pos, std::move(left));
    // A routine value standing alone is called.
    if (RoutineTypeOf(left->Typ()) != nullptr && left->CalledFuncSymbol() == nullptr
        && dynamic_cast<TDataExpr*>(left.get()) != nullptr)
        left = CallRoutineValue(std::move(left), pos);
    // A call becomes a statement. A call that is constant gets a hint unless earlier messages came
    // from this statement.
    if (left->CalledFuncSymbol() != nullptr) {
        const bool constant = left->IsConstant();
        auto stmt = std::make_unique<TNoResultWrapperExpr>(pos, std::move(left));
        if (constant && Msgs().Count() == errorsBefore)
            Msgs().AddHint(pos, ConstantInstructionMsg);
        return stmt;
    }
    // A constant that is not a call, such as "(1);", gets a hint and compiles to an empty
    // statement.
    if (left->IsConstant()) {
        if (Msgs().Count() == errorsBefore)
            Msgs().AddHint(pos, ConstantInstructionMsg);
        return std::make_unique<TNullExpr>(pos);
    }
    // Anything else, such as a variable named alone, cannot stand as a statement.
    AbortWithSyntaxError(pos, InvalidInstructionMsg);
}

// Builds the assignment node for token, choosing by the target's type: op-assignments, array
// constants, block copies of records and static arrays, routine values, and plain converted
// assignments.
std::unique_ptr<TNoResultExpr> TtvsCompiler::BuildAssignment(const TScriptPos& pos,
                                                             TTokenType token,
                                                             std::unique_ptr<TTypedExpr> right,
                                                             std::unique_ptr<TTypedExpr> left)
{
    // A right side without a type is reported, and the assignment becomes an empty statement; a
    // left side without one becomes empty without a message.
    if (right->Typ() == nullptr) {
        Msgs().AddSyntaxError(pos, NoReturnTypeMsg);
        return std::make_unique<TNullExpr>(pos);
    }
    if (left->Typ() == nullptr)
        return std::make_unique<TNullExpr>(pos);

    if (token != ttASSIGN) {
        // The op-assignment table decides which combinations exist, so no
        // assignment conversion is asked for: "i += 1.5" and "i /= 2" on an
        // Integer store a float result into the integer variable.
        auto node = BuildOpAssignment(pos, token, right, left);
        // When no operator fits the pair, the error is given and a plain assignment is built so a
        // node remains.
        if (!node) {
            Msgs().AddSyntaxError(pos, IncompatibleOperandsMsg);
            std::unique_ptr<TDataExpr> target(static_cast<TDataExpr*>(left.release()));
            node = std::make_unique<TAssignExpr>(pos, std::move(target), std::move(right));
        }
        return FoldStatement(std::move(node));
    }
    // From here on, left is owned as a TDataExpr.
    std::unique_ptr<TDataExpr> target(static_cast<TDataExpr*>(left.release()));
    TTypeSymbol* targetType = target->Typ()->UnAliasedType();
    // For an array constant assigned to an array, a static target retypes the elements and then
    // checks the whole type, while a dynamic target checks that each element fits. A constant
    // without an element type gets no message. Either way the constant is assigned as a whole.
    if (auto* constant = dynamic_cast<TArrayConstantExpr*>(right.get())) {
        if (auto* array = dynamic_cast<TArraySymbol*>(targetType)) {
            const bool toDynamic = dynamic_cast<TDynamicArraySymbol*>(array) != nullptr;
            if (!toDynamic)
                constant->Retype(*FProg, array->Typ());
            const bool fits = toDynamic
                                  ? array->Typ() != nullptr && constant->ElementType() != nullptr
                                        && FitDynamicElements(*constant, array->Typ())
                                  : array->IsCompatible(constant->Typ());
            if (!fits && constant->ElementType() != nullptr)
                Msgs().AddSyntaxError(pos, IncompatibleAssignMsg,
                                      {TSymbol::DisplayNameOf(constant->Typ()),
                                       TSymbol::DisplayNameOf(target->Typ())});
            return std::make_unique<TAssignArrayConstantExpr>(pos, std::move(target),
                                                              std::move(right));
        }
    }
    // Records and static arrays, open arrays excluded, are copied as a block when they take more
    // than one slot, or when a constant right side holds dynamic arrays; the right side must be a
    // data expression. A one-slot record goes to the plain assignment below.
    const bool structured = dynamic_cast<TRecordSymbol*>(targetType) != nullptr
                            || (dynamic_cast<TStaticArraySymbol*>(targetType) != nullptr
                                && dynamic_cast<TOpenArraySymbol*>(targetType) == nullptr);
    const bool sharedArrays = right->IsConstant() && HoldsDynamicArray(targetType);
    if (structured && (targetType->Size() != 1 || sharedArrays)
        && dynamic_cast<TDataExpr*>(right.get()) != nullptr) {
        if (!target->Typ()->IsCompatible(right->Typ()))
            Msgs().AddSyntaxError(pos, IncompatibleAssignMsg,
                                  {TSymbol::DisplayNameOf(right->Typ()),
                                   TSymbol::DisplayNameOf(target->Typ())});
        return std::make_unique<TAssignDataExpr>(pos, std::move(target), std::move(right));
    }
    if (TFuncSymbol* type = RoutineTypeOf(target->Typ())) {
        // Routine values: the value must be of a routine the target accepts,
        // or its calls would build frames the routine does not expect.
        const bool routineRight = RoutineTypeOf(right->Typ()) != nullptr;
        // nil is accepted, as is any routine value the target's routine type accepts.
        if ((!routineRight && right->Typ() != FProg->TypNil()) || !type->IsCompatible(right->Typ()))
            Msgs().AddSyntaxError(pos, IncompatibleOperandsMsg);
        // A plain routine reference, not a call through a pointer, gets the node for assigning a
        // routine.
        auto* ref = dynamic_cast<TFuncRefExpr*>(right.get());
        if (ref != nullptr && ref->FuncPtrCall() == nullptr)
            return std::make_unique<TAssignFuncExpr>(pos, std::move(target), std::move(right));
        return std::make_unique<TAssignExpr>(pos, std::move(target), std::move(right));
    }
    // Everything else is converted to the target's type, e.g. an Integer into a Float variable,
    // and then folded.
    right = ConvertForAssignment(std::move(right), target->Typ(), pos);
    return FoldStatement(std::make_unique<TAssignExpr>(pos, std::move(target), std::move(right)));
}

// The op-assignment node the operator table has for (token, left type,
// right type). Moves the operands only on success.
std::unique_ptr<TNoResultExpr> TtvsCompiler::BuildOpAssignment(const TScriptPos& pos,
                                                               TTokenType token,
                                                               std::unique_ptr<TTypedExpr>& right,
                                                               std::unique_ptr<TTypedExpr>& left)
{
    // A class on the left uses its class operator for the token and right type. When there is
    // none, null comes back with both operands left in place, so BuildAssignment can still use
    // them.
    if (auto* cls = dynamic_cast<TClassSymbol*>(left->Typ() != nullptr ? left->Typ()->UnAliasedType()
                                                                        : nullptr)) {
        TClassOperatorSymbol* op = cls->FindClassOperator(token, right->Typ());
        if (op == nullptr)
            return nullptr;
        return std::make_unique<TNoResultWrapperExpr>(
            pos, ReadClassOperatorCall(*op, std::move(left), std::move(right), pos));
    }
    // Otherwise the system operator table decides; an entry without an assignment factory counts
    // as none.
    const TRegisteredOperator* entry =
        SystemOperatorsFor(*FProg).OperatorFor(token, left->Typ(), right->Typ());
    if (entry == nullptr || entry->AssignExprClass == nullptr)
        return nullptr;
    std::unique_ptr<TDataExpr> target(static_cast<TDataExpr*>(left.release()));
    return entry->AssignExprClass(pos, std::move(target), std::move(right));
}

// if -> "if" condition "then" statement [ "else" statement ]
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadIf()
{
    const TScriptPos pos = HotPos();
    auto condition = ParseExpression(nullptr);
    // The condition may be Boolean or Variant; a wrong type is reported and parsing goes on.
    if (!IsBooleanOrVariant(*condition))
        Msgs().AddSyntaxError(pos, BooleanExpectedMsg);
    if (!FTok->Accept(ttTHEN))
        AbortWithSyntaxError(HotPos(), ThenExpectedMsg);

    std::unique_ptr<TNoResultExpr> node;
    if (FTok->Accept(ttELSE)) {
        // "if c then else S" runs S when c is false.
        auto negated = Fold(std::make_unique<TNotBoolExpr>(*FProg, std::move(condition)), pos);
        node = std::make_unique<TIfThenExpr>(pos, std::move(negated), ParseBlockOrStatement());
    } else {
        // "else" binds to the nearest "if": the then-statement is read first, and an "else" right
        // after it belongs to this if.
        auto thenStmt = ParseBlockOrStatement();
        if (FTok->Accept(ttELSE)) {
            auto elseStmt = ParseBlockOrStatement();
            node = std::make_unique<TIfThenElseExpr>(pos, std::move(condition), std::move(thenStmt),
                                                     std::move(elseStmt));
        } else {
            node = std::make_unique<TIfThenExpr>(pos, std::move(condition), std::move(thenStmt));
        }
    }
    return FoldStatement(std::move(node));
}

// case -> "case" expr "of" { labels ":" statement [";"] } [ "else" block ] "end"
// labels -> label { "," label } ; label -> expr [ ".." expr ]
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadCase()
{
    const TScriptPos pos = HotPos();
    // The value's type is kept so each label can be checked against it.
    auto value = ParseExpression(nullptr);
    TTypeSymbol* valueType = value->Typ();
    if (!FTok->Accept(ttOF))
        AbortWithSyntaxError(HotPos(), OfExpectedMsg);
    auto node = std::make_unique<TCaseExpr>(pos, std::move(value));

    // The labels of one group are gathered before their statement is read, since each condition is
    // built with the statement.
    struct TLabel {
        TScriptPos Pos;
        std::unique_ptr<TTypedExpr> From;
        std::unique_ptr<TTypedExpr> To; // nil for a single value
    };
    // The loop ends on "end", or on "else", whose block reads up to and including "end".
    while (!FTok->Accept(ttEND)) {
        if (!FTok->HasToken())
            AbortWithSyntaxError(HotPos(), EndOfBlockExpectedMsg);
        if (FTok->Accept(ttELSE)) {
            TTokenType endToken = ttNone;
            node->SetElse(ParseBlock({ttEND}, endToken));
            break;
        }
        std::vector<TLabel> labels;
        do {
            // A label is one value or a range "a..b"; To stays null for a single value.
            TLabel label{NextTokenPos(), ParseExpression(nullptr), nullptr};
            if (FTok->Accept(ttDOTDOT))
                label.To = ParseExpression(nullptr);
            labels.push_back(std::move(label));
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttCOLON))
            AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
        // The labels of one group share the statement; the first owns it.
        std::unique_ptr<TNoResultExpr> stmt = ParseBlockOrStatement();
        // The statement becomes a raw pointer that the first condition owns and the others only
        // refer to, so it is freed once. A group always has at least one label, so there is always
        // an owner.
        TNoResultExpr* shared = stmt.release();
        bool owner = true;
        for (TLabel& label : labels) {
            std::unique_ptr<TCaseCondition> condition;
            if (label.To)
                condition = std::make_unique<TRangeCaseCondition>(
                    label.Pos, shared, owner, std::move(label.From), std::move(label.To));
            else
                condition = std::make_unique<TCompareCaseCondition>(label.Pos, shared, owner,
                                                                    std::move(label.From));
            owner = false;
            // Each label is checked against the case value's type.
            condition->TypeCheck(*FProg, valueType);
            node->AddCondition(std::move(condition));
        }
        // A ";" between branches is needed except before "else" or "end".
        if (FTok->IsAnyToken({ttELSE, ttEND}) == ttNone && !FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    }
    return FoldStatement(std::move(node));
}

// while -> "while" condition "do" statement
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadWhile()
{
    const TScriptPos pos = HotPos();
    // The loop stacks are pushed before the body is read, so break, continue and exit inside it
    // see this loop; LeaveLoop pops them.
    EnterLoop(pos);
    auto condition = ParseExpression(nullptr);
    if (!IsBooleanOrVariant(*condition))
        Msgs().AddSyntaxError(pos, BooleanExpectedMsg);
    if (!FTok->Accept(ttDO))
        AbortWithSyntaxError(HotPos(), DoExpectedMsg);
    // A condition that is not the constant True can end the loop by itself. With "while True do",
    // only a break or exit in the body avoids the infinite-loop warning.
    if (!IsConstantBoolean(*condition, true))
        MarkLoopExitable(TLoopExitable::leBreak);
    auto body = ParseBlockOrStatement();
    LeaveLoop();
    return FoldStatement(std::make_unique<TWhileExpr>(pos, std::move(condition), std::move(body)));
}

// repeat -> "repeat" block "until" condition
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadRepeat()
{
    const TScriptPos pos = HotPos();
    EnterLoop(pos);
    TTokenType endToken = ttNone;
    // The body is a block closed by "until", which ParseBlock consumes.
    auto body = ParseBlock({ttUNTIL}, endToken);
    const TScriptPos condPos = NextTokenPos();
    auto condition = ParseExpression(nullptr);
    if (!IsBooleanOrVariant(*condition))
        Msgs().AddSyntaxError(condPos, BooleanExpectedMsg);
    // Likewise, "until False" counts as never ending on its own.
    if (!IsConstantBoolean(*condition, false))
        MarkLoopExitable(TLoopExitable::leBreak);
    LeaveLoop();
    return FoldStatement(std::make_unique<TRepeatExpr>(pos, std::move(condition), std::move(body)));
}

// for -> "for" variable ":=" expr ("to" | "downto") expr [ "step" expr ] "do" statement
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadFor()
{
    const TScriptPos pos = HotPos();
    const TScriptPos varPos = NextTokenPos();
    auto varExpr = ParseNameExpression(true, nullptr);
    // Only a plain variable can control the loop.
    if (dynamic_cast<TVarExpr*>(varExpr.get()) == nullptr)
        AbortWithSyntaxError(varPos, VariableExpectedMsg);
    // Reusing an enclosing for loop's variable gets the same warning as assigning it.
    WarnIfForLoopVariable(*varExpr, varPos);
    if (FTok->Accept(ttIN))
        return ReadForIn(pos, std::move(varExpr), varPos);
    if (!FTok->Accept(ttASSIGN))
        AbortWithSyntaxError(HotPos(), AssignExpectedMsg);
    // The counting form needs a local Integer variable; anything else aborts here.
    if (!IsOfBaseType(varExpr->Typ(), FProg->TypInteger()))
        AbortWithSyntaxError(varPos, IntegerExpectedMsg);
    const TDataSymbol* varSym = LocalIntegerVariable(*varExpr);
    if (varSym == nullptr)
        AbortWithSyntaxError(varPos, ForVarNotLocalMsg);

    const TScriptPos fromPos = NextTokenPos();
    auto from = ParseExpression(nullptr);
    // A start value that is not Integer aborts, while a bad end value below is only reported.
    if (!IsOfBaseType(from->Typ(), FProg->TypInteger()))
        AbortWithSyntaxError(fromPos, IntegerExpectedMsg);
    bool upward = true;
    if (FTok->Accept(ttDOWNTO))
        upward = false;
    else if (!FTok->Accept(ttTO))
        Msgs().AddSyntaxError(HotPos(), ToOrDowntoExpectedMsg);
    const TScriptPos toPos = NextTokenPos();
    auto to = ParseExpression(nullptr);
    if (!IsOfBaseType(to->Typ(), FProg->TypInteger()))
        Msgs().AddSyntaxError(toPos, IntegerExpectedMsg);

    // Step and body are read before the node is chosen. Upward or downward, with or without a
    // step, gives four node kinds.
    std::unique_ptr<TTypedExpr> step = ReadForStep();
    auto body = ReadForBody(pos, varSym);

    // The variable is taken over as a TIntVarExpr for the loop node.
    std::unique_ptr<TIntVarExpr> loopVar(static_cast<TIntVarExpr*>(varExpr.release()));
    std::unique_ptr<TNoResultExpr> loop;
    if (step && upward)
        loop =
            std::make_unique<TForUpwardStepExpr>(pos, std::move(loopVar), std::move(from),
                                                 std::move(to), std::move(step), std::move(body));
    else if (step)
        loop =
            std::make_unique<TForDownwardStepExpr>(pos, std::move(loopVar), std::move(from),
                                                   std::move(to), std::move(step), std::move(body));
    else if (upward)
        loop = std::make_unique<TForUpwardExpr>(pos, std::move(loopVar), std::move(from),
                                                std::move(to), std::move(body));
    else
        loop = std::make_unique<TForDownwardExpr>(pos, std::move(loopVar), std::move(from),
                                                  std::move(to), std::move(body));
    return FoldStatement(std::move(loop));
}

// "step" is not a reserved word: it is recognised only here.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadForStep()
{
    // Returns null when no "step" follows. A constant step must be positive: "step 0" or "step -2"
    // reports the value. The direction comes from to or downto, never from the sign.
    if (!FTok->IsName() || !FastSameText(FTok->CurrentToken().Text, u"step"))
        return nullptr;
    FTok->Discard();
    const TScriptPos stepPos = NextTokenPos();
    auto step = ParseExpression(nullptr);
    if (!IsOfBaseType(step->Typ(), FProg->TypInteger())) {
        Msgs().AddSyntaxError(stepPos, IntegerExpectedMsg);
    } else if (step->IsConstant()) {
        const int64_t value = step->EvalAsInteger(CompileTimeExec());
        if (value <= 0)
            Msgs().AddSyntaxError(stepPos, StepNotPositiveMsg, {value});
    }
    return step;
}

// "do" statement, read as a loop body. A for loop can always end, so it
// never warns.
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadForBody(const TScriptPos& pos,
                                                         const TDataSymbol* controlVar)
{
    EnterLoop(pos);
    MarkLoopExitable(TLoopExitable::leBreak);
    if (!FTok->Accept(ttDO))
        AbortWithSyntaxError(HotPos(), DoExpectedMsg);
    // While the body is read, the control variable is on FForVars, so WarnIfForLoopVariable flags
    // assignments, Inc and Dec on it; it is removed afterwards. A null variable pushes nothing.
    if (controlVar != nullptr)
        FForVars.push_back(controlVar);
    auto body = ParseBlockOrStatement();
    if (controlVar != nullptr)
        FForVars.pop_back();
    LeaveLoop();
    return body;
}

// for-in -> "for" variable "in" value [ "step" expr ] "do" statement
// Over a string the variable takes each character in turn.
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadForIn(const TScriptPos& pos,
                                                       std::unique_ptr<TTypedExpr> varExpr,
                                                       const TScriptPos& varPos)
{
    const TScriptPos valuePos = NextTokenPos();
    // TypeReferenceExpected lets a type name stand as the value. Anything whose base is not String
    // goes to ReadForInValues.
    auto value = ParseExpression(TypeReferenceExpected());
    if (!IsOfBaseType(value->Typ(), FProg->TypString()))
        return ReadForInValues(pos, std::move(varExpr), varPos, std::move(value), valuePos);
    TTypeSymbol* varType = varExpr->Typ();
    // The variable must accept a String, since each pass stores one character in it.
    if (varType == nullptr || !varType->IsCompatible(FProg->TypString()))
        Msgs().AddSyntaxError(
            varPos, IncompatibleAssignMsg,
            {TSymbol::DisplayNameOf(FProg->TypString()), TSymbol::DisplayNameOf(varType)});
    std::unique_ptr<TTypedExpr> step = ReadForStep();
    // No control variable is registered here, so assigning the variable inside the body does not
    // warn.
    auto body = ReadForBody(pos, nullptr);
    std::unique_ptr<TDataExpr> target(static_cast<TDataExpr*>(varExpr.release()));
    return FoldStatement(std::make_unique<TForInStringExpr>(
        pos, std::move(target), std::move(value), std::move(step), std::move(body)));
}

// "break" | "continue"
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadBreakContinue(TTokenType token)
{
    const TScriptPos pos = HotPos();
    // Outside any loop this is an error. It is also an error inside a finally part with no loop in
    // between, since the top of FFinallyExprs is true only when no loop was entered after that
    // finally began. A node is returned either way.
    if (FLoops.empty())
        Msgs().AddSyntaxError(pos,
                              token == ttBREAK ? BreakOutsideOfLoopMsg : ContinueOutsideOfLoopMsg);
    else if (!FFinallyExprs.empty() && FFinallyExprs.back())
        Msgs().AddSyntaxError(pos, BreakInFinallyMsg);
    if (token == ttBREAK) {
        // Only break marks the innermost loop as exitable; continue does not end it.
        MarkLoopExitable(TLoopExitable::leBreak);
        return std::make_unique<TBreakExpr>(pos);
    }
    return std::make_unique<TContinueExpr>(pos);
}

// exit -> "exit" [ [ "(" ] value [ ")" ] ]
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadExit()
{
    const TScriptPos pos = HotPos();
    // Exit is rejected inside any enclosing finally, even from a loop within it, because the whole
    // stack is scanned.
    for (bool inFinally : FFinallyExprs)
        if (inFinally) {
            Msgs().AddSyntaxError(pos, ExitInFinallyMsg);
            break;
        }
    // Exit leaves every enclosing loop, so all of them count as exitable.
    MarkLoopExitable(TLoopExitable::leExit);
    // A bare exit is recognised by what follows: end, else, until, ";" or the end of the text.
    if (!FTok->HasToken() || FTok->IsAnyToken({ttEND, ttELSE, ttUNTIL, ttSEMI}) != ttNone)
        return std::make_unique<TExitExpr>(pos);
    // Only functions have a result to set, and the main program is none.
    const TFuncSymbol* func = FProg->Func();
    if (func == nullptr || func->Result() == nullptr)
        AbortWithSyntaxError(pos, ExitWithoutResultMsg);
    const bool paren = FTok->Accept(ttBLEFT);
    const TScriptPos valuePos = NextTokenPos();
    // The value is parsed with the function's type as the expected one, inside optional
    // parentheses, and assigned to the result variable before leaving.
    auto value = ParseExpression(func->Typ());
    if (paren && !FTok->Accept(ttBRIGHT))
        AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    auto assign = BuildAssignment(valuePos, ttASSIGN, std::move(value), MakeVarExpr(func->Result()));
    return std::make_unique<TExitValueExpr>(pos, std::move(assign));
}

// try -> "try" statements ( "except" handlers [ "finally" statements ]
//                         | "finally" statements ) "end"
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadTry()
{
    // FInExcept is cleared for the protected block, so a bare raise there is not a re-raise. It is
    // set for the except part and restored at the end.
    const bool wasInExcept = FInExcept;
    FInExcept = false;
    const TScriptPos pos = HotPos();
    TTokenType endToken = ttNone;
    // The try block ends at except or finally. After except, the handlers may also end at finally,
    // which gives try-except-finally.
    std::unique_ptr<TNoResultExpr> result = ParseBlock({ttEXCEPT, ttFINALLY}, endToken);
    if (endToken == ttEXCEPT) {
        FInExcept = true;
        result = ReadExceptPart(pos, std::move(result), endToken);
    }
    if (endToken == ttFINALLY) {
        // A true entry marks the finally part, so break, continue and exit inside it are rejected.
        // If parsing aborts, the catch restores both pieces of state before rethrowing.
        FFinallyExprs.push_back(true);
        std::unique_ptr<TNoResultExpr> finallyPart;
        try {
            finallyPart = ParseBlock({ttEND}, endToken);
        } catch (...) {
            FFinallyExprs.pop_back();
            FInExcept = wasInExcept;
            throw;
        }
        FFinallyExprs.pop_back();
        // The finally part wraps the whole try or try-except node.
        result = std::make_unique<TFinallyExpr>(pos, std::move(result), std::move(finallyPart));
    }
    FInExcept = wasInExcept;
    return result;
}

// handlers -> on { ";" on } [ "else" statements ] | statements ;
// up to "end" or "finally", which is reported in endToken
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadExceptPart(const TScriptPos& pos,
                                                            std::unique_ptr<TNoResultExpr> tryExpr,
                                                            TTokenType& endToken)
{
    // Without "on", the handler is a plain block ending at end or finally.
    if (!FTok->IsToken(ttON)) {
        auto handler = ParseBlock({ttEND, ttFINALLY}, endToken);
        return std::make_unique<TExceptExpr>(pos, std::move(tryExpr), std::move(handler));
    }
    auto result = std::make_unique<TExceptExpr>(pos, std::move(tryExpr), nullptr);
    while (FTok->Accept(ttON)) {
        result->AddDoExpr(ReadExceptDo());
        // Clauses are separated by ";", and end, else or finally right after a clause ends the
        // list.
        if (FTok->IsAnyToken({ttEND, ttELSE, ttFINALLY}) != ttNone)
            break;
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    }
    if (FTok->Accept(ttELSE)) {
        result->SetElseExpr(ParseBlock({ttEND, ttFINALLY}, endToken));
        return result;
    }
    // Without else, the list must be closed by end or finally, which is consumed and reported to
    // ReadTry.
    endToken = FTok->IsAnyToken({ttEND, ttFINALLY});
    if (endToken == ttNone)
        AbortWithSyntaxError(HotPos(), EndExpectedMsg);
    FTok->Discard();
    return result;
}

// on -> "on" name ":" classtype "do" statement
std::unique_ptr<TExceptDoExpr> TtvsCompiler::ReadExceptDo()
{
    const TScriptPos pos = HotPos();
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    if (!FTok->Accept(ttCOLON))
        AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
    const TScriptPos typePos = NextTokenPos();
    TTypeSymbol* typ = ReadType();
    auto* cls = dynamic_cast<TClassSymbol*>(typ != nullptr ? typ->UnAliasedType() : nullptr);
    // A type that is not a class is reported, and Exception is used in its place so the clause
    // still compiles.
    if (cls == nullptr) {
        Msgs().AddSyntaxError(typePos, ClassReferenceExpectedMsg);
        cls = static_cast<TClassSymbol*>(FProg->TypException());
    }
    // The variable is visible only in the clause's statement; its slot is
    // one of the frame being compiled.
    auto table = std::make_unique<TSymbolTable>(FTable, FTable->AddrGenerator());
    auto* var = new TDataSymbol(name, cls);
    table->AddSymbol(var);
    RecordSymbolUse(var, namePos, suDeclaration);
    auto clause = std::make_unique<TExceptDoExpr>(pos, std::move(table), cls, MakeVarExpr(var));
    if (!FTok->Accept(ttDO))
        AbortWithSyntaxError(HotPos(), DoExpectedMsg);
    // The scope is entered only after "do", so the variable is visible in the clause's statement
    // alone.
    TTableScope scope(*this, clause->Table());
    clause->SetStatement(ParseBlockOrStatement());
    return clause;
}

// raise -> "raise" [ expression ]
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadRaise()
{
    const TScriptPos pos = HotPos();
    // Inside an except handler, a raise with nothing after it re-raises the current exception;
    // elsewhere a value is parsed.
    if (FInExcept && (!FTok->HasToken() || FTok->IsAnyToken({ttSEMI, ttEND}) != ttNone))
        return std::make_unique<TReraiseExpr>(pos);
    const TScriptPos valuePos = NextTokenPos();
    auto value = ParseExpression(nullptr);
    auto* cls = dynamic_cast<TClassSymbol*>(value->Typ() != nullptr ? value->Typ()->UnAliasedType()
                                                                    : nullptr);
    bool isException = false;
    // Walks the class and its ancestors, so a class derived from Exception reaches TypException
    // and is accepted. A non-class value has no chain and is rejected.
    for (const TStructuredTypeSymbol* type = cls; type != nullptr; type = type->Parent())
        if (type == FProg->TypException())
            isException = true;
    if (!isException)
        Msgs().AddSyntaxError(valuePos, ExceptionObjectExpectedMsg);
    return std::make_unique<TRaiseExpr>(pos, std::move(value));
}

// Pushes one entry on each parallel loop stack, and every EnterLoop must be matched by LeaveLoop.
// The false entry on FFinallyExprs, pushed only inside a try-finally, hides that finally from
// break and continue in the loop.
void TtvsCompiler::EnterLoop(const TScriptPos& pos)
{
    FLoops.push_back(pos);
    FLoopExitable.push_back(TLoopExitable::leNotExitable);
    if (!FFinallyExprs.empty())
        FFinallyExprs.push_back(false);
}

// With no loop open there is nothing to mark. leBreak marks only the innermost loop and never
// turns leExit back into leBreak.
void TtvsCompiler::MarkLoopExitable(TLoopExitable kind)
{
    if (FLoopExitable.empty())
        return;
    if (kind == TLoopExitable::leBreak) {
        if (FLoopExitable.back() == TLoopExitable::leNotExitable)
            FLoopExitable.back() = TLoopExitable::leBreak;
        return;
    }
    // leExit marks loops outward and stops at the first one already marked leExit, because marking
    // always runs outward and every loop beyond it is marked too. Example: NotExitable, leBreak,
    // NotExitable becomes leExit for all three.
    for (auto it = FLoopExitable.rbegin(); it != FLoopExitable.rend(); ++it) {
        if (*it == TLoopExitable::leExit)
            break;
        *it = TLoopExitable::leExit;
    }
}

// A loop still marked not exitable when closed gets the infinite-loop warning at its start
// position.
void TtvsCompiler::LeaveLoop()
{
    if (FLoopExitable.back() == TLoopExitable::leNotExitable)
        Msgs().AddWarning(FLoops.back(), InfiniteLoopMsg);
    // Pops the false entry EnterLoop pushed, if any; a true entry on top belongs to a finally
    // outside the loop.
    if (!FFinallyExprs.empty() && !FFinallyExprs.back())
        FFinallyExprs.pop_back();
    FLoops.pop_back();
    FLoopExitable.pop_back();
}

// Only local Integer variables can control a for loop, so anything else returns at once. The
// search covers every open for loop, not only the innermost.
void TtvsCompiler::WarnIfForLoopVariable(const TTypedExpr& target, const TScriptPos& pos)
{
    const TDataSymbol* var = LocalIntegerVariable(target);
    if (var == nullptr)
        return;
    for (const TDataSymbol* forVar : FForVars)
        if (forVar == var) {
            Msgs().AddWarning(pos, ForLoopVarAssignMsg);
            return;
        }
}
