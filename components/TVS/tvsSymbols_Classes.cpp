// Structured types: records, interfaces, classes, their meta types and
// their members; virtual method tables and interface resolution.
#include <algorithm>
#include <limits>
#include <typeinfo>

#include "tvsErrors.h"
#include "tvsExceptions.h"
#include "tvsSymbols.h"

namespace {

// Default-constructed position, returned whenever a symbol has no declaration or forward position
// of its own.
const TScriptPos NullPos;
// Line separator put between the lines built by the DeclarationText methods.
constexpr char16_t CRLF[] = u"\r\n";

// Method names match by ASCII letters only, as the host declares them.
bool AsciiSameText(std::u16string_view a, std::u16string_view b)
{
    // Strings of different length never match. Only 'a'..'z' are folded to upper case by
    // subtracting 32, so "Create" matches "CREATE", but letters outside ASCII must match exactly,
    // case included.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Compares the dynamic type exactly, so a subclass of the given type does not count. A null symbol
// gives false.
bool IsExactly(const TSymbol* symbol, const std::type_info& type)
{
    return symbol && typeid(*symbol) == type;
}

// Variant holding a null ref-counted object pointer; it is the initial value of every class and
// interface reference slot.
Variant NilReference()
{
    return Variant(static_cast<TRefCountedObject*>(nullptr));
}

} // namespace

// ---------------------------------------------------------------------------
// TStructuredTypeSymbol

TStructuredTypeSymbol::TStructuredTypeSymbol(std::u16string name)
    : TTypeSymbol(std::move(name), nullptr)
    , FMembers(std::make_unique<TMembersSymbolTable>(this))
{}

TStructuredTypeSymbol::~TStructuredTypeSymbol() = default;

// Takes ownership of the meta symbol and releases any previous one.
void TStructuredTypeSymbol::SetMetaSymbol(std::unique_ptr<TStructuredTypeMetaSymbol> meta)
{
    FMetaSymbol = std::move(meta);
}

// Only allowed before the type has a parent or any member; otherwise the assertion fires. After
// linking, member lookups that miss in this table continue in the ancestor's table. The ancestor
// must not be null because it is dereferenced.
void TStructuredTypeSymbol::InheritFrom(TStructuredTypeSymbol* ancestor)
{
    if (FParent || FMembers->Count() > 0)
        SymbolsAssertionFailed(u"tvsSymbols", u"Inheriting into a type that has members");
    FMembers->ClearParents();
    FMembers->AddParent(&ancestor->Members());
    FParent = ancestor;
}

// Walks the parent chain starting at other itself, so a type counts as its own ancestor. A null
// other gives false.
bool TStructuredTypeSymbol::IsAncestorOf(const TStructuredTypeSymbol* other) const
{
    for (const TStructuredTypeSymbol* type = other; type; type = type->Parent())
        if (type == this)
            return true;
    return false;
}

// Adds in 64 bits so the sum cannot wrap. On overflow it records FSizeError and returns current
// unchanged, so the size stays at its last valid value. For example, 2147483000 + 1000 returns
// 2147483000.
int32_t TStructuredTypeSymbol::GrowSlots(int32_t current, int32_t added)
{
    const int64_t total = int64_t{current} + added;
    if (total > std::numeric_limits<int32_t>::max()) {
        FSizeError = TypeTooLargeMsg;
        return current;
    }
    return static_cast<int32_t>(total);
}

// Registers the field and sets its back-pointer to this type. Subclasses assign the offset after
// calling this.
void TStructuredTypeSymbol::AddField(TFieldSymbol* field)
{
    FMembers->AddSymbol(field);
    field->SetStructSymbol(this);
}

void TStructuredTypeSymbol::AddProperty(TPropertySymbol* property)
{
    FMembers->AddSymbol(property);
    property->SetOwnerSymbol(this);
}

void TStructuredTypeSymbol::AddMethod(TMethodSymbol* method)
{
    FMembers->AddSymbol(method);
}

// Checks own members only, in table order, and returns the first plain TFieldSymbol at that
// offset. Subclasses of TFieldSymbol are skipped.
TFieldSymbol* TStructuredTypeSymbol::FieldAtOffset(int32_t offset) const
{
    for (TSymbol* member : *FMembers)
        if (IsExactly(member, typeid(TFieldSymbol)))
            if (auto* field = static_cast<TFieldSymbol*>(member); field->Offset() == offset)
                return field;
    return nullptr;
}

TMethodSymbol* TStructuredTypeSymbol::FindMethodMatching(const TMethodSymbol& method,
                                                         TClassVisibility minVisibility) const
{
    // Scans from the last member to the first, so a later declaration wins. A candidate needs a
    // case-insensitive ASCII name match, enough visibility and a compatible signature.
    for (int i = FMembers->Count() - 1; i >= 0; --i) {
        auto* candidate = dynamic_cast<TMethodSymbol*>(FMembers->Symbols(i));
        if (candidate && candidate->IsVisibleFor(minVisibility)
            && AsciiSameText(candidate->Name(), method.Name())
            && candidate->IsCompatible(const_cast<TMethodSymbol*>(&method)))
            return candidate;
    }
    // Each ancestor is searched with cvPublic as the minimum visibility, whatever minVisibility
    // the caller passed.
    return FParent ? FParent->FindMethodMatching(method, TClassVisibility::cvPublic) : nullptr;
}

TMethodSymbol* TStructuredTypeSymbol::FindDefaultConstructor(TClassVisibility minVisibility) const
{
    (void)minVisibility;
    // Base structured types have no default constructor, so the answer is always null;
    // TClassSymbol overrides this.
    return nullptr;
}

// Each own method is initialized first. Then a non-abstract method that has code gets its code
// bound to the symbol. A non-abstract method with no code is reported, unless the type is
// external.
void TStructuredTypeSymbol::CheckOwnMethods(TtvsMessageList& messages)
{
    for (int i = 0; i < FMembers->Count(); ++i) {
        auto* method = dynamic_cast<TMethodSymbol*>(FMembers->Symbols(i));
        if (!method)
            continue;
        method->Initialize(messages);
        if (method->Executable()) {
            if (!method->IsAbstract())
                method->Executable()->InitSymbol(method);
        } else if (!method->IsAbstract() && !IsExternal()) {
            // An abstract method has no code by design; only a method that
            // promised code and has none is reported.
            auto* source = dynamic_cast<TSourceMethodSymbol*>(method);
            // Only source methods carry a declaration position; for any other method the error is
            // placed at NullPos.
            messages.AddCompilerError(source ? source->DeclarationPosition() : NullPos,
                                      MethodNotImplementedMsg, {method->Name(), DisplayName()});
        }
    }
}

// ---------------------------------------------------------------------------
// Meta types

TStructuredTypeMetaSymbol::TStructuredTypeMetaSymbol(std::u16string name,
                                                     TStructuredTypeSymbol* typ)
    : TTypeSymbol(std::move(name), typ)
{
    // A meta value takes a single data slot.
    FSize = 1;
}

TStructuredTypeSymbol* TStructuredTypeMetaSymbol::StructSymbol() const
{
    return static_cast<TStructuredTypeSymbol*>(FTyp);
}

void TStructuredTypeMetaSymbol::InitData(TData& data, int32_t offset) const
{
    // Writes integer 0 into the slot. The offset must lie inside data, because the index is not
    // checked.
    data[static_cast<size_t>(offset)] = Variant(int64_t{0});
}

TClassOfSymbol::TClassOfSymbol(std::u16string name, TClassSymbol* typ)
    : TStructuredTypeMetaSymbol(std::move(name), typ)
{}

TClassSymbol* TClassOfSymbol::ClassSymbol() const
{
    return static_cast<TClassSymbol*>(FTyp);
}

std::u16string TClassOfSymbol::DisplayName() const
{
    return FTyp ? u"class of " + FTyp->Name() : u"class of ???";
}

// Both sides must unalias to class-of types, and the check is passed on to the class types. So
// "class of Child" is of type "class of Base" when Child descends from Base.
bool TClassOfSymbol::IsOfType(TTypeSymbol* t) const
{
    auto* other = t ? dynamic_cast<TClassOfSymbol*>(t->UnAliasedType()) : nullptr;
    return other && FTyp && other->Typ() && FTyp->IsOfType(other->Typ()->UnAliasedType());
}

// Uses BaseType rather than UnAliasedType. Nil is always accepted. Otherwise the class test
// applies, so "class of Base" accepts "class of Child".
bool TClassOfSymbol::IsCompatible(TTypeSymbol* t) const
{
    if (!t)
        return false;
    TTypeSymbol* base = t->BaseType();
    if (dynamic_cast<TNilSymbol*>(base))
        return true;
    auto* other = dynamic_cast<TClassOfSymbol*>(base);
    return other && FTyp && FTyp->IsCompatible(other->Typ());
}

// ---------------------------------------------------------------------------
// TRecordSymbol

TRecordSymbol::TRecordSymbol(std::u16string name) : TStructuredTypeSymbol(std::move(name))
{
    // A record's meta symbol is a plain structured meta named "meta of" plus the record name, and
    // the record owns it.
    SetMetaSymbol(std::make_unique<TStructuredTypeMetaSymbol>(u"meta of " + FName, this));
}

void TRecordSymbol::AddField(TFieldSymbol* field)
{
    TStructuredTypeSymbol::AddField(field);
    // The field starts at the current size, and the size then grows by the field's slot count. For
    // example, with FSize 3 a two-slot field gets offset 3 and FSize becomes 5.
    field->SetOffset(FSize);
    FSize = GrowSlots(FSize, field->Size());
}

std::u16string TRecordSymbol::DisplayName() const
{
    return u"record " + FName;
}

std::u16string TRecordSymbol::DeclarationText() const
{
    std::u16string text = FName + u" = record" + CRLF;
    for (TSymbol* member : *FMembers)
        if (IsExactly(member, typeid(TFieldSymbol)))
            text += u"   " + member->Name() + u" : "
                    + (member->Typ() ? member->Typ()->Name() : u"???") + u";" + CRLF;
    return text + u"end;";
}

bool TRecordSymbol::IsCompatible(TTypeSymbol* t) const
{
    // Only the same record symbol, after unaliasing, is compatible; records with identical fields
    // are not.
    return t && t->UnAliasedType()->BaseType() == this;
}

void TRecordSymbol::InitData(TData& data, int32_t offset) const
{
    for (TSymbol* member : *FMembers)
        if (IsExactly(member, typeid(TFieldSymbol))) {
            auto* field = static_cast<TFieldSymbol*>(member);
            // Each field is initialized by its own type at its absolute offset, so nested records
            // recurse. Every field must have a type, since Typ() is dereferenced.
            field->Typ()->InitData(data, offset + field->Offset());
        }
}

void TRecordSymbol::Initialize(TtvsMessageList& messages)
{
    // A record has no forward state, so only its methods are checked.
    CheckOwnMethods(messages);
}

// ---------------------------------------------------------------------------
// TInterfaceSymbol

TInterfaceSymbol::TInterfaceSymbol(std::u16string name) : TStructuredTypeSymbol(std::move(name))
{
    // An interface value is one reference slot.
    FSize = 1;
}

void TInterfaceSymbol::InheritFrom(TStructuredTypeSymbol* ancestor)
{
    TStructuredTypeSymbol::InheritFrom(ancestor);
    // Numbering continues after the parent's methods, so inherited slot indices stay valid. If the
    // parent has 3 methods, the first new method gets index 3.
    if (auto* intf = dynamic_cast<TInterfaceSymbol*>(ancestor))
        FMethodCount = intf->MethodCount();
}

void TInterfaceSymbol::AddMethod(TMethodSymbol* method)
{
    TStructuredTypeSymbol::AddMethod(method);
    // Interface methods are numbered in the order they are added; AddInterface later uses these
    // numbers to index the resolution table.
    method->SetVMTIndex(FMethodCount++);
}

std::u16string TInterfaceSymbol::DeclarationText() const
{
    // Gives only the header line with the parent in parentheses; no members are listed.
    std::u16string text = FName + u" = interface";
    if (FParent)
        text += u"(" + FParent->Name() + u")";
    return text;
}

// Nil, this interface, or any interface descending from it is accepted.
bool TInterfaceSymbol::IsCompatible(TTypeSymbol* t) const
{
    if (!t)
        return false;
    TTypeSymbol* type = t->UnAliasedType();
    if (dynamic_cast<TNilSymbol*>(type))
        return true;
    auto* intf = dynamic_cast<TInterfaceSymbol*>(type);
    return intf && IsAncestorOf(intf);
}

bool TInterfaceSymbol::IsOfType(TTypeSymbol* t) const
{
    // True when t unaliases to this interface or to one descending from it. Unlike IsCompatible,
    // nil does not qualify.
    auto* intf = t ? dynamic_cast<TInterfaceSymbol*>(t->UnAliasedType()) : nullptr;
    return intf && IsAncestorOf(intf);
}

void TInterfaceSymbol::InitData(TData& data, int32_t offset) const
{
    // Interface slots start as a nil reference.
    data[static_cast<size_t>(offset)] = NilReference();
}

// ---------------------------------------------------------------------------
// TClassSymbol

TClassSymbol::TClassSymbol(std::u16string name)
    : TStructuredTypeSymbol(std::move(name))
    , FVirtualMethodTable(std::make_shared<TMethodSymbolArray>())
{
    // An instance reference takes one slot. The class owns its "class of" meta symbol, and ClassOf
    // relies on it having that exact type.
    FSize = 1;
    SetMetaSymbol(std::make_unique<TClassOfSymbol>(u"class of " + FName, this));
}

TClassSymbol::~TClassSymbol() = default;

TClassOfSymbol* TClassSymbol::ClassOf() const
{
    return static_cast<TClassOfSymbol*>(FMetaSymbol.get());
}

bool TClassSymbol::IsAbstract() const
{
    // The flags cover abstract methods declared in this class or copied from the parent.
    if (FIsAbstract || FIsExplicitAbstract)
        return true;
    // An inherited abstract method that no class on the way overrode
    // leaves the class abstract too.
    return std::any_of(FVirtualMethodTable->begin(), FVirtualMethodTable->end(),
                       [](const TMethodSymbol* m) { return m && m->IsAbstract(); });
}

const TScriptPos& TClassSymbol::ForwardPosition() const
{
    // A class that was never forward-declared reports NullPos.
    return FForwardPosition ? *FForwardPosition : NullPos;
}

// Copy-on-write: InheritFrom shares the parent's table, and the first change here copies it so the
// parent's table is never modified.
void TClassSymbol::OwnVirtualMethodTable()
{
    if (FOwnsVirtualMethodTable)
        return;
    FVirtualMethodTable = std::make_shared<TMethodSymbolArray>(*FVirtualMethodTable);
    FOwnsVirtualMethodTable = true;
}

// Appends an empty slot and returns its index; a table of size 4 hands out index 4.
int32_t TClassSymbol::AllocateVMTIndex()
{
    OwnVirtualMethodTable();
    FVirtualMethodTable->push_back(nullptr);
    return static_cast<int32_t>(FVirtualMethodTable->size()) - 1;
}

void TClassSymbol::SetVMTEntry(int32_t index, TMethodSymbol* method)
{
    // An index outside the table triggers the assertion.
    if (index < 0 || static_cast<size_t>(index) >= FVirtualMethodTable->size())
        SymbolsAssertionFailed(u"tvsSymbols", u"Virtual method table index out of range");
    // Writing the value already stored is skipped, so the table stays shared with the parent.
    if ((*FVirtualMethodTable)[static_cast<size_t>(index)] == method)
        return;
    OwnVirtualMethodTable();
    (*FVirtualMethodTable)[static_cast<size_t>(index)] = method;
}

// Looks only at this class's own members. Inherited abstract entries are still caught by
// IsAbstract through the virtual method table.
void TClassSymbol::RecomputeAbstract()
{
    FIsAbstract = false;
    for (TSymbol* member : *FMembers)
        if (auto* method = dynamic_cast<TMethodSymbol*>(member); method && method->IsAbstract())
            FIsAbstract = true;
}

// For a class ancestor, it copies the instance size and the field list, and shares the virtual
// method table. A non-class ancestor only gets the member-table link. The static flag is kept if
// either side set it.
void TClassSymbol::InheritFrom(TStructuredTypeSymbol* ancestor)
{
    TStructuredTypeSymbol::InheritFrom(ancestor);
    auto* parent = dynamic_cast<TClassSymbol*>(ancestor);
    if (!parent)
        return;
    FIsAbstract = parent->FIsAbstract;
    FScriptInstanceSize = parent->FScriptInstanceSize;
    FInstanceFields = parent->FInstanceFields;
    FVirtualMethodTable = parent->FVirtualMethodTable;
    FOwnsVirtualMethodTable = false;
    FIsStatic = FIsStatic || parent->FIsStatic;
}

void TClassSymbol::AddField(TFieldSymbol* field)
{
    TStructuredTypeSymbol::AddField(field);
    // Offsets continue after all inherited fields: if the parent's instance size is 2, the first
    // new field gets offset 2.
    field->SetOffset(FScriptInstanceSize);
    FScriptInstanceSize = GrowSlots(FScriptInstanceSize, field->Size());
    FInstanceFields.push_back(field);
}

void TClassSymbol::AddMethod(TMethodSymbol* method)
{
    TStructuredTypeSymbol::AddMethod(method);
    // Overriding an abstract parent method may clear the abstract flag, so the flag is rebuilt
    // from own members instead of simply being reset.
    if (method->IsAbstract())
        FIsAbstract = true;
    else if (method->IsOverride() && method->ParentMeth() && method->ParentMeth()->IsAbstract())
        RecomputeAbstract();
}

TFieldSymbol* TClassSymbol::FieldAtOffset(int32_t offset) const
{
    if (TFieldSymbol* field = TStructuredTypeSymbol::FieldAtOffset(offset))
        return field;
    // Since offsets continue from the parent, a miss here is looked up up the ancestor chain.
    return FParent ? FParent->FieldAtOffset(offset) : nullptr;
}

// Among visible constructors, one marked default wins at once. Failing that, the last one named
// "Create" (ASCII case-insensitive) is used, and only then the ancestors.
TMethodSymbol* TClassSymbol::FindDefaultConstructor(TClassVisibility minVisibility) const
{
    TMethodSymbol* lastCreate = nullptr;
    for (TSymbol* member : *FMembers) {
        auto* method = dynamic_cast<TMethodSymbol*>(member);
        if (!method || method->Kind() != TRoutineKind::fkConstructor
            || !method->IsVisibleFor(minVisibility))
            continue;
        if (method->IsDefault())
            return method;
        if (AsciiSameText(method->Name(), u"Create"))
            lastCreate = method;
    }
    if (lastCreate)
        return lastCreate;
    if (!FParent)
        return nullptr;
    // When searching ancestors, a private minimum is raised to protected; other minimums pass
    // through unchanged.
    return FParent->FindDefaultConstructor(minVisibility == TClassVisibility::cvPrivate
                                               ? TClassVisibility::cvProtected
                                               : minVisibility);
}

void TClassSymbol::AddOperator(TClassOperatorSymbol* op)
{
    // An operator is stored both as a member, for lookup by name, and in FOperators, for searches
    // by token.
    FMembers->AddSymbol(op);
    op->SetOwnerSymbol(this);
    FOperators.push_back(op);
}

TClassOperatorSymbol* TClassSymbol::FindClassOperatorStrict(TTokenType token, TTypeSymbol* typ,
                                                            bool recursive) const
{
    // Needs the same token and the identical operand type pointer; an alias counts as a different
    // type.
    for (TClassOperatorSymbol* op : FOperators)
        if (op->Token() == token && op->Typ() == typ)
            return op;
    if (recursive)
        if (auto* parent = dynamic_cast<TClassSymbol*>(FParent))
            return parent->FindClassOperatorStrict(token, typ, true);
    return nullptr;
}

// Within each class the search goes in tiers: exact type, then IsOfType, then compatibility. Only
// after all three tiers fail here is the parent searched. So a merely compatible operator in this
// class beats an exact one in the parent.
TClassOperatorSymbol* TClassSymbol::FindClassOperator(TTokenType token, TTypeSymbol* typ) const
{
    if (TClassOperatorSymbol* op = FindClassOperatorStrict(token, typ, false))
        return op;
    for (TClassOperatorSymbol* op : FOperators)
        if (op->Token() == token && typ && typ->IsOfType(op->Typ()))
            return op;
    for (TClassOperatorSymbol* op : FOperators)
        if (op->Token() == token && op->Typ() && op->Typ()->IsCompatible(typ))
            return op;
    if (auto* parent = dynamic_cast<TClassSymbol*>(FParent))
        return parent->FindClassOperator(token, typ);
    return nullptr;
}

bool TClassSymbol::AddInterface(TInterfaceSymbol* intf, TClassVisibility minVisibility,
                                TMethodSymbol** missingMethod)
{
    // One slot per interface method, indexed by the VMT index each interface method was given.
    TResolvedInterface resolved{intf, TMethodSymbolArray(static_cast<size_t>(intf->MethodCount()))};
    // Covers the interface and all its ancestors. It fails at the first method with no match and
    // reports it through missingMethod when that pointer is given.
    for (TStructuredTypeSymbol* type = intf; type; type = type->Parent()) {
        const TMembersSymbolTable& members = type->Members();
        for (int i = members.Count() - 1; i >= 0; --i) {
            auto* method = dynamic_cast<TMethodSymbol*>(members.Symbols(i));
            if (!method)
                continue;
            TMethodSymbol* found = FindMethodMatching(*method, minVisibility);
            if (!found) {
                if (missingMethod)
                    *missingMethod = method;
                return false;
            }
            const auto index = static_cast<size_t>(method->VMTIndex());
            // Indices outside the table are skipped rather than written.
            if (index < resolved.ImplementingMethods.size())
                resolved.ImplementingMethods[index] = found;
        }
    }
    // Marked only once the whole interface resolved: a failed attempt
    // leaves no trace.
    for (TMethodSymbol* method : resolved.ImplementingMethods)
        if (method)
            method->SetIsInterfaced(true);
    // An interface already listed is not added twice. Its methods are still marked, and the call
    // still succeeds.
    const bool known =
        std::any_of(FInterfaces.begin(), FInterfaces.end(),
                    [intf](const TResolvedInterface& r) { return r.IntfSymbol == intf; });
    if (!known)
        FInterfaces.push_back(std::move(resolved));
    return true;
}

// Searches this class first, then its ancestors, so the nearest resolution wins. Only the
// identical interface symbol matches, not one descending from it.
const TResolvedInterface* TClassSymbol::ResolveInterface(TInterfaceSymbol* intf) const
{
    for (const TClassSymbol* type = this; type;
         type = dynamic_cast<const TClassSymbol*>(type->Parent()))
        for (const TResolvedInterface& resolved : type->FInterfaces)
            if (resolved.IntfSymbol == intf)
                return &resolved;
    return nullptr;
}

bool TClassSymbol::ImplementsInterface(TInterfaceSymbol* intf) const
{
    return ResolveInterface(intf) != nullptr;
}

// For each inherited interface that this class does not list itself, every virtual implementing
// method is replaced by this class's current entry at the same VMT index. Nearer ancestors are
// visited first, and a pushed copy blocks later copies of the same interface.
void TClassSymbol::AddOverriddenInterfaces()
{
    for (auto* ancestor = dynamic_cast<TClassSymbol*>(FParent); ancestor;
         ancestor = dynamic_cast<TClassSymbol*>(ancestor->Parent())) {
        for (const TResolvedInterface& inherited : ancestor->FInterfaces) {
            const bool own = std::any_of(
                FInterfaces.begin(), FInterfaces.end(),
                [&](const TResolvedInterface& r) { return r.IntfSymbol == inherited.IntfSymbol; });
            if (own)
                continue;
            TResolvedInterface copy = inherited;
            bool changed = false;
            for (TMethodSymbol*& method : copy.ImplementingMethods) {
                if (!method || !method->IsVirtual() || method->VMTIndex() < 0)
                    continue;
                const auto index = static_cast<size_t>(method->VMTIndex());
                if (index >= FVirtualMethodTable->size())
                    continue;
                TMethodSymbol* current = (*FVirtualMethodTable)[index];
                if (current && current != method) {
                    method = current;
                    changed = true;
                }
            }
            // An unchanged copy is dropped; ResolveInterface then finds the ancestor's entry.
            if (changed)
                FInterfaces.push_back(std::move(copy));
        }
    }
}

std::u16string TClassSymbol::DeclarationText() const
{
    // Every member, of any kind, is written through its own DeclarationText.
    std::u16string text = FName + u" = class";
    if (FParent)
        text += u" (" + FParent->Name() + u")";
    text += CRLF;
    for (TSymbol* member : *FMembers)
        text += u"   " + member->DeclarationText() + u";" + CRLF;
    return text + u"end";
}

// Nil, this class, or any descendant is accepted.
bool TClassSymbol::IsCompatible(TTypeSymbol* t) const
{
    if (!t)
        return false;
    TTypeSymbol* type = t->UnAliasedType();
    if (dynamic_cast<TNilSymbol*>(type))
        return true;
    auto* other = dynamic_cast<TClassSymbol*>(type);
    return other && IsAncestorOf(other);
}

// True when t unaliases to this class or to one of its ancestors.
bool TClassSymbol::IsOfType(TTypeSymbol* t) const
{
    if (!t)
        return false;
    TTypeSymbol* type = t->UnAliasedType();
    for (const TStructuredTypeSymbol* c = this; c; c = c->Parent())
        if (c == type)
            return true;
    return false;
}

void TClassSymbol::InitData(TData& data, int32_t offset) const
{
    // Instance slots start as a nil reference.
    data[static_cast<size_t>(offset)] = NilReference();
}

void TClassSymbol::Initialize(TtvsMessageList& messages)
{
    // A class declared forward and never completed is reported at its forward position, and its
    // methods are not checked.
    if (IsForwarded()) {
        messages.AddCompilerError(ForwardPosition(), ClassNotCompleteMsg, {FName});
        return;
    }
    CheckOwnMethods(messages);
}

// ---------------------------------------------------------------------------
// Members

TFieldSymbol::TFieldSymbol(std::u16string name, TTypeSymbol* typ, TClassVisibility visibility)
    : TValueSymbol(std::move(name), typ)
    , FVisibility(visibility)
{}

std::u16string TFieldSymbol::QualifiedName() const
{
    // Falls back to the bare name when the field has no owning type.
    return FStructSymbol ? FStructSymbol->QualifiedName() + u"." + FName : FName;
}

bool TFieldSymbol::IsVisibleFor(TClassVisibility visibility) const
{
    // Visible when the member's visibility is at or above the required level in enum order.
    return FVisibility >= visibility;
}

std::u16string TClassConstSymbol::QualifiedName() const
{
    return FOwnerSymbol ? FOwnerSymbol->QualifiedName() + u"." + FName : FName;
}

bool TClassConstSymbol::IsVisibleFor(TClassVisibility visibility) const
{
    // Visible when the constant's visibility is at or above the required level in enum order.
    return FVisibility >= visibility;
}

std::u16string TClassVarSymbol::QualifiedName() const
{
    return FOwnerSymbol ? FOwnerSymbol->QualifiedName() + u"." + FName : FName;
}

bool TClassVarSymbol::IsVisibleFor(TClassVisibility visibility) const
{
    // Visible when the class variable's visibility is at or above the required level in enum
    // order.
    return FVisibility >= visibility;
}

TPropertySymbol::TPropertySymbol(std::u16string name, TTypeSymbol* typ, TClassVisibility visibility)
    : TValueSymbol(std::move(name), typ)
    , FVisibility(visibility)
{}

TPropertySymbol::~TPropertySymbol() = default;

// Created lazily, so properties without indices carry no table.
TSymbolTable& TPropertySymbol::ArrayIndices()
{
    if (!FArrayIndices)
        FArrayIndices = std::make_unique<TSymbolTable>();
    return *FArrayIndices;
}

void TPropertySymbol::SetIndex(const TData& data, int32_t offset, TTypeSymbol* typ)
{
    FIndexSym = typ;
    // At least one slot is taken even when the type is null or reports size 0.
    const int32_t size = typ ? std::max(typ->Size(), 1) : 1;
    FIndexValue.assign(static_cast<size_t>(size), Variant());
    // Slots that fall past the end of data stay as empty Variants. For example, size 2, offset 5
    // and data size 6 give slot 0 = data[5] and leave slot 1 empty.
    for (int32_t i = 0; i < size; ++i)
        if (static_cast<size_t>(offset + i) < data.size())
            FIndexValue[static_cast<size_t>(i)] = data[static_cast<size_t>(offset + i)];
}

bool TPropertySymbol::IsDefault() const
{
    // A property is default only when its owner names this exact property as its default.
    return FOwnerSymbol && FOwnerSymbol->DefaultProperty() == this;
}

std::u16string TPropertySymbol::DeclarationText() const
{
    std::u16string indices;
    if (HasArrayIndices()) {
        // Consecutive indices of one type form one group: "[a, b: Integer, s: String]".
        indices = u"[";
        const int count = FArrayIndices->Count();
        for (int i = 0; i < count; ++i) {
            TSymbol* index = FArrayIndices->Symbols(i);
            if (i > 0)
                indices += u", ";
            indices += index->Name();
            // Grouping compares type pointers, so indices whose types are two different aliases
            // end up in separate groups.
            const bool groupEnds =
                i + 1 == count || FArrayIndices->Symbols(i + 1)->Typ() != index->Typ();
            if (groupEnds)
                indices += u": " + (index->Typ() ? index->Typ()->Name() : u"???");
        }
        indices += u"]";
    }
    std::u16string text = u"property " + FName + indices + u": " + (FTyp ? FTyp->Name() : u"???");
    // Only the first stored index slot is shown.
    if (FIndexSym && !FIndexValue.empty())
        text += u" index " + VarToStr(FIndexValue[0]).ToU16String();
    if (FReadSym)
        text += u" read " + FReadSym->Name();
    if (FWriteSym)
        text += u" write " + FWriteSym->Name();
    if (IsDefault())
        text += u"; default;";
    return text;
}

std::u16string TPropertySymbol::QualifiedName() const
{
    return FOwnerSymbol ? FOwnerSymbol->QualifiedName() + u"." + FName : FName;
}

bool TPropertySymbol::IsVisibleFor(TClassVisibility visibility) const
{
    return FVisibility >= visibility;
}
