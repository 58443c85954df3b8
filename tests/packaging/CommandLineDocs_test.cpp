// The command line is described in four places: the parsers in app/, the
// --help text, the manual page and the bash completion. These tests read all
// four and fail as soon as one of them names a command or option the others
// lack, so an option added in one place cannot ship undocumented.
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/AppTestSupport.h"
#include "ProcessTestSupport.h"

namespace {

using TNames = std::set<std::string>;

// What one description says: the commands, the options that stand alone
// (--help), and per command its options with their value names ("--port N").
struct TCommandLineDoc {
    TNames Commands;
    TNames GeneralOptions;
    std::map<std::string, TNames> Options;
};

const std::string SourceDir = TERVALO_SOURCE_DIR;
const std::string Tervalo = TERVALO_PROGRAM;

// The command whose parser lives in each source file.
const std::map<std::string, std::string> CommandSources = {
    {"serve", "app/cmdServe.cpp"},
    {"run", "app/cmdRun.cpp"},
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::string OptionName(const std::string& syntax)
{
    return syntax.substr(0, syntax.find(' '));
}

TNames Names(const TNames& syntaxes)
{
    TNames names;
    for (const std::string& s : syntaxes)
        names.insert(OptionName(s));
    return names;
}

// "  --port N          port to listen on" gives "--port N": the syntax is
// what comes before the first run of two spaces.
std::string SyntaxPart(const std::string& line)
{
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
        return {};
    const size_t end = line.find("  ", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TCommandLineDoc ParseHelp(const std::string& text)
{
    TCommandLineDoc doc;
    std::string section;
    static const std::regex optionsHeading("^Options of ([a-z]+)");
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        if (std::regex_search(line, m, optionsHeading)) {
            section = m[1];
            continue;
        }
        if (line.empty()) {
            section.clear();
            continue;
        }
        const std::vector<std::string> words = Words(SyntaxPart(line));
        if (words.empty())
            continue;
        if (words[0] == "tervalo" && words.size() > 1) {
            if (words[1][0] != '-') {
                doc.Commands.insert(words[1]);
                continue;
            }
            for (size_t i = 1; i < words.size(); ++i) {
                std::string w = words[i];
                if (!w.empty() && w.back() == ',')
                    w.pop_back();
                doc.GeneralOptions.insert(w);
            }
        } else if (!section.empty() && words[0].rfind("--", 0) == 0) {
            doc.Options[section].insert(SyntaxPart(line));
        }
    }
    return doc;
}

// Splits a roff request's arguments, keeping quoted ones whole, and drops
// the escapes that only change fonts or mark hyphens.
std::vector<std::string> RoffArguments(std::string line)
{
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    std::vector<std::string> args;
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            args.push_back(line.substr(i + 1, end == std::string::npos ? end : end - i - 1));
            i = end == std::string::npos ? end : end + 1;
        } else {
            const size_t end = line.find(' ', i);
            args.push_back(line.substr(i, end == std::string::npos ? end : end - i));
            i = end;
        }
    }
    return args;
}

// Commands are the tags under COMMANDS, options the tags under "General
// options" and "Options of <command>".
TCommandLineDoc ParseManPage(const std::string& text)
{
    TCommandLineDoc doc;
    std::string heading;
    std::string subheading;
    bool tagFollows = false;
    for (const std::string& line : Lines(text)) {
        if (line.rfind(".SH", 0) == 0) {
            const std::vector<std::string> a = RoffArguments(line);
            heading = a.empty() ? "" : a[0];
            subheading.clear();
            continue;
        }
        if (line.rfind(".SS", 0) == 0) {
            const std::vector<std::string> a = RoffArguments(line);
            subheading = a.empty() ? "" : a[0];
            continue;
        }
        if (line == ".TP") {
            tagFollows = true;
            continue;
        }
        if (!tagFollows)
            continue;
        tagFollows = false;
        std::string tag;
        for (const std::string& a : RoffArguments(line))
            tag += a;
        const std::vector<std::string> words = Words(std::regex_replace(tag, std::regex(","), " "));
        if (words.empty())
            continue;
        if (heading == "COMMANDS") {
            doc.Commands.insert(words[0]);
        } else if (heading == "OPTIONS" && subheading == "General options") {
            for (const std::string& w : words)
                doc.GeneralOptions.insert(w);
        } else if (heading == "OPTIONS" && subheading.rfind("Options of ", 0) == 0) {
            std::string syntax = words[0];
            for (size_t i = 1; i < words.size(); ++i)
                syntax += " " + words[i];
            doc.Options[subheading.substr(11)].insert(syntax);
        }
    }
    return doc;
}

// What the completion offers when Tab is pressed after `words`, the last
// one being the word under the cursor; run in `folder`.
std::vector<std::string> Complete(const std::vector<std::string>& words,
                                  const std::string& folder = "")
{
    std::vector<std::string> args = {
        "bash", "--norc", "--noprofile", "-c",
        "source \"$1\" || exit 3; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
        "_tervalo; printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash", SourceDir + "/packaging/tervalo.bash-completion"};
    args.insert(args.end(), words.begin(), words.end());
    const TRunResult r = RunProgram(args, folder);
    EXPECT_EQ(r.ExitStatus, 0) << r.Err;
    std::vector<std::string> offered;
    for (const std::string& line : Lines(r.Out))
        if (!line.empty())
            offered.push_back(line);
    return offered;
}

TNames CompletionSet(const std::vector<std::string>& words)
{
    const std::vector<std::string> offered = Complete(words);
    return TNames(offered.begin(), offered.end());
}

// Every literal that is exactly an option, as the parsers compare them.
TNames OptionLiterals(const std::string& sourceFile)
{
    static const std::regex literal(R"re("(--?[a-zA-Z][a-zA-Z0-9-]*)")re");
    const std::string text = ReadFile(SourceDir + "/" + sourceFile);
    TNames found;
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

// Literals that are a single lower-case word: the command names main.cpp
// dispatches on.
TNames CommandLiterals()
{
    static const std::regex literal(R"re("([a-z]+)")re");
    const std::string text = ReadFile(SourceDir + "/app/main.cpp");
    TNames found;
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

std::string HelpText()
{
    const TRunResult r = RunProgram({Tervalo, "--help"});
    EXPECT_EQ(r.ExitStatus, 0);
    return r.Out;
}

} // namespace

TEST(CommandLineDocs, HelpManPageCompletionAndParsersAgree)
{
    TCommandLineDoc help = ParseHelp(HelpText());
    TCommandLineDoc man = ParseManPage(ReadFile(SourceDir + "/packaging/tervalo.1.in"));

    // The scans must find something, or a change of style in the sources
    // would silently turn these checks off.
    const TNames commands = CommandLiterals();
    TNames known;
    for (const auto& entry : CommandSources)
        known.insert(entry.first);
    ASSERT_EQ(commands, known)
        << "main.cpp dispatches on other words now: name each command's parser in CommandSources";
    EXPECT_EQ(help.Commands, commands);
    EXPECT_EQ(man.Commands, commands);

    const TNames general = OptionLiterals("app/main.cpp");
    ASSERT_FALSE(general.empty());
    EXPECT_EQ(help.GeneralOptions, general);
    EXPECT_EQ(man.GeneralOptions, general);
    TNames firstWord = commands;
    firstWord.insert(general.begin(), general.end());
    EXPECT_EQ(CompletionSet({"tervalo", ""}), firstWord);

    for (const auto& [command, source] : CommandSources) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(commands.count(command));
        const TNames accepted = OptionLiterals(source);
        ASSERT_FALSE(accepted.empty()) << "no option literal found in " << source;
        EXPECT_EQ(Names(help.Options[command]), accepted) << "--help lists other options";
        EXPECT_EQ(man.Options[command], help.Options[command])
            << "the manual page and --help differ";
        EXPECT_EQ(CompletionSet({"tervalo", command, "-"}), accepted)
            << "the completion offers other options";

        // The short usage printed after a mistake names them too.
        const TRunResult wrong = RunProgram({Tervalo, command, "--no-such-option"});
        EXPECT_NE(wrong.ExitStatus, 0);
        for (const std::string& option : accepted)
            EXPECT_NE(wrong.Err.find(option), std::string::npos)
                << option << " is missing from: " << wrong.Err;
    }
    EXPECT_EQ(help.Options.size(), CommandSources.size());
    EXPECT_EQ(man.Options.size(), CommandSources.size());
}

TEST(CommandLineDocs, CompletionOffersWhatFitsThePlace)
{
    TScratch scratch;
    WriteFile(scratch.Path("site dir/index.html"), "x");
    WriteFile(scratch.Path("hello.pas"), "PrintLn('x');");
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {"command prefix", {"tervalo", "se"}, {"serve"}},
        {"option prefix", {"tervalo", "serve", "--r"}, {"--root"}},
        {"folders only after --root", {"tervalo", "serve", "--root", ""}, {"site dir"}},
        {"folders only after --logs", {"tervalo", "serve", "--port", "80", "--logs", "s"},
         {"site dir"}},
        {"nothing for a number", {"tervalo", "serve", "--port", ""}, {}},
        {"options after a value", {"tervalo", "serve", "--port", "80", "--t"}, {"--timeout"}},
        {"script file", {"tervalo", "run", "h"}, {"hello.pas"}},
        {"options once the file is given",
         {"tervalo", "run", "hello.pas", ""},
         {"--timeout", "--memory-limit", "--symbols"}},
        {"file after the time-out", {"tervalo", "run", "--timeout", "5", "h"}, {"hello.pas"}},
        {"file after a switch", {"tervalo", "run", "--symbols", "h"}, {"hello.pas"}},
        {"file after the memory limit",
         {"tervalo", "run", "--memory-limit", "64", "h"},
         {"hello.pas"}},
        {"nothing for a limit", {"tervalo", "serve", "--memory-limit", ""}, {}},
        {"unknown command", {"tervalo", "nosuch", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complete(c.words, scratch.Path()), c.offered);
    }
}

// Every start of `tervalo run` or `tervalo serve` pays for each library it
// maps; the window's toolkit, the updater's HTTP client and the display
// libraries belong to the window program alone. ICU is loaded on first use
// and the C++ runtime is linked in, so neither is bound at start either.
TEST(CommandLineDocs, CommandLineLoadsNoWindowLibraries)
{
    const TRunResult r = RunProgram({Tervalo}, "", {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    ASSERT_NE(r.Out.find("libc.so"), std::string::npos) << r.Out;
#ifdef TERVALO_STATIC_RUNTIME
    static const std::regex windowOnly(
        R"(lib(Qt|curl|X11|xcb|GL|EGL|OpenGL|dbus|fontconfig|icu|stdc\+\+|pugixml))");
#else
    static const std::regex windowOnly(R"(lib(Qt|curl|X11|xcb|GL|EGL|OpenGL|dbus|fontconfig|icu))");
#endif
    for (const std::string& line : Lines(r.Out))
        EXPECT_FALSE(std::regex_search(line, windowOnly)) << line;
}
