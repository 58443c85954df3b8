/*
 * Checks loading text and choosing files. DecodeText picks an encoding from the bytes,
 * JoinLinesWithCRLF makes every line break CRLF and ends the text with one, and LoadTextFile
 * applies both to a file read directly or through a file system object. TextToUTF8, UTF8Length and
 * TUTF8Encoder convert in the other direction. The file system classes decide which names may be
 * opened: the OS class opens any name, a local subclass prefixes a root folder, and the confined
 * class refuses anything that resolves outside its root. LoadSourceFromPaths searches folders in
 * order and accepts confined names only. Tests that touch disk use a fixture that gives each test
 * its own temporary folder.
 */
#include "tvsFileSystem.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A std::string built from a bare const char* stops at the first NUL. Passing the size keeps
// embedded NULs in the test bytes.
std::string Bytes(const char* text, size_t size)
{
    return std::string(text, size);
}

// A fresh folder per test, removed afterwards.
class tvsFileSystemFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep concurrent runs and different tests apart.
        // Removing the folder first clears anything left behind by an earlier run that died.
        FDir = std::filesystem::temp_directory_path()
               / ("tvsFileSystem_test-" + std::to_string(::getpid()) + "-"
                  + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
    }
    // Binary mode writes the bytes exactly as given, with no newline translation. An existing file
    // is replaced, and the returned path can go straight to LoadTextFile.
    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = FDir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path FDir;
};

} // namespace

// Without a byte-order mark, text is read as UTF-8 only when the whole of it is valid. Any
// overlong, surrogate, out-of-range or cut sequence makes every byte one Latin-1 code unit
// instead. After a UTF-8 mark, bad bytes become U+FFFD. UTF-16 marks work in both byte orders and
// keep surrogate pairs, and an odd trailing byte becomes U+FFFD. A mark with nothing after it
// gives empty text.
TEST(tvsFileSystem, DecodeTextPicksTheEncoding)
{
    // clang-format off
    const struct {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"utf-8", "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
        {"utf-8 four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"utf-8 bom", "\xEF\xBB\xBF\xC3\xA9", u"\u00e9"},
        {"utf-8 bom only", "\xEF\xBB\xBF", u""},
        {"latin-1", "\xE9t\xE9", u"\u00e9t\u00e9"},
        {"latin-1 lone continuation", "a\x80", u"a\u0080"},
        {"latin-1 overlong slash", "\xC0\xAF", u"\u00c0\u00af"},
        {"latin-1 encoded surrogate", "\xED\xA0\x80", u"\u00ed\u00a0\u0080"},
        {"latin-1 above U+10FFFF", "\xF4\x90\x80\x80", u"\u00f4\u0090\u0080\u0080"},
        {"latin-1 cut sequence", "a\xC3", u"a\u00c3"},
        {"latin-1 half bom", "\xEF\xBB", u"\u00ef\u00bb"},
        {"nul kept", Bytes("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"utf-16 le", Bytes("\xFF\xFE" "a\0\xE9\0", 6), u"a\u00e9"},
        {"utf-16 le pair", Bytes("\xFF\xFE" "\x3D\xD8\x00\xDE", 6), u"\U0001F600"},
        {"utf-16 be", Bytes("\xFE\xFF" "\0a\0\xE9", 6), u"a\u00e9"},
        {"utf-16 be pair", Bytes("\xFE\xFF" "\xD8\x3D\xDE\x00", 6), u"\U0001F600"},
        {"utf-16 odd length", Bytes("\xFF\xFE" "a\0b", 5), u"a\ufffd"},
        {"utf-16 bom only", "\xFF\xFE", u""},
        // After a byte-order mark the text is UTF-8 even where it is broken.
        {"utf-8 bom bad byte", "\xEF\xBB\xBF" "a\xFF" "b", u"a\ufffdb"},
        {"utf-8 bom cut sequence", "\xEF\xBB\xBF\xE2\x82" "x", u"\ufffdx"},
        {"utf-8 bom cut at end", "\xEF\xBB\xBF" "a\xF0\x9F\x98", u"a\ufffd"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes), c.expected);
    }
}

// CR LF, a lone LF and a lone CR each count as one break written as CRLF. Non-empty text gains a
// final break if it lacks one, and empty text stays empty.
TEST(tvsFileSystem, JoinLinesWithCRLF)
{
    const struct {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"", u""},
        {u"a", u"a\r\n"},
        {u"a\r\n", u"a\r\n"},
        {u"a\n", u"a\r\n"},
        {u"a\r", u"a\r\n"},
        {u"a\nb", u"a\r\nb\r\n"},
        {u"a\rb", u"a\r\nb\r\n"},
        {u"a\r\nb\r\n", u"a\r\nb\r\n"},
        {u"\n", u"\r\n"},
        {u"\n\r", u"\r\n\r\n"},     // LF CR is two breaks
        {u"a\r\r\n", u"a\r\n\r\n"}, // CR, then CR LF
        {u"a\n\n", u"a\r\n\r\n"},
        {u"\r\n\r\n", u"\r\n\r\n"},
        {u" \t ", u" \t \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(JoinLinesWithCRLF(c.text), c.expected);
    }
}

// Each unpaired surrogate becomes the three bytes of U+FFFD. A high surrogate followed by a valid
// pair is replaced on its own, and the pair is still encoded.
TEST(tvsFileSystem, TextToUTF8)
{
    // clang-format off
    const struct {
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"", ""},
        {u"a\u00e9\u20ac\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {std::u16string(u"a\0b", 3), Bytes("a\0b", 3)},
        // Unpaired surrogates have no UTF-8 form.
        {std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDE00), u'a'}, "\xEF\xBF\xBD" "a"},
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(TextToUTF8(c.text), c.expected);
    }
}

