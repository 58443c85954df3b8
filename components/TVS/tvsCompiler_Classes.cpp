// Classes and interfaces: their declarations with every member (fields,
// methods and their directives, properties, class variables, constants and
// operators), method implementations, and the expressions that reach
// members: implicit Self, member chains, inherited, properties, type tests,
// casts and comparisons of references.
#include <algorithm>
#include <memory>

#include "tvsComp.h"
#include "tvsCompiler.h"
#include "tvsCompilerHelpers.h"
#include "tvsCompilerMessages.h"
#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsExprs_Calls.h"
#include "tvsMethodCallFactory.h"
#include "tvsObjectExprs.h"
#include "tvsSymbols.h"
#include "tvsUnitSymbols.h"

namespace {

using enum TTokenType;

// Aliases are resolved first, so an alias of a class counts as that class. Any other type,
// including a metaclass or an interface, gives null.
TClassSymbol* ClassTypeOf(const TTypeSymbol* typ)
{
    return dynamic_cast<TClassSymbol*>(UnAliased(typ));
}

// For a "class of" type, returns the class it refers to after resolving aliases. Any other type
// gives null.
TClassSymbol* MetaClassOf(const TTypeSymbol* typ)
{
    auto* meta = dynamic_cast<TClassOfSymbol*>(UnAliased(typ));
    return meta != nullptr ? meta->ClassSymbol() : nullptr;
}

// Resolves aliases, then gives the interface symbol, or null when the type is not an interface.
TInterfaceSymbol* InterfaceTypeOf(const TTypeSymbol* typ)
{
    return dynamic_cast<TInterfaceSymbol*>(UnAliased(typ));
}

// Maps each of the five member kinds (field, method, property, class var, class const) to the
// structured type that declares it. Every other symbol, such as a local variable, gives null, and
// callers read null as "not a member".
TStructuredTypeSymbol* OwnerOf(const TSymbol* member)
{
    if (auto* field = dynamic_cast<const TFieldSymbol*>(member))
        return field->StructSymbol();
    if (auto* method = dynamic_cast<const TMethodSymbol*>(member))
        return method->StructSymbol();
    if (auto* prop = dynamic_cast<const TPropertySymbol*>(member))
        return prop->OwnerSymbol();
    if (auto* var = dynamic_cast<const TClassVarSymbol*>(member))
        return var->OwnerSymbol();
    if (auto* constant = dynamic_cast<const TClassConstSymbol*>(member))
        return constant->OwnerSymbol();
    return nullptr;
}

// Uses the same five member kinds as OwnerOf. Any other symbol counts as public, so MemberVisible
// always accepts it.
TClassVisibility VisibilityOf(const TSymbol* member)
{
    if (auto* field = dynamic_cast<const TFieldSymbol*>(member))
        return field->Visibility();
    if (auto* method = dynamic_cast<const TMethodSymbol*>(member))
        return method->Visibility();
    if (auto* prop = dynamic_cast<const TPropertySymbol*>(member))
        return prop->Visibility();
    if (auto* var = dynamic_cast<const TClassVarSymbol*>(member))
        return var->Visibility();
    if (auto* constant = dynamic_cast<const TClassConstSymbol*>(member))
        return constant->Visibility();
    return TClassVisibility::cvPublic;
}

// Same parameter count, names and compatible types.
bool SameParameters(const TFuncSymbol& a, const TFuncSymbol& b)
{
    const TParamsSymbolTable& pa = a.Params();
    const TParamsSymbolTable& pb = b.Params();
    // A differing count ends the check before any index is read, so the loop below can index both
    // tables with the same i.
    if (pa.Count() != pb.Count())
        return false;
    for (int i = 0; i < pa.Count(); ++i) {
        TParamSymbol* x = pa.Param(i);
        TParamSymbol* y = pb.Param(i);
        // A missing type on either side fails the match. Compatibility is tested from a's
        // parameter towards b's. Names go through FastSameText, so a renamed parameter also fails.
        if (x->Typ() == nullptr || y->Typ() == nullptr || !x->Typ()->IsCompatible(y->Typ())
            || !FastSameText(x->Name(), y->Name()))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Declarations

// class -> "class" [static] [abstract | sealed] [external] ["(" ancestors ")"] [members "end"]
TTypeSymbol* TtvsCompiler::ReadClassType(const std::u16string& name, const TScriptPos& pos)
{
    TClassSymbol* cls = nullptr;
    // Only the local table is searched, so a class of the same name in an outer scope is shadowed
    // rather than reported.
    TSymbol* existing = name.empty() ? nullptr : FTable->FindLocal(name);
    bool anonymous = name.empty();
    // Three cases follow: a forward declaration completed here, a second forward declaration, or a
    // name that is already taken.
    if (existing != nullptr) {
        auto* forwarded = dynamic_cast<TClassSymbol*>(existing);
        // A forwarded class is completed only when something other than ";" follows, meaning a
        // body or an ancestor list.
        if (forwarded != nullptr && forwarded->IsForwarded() && !FTok->IsToken(ttSEMI)) {
            cls = forwarded;
        } else if (forwarded != nullptr && forwarded->IsForwarded()) {
            // A repeated forward declaration is reported, but the same symbol is kept. The ";"
            // branch below then returns it unchanged.
            Msgs().AddSyntaxError(pos, ClassForwardAgainMsg, {name});
            cls = forwarded;
        } else {
            // A complete class of this name, or a non-class symbol, is reported. Reading then goes
            // on as an anonymous class, so the rest of the declaration is still parsed and
            // checked.
            Msgs().AddSyntaxError(pos, forwarded != nullptr ? ClassAlreadyDefinedMsg : NameExistsMsg,
                                  {name});
            anonymous = true;
        }
    }
    // A stand-in for a name in use goes to the caller's table once read.
    TAdoptUnlessReturned standIn{*this, nullptr};
    if (cls == nullptr) {
        // The declaration adds a stand-in (the class of a name in use) to
        // the table; it is nameless, so nothing finds it.
        cls = new TClassSymbol(anonymous ? std::u16string() : name);
        // Only a named class joins the table. An anonymous one is held by standIn, and each path
        // that returns cls clears standIn.Typ first.
        if (!anonymous)
            FTable->AddSymbol(cls);
        else
            standIn.Typ = cls;
        // "class Name;" is a forward declaration. The position is recorded and the symbol is
        // returned with no ancestors or members.
        if (FTok->IsToken(ttSEMI)) {
            cls->SetForwardedPos(pos);
            standIn.Typ = nullptr;
            return cls;
        }
    } else if (FTok->IsToken(ttSEMI)) {
        return cls;
    }
    // From here on the class has a body or an ancestor list, so it no longer counts as forwarded,
    // for example to the ancestor check below.
    cls->ClearIsForwarded();
    if (FTok->Accept(ttSTATIC))
        cls->SetIsStatic(true);
    // Abstract and sealed exclude each other: sealed is only accepted when abstract was not given.
    if (FTok->Accept(ttABSTRACT))
        cls->SetIsExplicitAbstract(true);
    else if (FTok->Accept(ttSEALED))
        cls->SetIsSealed(true);
    if (FTok->Accept(ttEXTERNAL))
        cls->SetIsExternal(true);

    // With no ancestor list, or when the first name fails, the ancestor stays the system's root
    // object class.
    auto* object = static_cast<TClassSymbol*>(FConfig->SystemTable().TypObject());
    TClassSymbol* ancestor = object;
    std::vector<std::pair<TInterfaceSymbol*, TScriptPos>> interfaces;
    // The first name may be the ancestor class or an interface. Every later name must be an
    // interface. For example, "(TBase, IA, IB)" gives the ancestor TBase and the interfaces IA and
    // IB.
    if (FTok->Accept(ttBLEFT)) {
        bool first = true;
        do {
            if (!FTok->IsName())
                AbortWithSyntaxError(HotPos(), NameExpectedMsg);
            const std::u16string ancestorName = FTok->CurrentToken().Text;
            const TScriptPos ancestorPos = HotPos();
            FTok->Discard();
            TSymbol* sym = FTable->FindSymbol(ancestorName, TClassVisibility::cvPrivate);
            auto* intf = dynamic_cast<TInterfaceSymbol*>(sym);
            if (first && intf == nullptr) {
                auto* parent = dynamic_cast<TClassSymbol*>(sym);
                if (parent == nullptr) {
                    Msgs().AddSyntaxError(ancestorPos, NotAClassMsg, {ancestorName});
                } else if (parent->IsForwarded() || parent == cls) {
                    Msgs().AddSyntaxError(ancestorPos, ClassNotCompleteMsg, {ancestorName});
                } else {
                    // A sealed ancestor is reported but still adopted, so member lookups in the
                    // body keep working.
                    if (parent->IsSealed())
                        Msgs().AddSyntaxError(ancestorPos, ClassSealedMsg, {ancestorName});
                    ancestor = parent;
                }
            } else if (intf == nullptr) {
                Msgs().AddSyntaxError(ancestorPos, NotAnInterfaceMsg, {ancestorName});
            } else if (std::any_of(interfaces.begin(), interfaces.end(),
                                   [intf](const auto& i) { return i.first == intf; })) {
                Msgs().AddSyntaxError(ancestorPos, InterfaceImplementedMsg, {ancestorName});
            } else {
                interfaces.emplace_back(intf, ancestorPos);
            }
            first = false;
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttBRIGHT))
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    }
    // A static class may descend only from the root object or from another static class.
    if (cls->IsStatic() && ancestor != object && !ancestor->IsStatic())
        Msgs().AddSyntaxError(pos, ClassNotStaticMsg, {ancestor->Name()});
    // The root object class never inherits from itself when it is declared through this path.
    if (cls != object)
        cls->InheritFrom(ancestor);

    // With ";" right after the header, as in "class(TBase);", the class has no members and no
    // "end".
    if (!FTok->IsToken(ttSEMI))
        ReadClassMembers(*cls);

    // Interfaces are attached only after the members are read, so AddInterface can match their
    // methods against this class's methods. The name of the first missing method goes into the
    // message, or an empty string if none is given.
    for (const auto& [intf, intfPos] : interfaces) {
        TMethodSymbol* missing = nullptr;
        if (!cls->AddInterface(intf, TClassVisibility::cvPrivate, &missing))
            Msgs().AddSyntaxError(intfPos, MissingInterfaceMethodMsg,
                                  {missing != nullptr ? missing->Name() : u"", intf->Name()});
    }
    cls->AddOverriddenInterfaces();
    // A non-empty SizeError text from the class symbol is reported at the declaration's position.
    if (!cls->SizeError().empty())
        Msgs().AddSyntaxError(pos, cls->SizeError());
    // Any completed class declaration makes sure the single destructor-call expression exists.
    EnsureDestructorCall();
    standIn.Typ = nullptr;
    return cls;
}

void TtvsCompiler::ReadClassMembers(TClassSymbol& cls)
{
    // Members that come before any visibility keyword are published.
    TClassVisibility visibility = TClassVisibility::cvPublished;
    for (;;) {
        if (FTok->Accept(ttEND))
            return;
        if (!FTok->HasToken())
            AbortWithSyntaxError(HotPos(), EndExpectedMsg);
        const TScriptPos pos = HotPos();
        // IsAnyToken only reports which of these keywords is current. Each branch consumes it with
        // Discard.
        const TTokenType t = FTok->IsAnyToken(
            {ttPRIVATE, ttPROTECTED, ttPUBLIC, ttPUBLISHED, ttCONST, ttPROPERTY, ttFUNCTION,
             ttPROCEDURE, ttCONSTRUCTOR, ttDESTRUCTOR, ttMETHOD, ttCLASS});
        switch (t) {
        case ttPRIVATE:
        case ttPROTECTED:
        case ttPUBLIC:
        case ttPUBLISHED: {
            const std::u16string word = FTok->CurrentToken().Text;
            FTok->Discard();
            const TClassVisibility wanted = t == ttPRIVATE     ? TClassVisibility::cvPrivate
                                            : t == ttPROTECTED ? TClassVisibility::cvProtected
                                            : t == ttPUBLIC    ? TClassVisibility::cvPublic
                                                               : TClassVisibility::cvPublished;
            // Repeating the current visibility is only a hint at the strict level. The keyword is
            // shown uppercased in the message.
            if (wanted == visibility)
                Msgs().AddHint(pos, RedundantVisibilityMsg, {UpperAscii(word)},
                               TtvsHintsLevel::hlStrict);
            visibility = wanted;
            continue;
        }
        case ttCONST:
            FTok->Discard();
            ReadClassConst(cls, visibility);
            continue;
        case ttPROPERTY:
            FTok->Discard();
            ReadProperty(cls, visibility);
            continue;
        case ttFUNCTION:
        case ttPROCEDURE:
        case ttCONSTRUCTOR:
        case ttDESTRUCTOR:
        case ttMETHOD:
            FTok->Discard();
            ParseMethodDeclaration(pos, cls, false, visibility, t);
            continue;
        // "class" prefixes class vars, class consts, class operators and class methods. The
        // keyword after it is required, and it is consumed before dispatch.
        case ttCLASS: {
            FTok->Discard();
            const TTokenType next =
                FTok->IsAnyToken({ttVAR, ttCONST, ttFUNCTION, ttPROCEDURE, ttMETHOD, ttOPERATOR});
            if (next == ttNone)
                AbortWithSyntaxError(HotPos(), ProcedureOrFunctionExpectedMsg);
            FTok->Discard();
            if (next == ttVAR)
                ReadClassVars(cls, visibility);
            else if (next == ttCONST)
                ReadClassConst(cls, visibility);
            else if (next == ttOPERATOR)
                ReadClassOperator(cls);
            else
                ParseMethodDeclaration(pos, cls, true, visibility, next);
            continue;
        }
        // Every other token falls through to the field-group parsing below.
        default:
            break;
        }
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), EndExpectedMsg);
        // field group -> name { "," name } ":" type
        std::vector<std::pair<std::u16string, TScriptPos>> names;
        do {
            if (!FTok->IsName())
                AbortWithSyntaxError(HotPos(), NameExpectedMsg);
            names.emplace_back(FTok->CurrentToken().Text, HotPos());
            FTok->Discard();
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttCOLON))
            AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
        // The group's names share one type, read once. For example, "a, b: Integer" makes two
        // fields of the same type symbol.
        TTypeSymbol* typ = ReadType(TTypeContext::tcVariable);
        for (const auto& [fieldName, fieldPos] : names) {
            // Only clashes with members this class itself declares are reported, so an inherited
            // name may be shadowed. The field is added even after the error.
            if (TSymbol* other = cls.Members().FindSymbol(fieldName, TClassVisibility::cvPrivate);
                other != nullptr && OwnerOf(other) == &cls) {
                const char16_t* msg = dynamic_cast<TFieldSymbol*>(other) != nullptr ? FieldExistsMsg
                                      : dynamic_cast<TPropertySymbol*>(other) != nullptr
                                          ? PropertyExistsMsg
                                          : MethodExistsMsg;
                Msgs().AddSyntaxError(fieldPos, msg, {fieldName});
            }
            cls.AddField(new TFieldSymbol(fieldName, typ, visibility));
        }
        // After a field group, ";" goes on with the next member. "end" in its place closes the
        // member list, so a last field may omit the ";".
        if (!FTok->Accept(ttSEMI)) {
            if (!FTok->Accept(ttEND))
                AbortWithSyntaxError(HotPos(), EndExpectedMsg);
            return;
        }
    }
}

