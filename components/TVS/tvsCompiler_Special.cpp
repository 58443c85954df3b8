// The special functions, which look like calls but compile into nodes of
// their own (Ord, Length, Low, High, Inc, Succ, Defined ...), and character
// access in strings.
#include <array>
#include <limits>

#include "tvsComp.h"
#include "tvsCompiler.h"
#include "tvsObjectExprs.h"
#include "tvsCompilerMessages.h"
#include "tvsCompiler_Directives.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsMagicExprs.h"
#include "tvsSymbols.h"
#include "tvsUtils.h"

namespace {


// Inc and Dec name their argument "a" in the var-parameter message.
constexpr char16_t IncDecArgumentName[] = u"a";

// The special functions in the order of their kinds.
enum TSpecialKind : int {
    // Each kind's value is its index in SpecialNames, and SpecialFunctionKind returns that index,
    // so the enumerators and the names must stay in the same order.
    skAbs,
    skAssert,
    skAssigned,
    skHigh,
    skLength,
    skLow,
    skOrd,
    skSizeOf,
    skDefined,
    skDeclared,
    skSqr,
    skInc,
    skDec,
    skSucc,
    skPred,
};

// There are fifteen names for the fifteen kinds, in the enum's order. A new kind needs its name
// added at the matching position, or every later kind would resolve to the wrong name.
constexpr std::array<std::u16string_view, 15> SpecialNames = {
    u"abs",     u"assert",   u"assigned", u"high", u"length", u"low",  u"ord",  u"sizeof",
    u"defined", u"declared", u"sqr",      u"inc",  u"dec",    u"succ", u"pred",
};

using enum TTokenType;

} // namespace

// Returns the kind of a special function name, or -1 when the name is none of them. Example: "sqr"
// passes the length gate. Only the three-letter entries abs, low, ord, sqr, inc and dec get a text
// comparison, and the match at index 10 is skSqr.
int TtvsCompiler::SpecialFunctionKind(std::u16string_view name)
{
    // Every special name has 3 to 8 letters; most names are longer or
    // shorter and leave at once.
    if (name.size() < 3 || name.size() > 8)
        return -1;
    // The size test skips the text comparison for every entry that cannot match.
    for (size_t i = 0; i < SpecialNames.size(); ++i)
        if (SpecialNames[i].size() == name.size() && FastSameText(SpecialNames[i], name))
            return static_cast<int>(i);
    return -1;
}

