#include "uPageCache.h"

#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PageFolder.h"
#include "tvsExceptions.h"
#include "tvsFileSystem.h"

namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct TTestClock {
    TPageCache::TClock::time_point Now{std::chrono::hours(1)};
    std::function<TPageCache::TClock::time_point()> Function()
    {
        return [this] { return Now; };
    }
};

std::string Output(const TCompiledPageRef& page)
{
    TDSPEngine engine;
    engine.UsePage(page);
    engine.Execute(0);
    return TextToUTF8(engine.GetResult());
}

// Counts compilations, and lets a test add files the compiler "read" (as an
// included file would be).
struct TCountingCompiler {
    std::atomic<int> Compiled{0};
    std::vector<std::string> Included;
    TPageCache::TLookup Get(TPageCache& cache, const std::string& fileName)
    {
        return cache.Get(fileName, [this, &fileName] {
            ++Compiled;
            TPageSource source = ReadPageSource(fileName);
            for (const std::string& path : Included)
                source.Files.push_back(TPageFileStamp::Of(path));
            return std::make_shared<const TCompiledPage>(std::move(source));
        });
    }
};

} // namespace

// Within the check interval a kept page runs as it is; after it, a page
// whose files are unchanged is still not compiled again.
TEST(uPageCache, UnchangedPageIsCompiledOnce)
{
    TPageFolder folder;
    const std::string path = folder.WriteOld("a.dsp", "<?dsp=1+1?>");
    TTestClock clock;
    TCountingCompiler compiler;
    TPageCache cache({}, clock.Function());
    const TPageCache::TLookup first = compiler.Get(cache, path);
    EXPECT_TRUE(first.Changed);
    EXPECT_EQ(Output(first.Page), "2\r\n");
    for (const auto step : {0ms, 500ms, 1000ms, 5000ms}) {
        clock.Now += step;
        const TPageCache::TLookup again = compiler.Get(cache, path);
        EXPECT_EQ(again.Page, first.Page);
        EXPECT_FALSE(again.Changed);
    }
    EXPECT_EQ(compiler.Compiled, 1);
}

