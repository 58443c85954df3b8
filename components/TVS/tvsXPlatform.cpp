#include "tvsXPlatform.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

namespace {

// Days between 30 December 1899 (date-time zero) and 1 January 1970.
constexpr double UnixEpochDateTime = 25569.0;
constexpr double SecondsPerDay = 86400.0;

const UChar* AsUChar(const char16_t* text)
{
    return reinterpret_cast<const UChar*>(text);
}
UChar* AsUChar(char16_t* text)
{
    return reinterpret_cast<UChar*>(text);
}

// ICU is loaded on first use, not linked: most runs never collate or map
// case beyond ASCII, and binding ICU (and the C++ library it brings) costs
// every start of the program more than a small script takes to run. The
// ICU headers rename each function with the library's version, so the
// names looked up are the ones the headers would have linked.
#define TVS_ICU_SYMBOL_TEXT(name) #name
#define TVS_ICU_SYMBOL(name) TVS_ICU_SYMBOL_TEXT(name)

struct TIcu {
    decltype(&ucol_open) Open = nullptr;
    decltype(&ucol_close) Close = nullptr;
    decltype(&ucol_setStrength) SetStrength = nullptr;
    decltype(&ucol_strcoll) Collate = nullptr;
    decltype(&uloc_getDefault) DefaultLocale = nullptr;
    decltype(&u_strToUpper) ToUpper = nullptr;
    decltype(&u_strToLower) ToLower = nullptr;
    decltype(&u_foldCase) FoldCase = nullptr;

