/*
 * Builds the state machine that splits Pascal-style script text into tokens. Each state holds
 * rules in priority order that map a character set to a transition: the character is either
 * skipped (Seek), kept in the token (Consume) or left for the next state to read (Check), and the
 * transition may start, finish or fail a token. From sStart the first character picks a branch for
 * words, numbers, literals, operators or comments, and each branch returns to sStart with an
 * action that labels what was read. The finished rules are built once and handed to every caller
 * by Shared.
 */
#include "tvsPascalTokenizer.h"

namespace {

using enum TTokenType;
using enum TTokenAction;

constexpr std::u16string_view InvalidCharMsg = u"Invalid character";
constexpr std::u16string_view SwitchNameExpectedMsg = u"Name of compiler switch expected";
constexpr std::u16string_view NumberExpectedMsg = u"Number expected";
constexpr std::u16string_view HexDigitExpectedMsg = u"Hexadecimal digit expected";
constexpr std::u16string_view NumberPointExponentMsg = u"Number, point or exponent expected";
constexpr std::u16string_view NumberExponentMsg = u"Number or exponent expected";
constexpr std::u16string_view NumberMinusMsg = u"Number or minus expected";
constexpr std::u16string_view StringEndOfLineMsg =
    u"End of string constant not found (end of line)";
constexpr std::u16string_view StringEndOfFileMsg =
    u"End of string constant not found (end of file)";
constexpr std::u16string_view CommentEndOfFileMsg = u"End of comment not found (end of file)";
constexpr std::u16string_view EqualExpectedMsg = u"\"=\" expected.";
constexpr std::u16string_view GreaterOrEqualMsg = u"\">\" or \"=\" expected";

// Copies the message into an owned string so the transition can keep it after this call returns.
TTransition Error(std::u16string_view message)
{
    return ErrorTransition(std::u16string(message));
}

// Blanks separate tokens. A U+0000 is not one: inside the text it is an
// ordinary character, invalid outside string literals.
TCharSet Blank()
{
    return TCharSet(u"\t\n\r ");
}

TCharSet Letter()
{
    TCharSet set;
    // Only ASCII letters count. Any character above U+007F matches none of these sets, so outside
    // literals and comments it falls to the "Invalid character" error in sStart.
    set.AddRange(u'A', u'Z').AddRange(u'a', u'z').Add(u'_').Add(u'\x7F');
    return set;
}

TCharSet Digit()
{
    return TCharSet().AddRange(u'0', u'9');
}

TCharSet Hex()
{
    // Starts from Digit, so the result is 0-9, A-F and a-f.
    return Digit().AddRange(u'A', u'F').AddRange(u'a', u'f');
}

// What may follow a word or a number directly.
TCharSet WordEnd()
{
    // Anything else right after a word or number is an error. For "abc!" sName fails with "Invalid
    // character", and for "12abc" sInteger fails with "Number, point or exponent expected".
    return Blank().Add(TCharSet(u"%()*+,-./:;<=>@[]^{}"));
}

// What may follow an operator directly: blanks, words, numbers, literals and
// other symbols, but not ! & ? \ ` | ~ or control characters.
TCharSet OpEnd()
{
    TCharSet set = Blank();
    // Quotes, letters and digits are allowed here, so "+x" and ":='a'" split cleanly. "+!" fails
    // in sOperator.
    set.Add(TCharSet(u"\"#$%'()*+,-./:;<=>@[]^_{}")).Add(Digit()).Add(Letter());
    return set;
}

// Every type except these can never be an identifier; these are accepted
// wherever the compiler asks for a name.
// clang-format off
constexpr TTokenType NameTokens[] = {
    ttNone, ttNAME, ttSWITCH, ttLAZY, ttON, ttREAD, ttWRITE, ttMETHOD, ttIMPLEMENTS, ttINDEX,
    ttVIRTUAL, ttOVERRIDE, ttFINAL, ttABSTRACT, ttSEALED, ttSTATIC, ttDEPRECATED, ttEXTERNAL,
    ttFORWARD, ttENSURE, ttREQUIRE, ttINVARIANTS, ttOLD, ttTO, ttDEFAULT, ttPRIVATE,
    ttPROTECTED, ttPUBLIC, ttPUBLISHED, ttPROGRAM, ttREGISTER, ttPASCAL, ttCDECL, ttSTDCALL,
    ttFASTCALL,
};
// clang-format on

TTokenTypes ReservedSet()
{
    TTokenTypes set;
    // Every integer below TokenTypeCount is cast to a token type and included first. The name-like
    // tokens are then removed.
    for (int n = 0; n < TokenTypeCount; ++n)
        set.Include(static_cast<TTokenType>(n));
    for (TTokenType t : NameTokens)
        set.Exclude(t);
    return set;
}

} // namespace

