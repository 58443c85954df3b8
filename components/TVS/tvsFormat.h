// The engine's one formatter: it reads "%" directives and writes integers,
// floats, texts and Booleans. Every message text goes through it, and so
// does the script's Format, each with its own kind of argument list.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

inline constexpr char16_t FormatInvalidMsg[] = u"Format '%s' invalid or incompatible with argument";
inline constexpr char16_t FormatArgumentMissingMsg[] = u"No argument for format '%s'";

// clang-format off
enum class TFormatArgKind : uint8_t {
    fakInteger, // 64-bit signed
    fakFloat,
    fakBoolean,
    fakString,
    fakPointer, // a value with no scalar form; only "%p" takes it
};
// clang-format on

// The arguments a format reads, by position. Messages pass a list of
// TFormatArg; scripts pass their values, and an array constant can be read
// where it lies without copying it first.
class TFormatArgList {
public:
    virtual ~TFormatArgList() = default;
    virtual size_t Count() const = 0;
    virtual TFormatArgKind Kind(size_t index) const = 0;
    // Each is asked only for an argument of its kind.
    virtual int64_t AsInteger(size_t index) const = 0;
    virtual double AsFloat(size_t index) const = 0;
    virtual bool AsBoolean(size_t index) const = 0;
    virtual std::u16string_view AsString(size_t index) const = 0;
};

// Directives: "%" [index ":"] ["-"] [width] ["." precision] type, where index,
// width and precision may be "*" (the next argument, an integer; a negative
// width or precision counts as none). Types, in either letter case:
//   d  signed decimal; precision = minimum digits
//   u  unsigned decimal of the 64-bit pattern
//   x  upper-case hexadecimal of the 64-bit pattern; precision = minimum digits
//   e  scientific, "1.5E+003"; precision = significant digits (15)
//   f  fixed; precision = decimals (2)
//   g  the shorter of fixed and scientific; precision = significant digits (15)
//   n  as f, with "," between thousands
//   s  a text, or True/False; precision = maximum length
//   p  a value with no scalar form (only nil exists), 16 zeros
// "%%" writes "%". Floats are written with "." whatever the C locale says.
// A directive whose argument is of another kind, or a malformed directive,
// raises EConvertError FormatInvalidMsg; a directive past the last argument
// raises EConvertError with missingArgumentMsg. Both quote the whole format.
std::u16string FormatArguments(std::u16string_view format, const TFormatArgList& args,
                               std::u16string_view missingArgumentMsg = FormatArgumentMissingMsg);

// ---------------------------------------------------------------------------
// Message texts

// One argument of FormatText: a 64-bit integer or a text. The text is
// copied, so arguments may be built from temporaries and kept in containers.
class TFormatArg final {
public:
    enum TKind : uint8_t { fkInteger, fkString };

    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char16_t> && !std::same_as<T, char>)
        TFormatArg(T value) // NOLINT(google-explicit-constructor)
        : FKind(fkInteger)
        , FInt(static_cast<int64_t>(value))
    {}
    TFormatArg(std::u16string_view value) // NOLINT(google-explicit-constructor)
        : FKind(fkString)
        , FStr(value)
    {}
    TFormatArg(std::u16string value) // NOLINT(google-explicit-constructor)
        : FKind(fkString)
        , FStr(std::move(value))
    {}
    TFormatArg(const char16_t* value) // NOLINT(google-explicit-constructor)
        : FKind(fkString)
        , FStr(value)
    {}

    TKind Kind() const { return FKind; }
    int64_t AsInteger() const { return FInt; }
    std::u16string_view AsString() const { return FStr; }

private:
    TKind FKind;
    int64_t FInt = 0;
    std::u16string FStr;
};

// The message formatter: FormatArguments over TFormatArg values.
std::u16string FormatText(std::u16string_view format, std::span<const TFormatArg> args);
std::u16string FormatText(std::u16string_view format, std::initializer_list<TFormatArg> args);

// ---------------------------------------------------------------------------
// Float texts, as the directives write them (ASCII)

// Fixed notation with `decimals` digits after ".", correctly rounded; a value
// that rounds to zero has no "-". "INF", "-INF", "NAN" for the others.
std::string FixedFloatText(double value, int32_t decimals);