// class-const -> name [":" type] "=" value ";"
void TtvsCompiler::ReadClassConst(TStructuredTypeSymbol& owner, TClassVisibility visibility)
{
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    FTok->Discard();
    TTypeSymbol* typ = nullptr;
    // The type is optional. Without it the constant takes the type of its value expression.
    if (FTok->Accept(ttCOLON))
        typ = ReadType();
    if (!FTok->Accept(ttEQ))
        AbortWithSyntaxError(HotPos(), EqualExpectedMsg);
    const TScriptPos valuePos = NextTokenPos();
    // The declared type, or null, is passed as the expected type. The value is then folded by
    // Optimized before it is tested for constancy.
    auto value = Optimized(ParseExpression(typ), valuePos);
    Variant data;
    // A non-constant value is reported and data stays an empty Variant. The constant is still
    // added, so later references to it resolve.
    if (!value->IsConstant())
        Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
    else
        value->EvalAsVariant(CompileTimeExec(), data);
    auto* constant = new TClassConstSymbol(name, typ != nullptr ? typ : value->Typ(), data);
    constant->SetOwnerSymbol(&owner);
    constant->SetVisibility(visibility);
    // The constant goes straight into the member table with no check for a clash with other
    // members.
    owner.Members().AddSymbol(constant);
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
}

// class-var -> name { "," name } ":" type ";"; each run has its own.
void TtvsCompiler::ReadClassVars(TClassSymbol& cls, TClassVisibility visibility)
{
    std::vector<std::u16string> names;
    do {
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        names.push_back(FTok->CurrentToken().Text);
        FTok->Discard();
    } while (FTok->Accept(ttCOMMA));
    if (!FTok->Accept(ttCOLON))
        AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
    // A single type is read and shared by every name in the list.
    TTypeSymbol* typ = ReadType();
    for (const auto& name : names) {
        auto* var = new TClassVarSymbol(name, typ);
        var->SetOwnerSymbol(&cls);
        var->SetVisibility(visibility);
        // A slot of the main program's frame: every run has its own.
        var->AllocateStackAddr(FMainProg->AddrGenerator());
        // Level 0 ties the address to the main program's frame rather than to any method's frame.
        var->SetLevel(0);
        cls.Members().AddSymbol(var);
    }
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
}