// special-call -> "(" argument [ "," argument ] ")"
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseSpecialFunction(int kind, const TScriptPos& namePos)
{
    // The name has already been read, and the caller passes its kind and position, so parsing
    // starts at the "(".
    if (!FTok->Accept(ttBLEFT))
        AbortWithSyntaxError(HotPos(), OpenParenExpectedMsg);

    TTypeSymbol* const typInteger = FProg->TypInteger();
    TTypeSymbol* const typString = FProg->TypString();
    TTypeSymbol* const typVariant = FProg->TypVariant();
    // Counts as ordinal any type whose base is Integer and any enumeration, seen through aliases.
    // Ord accepts these, and Inc, Dec, Succ and Pred accept only these.
    const auto isOrdinal = [&](TTypeSymbol* typ) {
        return IsOfBaseType(typ, typInteger)
               || (typ != nullptr && dynamic_cast<TEnumerationSymbol*>(typ->UnAliasedType()));
    };

    // The argument; Low and High also take a type name («High(Integer)»).
    const TScriptPos argPos = NextTokenPos();
    std::unique_ptr<TTypedExpr> arg;
    // The parse depends on the kind. Low and High pass TypeReferenceExpected, so a type name
    // yields a TTypeReferenceExpr. Inc and Dec read only a term, the variable to change. Assigned
    // passes the nil type as the expected one.
    if (kind == skLow || kind == skHigh)
        arg = ParseExpression(TypeReferenceExpected());
    else if (kind == skInc || kind == skDec)
        arg = ParseTerm(true, nullptr);
    else if (kind == skAssigned)
        arg = ParseExpression(FProg->TypNil());
    else
        arg = ParseExpression(nullptr);
    TTypeSymbol* const argType = arg->Typ();
    // Every branch below reads argType, so an argument without a type stops here.
    if (argType == nullptr)
        AbortWithSyntaxError(argPos, InvalidOperandsMsg);
    const bool isTypeRef = dynamic_cast<TTypeReferenceExpr*>(arg.get()) != nullptr;
    TTypeSymbol* const base = argType->UnAliasedType();

    // Inc, Dec, Succ and Pred compare against this count and build no node once any message has
    // been added while their arguments were checked.
    const int messagesBefore = Msgs().Count();
    std::unique_ptr<TTypedExpr> result;
    switch (kind) {
    case skAbs:
        // Anything that is not Integer, Float or Variant leaves result empty, and the zero
        // constant chosen after the switch then takes its place.
        if (IsOfBaseType(argType, typInteger))
            result = std::make_unique<TAbsIntExpr>(*FProg, std::move(arg));
        else if (IsOfBaseType(argType, FProg->TypFloat()))
            result = std::make_unique<TAbsFloatExpr>(*FProg, std::move(arg));
        else if (IsOfBaseType(argType, typVariant))
            result = std::make_unique<TAbsVariantExpr>(*FProg, std::move(arg));
        else
            Msgs().AddSyntaxError(argPos, NumericalExpectedMsg);
        break;
    case skSqr:
        if (IsOfBaseType(argType, typInteger))
            result = std::make_unique<TSqrIntExpr>(*FProg, std::move(arg));
        else if (IsOfBaseType(argType, FProg->TypFloat()))
            result = std::make_unique<TSqrFloatExpr>(*FProg, std::move(arg));
        else
            Msgs().AddSyntaxError(argPos, NumericalExpectedMsg);
        break;
    case skOrd:
        // A type name is rejected before the type tests, so Ord(Integer) is an error while Ord(i)
        // is not.
        if (isTypeRef)
            Msgs().AddSyntaxError(argPos, InvalidOperandsMsg);
        else if (isOrdinal(argType))
            result = std::make_unique<TOrdIntExpr>(*FProg, std::move(arg));
        else if (IsOfBaseType(argType, FProg->TypBoolean()))
            result = std::make_unique<TOrdBoolExpr>(*FProg, std::move(arg));
        else if (IsOfBaseType(argType, typString))
            result = std::make_unique<TOrdStrExpr>(*FProg, std::move(arg));
        else if (IsOfBaseType(argType, typVariant))
            result = std::make_unique<TOrdExpr>(*FProg, std::move(arg));
        else
            Msgs().AddSyntaxError(argPos, InvalidOperandsMsg);
        break;
    case skLength:
        // ArrayBound gets 2 here, 0 for Low and 1 for High. When it returns a node, the array case
        // is done and the string tests below are skipped.
        if ((result = ArrayBound(2, arg)))
            break;
        if (!isTypeRef && (IsOfBaseType(argType, typString) || IsOfBaseType(argType, typVariant)))
            result = std::make_unique<TStringLengthExpr>(*FProg, std::move(arg));
        else
            Msgs().AddSyntaxError(argPos, InvalidOperandsMsg);
        break;
    case skLow:
    case skHigh: {
        const bool low = kind == skLow;
        if ((result = ArrayBound(low ? 0 : 1, arg)))
            break;
        // An enumeration yields its bound only for a type name, as a constant of that enumeration
        // type; Low(someEnumVar) is an error. Integer gives the 64-bit extremes whether a type or
        // a value is named, e.g. High(Integer) is 9223372036854775807. For strings, Low is always
        // 1, High of a string value is its length, and High(String) is an error.
        if (auto* enumType = dynamic_cast<TEnumerationSymbol*>(base)) {
            if (isTypeRef)
                result = MakeConstant(
                    argType, Variant(int64_t{low ? enumType->LowBound() : enumType->HighBound()}));
            else
                Msgs().AddSyntaxError(argPos, InvalidOperandsMsg);
        } else if (IsOfBaseType(argType, typInteger)) {
            result = MakeConstant(typInteger, Variant(low ? std::numeric_limits<int64_t>::min()
                                                          : std::numeric_limits<int64_t>::max()));
        } else if (base == typString && low) {
            result = MakeConstant(typInteger, Variant(int64_t{1}));
        } else if (base == typString && !isTypeRef) {
            result = std::make_unique<TStringLengthExpr>(*FProg, std::move(arg));
        } else {
            Msgs().AddSyntaxError(argPos, InvalidOperandsMsg);
        }
        break;
    }
    case skSizeOf:
        // SizeOf accepts a type name or a value alike and folds to the count Size() returns. This
        // is the same count ReadConstDecl uses to size a constant's slots.
        result = MakeConstant(typInteger, Variant(int64_t{argType->Size()}));
        break;
    case skDefined:
    case skDeclared:
        if (!IsOfBaseType(argType, typString))
            AbortWithSyntaxError(argPos, StringExpectedMsg);
        // Inside a conditional directive, the directive reader evaluates the test at once;
        // elsewhere a node is built to answer at run time.
        if (FDirectives && FDirectives->ReadingCondition()) {
            result = FDirectives->EvaluateInCondition(kind == skDefined, *arg, argPos);
        } else if (kind == skDefined) {
            // Defined uses the tokenizer's conditional set. When there is none but a configuration
            // exists, a new set is filled from the configuration's conditionals; with neither, the
            // node gets a null set.
            std::shared_ptr<const TConditionalSymbols> conditionals = FTok->Conditionals();
            if (conditionals == nullptr && FConfig != nullptr) {
                auto own = std::make_shared<TConditionalSymbols>();
                for (const auto& name : FConfig->Conditionals())
                    own->Add(name);
                conditionals = std::move(own);
            }
            result = std::make_unique<TDefinedExpr>(*FProg, std::move(arg), conditionals);
        } else {
            result = std::make_unique<TDeclaredExpr>(*FProg, std::move(arg));
        }
        break;
    case skInc:
    case skDec: {
        // Inc and Dec check their own argument: it must be a writable data expression of an
        // ordinal type. They then share the delta reading with Succ and Pred.
        auto* target = dynamic_cast<TDataExpr*>(arg.get());
        if (target == nullptr || !target->IsWritable())
            Msgs().AddSyntaxError(argPos, VarArgumentMsg, {0, IncDecArgumentName});
        if (!isOrdinal(argType))
            Msgs().AddSyntaxError(argPos, IntegerExpectedMsg);
        WarnIfForLoopVariable(*arg, argPos);
        [[fallthrough]];
    }
    case skSucc:
    case skPred: {
        // Only Succ and Pred are checked here, since Inc and Dec were checked above. A type name
        // is rejected for them as well.
        if ((kind == skSucc || kind == skPred) && (isTypeRef || !isOrdinal(argType)))
            Msgs().AddSyntaxError(argPos, IntegerExpectedMsg);
        std::unique_ptr<TTypedExpr> delta;
        // The optional second argument is the step, e.g. Inc(i, 3); without it the step is the
        // constant 1.
        if (FTok->Accept(ttCOMMA)) {
            const TScriptPos deltaPos = NextTokenPos();
            delta = ParseExpression(typInteger);
            if (!IsOfBaseType(delta->Typ(), typInteger))
                Msgs().AddSyntaxError(deltaPos, IntegerExpectedMsg);
        } else {
            delta = MakeConstant(typInteger, Variant(int64_t{1}));
        }
        // Any message since messagesBefore, including those from the delta, leaves result empty,
        // so no node is built on an argument that failed a check.
        if (Msgs().Count() != messagesBefore)
            break;
        if (kind == skSucc || kind == skPred) {
            if (kind == skSucc)
                result = std::make_unique<TSuccFuncExpr>(*FProg, std::move(arg), std::move(delta));
            else
                result = std::make_unique<TPredFuncExpr>(*FProg, std::move(arg), std::move(delta));
            break;
        }
        // Reached only when the checks above added no message, which means arg passed the
        // TDataExpr test and can be taken over as one.
        std::unique_ptr<TDataExpr> target(static_cast<TDataExpr*>(arg.release()));
        if (kind == skInc)
            result =
                std::make_unique<TIncVarFuncExpr>(std::move(target), std::move(delta), namePos);
        else
            result =
                std::make_unique<TDecVarFuncExpr>(std::move(target), std::move(delta), namePos);
        break;
    }
    case skAssert: {
        if (!IsOfBaseType(argType, FProg->TypBoolean()))
            Msgs().AddSyntaxError(argPos, BooleanExpectedMsg);
        std::unique_ptr<TTypedExpr> message;
        if (FTok->Accept(ttCOMMA)) {
            const TScriptPos msgPos = NextTokenPos();
            message = ParseExpression(typString);
            if (!IsOfBaseType(message->Typ(), typString))
                Msgs().AddSyntaxError(msgPos, StringExpectedMsg);
        }
        // Without assertions both arguments are dropped: the check that
        // stays never fails and costs one constant test.
        if (!FOptions.Contains(TCompilerOption::coAssertions)) {
            // With assertions off, the condition becomes constant true and the message is dropped,
            // so neither parsed expression is evaluated at run time.
            arg = MakeConstant(FProg->TypBoolean(), Variant(true));
            message.reset();
        }
        result = std::make_unique<TAssertExpr>(std::move(arg), std::move(message), namePos);
        break;
    }
    case skAssigned:
        // Routine values, class references, and class or interface instances each get their own
        // node; any other type is rejected.
        if (RoutineTypeOf(argType) != nullptr)
            result = std::make_unique<TAssignedFuncPtrExpr>(*FProg, std::move(arg));
        else if (argType != nullptr
                 && dynamic_cast<TClassOfSymbol*>(argType->UnAliasedType()) != nullptr)
            result = std::make_unique<TAssignedMetaClassExpr>(*FProg, std::move(arg));
        else if (argType != nullptr
                 && (dynamic_cast<TClassSymbol*>(argType->UnAliasedType()) != nullptr
                     || dynamic_cast<TInterfaceSymbol*>(argType->UnAliasedType()) != nullptr))
            result = std::make_unique<TAssignedInstanceExpr>(*FProg, std::move(arg));
        else
            // Objects and interfaces arrive with the classes; no scalar can
            // be tested.
            Msgs().AddSyntaxError(argPos, InvalidOperandsMsg);
        break;
    default:
        Msgs().AddSyntaxError(argPos, InvalidOperandsMsg);
        break;
    }

    // On any error a constant stands in so the surrounding expression still parses: False for
    // Assigned, Defined and Declared, 0 for the rest. Example: Ord(1.5) reports an error and
    // becomes the constant 0. A built node is passed to Fold at the name's position instead.
    if (!result) {
        const bool boolean = kind == skAssigned || kind == skDefined || kind == skDeclared;
        result = boolean ? MakeConstant(FProg->TypBoolean(), Variant(false))
                         : MakeConstant(typInteger, Variant(int64_t{0}));
    } else {
        result = Fold(std::move(result), namePos);
    }
    // The ")" is required even after an error, so the argument list is always fully consumed.
    if (!FTok->Accept(ttBRIGHT))
        AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    return result;
}

