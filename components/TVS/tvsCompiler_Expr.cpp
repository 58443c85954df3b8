// Expression readers of the compiler: the four precedence levels, operands,
// names, the operator table lookup, implicit conversions and folding.
#include "tvsArrayExprs.h"
#include "tvsCompiler.h"
#include "tvsCompilerHelpers.h"
#include "tvsCompilerMessages.h"
#include "tvsConvExprs.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsFunctions.h"
#include "tvsRelExprs.h"
#include "tvsSymbols.h"
#include "tvsUnitSymbols.h"
#include "tvsUtils.h"

namespace {


using enum TTokenType;

// The loosest level: ParseExpression combines additive operands with these, so "a + b = c" reads
// as (a + b) = c, and is, as and implements share the level with the comparisons.
const TTokenTypes RelationalTokens{ttEQ,    ttNOTEQ, ttLESS, ttLESSEQ,    ttGTR,
                                   ttGTREQ, ttIS,    ttAS,   ttIMPLEMENTS};
// "and", "shl", "shr" and "sar" sit at the same level as "+" here, so "a + b and c" groups as (a +
// b) and c; ttNOT is listed only because it starts "not in".
const TTokenTypes AdditiveTokens{ttPLUS, ttMINUS, ttOR, ttXOR,      ttAND,    ttIMPLIES, ttSHL,
                                 ttSHR,  ttSAR,   ttIN, ttLESSLESS, ttGTRGTR, ttNOT};
// ParseMultiplicative applies these left to right, so "a ^ b ^ c" groups as (a ^ b) ^ c, like "a /
// b / c".
const TTokenTypes MultiplicativeTokens{ttTIMES, ttDIVIDE, ttDIV, ttMOD, ttCARET};

// Aliases are looked through, so a named alias of a routine type counts as a routine type too.
bool IsRoutineType(const TTypeSymbol* typ)
{
    return dynamic_cast<const TFuncSymbol*>(UnAliased(typ)) != nullptr;
}

bool IsEnumeration(const TTypeSymbol* typ)
{
    return dynamic_cast<const TEnumerationSymbol*>(UnAliased(typ)) != nullptr;
}

bool IsInterface(const TTypeSymbol* typ)
{
    return dynamic_cast<const TInterfaceSymbol*>(UnAliased(typ)) != nullptr;
}

// Objects, interfaces and class references: what member chains, type
// tests and reference comparisons handle.
bool ClassOrInterface(const TTypeSymbol* typ)
{
    // A null type gives a null base and so false: an untyped operand goes the scalar way in
    // ParseExpression and ParseMemberChain.
    const TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    return dynamic_cast<const TClassSymbol*>(base) != nullptr
           || dynamic_cast<const TInterfaceSymbol*>(base) != nullptr
           || dynamic_cast<const TClassOfSymbol*>(base) != nullptr;
}

// Unlike ClassOrInterface, class references do not count; ParseExpression uses this to send a
// comparison to BuildObjectOperator.
bool ObjectOrInterface(const TTypeSymbol* typ)
{
    const TTypeSymbol* base = typ != nullptr ? typ->UnAliasedType() : nullptr;
    return dynamic_cast<const TClassSymbol*>(base) != nullptr
           || dynamic_cast<const TInterfaceSymbol*>(base) != nullptr;
}

} // namespace

// A constant of the String type itself, as literals and folded texts are.
bool TtvsCompiler::IsStringConstant(const TTypedExpr& expr) const
{
    // Both tests are exact: a subclass of TConstStringExpr, or a string constant whose type is any
    // symbol other than the program's String type, does not count, so ParseAdditive does not join
    // it into a run.
    return typeid(expr) == typeid(TConstStringExpr) && expr.Typ() == FProg->TypString();
}

// expression -> additive { ("=" | "<>" | "<" | "<=" | ">" | ">=" | "is" | "as"
//                          | "implements") additive }
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseExpression(TTypeSymbol* expected)
{
    TNestingGuard nesting(*this);
    // Only the first operand gets the expected type; every right operand is read with none.
    auto left = ParseAdditive(expected);
    for (;;) {
        // IsAnyToken only looks at the current token; it is dropped by Discard below once it is
        // known to be a relational operator.
        const TTokenType t = FTok->IsAnyToken(RelationalTokens);
        if (t == ttNone)
            return left;
        // Taken before Discard, so errors point at the operator and not at the right operand.
        const TScriptPos opPos = HotPos();
        FTok->Discard();
        // Each right operand is one additive, and the loop folds to the left, so "a = b = c" is (a
        // = b) = c.
        auto right = ParseAdditive(nullptr);
        // Type tests always go to BuildObjectOperator, and so does any comparison with an object
        // or interface on the left, or nil on the left and one on the right: "nil = obj" is
        // handled there, "obj = nil" too.
        if (t == ttIS || t == ttAS || t == ttIMPLEMENTS || ObjectOrInterface(left->Typ())
            || (UnAliased(left->Typ()) == FProg->TypNil() && ObjectOrInterface(right->Typ()))) {
            left = BuildObjectOperator(t, opPos, std::move(left), std::move(right));
            continue;
        }
        // Type tests and casts apply to objects and interfaces only; a
        // scalar operand is listed and replaced so that compiling goes on.
        if (t == ttIS) {
            Msgs().AddSyntaxError(opPos, ObjectExpectedMsg);
            left = MakeConstant(FProg->TypBoolean(), Variant(false));
            continue;
        }
        if (t == ttAS) {
            Msgs().AddSyntaxError(opPos, ObjectExpectedMsg);
            TTypeSymbol* target = right->Typ();
            left = MakeConstant(target != nullptr ? target : FProg->TypVariant(), Variant());
            continue;
        }
        if (t == ttIMPLEMENTS) {
            Msgs().AddSyntaxError(opPos, IsInterface(right->Typ()) ? ObjectExpectedMsg
                                                                   : InterfaceExpectedMsg);
            left = MakeConstant(FProg->TypBoolean(), Variant(false));
            continue;
        }
        // Scalars, routine values and nil compared with a routine value are left for
        // BuildComparison.
        left = BuildComparison(t, opPos, std::move(left), std::move(right));
    }
}

