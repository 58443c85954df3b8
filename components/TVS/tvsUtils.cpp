/*
 * Compares identifiers without regard to case, interns strings, collects written bytes in a chain
 * of memory blocks, keeps sorted string lists and turns Variants into var-rec records. The
 * comparison folds code units only where they differ, and the text list and prefix test build on
 * it. Interning spreads names over 128 sorted lists, each guarded by its own lock. The write-only
 * stream appends into fixed-size blocks and gives a large write a block of its own; its content
 * can be taken back only as a whole, through StoreData, ToString or ToU16String.
 */
#include "tvsUtils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "tvsXPlatform.h"

namespace {

// Folds one code unit for identifier comparison: ASCII letters to upper
// case, everything else by simple case folding, and a fold that lands in
// ASCII (the Kelvin sign to "k") upper-cased too, so every spelling of one
// letter compares equal.
inline char16_t FoldForCompare(char16_t c)
{
    // ASCII needs no table lookup: only a-z change, by subtracting 32.
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    const char16_t folded = SimpleFoldCase(c);
    // A fold can land on an ASCII lower-case letter, so the result is upper-cased once more to
    // meet the ASCII path.
    return (folded >= u'a' && folded <= u'z') ? static_cast<char16_t>(folded - 32) : folded;
}

constexpr char16_t AssertionFailureMessage[] = u"Assertion failure (tvsUtils)";

} // namespace

// ---------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------

int FastCompareText(std::u16string_view a, std::u16string_view b) noexcept
{
    // Equal code units skip folding. The result is the difference of the folded units, so only its
    // sign counts: "abc" against "ABD" folds c to 67 and D to 68 and gives -1.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t ca = a[i];
        const char16_t cb = b[i];
        if (ca == cb)
            continue;
        const char16_t fa = FoldForCompare(ca);
        const char16_t fb = FoldForCompare(cb);
        if (fa != fb)
            return static_cast<int>(fa) - static_cast<int>(fb);
    }
    // A shared prefix puts the shorter text first: "ab" before "ABC".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool FastSameText(std::u16string_view a, std::u16string_view b) noexcept
{
    // Folding maps one unit to one unit, so texts of different lengths never match and the length
    // test settles them without a scan.
    return a.size() == b.size() && FastCompareText(a, b) == 0;
}

bool FastStartsWithText(std::u16string_view s, std::u16string_view prefix) noexcept
{
    // An empty prefix never matches, even at the start of an empty text.
    return !prefix.empty() && s.size() >= prefix.size()
           && FastCompareText(s.substr(0, prefix.size()), prefix) == 0;
}

namespace {

// The interning table: 128 lists by the low bits of the first character,
// so threads interning different names rarely meet on one lock.
std::array<TUnifierStringList, 128>& UnifierLists()
{
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static std::array<TUnifierStringList, 128> lists;
    return lists;
}

} // namespace

UnicodeString UnifyString(std::u16string_view text)
{
    // The list is picked by the raw first unit, so "Begin" goes to list 66 and "begin" to list 98.
    if (text.empty())
        return {};
    return UnifierLists()[text[0] & 127].Unify(text);
}

// ---------------------------------------------------------------------------
// TWriteOnlyBlockStream
// ---------------------------------------------------------------------------

TWriteOnlyBlockStream::TBlock* TWriteOnlyBlockStream::TBlock::Allocate(int32_t capacity)
{
    // The header and the data share one malloc'd allocation, with the data placed after the
    // header; std::free releases it.
    void* memory = std::malloc(sizeof(TBlock) + static_cast<size_t>(capacity));
    if (!memory)
        throw std::bad_alloc();
    return new (memory) TBlock{nullptr, capacity, 0};
}

TWriteOnlyBlockStream::TWriteOnlyBlockStream()
{
    // The stream always holds at least one block. FCurrentLink points at the pointer that holds
    // the current block, which lets Write put another block in its place.
    FFirstBlock = FCurrentBlock = TBlock::Allocate(BlockDataSize);
    FCurrentLink = &FFirstBlock;
}

