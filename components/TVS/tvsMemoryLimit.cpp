#include "tvsMemoryLimit.h"

#include "tvsFormat.h"

void TtvsMemoryMeter::RaiseLimitReached()
{
    FLimitReached = true;
    // A limit below one MiB (tests use them) still says what it was.
    const int64_t limit = Limit();
    const int64_t mib = limit >= BytesPerMiB ? limit / BytesPerMiB : 1;
    throw EScriptMemoryLimit(FormatText(OutOfMemoryLimitMsg, {mib}));
}
