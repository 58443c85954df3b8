/*
 * Turns diagnostics into display text and keeps the lists that collect them. A message's formatted
 * text is its own text plus a position suffix, wrapped by its kind's format, so a hint reads
 * "Hint: text [line: 3]". A message list keeps every message in order in FMessages and owns the
 * ones it created in FOwned. Hints and warnings are dropped by the list's switches, while errors
 * also set HasErrors. The optimization list hands its messages to the compile list it targets and
 * keeps only unowned pointers to them.
 */
#include "tvsErrors.h"

#include <charconv>

namespace {

constexpr std::u16string_view HintFormat = u"Hint: %s";
constexpr std::u16string_view WarningFormat = u"Warning: %s";
constexpr std::u16string_view CompileErrorFormat = u"Compile Error: %s";
constexpr std::u16string_view SyntaxErrorFormat = u"Syntax Error: %s";

} // namespace

std::u16string IntegerText(int64_t value)
{
    // Enough for the longest int64 text, "-9223372036854775808", which is 20 characters.
    char buffer[24];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes ASCII only, so widening each char into the UTF-16 string keeps the digits.
    return std::u16string(buffer, res.ptr);
}

std::u16string PositionText(const TScriptPos& pos)
{
    if (pos.SourceFile == nullptr)
        return {};
    std::u16string parts;
    const auto addPart = [&parts](std::u16string part) {
        if (!parts.empty())
            parts += u", ";
        parts += part;
    };
    if (pos.Line != 0)
        addPart(u"line: " + IntegerText(pos.Line));
    if (pos.Col != 0)
        addPart(u"column: " + IntegerText(pos.Col));
    // The main script's name is left out, so a message in the main text shows only line and
    // column.
    if (pos.SourceFile->Name() != MainModuleName)
        addPart(u"file: " + pos.SourceFile->Name());
    // A zero line and column in the main file give no brackets at all.
    if (parts.empty())
        return {};
    return u" [" + parts + u"]";
}

// ---------------------------------------------------------------------------

std::u16string TScriptMessage::FormattedText() const
{
    return Text() + PositionText(FScriptPos);
}

std::u16string THintMessage::FormattedText() const
{
    return FormatText(HintFormat, {TScriptMessage::FormattedText()});
}

std::u16string TWarningMessage::FormattedText() const
{
    return FormatText(WarningFormat, {TScriptMessage::FormattedText()});
}

std::u16string TCompilerErrorMessage::FormattedText() const
{
    return FormatText(CompileErrorFormat, {TScriptMessage::FormattedText()});
}

std::u16string TSyntaxErrorMessage::FormattedText() const
{
    return FormatText(SyntaxErrorFormat, {TScriptMessage::FormattedText()});
}

// ---------------------------------------------------------------------------

void TtvsMessageList::AddMessage(std::unique_ptr<TtvsMessage> msg)
{
    // The owner is set before the message is stored, so MsgList answers this list from the start.
    msg->FMsgList = this;
    // The raw pointer is taken before the move, because msg is empty after it.
    FMessages.push_back(msg.get());
    FOwned.push_back(std::move(msg));
}

void TtvsMessageList::AddHint(const TScriptPos& pos, std::u16string text, TtvsHintsLevel level)
{
    // The hlDisabled check is needed because a hint passed with level hlDisabled is never greater
    // than any setting. A strict hint (2) is listed only when the list is set to hlStrict (2).
    if (FHintsLevel == TtvsHintsLevel::hlDisabled || FHintsLevel < level)
        return;
    AddMessage(std::make_unique<THintMessage>(pos, std::move(text)));
}

void TtvsMessageList::AddHint(const TScriptPos& pos, std::u16string_view format,
                              std::initializer_list<TFormatArg> args, TtvsHintsLevel level)
{
    AddHint(pos, FormatText(format, args), level);
}

void TtvsMessageList::AddWarning(const TScriptPos& pos, std::u16string text)
{
    if (FWarningsDisabled)
        return;
    AddMessage(std::make_unique<TWarningMessage>(pos, std::move(text)));
}

void TtvsMessageList::AddWarning(const TScriptPos& pos, std::u16string_view format,
                                 std::initializer_list<TFormatArg> args)
{
    AddWarning(pos, FormatText(format, args));
}

void TtvsMessageList::AddError(std::unique_ptr<TErrorMessage> msg)
{
    // AddMessage is virtual, so an optimization list already has HasErrors set when its override
    // runs.
    FHasErrors = true;
    AddMessage(std::move(msg));
}

void TtvsMessageList::AddSyntaxError(const TScriptPos& pos, std::u16string text)
{
    AddError<TSyntaxErrorMessage>(pos, std::move(text));
}

void TtvsMessageList::AddSyntaxError(const TScriptPos& pos, std::u16string_view format,
                                     std::initializer_list<TFormatArg> args)
{
    AddSyntaxError(pos, FormatText(format, args));
}

void TtvsMessageList::AddCompilerError(const TScriptPos& pos, std::u16string text)
{
    AddError<TCompilerErrorMessage>(pos, std::move(text));
}

void TtvsMessageList::AddCompilerError(const TScriptPos& pos, std::u16string_view format,
                                       std::initializer_list<TFormatArg> args)
{
    AddCompilerError(pos, FormatText(format, args));
}

void TtvsMessageList::AbortWithSyntaxError(const TScriptPos& pos, std::u16string text)
{
    AbortWithError<TSyntaxErrorMessage>(pos, std::move(text));
}

void TtvsMessageList::AbortWithSyntaxError(const TScriptPos& pos, std::u16string_view format,
                                           std::initializer_list<TFormatArg> args)
{
    AbortWithSyntaxError(pos, FormatText(format, args));
}

void TtvsMessageList::Clear()
{
    FMessages.clear();
    FOwned.clear();
    FHasErrors = false;
}

std::u16string TtvsMessageList::AsInfo() const
{
    std::u16string info;
    for (const TtvsMessage* msg : FMessages) {
        info += msg->FormattedText();
        // Every line ends in CR LF, the last one too.
        info += u"\r\n";
    }
    return info;
}

// ---------------------------------------------------------------------------

void TtvsOptimizationMessageList::SetCompileMsgs(TtvsMessageList* target)
{
    // Recorded pointers belong to the old target's messages, so they are dropped only when the
    // target changes.
    if (target != FTarget)
        Clear();
    FTarget = target;
}

void TtvsOptimizationMessageList::AddMessage(std::unique_ptr<TtvsMessage> msg)
{
    // Without a target, the list owns the message like any run-time list.
    if (FTarget == nullptr) {
        TtvsRuntimeMessageList::AddMessage(std::move(msg));
        return;
    }
    TtvsMessage* raw = msg.get();
    // Tested before the move hands ownership to the target.
    const bool isError = dynamic_cast<const TErrorMessage*>(raw) != nullptr;
    FTarget->AddMessage(std::move(msg));
    RecordForeign(raw);
    // Covers both an error message and any message added after an error came through AddError.
    if (isError || HasErrors())
        FTarget->SetHasErrors(true);
}
