#include "tvsVariantFunctions.h"

#include <mutex>
#include <string_view>

#include "tvsExceptions.h"
#include "tvsFunctions.h"
#include "tvsUnitSymbols.h"

namespace {

constexpr char16_t VarTypeName[] = u"TVarType";
constexpr char16_t InvalidKindMsg[] = u"Invalid variant type code %d";

// The kind codes scripts can name, in declaration order.
// clang-format off
constexpr struct {
    std::u16string_view Name;
    TVarType Value;
} VarTypeElements[] = {
    {u"varEmpty",    varEmpty},    {u"varNull",     varNull},     {u"varSmallint", varSmallint},
    {u"varInteger",  varInteger},  {u"varSingle",   varSingle},   {u"varDouble",   varDouble},
    {u"varCurrency", varCurrency}, {u"varDate",     varDate},     {u"varOleStr",   varOleStr},
    {u"varDispatch", varDispatch}, {u"varError",    varError},    {u"varBoolean",  varBoolean},
    {u"varVariant",  varVariant},  {u"varUnknown",  varUnknown},  {u"varShortInt", varShortInt},
    {u"varByte",     varByte},     {u"varWord",     varWord},     {u"varLongWord", varLongWord},
    {u"varInt64",    varInt64},    {u"varStrArg",   varStrArg},   {u"varString",   varString},
    {u"varAny",      varAny},      {u"varTypeMask", varTypeMask}, {u"varArray",    varArray},
    {u"varByRef",    varByRef},
};
// clang-format on

// TVarType and its elements. The enumeration owns one set of element
// symbols; the unit table gets its own copies, so that scripts find the
// names without a qualifier and each table frees what it holds.
void RegisterVarTypeSymbols(TSystemSymbolTable& systemTable, TSymbolTable& unitTable)
{
    auto* varType = new TEnumerationSymbol(VarTypeName, systemTable.TypInteger());
    unitTable.AddSymbol(varType);
    for (const auto& element : VarTypeElements) {
        const std::u16string name(element.Name);
        varType->AddElement(new TElementSymbol(name, varType, element.Value, true));
        unitTable.AddSymbol(new TElementSymbol(name, varType, element.Value, true));
    }
}

void RegisterAll()
{
    RegisterInternalSymbolsProc(&RegisterVarTypeSymbols);
    // None is folded while compiling, so that a constant Null or Unassigned
    // argument is looked at when the script runs, as every other one.
    // clang-format off
    RegisterMagicFunction<&VarClear>     (u"VarClear",   {u"@v", u"Variant"});
    RegisterMagicFunction<&VarIsNull>    (u"VarIsNull",  {u"v", u"Variant"});
    RegisterMagicFunction<&VarIsEmpty>   (u"VarIsEmpty", {u"v", u"Variant"});
    RegisterMagicFunction<&VarType>      (u"VarType",    {u"v", u"Variant"}, VarTypeName);
    RegisterMagicFunction<&VarAsTypeCode>(u"VarAsType",  {u"v", u"Variant", u"VarType", VarTypeName});
    RegisterMagicFunction<&VarToStr>     (u"VarToStr",   {u"v", u"Variant"});
    // clang-format on
}

} // namespace

void VarClear(Variant& v) noexcept
{
    v.Clear();
}

Variant VarAsTypeCode(const Variant& v, int64_t varType)
{
    if (varType < 0 || varType > 0xFFFF)
        throw EVariantTypeCastError(FormatText(InvalidKindMsg, {varType}));
    return VarAsType(v, static_cast<TVarType>(varType));
}

void RegisterVariantFunctions()
{
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}