// additive -> multiplicative { ("+" | "-" | "or" | "xor" | "and" | "implies"
//              | "shl" | "shr" | "sar" | "<<" | ">>" | "in" | "not" "in") multiplicative }
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseAdditive(TTypeSymbol* expected)
{
    // The first operand alone gets the expected type, as in ParseExpression.
    auto left = ParseMultiplicative(expected);
    // A run of string constants joined by "+" is folded as one text: folding
    // it pair by pair would build (and keep as constants) every prefix of
    // the result, which is quadratic in time and memory for a long run.
    // While joined holds text, left is the run's first constant and stands
    // for the whole run.
    std::u16string joined;
    bool joining = false;
    // Replaces left, the run's first constant, with one constant holding the whole text; it does
    // nothing when no run is open. For 'a' + 'b' + 'c', joined becomes "ab" then "abc", and
    // endJoin leaves a single constant 'abc'.
    const auto endJoin = [&] {
        if (!joining)
            return;
        left.reset(UnifiedConstString(*FProg, nullptr, UnicodeString(joined)));
        joined.clear();
        joining = false;
    };
    for (;;) {
        // Any token outside the set ends the expression at this level, closing a run first so the
        // caller gets the joined constant.
        const TTokenType t = FTok->IsAnyToken(AdditiveTokens);
        if (t == ttNone) {
            endJoin();
            return left;
        }
        const TScriptPos opPos = HotPos();
        FTok->Discard();
        // Every operator other than "+" closes the run before it is applied, so the run's text is
        // one constant by then.
        if (t != ttPLUS)
            endJoin();
        // "not" is accepted here only when "in" follows; the in-test is then wrapped in a Boolean
        // negation and folded.
        if (t == ttNOT) {
            if (!FTok->Accept(ttIN))
                AbortWithSyntaxError(HotPos(), InExpectedMsg);
            auto test = ReadInTest(std::move(left), opPos);
            left = Fold(std::make_unique<TNotBoolExpr>(*FProg, std::move(test)), opPos);
            continue;
        }
        if (t == ttIN) {
            left = ReadInTest(std::move(left), opPos);
            continue;
        }
        // Read at the multiplicative level, so "'a' + 'b' * x" joins nothing: the right operand is
        // the whole product.
        auto right = ParseMultiplicative(nullptr);
        // Only when folding is on; otherwise each "+" of two string constants becomes an ordinary
        // operation node.
        if (t == ttPLUS && FoldingOn() && IsStringConstant(*left) && IsStringConstant(*right)) {
            if (!joining) {
                // The first joined pair copies left's text; left itself stays as it is until
                // endJoin replaces it.
                joined = static_cast<const TConstStringExpr&>(*left).Value().View();
                joining = true;
            }
            joined += static_cast<const TConstStringExpr&>(*right).Value().View();
            continue;
        }
        // A non-constant right operand ends the run first: 'a' + 'b' + s becomes the constant 'ab'
        // plus s.
        endJoin();
        // An untyped operand aborts at once, unlike an operand that BuildBinaryOperation merely
        // rejects.
        if (left->Typ() == nullptr || right->Typ() == nullptr)
            AbortWithSyntaxError(opPos, IncompatibleOperandsMsg);
        // An empty result means no operator fits these operand types.
        auto node = BuildBinaryOperation(t, left, right, opPos);
        if (!node) {
            Msgs().AddSyntaxError(opPos, InvalidOperandsMsg);
            node = MakeConstant(FProg->TypVariant(), Variant());
        }
        left = Fold(std::move(node), opPos);
    }
}

// multiplicative -> term { ("*" | "/" | "div" | "mod" | "^") term }
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseMultiplicative(TTypeSymbol* expected)
{
    // Operands here are never a write position, and only the first gets the expected type.
    auto left = ParseTerm(false, expected);
    for (;;) {
        const TTokenType t = FTok->IsAnyToken(MultiplicativeTokens);
        if (t == ttNone)
            return left;
        const TScriptPos opPos = HotPos();
        FTok->Discard();
        auto right = ParseTerm(false, nullptr);
        TTypeSymbol* rightType = right->Typ();
        // An untyped operand skips the lookup and goes straight to the error below.
        auto node = (left->Typ() != nullptr && rightType != nullptr)
                        ? BuildBinaryOperation(t, left, right, opPos)
                        : nullptr;
        if (!node) {
            Msgs().AddSyntaxError(opPos, InvalidOperandsMsg);
            // The replacement has the right operand's type where it has one, otherwise Variant.
            node = MakeConstant(rightType != nullptr ? rightType : FProg->TypVariant(), Variant());
        }
        left = Fold(std::move(node), opPos);
    }
}