// Text that comes in pieces gives the same bytes as the whole, wherever the
// pieces are cut (a surrogate pair too).
TEST(tvsFileSystem, UTF8EncoderJoinsPieces)
{
    // The third text ends with a high surrogate that has no partner, so Finish must still emit the
    // half it is holding.
    const std::u16string texts[] = {
        u"plain ASCII only",
        u"caf\u00e9 \u20ac \U0001F600 end",
        std::u16string(u"lone \xD800 and \xDC00 halves") + u"\xD83D",
    };
    for (const std::u16string& text : texts) {
        const std::string whole = TextToUTF8(text);
        EXPECT_EQ(UTF8Length(text), whole.size());
        // Every cut from 0 to the full size is tried, including one between the halves of a pair.
        // The encoder therefore has to carry a high half across Append calls, even across the
        // empty Append in between.
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            std::string bytes;
            TUTF8Encoder encoder(bytes);
            encoder.Append(std::u16string_view(text).substr(0, cut));
            encoder.Append(u"");
            encoder.Append(std::u16string_view(text).substr(cut));
            encoder.Finish();
            EXPECT_EQ(bytes, whole) << "cut at " << cut;
        }
    }
}

// Each case goes through both steps: decoding by the byte-order mark or content, then rejoining
// lines with CRLF.
TEST_F(tvsFileSystemFiles, LoadTextFileDecodesAndJoinsLines)
{
    // clang-format off
    const struct {
        const char* name;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"empty", "", u""},
        {"no final break", "<p>\nx", u"<p>\r\nx\r\n"},
        {"latin-1 with cr", "caf\xE9\r", u"caf\u00e9\r\n"},
        {"utf-8 bom", "\xEF\xBB\xBF\xE2\x82\xAC\n\n", u"\u20ac\r\n\r\n"},
        {"utf-16 le", Bytes("\xFF\xFE" "a\0\n\0b\0", 8), u"a\r\nb\r\n"},
        {"utf-16 be", Bytes("\xFE\xFF" "\0a\0\r\0\n", 8), u"a\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadTextFile(Write("file.txt", c.bytes)), c.expected);
    }

    // Bigger than one read, so the pieces must be put together in order.
    std::string big;
    for (int i = 0; i < 30000; ++i)
        big += "line " + std::to_string(i) + "\n";
    const std::u16string text = LoadTextFile(Write("big.txt", big));
    EXPECT_EQ(text.substr(0, 16), u"line 0\r\nline 1\r\n");
    // The text is all ASCII, so each byte is one code unit, and each of the 30000 LF breaks gains
    // a CR: the length is the byte count plus 30000.
    EXPECT_EQ(text.size(), big.size() + 30000);
    EXPECT_EQ(text.substr(text.size() - 12), u"line 29999\r\n");
}

// The message names the file in quotes, followed by the system's reason. A missing parent folder
// gives the same reason as a missing file.
TEST_F(tvsFileSystemFiles, FileErrorsNameTheFileAndTheReason)
{
    const struct {
        std::filesystem::path path;
        std::u16string reason;
    } cases[] = {
        {FDir / "missing.dsp", u"No such file or directory"},
        {FDir / "missing" / "x.dsp", u"No such file or directory"},
        {FDir, u"Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            LoadTextFile(c.path);
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(),
                      u"Cannot open file \"" + c.path.u16string() + u"\". " + c.reason);
            EXPECT_EQ(std::u16string(e.ClassName()), u"EFOpenError");
        }
    }
}

