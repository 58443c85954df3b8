/*
 * Implements the script runtime's dynamic values: a reference-counted UTF-16 string with
 * copy-on-write and in-place growth, Variant conversions between Unassigned, Null, Int64, Double,
 * Boolean, String and object kinds, the Variant operators, value comparison, and number/text
 * parsing and formatting that does not depend on the locale. Operators and conversions turn
 * operands into numbers through ToNumber and TryTextToNumber, which rest on TryStrToInt64 and
 * TryStrToFloat. Failed conversions throw EVariantTypeCastError, whose message is built by
 * FillPattern from VarTypeName. String records come from AllocRec and go back through ReleaseRec,
 * and both report their bytes to the memory meter current on the calling thread, if there is one.
 */
#include "tvsVariant.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "tvsExceptions.h"
#include "tvsMemoryLimit.h"

namespace {

constexpr char16_t CastErrorMessage[] = u"Could not convert variant of type (%s) into type (%s)";
constexpr char16_t StringTooLongMessage[] = u"String too long";
// Lengths fit the record's 30-bit field.
constexpr size_t MaxLength = static_cast<size_t>(INT32_MAX) / sizeof(char16_t);
constexpr uint32_t MaxLengthMask = 0x3FFFFFFFu;
constexpr char16_t TrueText[] = u"True";
constexpr char16_t FalseText[] = u"False";

// Fills each "%s" of `pattern` with the next argument.
std::u16string FillPattern(std::u16string_view pattern,
                           std::initializer_list<std::u16string_view> args)
{
    // Copies the pattern one code unit at a time. A "%s" with no argument left stays as it is, and
    // extra arguments are ignored, so FillPattern(u"a %s b %s", {x}) gives "a x b %s".
    std::u16string result;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u's'
            && arg != args.end()) {
            result += *arg++;
            ++i;
        } else
            result += pattern[i];
    }
    return result;
}

[[noreturn]] void RaiseCastError(TVarType from, TVarType to)
{
    // Both kinds are named through VarTypeName, so any flags are shown as well, for example "Array
    // " before the element kind.
    throw EVariantTypeCastError(
        FillPattern(CastErrorMessage, {VarTypeName(from), VarTypeName(to)}));
}

std::u16string AsciiToU16(std::string_view text)
{
    // Widens each byte to one code unit, so this only gives correct text for 7-bit input such as
    // the digits and letters this file builds.
    return std::u16string(text.begin(), text.end());
}