// in-test -> "[" [ label { "," label } ] "]" | expression
// label -> expression [ ".." expression ]
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadInTest(std::unique_ptr<TTypedExpr> left,
                                                     const TScriptPos& pos)
{
    // The bracket form tests against a list of labels; "[]" is accepted at once and yields a test
    // with no conditions.
    if (FTok->Accept(ttALEFT)) {
        // Kept before left is moved into the node, since every label is checked against this type.
        TTypeSymbol* leftType = left->Typ();
        auto node = std::make_unique<TInOpExpr>(*FProg, std::move(left));
        if (!FTok->Accept(ttARIGHT)) {
            do {
                const TScriptPos labelPos = NextTokenPos();
                auto from = ParseExpression(nullptr);
                std::unique_ptr<TCaseCondition> condition;
                // "a..b" makes a range label, a single expression a comparison label.
                if (FTok->Accept(ttDOTDOT))
                    condition = std::make_unique<TRangeCaseCondition>(
                        labelPos, nullptr, false, std::move(from), ParseExpression(nullptr));
                else
                    condition = std::make_unique<TCompareCaseCondition>(labelPos, nullptr, false,
                                                                        std::move(from));
                condition->TypeCheck(*FProg, leftType);
                node->AddCondition(std::move(condition));
            } while (FTok->Accept(ttCOMMA));
            // After the last label only "]" may follow.
            if (!FTok->Accept(ttARIGHT))
                AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
        }
        return Fold(std::move(node), pos);
    }
    // Membership in a dynamic array or through a class operator needs a
    // value that lives somewhere.
    const TScriptPos rightPos = NextTokenPos();
    auto right = ParseExpression(nullptr);
    // Only a data expression is accepted on the right; anything else is listed and the test
    // becomes the constant False.
    if (dynamic_cast<TDataExpr*>(right.get()) == nullptr) {
        Msgs().AddSyntaxError(rightPos, ObjectExpectedMsg);
        return MakeConstant(FProg->TypBoolean(), Variant(false));
    }
    // A class on the right needs a class operator for "in" taking the left operand's type; the
    // call gets the container first and the tested value second.
    if (auto* cls = dynamic_cast<TClassSymbol*>(UnAliased(right->Typ()))) {
        TClassOperatorSymbol* op = cls->FindClassOperator(ttIN, left->Typ());
        if (op == nullptr)
            AbortWithSyntaxError(pos, IncompatibleOperandsMsg);
        return ReadClassOperatorCall(*op, std::move(right), std::move(left), pos);
    }
    // Anything else on the right must be a dynamic array, or compiling aborts.
    auto* array = dynamic_cast<TDynamicArraySymbol*>(UnAliased(right->Typ()));
    if (array == nullptr)
        AbortWithSyntaxError(rightPos, BracketOrClassExpectedMsg);
    TTypeSymbol* element = array->Typ();
    // An incompatible element type is listed, yet the search below is still built so compiling
    // goes on.
    if (element == nullptr || left->Typ() == nullptr || !element->IsCompatible(left->Typ()))
        Msgs().AddSyntaxError(pos, IncompatibleTypesMsg,
                              {TSymbol::DisplayNameOf(element), TSymbol::DisplayNameOf(left->Typ())});
    else if (element->Size() == 1)
        left = ConvertArgument(std::move(left), element);
    // "x in arr" becomes IndexOf(arr, x) >= 0, so a match at any position, including 0, makes the
    // test true.
    auto index = std::make_unique<TArrayIndexOfExpr>(FProg->TypInteger(), pos, std::move(right),
                                                     std::move(left), nullptr);
    return std::make_unique<TRelGreaterEqualIntExpr>(
        *FProg, std::move(index), MakeConstant(FProg->TypInteger(), Variant(int64_t{0})));
}