// Opening a FIFO for reading with no writer would normally wait for a writer. This test expects
// LoadTextFile to return empty text instead.
TEST_F(tvsFileSystemFiles, NamedPipeWithoutWriterDoesNotHang)
{
    const std::filesystem::path pipe = FDir / "pipe.dsp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] { return LoadTextFile(pipe); });
    // A nonblocking open for writing succeeds while a reader is waiting. It releases the blocked
    // reader, and closing it then gives end of file, so get() below can return.
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Free the blocked reader so the test ends instead of hanging.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "reading a pipe without writer blocked";
    }
    EXPECT_EQ(reading.get(), u"");
}

namespace {

// Names are taken relative to one folder, as a host that fences scripts in
// would do it.
class TRootedFileSystem final : public TtvsOSFileSystem {
public:
    // ValidateFileName places every name under the root folder. LoadTextFile(fs, name) uses it, so
    // a bare name like "page.dsp" is found in that folder.
    explicit TRootedFileSystem(std::u16string root) : FRoot(std::move(root)) {}
    std::u16string ValidateFileName(const std::u16string& fileName) override
    {
        return FRoot + u"/" + fileName;
    }

private:
    std::u16string FRoot;
};

} // namespace

// FileExists is true only for a regular file that exists. A folder and an empty name both give
// false.
TEST_F(tvsFileSystemFiles, OSFileSystemFindsOnlyFiles)
{
    Write("page.dsp", "x");
    TtvsOSFileSystem fs;
    const std::u16string dir = FDir.u16string();
    EXPECT_TRUE(fs.FileExists(dir + u"/page.dsp"));
    EXPECT_FALSE(fs.FileExists(dir + u"/other.dsp"));
    EXPECT_FALSE(fs.FileExists(dir));
    EXPECT_FALSE(fs.FileExists(u""));
}

