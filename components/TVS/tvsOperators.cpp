/*
 * Keeps, for each operator token, a list of entries that pair a left and right operand type with a
 * way to build the operation, and answers lookups across a chain of tables. Each Register call
 * grows the token's list through ListFor and bumps the entry count. OperatorFor asks this table's
 * Find first, then each parent in turn. AddChild makes a table whose parent is this one, so a
 * child sees its own entries before inherited ones.
 */
#include "tvsOperators.h"

#include "tvsSymbols.h"

// The parent is only pointed to, never owned, so it has to outlive this table.
TOperators::TOperators(const TOperators* parent) : FParent(parent)
{}

TOperators::~TOperators() = default;

std::vector<TRegisteredOperator>& TOperators::ListFor(TTokenType token)
{
    // The token's enum value is the list index. Registering a token with value 40 into an empty
    // table grows FLists to 41 lists, all but one of them empty.
    const auto index = static_cast<size_t>(token);
    if (index >= FLists.size())
        FLists.resize(index + 1);
    return FLists[index];
}

void TOperators::RegisterBinary(TTokenType token, TBinaryOpFactory factory, TTypeSymbol* left,
                                TTypeSymbol* right)
{
    TRegisteredOperator entry;
    entry.BinExprClass = factory;
    entry.Left = left;
    entry.Right = right;
    ListFor(token).push_back(entry);
    ++FCount;
}

void TOperators::RegisterOpAssign(TTokenType token, TOpAssignFactory factory, TTypeSymbol* left,
                                  TTypeSymbol* right)
{
    TRegisteredOperator entry;
    entry.AssignExprClass = factory;
    entry.Left = left;
    entry.Right = right;
    ListFor(token).push_back(entry);
    ++FCount;
}

bool TOperators::RegisterOperator(TTokenType token, TFuncSymbol* usesSym, TTypeSymbol* left,
                                  TTypeSymbol* right)
{
    std::vector<TRegisteredOperator>& list = ListFor(token);
    // The scan looks only at this table's own list, so a pair already registered in a parent still
    // answers true here.
    bool isNew = true;
    for (const TRegisteredOperator& entry : list)
        if (entry.Left == left && entry.Right == right)
            isNew = false;
    TRegisteredOperator entry;
    entry.UsesSym = usesSym;
    entry.Left = left;
    entry.Right = right;
    list.push_back(entry);
    ++FCount;
    return isNew;
}

const TRegisteredOperator* TOperators::Find(TTokenType token, TTypeSymbol* left,
                                            TTypeSymbol* right) const
{
    const auto index = static_cast<size_t>(token);
    if (index >= FLists.size())
        return nullptr;
    // An exact pair returns at once, even after a compatible entry was seen. Otherwise the last
    // compatible entry is kept, so later registrations beat earlier ones among compatible matches.
    const TRegisteredOperator* fitting = nullptr;
    for (const TRegisteredOperator& entry : FLists[index]) {
        if (entry.Left == left && entry.Right == right)
            return &entry;
        // Both types are dereferenced here, which is why OperatorFor rejects null types before
        // calling Find.
        if (left->IsOfType(entry.Left) && right->IsOfType(entry.Right))
            fitting = &entry;
    }
    return fitting;
}

const TRegisteredOperator* TOperators::OperatorFor(TTokenType token, TTypeSymbol* left,
                                                   TTypeSymbol* right) const
{
    if (left == nullptr || right == nullptr)
        return nullptr;
    // A table's compatible match stops the walk, so a child's loose entry wins over an exact entry
    // in its parent.
    for (const TOperators* table = this; table != nullptr; table = table->FParent)
        if (const TRegisteredOperator* found = table->Find(token, left, right))
            return found;
    return nullptr;
}

bool TOperators::HasExactEntry(TTokenType token, TTypeSymbol* left, TTypeSymbol* right) const
{
    const auto index = static_cast<size_t>(token);
    for (const TOperators* table = this; table != nullptr; table = table->FParent) {
        // A table whose lists are too short for this token is skipped, not treated as the end of
        // the chain.
        if (index >= table->FLists.size())
            continue;
        for (const TRegisteredOperator& entry : table->FLists[index])
            if (entry.Left == left && entry.Right == right)
                return true;
    }
    return false;
}

TOperators& TOperators::AddChild()
{
    // A second call replaces the first child, which the unique_ptr then destroys.
    FChild = std::make_unique<TOperators>(this);
    return *FChild;
}