// term -> "not" term | "+" term | "-" term | "(" expression ")" | literal
//       | "True" | "False" | name-expression
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseTerm(bool isWrite, TTypeSymbol* expected)
{
    TNestingGuard nesting(*this);
    // At the end of the text there is no term to read.
    if (!FTok->HasToken())
        AbortWithSyntaxError(HotPos(), ExpressionExpectedMsg);
    // Only peeks: a token outside this list goes to the name path below.
    const TTokenType t =
        FTok->IsAnyToken({ttNOT, ttPLUS, ttMINUS, ttBLEFT, ttTRUE, ttFALSE, ttStrVal, ttIntVal,
                          ttFloatVal, ttAT, ttNIL, ttPROCEDURE, ttFUNCTION, ttALEFT, ttNEW});
    const TScriptPos pos = HotPos();
    switch (t) {
    case ttNOT:
        FTok->Discard();
        return ReadNot(pos);
    case ttPLUS:
        FTok->Discard();
        // Unary plus just reads its operand; no numeric check is made.
        return ParseTerm(false, nullptr);
    case ttMINUS:
        FTok->Discard();
        return ReadNegation(pos);
    case ttBLEFT: {
        FTok->Discard();
        auto inner = ParseExpression(nullptr);
        if (!FTok->Accept(ttBRIGHT))
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
        // «(obj).Field»
        if (ClassOrInterface(inner->Typ()))
            return ParseMemberChain(std::move(inner), false, expected);
        return inner;
    }
    case ttTRUE:
    case ttFALSE:
        FTok->Discard();
        return MakeConstant(FProg->TypBoolean(), Variant(t == ttTRUE));
    case ttNIL:
        FTok->Discard();
        return MakeConstant(FProg->TypNil(), Variant());
    case ttAT:
        FTok->Discard();
        return ReadAddressOf(pos, expected);
    case ttPROCEDURE:
    case ttFUNCTION:
        FTok->Discard();
        return ReadAnonymousRoutine(t, pos);
    case ttStrVal:
    case ttIntVal:
    case ttFloatVal:
        // Literals are not dropped here: ReadLiteral reads the current token and then drops it.
        return ReadLiteral();
    case ttALEFT:
        FTok->Discard();
        return ReadArrayConstant(pos, expected);
    case ttNEW:
        FTok->Discard();
        // A new object can be followed at once by members, as in "new TFoo.Run".
        return ParseMemberChain(ReadNew(pos), isWrite, expected);
    default:
        break;
    }
    // Any other name, or "inherited", starts a name expression; every other token is an error.
    if (FTok->IsName() || FTok->IsToken(ttINHERITED))
        return ParseNameExpression(isWrite, expected);
    AbortWithSyntaxError(pos, ExpressionExpectedMsg);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadLiteral()
{
    // The value is built before Discard, which moves the tokenizer past the token this reference
    // points at.
    const TTokenRecord& token = FTok->CurrentToken();
    std::unique_ptr<TTypedExpr> result;
    switch (token.TokenType) {
    case ttStrVal:
        result = MakeConstant(FProg->TypString(), Variant(UnicodeString(token.Text)));
        break;
    case ttIntVal:
        result = MakeConstant(FProg->TypInteger(), Variant(token.IntValue));
        break;
    // Reached only for ttFloatVal, since ParseTerm calls this for the three literal types alone.
    default:
        result = MakeConstant(FProg->TypFloat(), Variant(token.FloatValue));
        break;
    }
    FTok->Discard();
    return result;
}

// "-" term: a negative literal is always a constant, folding or not.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadNegation(const TScriptPos& pos)
{
    // The operand is a term, so "-a * b" is (-a) * b.
    auto operand = ParseTerm(false, nullptr);
    // Taken before the operand is moved into the negation node.
    const bool wasConstant = operand->IsConstant();
    std::unique_ptr<TTypedExpr> node;
    // Integer, then Float, then Variant; any other type is listed but still gets a Variant
    // negation.
    if (IsOfBaseType(operand->Typ(), FProg->TypInteger()))
        node = std::make_unique<TNegIntExpr>(*FProg, std::move(operand));
    else if (IsOfBaseType(operand->Typ(), FProg->TypFloat()))
        node = std::make_unique<TNegFloatExpr>(*FProg, std::move(operand));
    else {
        if (!IsOfBaseType(operand->Typ(), FProg->TypVariant()))
            Msgs().AddSyntaxError(pos, NumericalExpectedMsg);
        node = std::make_unique<TNegVariantExpr>(*FProg, std::move(operand));
    }
    // With any error already listed in the compilation, even a constant operand goes through Fold,
    // so it stays unfolded when folding is off.
    if (wasConstant && !Msgs().HasErrors())
        return Optimized(std::move(node), pos);
    return Fold(std::move(node), pos);
}

// "not" term: Boolean negation or the integer's bitwise complement.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadNot(const TScriptPos& pos)
{
    // "not" binds to a term, so "not a = b" is (not a) = b.
    auto operand = ParseTerm(false, nullptr);
    std::unique_ptr<TTypedExpr> node;
    if (IsOfBaseType(operand->Typ(), FProg->TypBoolean()))
        node = std::make_unique<TNotBoolExpr>(*FProg, std::move(operand));
    else if (IsOfBaseType(operand->Typ(), FProg->TypInteger()))
        node = std::make_unique<TNotIntExpr>(*FProg, std::move(operand));
    else {
        if (!IsOfBaseType(operand->Typ(), FProg->TypVariant()))
            Msgs().AddSyntaxError(pos, BoolOrIntExpectedMsg);
        node = std::make_unique<TNotVariantExpr>(*FProg, std::move(operand));
    }
    return Fold(std::move(node), pos);
}

// name-expression -> name [ member-chain ]
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseNameExpression(bool isWrite, TTypeSymbol* expected)
{
    if (FTok->IsToken(ttINHERITED)) {
        const TScriptPos pos = HotPos();
        FTok->Discard();
        return ReadInherited(pos, isWrite, expected);
    }
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    // "old" is only special while a postcondition is read (the counter is positive); elsewhere it
    // is looked up as an ordinary name.
    if (FPostConditions > 0 && FTok->IsToken(ttOLD)) {
        FTok->Discard();
        return ReadOld(namePos);
    }
    // Special names are reserved, so no declaration can hide them.
    if (const int kind = SpecialFunctionKind(name); kind >= 0) {
        FTok->Discard();
        return ParseMemberChain(ParseSpecialFunction(kind, namePos), isWrite, expected);
    }
    // Looked up with private visibility, so every member in scope is found.
    TSymbol* sym = FTable->FindSymbol(name, TClassVisibility::cvPrivate);
    if (sym == nullptr)
        AbortWithSyntaxError(namePos, UnknownNameMsg, {name});
    FTok->Discard();
    TScriptPos symPos = namePos;
    // A unit name consumes the dotted path; symPos then moves to the member's position.
    if (dynamic_cast<TUnitSymbol*>(sym) != nullptr)
        sym = ReadUnitMember(sym, name, symPos);
    // Routines are recorded once their overload is known.
    if (dynamic_cast<TFuncSymbol*>(sym) == nullptr || sym->IsType()) {
        TSymbolUsages usages = suReference;
        // For data: read, or when isWrite, ":=" gives write, "+=" and the like give read and
        // write, and "(" gives read, as a routine value is called.
        if (dynamic_cast<TDataSymbol*>(sym) != nullptr) {
            if (!isWrite || FTok->IsToken(ttBLEFT))
                usages = suRead;
            else if (FTok->IsToken(ttASSIGN))
                usages = suWrite;
            else if (FTok->IsAnyToken({ttPLUS_ASSIGN, ttMINUS_ASSIGN, ttTIMES_ASSIGN,
                                       ttDIVIDE_ASSIGN}) != ttNone)
                usages = suRead | suWrite;
            else
                usages = suRead;
        } else if (dynamic_cast<TConstSymbol*>(sym) != nullptr) {
            // Constants are read; types, units and the rest count as a plain reference.
            usages = suRead;
        }
        RecordSymbolUse(sym, symPos, usages);
    }

    std::unique_ptr<TTypedExpr> result;
    auto* method = dynamic_cast<TMethodSymbol*>(sym);
    auto* field = dynamic_cast<TFieldSymbol*>(sym);
    auto* property = dynamic_cast<TPropertySymbol*>(sym);
    // A member found by ReadImplicitMember wins over all the branches below; one with no type is a
    // statement and ends the expression without a member chain.
    if (auto member = ReadImplicitMember(sym, namePos, isWrite, expected)) {
        result = std::move(member);
        if (result->Typ() == nullptr)
            return result;
    } else if (auto* cls = dynamic_cast<TClassSymbol*>(sym)) {
        result = ReadClassName(*cls, namePos);
    } else if (auto* meta = dynamic_cast<TClassOfSymbol*>(sym); meta != nullptr
                                                               && !FTok->IsToken(ttBLEFT)) {
        result = std::make_unique<TTypeReferenceExpr>(meta, namePos);
    } else if (auto* intf = dynamic_cast<TInterfaceSymbol*>(sym)) {
        result = std::make_unique<TTypeReferenceExpr>(intf, namePos);
    } else if ((method != nullptr && method->SelfSym() != nullptr) || field != nullptr
        || property != nullptr) {
        // A member named inside a record's method: on its Self.
        auto* self = dynamic_cast<TDataSymbol*>(FTable->FindSymbol(u"Self", TClassVisibility::cvPrivate));
        if (self == nullptr)
            AbortWithSyntaxError(namePos, ObjectFieldNeedsReferenceMsg);
        if (method != nullptr)
            result = BuildRecordMethodCall(*method, MakeVarExpr(self), namePos);
        else if (property != nullptr)
            result = UseRecordProperty(*property, MakeVarExpr(self), isWrite, namePos);
        else
            result = std::make_unique<TRecordExpr>(namePos, MakeVarExpr(self), field->Typ(),
                                                   field->Offset());
    } else if (auto* func = dynamic_cast<TFuncSymbol*>(sym); func != nullptr && !func->IsType()) {
        result = ReadFuncOverloaded(func, symPos, expected);
    } else if (auto* constSym = dynamic_cast<TConstSymbol*>(sym)) {
        // Arrays and records keep all their slots.
        if (constSym->Typ() != nullptr && constSym->Typ()->Size() != 1)
            result = std::make_unique<TConstExpr>(constSym->Typ(), constSym->Data(), 0);
        else
            result = MakeConstant(constSym->Typ(),
                                  constSym->Data().empty() ? Variant() : constSym->Data()[0]);
        // Both branches above yield a data expression, which the cast relies on before the
        // TConstCopyExpr wrapping.
        if (HoldsDynamicArray(constSym->Typ())) {
            std::unique_ptr<TDataExpr> data(static_cast<TDataExpr*>(result.release()));
            result = std::make_unique<TConstCopyExpr>(*FProg, namePos, std::move(data));
        }
    } else if (auto* resString = dynamic_cast<TResourceStringSymbol*>(sym)) {
        result = std::make_unique<TResourceStringExpr>(FProg->TypString(), resString, namePos);
    } else if (auto* var = dynamic_cast<TDataSymbol*>(sym)) {
        result = MakeDataExpr(var);
        // With f of a routine type: "f := g" and f passed where its type is expected keep the
        // value; "f" alone or "f(1)" calls it.
        if (TFuncSymbol* type = RoutineTypeOf(var->Typ())) {
            // A routine value is the value itself where it is assigned or
            // where its type is expected, and called anywhere else.
            if (FTok->IsToken(ttASSIGN)
                || (expected != nullptr && type->IsOfType(expected) && !FTok->IsToken(ttBLEFT)))
                return result;
            result = BuildCall(type, std::move(result), expected, {}, namePos);
        }
    } else if (auto* enumeration = dynamic_cast<TEnumerationSymbol*>(sym->IsType() ? sym : nullptr);
               enumeration != nullptr && FTok->IsToken(ttDOT)) {
        // TEnum.Element names the element through its type.
        FTok->Discard();
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        const std::u16string element = FTok->CurrentToken().Text;
        const TScriptPos elementPos = HotPos();
        FTok->Discard();
        auto* found = dynamic_cast<TElementSymbol*>(enumeration->Elements().FindLocal(element));
        if (found == nullptr)
            Msgs().AddSyntaxError(elementPos, UnknownUnitMemberMsg, {name, element});
        result = MakeConstant(enumeration,
                              Variant(int64_t{found != nullptr ? found->Value() : 0}));
    } else if (auto* record = dynamic_cast<TRecordSymbol*>(
                   sym->IsType() ? UnAliased(static_cast<TTypeSymbol*>(sym)) : nullptr);
               record != nullptr && FTok->IsToken(ttDOT)) {
        result = ReadRecordClassMember(*record, isWrite);
    } else if (auto* typ = dynamic_cast<TTypeSymbol*>(sym); typ != nullptr && sym->IsType()) {
        result = ParseTypeCast(typ, namePos, expected == TypeReferenceExpected());
    } else {
        AbortWithSyntaxError(namePos, UnknownTypeMsg, {name});
    }
    // Every branch that did not return early continues into the member chain.
    return ParseMemberChain(std::move(result), isWrite, expected);
}

// unit-member -> unit-name { "." name } "." name
TSymbol* TtvsCompiler::ReadUnitMember(TSymbol* unitSym, const std::u16string& name,
                                      TScriptPos& namePos)
{
    // Only called after ParseNameExpression has checked that the symbol is a unit.
    auto* unit = static_cast<TUnitSymbol*>(unitSym);
    // A unit name may itself be dotted ("My.Tools"): the longest dotted
    // prefix that names a unit is the unit, the next name its member.
    TUnitSymbol* found = unit->Main() != nullptr ? unit : nullptr;
    std::u16string foundName = name;
    std::u16string dotted = name;
    if (!FTok->Accept(ttDOT))
        AbortWithSyntaxError(HotPos(), DotExpectedMsg);
    // For "My.Tools.Run", with My a prefix and My.Tools a unit: "My.Tools" is a possible
    // namespace, so it is consumed and found; "My.Tools.Run" is not, so the loop stops with Run as
    // the member.
    for (;;) {
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        const std::u16string candidate = dotted + u"." + FTok->CurrentToken().Text;
        if (!unit->PossibleNameSpace(candidate))
            break;
        FTok->Discard();
        dotted = candidate;
        // Each longer dotted name that is a unit replaces the one found before, so the longest
        // wins.
        if (TUnitSymbol* inner = unit->FindNameSpaceUnit(dotted);
            inner != nullptr && inner->Main() != nullptr) {
            found = inner;
            foundName = dotted;
        }
        if (!FTok->Accept(ttDOT))
            AbortWithSyntaxError(HotPos(), DotExpectedMsg);
    }
    if (found == nullptr)
        AbortWithSyntaxError(namePos, UnknownNameMsg, {dotted});
    const std::u16string member = FTok->CurrentToken().Text;
    // The member's token is still current here; it is only dropped after the lookup.
    TSymbol* sym = found->Main()->Table()->FindLocal(member);
    if (sym == nullptr)
        AbortWithSyntaxError(HotPos(), UnknownUnitMemberMsg, {foundName, member});
    // The unit's use is recorded at the first name; namePos then carries the member's position
    // back to the caller.
    RecordSymbolUse(found->Main(), namePos, suReference);
    namePos = HotPos();
    FTok->Discard();
    return sym;
}

// member-chain -> { "." name | "[" indices "]" | "(" arguments ")" }
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseMemberChain(std::unique_ptr<TTypedExpr> node,
                                                           bool isWrite, TTypeSymbol* expected)
{
    for (;;) {
        const TTokenType t = FTok->IsAnyToken({ttDOT, ttALEFT, ttBLEFT});
        if (t == ttNone)
            return node;
        const TScriptPos pos = HotPos();
        // Worked out again each step, since each step changes the node's type.
        const bool objectLike = ClassOrInterface(node->Typ());
        if (t == ttDOT && objectLike) {
            node = ReadObjectMember(std::move(node), pos, isWrite, expected);
            if (node->Typ() == nullptr)
                return node;
            continue;
        }
        // "[" on an object or interface reads its default property; a class reference has none.
        if (t == ttALEFT && objectLike && dynamic_cast<TClassOfSymbol*>(UnAliased(node->Typ())) == nullptr) {
            node = ReadDefaultProperty(std::move(node), pos, isWrite);
            if (node->Typ() == nullptr)
                return node;
            continue;
        }
        // "." on anything that is not object-like is a record member, array pseudo-methods
        // included.
        if (t == ttDOT) {
            node = ReadRecordMember(std::move(node), isWrite, pos);
            // A pseudo-method that changes the array is a statement.
            if (node->Typ() == nullptr)
                return node;
            continue;
        }
        // "[" on a record needs a default property, or compiling aborts.
        if (auto* record = dynamic_cast<TRecordSymbol*>(UnAliased(node->Typ()));
            t == ttALEFT && record != nullptr) {
            if (record->DefaultProperty() == nullptr)
                AbortWithSyntaxError(pos, ClassNoDefaultPropertyMsg, {record->Name()});
            node = UseRecordProperty(*record->DefaultProperty(), std::move(node), isWrite, pos);
            if (node->Typ() == nullptr)
                return node;
            continue;
        }
        // "(" after a value calls it when it is of a routine type, as in "GetHandler()(x)";
        // otherwise compiling aborts.
        if (t == ttBLEFT) {
            TFuncSymbol* type = RoutineTypeOf(node->Typ());
            if (type == nullptr)
                AbortWithSyntaxError(pos, NotAMethodMsg);
            node = BuildCall(type, std::move(node), nullptr, {}, pos);
            continue;
        }
        // Only "[" reaches this point; it is dropped before the array or string index is read.
        FTok->Discard();
        if (dynamic_cast<TArraySymbol*>(UnAliased(node->Typ())) != nullptr) {
            node = ReadArrayIndex(std::move(node), isWrite, pos);
            if (node->Typ() == nullptr)
                return node;
            continue;
        }
        // A string is indexed only when its unaliased type is the String type itself.
        if (UnAliased(node->Typ()) == FProg->TypString()) {
            node = ParseStringIndex(std::move(node), isWrite, pos);
            // A character store is a statement: nothing can follow it.
            if (node->Typ() == nullptr)
                return node;
            continue;
        }
        // No other scalar is indexed: the indices are read and dropped so
        // that the rest of the text is still checked.
        Msgs().AddSyntaxError(pos, ArrayExpectedMsg);
        do {
            ParseExpression(nullptr);
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttARIGHT))
            AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
    }
}