// A saved page shows once its files were looked at again; whatever changes,
// the text, the size, only the times, or the file itself.
TEST(uPageCache, ChangedFilesAreCompiledAgainAfterTheInterval)
{
    TPageFolder folder;
    const std::string include = folder.Path("part.inc");
    const struct {
        const char* name;
        std::function<void(TPageFolder&)> change;
        std::string output;
    } cases[] = {
        {"new text", [](TPageFolder& f) { f.WriteOld("a.dsp", "<?dsp=3+4?>"); }, "7\r\n"},
        {"longer text", [](TPageFolder& f) { f.WriteOld("a.dsp", "<?dsp=3+4?>  "); }, "7  \r\n"},
        // An editor that keeps the size and the modification time still
        // changes the change time.
        {"same size and time",
         [](TPageFolder& f) {
             const auto time = std::filesystem::last_write_time(f.Path("a.dsp"));
             f.Write("a.dsp", "<?dsp=5+6?>");
             std::filesystem::last_write_time(f.Path("a.dsp"), time);
         },
         "11\r\n"},
        {"replaced by another file",
         [](TPageFolder& f) {
             f.WriteOld("b.dsp", "<?dsp=9+9?>");
             std::filesystem::rename(f.Path("b.dsp"), f.Path("a.dsp"));
         },
         "18\r\n"},
        {"included file saved", [](TPageFolder& f) { f.WriteOld("part.inc", "changed"); }, "2\r\n"},
        {"included file removed",
         [](TPageFolder& f) { std::filesystem::remove(f.Path("part.inc")); }, "2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.WriteOld("a.dsp", "<?dsp=1+1?>");
        folder.WriteOld("part.inc", "x");
        TTestClock clock;
        TCountingCompiler compiler;
        compiler.Included = {include};
        TPageCache cache({}, clock.Function());
        const TCompiledPageRef before = compiler.Get(cache, path).Page;
        c.change(folder);
        clock.Now += 999ms;
        EXPECT_EQ(compiler.Get(cache, path).Page, before) << "looked before the interval ended";
        clock.Now += 1ms;
        const TPageCache::TLookup after = compiler.Get(cache, path);
        EXPECT_NE(after.Page, before);
        EXPECT_TRUE(after.Changed);
        EXPECT_EQ(compiler.Compiled, 2);
        EXPECT_EQ(Output(after.Page), c.output);
    }
}

// A file changed a moment ago may change again within the same tick of the
// file system's clock without its stamp showing it, so such a page is
// compiled again at every look; being the same page, it is not news.
TEST(uPageCache, JustWrittenPageIsCompiledAgainButReportedOnce)
{
    TPageFolder folder;
    const std::string path = folder.Write("bad.dsp", "<?dsp Print(Undeclared); ?>");
    TTestClock clock;
    TCountingCompiler compiler;
    TPageCache cache({}, clock.Function());
    EXPECT_TRUE(compiler.Get(cache, path).Changed);
    clock.Now += 1s;
    EXPECT_FALSE(compiler.Get(cache, path).Changed);
    EXPECT_EQ(compiler.Compiled, 2);
    folder.Write("bad.dsp", "<?dsp Print(Undeclared2); ?>");
    clock.Now += 1s;
    const TPageCache::TLookup fixed = compiler.Get(cache, path);
    EXPECT_TRUE(fixed.Changed);
    ASSERT_EQ(fixed.Page->CompileErrors().size(), 1u);
    EXPECT_NE(fixed.Page->CompileErrors()[0].find(u"Undeclared2"), std::u16string::npos);
}

TEST(uPageCache, CompileErrorsAreKeptUntilThePageIsFixed)
{
    TPageFolder folder;
    const std::string path = folder.WriteOld("p.dsp", "<?dsp Print(Undeclared); ?>");
    TTestClock clock;
    TPageCache cache({}, clock.Function());
    const TPageCache::TLookup broken = cache.Get(path);
    EXPECT_TRUE(broken.Changed);
    EXPECT_TRUE(broken.Page->CompiledWithErrors());
    clock.Now += 2s;
    EXPECT_EQ(cache.Get(path).Page, broken.Page);
    folder.WriteOld("p.dsp", "<?dsp Print('fixed'); ?>");
    clock.Now += 2s;
    const TPageCache::TLookup fixed = cache.Get(path);
    EXPECT_TRUE(fixed.Changed);
    EXPECT_FALSE(fixed.Page->CompiledWithErrors());
    EXPECT_EQ(Output(fixed.Page), "fixed\r\n");
}

// A page that is gone fails as reading it fails, and is no longer kept.
TEST(uPageCache, DeletedPageIsForgotten)
{
    TPageFolder folder;
    const std::string path = folder.WriteOld("gone.dsp", "x");
    TTestClock clock;
    TPageCache cache({}, clock.Function());
    cache.Get(path);
    ASSERT_EQ(cache.Count(), 1u);
    std::filesystem::remove(path);
    clock.Now += 1s;
    EXPECT_THROW(cache.Get(path), EFOpenError);
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
}

// The least recently used page goes first, whichever limit is reached.
TEST(uPageCache, EvictsTheLeastRecentlyUsed)
{
    TPageFolder folder;
    std::vector<std::string> paths;
    for (const char* name : {"a.dsp", "b.dsp", "c.dsp"})
        paths.push_back(folder.WriteOld(name, std::string("<p>") + name + "</p>"));
    const size_t pageBytes = CompilePageFile(paths[0])->ByteSize();
    const struct {
        const char* name;
        TPageCacheLimits limits;
    } cases[] = {
        {"entries", {2, size_t{1} << 30, 1s}},
        // Room for two pages of this size and a little, not for three.
        {"bytes", {100, pageBytes * 5 / 2, 1s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPageCache cache(c.limits);
        const TCompiledPageRef a = cache.Get(paths[0]).Page;
        const TCompiledPageRef b = cache.Get(paths[1]).Page;
        EXPECT_EQ(cache.Get(paths[0]).Page, a); // a is now the more recent
        cache.Get(paths[2]);
        EXPECT_EQ(cache.Count(), 2u);
        EXPECT_LE(cache.Bytes(), c.limits.MaxBytes);
        EXPECT_EQ(cache.Get(paths[0]).Page, a);
        EXPECT_NE(cache.Get(paths[1]).Page, b) << "b should have gone";
    }
    // A page larger than the whole budget runs but is not kept.
    TPageCache small({10, pageBytes / 2, 1s});
    EXPECT_EQ(Output(small.Get(paths[0]).Page), "<p>a.dsp</p>\r\n");
    EXPECT_EQ(small.Count(), 0u);
    EXPECT_EQ(small.Bytes(), 0u);
}

// The recording file system stamps every file a compilation asks about,
// found or not, once each and in order, before it is read.
TEST(uPageCache, RecordingFileSystemListsEveryFileAskedAbout)
{
    TPageFolder folder;
    const std::string found = folder.WriteOld("found.inc", "text");
    const std::string missing = folder.Path("missing.inc");
    auto files = std::make_shared<TPageFileList>();
    TRecordingFileSystemLink link(nullptr, files);
    const ItvsFileSystem fileSystem = link.AllocateFileSystem();
    const std::u16string foundName = DecodeText(found);
    EXPECT_FALSE(fileSystem->FileExists(DecodeText(missing)));
    EXPECT_TRUE(fileSystem->FileExists(foundName));
    EXPECT_EQ(LoadTextFile(*fileSystem, foundName), u"text\r\n");
    const std::vector<TPageFileStamp>& stamps = files->Stamps();
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(stamps[0].Path, missing);
    EXPECT_FALSE(stamps[0].Exists);
    EXPECT_EQ(stamps[1].Path, found);
    EXPECT_TRUE(stamps[1].Exists);
    EXPECT_EQ(stamps[1].Size, 4);
    EXPECT_TRUE(PageFilesUnchanged(stamps));
    folder.Write("missing.inc", "now here");
    EXPECT_FALSE(PageFilesUnchanged(stamps));
}

// What a kept page costs grows with what it holds: its code, its texts.
TEST(uPageCache, ByteSizeFollowsThePage)
{
    TPageFolder folder;
    std::string html;
    std::string code = "<?dsp var n: Integer;\n";
    for (int i = 0; i < 2000; ++i) {
        html += "<p>A paragraph of text, number " + std::to_string(i) + ".</p>\n";
        code += "n := n + " + std::to_string(i) + " * 3;\n";
    }
    code += "?>";
    const size_t tiny = CompilePageFile(folder.Write("tiny.dsp", "x"))->ByteSize();
    const size_t text = CompilePageFile(folder.Write("html.dsp", html))->ByteSize();
    const size_t statements = CompilePageFile(folder.Write("code.dsp", code))->ByteSize();
    EXPECT_LT(tiny, 8u * 1024);
    // At least the page's text and the script's, two bytes a character.
    EXPECT_GT(text, 4 * html.size());
    // Statements cost more than their text.
    EXPECT_GT(statements, 4 * code.size());
    EXPECT_GT(statements, text);
}

namespace {

// A page that touches much of what a run shares with other runs of the
// same program: constants and interned texts, one-character strings,
// in-place appends, operators of every family, conversions, the library,
// op-assignments, resource strings, Declared, the time-out guardian and a
// run-time error.
constexpr char BusyPage[] = R"(<!DOCTYPE html>
<html><body>
<?dsp
resourcestring Greeting = 'Hello';
const Limit = 40;
const Sep = ', ';
var i, n: Integer;
var s, t, c: String;
var f: Float;
var v: Variant;
var b: Boolean;
for i := 1 to Limit do begin
  s := s + IntToStr(i) + Sep;
  n := n + i * 3 - i div 2;
  if i mod 7 = 0 then continue;
  Inc(n, 2);
end;
PrintLn(Greeting + ': ' + Copy(s, 1, 30));
?>
<p><?dsp= n ?></p>
<?dsp
t := 'abcdef';
t[2] := 'X';
for c in t do Print(c + '.');
for c in 'éèê' do Print(UpperCase(c) + LowerCase(c));
case n mod 5 of
  0: PrintLn('zero');
  1..3: PrintLn('small');
else
  PrintLn('big');
end;
case Copy(t, 1, 2) of
  'aX': PrintLn('matched');
end;
f := Sqrt(n) * 1.5 + Sin(0.5);
PrintLn(FloatToStr(Round(f * 1000) / 1000));
v := n;
v := v + 1.5;
v := 'x' + VarToStr(v);
PrintLn(v);
b := (n > 10) and not (s = '');
PrintLn(BoolToStr(b) + ' ' + IntToHex(n, 8) + ' ' + LowerCase(t));
PrintLn(IntToStr(Pos('cd', t)) + ' ' + IntToStr(Length(s)) + ' ' + Chr(Ord(t[1]) + 1));
PrintLn(BoolToStr(Declared('n')) + ' ' + BoolToStr(Defined('NOPE')) + VarGET('x'));
t += '!';
f += 0.25;
v += '?';
n *= 2;
repeat
  Dec(n, 100);
until n < 0;
while Length(t) < 20 do t := t + t;
PrintLn(ReverseString(t) + StringOfChar('-', 5) + DupeString('ab', 3) + Trim('  q  '));
PrintLn(FormatDateTime('yyyy-mm-dd', EncodeDate(2024, 2, 29)));
?>
<p>end</p>
<?dsp PrintLn(10 div (n - n)); ?>
</body></html>
)";

struct TRunResult {
    std::string Output;
    std::string Messages;
    friend bool operator==(const TRunResult&, const TRunResult&) = default;
};

TRunResult RunOnce(const TCompiledPageRef& page, int32_t timeoutMs)
{
    TDSPEngine engine;
    engine.UsePage(page);
    engine.Execute(timeoutMs);
    TRunResult result{TextToUTF8(engine.GetResult()), ""};
    for (const std::u16string& message : engine.RuntimeMessages())
        result.Messages += TextToUTF8(message) + "\n";
    return result;
}

} // namespace

// One compiled page runs on many threads at once, while other pages compile:
// every run must print what a run on its own prints. Run under the tsan
// preset this also shows any write to what the runs share.
TEST(uPageCache, OneKeptPageRunsOnManyThreadsAtOnce)
{
    TPageFolder folder;
    const std::string path = folder.WriteOld("busy.dsp", BusyPage);
    TPageCache cache;
    const TCompiledPageRef page = cache.Get(path).Page;
    ASSERT_FALSE(page->CompiledWithErrors()) << TextToUTF8(page->CompileErrors().front());
    const TRunResult expected = RunOnce(page, 0);
    ASSERT_NE(expected.Output.find("<p>end</p>"), std::string::npos) << expected.Output;
    ASSERT_NE(expected.Messages.find("Division by zero"), std::string::npos) << expected.Messages;

    constexpr int Runners = 6;
    constexpr int Compilers = 2;
    constexpr int Rounds = 20;
    std::latch start(Runners + Compilers);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < Runners; ++r)
        threads.emplace_back([&, r] {
            start.arrive_and_wait();
            for (int i = 0; i < Rounds; ++i) {
                // Half the runs go through the guardian, as pages with a
                // time-out do.
                const TRunResult got = RunOnce(cache.Get(path).Page, (r + i) % 2 ? 60000 : 0);
                if (!(got == expected))
                    ++wrong;
            }
        });
    for (int c = 0; c < Compilers; ++c)
        threads.emplace_back([&, c] {
            const std::string other =
                folder.WriteOld("other" + std::to_string(c) + ".dsp",
                                std::string(BusyPage) + "<p>" + std::to_string(c) + "</p>");
            start.arrive_and_wait();
            for (int i = 0; i < Rounds / 4; ++i)
                if (CompilePageFile(other)->CompiledWithErrors())
                    ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cache.Get(path).Page, page) << "the kept page was compiled again";
}