// class-operator -> op type "uses" name ";"
void TtvsCompiler::ReadClassOperator(TClassSymbol& cls)
{
    const TScriptPos opPos = NextTokenPos();
    // Only "in" and the five compound assignments can be bound to a method. Any other token
    // aborts.
    const TTokenType token = FTok->IsAnyToken({ttIN, ttPLUS_ASSIGN, ttMINUS_ASSIGN,
                                               ttTIMES_ASSIGN, ttDIVIDE_ASSIGN, ttCARET_ASSIGN});
    if (token == ttNone)
        AbortWithSyntaxError(opPos, OverloadableOperatorMsg);
    FTok->Discard();
    const TScriptPos typePos = NextTokenPos();
    // The operand type is read in the operand context. It is the right-hand side the operator
    // accepts.
    TTypeSymbol* typ = ReadType(TTypeContext::tcOperand);
    // A second operator for the same token and type is reported, but it is still added below.
    if (cls.FindClassOperatorStrict(token, typ, false) != nullptr)
        Msgs().AddSyntaxError(typePos, ClassOperatorExistsMsg, {TSymbol::DisplayNameOf(typ)});
    if (!FTok->Accept(ttUSES))
        AbortWithSyntaxError(HotPos(), UsesExpectedMsg);
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const TScriptPos namePos = HotPos();
    // The bound method is looked up by name among the class members. A non-method name aborts,
    // because the checks below need its parameters.
    auto* method = dynamic_cast<TMethodSymbol*>(
        cls.Members().FindSymbol(FTok->CurrentToken().Text, TClassVisibility::cvPrivate));
    if (method == nullptr)
        AbortWithSyntaxError(namePos, ProcedureExpectedMsg);
    FTok->Discard();
    // The method must take exactly one parameter. Its type must be the very symbol read above:
    // identity, not compatibility, and the parameter type is not unaliased.
    if (method->Params().Count() != 1)
        AbortWithSyntaxError(namePos, SingleParameterExpectedMsg);
    if (method->Params().Param(0)->Typ() != typ)
        Msgs().AddSyntaxError(namePos, MethodIncompatibleParamTypeMsg, {method->Name()});
    // "in" must yield Boolean after unaliasing. The compound-assignment operators have no
    // result-type check here.
    if (token == ttIN && UnAliased(method->Typ()) != FProg->TypBoolean())
        Msgs().AddSyntaxError(namePos, InvalidResultTypeMsg, {TSymbol::DisplayNameOf(method->Typ())});
    auto* op = new TClassOperatorSymbol(token);
    op->SetTyp(typ);
    op->SetUsesSym(method);
    cls.AddOperator(op);
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
}

// property -> name ["[" params "]"] ":" type [index v] [read n] [write n] ";" [default ";"]
void TtvsCompiler::ReadProperty(TStructuredTypeSymbol& owner, TClassVisibility visibility)
{
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    // A clash is any non-property of this name, or a property this owner already declares. An
    // inherited property of the same name may be redeclared.
    if (TSymbol* other = owner.Members().FindSymbol(name, TClassVisibility::cvPrivate);
        other != nullptr
        && (dynamic_cast<TPropertySymbol*>(other) == nullptr || OwnerOf(other) == &owner)) {
        const char16_t* msg = dynamic_cast<TFieldSymbol*>(other) != nullptr      ? FieldExistsMsg
                              : dynamic_cast<TPropertySymbol*>(other) != nullptr ? PropertyExistsMsg
                                                                                 : MethodExistsMsg;
        Msgs().AddSyntaxError(namePos, msg, {name});
    }
    // Owned here until it joins the type: a failed index or accessor aborts.
    auto owned = std::make_unique<TPropertySymbol>(name, nullptr, visibility);
    TPropertySymbol* prop = owned.get();
    std::vector<TParamSymbol*> indices;
    // Index parameters are in square brackets. An empty "[]" is reported, and parsing goes on to
    // the closing bracket.
    if (FTok->Accept(ttALEFT)) {
        if (FTok->IsToken(ttARIGHT))
            Msgs().AddSyntaxError(HotPos(), ParametersExpectedMsg);
        while (!FTok->IsToken(ttARIGHT)) {
            // A "var" or "const" modifier applies to the whole name group that follows it.
            const bool isVar = FTok->Accept(ttVAR);
            const bool isConst = !isVar && FTok->Accept(ttCONST);
            std::vector<std::u16string> names;
            do {
                if (!FTok->IsName())
                    AbortWithSyntaxError(HotPos(), NameExpectedMsg);
                names.push_back(FTok->CurrentToken().Text);
                FTok->Discard();
            } while (FTok->Accept(ttCOMMA));
            if (!FTok->Accept(ttCOLON))
                AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
            TTypeSymbol* typ = ReadType(TTypeContext::tcParameter);
            for (const auto& n : names) {
                indices.push_back(isVar     ? static_cast<TParamSymbol*>(new TVarParamSymbol(n, typ))
                                  : isConst ? new TConstParamSymbol(n, typ)
                                            : new TParamSymbol(n, typ));
                // Each index parameter joins the property's ArrayIndices table. The local vector
                // keeps the order for the accessor check.
                prop->ArrayIndices().AddSymbol(indices.back());
            }
            // Groups are separated by ";". Without one the loop ends, and "]" is then required.
            if (!FTok->Accept(ttSEMI))
                break;
        }
        if (!FTok->Accept(ttARIGHT))
            AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
    }
    if (!FTok->Accept(ttCOLON))
        AbortWithSyntaxError(HotPos(), ColonExpectedMsg);
    TTypeSymbol* typ = ReadType();
    prop->SetTyp(typ);
    // An "index" value must be constant. It is kept in a one-element TData together with its type,
    // and that type then becomes IndexSym, which the accessor check uses.
    if (FTok->Accept(ttINDEX)) {
        const TScriptPos valuePos = NextTokenPos();
        auto value = Optimized(ParseExpression(nullptr), valuePos);
        if (!value->IsConstant()) {
            Msgs().AddSyntaxError(valuePos, ConstantExpressionExpectedMsg);
        } else {
            TData data(1);
            value->EvalAsVariant(CompileTimeExec(), data[0]);
            prop->SetIndex(data, 0, value->Typ());
        }
    }
    // What an accessor method takes: the indices, the index value, and for
    // a writer the value last.
    const auto accessorFits = [&](const TFuncSymbol& func, bool writer) {
        // Worked case: "Items[i: Integer]: String index 3 write SetItem" gives wanted = [Integer,
        // the type of 3, String]. SetItem must then take exactly those three parameters in that
        // order.
        std::vector<TTypeSymbol*> wanted;
        for (TParamSymbol* index : indices)
            wanted.push_back(index->Typ());
        if (prop->IndexSym() != nullptr)
            wanted.push_back(prop->IndexSym());
        if (writer)
            wanted.push_back(typ);
        // A record's instance method takes its Self first.
        const auto* method = dynamic_cast<const TMethodSymbol*>(&func);
        // A record's instance method has its Self as its first parameter. That parameter is
        // skipped and left out of the count.
        const int self = method != nullptr && dynamic_cast<TRecordSymbol*>(&owner) != nullptr
                                 && method->SelfSym() != nullptr
                             ? 1
                             : 0;
        const TParamsSymbolTable& params = func.Params();
        if (params.Count() != static_cast<int>(wanted.size()) + self)
            return false;
        // Each parameter type is compared after unaliasing, by identity. Compatible but different
        // types fail.
        for (int i = self; i < params.Count(); ++i)
            if (UnAliased(params.Param(i)->Typ())
                != UnAliased(wanted[static_cast<size_t>(i - self)]))
                return false;
        return true;
    };
    bool hasAccessor = false;
    if (FTok->Accept(ttREAD)) {
        hasAccessor = true;
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        const std::u16string accessor = FTok->CurrentToken().Text;
        const TScriptPos accessorPos = HotPos();
        FTok->Discard();
        // The accessor must be a member other than a property. A missing read accessor aborts,
        // while a missing write accessor below is only reported.
        TSymbol* sym = owner.Members().FindSymbol(accessor, TClassVisibility::cvPrivate);
        if (sym == nullptr || dynamic_cast<TPropertySymbol*>(sym) != nullptr)
            AbortWithSyntaxError(accessorPos, FieldMethodNotFoundMsg, {accessor});
        // A read method's result must be the property's type after unaliasing, and its parameters
        // must fit the indices and index value.
        if (auto* func = dynamic_cast<TFuncSymbol*>(sym)) {
            if (UnAliased(func->Typ()) != UnAliased(typ))
                Msgs().AddSyntaxError(accessorPos, FieldMethodIncompatibleMsg, {accessor});
            else if (!accessorFits(*func, false))
                Msgs().AddSyntaxError(accessorPos, MethodIncompatibleParamsMsg, {accessor});
        } else {
            // A read field must have exactly the property's type. An indexed property cannot read
            // from a field at all.
            if (UnAliased(sym->Typ()) != UnAliased(typ))
                Msgs().AddSyntaxError(accessorPos, FieldMethodIncompatibleMsg, {accessor});
            if (!indices.empty())
                Msgs().AddSyntaxError(accessorPos, FunctionExpectedMsg);
        }
        prop->SetReadSym(sym);
    }
    if (FTok->Accept(ttWRITE)) {
        hasAccessor = true;
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        const std::u16string accessor = FTok->CurrentToken().Text;
        const TScriptPos accessorPos = HotPos();
        FTok->Discard();
        TSymbol* sym = owner.Members().FindSymbol(accessor, TClassVisibility::cvPrivate);
        if (sym == nullptr || dynamic_cast<TPropertySymbol*>(sym) != nullptr) {
            Msgs().AddSyntaxError(accessorPos, FieldMethodNotFoundMsg, {accessor});
            // The write symbol is cleared after the error, so the property stays read-only instead
            // of pointing at a property.
            sym = nullptr;
        } else if (auto* func = dynamic_cast<TFuncSymbol*>(sym)) {
            // A write method must be a procedure (no result). Its parameters must fit the indices,
            // the index value and, last, the new value.
            if (func->Typ() != nullptr)
                Msgs().AddSyntaxError(accessorPos, ProcedureExpectedMsg);
            else if (!accessorFits(*func, true))
                Msgs().AddSyntaxError(accessorPos, MethodIncompatibleParamsMsg, {accessor});
        } else if (UnAliased(sym->Typ()) != UnAliased(typ)) {
            Msgs().AddSyntaxError(accessorPos, FieldMethodIncompatibleMsg, {accessor});
        }
        prop->SetWriteSym(sym);
    }
    // A property needs at least one accessor. Without one it is reported but still added.
    if (!hasAccessor)
        Msgs().AddSyntaxError(namePos, NeitherReadNorWriteMsg);
    // Ownership passes to the owner here. prop stays valid for the "default" handling below.
    owner.AddProperty(owned.release());
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    // "default" is taken only after an array property. For any other property the token is left
    // for whatever parses next.
    if (!indices.empty() && FTok->IsToken(ttDEFAULT)) {
        const TScriptPos defaultPos = HotPos();
        FTok->Discard();
        // The owner keeps one default property. A second one is reported together with the
        // existing one's name, and the first stays.
        if (owner.DefaultProperty() != nullptr)
            Msgs().AddSyntaxError(defaultPos, DefaultPropertyExistsMsg,
                                  {owner.Name(), owner.DefaultProperty()->Name()});
        else
            owner.SetDefaultProperty(prop);
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    }
}