// cast -> type-name [ "(" expression ")" ]
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseTypeCast(TTypeSymbol* typ, const TScriptPos& namePos,
                                                        bool typeRefAllowed)
{
    // Without "(" the type name is only a type reference.
    if (!FTok->IsToken(ttBLEFT)) {
        if (!typeRefAllowed)
            Msgs().AddSyntaxError(HotPos(), OpenParenExpectedMsg);
        return std::make_unique<TTypeReferenceExpr>(typ, namePos);
    }
    FTok->Discard();
    auto operand = ParseExpression(nullptr);
    if (!FTok->Accept(ttBRIGHT))
        AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);

    TTypeSymbol* target = UnAliased(typ);
    TTypeSymbol* source = UnAliased(operand->Typ());
    // An enumeration counts as an Integer source.
    const bool fromInteger = source == FProg->TypInteger() || IsEnumeration(source);
    const bool fromFloat = source == FProg->TypFloat();
    const bool fromBoolean = source == FProg->TypBoolean();
    const bool fromVariant = source == FProg->TypVariant();
    std::unique_ptr<TTypedExpr> node;
    // An Integer or enumeration target accepts Integer, enumeration, Float, Boolean and Variant
    // values.
    if (target == FProg->TypInteger() || IsEnumeration(target)) {
        if (!(fromInteger || fromFloat || fromBoolean || fromVariant))
            Msgs().AddSyntaxError(namePos, CannotCastToIntegerMsg);
        node = std::make_unique<TConvIntegerExpr>(*FProg, std::move(operand));
        // TEnum(i) is of the enumeration, not a plain Integer.
        node->SetResultType(typ);
    } else if (target == FProg->TypFloat()) {
        // Float accepts no Boolean, unlike Integer and Boolean targets.
        if (!(fromInteger || fromFloat || fromVariant))
            Msgs().AddSyntaxError(namePos, NumericalExpectedMsg);
        node = std::make_unique<TConvFloatExpr>(*FProg, std::move(operand));
    } else if (target == FProg->TypString()) {
        // String accepts only String and Variant: String(5) is listed, yet the conversion node is
        // still built.
        if (!(source == FProg->TypString() || fromVariant))
            Msgs().AddSyntaxError(namePos, StringExpectedMsg);
        node = std::make_unique<TConvStringExpr>(*FProg, std::move(operand));
    } else if (target == FProg->TypBoolean()) {
        if (!(fromInteger || fromFloat || fromBoolean || fromVariant))
            Msgs().AddSyntaxError(namePos, BoolOrIntExpectedMsg);
        node = std::make_unique<TConvBoolExpr>(*FProg, std::move(operand));
    } else if (target == FProg->TypVariant()) {
        node = std::make_unique<TConvVariantExpr>(*FProg, std::move(operand));
    } else {
        // Any other target, such as a class or record type, aborts.
        AbortWithSyntaxError(namePos, InvalidOperandsMsg);
    }
    // When folding is on, a cast of a constant becomes a constant.
    return Fold(std::move(node), namePos);
}

