// Type declarations and the expressions that come with them: enumerations,
// static, dynamic and open arrays, records, array constants, "new T[n]",
// indexing, field access, the array pseudo-methods and for-in over arrays
// and enumerations.
#include <algorithm>
#include <array>
#include <map>

#include "tvsArrayExprs.h"
#include "tvsCompiler.h"
#include "tvsCompilerHelpers.h"
#include "tvsCompilerMessages.h"
#include "tvsConvExprs.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsMethodCallFactory.h"
#include "tvsSymbols.h"
#include "tvsUnitSymbols.h"
#include "tvsUtils.h"

namespace {

using enum TTokenType;

// The array pseudo-methods: name, arguments allowed, dynamic arrays only.
struct TArrayMethodInfo {
    // Compared against the name written after "." with FastSameText; the table holds no two equal
    // names, so at most one entry matches.
    std::u16string_view Name;
    // MinArgs and MaxArgs bound the argument count inclusively; for example, delete takes one or
    // two arguments.
    int MinArgs;
    int MaxArgs;
    // When set, using the method on a static or open array reports ArrayMethodRestrictedMsg, but
    // the call is still built.
    bool DynamicOnly;
};

// ReadArrayMethod searches this table in order. Low, high and length apply to every array kind;
// the rest apply to dynamic arrays only.
constexpr std::array<TArrayMethodInfo, 13> ArrayMethods{{
    {u"low", 0, 0, false},
    {u"high", 0, 0, false},
    {u"length", 0, 0, false},
    {u"add", 1, 1, true},
    {u"push", 1, 1, true},
    {u"delete", 1, 2, true},
    {u"indexof", 1, 2, true},
    {u"insert", 2, 2, true},
    {u"setlength", 1, 1, true},
    {u"clear", 0, 0, true},
    {u"swap", 2, 2, true},
    {u"copy", 0, 2, true},
    {u"reverse", 0, 0, true},
}};

} // namespace

// Puts typ on the destruction list of the main program's table. Callers use it for types that no
// scope table takes: unnamed ones, and the inner levels of multi-dimensional arrays.
void TtvsCompiler::AdoptType(TTypeSymbol* typ)
{
    static_cast<TProgramSymbolTable*>(FMainProg->Table())->AddToDestructionList(typ);
}

// Rebuilds a static array, level by level, as unnamed copies held by the program, each indexed by
// Integer with the original bounds. For array[1..3] of array[0..1] of T, two new symbols are
// adopted. Any other type comes back unchanged.
TTypeSymbol* TtvsCompiler::ProgramElementType(TTypeSymbol* element)
{
    auto* shape = dynamic_cast<TStaticArraySymbol*>(element);
    if (shape == nullptr)
        return element;
    auto* own = new TStaticArraySymbol(u"", ProgramElementType(shape->Typ()), FProg->TypInteger(),
                                       shape->LowBound(), shape->HighBound());
    AdoptType(own);
    return own;
}

TTypeSymbol* TtvsCompiler::ReadType(TTypeContext context)
{
    // An empty name means no alias is made, so the parsed type itself is returned.
    return ParseType({}, context);
}

// type -> "record" ... | "array" ... | "(" elements ")" | routine type | name
TTypeSymbol* TtvsCompiler::ParseType(const std::u16string& name, TTypeContext context)
{
    // Taken before the first token is consumed, so errors point at the start of the type.
    const TScriptPos pos = NextTokenPos();
    if (const TTokenType t = FTok->IsAnyToken({ttPROCEDURE, ttFUNCTION}); t != ttNone) {
        FTok->Discard();
        TTypeSymbol* typ = ReadRoutineType(t, pos);
        // A named routine type is wrapped in an alias that the caller receives.
        if (!name.empty()) {
            auto* alias = new TAliasSymbol(name, typ);
            return alias;
        }
        return typ;
    }
    if (FTok->Accept(ttRECORD))
        return ReadRecordType(name);
    if (FTok->Accept(ttCLASS)) {
        // "class of" is accepted in any context, but a class body only in a declaration.
        if (FTok->Accept(ttOF))
            return ReadClassOf(name);
        if (context != TTypeContext::tcDeclaration)
            AbortWithSyntaxError(pos, TypeExpectedMsg);
        return ReadClassType(name, pos);
    }
    if (FTok->Accept(ttINTERFACE)) {
        if (context != TTypeContext::tcDeclaration)
            AbortWithSyntaxError(pos, TypeExpectedMsg);
        return ReadInterfaceType(name);
    }
    if (FTok->Accept(ttARRAY))
        return ReadArrayType(name, context);
    if (FTok->Accept(ttBLEFT))
        return ReadEnumeration(name);
    // From here on the type must be a name already in scope.
    if (!FTok->IsName())
        AbortWithSyntaxError(pos, TypeExpectedMsg);
    const std::u16string typeName = FTok->CurrentToken().Text;
    FTok->Discard();
    // Looked up with private visibility, so members hidden from outside code still resolve here.
    TSymbol* sym = FTable->FindSymbol(typeName, TClassVisibility::cvPrivate);
    if (sym == nullptr)
        AbortWithSyntaxError(pos, TypeNotFoundMsg, {typeName});
    TScriptPos symPos = pos;
    // A unit name is followed by a qualified member; symPos starts as pos and is handed on for
    // that lookup.
    if (dynamic_cast<TUnitSymbol*>(sym) != nullptr)
        sym = ReadUnitMember(sym, typeName, symPos);
    auto* typ = dynamic_cast<TTypeSymbol*>(sym);
    // A name that is not a type is reported, and Variant takes its place so parsing can go on.
    if (typ == nullptr || !sym->IsType()) {
        Msgs().AddSyntaxError(pos, NotATypeMsg, {typeName});
        typ = FProg->TypVariant();
    } else {
        RecordSymbolUse(typ, symPos, suReference);
    }
    // For "type A = B", a new alias named A is made over the existing B rather than returning B.
    if (!name.empty())
        return new TAliasSymbol(name, typ);
    return typ;
}

// enumeration -> "(" name [ "=" value ] { "," name [ "=" value ] } ")"
TTypeSymbol* TtvsCompiler::ReadEnumeration(const std::u16string& name)
{
    // Elements are numbered as 32-bit integers on top of the Integer base.
    auto* enumeration = new TEnumerationSymbol(name, FProg->TypInteger());
    // A named one goes to the caller's table once complete. Cut short by an
    // error, it is the program's like an unnamed one: its elements are in
    // the table already and point to it.
    TAdoptUnlessReturned guard{*this, enumeration};
    // An unnamed enumeration is handed to the program at once, and the guard is disarmed so it is
    // not adopted twice.
    if (name.empty()) {
        AdoptType(enumeration);
        guard.Typ = nullptr;
    }
    // The value given to the next element that has no "=". It starts at 0 and follows the last
    // value plus one.
    int64_t next = 0;
    do {
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        const std::u16string element = FTok->CurrentToken().Text;
        const TScriptPos pos = HotPos();
        FTok->Discard();
        // Both the ordinary and the special-name checks run on every element name.
        CheckName(element, pos);
        CheckSpecialName(element, pos);
        // Without "=", or when the "=" value is rejected, the element takes next. For (a, b = 10,
        // c) this gives 0, 10 and 11.
        int64_t value = next;
        bool explicitValue = false;
        if (FTok->Accept(ttEQ)) {
            const TScriptPos valuePos = NextTokenPos();
            // Folded first, so a constant expression such as 2 * 3 counts as constant.
            auto expr = Fold(ParseExpression(nullptr), valuePos);
            // Each failing case reports an error, leaves explicitValue false and keeps the counted
            // value.
            if (!expr->IsConstant())
                Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
            else if (!IsOfBaseType(expr->Typ(), FProg->TypInteger()))
                Msgs().AddSyntaxError(valuePos, IntegerExpressionExpectedMsg);
            else {
                value = expr->EvalAsInteger(CompileTimeExec());
                explicitValue = true;
            }
        }
        // Values are cut to 32 bits before storing, and the following count is taken from the cut
        // value, so wrapped values stay consistent.
        const auto value32 = static_cast<int32_t>(value);
        enumeration->AddElement(new TElementSymbol(element, enumeration, value32, explicitValue));
        // The elements are names of the scope too; the enumeration owns its
        // own list, the table an equal copy.
        FTable->AddSymbol(new TElementSymbol(element, enumeration, value32, explicitValue));
        // The count goes on from the stored value, so after b = 10 the next implicit element gets
        // 11.
        next = int64_t{value32} + 1;
    } while (FTok->Accept(ttCOMMA));
    if (!FTok->Accept(ttBRIGHT))
        AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    // Reached only when the ")" was found. From here the caller owns a named enumeration.
    guard.Typ = nullptr;
    return enumeration;
}

