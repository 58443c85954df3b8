/*
 * Reads text files into UTF-16 strings with every line ended by CR LF, and encodes UTF-16 file
 * names back to UTF-8 for the operating system. Bytes come either from ReadFileBytes or from a
 * stream a file system object opens; DecodeText then chooses the encoding from a byte-order mark,
 * and JoinLinesWithCRLF normalises the breaks. TUTF8Encoder turns names into UTF-8, writing U+FFFD
 * for any unpaired surrogate. The OS file system accepts any name, while the confined one accepts
 * a name only when its resolved location lies strictly below a root resolved once and cached.
 * LoadSourceFromPaths tries a relative name without ".." parts in each folder in turn and loads
 * the first one that exists.
 */
#include "tvsFileSystem.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Each format's first %s receives the file name and its second the system's reason text;
// FileErrorText relies on this order.
constexpr char16_t OpenErrorFormat[] = u"Cannot open file \"%s\". %s";
constexpr char16_t ReadErrorFormat[] = u"Cannot read file \"%s\". %s";
constexpr char16_t CreateErrorFormat[] = u"Cannot create file \"%s\". %s";
constexpr char16_t AssertionFailureText[] = u"Assertion failure";

constexpr char16_t ReplacementChar = 0xFFFD;

void AppendCodePoint(std::u16string& out, uint32_t cp)
{
    // Code points below U+10000 fit in one unit; larger ones become a surrogate pair, e.g. U+1F600
    // gives 0xF600, then 0xD800+0x3D=0xD83D and 0xDC00+0x200=0xDE00.
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// One UTF-8 sequence starting at bytes[i]. When it is broken, len covers the
// longest start of a valid sequence (at least one byte), so one bad sequence
// gives one replacement character, as browsers do.
struct TUTF8Step {
    // Decoded code point; only meaningful when ok is true.
    uint32_t cp;
    size_t len;
    bool ok;
};

TUTF8Step DecodeUTF8At(std::string_view bytes, size_t i)
{
    // Callers guarantee i < bytes.size(), so this read is in range.
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80)
        return {b0, 1, true};
    size_t need = 0;
    uint32_t cp = 0;
    // The bounds of the second byte exclude overlong forms, surrogates and
    // code points above U+10FFFF, which strict UTF-8 forbids.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // 0xC0 and 0xC1 fall through to the error branch because they could only start overlong
    // two-byte forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        // E0 needs a second byte of at least A0 to avoid overlong three-byte forms, and ED at most
        // 9F so that U+D800..U+DFFF are never produced.
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        // F0 needs at least 90 to avoid overlong forms, and F4 at most 8F so the result stays at
        // or below U+10FFFF.
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return {0, 1, false};
    }
    size_t len = 1;
    for (size_t k = 0; k < need; ++k) {
        // A truncated sequence at the end reports only the bytes seen so far, so the caller
        // resumes right after them.
        if (i + len >= bytes.size())
            return {0, len, false};
        const auto b = static_cast<unsigned char>(bytes[i + len]);
        // On a bad continuation byte len stops before it: for E2 28 A1 the step is one byte long,
        // and decoding restarts at 28.
        if (b < lo || b > hi)
            return {0, len, false};
        // Only the second byte has the narrowed range; every later continuation byte accepts
        // 80..BF.
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3Fu);
        ++len;
    }
    return {cp, len, true};
}

std::optional<std::u16string> DecodeStrictUTF8(std::string_view bytes)
{
    std::u16string out;
    // Each byte yields at most one UTF-16 unit, so the byte count is enough capacity.
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const TUTF8Step step = DecodeUTF8At(bytes, i);
        // One bad sequence rejects the whole input, so the caller can fall back to another
        // encoding for all of it.
        if (!step.ok)
            return std::nullopt;
        AppendCodePoint(out, step.cp);
        i += step.len;
    }
    return out;
}

std::u16string DecodeLenientUTF8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const TUTF8Step step = DecodeUTF8At(bytes, i);
        if (step.ok)
            AppendCodePoint(out, step.cp);
        else
            out += ReplacementChar;
        i += step.len;
    }
    return out;
}

std::u16string DecodeLatin1(std::string_view bytes)
{
    std::u16string out;
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<unsigned char>(bytes[i]);
    return out;
}

std::u16string DecodeUTF8OrLatin1(std::string_view bytes)
{
    // Only bytes that are valid UTF-8 in full are read as UTF-8; text with any bad sequence is
    // read as Latin-1, which accepts any byte.
    if (auto text = DecodeStrictUTF8(bytes))
        return std::move(*text);
    return DecodeLatin1(bytes);
}