TTypeSymbol* TtvsCompiler::TypeReferenceExpected()
{
    // Never the type of a value: only its address is compared.
    static TAnyTypeSymbol placeholder(u"type reference");
    // One static object for every compiler; ParseNameExpression passes its address to
    // ParseTypeCast's check that a bare type name is allowed.
    return &placeholder;
}

// "@" term: a reference to a routine rather than a call of it.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadAddressOf(const TScriptPos& pos,
                                                        TTypeSymbol* expected)
{
    // FAnyFuncType is only what this method passes down, so "@@f" reaches here a second time and
    // aborts.
    if (expected == FAnyFuncType.get())
        AbortWithSyntaxError(pos, UnexpectedAtMsg);
    const bool routineExpected = IsRoutineType(expected);
    // The term gets the routine type as expected, which keeps a routine variable uncalled in
    // ParseNameExpression.
    auto term = ParseTerm(false, routineExpected ? expected : FAnyFuncType.get());
    // A routine value compared with another is no value of the type the
    // whole expression is expected to have.
    if (expected != nullptr && !routineExpected && FTok->IsAnyToken({ttEQ, ttNOTEQ}) == ttNone)
        Msgs().AddSyntaxError(pos, UnexpectedAtMsg);
    if (IsRoutineType(term->Typ()))
        return term;
    // With no expected type, or a constant term, the message is UnexpectedAt; otherwise it names
    // both types.
    if (expected == nullptr || term->IsConstant())
        Msgs().AddSyntaxError(pos, UnexpectedAtMsg);
    else
        Msgs().AddSyntaxError(
            pos, IncompatibleTypesMsg,
            {TSymbol::DisplayNameOf(expected), TSymbol::DisplayNameOf(term->Typ())});
    // A nil constant stands in, so compiling goes on.
    return MakeConstant(FProg->TypNil(), Variant());
}