TPascalTokenizerStateRules::TPascalTokenizerStateRules()
{
    // All states are created before any rule is added, so rules can point to states defined
    // further down.
    TState* sStart = CreateState();
    TState* sBrace = CreateState();
    TState* sBraceBody = CreateState();
    TState* sSwitchStart = CreateState();
    TState* sSwitchName = CreateState();
    TState* sSlash = CreateState();
    TState* sLineComment = CreateState();
    TState* sParen = CreateState();
    TState* sParenComment = CreateState();
    TState* sParenCommentStar = CreateState();
    TState* sSlashComment = CreateState();
    TState* sSlashCommentStar = CreateState();
    TState* sCharCode = CreateState();
    TState* sCharCodeDec = CreateState();
    TState* sCharCodeHexStart = CreateState();
    TState* sCharCodeHex = CreateState();
    TState* sName = CreateState();
    TState* sEscape = CreateState();
    TState* sEscapedName = CreateState();
    TState* sInteger = CreateState();
    TState* sIntegerDot = CreateState();
    TState* sFraction = CreateState();
    TState* sExponent = CreateState();
    TState* sExponentSign = CreateState();
    TState* sExponentDigits = CreateState();
    TState* sDollar = CreateState();
    TState* sHexInteger = CreateState();
    TState* sQuoted = CreateState();
    TState* sQuotedQuote = CreateState();
    TState* sDQuoted = CreateState();
    TState* sDQuotedQuote = CreateState();
    TState* sMultiLine = CreateState();
    TState* sMultiLineQuote = CreateState();
    TState* sOperator = CreateState();
    TState* sGreater = CreateState();
    TState* sLess = CreateState();
    TState* sDot = CreateState();

    const TCharSet letterOrDigit = Letter().Add(Digit());
    // These characters continue a literal made of pieces, as in #13#10 or 'a'#9'b'.
    const TCharSet literalGoesOn(u"'\"#");

    // Rules of each state in priority order: the first rule that covers a
    // character wins.
    AddRule(sStart, Blank(), SeekTo(sStart));
    AddRule(sStart, Letter(), StartConsumeTo(sName));
    // The "&" is skipped and the token starts at the following letter, so "&begin" becomes an
    // escaped name whose text is "begin".
    AddRule(sStart, u"&", StartSeekTo(sEscape));
    AddRule(sStart, Digit(), StartConsumeTo(sInteger));
    AddRule(sStart, u"'", StartSeekTo(sQuoted));
    AddRule(sStart, u"\"", StartSeekTo(sDQuoted));
    AddRule(sStart, u"#", StartSeekTo(sCharCode));
    // Each of these characters may be followed by "=", as in ":=", "+=" or "^=". The follow-up is
    // decided in sOperator.
    AddRule(sStart, u"%*+-:@^", StartConsumeTo(sOperator));
    // A lone "=" is complete at once, so it is started and finished on the same character.
    AddRule(sStart, u"=", StartConsumeTo(sStart, true, taName));
    AddRule(sStart, u"),;[]}", StartConsumeTo(sStart, true, taName));
    // "(" needs one character of look-ahead to tell it apart from a "(*" comment opener.
    AddRule(sStart, u"(", StartConsumeTo(sParen));
    AddRule(sStart, u"/", StartConsumeTo(sSlash));
    AddRule(sStart, u"<", StartConsumeTo(sLess));
    AddRule(sStart, u">", StartConsumeTo(sGreater));
    AddRule(sStart, u".", StartConsumeTo(sDot));
    // The brace is skipped rather than started, so a plain comment never yields a token.
    AddRule(sStart, u"{", SeekTo(sBrace));
    // "$" begins a hex integer such as "$1F". Before "(", it is finished alone and the "(" is read
    // again from sStart.
    AddRule(sStart, u"$", StartConsumeTo(sDollar));
    AddOtherwise(sStart, Error(InvalidCharMsg));

    AddRule(sBrace, u"}", SeekTo(sStart, taClear));
    // "{$" begins a compiler switch.
    AddRule(sBrace, u"$", SeekTo(sSwitchStart));
    AddOtherwise(sBrace, SeekTo(sBraceBody));

    AddRule(sBraceBody, u"}", SeekTo(sStart, taClear));
    AddOtherwise(sBraceBody, SeekTo(sBraceBody));

    // The switch token starts at its name, so "{$" is not part of its text.
    AddRule(sSwitchStart, Letter(), StartConsumeTo(sSwitchName));
    AddOtherwise(sSwitchStart, Error(SwitchNameExpectedMsg));

    AddRule(sSwitchName, letterOrDigit, ConsumeTo(sSwitchName));
    // For "{$I}", the switch ends at "}", and that brace is then read from sStart as a token of
    // its own.
    AddRule(sSwitchName, WordEnd(), CheckTo(sStart, true, taSwitch));
    AddOtherwise(sSwitchName, Error(InvalidCharMsg));

    AddRule(sSlash, u"/", SeekTo(sLineComment));
    AddRule(sSlash, u"=", ConsumeTo(sStart, true, taName));
    AddRule(sSlash, u"*", ConsumeTo(sSlashComment));
    // A lone "/" is finished without taking the next character, which sStart then reads.
    AddOtherwise(sSlash, CheckTo(sStart, true, taName));

    AddRule(sLineComment, u"\n", SeekTo(sStart, taClear));
    AddOtherwise(sLineComment, SeekTo(sLineComment));

    // "(*" opens a comment; any other character leaves "(" as a token and is read again.
    AddRule(sParen, u"*", SeekTo(sParenComment));
    AddOtherwise(sParen, CheckTo(sStart, true, taName));

    AddRule(sParenComment, u"*", SeekTo(sParenCommentStar));
    AddOtherwise(sParenComment, SeekTo(sParenComment));

    AddRule(sParenCommentStar, u")", SeekTo(sStart, taClear));
    AddOtherwise(sParenCommentStar, SeekTo(sParenComment));

    AddRule(sSlashComment, u"*", SeekTo(sSlashCommentStar));
    AddOtherwise(sSlashComment, SeekTo(sSlashComment));

    AddRule(sSlashCommentStar, u"/", SeekTo(sStart, taClear));
    AddOtherwise(sSlashCommentStar, SeekTo(sSlashComment));

    AddRule(sCharCode, Digit(), ConsumeTo(sCharCodeDec));
    AddRule(sCharCode, u"$", ConsumeTo(sCharCodeHexStart));
    // "#" followed by a double quote opens a multi-line literal instead of a character code.
    AddRule(sCharCode, u"\"", SeekTo(sMultiLine));
    AddOtherwise(sCharCode, Error(NumberExpectedMsg));

    // Not final before a quote or "#": the literal goes on with the next piece.
    AddRule(sCharCodeDec, Digit(), ConsumeTo(sCharCodeDec));
    AddRule(sCharCodeDec, literalGoesOn, CheckTo(sStart, false, taCharCode));
    // A character code ended by a blank or a symbol is the literal's last piece.
    AddRule(sCharCodeDec, WordEnd(), CheckTo(sStart, true, taCharCode));
    AddOtherwise(sCharCodeDec, Error(InvalidCharMsg));

    // "#$" must be followed by at least one hex digit.
    AddRule(sCharCodeHexStart, Hex(), ConsumeTo(sCharCodeHex));
    AddOtherwise(sCharCodeHexStart, Error(HexDigitExpectedMsg));

    AddRule(sCharCodeHex, Hex(), ConsumeTo(sCharCodeHex));
    AddRule(sCharCodeHex, literalGoesOn, CheckTo(sStart, false, taCharHexCode));
    AddRule(sCharCodeHex, WordEnd(), CheckTo(sStart, true, taCharHexCode));
    AddOtherwise(sCharCodeHex, Error(HexDigitExpectedMsg));

    AddRule(sName, letterOrDigit, ConsumeTo(sName));
    AddRule(sName, WordEnd(), CheckTo(sStart, true, taName));
    AddOtherwise(sName, Error(InvalidCharMsg));

    AddRule(sEscape, Letter(), StartConsumeTo(sEscapedName));
    AddOtherwise(sEscape, Error(InvalidCharMsg));

    AddRule(sEscapedName, letterOrDigit, ConsumeTo(sEscapedName));
    AddRule(sEscapedName, WordEnd(), CheckTo(sStart, true, taNameEscaped));
    AddOtherwise(sEscapedName, Error(InvalidCharMsg));

    AddRule(sInteger, Digit(), ConsumeTo(sInteger));
    AddRule(sInteger, u".", ConsumeTo(sIntegerDot));
    // An exponent may follow the digits directly, so "1e5" reaches taFloat without a fraction.
    AddRule(sInteger, u"Ee", ConsumeTo(sExponent));
    AddRule(sInteger, WordEnd(), CheckTo(sStart, true, taInteger));
    AddOtherwise(sInteger, Error(NumberPointExponentMsg));

    // "1..5": the number ends before the second dot, which starts the "..".
    AddRule(sIntegerDot, u".", CheckTo(sDot, true, taInteger));
    // At least one digit must follow the point: "1.x" and "1. " both fail with "Number expected".
    AddRule(sIntegerDot, Digit(), ConsumeTo(sFraction));
    AddOtherwise(sIntegerDot, Error(NumberExpectedMsg));

    AddRule(sFraction, Digit(), ConsumeTo(sFraction));
    AddRule(sFraction, u"Ee", ConsumeTo(sExponent));
    AddRule(sFraction, WordEnd(), CheckTo(sStart, true, taFloat));
    AddOtherwise(sFraction, Error(NumberExponentMsg));

    // The sign is optional, but "1e" followed by a blank fails with "Number or minus expected".
    AddRule(sExponent, u"+-", ConsumeTo(sExponentSign));
    AddRule(sExponent, Digit(), ConsumeTo(sExponentDigits));
    AddOtherwise(sExponent, Error(NumberMinusMsg));

    AddRule(sExponentSign, Digit(), ConsumeTo(sExponentDigits));
    AddOtherwise(sExponentSign, Error(NumberExpectedMsg));

    AddRule(sExponentDigits, Digit(), ConsumeTo(sExponentDigits));
    AddRule(sExponentDigits, WordEnd(), CheckTo(sStart, true, taFloat));
    AddOtherwise(sExponentDigits, Error(NumberExpectedMsg));

    AddRule(sDollar, Hex(), ConsumeTo(sHexInteger));
    AddRule(sDollar, u"(", CheckTo(sStart, true, taName));
    AddOtherwise(sDollar, Error(HexDigitExpectedMsg));

    AddRule(sHexInteger, Hex(), ConsumeTo(sHexInteger));
    AddRule(sHexInteger, WordEnd(), CheckTo(sStart, true, taHexInteger));
    AddOtherwise(sHexInteger, Error(HexDigitExpectedMsg));

    // The closing quote is skipped. If another quote follows, that one is kept, so 'it''s' reads
    // as it's.
    AddRule(sQuoted, u"'", SeekTo(sQuotedQuote));
    // A '...' literal must close on its own line.
    AddRule(sQuoted, u"\n\r", Error(StringEndOfLineMsg));
    AddOtherwise(sQuoted, ConsumeTo(sQuoted));

    AddRule(sQuotedQuote, u"'", ConsumeTo(sQuoted));
    // After the closing quote, "#" continues the literal with a character code, so the string
    // piece is not final.
    AddRule(sQuotedQuote, u"#", CheckTo(sStart, false, taString));
    AddRule(sQuotedQuote, WordEnd(), CheckTo(sStart, true, taString));
    // Text glued to a closed literal, as in 'abc'x, is rejected.
    AddOtherwise(sQuotedQuote, Error(InvalidCharMsg));

    // "..." literals may span lines; only the end of the text stops them.
    AddRule(sDQuoted, u"\"", SeekTo(sDQuotedQuote));
    AddOtherwise(sDQuoted, ConsumeTo(sDQuoted));
    AddEndOfText(sDQuoted, Error(StringEndOfFileMsg));

    // A doubled double quote keeps one double quote in the text.
    AddRule(sDQuotedQuote, u"\"", ConsumeTo(sDQuoted));
    AddRule(sDQuotedQuote, u"#", CheckTo(sStart, false, taString));
    AddRule(sDQuotedQuote, WordEnd(), CheckTo(sStart, true, taString));
    AddOtherwise(sDQuotedQuote, Error(InvalidCharMsg));

    AddRule(sMultiLine, u"\"", SeekTo(sMultiLineQuote));
    AddOtherwise(sMultiLine, ConsumeTo(sMultiLine));
    AddEndOfText(sMultiLine, Error(StringEndOfFileMsg));

    AddRule(sMultiLineQuote, u"\"", ConsumeTo(sMultiLine));
    // Pieces opened by #" are labelled as multi-line strings, unlike plain "..." literals, which
    // are labelled as strings.
    AddRule(sMultiLineQuote, u"#", CheckTo(sStart, false, taMultiLineString));
    AddRule(sMultiLineQuote, WordEnd(), CheckTo(sStart, true, taMultiLineString));
    AddOtherwise(sMultiLineQuote, Error(InvalidCharMsg));

    AddRule(sOperator, u"=", ConsumeTo(sStart, true, taName));
    // Without a following "=", the single character is finished and the next one is read again:
    // ":x" yields ":" and then x.
    AddRule(sOperator, OpEnd(), CheckTo(sStart, true, taName));
    AddOtherwise(sOperator, Error(EqualExpectedMsg));

    // Accepts ">=" and ">>".
    AddRule(sGreater, u"=>", ConsumeTo(sStart, true, taName));
    AddRule(sGreater, OpEnd(), CheckTo(sStart, true, taName));
    AddOtherwise(sGreater, Error(EqualExpectedMsg));

    // Accepts "<=", "<>" and "<<".
    AddRule(sLess, u"=><", ConsumeTo(sStart, true, taName));
    AddRule(sLess, OpEnd(), CheckTo(sStart, true, taName));
    AddOtherwise(sLess, Error(GreaterOrEqualMsg));

    AddRule(sDot, u".", ConsumeTo(sStart, true, taDotDot));
    // A single dot, as in "a.b", is finished alone and the next character is read again.
    AddOtherwise(sDot, CheckTo(sStart, true, taName));

    // A block comment still open at the end of the text would hide
    // everything after its opening without a word; say where it began.
    for (TState* comment :
         {sBrace, sBraceBody, sParenComment, sParenCommentStar, sSlashComment, sSlashCommentStar})
        AddEndOfText(comment, ErrorAtStartTransition(std::u16string(CommentEndOfFileMsg)));

    // Called only after every rule and end-of-text action is in place.
    FinishStates();
    // Every token type except the name-like ones is marked reserved.
    SetReservedTokens(ReservedSet());
}

const TPascalTokenizerStateRules& TPascalTokenizerStateRules::Shared()
{
    // Building the table costs more than tokenizing a small page, and pages
    // are compiled on several threads at once: a function-local static is
    // built exactly once, and every thread sees it complete.
    static const TPascalTokenizerStateRules rules;
    return rules;
}