// array -> "array" [ "[" bounds { "," bounds } "]" ] "of" ( "const" | type )
// bounds -> ordinal-type | low ".." high
TTypeSymbol* TtvsCompiler::ReadArrayType(const std::u16string& name, TTypeContext context)
{
    // One dimension: its index type, inclusive bounds, and where it was written (for size errors).
    struct TBounds {
        TTypeSymbol* IndexType;
        int64_t Low;
        int64_t High;
        TScriptPos Pos;
    };
    std::vector<TBounds> bounds;
    // Cleared by the first bad bound. Once false, all later bounds are skipped, and an indexed
    // array falls back to a dynamic array.
    bool valid = true;
    // Integer, Boolean and enumerations, compared after removing aliases, are the allowed bound
    // types.
    const auto ordinal = [this](TTypeSymbol* typ) {
        TTypeSymbol* base = UnAliased(typ);
        return base == FProg->TypInteger() || base == FProg->TypBoolean()
               || dynamic_cast<TEnumerationSymbol*>(base) != nullptr;
    };
    const bool indexed = FTok->Accept(ttALEFT);
    if (indexed) {
        do {
            const TScriptPos pos = NextTokenPos();
            // Allows a type name as a dimension, for example array[Boolean] or array[TColor].
            auto low = ParseExpression(TypeReferenceExpected());
            if (auto* ref = dynamic_cast<TTypeReferenceExpr*>(low.get())) {
                TTypeSymbol* base = UnAliased(ref->Typ());
                // A Boolean dimension runs from 0 to 1, and an enumeration dimension spans its
                // lowest to highest value. Any other type aborts.
                if (base == FProg->TypBoolean())
                    bounds.push_back({ref->Typ(), 0, 1, pos});
                else if (auto* e = dynamic_cast<TEnumerationSymbol*>(base))
                    bounds.push_back({ref->Typ(), e->LowBound(), e->HighBound(), pos});
                else
                    AbortWithSyntaxError(pos, BoundNotOrdinalMsg);
                // Inside the do-while, continue jumps to the comma test, so the next dimension is
                // still read.
                continue;
            }
            // Reports a bound that is not ordinal or not constant, and marks the whole type
            // invalid.
            const auto check = [&](const TTypedExpr& bound, const TScriptPos& at) {
                if (!ordinal(bound.Typ())) {
                    Msgs().AddSyntaxError(at, BoundNotOrdinalMsg);
                    valid = false;
                } else if (!bound.IsConstant()) {
                    Msgs().AddSyntaxError(at, BoundNotConstantMsg);
                    valid = false;
                }
            };
            // Folded so that constant expressions such as 2*4 can be evaluated below.
            low = Fold(std::move(low), pos);
            check(*low, pos);
            if (!FTok->Accept(ttDOTDOT))
                AbortWithSyntaxError(HotPos(), DotDotExpectedMsg);
            const TScriptPos highPos = NextTokenPos();
            auto high = Fold(ParseExpression(nullptr), highPos);
            check(*high, highPos);
            // Skips evaluation once any bound is bad, since EvalAsInteger needs a constant
            // ordinal.
            if (!valid)
                continue;
            // Bounds must share one type after unaliasing; 0..True is rejected.
            if (UnAliased(low->Typ()) != UnAliased(high->Typ())) {
                Msgs().AddSyntaxError(highPos, BoundsDifferentTypesMsg);
                valid = false;
                continue;
            }
            int64_t lo = low->EvalAsInteger(CompileTimeExec());
            int64_t hi = high->EvalAsInteger(CompileTimeExec());
            // Reversed bounds are reported, and the high bound is raised to the low one: [5..3]
            // becomes one element, [5..5].
            if (lo > hi) {
                Msgs().AddSyntaxError(pos, LowerBoundGreaterMsg);
                hi = lo;
            }
            // The low bound's type becomes the index type, so an enumeration range keeps its
            // enumeration.
            bounds.push_back({low->Typ(), lo, hi, pos});
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttARIGHT))
            AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
    }
    if (!FTok->Accept(ttOF))
        AbortWithSyntaxError(HotPos(), OfExpectedMsg);
    const TScriptPos elementPos = NextTokenPos();
    // "array of const" becomes an open array of Variant. It is reported as an error in a variable
    // declaration and when dimensions were given, but it is still returned.
    if (FTok->Accept(ttCONST)) {
        if (context == TTypeContext::tcVariable)
            Msgs().AddSyntaxError(elementPos, TypeExpectedMsg);
        if (indexed)
            Msgs().AddSyntaxError(elementPos, NoIndicesForOpenArrayMsg);
        auto* open = new TOpenArraySymbol(name, FProg->TypVariant(), FProg->TypInteger());
        if (name.empty())
            AdoptType(open);
        return open;
    }
    // The element type is parsed in variable context, so "array of const" is not allowed as an
    // element.
    TTypeSymbol* element = ParseType({}, TTypeContext::tcVariable);
    // No dimensions, or any bad dimension, yields a dynamic array of the element type.
    if (!indexed || !valid || bounds.empty()) {
        auto* dynamic = new TDynamicArraySymbol(name, element, FProg->TypInteger());
        if (name.empty())
            AdoptType(dynamic);
        return dynamic;
    }
    // array[a, b] of T is an array a of arrays b of T.
    TTypeSymbol* typ = element;
    // Counts down so the innermost dimension wraps the element type first. For array[0..1, 1..3]
    // of T, the [1..3] level is built first and the named [0..1] level last.
    for (size_t i = bounds.size(); i-- > 0;) {
        const TBounds& b = bounds[i];
        // Only the outermost level (i == 0) carries the declared name.
        auto* array = new TStaticArraySymbol(i == 0 ? name : std::u16string(), typ, b.IndexType,
                                             b.Low, b.High);
        // A size the array cannot hold is reported at the position of that dimension.
        if (!array->SizeError().empty())
            Msgs().AddSyntaxError(b.Pos, array->SizeError());
        // Inner levels are always adopted; the outer level is adopted only when unnamed, since a
        // named one is returned to the caller.
        if (i != 0 || name.empty())
            AdoptType(array);
        typ = array;
    }
    return typ;
}