std::unique_ptr<TTypedExpr> TtvsCompiler::BuildComparison(TTokenType token, const TScriptPos& pos,
                                                          std::unique_ptr<TTypedExpr> left,
                                                          std::unique_ptr<TTypedExpr> right)
{
    // Routine values compare as the routine they stand for; nil is none.
    const auto routineOrNil = [this](const TTypedExpr& e) {
        return IsRoutineType(e.Typ()) || e.Typ() == FProg->TypNil();
    };
    // At least one side must be a routine value and neither side anything but a routine value or
    // nil: "f = nil" passes, "f = 1" goes to BuildBinaryOperation below.
    if ((IsRoutineType(left->Typ()) || IsRoutineType(right->Typ())) && routineOrNil(*left)
        && routineOrNil(*right)) {
        // Only equality and inequality are defined for routine values; "f < g" is listed and
        // becomes False.
        if (token != ttEQ && token != ttNOTEQ) {
            Msgs().AddSyntaxError(pos, InvalidOperandsMsg);
            return MakeConstant(FProg->TypBoolean(), Variant(false));
        }
        std::unique_ptr<TTypedExpr> node =
            std::make_unique<TFuncPtrEqualExpr>(*FProg, std::move(left), std::move(right));
        // "<>" is the negated equality.
        if (token == ttNOTEQ)
            node = std::make_unique<TNotBoolExpr>(*FProg, std::move(node));
        return node;
    }
    std::unique_ptr<TTypedExpr> node;
    // An untyped operand skips the lookup and becomes the error below.
    if (left->Typ() != nullptr && right->Typ() != nullptr)
        node = BuildBinaryOperation(token, left, right, pos);
    if (!node) {
        Msgs().AddSyntaxError(pos, InvalidOperandsMsg);
        return MakeConstant(FProg->TypBoolean(), Variant(false));
    }
    return Fold(std::move(node), pos);
}