// class-of -> "class" "of" name
TTypeSymbol* TtvsCompiler::ReadClassOf(const std::u16string& name)
{
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string className = FTok->CurrentToken().Text;
    const TScriptPos pos = HotPos();
    FTok->Discard();
    TSymbol* sym = FTable->FindSymbol(className, TClassVisibility::cvPrivate);
    auto* cls = dynamic_cast<TClassSymbol*>(sym);
    // An unknown name, or a non-class name, is reported, and the type falls back to the root
    // object class so it stays usable.
    if (cls == nullptr) {
        Msgs().AddSyntaxError(pos, sym != nullptr ? NotAClassMsg : ClassNotFoundMsg, {className});
        cls = static_cast<TClassSymbol*>(FConfig->SystemTable().TypObject());
    }
    // The anonymous form reuses the class's own ClassOf symbol. A named declaration creates a
    // fresh TClassOfSymbol under that name.
    if (name.empty())
        return cls->ClassOf();
    return new TClassOfSymbol(name, cls);
}

// interface -> "interface" ["(" ancestor ")"] members "end"
TTypeSymbol* TtvsCompiler::ReadInterfaceType(const std::u16string& name)
{
    const TScriptPos pos = HotPos();
    bool anonymous = name.empty();
    // A name already in the local table is reported, and the interface is then read as anonymous,
    // so the body is still parsed.
    if (TSymbol* existing = anonymous ? nullptr : FTable->FindLocal(name)) {
        Msgs().AddSyntaxError(pos,
                              dynamic_cast<TInterfaceSymbol*>(existing) != nullptr
                                  ? InterfaceAlreadyDefinedMsg
                                  : NameExistsMsg,
                              {name});
        anonymous = true;
    }
    auto* intf = new TInterfaceSymbol(anonymous ? std::u16string() : name);
    if (!anonymous)
        FTable->AddSymbol(intf);
    // Without an ancestor list, the interface inherits from the system's base interface.
    TStructuredTypeSymbol* ancestor = FConfig->SystemTable().TypInterface();
    if (FTok->Accept(ttBLEFT)) {
        if (!FTok->IsName())
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        const std::u16string ancestorName = FTok->CurrentToken().Text;
        // A non-interface ancestor is reported, and the ancestor stays the system base interface.
        TSymbol* sym = FTable->FindSymbol(ancestorName, TClassVisibility::cvPrivate);
        if (auto* parent = dynamic_cast<TInterfaceSymbol*>(sym))
            ancestor = parent;
        else
            Msgs().AddSyntaxError(HotPos(), NotAnInterfaceMsg, {ancestorName});
        FTok->Discard();
        if (!FTok->Accept(ttBRIGHT))
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
    }
    // This guard keeps the interface from inheriting from itself. That can happen when the
    // ancestor name finds the symbol just added, as in "IFoo = interface(IFoo)".
    if (ancestor != nullptr && ancestor != intf)
        intf->InheritFrom(ancestor);
    // Only properties and method headers are allowed, with no visibility keywords. The loop stops
    // at the first other token, which must be "end".
    for (;;) {
        if (FTok->Accept(ttPROPERTY)) {
            ReadProperty(*intf, TClassVisibility::cvPublished);
            continue;
        }
        const TTokenType t = FTok->IsAnyToken({ttPROCEDURE, ttFUNCTION, ttMETHOD});
        if (t == ttNone)
            break;
        FTok->Discard();
        std::u16string methodName;
        const TScriptPos namePos = NextTokenPos();
        // A missing method name is reported, and the header is still read with an empty name so
        // parsing can go on.
        if (!FTok->IsName()) {
            Msgs().AddSyntaxError(namePos, NameExpectedMsg);
        } else {
            methodName = FTok->CurrentToken().Text;
            FTok->Discard();
            // Only members this interface itself declares count as duplicates. FindLocal does not
            // look at ancestors.
            if (intf->Members().FindLocal(methodName) != nullptr)
                Msgs().AddSyntaxError(namePos, MethodExistsMsg, {methodName});
        }
        // Owned here until its owner takes it: a header cut short by an
        // error aborts the compilation before that.
        auto method = std::make_unique<TSourceMethodSymbol>(
            methodName, RoutineKindOfToken(t), intf, TClassVisibility::cvPublic, false, 1);
        method->SetDeclarationPosition(namePos);
        ParseParameters(*method);
        ParseResultType(*method);
        intf->AddMethod(method.release());
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    }
    if (!FTok->Accept(ttEND))
        AbortWithSyntaxError(HotPos(), EndExpectedMsg);
    return intf;
}

// method-decl -> name [params] [":" type] ";" { directive ";" } [body ";"]
TMethodSymbol* TtvsCompiler::ParseMethodDeclaration(const TScriptPos& pos,
                                                    TStructuredTypeSymbol& owner,
                                                    bool classMethod, TClassVisibility visibility,
                                                    TTokenType kindToken)
{
    const TRoutineKind kind = RoutineKindOfToken(kindToken);
    std::u16string name;
    const TScriptPos namePos = NextTokenPos();
    if (!FTok->IsName()) {
        Msgs().AddSyntaxError(namePos, NameExpectedMsg);
    } else {
        name = FTok->CurrentToken().Text;
        FTok->Discard();
    }
    TMethodSymbol* namesake = nullptr;
    // The namesake may be inherited, because the lookup goes through FindSymbol.
    // ReadMethodDirectives later tells own namesakes from inherited ones.
    if (TSymbol* existing = name.empty()
                                ? nullptr
                                : owner.Members().FindSymbol(name, TClassVisibility::cvPrivate)) {
        namesake = dynamic_cast<TMethodSymbol*>(existing);
        // A same-named field, or any other non-method that this owner itself declares, is
        // reported. Inherited non-methods are not reported.
        if (namesake == nullptr && OwnerOf(existing) == &owner)
            Msgs().AddSyntaxError(namePos,
                                  dynamic_cast<TFieldSymbol*>(existing) != nullptr ? FieldExistsMsg
                                                                                   : PropertyExistsMsg,
                                  {name});
    }
    // A static owner allows only class methods. The method is still declared after the error.
    if (!classMethod && owner.IsStatic())
        Msgs().AddSyntaxError(namePos, StaticClassInstanceMsg, {owner.Name()});
    // The method's stack level is derived from the level of the program currently being compiled.
    const int16_t level = FMainProg->NextStackLevel(FProg->Level());
    // Owned here until its class takes it, which needs the directives: a
    // header or directive cut short by an error aborts before that.
    auto owned =
        std::make_unique<TSourceMethodSymbol>(name, kind, &owner, visibility, classMethod, level);
    owned->SetDeclarationPosition(namePos);
    ParseParameters(*owned);
    ParseResultType(*owned);
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    // The directives are read before AddMethod, so the overload, virtual and override state is
    // settled before the owner records the method.
    ReadMethodDirectives(*owned, namesake, namePos);
    TSourceMethodSymbol* method = owned.get();
    owner.AddMethod(owned.release());
    // A body follows the declaration directly when "begin" or "require" comes next. It is parsed
    // after the method joins the owner, so the body can refer to the method.
    if (FTok->IsAnyToken({ttBEGIN, ttREQUIRE}) != ttNone) {
        ParseRoutineBody(method, pos);
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    }
    return method;
}