// record -> "record" { visibility | field-group ";" } "end"
TTypeSymbol* TtvsCompiler::ReadRecordType(const std::u16string& name)
{
    // Position used for the errors about no fields and about the size.
    const TScriptPos pos = HotPos();
    auto* record = new TRecordSymbol(name);
    // Visible while its members are read (a field may be an array of it).
    if (name.empty())
        AdoptType(record);
    else
        FTable->AddSymbol(record);
    // Members are public until a visibility keyword changes that.
    TClassVisibility visibility = TClassVisibility::cvPublic;
    int fields = 0;
    for (;;) {
        if (FTok->Accept(ttEND))
            break;
        // Running out of tokens before "end" aborts instead of looping for ever.
        if (!FTok->HasToken())
            AbortWithSyntaxError(HotPos(), EndExpectedMsg);
        if (const TTokenType kind = FTok->IsAnyToken({ttPROCEDURE, ttFUNCTION, ttMETHOD});
            kind != ttNone) {
            FTok->Discard();
            // The visibility goes through as a byte and is cast back in ReadRecordMethod.
            ReadRecordMethod(*record, kind, static_cast<uint8_t>(visibility), false);
            continue;
        }
        if (FTok->Accept(ttPROPERTY)) {
            ReadProperty(*record, visibility);
            continue;
        }
        // "class" inside a record must start a class method; anything else aborts.
        if (FTok->Accept(ttCLASS)) {
            const TTokenType kind = FTok->IsAnyToken({ttPROCEDURE, ttFUNCTION, ttMETHOD});
            if (kind == ttNone)
                AbortWithSyntaxError(HotPos(), ProcedureOrFunctionExpectedMsg);
            FTok->Discard();
            ReadRecordMethod(*record, kind, static_cast<uint8_t>(visibility), true);
            continue;
        }
        const TTokenType t = FTok->IsAnyToken({ttPRIVATE, ttPROTECTED, ttPUBLIC, ttPUBLISHED});
        if (t != ttNone) {
            const TScriptPos at = HotPos();
            const std::u16string word = FTok->CurrentToken().Text;
            FTok->Discard();
            // "protected" is reported and ignored; the current visibility stays.
            if (t == ttPROTECTED) {
                Msgs().AddSyntaxError(at, RecordProtectedMsg);
                continue;
            }
            const TClassVisibility wanted = t == ttPRIVATE  ? TClassVisibility::cvPrivate
                                            : t == ttPUBLIC ? TClassVisibility::cvPublic
                                                            : TClassVisibility::cvPublished;
            // Repeating the current visibility earns a hint with the keyword in upper case, not an
            // error.
            if (wanted == visibility)
                Msgs().AddHint(at, RedundantVisibilityMsg, {UpperAscii(word)});
            visibility = wanted;
            continue;
        }
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), EndExpectedMsg);
        // Collects "a, b, c" with their positions, so that one type can be given to the whole
        // group.
        std::vector<std::pair<std::u16string, TScriptPos>> names;
        do {
            if (!FTok->IsName())
                AbortWithSyntaxError(HotPos(), NameExpectedMsg);
            names.emplace_back(FTok->CurrentToken().Text, HotPos());
            CheckSpecialName(names.back().first, HotPos());
            FTok->Discard();
        } while (FTok->Accept(ttCOMMA));
        // Without a colon, the names of the group are dropped and reading goes on at the
        // separator.
        if (!FTok->Accept(ttCOLON)) {
            Msgs().AddSyntaxError(HotPos(), ColonExpectedMsg);
        } else {
            // One type symbol is parsed and shared by all names of the group.
            TTypeSymbol* typ = ParseType({}, TTypeContext::tcVariable);
            for (const auto& [fieldName, fieldPos] : names) {
                // A duplicate name is reported, yet the field is still added so that later member
                // references resolve.
                if (record->Members().FindLocal(fieldName) != nullptr)
                    Msgs().AddSyntaxError(fieldPos, NameExistsMsg, {fieldName});
                record->AddField(new TFieldSymbol(fieldName, typ, visibility));
                ++fields;
            }
        }
        // The last field group may go straight to "end" without a semicolon.
        if (!FTok->Accept(ttSEMI)) {
            if (!FTok->Accept(ttEND))
                AbortWithSyntaxError(HotPos(), EndExpectedMsg);
            break;
        }
    }
    // A record with methods or properties but no fields is still reported.
    if (fields == 0)
        Msgs().AddSyntaxError(pos, RecordNoFieldsMsg);
    if (!record->SizeError().empty())
        Msgs().AddSyntaxError(pos, record->SizeError());
    return record;
}

// record-constant -> "(" field ":" value { ";" field ":" value } ")"
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadRecordConstant(TRecordSymbol& record)
{
    // The caller is at the "("; this method consumes it and the matching ")".
    if (!FTok->Accept(ttBLEFT))
        AbortWithSyntaxError(HotPos(), OpenParenExpectedMsg);
    // One slot per unit of the record's size. A negative size counts as empty instead of making a
    // huge buffer.
    TData data(static_cast<size_t>(std::max(record.Size(), 0)));
    // Default values go in first, so fields left out keep them.
    record.InitData(data, 0);
    // Fields already given, so that naming one twice is reported.
    std::vector<const TFieldSymbol*> set;
    while (!FTok->Accept(ttBRIGHT)) {
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
        const std::u16string fieldName = FTok->CurrentToken().Text;
        const TScriptPos fieldPos = HotPos();
        FTok->Discard();
        // A name that is a method or property fails the cast, so it is reported as no member.
        auto* field = dynamic_cast<TFieldSymbol*>(record.Members().FindLocal(fieldName));
        if (field == nullptr)
            Msgs().AddSyntaxError(fieldPos, NoMemberNamedMsg, {fieldName});
        else if (!field->IsVisibleFor(TClassVisibility::cvPublic))
            Msgs().AddSyntaxError(fieldPos, MemberNotVisibleMsg, {fieldName});
        else if (std::find(set.begin(), set.end(), field) != set.end())
            Msgs().AddSyntaxError(fieldPos, FieldAlreadySetMsg);
        if (!FTok->Accept(ttCOLON))
            AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
        const TScriptPos valuePos = NextTokenPos();
        // Stays null for an unknown field; the value is still parsed so that parsing stays in
        // step.
        TTypeSymbol* fieldType = field != nullptr ? field->Typ() : nullptr;
        auto* nested = dynamic_cast<TRecordSymbol*>(UnAliased(fieldType));
        // A nested record field written as "(...)" recurses into its own record constant.
        auto value = nested != nullptr && FTok->IsToken(ttBLEFT)
                         ? ReadRecordConstant(*nested)
                         : Optimized(ParseExpression(fieldType), valuePos);
        if (field != nullptr) {
            if (!value->IsConstant()) {
                Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
            } else {
                // An integer given for a float field is converted and refolded before the type
                // check, so x: 1 is accepted.
                if (IsOfBaseType(fieldType, FProg->TypFloat())
                    && IsOfBaseType(value->Typ(), FProg->TypInteger()))
                    value = Optimized(ConvertArgument(std::move(value), fieldType), valuePos);
                if (fieldType == nullptr || !fieldType->IsCompatible(value->Typ())) {
                    Msgs().AddSyntaxError(valuePos, InvalidConstTypeMsg,
                                          {TSymbol::DisplayNameOf(value->Typ())});
                } else if (fieldType->Size() == 1) {
                    value->EvalAsVariant(CompileTimeExec(), data[static_cast<size_t>(field->Offset())]);
                } else if (auto* source = dynamic_cast<TDataExpr*>(value.get())) {
                    const TDataExpr::TDataPtr at = source->GetDataPtr(CompileTimeExec());
                    CopyData(*at.Data, at.Addr, data, field->Offset(), fieldType->Size());
                }
            }
            // Recorded even after a type error, so that a repeat is still caught.
            set.push_back(field);
        }
        // ";" separates entries, and a trailing ")" ends the list; anything else aborts.
        if (!FTok->Accept(ttSEMI) && !FTok->IsToken(ttBRIGHT))
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    }
    // The record constant starts at offset 0 of its own data.
    return std::make_unique<TConstExpr>(&record, data, 0);
}

// array-constant -> "[" [ expression { "," expression } ] "]"
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadArrayConstant(const TScriptPos& pos,
                                                            TTypeSymbol* expected)
{
    // An expected array type supplies the type each element is parsed against.
    auto* expectedArray = dynamic_cast<TArraySymbol*>(UnAliased(expected));
    TTypeSymbol* elementExpected = expectedArray != nullptr ? expectedArray->Typ() : nullptr;
    auto constant = std::make_unique<TArrayConstantExpr>(*FProg, pos);
    // "[]" gives an empty constant with no elements.
    if (!FTok->Accept(ttARIGHT)) {
        do {
            // Nested constants of a list of dynamic arrays are arrays of
            // their own, whatever their lengths; one that does not fit is
            // listed and stands in as an empty array, so that the list
            // itself keeps its type.
            const TScriptPos elementPos = NextTokenPos();
            auto element =
                DynamicArrayOfConstant(ParseExpression(elementExpected), elementExpected);
            if (dynamic_cast<TDynamicArraySymbol*>(UnAliased(elementExpected)) != nullptr
                && dynamic_cast<TArrayConstantExpr*>(element.get()) != nullptr) {
                Msgs().AddSyntaxError(elementPos, IncompatibleAssignMsg,
                                      {TSymbol::DisplayNameOf(element->Typ()),
                                       TSymbol::DisplayNameOf(elementExpected)});
                auto empty = std::make_unique<TArrayConstantExpr>(*FProg, elementPos);
                empty->Finalize(*FProg);
                element = DynamicArrayOfConstant(std::move(empty), elementExpected);
            }
            constant->AddElement(*FProg, std::move(element));
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttARIGHT))
            AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
    }
    // An open-array target takes Variant elements, whatever the listed values are.
    if (dynamic_cast<TOpenArraySymbol*>(expectedArray) != nullptr)
        constant->Retype(*FProg, FProg->TypVariant());
    FinishArrayConstant(*constant);
    // Folded only when folding is on; otherwise the elements stay expressions.
    if (FoldingOn())
        constant->Optimize(*FProg, CompileTimeExec());
    return constant;
}