TWriteOnlyBlockStream::~TWriteOnlyBlockStream()
{
    for (TBlock* block = FFirstBlock; block;) {
        TBlock* next = block->Next;
        std::free(block);
        block = next;
    }
}

void TWriteOnlyBlockStream::Clear()
{
    // The new block is allocated before the old chain is freed, so a failed allocation leaves the
    // stream as it was.
    TBlock* fresh = TBlock::Allocate(BlockDataSize);
    for (TBlock* block = FFirstBlock; block;) {
        TBlock* next = block->Next;
        std::free(block);
        block = next;
    }
    FFirstBlock = FCurrentBlock = fresh;
    FCurrentLink = &FFirstBlock;
    FTotalSize = 0;
}

TWriteOnlyBlockStream::TBlock* TWriteOnlyBlockStream::NewRegularBlock()
{
    TBlock* block = TBlock::Allocate(BlockDataSize);
    FCurrentBlock->Next = block;
    // The link now points at the previous block's Next, the pointer that holds the new current
    // block.
    FCurrentLink = &FCurrentBlock->Next;
    FCurrentBlock = block;
    return block;
}

int32_t TWriteOnlyBlockStream::Write(const void* buffer, int32_t count)
{
    // A count of zero or less writes nothing and is returned as given.
    if (count <= 0)
        return count;
    const auto* source = static_cast<const unsigned char*>(buffer);
    int32_t remaining = count;
    const int32_t free = BlockDataSize - FCurrentBlock->Used;
    if (remaining <= free) {
        std::memcpy(FCurrentBlock->Data() + FCurrentBlock->Used, source,
                    static_cast<size_t>(remaining));
        FCurrentBlock->Used += remaining;
        FTotalSize += count;
        return count;
    }
    // A partly filled block is topped up first. With 10 bytes free, a 30-byte write puts 10 bytes
    // here and, unless 20 exceeds DedicatedThreshold, the other 20 at the start of a new block. An
    // empty current block is used as it is.
    if (FCurrentBlock->Used > 0) {
        std::memcpy(FCurrentBlock->Data() + FCurrentBlock->Used, source, static_cast<size_t>(free));
        FCurrentBlock->Used = BlockDataSize;
        source += free;
        remaining -= free;
        NewRegularBlock();
    }
    if (remaining > DedicatedThreshold) {
        // Both blocks are allocated before anything is linked, so a failed
        // allocation leaves the chain as it was.
        TBlock* dedicated = TBlock::Allocate(remaining);
        TBlock* regular = nullptr;
        try {
            regular = TBlock::Allocate(BlockDataSize);
        } catch (...) {
            std::free(dedicated);
            throw;
        }
        std::memcpy(dedicated->Data(), source, static_cast<size_t>(remaining));
        dedicated->Used = remaining;
        // The dedicated block takes the place of the empty current block,
        // so no empty block is left inside the chain.
        std::free(FCurrentBlock);
        *FCurrentLink = dedicated;
        // A fresh regular block follows the dedicated one, and the link moves to its Next so a
        // later dedicated block can replace it.
        dedicated->Next = regular;
        FCurrentLink = &dedicated->Next;
        FCurrentBlock = regular;
    } else {
        std::memcpy(FCurrentBlock->Data(), source, static_cast<size_t>(remaining));
        FCurrentBlock->Used = remaining;
    }
    // The total counts every byte written by this call, including the part that went into the
    // earlier block.
    FTotalSize += count;
    return count;
}

void TWriteOnlyBlockStream::WriteString(std::u16string_view s)
{
    if (s.empty())
        return;
    // Texts over 1 GB are written in pieces: a block counts its bytes in 32 bits.
    constexpr size_t MaxChunk = 512u * 1024u * 1024u;
    while (!s.empty()) {
        // Chunks of 512M code units are 1 GiB, which still fits the signed 32-bit count passed to
        // Write.
        const size_t chunk = std::min(s.size(), MaxChunk);
        Write(s.data(), static_cast<int32_t>(chunk * sizeof(char16_t)));
        s.remove_prefix(chunk);
    }
}

