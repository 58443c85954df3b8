// Pages that include files, through the real server on 127.0.0.1: a page
// finds its includes in its own folder, then in the public root, and never
// reads a file outside the root.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "PageServerFixture.h"

namespace {

constexpr char CompiledWithErrors[] = "Script compiled with errors. Can't execute!";

class uPageIncludes : public TPageServerTest {
protected:
    // Writes a file under the public root, making its folders.
    void WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = PagePath(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    bool LogHas(const std::string& text)
    {
        for (const std::string& line : LogLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace

TEST_F(uPageIncludes, PageIncludesFromItsFolderThenFromTheRoot)
{
    WriteFile("header.inc", "Print('<h1>site header</h1>');");
    WriteFile("footer.inc", "Print('<p>site footer</p>');");
    WriteFile("blog/header.inc", "Print('<h1>blog header</h1>');");
    WriteFile("blog/post.dsp",
              "<?dsp {$I 'header.inc'} ?>\n<p>post</p>\n<?dsp {$I 'footer.inc'} ?>");
    WriteFile("index.dsp", "<?dsp {$I 'header.inc'} ?>");
    Start();

    const THttpAnswer post = Get(Port, "/blog/post.dsp");
    EXPECT_EQ(post.Status, 200);
    EXPECT_EQ(post.Body, "<h1>blog header</h1>\r\n<p>post</p>\r\n<p>site footer</p>\r\n");
    const THttpAnswer index = Get(Port, "/");
    EXPECT_EQ(index.Status, 200);
    EXPECT_EQ(index.Body, "<h1>site header</h1>\r\n");
}

// Whatever name a page gives, nothing outside the public root is read: not
// through "..", not by an absolute name, not through a link in the root.
TEST_F(uPageIncludes, NothingOutsideTheRootIsRead)
{
    WriteFile("../secret.txt", "Print('the secret');");
    std::filesystem::create_symlink(PagePath("../secret.txt"), PagePath("link.inc"));
    const struct {
        std::string page;
        std::string name;
    } cases[] = {
        {"parent.dsp", "../secret.txt"},
        {"absolute.dsp", "/etc/hostname"},
        {"sub/deeper.dsp", "../../secret.txt"},
        {"link.dsp", "link.inc"},
    };
    for (const auto& c : cases)
        WriteFile(c.page, "<p>before</p><?dsp {$I '" + c.name + "'} ?>");
    Start();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const THttpAnswer answer = Get(Port, "/" + c.page);
        EXPECT_EQ(answer.Status, 500);
        EXPECT_EQ(answer.Body, CompiledWithErrors);
        EXPECT_EQ(answer.Body.find("secret"), std::string::npos);
        const std::string message =
            "Compile Error: Couldn't find file \"" + c.name + "\" on input paths";
        EXPECT_TRUE(LogHas("Compile error in " + PagePath(c.page) + ": " + message));
    }
}

// A kept page is compiled again when a file it included changes, and when a
// file appears that the search now finds first.
TEST_F(uPageIncludes, KeptPagesFollowTheirIncludedFiles)
{
    Server.SetPageHandler(std::make_shared<TDSPPageHandler>(
        [this](const std::string& line) { Server.Log(line); },
        TPageCacheLimits{16, size_t{1} << 24, std::chrono::milliseconds(0)}));
    WriteFile("part.inc", "Print('root part');");
    WriteFile("blog/post.dsp", "<?dsp {$I 'part.inc'} ?>");
    Start();
    const struct {
        const char* name;
        std::function<void()> change;
        const char* body;
    } steps[] = {
        {"from the root", [] {}, "root part\r\n"},
        {"root file saved", [this] { WriteFile("part.inc", "Print('root part, saved');"); },
         "root part, saved\r\n"},
        {"a nearer file appears", [this] { WriteFile("blog/part.inc", "Print('blog part');"); },
         "blog part\r\n"},
        {"the nearer file goes", [this] { std::filesystem::remove(PagePath("blog/part.inc")); },
         "root part, saved\r\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const THttpAnswer answer = Get(Port, "/blog/post.dsp");
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, step.body);
    }
}

// Units come from the same places as include files: the page's folder, then
// the public root. A unit that links outside the root is not read.
TEST_F(uPageIncludes, PageUsesUnitsFromItsFolderThenFromTheRoot)
{
    WriteFile("Site.pas", "unit Site; interface const Name = 'site'; implementation end.");
    WriteFile("Local.pas", "unit Local; interface const Where = 'root'; implementation end.");
    WriteFile("blog/Local.pas",
              "unit Local; interface function Where: String; implementation\n"
              "function Where: String; begin Result := 'blog'; end;\n"
              "initialization Print('[init]'); end.");
    WriteFile("blog/post.dsp", "<?dsp uses Site, Local; Print(Name + ' ' + Where); ?>");
    WriteFile("../Secret.pas", "unit Secret; interface const S = 'the secret'; implementation end.");
    std::filesystem::create_symlink(PagePath("../Secret.pas"), PagePath("Secret.pas"));
    WriteFile("secret.dsp", "<?dsp uses Secret; Print(S); ?>");
    Start();

    const THttpAnswer post = Get(Port, "/blog/post.dsp");
    EXPECT_EQ(post.Status, 200);
    EXPECT_EQ(post.Body, "[init]site blog\r\n");
    const THttpAnswer secret = Get(Port, "/secret.dsp");
    EXPECT_EQ(secret.Status, 500);
    EXPECT_EQ(secret.Body.find("secret"), std::string::npos);
    EXPECT_TRUE(LogHas("Syntax Error: Unknown unit \"Secret\""));
}