// Finalize returns the index of the first element that does not fit the common type, or a negative
// value when all fit.
void TtvsCompiler::FinishArrayConstant(TArrayConstantExpr& constant)
{
    const int wrong = constant.Finalize(*FProg);
    TTypeSymbol* element = constant.ElementType();
    // No common element type is reported as a constant of type void.
    if (element == nullptr)
        Msgs().AddSyntaxError(constant.GetScriptPos(), InvalidConstTypeMsg, {u"void"});
    else if (wrong >= 0)
        Msgs().AddSyntaxError(constant.GetScriptPos(), IncompatibleAssignMsg,
                              {TSymbol::DisplayNameOf(constant.Element(wrong)->Typ()),
                               TSymbol::DisplayNameOf(element)});
}

// Turns an array constant into a conversion to the dynamic array target when every element fits.
// Otherwise value comes back unchanged, still an array constant, which callers take as the sign of
// a misfit.
std::unique_ptr<TTypedExpr> TtvsCompiler::DynamicArrayOfConstant(std::unique_ptr<TTypedExpr> value,
                                                                 TTypeSymbol* target)
{
    auto* array = dynamic_cast<TDynamicArraySymbol*>(UnAliased(target));
    auto* constant = dynamic_cast<TArrayConstantExpr*>(value.get());
    // A target that is not a dynamic array, a value that is not an array constant, or an element
    // type that is missing or does not fit leaves value as it is.
    if (array == nullptr || constant == nullptr || array->Typ() == nullptr
        || !FitDynamicElements(*constant, array->Typ()))
        return value;
    // Ownership moves from value to the new node without freeing the constant.
    value.release();
    return std::make_unique<TArrayConstantToDynamicExpr>(
        target, std::unique_ptr<TArrayConstantExpr>(constant));
}

bool TtvsCompiler::FitDynamicElements(TArrayConstantExpr& constant, TTypeSymbol* element)
{
    // An empty constant takes the target element type, so [] fits any dynamic array.
    if (constant.ElementCount() == 0) {
        constant.SetElementType(*FProg, element);
        return true;
    }
    // For arrays of dynamic arrays, each element is converted in turn. The list fits only if every
    // element became a conversion, with a type compatible with the target.
    if (dynamic_cast<TDynamicArraySymbol*>(UnAliased(element)) != nullptr) {
        bool fits = true;
        for (int i = 0; i < constant.ElementCount(); ++i)
            constant.RewriteElement(i, [&](std::unique_ptr<TTypedExpr> e) {
                e = DynamicArrayOfConstant(std::move(e), element);
                fits = fits && e->Typ() != nullptr
                       && dynamic_cast<TArrayConstantExpr*>(e.get()) == nullptr
                       && element->IsCompatible(e->Typ());
                return e;
            });
        if (fits)
            constant.SetElementType(*FProg, element);
        return fits;
    }
    // Otherwise the elements are retyped to the target, and the list fits if the result matches it
    // or the target is Variant.
    constant.Retype(*FProg, element);
    TTypeSymbol* got = constant.ElementType();
    return got != nullptr && (got->IsOfType(element) || UnAliased(element) == FProg->TypVariant());
}

// new -> "new" type-name "[" length { "," length } "]"
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadNew(const TScriptPos& pos)
{
    // The element type must be a plain name, not a qualified or inline type.
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), ClassReferenceExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    // Without "[" there is no array length, and the expression is reported.
    if (!FTok->Accept(ttALEFT))
        AbortWithSyntaxError(namePos, ClassReferenceExpectedMsg);
    TSymbol* sym = FTable->FindSymbol(name, TClassVisibility::cvPrivate);
    auto* element = dynamic_cast<TTypeSymbol*>(sym);
    // A name that is not a type is reported, and Variant takes its place so the lengths are still
    // read.
    if (element == nullptr || !sym->IsType()) {
        Msgs().AddSyntaxError(namePos, TypeExpectedMsg);
        element = FProg->TypVariant();
    }
    std::vector<std::unique_ptr<TTypedExpr>> lengths;
    do {
        const TScriptPos lengthPos = NextTokenPos();
        // Lengths are parsed expecting Integer; another type is reported but kept.
        auto length = ParseExpression(FProg->TypInteger());
        if (!IsOfBaseType(length->Typ(), FProg->TypInteger()))
            Msgs().AddSyntaxError(lengthPos, IntegerExpressionExpectedMsg);
        lengths.push_back(std::move(length));
    } while (FTok->Accept(ttCOMMA));
    if (!FTok->Accept(ttARIGHT))
        AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
    // types[i] is the dynamic array type produced at depth i. For new T[2, 3], types[1] is array
    // of T and types[0] is array of array of T.
    std::vector<TDynamicArraySymbol*> types(lengths.size());
    TTypeSymbol* inner = element;
    // Built from the innermost level out, so each level wraps the one after it.
    for (size_t i = lengths.size(); i-- > 0;) {
        types[i] = new TDynamicArraySymbol({}, inner, FProg->TypInteger());
        AdoptType(types[i]);
        inner = types[i];
    }
    return std::make_unique<TNewArrayExpr>(pos, std::move(lengths), std::move(types));
}