    bool Loaded() const
    {
        return Open && Close && SetStrength && Collate && DefaultLocale && ToUpper && ToLower
               && FoldCase;
    }
};

template <typename TFunc>
void Resolve(void* library, const char* name, TFunc& target)
{
    target = reinterpret_cast<TFunc>(dlsym(library, name));
}

TIcu LoadIcu()
{
    TIcu icu;
    // The handles stay open for the life of the process: collators and
    // case mappers are used until exit.
    void* common = dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
    void* i18n = dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
    if (!common || !i18n)
        return icu;
    Resolve(i18n, TVS_ICU_SYMBOL(ucol_open), icu.Open);
    Resolve(i18n, TVS_ICU_SYMBOL(ucol_close), icu.Close);
    Resolve(i18n, TVS_ICU_SYMBOL(ucol_setStrength), icu.SetStrength);
    Resolve(i18n, TVS_ICU_SYMBOL(ucol_strcoll), icu.Collate);
    Resolve(common, TVS_ICU_SYMBOL(uloc_getDefault), icu.DefaultLocale);
    Resolve(common, TVS_ICU_SYMBOL(u_strToUpper), icu.ToUpper);
    Resolve(common, TVS_ICU_SYMBOL(u_strToLower), icu.ToLower);
    Resolve(common, TVS_ICU_SYMBOL(u_foldCase), icu.FoldCase);
    return icu;
}

// Null when ICU cannot be loaded; callers then fall back to ASCII rules and
// code-unit order rather than fail.
const TIcu* Icu()
{
    static const TIcu icu = LoadIcu();
    return icu.Loaded() ? &icu : nullptr;
}

int32_t CheckedLength(size_t length)
{
    // ICU counts in 32 bits; a longer text is beyond anything a script makes.
    return length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
}

struct TCollatorCloser {
    void operator()(UCollator* collator) const { Icu()->Close(collator); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

// The locale whose collation the comparisons use. Under the C/POSIX locale
// ICU picks a tailoring that orders by code point, case first, which would
// make case-insensitive comparison compare case; the root collation is
// what a user without a configured locale expects.
const char* CollationLocale(const TIcu& icu)
{
    const char* name = icu.DefaultLocale();
    return std::strcmp(name, "en_US_POSIX") == 0 ? "" : name;
}

// One collator per strength for the default locale, created on first use.
// Comparing through a const collator is safe from several threads.
TCollatorPtr OpenCollator(UColAttributeValue strength)
{
    const TIcu* icu = Icu();
    if (!icu)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    TCollatorPtr collator(icu->Open(CollationLocale(*icu), &status));
    if (collator)
        icu->SetStrength(collator.get(), strength);
    return collator;
}

const UCollator* DefaultCollator(bool ignoreCase)
{
    static const TCollatorPtr caseSensitive = OpenCollator(UCOL_TERTIARY);
    static const TCollatorPtr caseInsensitive = OpenCollator(UCOL_SECONDARY);
    return ignoreCase ? caseInsensitive.get() : caseSensitive.get();
}

int Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase)
{
    const UCollator* collator = DefaultCollator(ignoreCase);
    if (!collator) {
        // No collation data: fall back to code-unit order rather than fail.
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    switch (Icu()->Collate(collator, AsUChar(a.data()), CheckedLength(a.size()), AsUChar(b.data()),
                         CheckedLength(b.size()))) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

using TCaseMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u16string MapCase(std::u16string_view text, TCaseMapper mapper)
{
    std::u16string result(text.size(), u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            mapper(AsUChar(result.data()), CheckedLength(result.size()), AsUChar(text.data()),
                   CheckedLength(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.assign(static_cast<size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::u16string(text);
        result.resize(static_cast<size_t>(length));
        return result;
    }
    return std::u16string(text);
}

// Without ICU only ASCII letters change case.
std::u16string AsciiMapCase(std::u16string_view text, char16_t from, char16_t to, int offset)
{
    std::u16string result(text);
    for (char16_t& c : result)
        if (c >= from && c <= to)
            c = static_cast<char16_t>(c + offset);
    return result;
}

} // namespace

std::int64_t GetSystemMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double UnixTimeToDateTime(double unixSeconds)
{
    return unixSeconds / SecondsPerDay + UnixEpochDateTime;
}

double DateTimeToUnixTime(double dateTime)
{
    return (dateTime - UnixEpochDateTime) * SecondsPerDay;
}

double UTCDateTime()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return UnixTimeToDateTime(static_cast<double>(ms) / 1000.0);
}

double LocalDateTime()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return UnixTimeToDateTime(static_cast<double>(ms) / 1000.0
                              + static_cast<double>(local.tm_gmtoff));
}

std::u16string UTF8ToUTF16(std::string_view text)
{
    // Each maximal ill-formed subsequence becomes one U+FFFD, the rule
    // Unicode recommends and browsers follow, so a damaged byte costs one
    // replacement character and never swallows the valid text after it.
    std::u16string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            result.push_back(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            result.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        size_t taken = 1;
        for (; taken < length && i + taken < size; ++taken) {
            const unsigned char next = bytes[i + taken];
            const unsigned char from = taken == 1 ? low : 0x80;
            const unsigned char to = taken == 1 ? high : 0xBF;
            if (next < from || next > to)
                break;
            code = (code << 6) | (next & 0x3Fu);
        }
        i += taken;
        if (taken < length) {
            result.push_back(u'\uFFFD');
        } else if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
    }
    return result;
}

std::string UTF16ToUTF8(std::u16string_view text)
{
    // A lone surrogate cannot be written as UTF-8: it becomes U+FFFD.
    std::string result;
    result.reserve(text.size());
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDFFF) {
            if (code <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
                ++i;
            } else {
                code = 0xFFFD;
            }
        }
        if (code < 0x80) {
            result.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (code >> 6)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (code >> 12)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (code >> 18)));
            result.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return result;
}

char16_t SimpleFoldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    const TIcu* icu = Icu();
    if (!icu)
        return c;
    const UChar32 folded = icu->FoldCase(c, U_FOLD_CASE_DEFAULT);
    return folded <= 0xFFFF ? static_cast<char16_t>(folded) : c;
}

int UnicodeCompareStr(std::u16string_view a, std::u16string_view b)
{
    return Compare(a, b, false);
}

int UnicodeCompareText(std::u16string_view a, std::u16string_view b)
{
    return Compare(a, b, true);
}

bool UnicodeSameText(std::u16string_view a, std::u16string_view b)
{
    return Compare(a, b, true) == 0;
}

std::u16string UnicodeUpperCase(std::u16string_view text)
{
    const TIcu* icu = Icu();
    return icu ? MapCase(text, icu->ToUpper) : AsciiMapCase(text, u'a', u'z', -32);
}

std::u16string UnicodeLowerCase(std::u16string_view text)
{
    const TIcu* icu = Icu();
    return icu ? MapCase(text, icu->ToLower) : AsciiMapCase(text, u'A', u'Z', 32);
}
