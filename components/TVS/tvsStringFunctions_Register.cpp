// The string functions as magic functions of the internal unit: one row per
// routine, the plain function adapted, and Format, which reads an array.
#include <mutex>
#include <vector>

#include "tvsArrayExprs.h"
#include "tvsFunctions.h"
#include "tvsStringFunctions.h"
#include "tvsSymbols.h"

namespace {

// Format's argument list must be an array: a constant list written in the
// call, a static array, or an open-array parameter passed on.
class TFormatFunc final : public TInternalMagicStringFunction {
public:
    // The result comes from one of three cases. If OpenArrayElements resolves the argument, those
    // elements are formatted directly. Otherwise the argument must be a data expression of a
    // static array type. Its elements are replaced by nil values when each takes more than one
    // slot, and are otherwise read straight from the slots that hold the array.
    void DoEvalAsString(const TMagicArgs& args, UnicodeString& result) override
    {
        const UnicodeString fmt = args.AsString(0);
        const TTypedExpr& expr = args.Expr(1);
        // holder is declared outside the if, so whatever OpenArrayElements stores in it stays
        // alive until Format has read the elements.
        TData holder;
        // A non-null answer ends the work here; the static-array checks below are reached only
        // when it answers null.
        if (const TData* elements = OpenArrayElements(args.Exec(), expr, holder)) {
            result = Format(fmt.View(), std::span<const Variant>(*elements));
            return;
        }
        const auto* data = dynamic_cast<const TDataExpr*>(&expr);
        // Aliases are stripped first, so an array reached through a type alias is still
        // recognised; an untyped expression yields null and fails the check below.
        const TTypeSymbol* typ = expr.Typ() != nullptr ? expr.Typ()->UnAliasedType() : nullptr;
        const auto* array = dynamic_cast<const TStaticArraySymbol*>(typ);
        // TOpenArraySymbol derives from TStaticArraySymbol, so the cast above also accepts open
        // arrays and the third test turns them away. A non-data expression or a non-array type
        // raises ConstantOrOpenArrayExpectedMsg as well.
        if (data == nullptr || array == nullptr || dynamic_cast<const TOpenArraySymbol*>(array))
            throw Exception(ConstantOrOpenArrayExpectedMsg);
        const auto count = static_cast<size_t>(array->ElementCount());
        const TTypeSymbol* element = array->Typ();
        // A null element type falls through to the slot path below. Example: an array of 3
        // elements of 2 slots each is formatted with 3 nil arguments, one per element, never with
        // 6 raw slots.
        if (element != nullptr && element->Size() > 1) {
            // Records and other multi-slot elements have no scalar form.
            const std::vector<Variant> nils(count, Variant(nullptr));
            result = Format(fmt.View(), nils);
            return;
        }
        const TDataExpr::TDataPtr at = data->GetDataPtr(args.Exec());
        const std::span<const Variant> slots(*at.Data);
        // With one slot per element, the array fills count consecutive slots from at.Addr: Addr 5
        // and count 3 hand slots 5, 6 and 7 to Format.
        result = Format(fmt.View(), slots.subspan(static_cast<size_t>(at.Addr), count));
    }
};

// One row per routine, in registration order. S marks the routines whose
// calls with constant arguments are folded at compile time; the others are
// always evaluated when the script runs.
void RegisterAll()
{
    // S is passed as the trailing flags argument only on the rows that should be folded; rows
    // without it take the default flags.
    constexpr TInternalFunctionFlags S = iffStateless;
    // FloatToStr also names the one-argument conversion of values.
    constexpr auto floatToStr = static_cast<UnicodeString (*)(double, int64_t)>(&FloatToStr);
    // clang-format off
    RegisterMagicFunction<&Chr>           (u"Chr",           {u"i", u"Integer"}, S);
    RegisterMagicFunction<&IntToStr>      (u"IntToStr",      {u"i", u"Integer"}, S);
    RegisterMagicFunction<&StrToInt>      (u"StrToInt",      {u"str", u"String"}, S);
    RegisterMagicFunction<&StrToIntDef>   (u"StrToIntDef",   {u"str", u"String", u"def", u"Integer"}, S);
    RegisterMagicFunction<&VarToIntDef>   (u"VarToIntDef",   {u"val", u"Variant", u"def", u"Integer"}, S);
    RegisterMagicFunction<&IntToHex>      (u"IntToHex",      {u"v", u"Integer", u"digits", u"Integer"}, S);
    RegisterMagicFunction<&HexToInt>      (u"HexToInt",      {u"hexa", u"String"}, S);
    RegisterMagicFunction<&IntToBin>      (u"IntToBin",      {u"v", u"Integer", u"digits", u"Integer"}, S);
    RegisterMagicFunction<&BoolToStr>     (u"BoolToStr",     {u"b", u"Boolean"}, S);
    // The cast above picks the (double, int64_t) overload of FloatToStr, which matches the Float
    // and Integer parameters of this row.
    RegisterMagicFunction<floatToStr>     (u"FloatToStr",    {u"f", u"Float", u"p=99", u"Integer"}, S);
    RegisterMagicFunction<&StrToFloat>    (u"StrToFloat",    {u"str", u"String"}, S);
    RegisterMagicFunction<&StrToFloatDef> (u"StrToFloatDef", {u"str", u"String", u"def", u"Float"}, S);
    RegisterMagicFunction<&VarToFloatDef> (u"VarToFloatDef", {u"val", u"Variant", u"def", u"Float"}, S);
    // Format alone registers a class factory instead of a plain function, because TFormatFunc
    // examines its second argument as an expression rather than receiving it as a value.
    RegisterInternalStringFunction(&MakeInternalFunction<TFormatFunc>,
                                            u"Format",        {u"fmt", u"String", u"args", u"array of const"}, S);
    RegisterMagicFunction<&CharAt>        (u"CharAt",        {u"s", u"String", u"x", u"Integer"}, S);
    RegisterMagicFunction<&Delete>        (u"Delete",        {u"@S", u"String", u"index", u"Integer", u"Len", u"Integer"});
    RegisterMagicFunction<&Insert>        (u"Insert",        {u"src", u"String", u"@S", u"String", u"index", u"Integer"});
    RegisterMagicFunction<&LowerCase>     (u"LowerCase",     {u"str", u"String"});
    RegisterMagicFunction<&AnsiLowerCase> (u"AnsiLowerCase", {u"str", u"String"});
    RegisterMagicFunction<&UpperCase>     (u"UpperCase",     {u"str", u"String"});
    RegisterMagicFunction<&AnsiUpperCase> (u"AnsiUpperCase", {u"str", u"String"});
    RegisterMagicFunction<&Pos>           (u"Pos",           {u"subStr", u"String", u"str", u"String"}, S);
    RegisterMagicFunction<&PosEx>         (u"PosEx",         {u"subStr", u"String", u"str", u"String", u"offset", u"Integer"}, S);
    RegisterMagicFunction<&RevPos>        (u"RevPos",        {u"subStr", u"String", u"str", u"String"}, S);
    RegisterMagicFunction<&SetLength>     (u"SetLength",     {u"@S", u"String", u"NewLength", u"Integer"});
    RegisterMagicFunction<&TrimLeft>      (u"TrimLeft",      {u"str", u"String"}, S);
    RegisterMagicFunction<&TrimRight>     (u"TrimRight",     {u"str", u"String"}, S);
    RegisterMagicFunction<&Trim>          (u"Trim",          {u"str", u"String"}, S);
    RegisterMagicFunction<&SameText>      (u"SameText",      {u"str1", u"String", u"str2", u"String"}, S);
    RegisterMagicFunction<&CompareText>   (u"CompareText",   {u"str1", u"String", u"str2", u"String"}, S);
    RegisterMagicFunction<&AnsiCompareText>(u"AnsiCompareText", {u"str1", u"String", u"str2", u"String"}, S);
    RegisterMagicFunction<&CompareStr>    (u"CompareStr",    {u"str1", u"String", u"str2", u"String"}, S);
    RegisterMagicFunction<&AnsiCompareStr>(u"AnsiCompareStr", {u"str1", u"String", u"str2", u"String"}, S);
    RegisterMagicFunction<&IsDelimiter>   (u"IsDelimiter",   {u"delims", u"String", u"str", u"String", u"index", u"Integer"}, S);
    RegisterMagicFunction<&LastDelimiter> (u"LastDelimiter", {u"delims", u"String", u"str", u"String"}, S);
    RegisterMagicFunction<&FindDelimiter> (u"FindDelimiter", {u"delims", u"String", u"str", u"String", u"startIndex=1", u"Integer"}, S);
    RegisterMagicFunction<&QuotedStr>     (u"QuotedStr",     {u"str", u"String", u"quoteChar=", u"String"}, S);
    RegisterMagicFunction<&Copy>          (u"Copy",          {u"str", u"String", u"index", u"Integer", u"Len", u"Integer"}, S);
    RegisterMagicFunction<&LeftStr>       (u"LeftStr",       {u"str", u"String", u"count", u"Integer"}, S);
    RegisterMagicFunction<&RightStr>      (u"RightStr",      {u"str", u"String", u"count", u"Integer"}, S);
    // MidStr reuses Copy, so MidStr(s, start, count) gives the same result as Copy(s, start,
    // count).
    RegisterMagicFunction<&Copy>          (u"MidStr",        {u"str", u"String", u"start", u"Integer", u"count", u"Integer"}, S);
    RegisterMagicFunction<&SubStr>        (u"SubStr",        {u"str", u"String", u"start", u"Integer"}, S);
    RegisterMagicFunction<&SubString>     (u"SubString",     {u"str", u"String", u"start", u"Integer", u"end", u"Integer"}, S);
    RegisterMagicFunction<&StringOfChar>  (u"StringOfChar",  {u"ch", u"String", u"count", u"Integer"});
    RegisterMagicFunction<&StringOfString>(u"StringOfString", {u"str", u"String", u"count", u"Integer"});
    // DupeString is a second name for StringOfString with the same parameters.
    RegisterMagicFunction<&StringOfString>(u"DupeString",    {u"str", u"String", u"count", u"Integer"});
    RegisterMagicFunction<&StrBeginsWith> (u"StrBeginsWith", {u"str", u"String", u"beginStr", u"String"}, S);
    RegisterMagicFunction<&StrEndsWith>   (u"StrEndsWith",   {u"str", u"String", u"endStr", u"String"}, S);
    RegisterMagicFunction<&StrAfter>      (u"StrAfter",      {u"str", u"String", u"delimiter", u"String"}, S);
    RegisterMagicFunction<&StrBefore>     (u"StrBefore",     {u"str", u"String", u"delimiter", u"String"}, S);
    RegisterMagicFunction<&ReverseString> (u"ReverseString", {u"str", u"String"}, S);
    // clang-format on
}

} // namespace

// May be called any number of times from any thread: std::call_once runs RegisterAll once, and
// concurrent callers wait until it finishes. If RegisterAll throws, the flag stays unset and the
// next call runs it again.
void RegisterStringFunctions()
{
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}