// index -> "[" expression { "," expression } "]" [ ":=" value ]
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadArrayIndex(std::unique_ptr<TTypedExpr> node,
                                                         bool isWrite, const TScriptPos& pos)
{
    // "a[]" aborts: at least one index is needed.
    if (FTok->IsToken(ttARIGHT))
        AbortWithSyntaxError(HotPos(), ExpressionExpectedMsg);
    // Any message after this point turns off the compile-time bound check, since the index may
    // then be invalid.
    const int messagesBefore = Msgs().Count();
    // Each index applies to the result of the previous one, so a[i, j] reads as a[i][j].
    do {
        const TScriptPos indexPos = NextTokenPos();
        auto index = ParseExpression(nullptr);
        auto* array = dynamic_cast<TArraySymbol*>(UnAliased(node->Typ()));
        // More indices than array levels are reported and skipped; node stays as it was.
        if (array == nullptr) {
            Msgs().AddSyntaxError(indexPos, TooManyIndicesMsg);
            continue;
        }
        TTypeSymbol* indexType = array->IndexType();
        // An index of the index type or of Variant is accepted.
        if (!IsOfBaseType(index->Typ(), indexType)
            && !IsOfBaseType(index->Typ(), FProg->TypVariant()))
            Msgs().AddSyntaxError(indexPos, ArrayIndexExpectedMsg,
                                  {TSymbol::DisplayNameOf(index->Typ()),
                                   TSymbol::DisplayNameOf(indexType)});
        TTypeSymbol* element = array->Typ();
        // A dynamic array element is checked at run time, so no bound check happens here.
        if (dynamic_cast<TDynamicArraySymbol*>(array) != nullptr) {
            node = std::make_unique<TDynamicArrayExpr>(pos, std::move(node), std::move(index),
                                                       element);
            continue;
        }
        // A record or array result is addressed where the call keeps it.
        if (auto* call = dynamic_cast<TFuncExprBase*>(node.get());
            call != nullptr && call->ResultAddr() < 0)
            call->SetResultAddr(*FProg);
        // Static and open arrays are indexed in storage, so the base must be a data expression.
        auto* data = dynamic_cast<TDataExpr*>(node.get());
        if (data == nullptr) {
            Msgs().AddSyntaxError(indexPos, ArrayExpectedMsg);
            continue;
        }
        // Ownership of the base moves into the typed pointer.
        node.release();
        std::unique_ptr<TDataExpr> base(data);
        if (dynamic_cast<TOpenArraySymbol*>(array) != nullptr) {
            node = std::make_unique<TOpenArrayExpr>(pos, std::move(base), std::move(index), element);
            continue;
        }
        auto* fixed = static_cast<TStaticArraySymbol*>(array);
        // Checked only for a constant index of the right type when no error came up. For
        // array[1..3], a[0] reports that the lower bound is exceeded.
        if (index->IsConstant() && Msgs().Count() == messagesBefore
            && IsOfBaseType(index->Typ(), indexType)) {
            // True reads as 1 here, as it does as an index at run time.
            const int64_t value = UnAliased(indexType) == FProg->TypBoolean()
                                      ? (index->EvalAsBoolean(CompileTimeExec()) ? 1 : 0)
                                      : index->EvalAsInteger(CompileTimeExec());
            if (value < fixed->LowBound())
                Msgs().AddSyntaxError(indexPos, LowerBoundExceededMsg, {value});
            else if (value > fixed->HighBound())
                Msgs().AddSyntaxError(indexPos, UpperBoundExceededMsg, {value});
        }
        // A Boolean-indexed array runs from 0 with two elements, whatever bounds the symbol holds.
        if (UnAliased(indexType) == FProg->TypBoolean())
            node = std::make_unique<TStaticArrayBoolExpr>(pos, std::move(base), std::move(index),
                                                          element, 0, 2);
        else
            node = std::make_unique<TStaticArrayExpr>(pos, std::move(base), std::move(index),
                                                      element, fixed->LowBound(),
                                                      fixed->ElementCount());
        // Each level is folded as built, so constant arrays with constant indices reduce.
        node = Fold(std::move(node), pos);
    } while (FTok->Accept(ttCOMMA));
    if (!FTok->Accept(ttARIGHT))
        AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);

    // a[i] := v on a dynamic array is a statement of its own.
    auto* element = dynamic_cast<TDynamicArrayExpr*>(node.get());
    // Every other case, including a read or another assignment operator, returns the element
    // expression.
    if (element == nullptr || !isWrite || !FTok->IsToken(ttASSIGN))
        return node;
    const TScriptPos assignPos = HotPos();
    FTok->Discard();
    TTypeSymbol* elementType = element->Typ();
    const TScriptPos valuePos = NextTokenPos();
    auto value = ParseExpression(elementType);
    // A value that yields nothing is reported, and a default of the element type takes its place.
    if (value->Typ() == nullptr) {
        Msgs().AddSyntaxError(assignPos, NoReturnTypeMsg);
        value = MakeConstant(elementType, Variant());
    }
    // Sizes below 1 count as one slot.
    const int32_t elementSize = std::max(elementType->Size(), 1);
    value = DynamicArrayOfConstant(std::move(value), elementType);
    if (auto* constant = dynamic_cast<TArrayConstantExpr*>(value.get())) {
        // A static array element takes a copy of the constant's slots.
        auto* fixed = dynamic_cast<TStaticArraySymbol*>(UnAliased(elementType));
        // A static array element retypes the constant's items to its own element type before the
        // check.
        if (fixed != nullptr)
            constant->Retype(*FProg, fixed->Typ());
        // The store is built all the same so that compiling goes on.
        if (fixed == nullptr || dynamic_cast<TOpenArraySymbol*>(fixed) != nullptr
            || !elementType->IsCompatible(constant->Typ()))
            Msgs().AddSyntaxError(
                valuePos, IncompatibleAssignMsg,
                {TSymbol::DisplayNameOf(value->Typ()), TSymbol::DisplayNameOf(elementType)});
    } else if (elementSize > 1) {
        // Multi-slot values are checked but not converted.
        if (!elementType->IsCompatible(value->Typ()))
            Msgs().AddSyntaxError(valuePos, IncompatibleAssignMsg,
                                  {TSymbol::DisplayNameOf(value->Typ()),
                                   TSymbol::DisplayNameOf(elementType)});
    } else {
        // Single-slot values go through the normal assignment conversion, such as integer to
        // float.
        value = ConvertForAssignment(std::move(value), elementType, valuePos);
    }
    // Multi-slot values must come from storage. Otherwise the error is reported and the read
    // element is returned; the ":=" and the value have already been consumed.
    if (elementSize > 1 && dynamic_cast<TDataExpr*>(value.get()) == nullptr) {
        Msgs().AddSyntaxError(valuePos, IncompatibleAssignMsg,
                              {TSymbol::DisplayNameOf(value->Typ()),
                               TSymbol::DisplayNameOf(elementType)});
        return node;
    }
    // The element node gives up its base and index to the store node, which writes elementSize
    // slots.
    auto set = std::make_unique<TDynamicArraySetExpr>(
        pos, element->ExtractBase(), element->ExtractIndex(), std::move(value), elementSize);
    // The value kind tells the store how to write values of the element type.
    set->SetValueKind(TDynamicArraySetExpr::KindOf(*FProg, elementType));
    return set;
}

// member -> "." name: a field of a record, or a pseudo-method of an array.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadRecordMember(std::unique_ptr<TTypedExpr> node,
                                                           bool isWrite, const TScriptPos& pos)
{
    // Consumes the "."; the caller has only looked at it.
    FTok->Discard();
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    TTypeSymbol* typ = UnAliased(node->Typ());
    // Arrays have no fields; every name after "." is one of their pseudo-methods.
    if (dynamic_cast<TArraySymbol*>(typ) != nullptr)
        return ReadArrayMethod(std::move(node), name, namePos);
    auto* record = dynamic_cast<TRecordSymbol*>(typ);
    // Anything other than an array or record cannot have members.
    if (record == nullptr)
        AbortWithSyntaxError(pos, NoMemberExpectedMsg);
    // Methods are looked up first, then properties, then fields.
    if (auto* method = dynamic_cast<TMethodSymbol*>(record->Members().FindLocal(name))) {
        if (!MemberVisible(*method))
            Msgs().AddSyntaxError(namePos, MemberNotVisibleMsg, {name});
        // A call result must have a place in storage before a method can run on it as Self.
        if (auto* call = dynamic_cast<TFuncExprBase*>(node.get());
            call != nullptr && call->ResultAddr() < 0)
            call->SetResultAddr(*FProg);
        return BuildRecordMethodCall(*method, std::move(node), namePos);
    }
    if (auto* property = dynamic_cast<TPropertySymbol*>(record->Members().FindLocal(name))) {
        if (!MemberVisible(*property))
            Msgs().AddSyntaxError(namePos, MemberNotVisibleMsg, {name});
        return UseRecordProperty(*property, std::move(node), isWrite, namePos);
    }
    auto* field = dynamic_cast<TFieldSymbol*>(record->Members().FindLocal(name));
    if (field == nullptr)
        AbortWithSyntaxError(namePos, NoMemberNamedMsg, {name});
    if (!MemberVisible(*field))
        Msgs().AddSyntaxError(namePos, MemberNotVisibleMsg, {name});
    // A call returning a record gets a storage address, so the field can be read at an offset in
    // it.
    if (auto* call = dynamic_cast<TFuncExprBase*>(node.get());
        call != nullptr && call->ResultAddr() < 0)
        call->SetResultAddr(*FProg);
    auto* data = dynamic_cast<TDataExpr*>(node.get());
    if (data == nullptr)
        AbortWithSyntaxError(pos, NoMemberExpectedMsg);
    node.release();
    // Field access is an offset into the record's storage, folded so constant records give
    // constant fields.
    return Fold(std::make_unique<TRecordExpr>(namePos, std::unique_ptr<TDataExpr>(data),
                                              field->Typ(), field->Offset()),
                namePos);
}

// record-type "." name: a class method of the record, called without one,
// or a property whose accessors are class methods.
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadRecordClassMember(TRecordSymbol& record,
                                                               bool isWrite)
{
    FTok->Discard(); // "."
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    // Any kind of member is found here; the checks below narrow it down.
    TSymbol* member = record.Members().FindLocal(name);
    if (member == nullptr)
        AbortWithSyntaxError(namePos, NoMemberNamedMsg, {name});
    if (auto* property = dynamic_cast<TPropertySymbol*>(member)) {
        if (!MemberVisible(*property))
            Msgs().AddSyntaxError(namePos, MemberNotVisibleMsg, {name});
        // Counts as a store only when ":=" follows in a write context; otherwise the read accessor
        // applies.
        const bool store = isWrite && FTok->IsToken(ttASSIGN);
        TSymbol* accessor = store ? property->WriteSym() : property->ReadSym();
        // A field accessor needs an instance, and there is none when the record type itself is
        // named.
        if (dynamic_cast<TFieldSymbol*>(accessor) != nullptr)
            AbortWithSyntaxError(namePos, ObjectFieldNeedsReferenceMsg);
        // An instance-method accessor is rejected for the same reason.
        if (auto* m = dynamic_cast<TMethodSymbol*>(accessor); m != nullptr && !m->IsClassMethod())
            AbortWithSyntaxError(namePos, store ? WriteAccessStaticMsg : ReadAccessStaticMsg);
        // Passed without Self, since a class accessor takes none.
        return UseRecordProperty(*property, nullptr, isWrite, namePos);
    }
    auto* method = dynamic_cast<TMethodSymbol*>(member);
    // Fields and instance methods need a value of the record.
    if (method == nullptr || !method->IsClassMethod())
        AbortWithSyntaxError(namePos, ClassMethodExpectedMsg);
    if (!MemberVisible(*method))
        Msgs().AddSyntaxError(namePos, MemberNotVisibleMsg, {name});
    return BuildRecordMethodCall(*method, nullptr, namePos);
}

