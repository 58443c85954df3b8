/*
 * Estimates a compiled program's memory by walking its expression trees and symbol tables, adding
 * fixed costs per item plus the length of string constants and kept source text. TSizeWalker holds
 * the running total. Its two sets make each shared node and each symbol table count only once.
 * EstimateProgramBytes runs the walker over the main body, the init expression, the program's
 * table and its source files.
 */
#include "tvsProgramSize.h"

#include <unordered_set>

#include "tvsCoreExprs.h"
#include "tvsExprs.h"
#include "tvsSymbols.h"

namespace {

class TSizeWalker final {
public:
    size_t Bytes() const { return FBytes; }

    void Tree(const TExprBase* expr)
    {
        // A shared constant has many users and one copy.
        if (expr == nullptr || (expr->IsSharedNode() && !FShared.insert(expr).second))
            return;
        // Unshared nodes are counted on every visit. A shared ten-character string constant adds
        // 96 + 20 = 116 bytes the first time it is reached and nothing after that.
        FBytes += expr->IsSharedNode() ? BytesPerSharedConstant : BytesPerNode;
        if (const auto* text = dynamic_cast<const TConstStringExpr*>(expr))
            FBytes += text->Value().Length() * sizeof(char16_t);
        for (int i = 0; i < expr->GetSubExprCount(); ++i)
            Tree(expr->GetSubExpr(i));
    }

    // Routine bodies hang off their symbols; class members keep their own
    // table.
    void Table(const TSymbolTable& table)
    {
        // The set also stops the walk from looping when a table is reachable through itself.
        if (!FTables.insert(&table).second)
            return;
        for (const TSymbol* symbol : table) {
            FBytes += BytesPerSymbol;
            if (const auto* func = dynamic_cast<const TFuncSymbol*>(symbol)) {
                // Both sub-expressions of a routine are walked; a null one adds nothing because
                // Tree checks for null.
                Tree(func->SubExpr(0));
                Tree(func->SubExpr(1));
            } else if (const auto* structured =
                           dynamic_cast<const TStructuredTypeSymbol*>(symbol)) {
                // Members of a nested type cost 128 bytes each, just like top-level symbols.
                Table(structured->Members());
            }
        }
    }

    void Add(size_t bytes) { FBytes += bytes; }

private:
    size_t FBytes = 0;
    std::unordered_set<const TExprBase*> FShared;
    std::unordered_set<const TSymbolTable*> FTables;
};

} // namespace

size_t EstimateProgramBytes(const TtvsMainProgram& prog)
{
    TSizeWalker walker;
    walker.Add(ProgramBaseBytes);
    walker.Tree(prog.Expr());
    walker.Tree(&prog.InitExpr());
    // A program without a table is still measured from its trees and sources.
    if (prog.Table() != nullptr)
        walker.Table(*prog.Table());
    // The program keeps the text of every source it compiled, for positions.
    for (const auto& file : prog.SourceFiles())
        walker.Add(file->Code().size() * sizeof(char16_t));
    return walker.Bytes();
}
