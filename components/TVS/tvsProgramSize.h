// What a compiled program costs in memory, estimated from what it holds:
// its nodes, its constant texts, its symbols and the source it keeps. Hosts
// that keep programs (the page cache) bound them by this figure.
#pragma once

#include <cstddef>

class TtvsMainProgram;

// Per item of each kind, measured on this engine's builds: an average node
// with its own allocations (argument lists, data arrays), a unified
// constant with its list entry, a symbol with its name, and a fixed part for
// the tables and lists every program has.
inline constexpr size_t ProgramBaseBytes = 1024;
inline constexpr size_t BytesPerNode = 72;
inline constexpr size_t BytesPerSharedConstant = 96;
inline constexpr size_t BytesPerSymbol = 128;

// Bytes the program keeps alive, to within a factor of about two: the
// statement trees of the main body and of every routine body, each shared
// constant once, string constants and source texts by their length.
size_t EstimateProgramBytes(const TtvsMainProgram& prog);