void TtvsCompiler::ReadMethodDirectives(TMethodSymbol& method, TMethodSymbol* namesake,
                                        const TScriptPos& namePos)
{
    const std::u16string& name = method.Name();
    TStructuredTypeSymbol& owner = *method.StructSymbol();
    // True only when the namesake is declared by this same owner, not inherited.
    const bool sameLevel = namesake != nullptr && namesake->StructSymbol() == &owner;
    const auto semicolon = [this] {
        if (!FTok->Accept(ttSEMI))
            AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    };
    bool reintroduce = false;
    // The directives are only recognized in a fixed order: reintroduce, overload, virtual or
    // override or abstract, default, final, deprecated. A directive out of that order is left for
    // the caller.
    if (FTok->Accept(ttREINTRODUCE)) {
        reintroduce = true;
        // "reintroduce" needs a virtual namesake, own or inherited, to hide. Otherwise it is
        // reported but still recorded.
        if (namesake == nullptr || !namesake->IsVirtual())
            Msgs().AddSyntaxError(namePos, MethodNotOverlappingMsg, {name});
        semicolon();
    }
    bool overload = false;
    if (FTok->Accept(ttOVERLOAD)) {
        overload = true;
        // Any existing method with the same name and a signature that does not differ makes the
        // overload ambiguous. The new method is not yet a member, so it never matches itself.
        for (TSymbol* member : owner.Members())
            if (auto* other = dynamic_cast<TMethodSymbol*>(member);
                other != nullptr && FastSameText(other->Name(), name)
                && !method.SignatureDiffersFrom(*other)) {
                Msgs().AddSyntaxError(namePos, OverloadAmbiguousMsg, {name});
                break;
            }
        method.SetIsOverloaded(true);
        semicolon();
    } else if (namesake != nullptr) {
        // Without "overload", a same-level namesake is an error unless "override" follows. The
        // method is still marked overloaded so that calls can choose between the two.
        if (sameLevel && !FTok->IsToken(ttOVERRIDE)) {
            if (namesake->IsSameOverloadOf(method))
                Msgs().AddSyntaxError(namePos, MethodExistsMsg, {name});
            else
                Msgs().AddSyntaxError(namePos, OverloadNotMarkedMsg, {name});
            method.SetIsOverloaded(true);
        } else if (!sameLevel) {
            // An inherited namesake without "overload" is hidden. SetOverlap records which method
            // it covers.
            method.SetOverlap(namesake);
        }
    }
    bool overrides = false;
    // Virtual, override, abstract and final are only read for owners that allow virtual members.
    // For other owners the tokens are left unread.
    if (owner.AllowVirtualMembers()) {
        if (FTok->Accept(ttVIRTUAL)) {
            semicolon();
            method.SetIsVirtual(true);
            if (FTok->Accept(ttABSTRACT)) {
                method.SetIsAbstract(true);
                semicolon();
            }
        } else if (FTok->Accept(ttOVERRIDE)) {
            semicolon();
            overrides = true;
            // When the namesake is this owner's own method, for example an overload declared just
            // before, the method to override is that namesake's parent method.
            TMethodSymbol* parent = namesake;
            if (parent != nullptr && parent->StructSymbol() == &owner)
                parent = parent->ParentMeth();
            if (parent == nullptr) {
                Msgs().AddSyntaxError(namePos, NoMethodToOverrideMsg, {name});
            } else if (!parent->IsVirtual()) {
                Msgs().AddSyntaxError(namePos, InheritedNotVirtualMsg, {name});
            } else {
                // Kind, class-ness, result type, parameters and finality are checked in that
                // order, and only the first failure is reported. SetOverride is called in every
                // case. For example, overriding a function with a procedure gives
                // OverrideResultMsg.
                if (parent->Kind() != method.Kind())
                    Msgs().AddSyntaxError(namePos, CantOverrideKindMsg,
                                          {RoutineKindName(parent->Kind()),
                                           RoutineKindName(method.Kind())});
                else if (parent->IsClassMethod() != method.IsClassMethod())
                    Msgs().AddSyntaxError(namePos, OverrideClassInstanceMsg);
                else if ((parent->Typ() == nullptr) != (method.Typ() == nullptr)
                         || (parent->Typ() != nullptr
                             && !parent->Typ()->IsCompatible(method.Typ())))
                    Msgs().AddSyntaxError(namePos, OverrideResultMsg);
                else if (!SameParameters(*parent, method))
                    Msgs().AddSyntaxError(namePos, OverrideParamsMsg);
                else if (parent->IsFinal())
                    Msgs().AddSyntaxError(namePos, FinalNotOverridableMsg, {name});
                method.SetOverride(parent);
            }
        } else if (FTok->Accept(ttABSTRACT)) {
            // "abstract" without "virtual" is reported, and the method is not made abstract.
            Msgs().AddSyntaxError(namePos, AbstractOnlyVirtualMsg);
            semicolon();
        }
    }
    if (FTok->Accept(ttDEFAULT)) {
        if (method.Kind() != TRoutineKind::fkConstructor) {
            Msgs().AddSyntaxError(namePos, OnlyConstructorDefaultMsg);
        } else {
            // An owner's own default constructor cannot be replaced by another. An inherited
            // default constructor may be.
            TMethodSymbol* current = owner.FindDefaultConstructor(TClassVisibility::cvPrivate);
            if (current != nullptr && current->IsDefault() && current->StructSymbol() == &owner)
                Msgs().AddSyntaxError(namePos, ClassDefaultConstructorMsg,
                                      {owner.Name(), current->Name()});
            else
                method.SetIsDefault(true);
        }
        semicolon();
    }
    if (owner.AllowVirtualMembers() && FTok->Accept(ttFINAL)) {
        // "final" is accepted only when "override" was given in the same directive list.
        if (!overrides)
            Msgs().AddSyntaxError(namePos, CantMarkFinalMsg);
        else
            method.SetIsFinal(true);
        semicolon();
    }
    if (FTok->Accept(ttDEPRECATED)) {
        // Without a string after "deprecated", the message is "!".
        std::u16string message = u"!";
        if (FTok->IsToken(ttStrVal)) {
            message = FTok->CurrentToken().Text;
            FTok->Discard();
        }
        method.SetDeprecatedMessage(std::move(message));
        semicolon();
    }
    // Hiding an inherited virtual method silently, without override, reintroduce or overload,
    // gives a warning.
    if (namesake != nullptr && !sameLevel && namesake->IsVirtual() && !overrides && !reintroduce
        && !overload)
        Msgs().AddWarning(namePos, MethodOverlapsVirtualMsg, {name});
}