void TWriteOnlyBlockStream::WriteChar(char16_t c)
{
    // The code unit is stored as its two bytes in the machine's own byte order.
    Write(&c, sizeof(c));
}

void TWriteOnlyBlockStream::WriteSubString(std::u16string_view s, int64_t start)
{
    // The length is clipped below, so passing the whole size means "up to the end".
    WriteSubString(s, start, static_cast<int64_t>(s.size()));
}

void TWriteOnlyBlockStream::WriteSubString(std::u16string_view s, int64_t start, int64_t length)
{
    // Start is 1-based, and anything below 1 is an assertion failure.
    if (start < 1)
        throw EAssertionFailed(AssertionFailureMessage);
    const auto size = static_cast<int64_t>(s.size());
    // A length of zero or less, or a start past the end, writes nothing.
    if (length <= 0 || start > size)
        return;
    // For "hello", start 2 and length 10 give last = min(11, 5) = 5, so "ello" is written.
    const int64_t last = std::min(start - 1 + length, size); // exclusive end, 0-based
    WriteString(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(last - (start - 1))));
}

int64_t TWriteOnlyBlockStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Only the position query Seek(0, soCurrent) is answered, with the total size, since writing
    // always happens at the end.
    if (offset == 0 && origin == TSeekOrigin::soCurrent)
        return FTotalSize;
    throw EStreamError(StreamNotAllowedMessage);
}

int32_t TWriteOnlyBlockStream::Read(void*, int32_t)
{
    throw EStreamError(StreamNotAllowedMessage);
}

void TWriteOnlyBlockStream::StoreData(void* destination) const
{
    // The destination must hold FTotalSize bytes. Blocks are copied in chain order, and empty ones
    // are skipped.
    auto* target = static_cast<unsigned char*>(destination);
    for (const TBlock* block = FFirstBlock; block; block = block->Next) {
        if (block->Used > 0)
            std::memcpy(target, block->Data(), static_cast<size_t>(block->Used));
        target += block->Used;
    }
}

UnicodeString TWriteOnlyBlockStream::ToString() const
{
    if (FTotalSize == 0)
        return {};
    // An odd byte count cannot be whole UTF-16 code units.
    if (FTotalSize % 2 != 0)
        throw EAssertionFailed(AssertionFailureMessage);
    UnicodeString result = UnicodeString::OfLength(static_cast<size_t>(FTotalSize / 2));
    StoreData(result.Data());
    return result;
}

std::u16string TWriteOnlyBlockStream::ToU16String() const
{
    if (FTotalSize % 2 != 0)
        throw EAssertionFailed(AssertionFailureMessage);
    std::u16string result(static_cast<size_t>(FTotalSize / 2), u'\0');
    StoreData(result.data());
    return result;
}

std::vector<TWriteOnlyBlockStream::TBlockInfo> TWriteOnlyBlockStream::Blocks() const
{
    std::vector<TBlockInfo> result;
    // Reports the capacity and fill of each block in chain order.
    for (const TBlock* block = FFirstBlock; block; block = block->Next)
        result.push_back({block->Capacity, block->Used});
    return result;
}

// ---------------------------------------------------------------------------
// Fast-compare string lists
// ---------------------------------------------------------------------------

int TFastCompareStringList::CompareStrings(std::u16string_view a, std::u16string_view b) const
{
    const int c = a.compare(b);
    // The ordinal result is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TFastCompareTextList::CompareStrings(std::u16string_view a, std::u16string_view b) const
{
    return FastCompareText(a, b);
}

void TFastCompareStringList::SetSorted(bool sorted)
{
    // Sorting happens only when the flag is switched on. The sort is stable, so equal strings keep
    // their relative order.
    if (sorted && !FSorted)
        std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& a, const TItem& b) {
            return CompareStrings(a.String, b.String) < 0;
        });
    FSorted = sorted;
}