// Both create modes empty an existing file before writing. The inner block ends each stream before
// the file is read back, and the loop restores the old text for the next mode.
TEST_F(tvsFileSystemFiles, OSFileSystemOpenModes)
{
    TtvsOSFileSystem fs;
    const std::u16string dir = FDir.u16string();
    Write("old.txt", "old text");

    for (const int mode : {TtvsBaseFileSystem::fmCreate, TtvsBaseFileSystem::fmCreateNew}) {
        SCOPED_TRACE(mode);
        {
            auto stream = fs.OpenFileStream(dir + u"/old.txt", mode);
            *stream << "new";
        }
        EXPECT_EQ(LoadTextFile(FDir / "old.txt"), u"new\r\n"); // emptied, not overwritten
        Write("old.txt", "old text");
    }

    auto reading = fs.OpenFileStream(dir + u"/old.txt", TtvsBaseFileSystem::fmOpenRead);
    std::string first;
    *reading >> first;
    EXPECT_EQ(first, "old");

    // The verb in the message follows the mode: "open" for mode 0, "create" for mode 1.
    const struct {
        std::u16string name;
        int mode;
        std::u16string message;
    } failures[] = {
        {dir + u"/missing.txt", 0,
         u"Cannot open file \"" + dir + u"/missing.txt\". No such file or directory"},
        {dir + u"/no/new.txt", 1,
         u"Cannot create file \"" + dir + u"/no/new.txt\". No such file or directory"},
        {dir, 0, u"Cannot open file \"" + dir + u"\". Is a directory"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        try {
            fs.OpenFileStream(c.name, c.mode);
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }

    // A mode outside the accepted ones raises EAssertionFailed. rfind at position 0 only checks
    // that the message starts with "Assertion failure".
    try {
        fs.OpenFileStream(dir + u"/old.txt", 3);
        ADD_FAILURE() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message().rfind(u"Assertion failure", 0), 0u);
    }
}

// The name goes through the file system's ValidateFileName before it is opened, so a relative name
// is found under the root.
TEST_F(tvsFileSystemFiles, LoadTextFileGoesThroughTheFileSystem)
{
    Write("page.dsp", "\xEF\xBB\xBFon\ntwo");
    TRootedFileSystem fs(FDir.u16string());
    EXPECT_EQ(LoadTextFile(fs, u"page.dsp"), u"on\r\ntwo\r\n");
    EXPECT_THROW(LoadTextFile(fs, u"missing.dsp"), EFOpenError);
}

// Confined names are relative and never contain ".." as a whole path part. Dots inside a part are
// fine. A backslash counts as a separator, both at the start and between parts, and an empty name
// is refused.
TEST(tvsFileSystem, ConfinedFileNames)
{
    const struct {
        std::u16string_view name;
        bool confined;
    } cases[] = {
        // clang-format off
        {u"a.inc", true},
        {u"sub/a.inc", true},
        {u"./a.inc", true},
        {u"..a.inc", true},
        {u"a..b/c", true},
        {u"", false},
        {u"/etc/hostname", false},
        {u"\\share\\x", false},
        {u"..", false},
        {u"../secret.txt", false},
        {u"sub/../a.inc", false},
        {u"sub/..", false},
        {u"sub\\..\\a.inc", false},
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsConfinedFileName(c.name), c.confined) << TextToUTF8(c.name);
}

// Folders work with or without a trailing slash, and the first folder that holds the file wins.
TEST_F(tvsFileSystemFiles, LoadSourceFromPathsSearchesInOrder)
{
    std::filesystem::create_directories(FDir / "a");
    std::filesystem::create_directories(FDir / "b");
    Write("a/one.inc", "one from a\n");
    Write("b/one.inc", "one from b");
    Write("b/two.inc", "two\r\nlines");
    Write("b/empty.inc", "");
    Write("top.inc", "top");
    const std::u16string dir = FDir.u16string();
    const std::vector<std::u16string> paths = {dir + u"/a/", dir + u"/b"};
    TtvsOSFileSystem fs;
    EXPECT_EQ(LoadSourceFromPaths(fs, paths, u"one.inc"), u"one from a\r\n");
    EXPECT_EQ(LoadSourceFromPaths(fs, paths, u"two.inc"), u"two\r\nlines\r\n");
    // A file without lines still counts as found.
    EXPECT_EQ(LoadSourceFromPaths(fs, paths, u"empty.inc"), u" ");
    EXPECT_EQ(LoadSourceFromPaths(fs, paths, u"three.inc"), std::nullopt);
    // The file exists, but the name leaves the folders searched.
    EXPECT_EQ(LoadSourceFromPaths(fs, paths, u"../top.inc"), std::nullopt);
    // An absolute name is not confined, so it is refused even though it points at a real file.
    EXPECT_EQ(LoadSourceFromPaths(fs, paths, dir + u"/top.inc"), std::nullopt);
    // An empty entry stands for the bare name.
    EXPECT_EQ(LoadSourceFromPaths(fs, {u""}, u"top.inc"), std::nullopt);
    EXPECT_EQ(LoadSourceFromPaths(fs, {u"", dir}, u"top.inc"), u"top\r\n");
    // Folders are not files.
    EXPECT_EQ(LoadSourceFromPaths(fs, {dir}, u"a"), std::nullopt);
}

// A confined file system sees only what really lies inside its root, links
// followed: a link inside that points outside is refused.
TEST_F(tvsFileSystemFiles, ConfinedFileSystemStaysInsideItsRoot)
{
    // Two links are placed in the root: link.txt points outside it, and alias.inc points back
    // inside it.
    std::filesystem::create_directories(FDir / "root" / "sub");
    Write("root/sub/in.inc", "in");
    Write("outside.txt", "secret");
    std::filesystem::create_symlink(FDir / "outside.txt", FDir / "root" / "link.txt");
    std::filesystem::create_symlink(FDir / "root" / "sub" / "in.inc", FDir / "root" / "alias.inc");
    const std::u16string root = (FDir / "root").u16string();
    // The root is given with "/sub/..", and Root() gives it back without that detour and with a
    // trailing slash.
    TtvsConfinedFileSystem fs(root + u"/sub/..");
    EXPECT_EQ(fs.Root(), root + u"/");

    EXPECT_TRUE(fs.FileExists(root + u"/sub/in.inc"));
    EXPECT_TRUE(fs.FileExists(root + u"/alias.inc"));
    EXPECT_EQ(LoadTextFile(fs, root + u"/sub/in.inc"), u"in\r\n");
    // Each of these names resolves outside the root, is the root folder itself, or is empty. For
    // all of them FileExists is false and ValidateFileName returns empty text.
    for (const std::u16string& name :
         {root + u"/link.txt", root + u"/sub/../../outside.txt", FDir.u16string() + u"/outside.txt",
          root, std::u16string(u"")}) {
        EXPECT_FALSE(fs.FileExists(name)) << TextToUTF8(name);
        EXPECT_EQ(fs.ValidateFileName(name), u"") << TextToUTF8(name);
    }
    // The link that escapes the root fails to open as well, not just the existence check.
    EXPECT_THROW(LoadTextFile(fs, root + u"/link.txt"), EFOpenError);
    EXPECT_FALSE(fs.FileExists(root + u"/missing.inc"));
}