bool IsAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int HexDigitValue(char16_t c)
{
    // Returns -1 for anything that is not a hex digit. TryStrToInt64 uses that value to reject the
    // text.
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

char16_t AsciiUpper(char16_t c)
{
    // Only a-z are changed, so comparisons built on this are case-insensitive for ASCII letters
    // only.
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

bool AsciiSameText(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

// 'true' or 'false' in any letter case.
bool TryBooleanText(std::u16string_view text, bool& value)
{
    // The text must be the whole word: surrounding spaces or any other characters make this fail.
    if (AsciiSameText(text, u"true")) {
        value = true;
        return true;
    }
    if (AsciiSameText(text, u"false")) {
        value = false;
        return true;
    }
    return false;
}

// A number operand of variant arithmetic: Integer unless something made it Float.
struct TNumber {
    bool IsFloat = false;
    std::int64_t Int = 0;
    double Float = 0;
    double AsFloat() const { return IsFloat ? Float : static_cast<double>(Int); }
};

// Text read as a number: the integer grammar keeps it an Integer, the
// float grammar makes it a Float.
bool TryTextToNumber(std::u16string_view text, TNumber& number)
{
    // The integer grammar is tried first, so "12" and "$1F" stay Integer (12 and 31), while "12.0"
    // and "1e3" become Float.
    if (TryStrToInt64(text, number.Int)) {
        number.IsFloat = false;
        return true;
    }
    if (TryStrToFloat(text, number.Float)) {
        number.IsFloat = true;
        return true;
    }
    return false;
}

// Unassigned is 0, Booleans are -1/0, Strings are read; Null is handled
// by the callers before this.
TNumber ToNumber(const Variant& v)
{
    TNumber number;
    switch (v.Type()) {
    case varEmpty:
        return number;
    case varInt64:
        number.Int = v.VInt64();
        return number;
    case varDouble:
        number.IsFloat = true;
        number.Float = v.VDouble();
        return number;
    case varBoolean:
        number.Int = v.VBoolean() ? -1 : 0;
        return number;
    case varUString:
        // Text that neither grammar accepts raises a cast error toward Double, the same as any
        // kind not listed here.
        if (TryTextToNumber(v.VString(), number))
            return number;
        RaiseCastError(v.Type(), varDouble);
    default:
        RaiseCastError(v.Type(), varDouble);
    }
}

bool IsStringLike(const Variant& v)
{
    // Unassigned counts as text here, so it takes part in string addition and text comparison as
    // the empty string.
    return v.IsString() || v.IsEmpty();
}

template <class IntOp, class FloatOp>
Variant Arithmetic(const Variant& a, const Variant& b, IntOp intOp, FloatOp floatOp)
{
    // Null in either operand wins before any conversion, so Null + "abc" gives Null rather than a
    // cast error.
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    const TNumber x = ToNumber(a);
    const TNumber y = ToNumber(b);
    // Only two Integer operands keep integer arithmetic, so 2 + 3 stays Integer 5. One Float
    // widens both, so 2 + 1.5 gives Float 3.5, and True + 1 gives Integer 0 because True counts as
    // -1.
    if (!x.IsFloat && !y.IsFloat)
        return Variant(intOp(x.Int, y.Int));
    return Variant(floatOp(x.AsFloat(), y.AsFloat()));
}

// Booleans (and text reading 'true'/'false', and Unassigned as False) take
// part in a logical operation when at least one operand is a real Boolean.
bool TryLogicalOperand(const Variant& v, bool& value)
{
    switch (v.Type()) {
    case varBoolean:
        value = v.VBoolean();
        return true;
    case varEmpty:
        value = false;
        return true;
    case varUString:
        return TryBooleanText(v.VString(), value);
    default:
        return false;
    }
}

template <class BoolOp, class IntOp>
Variant Logical(const Variant& a, const Variant& b, BoolOp boolOp, IntOp intOp)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    bool x;
    bool y;
    // The Boolean path needs a real Boolean on at least one side and both operands accepted by
    // TryLogicalOperand. So True and "false" gives False, while True and 5 falls through to the
    // bitwise path, giving -1 & 5 = 5.
    if ((a.IsBoolean() || b.IsBoolean()) && TryLogicalOperand(a, x) && TryLogicalOperand(b, y))
        return Variant(boolOp(x, y));
    // Without a real Boolean, text such as "true" goes to ToInteger and raises a cast error.
    // Numbers are combined bit by bit, so 5 and 3 gives 1.
    return Variant(intOp(a.ToInteger(), b.ToInteger()));
}

TVariantRelationship CompareOrdered(auto a, auto b)
{
    if (a < b)
        return TVariantRelationship::vrLessThan;
    if (a > b)
        return TVariantRelationship::vrGreaterThan;
    if (a == b)
        return TVariantRelationship::vrEqual;
    return TVariantRelationship::vrNotEqual; // NaN
}

TVariantRelationship CompareNumbers(const TNumber& x, const TNumber& y)
{
    // Two Integers are compared exactly as int64. Only mixed or Float operands widen.
    if (!x.IsFloat && !y.IsFloat)
        return CompareOrdered(x.Int, y.Int);
    // long double holds every 64-bit integer exactly on this platform, so
    // a large Integer compares exactly against a Float.
    const long double lx =
        x.IsFloat ? static_cast<long double>(x.Float) : static_cast<long double>(x.Int);
    const long double ly =
        y.IsFloat ? static_cast<long double>(y.Float) : static_cast<long double>(y.Int);
    return CompareOrdered(lx, ly);
}

TVariantRelationship CompareText(std::u16string_view a, std::u16string_view b)
{
    // u16string_view::compare orders by code unit, so the order is ordinal and case-sensitive.
    const int c = a.compare(b);
    return CompareOrdered(c, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// UnicodeString
// ---------------------------------------------------------------------------

// Capacities step up by an eighth to a quarter of the length, so a string
// grown one piece at a time is moved a handful of times per doubling and
// never holds more than a quarter beyond its length.
size_t UnicodeString::GrownCapacity(size_t length)
{
    // Worked example: length 100 gives bit_floor 64 and step 16, so the capacity is 100 rounded up
    // to a multiple of 16, which is 112. Length 17 gives step 4 and capacity 20. The step is
    // always a power of two, which makes the mask rounding exact, and the result is capped below
    // MaxLength.
    constexpr size_t Smallest = 16;
    if (length <= Smallest)
        return Smallest;
    const size_t step = std::bit_floor(length) / 4;
    return std::min((length + step - 1) & ~(step - 1), MaxLength - 1);
}

// Every string a script builds counts against the memory limit of the run
// (or compilation) in progress on this thread, if any.
UnicodeString::TRec* UnicodeString::AllocRec(size_t length)
{
    if (length >= MaxLength)
        throw EOutOfMemory(StringTooLongMessage);
    const size_t bytes = RecBytes(length);
    TtvsMemoryMeter* meter = TtvsMemoryMeter::Current();
    if (meter != nullptr)
        meter->Reserve(static_cast<int64_t>(bytes));
    void* memory = std::malloc(bytes);
    if (!memory) {
        if (meter != nullptr)
            meter->Release(static_cast<int64_t>(bytes));
        throw std::bad_alloc();
    }
    auto* rec = static_cast<TRec*>(memory);
    // The counter is created in place because the record comes from malloc. It starts at 1 for the
    // string that receives the record.
    new (&rec->RefCount) std::atomic<int32_t>(1);
    rec->Length = static_cast<uint32_t>(length) & MaxLengthMask;
    // Grown 0 means the record holds exactly Length characters. Append relies on this flag to know
    // whether spare capacity exists.
    rec->Grown = 0u;
    // Metered records whether bytes were reserved, so ReleaseRec and Append only give back or
    // adjust bytes that were actually charged.
    rec->Metered = meter != nullptr ? 1u : 0u;
    rec->Chars[length] = 0;
    return rec;
}

void UnicodeString::ReleaseRec(TRec* rec) noexcept
{
    // fetch_sub returns the count before the decrement, so 1 means this holder was the last one
    // and the record can be freed.
    if (rec && rec->RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (rec->Metered) {
            if (TtvsMemoryMeter* meter = TtvsMemoryMeter::Current())
                meter->Release(static_cast<int64_t>(HeldBytes(*rec)));
        }
        std::free(rec);
    }
}

UnicodeString::UnicodeString(std::u16string_view text)
{
    // An empty string keeps no record at all. The methods below treat a null FRec as the empty
    // string.
    if (text.empty())
        return;
    FRec = AllocRec(text.size());
    std::memcpy(FRec->Chars, text.data(), text.size() * sizeof(char16_t));
}

UnicodeString UnicodeString::OfLength(size_t length)
{
    UnicodeString result;
    if (length == 0)
        return result;
    result.FRec = AllocRec(length);
    // The characters are zero-filled, so SetLength can extend a string with zero code units beyond
    // the copied part.
    std::memset(result.FRec->Chars, 0, length * sizeof(char16_t));
    return result;
}

char16_t* UnicodeString::Data()
{
    if (!FRec)
        return const_cast<char16_t*>(EmptyText);
    // Copy-on-write: a shared record is first replaced by a private copy, so writes through the
    // returned pointer never show in other strings that held the same record.
    if (FRec->RefCount.load(std::memory_order_acquire) != 1)
        UnicodeString(View()).Swap(*this);
    return FRec->Chars;
}

void UnicodeString::SetLength(size_t length)
{
    if (length == Length())
        return;
    if (length == 0) {
        Clear();
        return;
    }
    // A fresh exact-length record is always made, even when shrinking. For example "abc" set to
    // length 5 becomes "abc" followed by two zero code units, and set to 2 becomes "ab".
    UnicodeString result = OfLength(length);
    std::memcpy(result.FRec->Chars, Text(), std::min(length, Length()) * sizeof(char16_t));
    Swap(result);
}

UnicodeString& UnicodeString::Append(std::u16string_view text)
{
    if (text.empty())
        return *this;
    if (!FRec) {
        UnicodeString(text).Swap(*this);
        return *this;
    }
    const size_t oldLength = Length();
    const size_t newLength = oldLength + text.size();
    // Text that points into this string's own characters could be moved by realloc before it is
    // copied, so that case takes the Concat path instead of growing in place.
    const bool aliases = text.data() >= FRec->Chars && text.data() <= FRec->Chars + oldLength;
    if (FRec->RefCount.load(std::memory_order_acquire) == 1 && !aliases) {
        // The only owner grows in place: repeated appends stay cheap.
        if (newLength >= MaxLength)
            throw EOutOfMemory(StringTooLongMessage);
        // Reallocation happens only on the first growth or when the new length falls in a
        // different capacity step. With length 100 (capacity 112), appending 5 characters reaches
        // 105, which still maps to 112, so no reallocation happens.
        if (!FRec->Grown || GrownCapacity(newLength) != GrownCapacity(oldLength)) {
            // A string made before the meter's work began is counted whole
            // from now on.
            TtvsMemoryMeter* meter = TtvsMemoryMeter::Current();
            const size_t newBytes = RecBytes(GrownCapacity(newLength));
            // A metered record is charged only the difference from what it already holds. An
            // unmetered one is charged its whole new size, because none of it was counted before.
            const auto grown =
                static_cast<int64_t>(FRec->Metered ? newBytes - HeldBytes(*FRec) : newBytes);
            if (meter != nullptr)
                meter->Reserve(grown);
            void* memory = std::realloc(FRec, newBytes);
            if (!memory) {
                if (meter != nullptr)
                    meter->Release(grown);
                throw std::bad_alloc();
            }
            FRec = static_cast<TRec*>(memory);
            FRec->Grown = 1u;
            if (meter != nullptr)
                FRec->Metered = 1u;
        }
        std::memcpy(FRec->Chars + oldLength, text.data(), text.size() * sizeof(char16_t));
        FRec->Length = static_cast<uint32_t>(newLength) & MaxLengthMask;
        FRec->Chars[newLength] = 0;
        return *this;
    }
    // Shared or self-aliasing strings get a new record through Concat, and the swap drops this
    // string's reference to the old one.
    Concat(View(), text).Swap(*this);
    return *this;
}

UnicodeString Concat(std::u16string_view a, std::u16string_view b)
{
    if (a.empty())
        return UnicodeString(b);
    if (b.empty())
        return UnicodeString(a);
    // The new record has a reference count of 1, so Data() below returns its characters without
    // making a copy.
    UnicodeString result = UnicodeString::OfLength(a.size() + b.size());
    char16_t* data = result.Data();
    std::memcpy(data, a.data(), a.size() * sizeof(char16_t));
    std::memcpy(data + a.size(), b.data(), b.size() * sizeof(char16_t));
    return result;
}

UnicodeString operator+(std::u16string_view a, const UnicodeString& b)
{
    // With an empty left side, b itself is returned and no new record is built. The two overloads
    // below do the same.
    return a.empty() ? b : Concat(a, b.View());
}

UnicodeString operator+(const UnicodeString& a, std::u16string_view b)
{
    return b.empty() ? a : Concat(a.View(), b);
}

UnicodeString operator+(const UnicodeString& a, const UnicodeString& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return Concat(a.View(), b.View());
}

// ---------------------------------------------------------------------------
// Kind names
// ---------------------------------------------------------------------------

std::u16string VarTypeName(TVarType type)
{
    std::u16string prefix;
    // The flag prefixes come first, so a by-reference array reads "Array ByRef " followed by the
    // element kind.
    if (type & varArray)
        prefix += u"Array ";
    if (type & varByRef)
        prefix += u"ByRef ";
    switch (type & varTypeMask) {
    // clang-format off
    case varEmpty:    return prefix + u"Empty";
    case varNull:     return prefix + u"Null";
    case varSmallint: return prefix + u"Smallint";
    case varInteger:  return prefix + u"Integer";
    case varSingle:   return prefix + u"Single";
    case varDouble:   return prefix + u"Double";
    case varCurrency: return prefix + u"Currency";
    case varDate:     return prefix + u"Date";
    case varOleStr:   return prefix + u"OleStr";
    case varDispatch: return prefix + u"Dispatch";
    case varError:    return prefix + u"Error";
    case varBoolean:  return prefix + u"Boolean";
    case varVariant:  return prefix + u"Variant";
    case varUnknown:  return prefix + u"Unknown";
    case varShortInt: return prefix + u"ShortInt";
    case varByte:     return prefix + u"Byte";
    case varWord:     return prefix + u"Word";
    case varLongWord: return prefix + u"LongWord";
    case varInt64:    return prefix + u"Int64";
    case varStrArg:   return prefix + u"StrArg";
    case varAny:      return prefix + u"Any";
    case varUString:  return prefix + u"String";
    // clang-format on
    default:
        // Kinds without a name are shown as "$" plus the masked kind in four uppercase hex digits.
        return prefix + u"$" + AsciiToU16([&] {
                   char buffer[8];
                   std::snprintf(buffer, sizeof buffer, "%04X",
                                 static_cast<unsigned>(type & varTypeMask));
                   return std::string(buffer);
               }());
    }
}

// ---------------------------------------------------------------------------
// Variant conversions
// ---------------------------------------------------------------------------

std::int64_t Variant::ToIntegerSlow() const
{
    switch (FType) {
    case varEmpty:
        return 0;
    case varInt64:
        return FInt;
    case varDouble: {
        std::int64_t result;
        // Doubles round half to even, so 2.5 gives 2 and 3.5 gives 4. Values outside the int64
        // range and NaN raise the cast error.
        if (TryFloatToInt64(FFloat, result))
            return result;
        break;
    }
    case varBoolean:
        return FBool ? -1 : 0;
    case varUString: {
        std::int64_t result;
        double f;
        // Text is read by the integer grammar first, then by the float grammar and rounded, so
        // "2.5" gives 2 and "abc" raises the cast error.
        if (TryStrToInt64(FStr, result))
            return result;
        if (TryStrToFloat(FStr, f) && TryFloatToInt64(f, result))
            return result;
        break;
    }
    default:
        break;
    }
    RaiseCastError(FType, varInt64);
}

double Variant::ToFloatSlow() const
{
    switch (FType) {
    case varEmpty:
        return 0.0;
    case varInt64:
        return static_cast<double>(FInt);
    case varDouble:
        return FFloat;
    case varBoolean:
        return FBool ? -1.0 : 0.0;
    case varUString: {
        TNumber number;
        // Integer text is widened, so "12" gives 12.0. Text that neither grammar accepts raises
        // the cast error.
        if (TryTextToNumber(FStr, number))
            return number.AsFloat();
        break;
    }
    default:
        break;
    }
    RaiseCastError(FType, varDouble);
}

bool Variant::ToBooleanSlow() const
{
    switch (FType) {
    case varEmpty:
        return false;
    case varInt64:
        return FInt != 0;
    case varDouble:
        return FFloat != 0.0;
    case varBoolean:
        return FBool;
    case varUString: {
        bool result;
        // The words true and false win over numbers. Otherwise any non-zero number is True, so
        // "0.0" is False and "-1" is True.
        if (TryBooleanText(FStr, result))
            return result;
        TNumber number;
        if (TryTextToNumber(FStr, number))
            return number.IsFloat ? number.Float != 0.0 : number.Int != 0;
        break;
    }
    default:
        break;
    }
    RaiseCastError(FType, varBoolean);
}

UnicodeString Variant::ToStringSlow() const
{
    switch (FType) {
    case varEmpty:
        return {};
    case varInt64:
        return IntToStr(FInt);
    case varDouble:
        return FloatToStr(FFloat);
    case varBoolean:
        return FBool ? UnicodeString(TrueText) : UnicodeString(FalseText);
    case varUString:
        // Null is not handled here and reaches the default, which throws. VarToStr handles Null as
        // the empty string before calling ToString.
        return FStr;
    default:
        RaiseCastError(FType, varUString);
    }
}

TRefCountedObject* Variant::ToObjectSlow() const
{
    // Unassigned converts to a nil object, so VarAsType to an object kind works for Unassigned.
    if (FType == varEmpty)
        return nullptr;
    if (FType == varUnknown)
        return FObj;
    RaiseCastError(FType, varUnknown);
}

UnicodeString VarToStr(const Variant& v)
{
    return v.IsNull() ? UnicodeString() : v.ToString();
}

Variant VarAsType(const Variant& v, TVarType type)
{
    switch (type & varTypeMask) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // Every integer kind produces an Int64 Variant, and every float-like kind below produces a
        // Double.
        return Variant(v.ToInteger());
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        return Variant(v.ToFloat());
    case varBoolean:
        return Variant(v.ToBoolean());
    case varOleStr:
    case varUString:
    case 0x0100: // the 8-bit string kind: scripts only have one string type
        return Variant(v.ToString());
    case varUnknown:
    case varDispatch: {
        TRefCountedObject* object = v.ToObject();
        return Variant(object);
    }
    // Asking for a Variant returns the value unchanged.
    case varVariant:
        return v;
    default:
        RaiseCastError(v.Type(), type);
    }
}

// ---------------------------------------------------------------------------
// Variant operators
// ---------------------------------------------------------------------------

Variant VarAdd(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Text addition needs at least one real String: "1" + "2" gives "12", while "1" + 2 goes to
    // arithmetic and gives 3. Unassigned + Unassigned also goes to arithmetic and gives Integer 0.
    if (IsStringLike(a) && IsStringLike(b) && (a.IsString() || b.IsString()))
        return Variant(a.ToString() + b.ToString());
    return Arithmetic(a, b, IntAdd, FloatAdd);
}

Variant VarSub(const Variant& a, const Variant& b)
{
    return Arithmetic(a, b, IntSub, FloatSub);
}

Variant VarMul(const Variant& a, const Variant& b)
{
    return Arithmetic(a, b, IntMul, FloatMul);
}

Variant VarDivide(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // The result is always Float, so 6 / 3 gives 2.0 even when both operands are Integers.
    return Variant(FloatDivide(ToNumber(a).AsFloat(), ToNumber(b).AsFloat()));
}

Variant VarIntDiv(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Right operand first, as the integer operator evaluates it.
    const std::int64_t divisor = b.ToInteger();
    return Variant(IntDiv(a.ToInteger(), divisor));
}

Variant VarMod(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    const std::int64_t divisor = b.ToInteger();
    return Variant(IntMod(a.ToInteger(), divisor));
}

Variant VarAnd(const Variant& a, const Variant& b)
{
    return Logical(
        a, b, [](bool x, bool y) { return x && y; },
        [](std::int64_t x, std::int64_t y) { return x & y; });
}

Variant VarOr(const Variant& a, const Variant& b)
{
    return Logical(
        a, b, [](bool x, bool y) { return x || y; },
        [](std::int64_t x, std::int64_t y) { return x | y; });
}

Variant VarXor(const Variant& a, const Variant& b)
{
    return Logical(
        a, b, [](bool x, bool y) { return x != y; },
        [](std::int64_t x, std::int64_t y) { return x ^ y; });
}

Variant VarNeg(const Variant& v)
{
    if (v.IsNull())
        return Variant::Null();
    const TNumber x = ToNumber(v);
    if (x.IsFloat)
        return Variant(-x.Float);
    return Variant(IntNeg(x.Int));
}

Variant VarNot(const Variant& v)
{
    if (v.IsNull())
        return Variant::Null();
    bool b;
    // The flag only tests whether the text is a Boolean word. ToBoolean then reads its value, so
    // Not "TRUE" gives False. Everything else is inverted bit by bit, so Not 0 gives -1.
    if (v.IsBoolean() || (v.IsString() && TryBooleanText(v.VString(), b)))
        return Variant(!v.ToBoolean());
    return Variant(~v.ToInteger());
}

Variant VarConcat(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Unlike VarAdd, both operands are always turned into text, so 1 & 2 gives "12".
    return Variant(a.ToString() + b.ToString());
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b)
{
    using enum TVariantRelationship;
    // Null sorts below every other value, and two Nulls are equal.
    if (a.IsNull() || b.IsNull()) {
        if (a.IsNull() && b.IsNull())
            return vrEqual;
        return a.IsNull() ? vrLessThan : vrGreaterThan;
    }
    // References have identity but no order; Unassigned stands for nil.
    if (a.IsObject() || b.IsObject()) {
        const bool aRef = a.IsObject() || a.IsEmpty();
        const bool bRef = b.IsObject() || b.IsEmpty();
        if (aRef && bRef) {
            const TRefCountedObject* x = a.IsObject() ? a.VUnknown() : nullptr;
            const TRefCountedObject* y = b.IsObject() ? b.VUnknown() : nullptr;
            return x == y ? vrEqual : vrNotEqual;
        }
        return vrNotEqual;
    }
    // Two text-like operands compare as text, so Unassigned against "a" compares "" with "a" and
    // gives vrLessThan.
    if (IsStringLike(a) && IsStringLike(b))
        return CompareText(a.IsString() ? a.VString().View() : std::u16string_view(),
                           b.IsString() ? b.VString().View() : std::u16string_view());
    if (a.IsBoolean() && b.IsBoolean())
        return CompareOrdered(static_cast<int>(a.VBoolean()), static_cast<int>(b.VBoolean()));
    // Mixed comparisons try the text as a Boolean word against a Boolean first, then as a number,
    // and only then as text against the other value's ToString.
    if (a.IsString() || b.IsString()) {
        const Variant& text = a.IsString() ? a : b;
        const Variant& other = a.IsString() ? b : a;
        const bool textFirst = a.IsString();
        bool flag;
        TVariantRelationship result;
        if (other.IsBoolean() && TryBooleanText(text.VString(), flag))
            result = CompareOrdered(static_cast<int>(flag), static_cast<int>(other.VBoolean()));
        else {
            TNumber number;
            if (TryTextToNumber(text.VString(), number))
                result = CompareNumbers(number, ToNumber(other));
            else
                result = CompareText(text.VString(), other.ToString());
        }
        // Each result was computed with the text first, so it is reversed when the text was the
        // right operand. For 10 against "9", "9" compared with 10 gives vrLessThan, which is
        // reversed to vrGreaterThan.
        if (textFirst || result == vrEqual || result == vrNotEqual)
            return result;
        return result == vrLessThan ? vrGreaterThan : vrLessThan;
    }
    // The rest are numbers, Booleans and Unassigned. Booleans count as -1 and 0 and Unassigned as
    // 0, so True < False here, although two Booleans compared above give False < True.
    return CompareNumbers(ToNumber(a), ToNumber(b));
}

// ---------------------------------------------------------------------------
// Checked arithmetic
// ---------------------------------------------------------------------------

void RaiseDivByZero()
{
    throw EDivByZero(DivByZeroMessage);
}

void RaiseFloatDivByZero()
{
    throw EZeroDivide(FloatDivByZeroMessage);
}

void RaiseInvalidFloatOp()
{
    throw EInvalidOp(InvalidFloatOpMessage);
}

void RaiseFloatOverflow()
{
    throw EOverflow(FloatOverflowMessage);
}

bool TryFloatToInt64(double value, std::int64_t& result) noexcept
{
    // nearbyint rounds half to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    // -2^63 is representable; 2^63 is the first value past the range.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        return false;
    // NaN fails the range test above because every comparison with NaN is false, so the cast only
    // ever sees values inside the range.
    result = static_cast<std::int64_t>(rounded);
    return true;
}

// ---------------------------------------------------------------------------
// Numbers and text
// ---------------------------------------------------------------------------

UnicodeString IntToStr(std::int64_t value)
{
    // 24 characters hold any int64, including the 20 characters of the minimum value with its
    // sign.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    char16_t text[24];
    const auto length = static_cast<size_t>(end - buffer);
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char16_t>(buffer[i]);
    return UnicodeString(std::u16string_view(text, length));
}

UnicodeString FloatToStr(double value)
{
    // Non-finite values and zero have fixed spellings. Negative zero also compares equal to 0.0
    // and prints as "0".
    if (std::isnan(value))
        return u"NAN";
    if (std::isinf(value))
        return value < 0 ? u"-INF" : u"INF";
    if (value == 0.0)
        return u"0";
    // 15 significant digits, correctly rounded: "d.dddddddddddddde+XXX".
    // to_chars, not printf: the window program runs under the user's locale,
    // where printf would write a decimal comma.
    char buffer[40];
    *std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific, 14)
         .ptr = '\0';
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exponent = std::atoi(p + 1);
    // Trailing zeros of the 15-digit mantissa are dropped. For 1234.5 the text
    // "1.23450000000000e+03" gives digits "12345" and exponent 3.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int digitCount = static_cast<int>(digits.size());

    std::string text = negative ? "-" : "";
    // Exponents from -4 to 14 print in plain notation. Others use "E" with an unpadded exponent,
    // so 1e15 prints as "1E15" and 1.5e-5 as "1.5E-5".
    if (exponent >= 15 || exponent < -4) {
        text += digits[0];
        if (digitCount > 1) {
            text += '.';
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(exponent);
    } else if (exponent >= 0) {
        const int intDigits = exponent + 1;
        // With exponent 3 there are 4 integer digits. "12345" becomes "1234.5", while "12" becomes
        // "1200".
        if (digitCount <= intDigits) {
            text += digits;
            text.append(static_cast<size_t>(intDigits - digitCount), '0');
        } else {
            text.append(digits, 0, static_cast<size_t>(intDigits));
            text += '.';
            text.append(digits, static_cast<size_t>(intDigits));
        }
    } else {
        // For exponent -4 with digits "12", three zeros follow the point, giving "0.00012".
        text += "0.";
        text.append(static_cast<size_t>(-exponent - 1), '0');
        text += digits;
    }
    return UnicodeString(AsciiToU16(text));
}

bool TryStrToInt64(std::u16string_view text, std::int64_t& value) noexcept
{
    size_t i = 0;
    const size_t n = text.size();
    // Only leading spaces are skipped. Trailing spaces, tabs or other characters make the loop
    // below fail.
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it, or text that is empty or only spaces, is rejected.
    if (i >= n)
        return false;
    std::uint64_t magnitude = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int digit = HexDigitValue(text[i]);
            // The check happens before the shift, so a seventeenth significant hex digit is
            // rejected instead of being lost.
            if (digit < 0 || magnitude > (UINT64_MAX >> 4))
                return false;
            magnitude = (magnitude << 4) | static_cast<std::uint64_t>(digit);
        }
        // Hex spells the 64 bits themselves: $FFFFFFFFFFFFFFFF is -1.
        value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
        return true;
    }
    // The limit is one larger for negative text, so "-9223372036854775808" is accepted while the
    // same digits without the sign fail.
    const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    for (; i < n; ++i) {
        if (!IsAsciiDigit(text[i]))
            return false;
        const auto digit = static_cast<std::uint64_t>(text[i] - u'0');
        // Checks magnitude * 10 + digit <= limit without computing a value that could wrap around.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

bool TryStrToFloat(std::u16string_view text, double& value) noexcept
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const std::u16string_view rest = text.substr(i);
    // Infinity and NaN words are accepted in any letter case after the optional sign, but with
    // nothing after them.
    if (AsciiSameText(rest, u"INF") || AsciiSameText(rest, u"INFINITY")) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (AsciiSameText(rest, u"NAN")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }

    // Validate the grammar and copy it to ASCII for from_chars.
    std::string ascii;
    ascii.reserve(n - i);
    int intDigits = 0;        // significant digits before the point
    int leadingFracZeros = 0; // zeros after the point before the first significant digit
    bool seenSignificant = false;
    int digitCount = 0;
    // intDigits counts only digits from the first non-zero one on, so "007.5" counts 1. The other
    // counters feed the out-of-range estimate below.
    for (; i < n && IsAsciiDigit(text[i]); ++i, ++digitCount) {
        ascii += static_cast<char>(text[i]);
        if (text[i] != u'0')
            seenSignificant = true;
        if (seenSignificant)
            ++intDigits;
    }
    if (i < n && text[i] == u'.') {
        ascii += '.';
        for (++i; i < n && IsAsciiDigit(text[i]); ++i, ++digitCount) {
            ascii += static_cast<char>(text[i]);
            if (text[i] != u'0')
                seenSignificant = true;
            else if (!seenSignificant)
                ++leadingFracZeros;
        }
    }
    // At least one digit must appear on one side of the point, so "." and "e5" fail while ".5" and
    // "5." pass this check.
    if (digitCount == 0)
        return false;
    long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ascii += static_cast<char>(text[i]);
            ++i;
        }
        if (i >= n || !IsAsciiDigit(text[i]))
            return false;
        for (; i < n && IsAsciiDigit(text[i]); ++i) {
            ascii += static_cast<char>(text[i]);
            // The exponent value is capped at 100000 so that a long run of exponent digits cannot
            // overflow the long. The full digits still go to from_chars.
            exponent = std::min(exponent * 10 + (text[i] - u'0'), 100000L);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return false;

    double result = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    if (error == std::errc::result_out_of_range) {
        // Too small to represent reads as 0; too large fails.
        const long magnitude = intDigits > 0 ? intDigits + exponent : exponent - leadingFracZeros;
        if (!seenSignificant || magnitude <= 0)
            result = 0.0;
        else
            return false;
    } else if (error != std::errc() || end != ascii.data() + ascii.size())
        return false;
    value = negative ? -result : result;
    return true;
}

std::int64_t StrToInt64(std::u16string_view text)
{
    std::int64_t value;
    if (!TryStrToInt64(text, value))
        throw EConvertError(FillPattern(InvalidIntegerMessage, {text}));
    return value;
}

double StrToFloat(std::u16string_view text)
{
    double value;
    if (!TryStrToFloat(text, value))
        throw EConvertError(FillPattern(InvalidFloatMessage, {text}));
    return value;
}

UnicodeString CharToString(char16_t c)
{
    // The 256 one-character strings are built once on the first call, through the language's
    // thread-safe static initialisation. Later calls for these code units return one of them
    // instead of allocating.
    static const std::array<UnicodeString, 256> Latin1 = [] {
        std::array<UnicodeString, 256> strings;
        for (size_t i = 0; i < strings.size(); ++i) {
            const auto code = static_cast<char16_t>(i);
            strings[i] = UnicodeString(std::u16string_view(&code, 1));
        }
        return strings;
    }();
    if (c < Latin1.size())
        return Latin1[c];
    return UnicodeString(std::u16string_view(&c, 1));
}