// Surrogates are copied as they come: UTF-16 text in memory may hold them
// unpaired, and the script sees exactly what the file holds.
std::u16string DecodeUTF16(std::string_view bytes, bool bigEndian)
{
    std::u16string out;
    out.reserve(bytes.size() / 2 + 1);
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        // Pairs are read two bytes at a time, high byte first for big-endian and low byte first
        // for little-endian.
        out += bigEndian ? static_cast<char16_t>((first << 8) | second)
                         : static_cast<char16_t>((second << 8) | first);
    }
    // A lone last byte is half a character: show that something was there.
    if (i < bytes.size())
        out += ReplacementChar;
    return out;
}

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    // substr clamps to the input size, so input shorter than the prefix simply compares unequal.
    return bytes.substr(0, prefix.size()) == prefix;
}

// Only two %s are ever filled in here, so a formatter is not worth it.
std::u16string FileErrorText(std::u16string_view format, const std::filesystem::path& fileName,
                             int error)
{
    // The native path and the system message are byte strings, so both are decoded as UTF-8 or
    // else Latin-1.
    const std::u16string name = DecodeUTF8OrLatin1(fileName.native());
    const std::u16string reason = DecodeUTF8OrLatin1(std::generic_category().message(error));
    std::u16string text;
    bool nameDone = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
            // The first placeholder receives the name and every later one the reason.
            text += nameDone ? reason : name;
            nameDone = true;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

// Closes the descriptor on every path out of ReadFileBytes.
class TFileHandle final {
public:
    explicit TFileHandle(int fd) : FFd(fd) {}
    ~TFileHandle()
    {
        // A descriptor below zero means open failed, and there is nothing to close.
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

std::filesystem::path PathOf(const std::u16string& fileName)
{
    // Names travel as UTF-16 inside the program and reach the system as UTF-8 bytes.
    return std::filesystem::path(TextToUTF8(fileName));
}

} // namespace

std::string ReadFileBytes(const std::filesystem::path& fileName)
{
    // Opened without blocking: a named pipe without a writer would otherwise
    // hang the caller in open() for good.
    TFileHandle file(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0)
        throw EFOpenError(FileErrorText(OpenErrorFormat, fileName, errno));
    // fstat runs on the open descriptor, so the type checked is that of the file actually opened.
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw EFOpenError(FileErrorText(OpenErrorFormat, fileName, errno));
    // A folder opens fine on this system but is no text: say so up front.
    if (S_ISDIR(info.st_mode))
        throw EFOpenError(FileErrorText(OpenErrorFormat, fileName, EISDIR));
    // Back to blocking reads, so a pipe that has a writer is read to its end.
    const int flags = ::fcntl(file.Get(), F_GETFL);
    // If the flags cannot be read the descriptor stays non-blocking, and reads continue with those
    // settings.
    if (flags >= 0)
        ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);

    std::string bytes;
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported as a failure.
            if (errno == EINTR)
                continue;
            throw EReadError(FileErrorText(ReadErrorFormat, fileName, errno));
        }
        // A return of zero is end of file, which ends the read loop.
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

std::u16string DecodeText(std::string_view bytes)
{
    // A UTF-8 byte-order mark commits to UTF-8, so broken sequences become U+FFFD instead of
    // switching to Latin-1.
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        return DecodeLenientUTF8(bytes.substr(3));
    if (StartsWith(bytes, "\xFF\xFE"))
        return DecodeUTF16(bytes.substr(2), false);
    if (StartsWith(bytes, "\xFE\xFF"))
        return DecodeUTF16(bytes.substr(2), true);
    // Without a mark the input is tried as strict UTF-8 and read as Latin-1 when that fails.
    return DecodeUTF8OrLatin1(bytes);
}

std::u16string JoinLinesWithCRLF(std::u16string_view text)
{
    std::u16string out;
    // The extra room allows for some CR-only or LF-only breaks that grow to two units.
    out.reserve(text.size() + text.size() / 16 + 2);
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            ++i;
        out.append(text.substr(start, i - start));
        // Every line, the last one included, ends in CR LF; "a\n" gives "a\r\n" with no trailing
        // empty line, and empty input stays empty.
        out += u"\r\n";
        if (i == text.size())
            break;
        // CR LF is one break; LF CR is two.
        i += (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
    }
    return out;
}

std::u16string LoadTextFile(const std::filesystem::path& fileName)
{
    return JoinLinesWithCRLF(DecodeText(ReadFileBytes(fileName)));
}

namespace {

bool IsHighSurrogate(uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

size_t UTF8Bytes(uint32_t codePoint)
{
    // Byte counts of UTF-8 encodings by range: 1 up to U+007F, 2 up to U+07FF, 3 up to U+FFFF and
    // 4 above that.
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

} // namespace

std::string TextToUTF8(std::u16string_view text)
{
    std::string out;
    // UTF8Length counts exactly the bytes the encoder writes, so the string never grows while
    // encoding.
    out.reserve(UTF8Length(text));
    TUTF8Encoder encoder(out);
    encoder.Append(text);
    // Finish is needed so that a high surrogate left at the end is still written out as U+FFFD.
    encoder.Finish();
    return out;
}

size_t UTF8Length(std::u16string_view text)
{
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = text[i];
        if (c < 0x80) {
            ++bytes;
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            // A lone surrogate counts as U+FFFD, which takes three bytes, matching what Put
            // writes.
            bytes += UTF8Bytes(IsHighSurrogate(c) || IsLowSurrogate(c) ? ReplacementChar : c);
        }
    }
    return bytes;
}

void TUTF8Encoder::Append(std::u16string_view text)
{
    size_t i = 0;
    // A high surrogate held over from the previous Append pairs with this text's first unit when
    // that unit is a low surrogate.
    if (FPendingHigh != 0 && !text.empty()) {
        const uint32_t high = std::exchange(FPendingHigh, char16_t{0});
        if (IsLowSurrogate(text[0])) {
            Put(0x10000 + ((high - 0xD800) << 10) + (text[0] - 0xDC00u));
            i = 1;
        } else {
            // When no low surrogate follows, i stays 0, so the first unit is still encoded
            // normally.
            Put(ReplacementChar);
        }
    }
    while (i < text.size()) {
        // Runs of ASCII, by far the most of any page, are copied in one go.
        size_t end = i;
        while (end < text.size() && text[end] < 0x80)
            ++end;
        if (end > i) {
            const size_t at = FOut.size();
            // Resizing once and writing through the pointer copies the whole ASCII run without a
            // per-character append.
            FOut.resize(at + (end - i));
            char* out = FOut.data() + at;
            for (size_t k = i; k < end; ++k)
                *out++ = static_cast<char>(text[k]);
            i = end;
            continue;
        }
        const uint32_t c = text[i++];
        if (IsHighSurrogate(c)) {
            if (i == text.size()) {
                // A high surrogate ending this chunk is kept, since its low half may start the
                // next chunk.
                FPendingHigh = static_cast<char16_t>(c);
            } else if (IsLowSurrogate(text[i])) {
                Put(0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00u));
                ++i;
            } else {
                Put(ReplacementChar);
            }
        } else {
            // A low surrogate reaching here had no high surrogate before it, so it is replaced.
            Put(IsLowSurrogate(c) ? ReplacementChar : c);
        }
    }
}

void TUTF8Encoder::Finish()
{
    if (FPendingHigh != 0) {
        FPendingHigh = 0;
        // Clearing the pending unit first means calling Finish twice writes only one replacement.
        Put(ReplacementChar);
    }
}

void TUTF8Encoder::Put(uint32_t codePoint)
{
    auto put = [this](uint32_t value) { FOut += static_cast<char>(value); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        // U+20AC gives E0|2=E2, then 80|02=82, then 80|2C=AC, that is E2 82 AC.
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

bool TtvsOSFileSystem::FileExists(const std::u16string& fileName)
{
    std::error_code ignored;
    // Errors from the status query are dropped, so any failure reads as a missing file.
    return std::filesystem::is_regular_file(PathOf(ValidateFileName(fileName)), ignored);
}

std::unique_ptr<std::fstream> TtvsOSFileSystem::OpenFileStream(const std::u16string& fileName,
                                                               int mode)
{
    std::ios::openmode how = std::ios::binary;
    const char16_t* errorFormat = OpenErrorFormat;
    switch (mode) {
    case fmOpenRead:
        how |= std::ios::in;
        break;
    case fmCreate:
    case fmCreateNew:
        // Opening for writing empties the file, which is all both modes ask.
        how |= std::ios::in | std::ios::out | std::ios::trunc;
        errorFormat = CreateErrorFormat;
        break;
    default:
        // An unknown mode throws, and the message includes this line's number.
        throw EAssertionFailed(std::u16string(AssertionFailureText) + u" (tvsFileSystem.cpp, line "
                               + DecodeLatin1(std::to_string(__LINE__)) + u")");
    }
    const std::filesystem::path path = PathOf(ValidateFileName(fileName));
    // The stream library opens a folder for reading without complaint.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw EFOpenError(FileErrorText(errorFormat, path, EISDIR));
    // The stream library need not set errno on failure, so it is cleared first and EIO stands in
    // when it stays zero.
    errno = 0;
    auto stream = std::make_unique<std::fstream>(path, how);
    if (!stream->is_open())
        throw EFOpenError(FileErrorText(errorFormat, path, errno != 0 ? errno : EIO));
    return stream;
}

std::u16string TtvsOSFileSystem::ValidateFileName(const std::u16string& fileName)
{
    // The OS file system accepts every name as it is given.
    return fileName;
}

std::u16string LoadTextFile(TtvsBaseFileSystem& fileSystem, const std::u16string& fileName)
{
    const std::unique_ptr<std::fstream> stream =
        fileSystem.OpenFileStream(fileName, TtvsBaseFileSystem::fmOpenRead);
    // The stream is read to its end in binary mode, so the bytes match the file exactly before
    // decoding.
    std::string bytes{std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()};
    // bad() reports a read failure only; reaching the end of the file sets eof and fail, which are
    // expected here.
    if (stream->bad())
        throw EReadError(FileErrorText(ReadErrorFormat, PathOf(fileName), EIO));
    return JoinLinesWithCRLF(DecodeText(bytes));
}

// ---------------------------------------------------------------------------
// Confined file names and the search for script files

namespace {

// The canonical form of a path with every link resolved as far as the path
// exists; a missing tail is appended as written, normalised.
std::filesystem::path RealLocation(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path result = std::filesystem::weakly_canonical(path, ec);
    // On failure an empty path is returned, which the confined checks treat as outside the root.
    if (ec)
        return {};
    return result;
}

std::u16string PathText(const std::filesystem::path& path)
{
    return DecodeUTF8OrLatin1(path.native());
}

} // namespace

const std::u16string& TtvsConfinedFileSystem::Root()
{
    // The root is resolved only once, on first use, and cached in FRoot.
    if (!FRoot) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(PathOf(FGivenRoot), ec);
        std::u16string root = ec ? std::u16string() : PathText(RealLocation(absolute));
        // The trailing slash keeps a sibling such as "/data/rootx" from matching the root
        // "/data/root" by prefix.
        if (!root.empty() && root.back() != u'/')
            root += u'/';
        FRoot = std::move(root);
    }
    return *FRoot;
}

std::u16string TtvsConfinedFileSystem::ValidateFileName(const std::u16string& fileName)
{
    const std::u16string& root = Root();
    // An unresolvable root refuses every name.
    if (root.empty() || fileName.empty())
        return {};
    std::error_code ec;
    // Relative names resolve against the process's current directory.
    const std::filesystem::path absolute = std::filesystem::absolute(PathOf(fileName), ec);
    if (ec)
        return {};
    const std::u16string real = PathText(RealLocation(absolute));
    // The resolved path must lie strictly inside the root; the root itself is refused by the size
    // test, and a link leading outside is refused after resolution.
    if (real.size() <= root.size() || real.compare(0, root.size(), root) != 0)
        return {};
    // On success the name is returned unchanged; on any refusal an empty name is returned.
    return fileName;
}

ItvsFileSystem TtvsConfinedFileSystemLink::AllocateFileSystem()
{
    return MakeRef<TtvsConfinedFileSystem>(FRoot);
}

bool IsConfinedFileName(std::u16string_view name)
{
    // Names starting with either kind of slash are absolute and so refused.
    if (name.empty() || name.front() == u'/' || name.front() == u'\\')
        return false;
    // Scripts written on other systems separate folders with a backslash:
    // a ".." part there is refused as well.
    size_t start = 0;
    // The loop visits every part between separators, including an empty final one, and ends once
    // start passes the end.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::u16string> LoadSourceFromPaths(TtvsBaseFileSystem& fileSystem,
                                                  const std::vector<std::u16string>& paths,
                                                  const std::u16string& name)
{
    // Absolute names and any containing a ".." part are never looked up.
    if (!IsConfinedFileName(name))
        return std::nullopt;
    for (const std::u16string& folder : paths) {
        std::u16string candidate = folder;
        // Folders without a trailing slash get one, and an empty folder leaves the name relative.
        if (!candidate.empty() && candidate.back() != u'/')
            candidate += u'/';
        candidate += name;
        if (!fileSystem.FileExists(candidate))
            continue;
        std::u16string text = LoadTextFile(fileSystem, candidate);
        // A file that exists but decodes to empty text yields a single space, so a found file
        // never returns an empty string.
        if (text.empty())
            text = u" ";
        return text;
    }
    return std::nullopt;
}
