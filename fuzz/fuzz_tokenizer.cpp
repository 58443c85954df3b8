// The tokenizer over a whole script file: every token until the end, once
// strict (a lexical error ends the reading, as it ends a compilation) and
// once tolerant (as in a skipped conditional part, where anything goes).
#include <memory>

#include "FuzzFileText.h"
#include "tvsErrors.h"
#include "tvsPascalTokenizer.h"

namespace {

// Far more than any input of the fuzzer's sizes holds; a tokenizer that
// stops advancing shows up as a hang instead of running on for ever.
constexpr int MaxTokens = 1 << 20;

void ReadAll(const TSourceFile& file, bool tolerant)
{
    TtvsCompileMessageList msgs;
    std::unique_ptr<TTokenizer> tok = TPascalTokenizerStateRules::Shared().CreateTokenizer(msgs);
    tok->SetTolerant(tolerant);
    tok->BeginSource(&file);
    try {
        for (int i = 0; i < MaxTokens && tok->HasToken(); ++i) {
            (void)TokenDebugText(tok->CurrentToken());
            tok->Discard();
        }
    } catch (const Exception&) {
        // A lexical error: listed, and the reading aborted.
    }
    for (int i = 0; i < msgs.Count(); ++i)
        (void)msgs.GetMsg(i).FormattedText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TSourceFile file(MainModuleName, FuzzFileText(data, size));
    ReadAll(file, false);
    ReadAll(file, true);
    return 0;
}