// When folding is on, a constant subtree becomes a constant right away, so
// the finished tree holds no foldable node.
std::unique_ptr<TTypedExpr> TtvsCompiler::Fold(std::unique_ptr<TTypedExpr> expr,
                                               const TScriptPos& pos)
{
    // With folding off the tree keeps the node as built.
    if (!FoldingOn())
        return expr;
    return Optimized(std::move(expr), pos);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::Optimized(std::unique_ptr<TTypedExpr> expr,
                                                    const TScriptPos& pos)
{
    // Optimized evaluates constant parts through the compile-time execution, whether folding is on
    // or not.
    return TProgramExpr::OptimizeToTypedExpr(std::move(expr), *FProg, CompileTimeExec(), pos);
}

std::unique_ptr<TNoResultExpr> TtvsCompiler::FoldStatement(std::unique_ptr<TNoResultExpr> stmt)
{
    if (!FoldingOn())
        return stmt;
    // Taken before the statement is moved into the call.
    const TScriptPos pos = stmt->GetScriptPos();
    return TNoResultExpr::OptimizeToNoResultExpr(std::move(stmt), *FProg, CompileTimeExec(), pos);
}

// The conversions a value needs to be stored where the target type is
// expected; an impossible one is listed and the value kept as it is.
std::unique_ptr<TTypedExpr> TtvsCompiler::ConvertForAssignment(std::unique_ptr<TTypedExpr> value,
                                                               TTypeSymbol* target,
                                                               const TScriptPos& pos)
{
    // The conversion wrapper runs first, so the check below applies to the wrapped value's type.
    value = WrapWithConvCast(*FProg, pos, target, std::move(value), false);
    TTypeSymbol* source = value->Typ();
    // A missing target or source type is always listed as incompatible.
    if (target == nullptr || source == nullptr || !target->IsCompatible(source))
        Msgs().AddSyntaxError(pos, IncompatibleAssignMsg,
                              {TSymbol::DisplayNameOf(source), TSymbol::DisplayNameOf(target)});
    return value;
}