// implementation -> owner "." name [params] [":" type] ";" body
TFuncSymbol* TtvsCompiler::ParseMethodImplementation(TStructuredTypeSymbol& owner,
                                                     TTokenType kindToken, bool classMethod,
                                                     const TScriptPos& pos)
{
    // The owner name has already been consumed. What must follow is "." and the method name.
    if (!FTok->Accept(ttDOT) || !FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    // Only methods this owner itself declares can be implemented here. Inherited methods are not
    // found.
    auto* declared = dynamic_cast<TMethodSymbol*>(owner.Members().FindLocal(name));
    // An undeclared method is reported, then created as a public method from the header, so its
    // body can still be compiled.
    if (declared == nullptr) {
        Msgs().AddSyntaxError(namePos, MethodNotOfClassMsg, {name, owner.Name()});
        auto owned = std::make_unique<TSourceMethodSymbol>(
            name, RoutineKindOfToken(kindToken), &owner, TClassVisibility::cvPublic, classMethod,
            FMainProg->NextStackLevel(FProg->Level()));
        ParseParameters(*owned);
        ParseResultType(*owned);
        declared = owned.get();
        owner.AddMethod(owned.release());
    } else if (!FTok->IsToken(ttSEMI)) {
        TSourceMethodSymbol header(name, RoutineKindOfToken(kindToken), &owner,
                                   TClassVisibility::cvPublic, classMethod, -1);
        ParseParameters(header);
        ParseResultType(header);
        // For an overloaded name, every member with the same name and the same overload is
        // checked, and the last match becomes the target.
        if (declared->IsOverloaded()) {
            TMethodSymbol* match = nullptr;
            for (TSymbol* member : owner.Members())
                if (auto* m = dynamic_cast<TMethodSymbol*>(member);
                    m != nullptr && FastSameText(m->Name(), name) && m->IsSameOverloadOf(header))
                    match = m;
            if (match == nullptr)
                Msgs().AddSyntaxError(namePos, NoOverloadMsg, {name});
            else
                declared = match;
        } else {
            CheckSignatureMatch(*declared, header, namePos);
        }
    }
    if (!FTok->Accept(ttSEMI))
        AbortWithSyntaxError(HotPos(), SemicolonExpectedMsg);
    // These checks run against the chosen declaration even after a mismatch above. Each one
    // reports without aborting.
    if (declared->IsClassMethod() != classMethod)
        Msgs().AddSyntaxError(namePos,
                              classMethod ? DeclarationNotClassMsg : DeclarationStartClassMsg);
    if (declared->Kind() != RoutineKindOfToken(kindToken))
        Msgs().AddSyntaxError(namePos, DeclarationShouldBeMsg,
                              {RoutineKindName(declared->Kind())});
    if (declared->IsAbstract())
        Msgs().AddSyntaxError(namePos, AbstractNoImplementationMsg, {owner.Name(), name});
    (void)pos;
    return declared;
}

void TtvsCompiler::ReadClassMethodImplementation(const TScriptPos& pos)
{
    const TTokenType kindToken = FTok->IsAnyToken({ttPROCEDURE, ttFUNCTION, ttMETHOD});
    if (kindToken == ttNone)
        AbortWithSyntaxError(HotPos(), ProcedureOrFunctionExpectedMsg);
    FTok->Discard();
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    // The name after the kind keyword must be a structured type. Otherwise the compilation aborts.
    auto* owner = dynamic_cast<TStructuredTypeSymbol*>(
        FTable->FindSymbol(FTok->CurrentToken().Text, TClassVisibility::cvPrivate));
    if (owner == nullptr)
        AbortWithSyntaxError(HotPos(), ClassNameExpectedMsg);
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    // A record's class method is read by ReadMethodImplementation, with the last argument true.
    // The "." has to be the current token.
    if (auto* record = dynamic_cast<TRecordSymbol*>(owner)) {
        if (!FTok->IsToken(ttDOT))
            AbortWithSyntaxError(HotPos(), NameExpectedMsg);
        ParseRoutineBody(ReadMethodImplementation(*record, kindToken, namePos, true), pos);
        return;
    }
    ParseRoutineBody(ParseMethodImplementation(*owner, kindToken, true, pos), pos);
}

// The call that runs a dying object's destructor; made once per program.
void TtvsCompiler::EnsureDestructorCall()
{
    // The expression is built at most once per main program. Later calls return at once.
    if (FMainProg->DestructorCall() != nullptr)
        return;
    auto* object = static_cast<TClassSymbol*>(FConfig->SystemTable().TypObject());
    // Without a "Destroy" method on the root object class, no call is built and the next call
    // tries again.
    auto* destroy = dynamic_cast<TMethodSymbol*>(object->Members().FindLocal(u"Destroy"));
    if (destroy == nullptr)
        return;
    // The receiver is the current object, so at run time the call dispatches virtually on
    // whichever object is dying.
    auto call = std::make_unique<TDestructorVirtualExpr>(
        *destroy, std::make_unique<TCurrentObjectExpr>(object), TScriptPos());
    call->Initialize(*FMainProg);
    FMainProg->SetDestructorCall(std::move(call));
}

// ---------------------------------------------------------------------------
// Expressions

TMethodSymbol* TtvsCompiler::CurrentMethod() const
{
    // Null when the routine being compiled is not a method, and at top level.
    return dynamic_cast<TMethodSymbol*>(const_cast<TFuncSymbol*>(FProg->Func()));
}

bool TtvsCompiler::MemberVisible(const TSymbol& member) const
{
    const TClassVisibility visibility = VisibilityOf(&member);
    // Public and published members are visible everywhere. This relies on their order in
    // TClassVisibility.
    if (visibility >= TClassVisibility::cvPublic)
        return true;
    TStructuredTypeSymbol* owner = OwnerOf(&member);
    TMethodSymbol* method = CurrentMethod();
    TStructuredTypeSymbol* scope = method != nullptr ? method->StructSymbol() : nullptr;
    // Outside any method of a structured type, private and protected members are never visible.
    if (owner == nullptr || scope == nullptr)
        return false;
    if (visibility == TClassVisibility::cvPrivate)
        return scope == owner;
    // A protected member is visible from methods of a type that its owner IsAncestorOf. For
    // example, a method of TChild can see TBase's protected members.
    return owner->IsAncestorOf(scope);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::SelfExpr(const TScriptPos& pos)
{
    TMethodSymbol* method = CurrentMethod();
    // Self exists only inside a method that has a Self symbol. Elsewhere the compilation aborts.
    if (method == nullptr || method->SelfSym() == nullptr)
        AbortWithSyntaxError(pos, ObjectFieldNeedsReferenceMsg);
    return MakeDataExpr(method->SelfSym());
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadClassName(TClassSymbol& cls, const TScriptPos& pos)
{
    if (cls.IsForwarded())
        Msgs().AddSyntaxError(pos, ClassNotCompleteMsg, {cls.Name()});
    // "TFoo(x)" is a cast. nil is allowed, and so are casts up or down the hierarchy. Any other
    // source type is reported, and the cast node is still built.
    if (FTok->Accept(ttBLEFT)) {
        auto operand = ParseExpression(nullptr);
        if (!FTok->Accept(ttBRIGHT))
            AbortWithSyntaxError(HotPos(), CloseParenExpectedMsg);
        TClassSymbol* source = ClassTypeOf(operand->Typ());
        if (UnAliased(operand->Typ()) != FProg->TypNil()
            && (source == nullptr || (!cls.IsAncestorOf(source) && !source->IsAncestorOf(&cls))))
            Msgs().AddSyntaxError(pos, IncompatibleTypesMsg,
                                  {TSymbol::DisplayNameOf(operand->Typ()), cls.Name()});
        return std::make_unique<TObjAsClassExpr>(*FProg, std::move(operand), &cls);
    }
    // Without parentheses, the class name stands for a constant class reference typed by the
    // class's ClassOf symbol.
    return MakeConstant(cls.ClassOf(), Variant(ClassRefValue(&cls)));
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadImplicitMember(TSymbol* sym, const TScriptPos& pos,
                                                             bool isWrite, TTypeSymbol* expected)
{
    TStructuredTypeSymbol* owner = OwnerOf(sym);
    // A null result tells the caller the symbol is not an implicit Self member. This covers
    // non-members, class vars, class consts and record members.
    if (owner == nullptr || dynamic_cast<TClassVarSymbol*>(sym) != nullptr
        || dynamic_cast<TClassConstSymbol*>(sym) != nullptr)
        return nullptr;
    if (dynamic_cast<TRecordSymbol*>(owner) != nullptr)
        return nullptr;
    TMethodSymbol* method = CurrentMethod();
    // With no Self, only a class method called from inside some method is accepted, and it gets a
    // null base that ReadMethodCall fills in. Anything else aborts.
    if (method == nullptr || method->SelfSym() == nullptr) {
        // A class method of a record or outside any method.
        if (auto* m = dynamic_cast<TMethodSymbol*>(sym); m != nullptr && m->IsClassMethod()
                                                         && method != nullptr)
            return ReadMember(nullptr, sym, pos, isWrite, expected, false);
        AbortWithSyntaxError(pos, ObjectFieldNeedsReferenceMsg);
    }
    // Any other member is read on an implicit Self, so a bare "Count" inside a method becomes
    // "Self.Count".
    return ReadMember(SelfExpr(pos), sym, pos, isWrite, expected, false);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadObjectMember(std::unique_ptr<TTypedExpr> node,
                                                           const TScriptPos& pos, bool isWrite,
                                                           TTypeSymbol* expected)
{
    // The "." is discarded here. The caller leaves it as the current token.
    FTok->Discard();
    if (!FTok->IsName())
        AbortWithSyntaxError(HotPos(), NameExpectedMsg);
    const std::u16string name = FTok->CurrentToken().Text;
    const TScriptPos namePos = HotPos();
    FTok->Discard();
    // The member is looked up in the object's class, then the metaclass's class, then the
    // interface. Any other type aborts.
    TStructuredTypeSymbol* type = ClassTypeOf(node->Typ());
    if (type == nullptr)
        type = MetaClassOf(node->Typ());
    if (type == nullptr)
        type = InterfaceTypeOf(node->Typ());
    if (type == nullptr)
        AbortWithSyntaxError(pos, NoMemberExpectedMsg);
    TSymbol* member = type->Members().FindSymbol(name, TClassVisibility::cvPrivate);
    if (member == nullptr)
        AbortWithSyntaxError(namePos, NoMemberNamedMsg, {name});
    // A member that is not visible is reported but still read, so the expression keeps being
    // compiled.
    if (!MemberVisible(*member))
        Msgs().AddSyntaxError(namePos, MemberNotVisibleMsg, {name});
    return ReadMember(std::move(node), member, namePos, isWrite, expected, false);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadMember(std::unique_ptr<TTypedExpr> base,
                                                     TSymbol* member, const TScriptPos& pos,
                                                     bool isWrite, TTypeSymbol* expected,
                                                     bool staticDispatch)
{
    const bool onClassRef = base != nullptr && MetaClassOf(base->Typ()) != nullptr;
    if (auto* method = dynamic_cast<TMethodSymbol*>(member)) {
        // A metaclass reference reaches only class methods and constructors.
        if (onClassRef && !method->IsClassMethod()
            && method->Kind() != TRoutineKind::fkConstructor)
            AbortWithSyntaxError(pos, ClassMethodExpectedMsg);
        // A method standing for its value where a routine value is expected.
        if (base != nullptr && RoutineTypeOf(expected) != nullptr && !FTok->IsToken(ttBLEFT)
            && !FTok->IsToken(ttDOT) && dynamic_cast<TClassSymbol*>(method->StructSymbol())
            && method->Kind() != TRoutineKind::fkConstructor
            && method->Kind() != TRoutineKind::fkDestructor && expected->IsCompatible(method)) {
            RecordSymbolUse(method, pos, suReference);
            return ReadMethodRef(*method, std::move(base), pos, staticDispatch);
        }
        return ReadMethodCall(method, std::move(base), pos, staticDispatch);
    }
    if (auto* field = dynamic_cast<TFieldSymbol*>(member)) {
        // A field needs an instance. A metaclass base or no base aborts.
        if (onClassRef || base == nullptr)
            AbortWithSyntaxError(pos, ObjectFieldNeedsReferenceMsg);
        return std::make_unique<TFieldExpr>(pos, std::move(base), field->Typ(), field->Offset());
    }
    if (auto* prop = dynamic_cast<TPropertySymbol*>(member))
        return ReadPropertyAccess(prop, std::move(base), pos, isWrite);
    if (auto* var = dynamic_cast<TClassVarSymbol*>(member))
        return MakeDataExpr(var);
    // A class const yields the first element of its data. A const whose value failed, with empty
    // data, yields an empty Variant.
    if (auto* constant = dynamic_cast<TClassConstSymbol*>(member))
        return MakeConstant(constant->Typ(),
                            constant->Data().empty() ? Variant() : constant->Data()[0]);
    // No other member kind is handled, so anything else aborts.
    AbortWithSyntaxError(pos, NoMemberNamedMsg, {member->Name()});
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadMethodCall(TMethodSymbol* method,
                                                         std::unique_ptr<TTypedExpr> base,
                                                         const TScriptPos& pos,
                                                         bool staticDispatch)
{
    TCallArgs args;
    ParseArguments(*method, args);
    bool resolved = true;
    // For an overloaded method, every same-named method of the declaring type and of its ancestors
    // is a candidate. ResolveOverload may replace the chosen method.
    if (method->IsOverloaded()) {
        std::vector<TFuncSymbol*> candidates;
        for (TStructuredTypeSymbol* type = method->StructSymbol(); type != nullptr;
             type = type->Parent())
            for (TSymbol* member : type->Members())
                if (auto* m = dynamic_cast<TMethodSymbol*>(member);
                    m != nullptr && FastSameText(m->Name(), method->Name()))
                    candidates.push_back(m);
        TFuncSymbol* chosen = method;
        resolved = ResolveOverload(chosen, args, candidates, pos);
        method = static_cast<TMethodSymbol*>(chosen);
    }
    // Arguments are checked only against a resolved method. A failed resolution was already
    // reported.
    if (resolved)
        CheckArguments(*method, args, pos);
    WarnIfDeprecated(*method, pos);
    // classReference is computed before base is filled in. classRefBase below also covers a Self
    // that is itself a class reference, as in a class method.
    const bool classReference = base != nullptr && MetaClassOf(base->Typ()) != nullptr;
    // A null base comes only from ReadImplicitMember's class-method case. It becomes Self when
    // there is one, and otherwise an integer constant 0.
    if (base == nullptr) {
        // A class method called by name inside a class method: on Self.
        TMethodSymbol* current = CurrentMethod();
        if (current != nullptr && current->SelfSym() != nullptr)
            base = MakeDataExpr(current->SelfSym());
        else
            base = MakeConstant(FProg->TypInteger(), Variant(int64_t{0}));
    }
    const TFuncSymbol* func = FProg->Func();
    const bool inConstructor = func != nullptr && func->Kind() == TRoutineKind::fkConstructor;
    const bool classRefBase = base != nullptr && MetaClassOf(base->Typ()) != nullptr;
    auto call = BuildMethodCall(*FProg, CompileTimeExec(), *method, std::move(base),
                                staticDispatch, pos, classReference || classRefBase, inConstructor);
    for (auto& arg : args.Exprs)
        call->AddArg(std::move(arg));
    // The call is initialized only when compilation has no errors so far. A result larger than one
    // slot also gets its result address here.
    if (resolved && !Msgs().HasErrors()) {
        call->Initialize(*FProg);
        if (call->Typ() != nullptr && call->Typ()->Size() > 1)
            call->SetResultAddr(*FProg);
    }
    return call;
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadMethodRef(TMethodSymbol& method,
                                                        std::unique_ptr<TTypedExpr> base,
                                                        const TScriptPos& pos,
                                                        bool staticDispatch)
{
    const bool classReference = MetaClassOf(base->Typ()) != nullptr;
    const TFuncSymbol* func = FProg->Func();
    const bool inConstructor = func != nullptr && func->Kind() == TRoutineKind::fkConstructor;
    // The real receiver is kept on the reference node. The call itself uses a receiver typed like
    // the base, supplied when the reference is invoked.
    auto call = BuildMethodCall(*FProg, CompileTimeExec(), method,
                                std::make_unique<TPointerReceiverExpr>(base->Typ()),
                                staticDispatch, pos, classReference, inConstructor);
    // The arguments as a call through a routine type lays them out: the
    // parameters from the frame's base down, in order.
    const TParamsSymbolTable& params = method.Params();
    int32_t addr = 0;
    for (int i = 0; i < params.Count(); ++i) {
        TParamSymbol* param = params.Param(i);
        // Each parameter takes at least one slot below the frame base. For (a: Integer, r: a
        // 3-slot record), a is at -1 and r at -4, assuming the Integer takes one slot.
        addr -= std::max(param->Size(), 1);
        // A by-reference parameter is passed as a var-param expression at its slot. Any other
        // parameter is read as a frame variable.
        if (dynamic_cast<TByRefParamSymbol*>(param) != nullptr)
            call->AddArg(std::make_unique<TVarParamExpr>(param->Typ(), addr, param));
        else
            call->AddArg(MakeFrameVarExpr(param->Typ(), addr, param));
    }
    // The call runs inside the frame of a call through the value, never
    // from the code taking the value: it saves no frame of that code.
    if (!Msgs().HasErrors())
        call->Initialize(FProg->Root());
    return std::make_unique<TMethodRefExpr>(method, std::move(base), std::move(call), pos);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadPropertyAccess(TPropertySymbol* prop,
                                                             std::unique_ptr<TTypedExpr> base,
                                                             const TScriptPos& pos, bool isWrite)
{
    // Index arguments in «[...]».
    TCallArgs indexArgs;
    // An indexed property requires "[" and one or more comma-separated index expressions, checked
    // later against the accessor's parameters.
    if (prop->HasArrayIndices()) {
        if (!FTok->Accept(ttALEFT))
            AbortWithSyntaxError(HotPos(), OpenParenExpectedMsg);
        do {
            indexArgs.Positions.push_back(NextTokenPos());
            indexArgs.Exprs.push_back(ParseExpression(nullptr));
        } while (FTok->Accept(ttCOMMA));
        if (!FTok->Accept(ttARIGHT))
            AbortWithSyntaxError(HotPos(), CloseBracketExpectedMsg);
    }
    // A fixed "index" value is appended after the bracketed indices as a constant, matching the
    // accessor order that ReadProperty checks.
    if (prop->IndexSym() != nullptr) {
        indexArgs.Positions.push_back(pos);
        indexArgs.Exprs.push_back(MakeConstant(prop->IndexSym(), prop->IndexValue()[0]));
    }
    const bool onClassRef = base != nullptr && MetaClassOf(base->Typ()) != nullptr;
    // This moves base into the call, so each path below calls it at most once.
    const auto callAccessor = [&](TMethodSymbol* method, TCallArgs args) {
        // Through a class reference, an accessor must be a class method.
        if (onClassRef && !method->IsClassMethod())
            AbortWithSyntaxError(pos, isWrite ? WriteAccessStaticMsg : ReadAccessStaticMsg);
        CheckArguments(*method, args, pos);
        const TFuncSymbol* func = FProg->Func();
        const bool inConstructor = func != nullptr && func->Kind() == TRoutineKind::fkConstructor;
        auto call = BuildMethodCall(*FProg, CompileTimeExec(), *method, std::move(base), false,
                                    pos, onClassRef, inConstructor);
        for (auto& arg : args.Exprs)
            call->AddArg(std::move(arg));
        if (!Msgs().HasErrors()) {
            call->Initialize(*FProg);
            if (call->Typ() != nullptr && call->Typ()->Size() > 1)
                call->SetResultAddr(*FProg);
        }
        return std::unique_ptr<TTypedExpr>(std::move(call));
    };
    // Assignment is handled here only when the token is ":=". For a method writer the value is
    // parsed here and passed as the last argument.
    if (isWrite && FTok->IsToken(ttASSIGN)) {
        FTok->Discard();
        if (prop->WriteSym() == nullptr)
            AbortWithSyntaxError(pos, CantSetReadOnlyMsg);
        if (auto* field = dynamic_cast<TFieldSymbol*>(prop->WriteSym())) {
            if (onClassRef)
                AbortWithSyntaxError(pos, ObjectFieldNeedsReferenceMsg);
            // The assignment statement reads the value: the field is the target.
            FTok->InjectToken(ttASSIGN);
            return std::make_unique<TFieldExpr>(pos, std::move(base), field->Typ(),
                                                field->Offset());
        }
        const TScriptPos valuePos = NextTokenPos();
        indexArgs.Positions.push_back(valuePos);
        indexArgs.Exprs.push_back(ParseExpression(prop->Typ()));
        return callAccessor(static_cast<TMethodSymbol*>(prop->WriteSym()), std::move(indexArgs));
    }
    // Compound assignment to a property aborts, whatever its accessor is.
    if (isWrite && FTok->IsAnyToken({ttPLUS_ASSIGN, ttMINUS_ASSIGN, ttTIMES_ASSIGN,
                                     ttDIVIDE_ASSIGN})
                       != ttNone)
        AbortWithSyntaxError(pos, CombinedAssignPropertyMsg);
    if (prop->ReadSym() == nullptr)
        AbortWithSyntaxError(pos, CantReadWriteOnlyMsg);
    if (auto* field = dynamic_cast<TFieldSymbol*>(prop->ReadSym())) {
        if (onClassRef || base == nullptr)
            AbortWithSyntaxError(pos, ObjectFieldNeedsReferenceMsg);
        auto node = std::make_unique<TFieldExpr>(pos, std::move(base), field->Typ(),
                                                 field->Offset());
        // A field read through a property is marked read-only, so it cannot be written through the
        // property.
        node->SetReadOnly();
        return node;
    }
    return callAccessor(static_cast<TMethodSymbol*>(prop->ReadSym()), std::move(indexArgs));
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadDefaultProperty(std::unique_ptr<TTypedExpr> node,
                                                              const TScriptPos& pos, bool isWrite)
{
    TStructuredTypeSymbol* type = ClassTypeOf(node->Typ());
    if (type == nullptr)
        type = InterfaceTypeOf(node->Typ());
    TPropertySymbol* prop = nullptr;
    // The first default property found, going from the type up through its ancestors, is used.
    for (TStructuredTypeSymbol* t = type; t != nullptr && prop == nullptr; t = t->Parent())
        prop = t->DefaultProperty();
    if (prop == nullptr)
        AbortWithSyntaxError(pos, ClassNoDefaultPropertyMsg, {TSymbol::DisplayNameOf(node->Typ())});
    return ReadPropertyAccess(prop, std::move(node), pos, isWrite);
}

// inherited -> "inherited" [name [arguments]]
std::unique_ptr<TTypedExpr> TtvsCompiler::ReadInherited(const TScriptPos& pos, bool isWrite,
                                                        TTypeSymbol* expected)
{
    TMethodSymbol* method = CurrentMethod();
    if (method == nullptr)
        AbortWithSyntaxError(pos, InheritedOutsideMethodMsg);
    // A named "inherited X" looks X up starting from the parent type. A bare "inherited" needs the
    // current method to override a parent method.
    TStructuredTypeSymbol* parent = method->StructSymbol()->Parent();
    TSymbol* member = nullptr;
    TScriptPos namePos = pos;
    if (FTok->IsName()) {
        const std::u16string name = FTok->CurrentToken().Text;
        namePos = HotPos();
        FTok->Discard();
        member = parent != nullptr ? parent->Members().FindSymbol(name, TClassVisibility::cvPrivate)
                                   : nullptr;
        if (member == nullptr)
            AbortWithSyntaxError(namePos, MethodNotInAncestorMsg, {name});
    } else {
        if (!method->IsOverride() || method->ParentMeth() == nullptr)
            AbortWithSyntaxError(pos, InheritedNameExpectedMsg);
        member = method->ParentMeth();
    }
    if (auto* inherited = dynamic_cast<TMethodSymbol*>(member)) {
        // Calling an abstract ancestor method is reported, and the call is still built.
        if (inherited->IsAbstract())
            Msgs().AddSyntaxError(namePos, AbstractCallMsg);
        std::unique_ptr<TTypedExpr> base;
        if (method->SelfSym() != nullptr)
            base = MakeDataExpr(method->SelfSym());
        else
            AbortWithSyntaxError(pos, ObjectFieldNeedsReferenceMsg);
        // The call dispatches statically on Self. Any member chain after it is parsed by
        // ParseMemberChain.
        auto call = ReadMethodCall(inherited, std::move(base), namePos, true);
        return ParseMemberChain(std::move(call), isWrite, expected);
    }
    // An inherited property is read or written on Self, starting from the parent's property
    // symbol.
    if (auto* prop = dynamic_cast<TPropertySymbol*>(member))
        return ParseMemberChain(ReadPropertyAccess(prop, SelfExpr(pos), namePos, isWrite), isWrite,
                                expected);
    AbortWithSyntaxError(pos, InheritedNameExpectedMsg);
}

std::unique_ptr<TTypedExpr> TtvsCompiler::BuildObjectOperator(TTokenType token,
                                                              const TScriptPos& pos,
                                                              std::unique_ptr<TTypedExpr> left,
                                                              std::unique_ptr<TTypedExpr> right)
{
    TClassSymbol* leftClass = ClassTypeOf(left->Typ());
    TInterfaceSymbol* leftIntf = InterfaceTypeOf(left->Typ());
    TClassSymbol* leftMeta = MetaClassOf(left->Typ());
    TClassSymbol* rightMeta = MetaClassOf(right->Typ());
    TInterfaceSymbol* rightIntf = InterfaceTypeOf(right->Typ());
    auto* object = static_cast<TClassSymbol*>(FConfig->SystemTable().TypObject());
    switch (token) {
    case ttIS:
        // "is" needs an object on the left and a class reference on the right. A failed check
        // falls back to false or to the root class.
        if (leftClass == nullptr) {
            Msgs().AddSyntaxError(pos, ObjectExpectedMsg);
            return MakeConstant(FProg->TypBoolean(), Variant(false));
        }
        if (rightMeta == nullptr) {
            Msgs().AddSyntaxError(pos, ClassReferenceExpectedMsg);
            rightMeta = object;
        }
        return std::make_unique<TIsOpExpr>(*FProg, std::move(left), rightMeta);
    case ttAS:
        // "as" picks its node by the left side: interface to interface or class, object to
        // interface or class, or metaclass to metaclass.
        if (leftIntf != nullptr) {
            if (rightIntf != nullptr)
                return std::make_unique<TIntfAsIntfExpr>(*FProg, std::move(left), rightIntf);
            if (rightMeta == nullptr) {
                Msgs().AddSyntaxError(pos, ClassReferenceExpectedMsg);
                rightMeta = object;
            }
            return std::make_unique<TIntfAsClassExpr>(*FProg, std::move(left), rightMeta);
        }
        if (leftClass != nullptr) {
            if (rightIntf != nullptr)
                return std::make_unique<TObjAsIntfExpr>(*FProg, std::move(left), rightIntf);
            if (rightMeta == nullptr) {
                Msgs().AddSyntaxError(pos, ClassReferenceExpectedMsg);
                rightMeta = object;
            }
            return std::make_unique<TObjAsClassExpr>(*FProg, std::move(left), rightMeta);
        }
        // A metaclass cast needs a class reference on the right. The result type is that class's
        // ClassOf.
        if (leftMeta != nullptr) {
            if (rightMeta == nullptr)
                AbortWithSyntaxError(pos, ClassReferenceExpectedMsg);
            return std::make_unique<TClassAsClassExpr>(*FProg, std::move(left),
                                                       rightMeta->ClassOf());
        }
        // For any other left side the error is reported, and a metaclass cast node is still
        // returned so compilation can go on.
        Msgs().AddSyntaxError(pos, ObjectExpectedMsg);
        return std::make_unique<TClassAsClassExpr>(
            *FProg, std::move(left), (rightMeta != nullptr ? rightMeta : object)->ClassOf());
    case ttIMPLEMENTS:
        if (rightIntf == nullptr) {
            Msgs().AddSyntaxError(pos, InterfaceExpectedMsg);
            return MakeConstant(FProg->TypBoolean(), Variant(false));
        }
        // "implements" on a metaclass passes true, and on an object false. An error yields a false
        // constant.
        if (leftMeta != nullptr)
            return std::make_unique<TImplementsIntfOpExpr>(*FProg, std::move(left), rightIntf,
                                                           true);
        if (leftClass == nullptr) {
            Msgs().AddSyntaxError(pos, ObjectExpectedMsg);
            return MakeConstant(FProg->TypBoolean(), Variant(false));
        }
        return std::make_unique<TImplementsIntfOpExpr>(*FProg, std::move(left), rightIntf, false);
    default:
        break;
    }
    // = and <> of references.
    if (token != ttEQ && token != ttNOTEQ) {
        Msgs().AddSyntaxError(pos, InvalidOperandsMsg);
        return MakeConstant(FProg->TypBoolean(), Variant(false));
    }
    const bool rightNil = UnAliased(right->Typ()) == FProg->TypNil();
    // An object compares with an object or nil. Each comparison has its own equal and not-equal
    // node.
    if (leftClass != nullptr) {
        if (ClassTypeOf(right->Typ()) == nullptr && !rightNil)
            Msgs().AddSyntaxError(pos, ObjectExpectedMsg);
        if (token == ttEQ)
            return std::make_unique<TObjCmpEqualExpr>(*FProg, std::move(left), std::move(right));
        return std::make_unique<TObjCmpNotEqualExpr>(*FProg, std::move(left), std::move(right));
    }
    // Any other left side is compared as an interface. "<>" becomes the negated equality node.
    if (rightIntf == nullptr && !rightNil)
        Msgs().AddSyntaxError(pos, InterfaceExpectedMsg);
    std::unique_ptr<TTypedExpr> node =
        std::make_unique<TIntfCmpExpr>(*FProg, std::move(left), std::move(right));
    if (token == ttNOTEQ)
        node = std::make_unique<TNotBoolExpr>(*FProg, std::move(node));
    return node;
}

std::unique_ptr<TTypedExpr> TtvsCompiler::ReadClassOperatorCall(TClassOperatorSymbol& op,
                                                                std::unique_ptr<TTypedExpr> base,
                                                                std::unique_ptr<TTypedExpr> arg,
                                                                const TScriptPos& pos)
{
    TMethodSymbol& method = *op.UsesSym();
    TCallArgs args;
    // The single operand is the only argument, checked against the bound method's one parameter.
    args.Exprs.push_back(std::move(arg));
    args.Positions.push_back(pos);
    CheckArguments(method, args, pos);
    // The call is never dispatched statically and never made through a class reference.
    auto call = BuildMethodCall(*FProg, CompileTimeExec(), method, std::move(base), false, pos,
                                false, false);
    for (auto& a : args.Exprs)
        call->AddArg(std::move(a));
    // The call is initialized only when compilation has no errors so far.
    if (!Msgs().HasErrors())
        call->Initialize(*FProg);
    return call;
}
