// The fuzzer's bytes as a page or script file is read: byte-order mark or
// UTF-8 or Latin-1, lines joined with CR LF.
#pragma once

#include <string>

#include "FuzzSupport.h"
#include "tvsFileSystem.h"

inline std::u16string FuzzFileText(const uint8_t* data, size_t size)
{
    return JoinLinesWithCRLF(DecodeText(FuzzBytes(data, size)));
}
