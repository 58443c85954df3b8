// Script units in files of their own («unit Tools; interface ...
// implementation ... initialization ... finalization ... end.»), for one
// compilation: finding and loading them for "uses", the sections of a unit,
// the implementations left for after the main text, and the order in which
// the units' initialization and finalization run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tvsCompiler.h"
#include "tvsUnitSymbols.h"

class ItvsUnit;
class TtvsSourceContext;

class TtvsCompiler::TUnits final {
public:
    // Called once the program and its root table exist.
    explicit TUnits(TtvsCompiler& compiler);
    ~TUnits();
    TUnits(const TUnits&) = delete;
    TUnits& operator=(const TUnits&) = delete;

    // The program's units (owned by the program) and the scope every unit
    // file starts from: the system unit and the configured units.
    TUnitMainSymbols& UnitMains();
    TSymbolTable& BaseScope();

    // The main text: a unit by itself, or a program whose units are
    // compiled after it.
    bool MainTextIsUnit();
    void CompileMainUnit();
    void CompilePendingImplementations();
    // Adds the units' initialization to the program's initialization block,
    // each unit after the units it uses, and answers the main body followed
    // by the units' finalization in the opposite order.
    std::unique_ptr<TNoResultExpr> AddUnitSections(std::unique_ptr<TNoResultExpr> body);
    // Checks every unit read from source: routines declared and never
    // implemented, and the like.
    void InitializeUnits();

    // uses -> unitname { "," unitname } ; "uses" has been consumed.
    void ParseUses();
    // "implementation" or "end" at the top level: true when it is the next
    // section of the unit being read (consumed, stop set); false leaves the
    // token to the caller, which reports it out of place.
    bool ReadSectionToken(TTokenType token, bool& stop);
    // "initialization" or "finalization" at the top level of an
    // implementation section; they are plain names anywhere else.
    bool ReadSectionWord(bool& stop);
    // Whether the top level of a unit section is being read, where only
    // declarations belong (statements go after "initialization").
    bool StatementsOutOfPlace() const;
    bool InUnitSection() const;
    // The top level of a unit's interface: routines declared there are
    // implemented in the implementation section.
    bool InInterfaceSection() const;
    // A routine of the current unit's interface, being implemented in its
    // implementation section.
    bool IsInterfaceRoutine(const TSymbol* symbol) const;
    // Whether a name stands for a section word here (and so cannot start a
    // declaration).
    bool IsSectionWord();

private:
    enum class TSection { None, Header, Interface, Implementation, Ended };
    enum class TStop { None, Implementation, Finalization, End };
    class TProgramUnits;
    struct TSourceUnit;
    struct TPending;
    class TTextScope;

    bool AtTopLevel() const;
    TSymbolTable& UsesScope() const;
    TUnitMainSymbol* LoadUnit(const std::u16string& name, const TScriptPos& pos);
    TUnitMainSymbol* LoadHostUnit(ItvsUnit& unit, const TScriptPos& pos);
    TSourceUnit& CreateSourceUnit(const std::u16string& name);
    TSourceUnit* FindSourceUnit(const std::u16string& name) const;
    // Reads a unit's text from its header on, with FTok set up for it. A
    // unit whose implementation follows is left pending.
    void ParseUnitText(TSourceUnit* unit, const TScriptPos& textStart);
    void ReadUnitHeader(TSourceUnit*& unit);
    // name { "." name }, as one text.
    std::u16string ReadDottedName();
    void CompileImplementation(TPending& pending);
    void AddLineCount(const TSourceUnit& unit);

    TtvsCompiler& FCompiler;
    TProgramUnits* FProgramUnits;
    std::vector<std::unique_ptr<TSourceUnit>> FSourceUnits;
    // Names of the units whose interface is being read, innermost last.
    std::vector<std::u16string> FLoading;
    std::vector<std::unique_ptr<TPending>> FPending;
    // Units the main program names in its uses clauses, in order.
    std::vector<std::u16string> FMainUses;
    TSourceUnit* FCurrent = nullptr;
    TSection FSection = TSection::None;
    TStop FStop = TStop::None;
    bool FInitialization = false;
};