// array-method -> name [ "(" arguments ")" ]
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadArrayMethod(std::unique_ptr<TTypedExpr> node,
                                                          const std::u16string& name,
                                                          const TScriptPos& pos)
{
    const TArrayMethodInfo* info = nullptr;
    for (const TArrayMethodInfo& m : ArrayMethods)
        if (FastSameText(m.Name, name))
            info = &m;
    if (info == nullptr)
        AbortWithSyntaxError(pos, UnknownNameMsg, {name});
    // The static cast holds because ReadRecordMember calls this only after checking that the type
    // is an array.
    auto* array = static_cast<TArraySymbol*>(UnAliased(node->Typ()));
    TTypeSymbol* element = array->Typ();
    // For these methods the first argument is an element value, not an integer.
    const bool valueFirst = info->Name == u"add" || info->Name == u"push"
                            || info->Name == u"indexof";

    std::vector<std::unique_ptr<TTypedExpr>> args;
    std::vector<TScriptPos> positions;
    // Parentheses are optional, and "()" gives no arguments; both leave args empty.
    if (FTok->Accept(ttBLEFT) && !FTok->Accept(ttBRIGHT)) {
        do {
            positions.push_back(NextTokenPos());
            // The value argument is the first one for add, push and indexof, and the second for
            // insert; the others are parsed as Integer.
            const bool isValue = (valueFirst && args.empty())
                                 || (info->Name == u"insert" && args.size() == 1);
            args.push_back(isValue ? DynamicArrayOfConstant(ParseExpression(element), element)
                                   : ParseExpression(FProg->TypInteger()));
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttBRIGHT))
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    }
    // Counted after parsing, so later errors can tell whether the checks below failed.
    const int messagesBefore = Msgs().Count();
    const bool dynamic = dynamic_cast<TDynamicArraySymbol*>(array) != nullptr;
    if (info->DynamicOnly && !dynamic)
        Msgs().AddSyntaxError(pos, ArrayMethodRestrictedMsg, {name});
    const auto count = static_cast<int>(args.size());
    if (count < info->MinArgs || count > info->MaxArgs) {
        // The message depends on the table row: none allowed, too many, or too few.
        Msgs().AddSyntaxError(HotPos(), info->MaxArgs == 0   ? NoArgumentsExpectedMsg
                                        : count > info->MaxArgs ? TooManyArgumentsMsg
                                                                : MoreArgumentsMsg);
        // Dropping the arguments makes the call count as broken below.
        args.clear();
    }
    // Index, count and length arguments are integers; the value is the
    // element's.
    for (size_t i = 0; i < args.size(); ++i) {
        const bool isValue =
            (valueFirst && i == 0) || (info->Name == u"insert" && i == 1);
        if (!isValue) {
            if (!IsOfBaseType(args[i]->Typ(), FProg->TypInteger()))
                Msgs().AddSyntaxError(positions[i], IntegerExpressionExpectedMsg);
            continue;
        }
        // Single-slot elements are converted like an assignment, such as integer to float.
        if (element != nullptr && element->Size() == 1)
            args[i] = ConvertArgument(std::move(args[i]), element);
        // Larger elements must be compatible and come from storage, so that they can be copied.
        if (element == nullptr || !element->IsCompatible(args[i]->Typ())
            || (element->Size() > 1 && dynamic_cast<TDataExpr*>(args[i].get()) == nullptr))
            Msgs().AddSyntaxError(positions[i], IncompatibleParamTypesMsg,
                                  {TSymbol::DisplayNameOf(element),
                                   TSymbol::DisplayNameOf(args[i]->Typ())});
    }

    const std::u16string_view m = info->Name;
    // Bounds and length need no arguments and are handled before the error checks.
    if (m == u"low" || m == u"high" || m == u"length") {
        auto bound = ArrayBound(m == u"low" ? 0 : m == u"high" ? 1 : 2, node);
        // A null result from ArrayBound (a type reference to a dynamic or open array) becomes 0.
        return bound ? std::move(bound) : MakeConstant(FProg->TypInteger(), Variant(int64_t{0}));
    }
    // Broken means a check above reported something, or required arguments are missing.
    const bool broken = Msgs().Count() != messagesBefore || args.size() < size_t(info->MinArgs);
    if (broken && (m == u"copy" || m == u"indexof")) {
        // A substitute of the right type keeps the expression going.
        if (m == u"copy")
            return node;
        // A broken indexof yields -1, the Integer that indexof gives for "not found".
        return MakeConstant(FProg->TypInteger(), Variant(int64_t{-1}));
    }
    if (broken)
        return std::make_unique<TArrayReverseExpr>(pos, std::move(node));
    // Missing optional arguments come through as null pointers, for example the count of delete.
    const auto arg = [&](size_t i) {
        return i < args.size() ? std::move(args[i]) : std::unique_ptr<TTypedExpr>();
    };
    if (m == u"add" || m == u"push")
        return std::make_unique<TArrayAddExpr>(pos, std::move(node), arg(0));
    if (m == u"setlength")
        return std::make_unique<TArraySetLengthExpr>(pos, std::move(node), arg(0));
    // clear is setlength with a constant 0.
    if (m == u"clear")
        return std::make_unique<TArraySetLengthExpr>(
            pos, std::move(node), MakeConstant(FProg->TypInteger(), Variant(int64_t{0})));
    if (m == u"delete")
        return std::make_unique<TArrayDeleteExpr>(pos, std::move(node), arg(0), arg(1));
    if (m == u"insert")
        return std::make_unique<TArrayInsertExpr>(pos, std::move(node), arg(0), arg(1));
    if (m == u"swap")
        return std::make_unique<TArraySwapExpr>(pos, std::move(node), arg(0), arg(1));
    if (m == u"reverse")
        return std::make_unique<TArrayReverseExpr>(pos, std::move(node));
    if (m == u"copy")
        return std::make_unique<TArrayCopyExpr>(pos, std::move(node), arg(0), arg(1));
    // The only name left in the table is indexof.
    return std::make_unique<TArrayIndexOfExpr>(FProg->TypInteger(), pos, std::move(node), arg(0),
                                               arg(1));
}

// kind 0 is Low, 1 is High and 2 is Length. arg is moved from only when a run-time node is built;
// on a null return the caller still owns it.
std::unique_ptr<TTypedExpr> TtvsCompiler::ArrayBound(int kind, std::unique_ptr<TTypedExpr>& arg)
{
    auto* array = dynamic_cast<TArraySymbol*>(UnAliased(arg->Typ()));
    if (array == nullptr)
        return nullptr;
    const bool isTypeRef = dynamic_cast<TTypeReferenceExpr*>(arg.get()) != nullptr;
    TTypeSymbol* integer = FProg->TypInteger();
    // An open array starts at 0, and its High is its length with an offset of -1.
    if (auto* open = dynamic_cast<TOpenArraySymbol*>(array)) {
        (void)open;
        if (kind == 0)
            return MakeConstant(integer, Variant(int64_t{0}));
        // A type reference to an open array has no length at compile time.
        if (isTypeRef)
            return nullptr;
        return std::make_unique<TOpenArrayLengthExpr>(*FProg, std::move(arg), kind == 1 ? -1 : 0);
    }
    if (auto* fixed = dynamic_cast<TStaticArraySymbol*>(array)) {
        // Low and High of an array indexed by an enumeration are of it.
        TTypeSymbol* indexType = fixed->IndexType();
        // For array[2..5], Low is 2 and High is 5, typed by the index type, so that Low of an
        // enumeration-indexed array is an enumeration value.
        if (kind == 0)
            return MakeConstant(indexType, Variant(int64_t{fixed->LowBound()}));
        if (kind == 1)
            return MakeConstant(indexType, Variant(int64_t{fixed->HighBound()}));
        // The length is always an Integer, whatever the index type.
        return MakeConstant(integer, Variant(int64_t{fixed->ElementCount()}));
    }
    // Dynamic arrays start at 0, and their High is length minus one at run time.
    if (kind == 0)
        return MakeConstant(integer, Variant(int64_t{0}));
    if (isTypeRef)
        return nullptr;
    return std::make_unique<TArrayLengthExpr>(*FProg, std::move(arg), kind == 1 ? -1 : 0);
}