int32_t TFastCompareStringList::AddObject(const UnicodeString& s, void* object)
{
    int32_t index = Count();
    // An unsorted list always appends. A sorted one inserts at the point Find returns, which keeps
    // the order. Under any duplicate mode other than ignore or error, an equal string goes in
    // before the first existing match.
    if (FSorted && Find(s, index)) {
        if (FDuplicates == TDuplicates::dupIgnore)
            return index;
        if (FDuplicates == TDuplicates::dupError)
            throw EStringListError(DuplicateStringMessage);
    }
    FItems.insert(FItems.begin() + index, TItem{s, object});
    return index;
}

bool TFastCompareStringList::Find(std::u16string_view s, int32_t& index) const
{
    int32_t lo = 0;
    int32_t hi = Count() - 1;
    bool found = false;
    // A lower-bound search keeps going left after a match, so the index is the first equal item or
    // the insertion point. Searching "b" in [a,b,b,c] ends with lo = 1.
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int cmp = CompareStrings(FItems[static_cast<size_t>(mid)].String, s);
        if (cmp < 0)
            lo = mid + 1;
        else {
            hi = mid - 1;
            if (cmp == 0)
                found = true;
        }
    }
    index = lo;
    return found;
}

int32_t TFastCompareStringList::IndexOf(std::u16string_view s) const
{
    if (FSorted) {
        int32_t index;
        // Binary search is only valid while the list stays sorted; an unsorted list is scanned in
        // order.
        return Find(s, index) ? index : -1;
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[static_cast<size_t>(i)].String, s) == 0)
            return i;
    return -1;
}

void TFastCompareStringList::CheckIndex(int32_t index) const
{
    // Every index accessor throws EStringListError for an index outside 0..Count-1.
    if (index < 0 || index >= Count())
        throw EStringListError(ListIndexOutOfBoundsMessage);
}

void TFastCompareStringList::Delete(int32_t index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

const UnicodeString& TFastCompareStringList::Strings(int32_t index) const
{
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].String;
}

void* TFastCompareStringList::Objects(int32_t index) const
{
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)].Object;
}

void TFastCompareStringList::SetObject(int32_t index, void* object)
{
    CheckIndex(index);
    FItems[static_cast<size_t>(index)].Object = object;
}

TUnifierStringList::TUnifierStringList()
{
    // A sorted list that ignores duplicates makes Add return an existing match's index.
    SetSorted(true);
    SetDuplicates(TDuplicates::dupIgnore);
}

UnicodeString TUnifierStringList::Unify(std::u16string_view text)
{
    // Holding the lock over both Find and Add stops two threads from adding the same text twice.
    // Every caller gets back the string stored first.
    std::lock_guard<std::mutex> guard(FLock);
    int32_t index;
    if (!Find(text, index))
        index = Add(UnicodeString(text));
    return Strings(index);
}

// ---------------------------------------------------------------------------
// TVarRecArrayContainer
// ---------------------------------------------------------------------------

TVarRecArrayContainer::TVarRecArrayContainer(std::span<const Variant> values)
{
    // One record is made per value.
    FVarRecArray.reserve(values.size());
    for (const Variant& value : values)
        Add(value);
}

void TVarRecArrayContainer::Add(const Variant& value)
{
    TVarRec rec;
    switch (value.Type()) {
    case varBoolean:
        rec.VType = TVarRecKind::vtBoolean;
        rec.VBoolean = value.VBoolean();
        break;
    case varInt64:
        rec.VType = TVarRecKind::vtInt64;
        rec.VInt64 = value.VInt64();
        break;
    case varDouble:
        rec.VType = TVarRecKind::vtExtended;
        rec.VExtended = value.VDouble();
        break;
    case varUString:
        rec.VType = TVarRecKind::vtUnicodeString;
        rec.VUnicodeString = value.VString();
        break;
    // Any Variant type other than these four becomes a vtPointer record, and no value field is
    // set.
    default:
        rec.VType = TVarRecKind::vtPointer;
        break;
    }
    FVarRecArray.push_back(std::move(rec));
}
