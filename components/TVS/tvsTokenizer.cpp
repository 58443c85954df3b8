/*
 * Turns source text into tokens by walking a state machine: TTokenizerRules owns the states and
 * transitions, each state holding one transition per ASCII slot (slot 127 also standing for every
 * non-ASCII character) plus an end-of-text slot, and FinishStates must run once all rules are
 * added. TTokenizer reads from a current source and a stack of including sources, appends the
 * characters of consume transitions to FBuffer, and runs a transition's action to turn that buffer
 * into a typed token. Token records come from a pool and go back to it on Discard or on error. The
 * query methods fill the current token lazily through Load, with one slot for a pushed-back token,
 * and switch tokens can be handed to a handler while reading and to a processor after.
 */
#include "tvsTokenizer.h"

#include <cassert>
#include <charconv>
#include <string>

#include "tvsUtils.h"

namespace {

using enum TTokenType;

// The code form is used when the refused character is below 32, where it has no readable text; the
// char form shows the character itself.
constexpr std::u16string_view FoundCodeFormat = u"%s (found #%x)";
constexpr std::u16string_view FoundCharFormat = u"%s (found \"%s\")";
constexpr std::u16string_view InvalidCharConstMsg = u"Invalid char constant \"%s\"";
constexpr std::u16string_view InvalidHexConstMsg = u"Invalid hexadezimal constant \"%s\"";
constexpr std::u16string_view InvalidIntegerConstMsg = u"Invalid integer constant \"%s\"";
constexpr std::u16string_view InvalidFloatConstMsg = u"Invalid floating point constant \"%s\"";

// Name is the enum's spelling; for keyword rows the reserved word is Name without its "tt" prefix,
// so those rows must spell the word in upper case. Display is what messages show for the type.
struct TTokenTypeInfo {
    std::u16string_view Name;
    std::u16string_view Display;
};

// One row per token type, in the order of TTokenType.
// clang-format off
constexpr TTokenTypeInfo TokenTypeInfos[] = {
    {u"ttNone", u""}, {u"ttStrVal", u"StrVal"}, {u"ttIntVal", u"IntVal"},
    {u"ttFloatVal", u"FloatVal"}, {u"ttNAME", u"NAME"}, {u"ttSWITCH", u"SWITCH"},
    {u"ttLAZY", u"LAZY"}, {u"ttVAR", u"VAR"}, {u"ttCONST", u"CONST"},
    {u"ttRESOURCESTRING", u"RESOURCESTRING"}, {u"ttTYPE", u"TYPE"}, {u"ttRECORD", u"RECORD"},
    {u"ttARRAY", u"ARRAY"}, {u"ttSET", u"SET"}, {u"ttDOT", u"."}, {u"ttDOTDOT", u".."},
    {u"ttOF", u"OF"},
    {u"ttTRY", u"TRY"}, {u"ttEXCEPT", u"EXCEPT"}, {u"ttRAISE", u"RAISE"},
    {u"ttFINALLY", u"FINALLY"}, {u"ttON", u"ON"}, {u"ttREAD", u"READ"}, {u"ttWRITE", u"WRITE"},
    {u"ttPROPERTY", u"PROPERTY"}, {u"ttFUNCTION", u"FUNCTION"}, {u"ttPROCEDURE", u"PROCEDURE"},
    {u"ttCONSTRUCTOR", u"CONSTRUCTOR"}, {u"ttDESTRUCTOR", u"DESTRUCTOR"},
    {u"ttMETHOD", u"METHOD"}, {u"ttOPERATOR", u"OPERATOR"}, {u"ttCLASS", u"CLASS"},
    {u"ttNIL", u"NIL"}, {u"ttIS", u"IS"}, {u"ttAS", u"AS"}, {u"ttIMPLEMENTS", u"IMPLEMENTS"},
    {u"ttINDEX", u"INDEX"}, {u"ttOBJECT", u"OBJECT"}, {u"ttVIRTUAL", u"VIRTUAL"},
    {u"ttOVERRIDE", u"OVERRIDE"}, {u"ttREINTRODUCE", u"REINTRODUCE"},
    {u"ttINHERITED", u"INHERITED"}, {u"ttFINAL", u"FINAL"}, {u"ttNEW", u"NEW"},
    {u"ttABSTRACT", u"ABSTRACT"}, {u"ttSEALED", u"SEALED"}, {u"ttSTATIC", u"STATIC"},
    {u"ttDEPRECATED", u"DEPRECATED"}, {u"ttOVERLOAD", u"OVERLOAD"},
    {u"ttEXTERNAL", u"EXTERNAL"}, {u"ttFORWARD", u"FORWARD"},
    {u"ttIN", u"IN"}, {u"ttENSURE", u"ENSURE"}, {u"ttREQUIRE", u"REQUIRE"},
    {u"ttINVARIANTS", u"INVARIANTS"}, {u"ttOLD", u"OLD"}, {u"ttINTERFACE", u"INTERFACE"},
    {u"ttIMPLEMENTATION", u"IMPLEMENTATION"}, {u"ttBEGIN", u"BEGIN"}, {u"ttEND", u"END"},
    {u"ttBREAK", u"BREAK"}, {u"ttCONTINUE", u"CONTINUE"}, {u"ttEXIT", u"EXIT"},
    {u"ttIF", u"IF"}, {u"ttTHEN", u"THEN"}, {u"ttELSE", u"ELSE"}, {u"ttWHILE", u"WHILE"},
    {u"ttREPEAT", u"REPEAT"}, {u"ttUNTIL", u"UNTIL"}, {u"ttFOR", u"FOR"}, {u"ttTO", u"TO"},
    {u"ttDOWNTO", u"DOWNTO"}, {u"ttDO", u"DO"}, {u"ttCASE", u"CASE"}, {u"ttTRUE", u"TRUE"},
    {u"ttFALSE", u"FALSE"}, {u"ttAND", u"AND"}, {u"ttOR", u"OR"}, {u"ttXOR", u"XOR"},
    {u"ttIMPLIES", u"IMPLIES"}, {u"ttDIV", u"DIV"}, {u"ttMOD", u"MOD"}, {u"ttNOT", u"NOT"},
    {u"ttSHL", u"SHL"}, {u"ttSHR", u"SHR"}, {u"ttSAR", u"SAR"},
    {u"ttPLUS", u"+"}, {u"ttMINUS", u"-"}, {u"ttTIMES", u"*"}, {u"ttDIVIDE", u"/"},
    {u"ttPERCENT", u"%"}, {u"ttCARET", u"^"}, {u"ttAT", u"@"}, {u"ttDOLLAR", u"$"},
    {u"ttEQ", u"="}, {u"ttNOTEQ", u"<>"}, {u"ttGTR", u">"}, {u"ttGTREQ", u">="},
    {u"ttLESS", u"<"}, {u"ttLESSEQ", u"<="}, {u"ttLESSLESS", u"<<"}, {u"ttGTRGTR", u">>"},
    {u"ttSEMI", u";"}, {u"ttCOMMA", u","}, {u"ttCOLON", u":"}, {u"ttASSIGN", u":="},
    {u"ttPLUS_ASSIGN", u"+="}, {u"ttMINUS_ASSIGN", u"-="}, {u"ttTIMES_ASSIGN", u"*="},
    {u"ttDIVIDE_ASSIGN", u"/="}, {u"ttPERCENT_ASSIGN", u"%="}, {u"ttCARET_ASSIGN", u"^="},
    {u"ttAT_ASSIGN", u"@="}, {u"ttBLEFT", u"("}, {u"ttBRIGHT", u")"}, {u"ttALEFT", u"["},
    {u"ttARIGHT", u"]"}, {u"ttCRIGHT", u"}"},
    {u"ttDEFAULT", u"DEFAULT"}, {u"ttUSES", u"USES"}, {u"ttUNIT", u"UNIT"},
    {u"ttPRIVATE", u"PRIVATE"}, {u"ttPROTECTED", u"PROTECTED"}, {u"ttPUBLIC", u"PUBLIC"},
    {u"ttPUBLISHED", u"PUBLISHED"}, {u"ttPROGRAM", u"PROGRAM"}, {u"ttREGISTER", u"REGISTER"},
    {u"ttPASCAL", u"PASCAL"}, {u"ttCDECL", u"CDECL"}, {u"ttSTDCALL", u"STDCALL"},
    {u"ttFASTCALL", u"FASTCALL"},
};
// clang-format on
static_assert(std::size(TokenTypeInfos) == TokenTypeCount);

// Types whose word is looked up as a keyword. "set" and "fastcall" are left
// out on purpose: scripts use them as plain names.
bool IsReservedWordType(TTokenType t)
{
    // Relies on the enum's order: keywords fill the ranges ttLAZY..ttSAR and ttDEFAULT..ttSTDCALL,
    // with ttDOT and ttDOTDOT symbols inside the first range. ttFASTCALL lies past ttSTDCALL, so
    // it is left out by the range alone; ttSET needs the explicit test.
    const auto n = static_cast<int>(t);
    if (n >= static_cast<int>(ttLAZY) && n <= static_cast<int>(ttSAR))
        return t != ttSET && t != ttDOT && t != ttDOTDOT;
    return n >= static_cast<int>(ttDEFAULT) && n <= static_cast<int>(ttSTDCALL);
}

// The bounds of the keyword table: the shortest words (IN, OF, TO) have 2 letters, the longest
// (RESOURCESTRING, IMPLEMENTATION) 14, and first letters run from A to X (XOR), 24 cells. A
// keyword outside these bounds would index past FCells.
constexpr size_t MinWordLength = 2;
constexpr size_t MaxWordLength = 14;
constexpr int WordFirstLetters = 'X' - 'A' + 1;

// Folds ASCII letters only; every other character comes back unchanged, so a name with a non-ASCII
// letter never equals a keyword.
char16_t UpperAscii(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

// Reserved words by length and first letter, so a lookup compares only the
// few words that can match.
class TReservedWords final {
public:
    // substr(2) drops the "tt" prefix, leaving the upper-case word, which is filed under its
    // length and its first letter's offset from 'A'.
    TReservedWords()
    {
        for (int n = 0; n < TokenTypeCount; ++n) {
            const auto t = static_cast<TTokenType>(n);
            if (!IsReservedWordType(t))
                continue;
            const std::u16string_view word = TokenTypeInfos[n].Name.substr(2);
            FCells[word.size()][word[0] - u'A'].push_back({word, t});
        }
    }

    // The cell already fixes length and first letter, so only the remaining characters are
    // compared, folded to upper case against the stored upper-case word. Example: "Begin" has
    // length 5 and first 'B', cell [5][1]; that cell holds BEGIN and BREAK, and e,g,i,n match
    // BEGIN, giving ttBEGIN. Anything found in no cell is ttNAME.
    TTokenType Find(std::u16string_view word) const
    {
        if (word.size() < MinWordLength || word.size() > MaxWordLength)
            return ttNAME;
        const char16_t first = UpperAscii(word[0]);
        // Digits, '_' and non-letters would index outside the 24 first-letter cells.
        if (first < u'A' || first > u'X')
            return ttNAME;
        for (const TEntry& entry : FCells[word.size()][first - u'A']) {
            size_t i = 1;
            while (i < word.size() && UpperAscii(word[i]) == entry.Word[i])
                ++i;
            if (i == word.size())
                return entry.Type;
        }
        return ttNAME;
    }

private:
    struct TEntry {
        std::u16string_view Word;
        TTokenType Type;
    };
    // Rows 0 and 1 stay empty, since Find rejects words shorter than MinWordLength before
    // indexing.
    std::vector<TEntry> FCells[MaxWordLength + 1][WordFirstLetters];
};

const TReservedWords& ReservedWords()
{
    // Built once, on first use, as a function-local static.
    static const TReservedWords words;
    return words;
}

// Symbols by their first character and length; ttNone when the text is not
// a symbol.
TTokenType SymbolType(std::u16string_view text)
{
    // Takes one or two characters; two-character text forms a symbol only with '=' after an
    // operator, or as "<<", "<=", "<>", ">=", ">>". ".." is not made here: the taDotDot action
    // sets ttDOTDOT.
    if (text.empty() || text.size() > 2)
        return ttNone;
    const bool two = text.size() == 2;
    const char16_t second = two ? text[1] : u'\0';
    // clang-format off
    switch (text[0]) {
    case u'$': return two ? ttNone : ttDOLLAR;
    case u'%': return two ? (second == u'=' ? ttPERCENT_ASSIGN : ttNone) : ttPERCENT;
    case u'(': return two ? ttNone : ttBLEFT;
    case u')': return two ? ttNone : ttBRIGHT;
    case u'*': return two ? (second == u'=' ? ttTIMES_ASSIGN : ttNone) : ttTIMES;
    case u'+': return two ? (second == u'=' ? ttPLUS_ASSIGN : ttNone) : ttPLUS;
    case u',': return two ? ttNone : ttCOMMA;
    case u'-': return two ? (second == u'=' ? ttMINUS_ASSIGN : ttNone) : ttMINUS;
    case u'.': return two ? ttNone : ttDOT;
    case u'/': return two ? (second == u'=' ? ttDIVIDE_ASSIGN : ttNone) : ttDIVIDE;
    case u':': return two ? (second == u'=' ? ttASSIGN : ttNone) : ttCOLON;
    case u';': return two ? ttNone : ttSEMI;
    case u'<':
        if (!two)
            return ttLESS;
        return second == u'<' ? ttLESSLESS : second == u'=' ? ttLESSEQ
                                           : second == u'>' ? ttNOTEQ : ttNone;
    case u'=': return two ? ttNone : ttEQ;
    case u'>':
        if (!two)
            return ttGTR;
        return second == u'=' ? ttGTREQ : second == u'>' ? ttGTRGTR : ttNone;
    case u'@': return two ? (second == u'=' ? ttAT_ASSIGN : ttNone) : ttAT;
    case u'[': return two ? ttNone : ttALEFT;
    case u']': return two ? ttNone : ttARIGHT;
    case u'^': return two ? (second == u'=' ? ttCARET_ASSIGN : ttNone) : ttCARET;
    case u'}': return two ? ttNone : ttCRIGHT;
    default: return ttNone;
    }
    // clang-format on
}

// The buffer of number actions holds ASCII only (the states let nothing else
// in), so it narrows losslessly for the standard parsers.
std::string Narrow(std::u16string_view text)
{
    // Keeps the low byte of each code unit, which is exact for ASCII.
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char>(text[i]);
    return result;
}

// Decimal digits as a 64-bit integer; false on overflow.
bool ParseDecimal(std::u16string_view digits, int64_t& value)
{
    const std::string s = Narrow(digits);
    // Fails on empty text, any non-digit, a sign, or a value beyond int64_t, since the whole text
    // must be read without error.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    return ec == std::errc() && end == s.data() + s.size();
}

// Hexadecimal digits as 64 bits: up to 16 significant digits, so $FFFFFFFFFFFFFFFF
// reads as -1 the way a 64-bit register holds it.
bool ParseHex(std::u16string_view digits, int64_t& value)
{
    // Leading zeros do not count as significant, so "00FF" passes with 2 significant digits while
    // 17 nonzero-led digits fail. Example: "FFFFFFFFFFFFFFFF" fills all 64 bits and the cast gives
    // -1.
    if (digits.empty())
        return false;
    uint64_t result = 0;
    int significant = 0;
    for (char16_t c : digits) {
        unsigned d = 0;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // Counting starts at the first nonzero digit and includes every digit after it, zeros too.
        if (result != 0 || d != 0)
            ++significant;
        if (significant > 16)
            return false;
        result = (result << 4) | d;
    }
    // value is written only on success; on failure the caller's value is left as it was.
    value = static_cast<int64_t>(result);
    return true;
}

} // namespace

// Both lookups index the table by the enum value; the static_assert above keeps its size equal to
// TokenTypeCount.
std::u16string_view TokenDisplayString(TTokenType t)
{
    return TokenTypeInfos[static_cast<size_t>(t)].Display;
}

std::u16string_view TokenTypeName(TTokenType t)
{
    return TokenTypeInfos[static_cast<size_t>(t)].Name;
}

std::u16string TokenDebugText(const TTokenRecord& token)
{
    // Lines read as "line:col TypeName" followed by the token's value, if any.
    std::u16string text =
        IntegerText(token.ScriptPos.Line) + u":" + IntegerText(token.ScriptPos.Col) + u" ";
    text += TokenTypeName(token.TokenType);
    switch (token.TokenType) {
    // Runs of printable characters go inside quotes with each quote doubled, and each control
    // character or DEL goes outside quotes as '#' plus IntegerText of its code. Example: a, tab, b
    // gives 'a'#9'b'; empty text gives ''.
    case ttStrVal: {
        text += u' ';
        bool quoted = false;
        for (char16_t c : token.Text) {
            const bool plain = c >= 32 && c != 127;
            if (plain != quoted) {
                text += u'\'';
                quoted = plain;
            }
            if (plain) {
                text += c;
                if (c == u'\'')
                    text += c;
            } else {
                text += u'#' + IntegerText(c);
            }
        }
        if (quoted)
            text += u'\'';
        if (token.Text.empty())
            text += u"''";
        break;
    }
    case ttIntVal:
        text += u' ' + IntegerText(token.IntValue);
        break;
    case ttFloatVal: {
        char digits[32];
        // to_chars gives the shortest text that reads back to the same double; if it fails, only
        // the blank is added.
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, token.FloatValue);
        text += u' ';
        for (const char* p = digits; ec == std::errc() && p != end; ++p)
            text += static_cast<char16_t>(*p);
        break;
    }
    default:
        if (!token.Text.empty())
            text += u' ' + token.Text;
        break;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Conditional symbols

void TConditionalSymbols::Add(std::u16string_view name)
{
    // A name already present, as FastSameText compares, is not added again, so FNames holds each
    // name once.
    if (!Contains(name))
        FNames.emplace_back(name);
}

void TConditionalSymbols::Remove(std::u16string_view name)
{
    // Drops every entry that FastSameText matches, not just the first.
    std::erase_if(FNames, [name](const std::u16string& n) { return FastSameText(n, name); });
}

bool TConditionalSymbols::Contains(std::u16string_view name) const
{
    for (const std::u16string& n : FNames)
        if (FastSameText(n, name))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Rules

TTransition CheckTo(TState* next, bool isFinal, TTokenAction action)
{
    // The builders fill TTransition in field order: kind, next state, IsStart, IsFinal, action,
    // error message. Consume transitions append the character to FBuffer; check and seek
    // transitions do not. IsStart marks where a token's position is taken, and IsFinal ends the
    // token.
    return {TTransitionKind::tkCheck, next, false, isFinal, action, {}};
}

TTransition SeekTo(TState* next, TTokenAction action)
{
    return {TTransitionKind::tkSeek, next, false, false, action, {}};
}

TTransition ConsumeTo(TState* next, bool isFinal, TTokenAction action)
{
    return {TTransitionKind::tkConsume, next, false, isFinal, action, {}};
}

TTransition StartConsumeTo(TState* next, bool isFinal, TTokenAction action)
{
    return {TTransitionKind::tkConsume, next, true, isFinal, action, {}};
}

TTransition StartSeekTo(TState* next)
{
    return {TTransitionKind::tkSeek, next, true, false, TTokenAction::taNone, {}};
}

// The last field, AtConstructStart, is false here: the message is reported at the current
// position.
TTransition ErrorTransition(std::u16string message)
{
    return {TTransitionKind::tkError, nullptr, false, false, TTokenAction::taNone,
            std::move(message),       false};
}

TTransition ErrorAtStartTransition(std::u16string message)
{
    TTransition transition = ErrorTransition(std::move(message));
    // The message is reported at FConstructStart, the position where the current construct left
    // the start state, instead of where reading stopped.
    transition.AtConstructStart = true;
    return transition;
}

TTokenizerRules::TTokenizerRules()
{
    // The default end-of-text transition: an error with an empty message, so reaching the end in
    // such a state ends reading with no message.
    FEndOfText = Own(ErrorTransition({}));
}

TTokenizerRules::~TTokenizerRules() = default;

// Every transition lives as long as the rules; states hold raw pointers into FTransitions, and
// unique_ptr keeps those addresses fixed when the vector grows.
const TTransition* TTokenizerRules::Own(TTransition transition)
{
    FTransitions.push_back(std::make_unique<TTransition>(std::move(transition)));
    return FTransitions.back().get();
}

TState* TTokenizerRules::CreateState()
{
    FStates.push_back(std::make_unique<TState>());
    // The first state created becomes the start state, so it has to be created before all others.
    if (FStartState == nullptr)
        FStartState = FStates.back().get();
    return FStates.back().get();
}

// Only empty slots are filled, so the first rule added for a character wins; specific rules must
// come before broader ones. Slot 127 also serves every character above 127.
void TTokenizerRules::AddRule(TState* state, const TCharSet& chars, TTransition transition)
{
    const TTransition* owned = Own(std::move(transition));
    for (size_t slot = 0; slot < 128; ++slot)
        if (chars.Contains(slot) && state->FSlots[slot] == nullptr)
            state->FSlots[slot] = owned;
}

// Fills each ASCII slot still empty; rules added to the state after this no longer reach any slot.
// The end-of-text slot is not touched.
void TTokenizerRules::AddOtherwise(TState* state, TTransition transition)
{
    const TTransition* owned = Own(std::move(transition));
    for (size_t slot = 0; slot < 128; ++slot)
        if (state->FSlots[slot] == nullptr)
            state->FSlots[slot] = owned;
}

// Unlike AddRule, this overwrites any earlier end-of-text rule.
void TTokenizerRules::AddEndOfText(TState* state, TTransition transition)
{
    state->FSlots[TState::EndOfTextSlot] = Own(std::move(transition));
}

// Must run after all rules are added and before reading: states with no end-of-text rule get
// FEndOfText, and every ASCII slot must already be set, which in practice needs an otherwise rule
// per state.
void TTokenizerRules::FinishStates()
{
    for (const auto& state : FStates) {
        if (state->FSlots[TState::EndOfTextSlot] == nullptr)
            state->FSlots[TState::EndOfTextSlot] = FEndOfText;
        for ([[maybe_unused]] const TTransition*& slot : state->FSlots)
            assert(slot != nullptr && "every state needs an otherwise rule");
    }
}

std::unique_ptr<TTokenizer> TTokenizerRules::CreateTokenizer(TtvsMessageList& msgs) const
{
    // The tokenizer keeps a reference to these rules, so the rules must outlive it.
    return std::make_unique<TTokenizer>(*this, msgs);
}

// ---------------------------------------------------------------------------
// Tokenizer

TTokenizer::TTokenizer(const TTokenizerRules& rules, TtvsMessageList& msgs)
    : FRules(rules)
    , FMsgs(msgs)
    , FNextStart(rules.StartState())
{
    // Token records are recycled through FPool, so a few slots cover the usual tokens in flight.
    FPool.reserve(8);
}

TTokenizer::~TTokenizer() = default;

void TTokenizer::BeginSource(const TSourceFile* file)
{
    // An active source is pushed to the include stack with its index and positions, so reading
    // resumes there when the new text ends.
    if (FSource.SourceFile != nullptr)
        FIncludeStack.push_back(std::move(FSource));
    FSource = {};
    FSource.SourceFile = file;
    FSource.Text = file->Code();
    // Every text thus ends in a line break before the end-of-text slot is reached, even one whose
    // last line has none.
    FSource.Text += u"\r\n";
    FSource.Index = 0;
    FSource.DefaultPos = TScriptPos(file, 0, 0);
    FSource.HotPos = FSource.DefaultPos;
    FSource.CurPos = TScriptPos(file, 1, 1);
}

std::vector<const TSourceFile*> TTokenizer::ActiveSources() const
{
    // Outermost source first, the one being read last.
    std::vector<const TSourceFile*> files;
    for (const TTokenizerSourceInfo& info : FIncludeStack)
        files.push_back(info.SourceFile);
    if (FSource.SourceFile != nullptr)
        files.push_back(FSource.SourceFile);
    return files;
}

void TTokenizer::EndSource()
{
    // With an include pending, the finished included file is reported to FOnEndSourceFile and the
    // including source is restored with its saved index and positions; the outermost source is
    // cleared without that callback, after which ReadToken answers nullptr.
    if (!FIncludeStack.empty()) {
        if (FOnEndSourceFile)
            FOnEndSourceFile(FSource.SourceFile);
        FSource = std::move(FIncludeStack.back());
        FIncludeStack.pop_back();
        return;
    }
    assert(FSource.SourceFile != nullptr && "EndSource without a source");
    FSource = {};
}

TTokenizer::TTokenPtr TTokenizer::AllocToken()
{
    // Reuses a pooled record when there is one.
    if (FPool.empty())
        return std::make_unique<TTokenRecord>();
    TTokenPtr token = std::move(FPool.back());
    FPool.pop_back();
    return token;
}

void TTokenizer::ReleaseToken(TTokenPtr token)
{
    // A null token is ignored; otherwise every field is reset, so a reused record starts like a
    // new one.
    if (!token)
        return;
    token->Text.clear();
    token->ScriptPos = {};
    token->FloatValue = 0;
    token->IntValue = 0;
    token->TokenType = ttNone;
    FPool.push_back(std::move(token));
}

// Copies line and column only, keeping HotPos's file; IsName copies the whole position.
void TTokenizer::SetHotPosLineCol(const TTokenRecord& token)
{
    FSource.HotPos.Line = token.ScriptPos.Line;
    FSource.HotPos.Col = token.ScriptPos.Col;
}

void TTokenizer::Fail(TTokenPtr token, std::u16string text)
{
    // The token and buffer are dropped before the message list gets the error.
    ReleaseToken(std::move(token));
    FBuffer.clear();
    FMsgs.AbortWithSyntaxError(FSource.CurPos, std::move(text));
}

// In tolerant mode a failed action says nothing and carries on with the value it has, which the
// callers leave at 0 in most cases.
void TTokenizer::ActionFailed(std::u16string_view format, std::u16string_view text)
{
    if (!FTolerant)
        FMsgs.AbortWithSyntaxError(FSource.CurPos, format, {text});
}

void TTokenizer::Load()
{
    // Loops until there is a current token or nothing is left; a pushed-back token is taken before
    // reading new text.
    while (!FToken) {
        if (FNextToken) {
            FToken = std::move(FNextToken);
            return;
        }
        TTokenPtr token = ReadToken();
        if (!token)
            return;
        // A switch callback that read ahead must not leave a token behind:
        // it would be lost under the one just read.
        assert(!FToken && "a switch callback left a current token");
        FToken = std::move(token);
        if (FToken->TokenType == ttSWITCH && FSwitchProcessor) {
            // The processor reads the rest of the switch through this
            // tokenizer; what it leaves current is the result, unless the
            // switch is to leave no token.
            const std::u16string name = FToken->Text;
            // The processor gets the upper-cased switch name; when it answers true the switch
            // token is dropped and the loop reads on.
            if (FSwitchProcessor(name))
                Discard();
        }
    }
}

// Walks the states from FNextStart, the state the previous final transition named, one character
// per step, until a final transition hands back the token.
TTokenizer::TTokenPtr TTokenizer::ReadToken()
{
    TTokenPtr token = AllocToken();
    token->ScriptPos = FSource.DefaultPos;
    FBuffer.clear();
    const TState* state = FNextStart;
    // After the outermost source has ended there is nothing to read.
    if (FSource.SourceFile == nullptr) {
        ReleaseToken(std::move(token));
        return nullptr;
    }
    for (;;) {
        const std::u16string& text = FSource.Text;
        const bool atEnd = FSource.Index >= text.size();
        const char16_t c = atEnd ? u'\0' : text[FSource.Index];
        // Example: 'é' (above 127) takes slot 127; past the last character the end-of-text slot is
        // taken.
        const size_t slot = atEnd ? TState::EndOfTextSlot : (c > 127 ? 127 : c);
        const TTransition& trns = *state->Transition(slot);

        if (trns.Kind == TTransitionKind::tkError) {
            if (!atEnd) {
                if (FTolerant) {
                    // Drop what was read of the faulty piece and go on from
                    // the start state; a character even the start state
                    // refuses is passed over.
                    if (state == FRules.StartState())
                        Advance(c);
                    ResetToken(*token);
                    state = FRules.StartState();
                    continue;
                }
                // Control characters are named by their code, others by their text.
                if (c < 32)
                    Fail(std::move(token),
                         FormatText(FoundCodeFormat, {trns.ErrorMessage, static_cast<int>(c)}));
                Fail(std::move(token),
                     FormatText(FoundCharFormat, {trns.ErrorMessage, std::u16string_view(&c, 1)}));
            }
            // Reached only at end of text: a non-empty message (an unclosed literal or comment,
            // say) is recorded without aborting; the empty FEndOfText message ends reading
            // silently.
            if (!trns.ErrorMessage.empty() && !FTolerant)
                FMsgs.AddSyntaxError(trns.AtConstructStart ? FConstructStart : FSource.CurPos,
                                     trns.ErrorMessage);
            // End of the outermost text: no more tokens.
            if (FIncludeStack.empty()) {
                ReleaseToken(std::move(token));
                return nullptr;
            }
            // What an included text left open ends with it: the including
            // text goes on as if the directive were a blank.
            EndSource();
            ResetToken(*token);
            state = FRules.StartState();
            continue;
        }

        // FConstructStart is taken on each step out of the start state, giving errors built by
        // ErrorAtStartTransition the place where the construct began.
        if (state == FRules.StartState() && trns.NextState != state)
            FConstructStart = FSource.CurPos;
        // Only the first IsStart step sets the position; later ones in the same token find it
        // already set.
        if (trns.IsStart && token->ScriptPos.Line == 0 && token->ScriptPos.Col == 0)
            token->ScriptPos = FSource.CurPos;
        // The body of a literal, comment or name stays in its state one
        // character after another: take the whole run of characters with
        // this same transition at once. Line breaks take the step below,
        // which counts lines.
        if (trns.NextState == state && trns.Action == TTokenAction::taNone && !trns.IsFinal
            && trns.Moves() && !atEnd && c != u'\n') {
            const size_t first = FSource.Index;
            size_t last = first + 1;
            while (last < text.size()) {
                const char16_t d = text[last];
                if (d == u'\n' || state->Transition(d > 127 ? 127 : d) != &trns)
                    break;
                ++last;
            }
            // Seek transitions skip their run without buffering it.
            if (trns.Kind == TTransitionKind::tkConsume)
                FBuffer.append(text, first, last - first);
            FSource.Index = last;
            FSource.CurPos.Col += static_cast<int32_t>(last - first);
            continue;
        }
        if (trns.Kind == TTransitionKind::tkConsume)
            FBuffer.push_back(c);
        if (trns.Moves())
            Advance(c);

        // Actions can raise through ActionFailed or the switch handler; the catch returns the
        // token to the pool before rethrowing.
        if (trns.Action != TTokenAction::taNone) {
            bool keepGoing = true;
            try {
                keepGoing = RunAction(trns.Action, *token);
            } catch (...) {
                // The token goes back to the pool before the error unwinds.
                ReleaseToken(std::move(token));
                FBuffer.clear();
                throw;
            }
            // Only taSwitch answers false, when the switch handler rejects the switch.
            if (!keepGoing) {
                // The switch handler dealt with the switch: read on from the
                // start state with the same token record.
                ResetToken(*token);
                state = FRules.StartState();
                continue;
            }
        }

        if (trns.IsFinal) {
            // The next read starts in the named state, not always the start state; this lets a
            // rule hand over a character already seen, as with the second dot of "1..5".
            FNextStart = trns.NextState;
            return token;
        }
        state = trns.NextState;
    }
}

// Only a line feed starts a new line; a CR only moves the column, so CR LF counts as one line
// break.
void TTokenizer::Advance(char16_t c)
{
    ++FSource.Index;
    if (c == u'\n') {
        ++FSource.CurPos.Line;
        FSource.CurPos.Col = 1;
    } else {
        ++FSource.CurPos.Col;
    }
}

// IntValue and FloatValue are not reset here; the buffer is cleared along with type, text and
// position.
void TTokenizer::ResetToken(TTokenRecord& token)
{
    token.TokenType = ttNone;
    token.Text.clear();
    token.ScriptPos = FSource.DefaultPos;
    FBuffer.clear();
}

bool TTokenizer::RunAction(TTokenAction action, TTokenRecord& token)
{
    // Each action that returns ends by clearing FBuffer; false comes only from a rejected switch.
    switch (action) {
    case TTokenAction::taNone:
        break;
    case TTokenAction::taClear:
        // Back to the unset position, so the next IsStart step sets it anew.
        token.ScriptPos = FSource.DefaultPos;
        break;
    case TTokenAction::taName:
        ActionName(token);
        break;
    case TTokenAction::taNameEscaped:
        token.TokenType = ttNAME;
        // No symbol or keyword lookup: the text stays a name even if it spells a reserved word.
        token.Text.swap(FBuffer);
        break;
    case TTokenAction::taHexInteger:
        ActionHexInteger(token);
        break;
    case TTokenAction::taInteger:
        ActionInteger(token);
        break;
    case TTokenAction::taFloat:
        ActionFloat(token);
        break;
    case TTokenAction::taCharCode:
        ActionCharCode(token, false);
        break;
    case TTokenAction::taCharHexCode:
        ActionCharCode(token, true);
        break;
    case TTokenAction::taString:
        // Appends, so string pieces and char codes of one literal add up in one token; example:
        // 'ab'#65 gives "abA".
        token.Text += FBuffer;
        token.TokenType = ttStrVal;
        break;
    case TTokenAction::taMultiLineString:
        ActionMultiLineString(token);
        break;
    case TTokenAction::taSwitch: {
        // HotPos points at the switch, for messages the handler raises.
        FSource.HotPos = token.ScriptPos;
        token.Text = FBuffer;
        for (char16_t& ch : token.Text)
            ch = UpperAscii(ch);
        FBuffer.clear();
        // Without a handler every switch is kept as a token (tools read them).
        if (FSwitchHandler && !FSwitchHandler(token.Text))
            return false;
        token.TokenType = ttSWITCH;
        break;
    }
    case TTokenAction::taDotDot:
        token.TokenType = ttDOTDOT;
        token.Text = u"..";
        // After "1." the first dot went with the number: the token then
        // starts at the second dot.
        if (token.ScriptPos.Line == 0 && token.ScriptPos.Col == 0) {
            token.ScriptPos = FSource.CurPos;
            --token.ScriptPos.Col;
        }
        break;
    }
    FBuffer.clear();
    return true;
}

void TTokenizer::ActionName(TTokenRecord& token)
{
    // Symbols also arrive through this action; symbol text is matched first, and anything else
    // goes to the keyword table, which answers ttNAME for every non-keyword.
    TTokenType t = SymbolType(FBuffer);
    if (t == ttNone)
        t = ReservedWords().Find(FBuffer);
    token.TokenType = t;
    // Swapping keeps both strings' storage in use: no allocation per token.
    token.Text.swap(FBuffer);
}

void TTokenizer::ActionHexInteger(TTokenRecord& token)
{
    int64_t value = 0;
    // The '$' stays in FBuffer so the error message shows the constant as written.
    if (FBuffer.empty() || FBuffer[0] != u'$'
        || !ParseHex(std::u16string_view(FBuffer).substr(1), value))
        ActionFailed(InvalidHexConstMsg, FBuffer);
    token.IntValue = value;
    token.TokenType = ttIntVal;
}

void TTokenizer::ActionInteger(TTokenRecord& token)
{
    // The "1" of "1..5" arrives with its dot.
    if (!FBuffer.empty() && FBuffer.back() == u'.')
        FBuffer.pop_back();
    int64_t value = 0;
    // One or two digits are computed directly, without narrowing or from_chars, which holds as
    // long as the states let only digits in. Example: "42" gives 4 * 10 + 2 = 42.
    if (FBuffer.size() == 1)
        value = FBuffer[0] - u'0';
    else if (FBuffer.size() == 2)
        value = (FBuffer[0] - u'0') * 10 + (FBuffer[1] - u'0');
    else if (!ParseDecimal(FBuffer, value))
        ActionFailed(InvalidIntegerConstMsg, FBuffer);
    token.IntValue = value;
    token.TokenType = ttIntVal;
}

void TTokenizer::ActionFloat(TTokenRecord& token)
{
    // std::from_chars ignores the host locale: "." is always the separator.
    const std::string s = Narrow(FBuffer);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    bool ok = end == s.data() + s.size();
    // Out of range is accepted as zero only when the whole text was read and a '-' follows the
    // exponent letter: "1e-400" reads as 0, "1e400" fails.
    if (ec == std::errc::result_out_of_range) {
        // A value too small for a double reads as zero, as the host's own
        // conversion does; one too large is an error.
        const size_t e = s.find_first_of("eE");
        ok = ok && e != std::string::npos && s.find('-', e) != std::string::npos;
        value = 0;
    } else if (ec != std::errc()) {
        ok = false;
    }
    if (!ok)
        ActionFailed(InvalidFloatConstMsg, FBuffer);
    token.FloatValue = value;
    token.TokenType = ttFloatVal;
}

void TTokenizer::ActionCharCode(TTokenRecord& token, bool hex)
{
    int64_t value = 0;
    // Decimal codes hold only digits; hex codes keep their leading '$'. A code must fit one UTF-16
    // unit, 0 to 0xFFFF; a refused code adds the character 0 in tolerant mode.
    const bool ok = hex ? !FBuffer.empty() && FBuffer[0] == u'$'
                              && ParseHex(std::u16string_view(FBuffer).substr(1), value)
                        : ParseDecimal(FBuffer, value);
    if (!ok || value < 0 || value > 0xFFFF) {
        ActionFailed(InvalidCharConstMsg, FBuffer);
        value = 0;
    }
    token.Text.push_back(static_cast<char16_t>(value));
    token.TokenType = ttStrVal;
}

// Removes common indentation: the smallest count of leading spaces over lines that end in a line
// feed and hold other text is dropped from every line, and a blank first line is dropped. Example:
// "\n    a\n      b\n  " has minIndent 4 and gives "a\n  b\n". With no such line minIndent stays
// npos and all leading spaces of each line go.
void TTokenizer::ActionMultiLineString(TTokenRecord& token)
{
    const std::u16string_view s = FBuffer;
    // The smallest indentation (leading spaces) of the lines ended by a line
    // feed that hold anything besides spaces and CR.
    size_t minIndent = std::u16string_view::npos;
    size_t lineStart = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'\n')
            continue;
        // Spaces count as indentation; a CR is passed over without ending the
        // run; anything else ends it and makes the line count.
        size_t indent = 0;
        bool counts = false;
        for (size_t j = lineStart; j < i && !counts; ++j) {
            if (s[j] == u' ')
                ++indent;
            else if (s[j] != u'\r')
                counts = true;
        }
        if (counts && indent < minIndent)
            minIndent = indent;
        lineStart = i + 1;
    }

    size_t pos = 0;
    const size_t firstLf = s.find(u'\n');
    // The text before the first line feed is dropped, line feed included, when it holds only
    // spaces and CRs.
    if (firstLf != std::u16string_view::npos) {
        bool blank = true;
        for (size_t j = 0; j < firstLf; ++j)
            if (s[j] != u' ' && s[j] != u'\r')
                blank = false;
        if (blank)
            pos = firstLf + 1;
    }

    std::u16string result;
    result.reserve(s.size() - pos);
    size_t skip = minIndent; // spaces still to drop at the start of this line
    for (; pos < s.size(); ++pos) {
        const char16_t c = s[pos];
        if (c == u' ' && skip > 0) {
            --skip;
            continue;
        }
        skip = 0;
        result.push_back(c);
        if (c == u'\n')
            skip = minIndent;
    }
    token.Text += result;
    token.TokenType = ttStrVal;
}

// ---------------------------------------------------------------------------
// Queries

bool TTokenizer::HasToken()
{
    // HotPos is updated only when a token had to be loaded; IsToken and IsAnyToken update it on
    // every call.
    if (!FToken) {
        Load();
        if (FToken)
            SetHotPosLineCol(*FToken);
    }
    return FToken != nullptr;
}

bool TTokenizer::IsToken(TTokenType t)
{
    Load();
    if (!FToken)
        return false;
    SetHotPosLineCol(*FToken);
    return FToken->TokenType == t;
}

TTokenType TTokenizer::IsAnyToken(const TTokenTypes& set)
{
    Load();
    if (!FToken)
        return ttNone;
    SetHotPosLineCol(*FToken);
    return set.Contains(FToken->TokenType) ? FToken->TokenType : ttNone;
}

bool TTokenizer::Accept(TTokenType t)
{
    // The token is consumed only when it matches.
    if (!IsToken(t))
        return false;
    Discard();
    return true;
}

TTokenType TTokenizer::AcceptAny(const TTokenTypes& set)
{
    const TTokenType t = IsAnyToken(set);
    if (t != ttNone)
        Discard();
    return t;
}

bool TTokenizer::IsName()
{
    Load();
    if (!FToken)
        return false;
    FSource.HotPos = FToken->ScriptPos;
    // A token with empty text never counts, nor one whose type is in the rules' ReservedTokens
    // set.
    return !FToken->Text.empty() && !FRules.ReservedTokens().Contains(FToken->TokenType);
}

void TTokenizer::Discard()
{
    // The next query reads a new token through Load.
    ReleaseToken(std::move(FToken));
}

void TTokenizer::InjectToken(TTokenType t)
{
    // One pushed-back slot only: the current token, possibly null, moves to FNextToken and comes
    // back once the injected token is discarded.
    assert(!FNextToken && "a token is already pushed back");
    FNextToken = std::move(FToken);
    // The injected record keeps the unset position unless InjectString or InjectName sets one.
    FToken = AllocToken();
    FToken->TokenType = t;
}

void TTokenizer::InjectString(const TScriptPos& pos, std::u16string text)
{
    InjectToken(ttStrVal);
    FToken->Text = std::move(text);
    FToken->ScriptPos = pos;
}

void TTokenizer::InjectName(const TScriptPos& pos, std::u16string text)
{
    InjectToken(ttNAME);
    FToken->Text = std::move(text);
    FToken->ScriptPos = pos;
}