// A static array of single-slot elements passed to an open-array parameter is wrapped with its
// element count. Any other argument comes back unchanged.
std::unique_ptr<TTypedExpr> TtvsCompiler::OpenArrayArgument(std::unique_ptr<TTypedExpr> arg,
                                                            TTypeSymbol* paramType)
{
    auto* open = dynamic_cast<TOpenArraySymbol*>(UnAliased(paramType));
    // Nothing to do when the parameter is not an open array, or the argument already is one.
    if (open == nullptr || dynamic_cast<TOpenArraySymbol*>(UnAliased(arg->Typ())) != nullptr)
        return arg;
    auto* fixed = dynamic_cast<TStaticArraySymbol*>(UnAliased(arg->Typ()));
    auto* data = dynamic_cast<TDataExpr*>(arg.get());
    // Only one-slot elements in storage are wrapped; records or nested arrays stay as they are.
    if (fixed == nullptr || data == nullptr || fixed->Typ() == nullptr || fixed->Typ()->Size() != 1)
        return arg;
    const int32_t count = fixed->ElementCount();
    arg.release();
    return std::make_unique<TOpenArrayArgExpr>(paramType, std::unique_ptr<TDataExpr>(data), count);
}

void TtvsCompiler::ReadRecordMethod(TRecordSymbol& record, TTokenType kindToken,
                                    uint8_t visibilityValue, bool isClassMethod)
{
    // Converts the byte that ReadRecordType passed back into a visibility.
    const auto visibility = static_cast<TClassVisibility>(visibilityValue);
    const TScriptPos namePos = NextTokenPos();
    if (!FTok->IsName())
        AbortWithSyntaxError(namePos, NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    FTok->Discard();
    // A name clash is reported, but the method is still added so that its body can be read.
    if (record.Members().FindLocal(name) != nullptr)
        Msgs().AddSyntaxError(namePos, NameExistsMsg, {name});
    const TRoutineKind kind = RoutineKindOfToken(kindToken);
    auto* method = new TSourceMethodSymbol(name, kind, &record, visibility, isClassMethod,
                                           FMainProg->NextStackLevel(FProg->Level()));
    record.AddMethod(method);
    method->SetDeclarationPosition(namePos);
    ParseParameters(*method);
    ParseResultType(*method);
    // Marked as forwarded until ReadMethodImplementation matches a body to it.
    method->SetForwardedPos(namePos);
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
}

TFuncSymbol* TtvsCompiler::ReadMethodImplementation(TRecordSymbol& record, TTokenType kindToken,
                                                    const TScriptPos& namePos, bool classMethod)
{
    FTok->Discard(); // "."
    const TScriptPos memberPos = NextTokenPos();
    if (!FTok->IsName())
        AbortWithSyntaxError(memberPos, NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    FTok->Discard();
    // Only methods declared in the record body can be implemented; any other name aborts.
    auto* method = dynamic_cast<TSourceMethodSymbol*>(record.Members().FindLocal(name));
    if (method == nullptr)
        AbortWithSyntaxError(memberPos, NoMemberNamedMsg, {name});
    (void)namePos;
    (void)kindToken;
    // The header is read again and must say what the declaration said;
    // Self is the declaration's own first parameter.
    TSourceFuncSymbol header(name, method->Kind(), -1);
    ParseParameters(header);
    ParseResultType(header);
    const TParamsSymbolTable& declared = method->Params();
    // The declaration's parameters include Self first when it has one; the implementation header
    // does not, so it is skipped.
    const int skip = method->SelfSym() != nullptr ? 1 : 0;
    // Result types must be the same symbol, not merely compatible.
    if (header.Typ() != method->Typ()) {
        Msgs().AddSyntaxError(memberPos, ResultTypeShouldBeMsg, {TSymbol::DisplayNameOf(method->Typ())});
    } else if (header.Params().Count() != declared.Count() - skip) {
        Msgs().AddSyntaxError(memberPos, ExpectedParamsMsg,
                              {declared.Count() - skip, header.Params().Count()});
    } else {
        for (int i = 0; i < header.Params().Count(); ++i) {
            TTypeSymbol* want = declared.Param(i + skip)->Typ();
            TTypeSymbol* got = header.Params().Param(i)->Typ();
            // Each parameter must have a type compatible with the declared one; the reported index
            // counts from 0.
            if (want == nullptr || got == nullptr || !want->IsCompatible(got))
                Msgs().AddSyntaxError(memberPos, ParamTypeExpectedMsg,
                                      {i, TSymbol::DisplayNameOf(want), TSymbol::DisplayNameOf(got)});
        }
    }
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    // "class" must appear on both the declaration and the implementation, or on neither.
    if (method->IsClassMethod() != classMethod)
        Msgs().AddSyntaxError(memberPos,
                              classMethod ? DeclarationNotClassMsg : DeclarationStartClassMsg);
    // No longer forwarded: the body that follows belongs to this declaration.
    method->ClearIsForwarded();
    method->SetSourcePosition(memberPos);
    return method;
}

std::unique_ptr<TTypedExpr> TtvsCompiler::BuildRecordMethodCall(TFuncSymbol& method,
                                                                std::unique_ptr<TTypedExpr> self,
                                                                const TScriptPos& pos)
{
    TCallArgs args;
    // Self goes first when the method takes it; a class method gets none.
    if (static_cast<TMethodSymbol&>(method).SelfSym() != nullptr) {
        args.Exprs.push_back(std::move(self));
        args.Positions.push_back(pos);
    }
    ParseArguments(method, args);
    CheckArguments(method, args, pos);
    // The call is made runnable only when no error has been reported so far in the compilation.
    const bool runnable = !Msgs().HasErrors();
    return Fold(MakeCall(method, nullptr, std::move(args), pos, runnable), pos);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::UseRecordProperty(TPropertySymbol& property,
                                                            std::unique_ptr<TTypedExpr> self,
                                                            bool isWrite, const TScriptPos& pos)
{
    // A field accessor reads or writes the record's storage directly at the field's offset.
    const auto onField = [&](TFieldSymbol& field) -> std::unique_ptr<TTypedExpr> {
        if (auto* call = dynamic_cast<TFuncExprBase*>(self.get());
            call != nullptr && call->ResultAddr() < 0)
            call->SetResultAddr(*FProg);
        auto* data = dynamic_cast<TDataExpr*>(self.get());
        if (data == nullptr)
            AbortWithSyntaxError(pos, NoMemberExpectedMsg);
        self.release();
        return std::make_unique<TRecordExpr>(pos, std::unique_ptr<TDataExpr>(data), field.Typ(),
                                             field.Offset());
    };
    // The accessor method gets Self (unless it is a class method), the
    // indices in «[...]», the property's index value, and a writer the value.
    TCallArgs args;
    // Accessor arguments are ordered as Self, the bracket indices, the index value, then the
    // written value; Self is inserted at the front last.
    const auto callAccessor = [&](TSymbol& accessor) -> std::unique_ptr<TTypedExpr> {
        auto& method = static_cast<TMethodSymbol&>(accessor);
        if (method.SelfSym() != nullptr) {
            args.Exprs.insert(args.Exprs.begin(), std::move(self));
            args.Positions.insert(args.Positions.begin(), pos);
        }
        CheckArguments(method, args, pos);
        return Fold(MakeCall(method, nullptr, std::move(args), pos, !Msgs().HasErrors()), pos);
    };
    // Indexed properties need their indices in square brackets.
    if (property.HasArrayIndices()) {
        if (!FTok->Accept(ttALEFT))
            AbortWithSyntaxError(HotPos(), OpenParenExpectedMsg);
        do {
            args.Positions.push_back(NextTokenPos());
            args.Exprs.push_back(ParseExpression(nullptr));
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttARIGHT))
            AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
    }
    if (property.IndexSym() != nullptr) {
        args.Positions.push_back(pos);
        // A property with an index passes the first entry of its index value as a constant.
        args.Exprs.push_back(MakeConstant(property.IndexSym(), property.IndexValue()[0]));
    }
    // Operators such as += cannot be applied to a property and abort.
    if (isWrite && FTok->IsAnyToken({ttPLUS_ASSIGN, ttMINUS_ASSIGN, ttTIMES_ASSIGN,
                                     ttDIVIDE_ASSIGN}) != ttNone)
        AbortWithSyntaxError(HotPos(), CombinedAssignPropertyMsg);
    if (isWrite && FTok->IsToken(ttASSIGN)) {
        TSymbol* writer = property.WriteSym();
        if (writer == nullptr)
            AbortWithSyntaxError(HotPos(), CantSetReadOnlyMsg);
        // With a field writer, the field expression is returned, and the ":=" is left for the
        // statement reader.
        if (auto* field = dynamic_cast<TFieldSymbol*>(writer))
            return onField(*field);
        // The statement reader sees a call: the value is its argument.
        FTok->Discard();
        const TScriptPos valuePos = NextTokenPos();
        args.Exprs.push_back(ParseExpression(property.Typ()));
        args.Positions.push_back(valuePos);
        return callAccessor(*writer);
    }
    TSymbol* reader = property.ReadSym();
    // A property with no reader cannot be read.
    if (reader == nullptr)
        AbortWithSyntaxError(pos, CantReadWriteOnlyMsg);
    if (auto* field = dynamic_cast<TFieldSymbol*>(reader))
        return onField(*field);
    return callAccessor(*reader);
}

TDataSymbol* TtvsCompiler::HiddenVariable(TTypeSymbol* typ)
{
    // "$" cannot start a script name: no declaration meets these.
    auto* var = new TDataSymbol(u"$" + IntegerText(++FHiddenCount), typ);
    // Each call adds another hidden variable, numbered with a counter that increases, so the names
    // are unique.
    FTable->AddSymbol(var);
    // The variable is initialized at the current position, so it holds a defined value before the
    // loop.
    AddInitialization(var, HotPos());
    return var;
}

// for-in over an array (each element in turn) or an enumeration type (each
// declared element, in the order of their values).
std::unique_ptr<TNoResultExpr> TtvsCompiler::ReadForInValues(const TScriptPos& pos,
                                                             std::unique_ptr<TTypedExpr> varExpr,
                                                             const TScriptPos& varPos,
                                                             std::unique_ptr<TTypedExpr> value,
                                                             const TScriptPos& valuePos)
{
    // "for x in TEnum" arrives as a type reference and is replaced by a constant array of its
    // values.
    if (auto* ref = dynamic_cast<TTypeReferenceExpr*>(value.get())) {
        // The declared elements become a constant list of their values.
        std::vector<int64_t> values;
        auto* enumeration = dynamic_cast<TEnumerationSymbol*>(UnAliased(ref->Typ()));
        TTypeSymbol* elementType = ref->Typ();
        if (enumeration == nullptr) {
            Msgs().AddSyntaxError(valuePos, EnumerationExpectedMsg);
            // A type that is not an enumeration is reported, and two values, 0 and 1, are iterated
            // so the body is still compiled.
            values = {0, 1};
            elementType = varExpr->Typ();
        } else {
            for (int i = 0; i < enumeration->Elements().Count(); ++i)
                values.push_back(
                    static_cast<TElementSymbol*>(enumeration->Elements().Symbols(i))->Value());
            // Sorted and deduplicated, so that elements sharing a value are visited once. For
            // (a=2, b=0, c=2), the loop sees 0 then 2.
            std::stable_sort(values.begin(), values.end());
            values.erase(std::unique(values.begin(), values.end()), values.end());
        }
        TTypeSymbol* varType = varExpr->Typ();
        // An incompatible loop variable is reported, and the list takes the variable's type.
        if (varType == nullptr || !varType->IsCompatible(elementType)) {
            Msgs().AddSyntaxError(varPos, IncompatibleOperandsMsg);
            elementType = varType;
        }
        // The list is indexed 0 to count-1; with no values, that gives bounds 0..-1.
        auto* listType = new TStaticArraySymbol(u"", elementType, FProg->TypInteger(), 0,
                                                static_cast<int64_t>(values.size()) - 1);
        AdoptType(listType);
        TData data;
        for (int64_t v : values)
            data.push_back(Variant(v));
        value = std::make_unique<TConstExpr>(listType, data, 0);
    }

    auto* array = dynamic_cast<TArraySymbol*>(UnAliased(value->Typ()));
    if (array == nullptr)
        AbortWithSyntaxError(valuePos, ArrayExpectedMsg);
    TTypeSymbol* element = array->Typ();

    // The array is read through a variable, so that its bounds and its
    // elements can be asked for as often as the loop needs.
    std::unique_ptr<TNoResultExpr> setup;
    TDataSymbol* arrayVar = nullptr;
    // A plain variable is read directly, with no copy made.
    if (auto* var = dynamic_cast<TVarExpr*>(value.get()); var != nullptr && var->DataSym() != nullptr)
        arrayVar = var->DataSym();
    // Any other expression is evaluated once into a hidden variable before the loop.
    if (arrayVar == nullptr) {
        arrayVar = HiddenVariable(value->Typ());
        setup = BuildAssignment(valuePos, ttASSIGN, std::move(value), MakeVarExpr(arrayVar));
    }
    // The hidden counter goes through the array's index range.
    TDataSymbol* index = HiddenVariable(FProg->TypInteger());

    std::unique_ptr<TTypedExpr> from;
    std::unique_ptr<TTypedExpr> to;
    std::unique_ptr<TTypedExpr> item;
    // A static array runs between its constant bounds; open and dynamic arrays run from 0 to
    // length minus one.
    if (auto* fixed = dynamic_cast<TStaticArraySymbol*>(array);
        fixed != nullptr && dynamic_cast<TOpenArraySymbol*>(array) == nullptr) {
        from = MakeConstant(FProg->TypInteger(), Variant(int64_t{fixed->LowBound()}));
        to = MakeConstant(FProg->TypInteger(), Variant(int64_t{fixed->HighBound()}));
        item = std::make_unique<TStaticArrayExpr>(valuePos, MakeVarExpr(arrayVar),
                                                  MakeVarExpr(index), element, fixed->LowBound(),
                                                  fixed->ElementCount());
    } else if (dynamic_cast<TOpenArraySymbol*>(array) != nullptr) {
        from = MakeConstant(FProg->TypInteger(), Variant(int64_t{0}));
        to = std::make_unique<TOpenArrayLengthExpr>(*FProg, MakeVarExpr(arrayVar), -1);
        item = std::make_unique<TOpenArrayExpr>(valuePos, MakeVarExpr(arrayVar), MakeVarExpr(index),
                                                element);
    } else {
        from = MakeConstant(FProg->TypInteger(), Variant(int64_t{0}));
        to = std::make_unique<TArrayLengthExpr>(*FProg, MakeVarExpr(arrayVar), -1);
        item = std::make_unique<TDynamicArrayExpr>(valuePos, MakeVarExpr(arrayVar),
                                                   MakeVarExpr(index), element);
    }
    // The optional step and the body are read after the bounds are known, in source order.
    std::unique_ptr<TTypedExpr> step = ReadForStep();
    auto body = ReadForBody(pos, nullptr);
    auto round = std::make_unique<TBlockExprNoTable>(pos);
    // Each round first copies the current element into the loop variable, then runs the body.
    round->AddStatement(BuildAssignment(varPos, ttASSIGN, std::move(item), std::move(varExpr)));
    round->AddStatement(std::move(body));

    auto counter = MakeVarExpr(index);
    // The counter is an Integer variable, which the for nodes take as an integer variable
    // expression.
    std::unique_ptr<TIntVarExpr> loopVar(static_cast<TIntVarExpr*>(counter.release()));
    std::unique_ptr<TNoResultExpr> loop;
    if (step)
        loop = std::make_unique<TForUpwardStepExpr>(pos, std::move(loopVar), std::move(from),
                                                    std::move(to), std::move(step),
                                                    std::move(round));
    else
        loop = std::make_unique<TForUpwardExpr>(pos, std::move(loopVar), std::move(from),
                                                std::move(to), std::move(round));
    // Folded as a statement, so constant parts reduce.
    loop = FoldStatement(std::move(loop));
    if (!setup)
        return loop;
    // The copy of the array must run before the loop starts, so both go into one block.
    auto block = std::make_unique<TBlockExprNoTable>(pos);
    block->AddStatement(std::move(setup));
    block->AddStatement(std::move(loop));
    return block;
}