// string-index -> "[" index "]" [ ":=" value ]
std::unique_ptr<TTypedExpr> TtvsCompiler::ParseStringIndex(std::unique_ptr<TTypedExpr> str,
                                                           bool isWrite, const TScriptPos& pos)
{
    // Called after the "[" of s[i]. The index may be Integer or Variant.
    const TScriptPos indexPos = NextTokenPos();
    auto index = ParseExpression(FProg->TypInteger());
    if (!IsOfBaseType(index->Typ(), FProg->TypInteger())
        && !IsOfBaseType(index->Typ(), FProg->TypVariant()))
        Msgs().AddSyntaxError(indexPos, IntegerExpressionExpectedMsg);
    if (!FTok->Accept(ttARIGHT))
        AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);

    // A read, or a write position with no ":=" following, gives the character read node. The store
    // is taken only when the caller allows a write.
    if (!isWrite || !FTok->IsToken(ttASSIGN))
        return Fold(
            std::make_unique<TStringArrayOpExpr>(*FProg, std::move(str), std::move(index), pos),
            pos);

    // For s[i] := v, the value must be String or Variant, and a constant string must be exactly
    // one character long: s[1] := 'ab' reports length 2 where 1 is wanted.
    FTok->Discard();
    const TScriptPos valuePos = NextTokenPos();
    auto value = ParseExpression(FProg->TypString());
    TTypeSymbol* valueType = value->Typ();
    if (!IsOfBaseType(valueType, FProg->TypString())
        && !IsOfBaseType(valueType, FProg->TypVariant())) {
        Msgs().AddSyntaxError(
            valuePos, IncompatibleAssignMsg,
            {TSymbol::DisplayNameOf(valueType), TSymbol::DisplayNameOf(FProg->TypString())});
    } else if (value->IsConstant() && IsOfBaseType(valueType, FProg->TypString())) {
        UnicodeString text;
        value->EvalAsString(CompileTimeExec(), text);
        if (text.Length() != 1)
            Msgs().AddSyntaxError(valuePos, InputDataSizeMsg,
                                  {static_cast<int64_t>(text.Length()), int64_t{1}});
    }

    // A target that is not writable data is reported, and the read node is returned instead,
    // dropping the parsed value.
    auto* target = dynamic_cast<TDataExpr*>(str.get());
    if (target == nullptr || !target->IsWritable()) {
        Msgs().AddSyntaxError(pos, CantAssignLeftMsg);
        return Fold(
            std::make_unique<TStringArrayOpExpr>(*FProg, std::move(str), std::move(index), pos),
            pos);
    }
    // Ownership of the string expression moves from str to location; target is the same object.
    str.release();
    std::unique_ptr<TDataExpr> location(target);
    // typeid compares exact types, so only a plain TStrVarExpr, not a subclass, gets the
    // variable-specific store node. Every other writable target uses the general one.
    if (typeid(*location) == typeid(TStrVarExpr)) {
        std::unique_ptr<TStrVarExpr> var(static_cast<TStrVarExpr*>(location.release()));
        return std::make_unique<TVarStringArraySetExpr>(std::move(var), std::move(index),
                                                        std::move(value), pos);
    }
    return std::make_unique<TStringArraySetExpr>(std::move(location), std::move(index),
                                                 std::move(value), pos);
}
