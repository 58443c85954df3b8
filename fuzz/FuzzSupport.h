// The fuzzer's bytes as the text types the program reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline std::string_view FuzzBytes(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}
