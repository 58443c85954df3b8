#pragma once
// Small helpers the compiler's files share; compiler-internal.
#include <algorithm>
#include <string>
#include <string_view>

#include "tvsSymbols.h"
#include "tvsTokenizer.h"

inline TTypeSymbol* UnAliased(const TTypeSymbol* typ)
{
    return typ != nullptr ? typ->UnAliasedType() : nullptr;
}

// A keyword as messages quote it.
inline std::u16string UpperAscii(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// The kind of routine the keyword that opens its header declares.
inline TRoutineKind RoutineKindOfToken(TTokenType token)
{
    switch (token) {
    case TTokenType::ttPROCEDURE:
        return TRoutineKind::fkProcedure;
    case TTokenType::ttCONSTRUCTOR:
        return TRoutineKind::fkConstructor;
    case TTokenType::ttDESTRUCTOR:
        return TRoutineKind::fkDestructor;
    case TTokenType::ttMETHOD:
        return TRoutineKind::fkMethod;
    default:
        return TRoutineKind::fkFunction;
    }
}

// Lines of a text as messages count them: a last line without its line
// break counts too.
inline int CountLines(std::u16string_view text)
{
    if (text.empty())
        return 0;
    int lines = static_cast<int>(std::count(text.begin(), text.end(), u'\n'));
    if (text.back() != u'\n')
        ++lines;
    return lines;
}
