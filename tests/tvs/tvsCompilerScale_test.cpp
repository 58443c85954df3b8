// Scripts with 10^5 of one construct compile and run. Nothing here times
// anything: a compiler path that is quadratic in the number of statements,
// literals, declarations or labels takes hours at this size, and shows as a
// time-out of the test run.
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tvsComp.h"
#include "tvsFileSystem.h"

namespace {

// Number of repetitions for most cases. The string chain, the nested blocks and the nested
// parentheses use their own smaller counts.
constexpr int Many = 100000;

// Name is the suffix of each instantiated test. Source builds the script only when called, so a
// case's large text exists only while its own test runs. Output is the expected printed text, with
// each line ended by CRLF.
struct TScaleCase {
    std::string Name;
    std::function<std::string()> Source;
    std::string Output;
};

// Joins count pieces and puts the separator only between them, so count 3 with piece "v" and
// separator "+" gives "v+v+v". A count of 0 gives an empty string.
std::string Repeat(int count, const std::function<std::string(int)>& piece,
                   const std::string& separator = "")
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        text += piece(i);
    }
    return text;
}

// Puts depth copies of open before inner and the same number of closes after it, so depth 2 with
// "(", "1", ")" gives "((1))".
std::string Nested(int depth, const std::string& open, const std::string& inner,
                   const std::string& close)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

const TScaleCase Cases[] = {
    {"AdditionChain",
     [] {
         // Each of the 100000 operands is v, which holds 1, so the sum printed is 100000.
         return "var v: Integer := 1;\nPrintLn(" + Repeat(Many, [](int) { return "v"; }, "+")
                + ");\n";
     },
     "100000\r\n"},
    // Folded into one constant while it is read.
    {"StringConstantChain",
     [] { return "PrintLn(Length(" + Repeat(40000, [](int) { return "'ab'"; }, "+") + "));\n"; },
     "80000\r\n"},
    {"MixedChain",
     [] {
         // Every operand is one character long, whether it is s holding 'x' or the literal 'y'.
         // The length therefore equals the operand count, 100000.
         return "var s := 'x';\nPrintLn(Length("
                + Repeat(Many, [](int i) { return i % 3 == 2 ? "s" : "'y'"; }, "+") + "));\n";
     },
     "100000\r\n"},
    {"Statements",
     [] {
         return "var v: Integer;\n" + Repeat(Many, [](int) { return "v := v + 1;\n"; })
                + "PrintLn(v);\n";
     },
     "100000\r\n"},
    {"EmptyStatements", [] { return std::string(Many, ';') + "PrintLn('done');\n"; },
     "done\r\n"},
    {"DistinctStringLiterals",
     [] {
         // Only the last assignment, i = 99999, decides what is printed, but every distinct
         // literal must still be compiled.
         return "var s: String;\n"
                + Repeat(Many, [](int i) { return "s := 'text " + std::to_string(i) + "';\n"; })
                + "PrintLn(s);\n";
     },
     "text 99999\r\n"},
    {"VariableDeclarations",
     [] {
         return Repeat(Many,
                       [](int i) {
                           return "var v" + std::to_string(i) + ": Integer := " + std::to_string(i)
                                  + ";\n";
                       })
                + "PrintLn(v99999);\n";
     },
     "99999\r\n"},
    {"ConstantDeclarations",
     [] {
         // Only c12345 is read, yet all 100000 constants must be declared and looked up among the
         // rest.
         return Repeat(Many,
                       [](int i) {
                           return "const c" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
                       })
                + "PrintLn(c12345);\n";
     },
     "12345\r\n"},
    {"CaseLabels",
     [] {
         // The labels run from 0 to 99999, and only label 77777 matches v, so exactly one line is
         // printed.
         return "var v: Integer := 77777;\ncase v of\n"
                + Repeat(Many,
                         [](int i) {
                             return std::to_string(i) + ": PrintLn('" + std::to_string(i) + "');\n";
                         })
                + "end;\n";
     },
     "77777\r\n"},
    {"Routines",
     [] {
         return Repeat(Many,
                       [](int i) {
                           return "function F" + std::to_string(i) + ": Integer; begin Result := "
                                  + std::to_string(i) + "; end;\n";
                       })
                + "PrintLn(F4242);\n";
     },
     "4242\r\n"},
    // The first constant assignments of a body take the place of the
    // locals' default values.
    {"RoutineLocals",
     [] {
         return "procedure P;\n"
                + Repeat(Many, [](int i) { return "var v" + std::to_string(i) + ": Integer;\n"; })
                + "begin\n"
                + Repeat(Many,
                         [](int i) {
                             return "v" + std::to_string(i) + " := " + std::to_string(i) + ";\n";
                         })
                + "PrintLn(v31415);\nend;\nP;\n";
     },
     "31415\r\n"},
    // Blocks and parentheses as deep as the compiler allows, many times.
    {"NestedBlocks",
     [] {
         // There are 400 statements, each wrapped in 250 begin/end pairs, and each adds 1 to v, so
         // 400 is printed.
         return "var v: Integer;\n"
                + Repeat(400, [](int) { return Nested(250, "begin ", "v := v + 1;", " end;") + "\n"; })
                + "PrintLn(v);\n";
     },
     "400\r\n"},
    {"NestedParentheses",
     [] {
         // Each of the 800 statements adds a 1 wrapped in 120 pairs of parentheses, so v ends at
         // 800.
         return "var v: Integer;\n"
                + Repeat(800, [](int) { return "v := v + " + Nested(120, "(", "1", ")") + ";\n"; })
                + "PrintLn(v);\n";
     },
     "800\r\n"},
};

// Lets gtest print a case by its name in failure output, instead of showing the bytes of the
// function object.
void PrintTo(const TScaleCase& c, std::ostream* os)
{
    *os << c.Name;
}

class tvsCompilerScale : public testing::TestWithParam<TScaleCase> {};

TEST_P(tvsCompilerScale, CompilesAndRuns)
{
    // The script text is built here, once per test instance.
    const std::string source = GetParam().Source();
    const TtvsScriptRunOutcome outcome = CompileAndRunScript(DecodeText(source), 0);
    // On failure, the first compiler message is shown, or nothing if there were no messages.
    ASSERT_EQ(outcome.ExitStatus, 0) << (outcome.Messages.empty()
                                             ? std::string()
                                             : TextToUTF8(outcome.Messages.front()));
    EXPECT_EQ(TextToUTF8(outcome.Output), GetParam().Output);
}

// What one compilation may hold is bounded by the memory limit too: a text
// whose compiled form would pass it does not compile, and the message says
// why.
TEST(tvsCompilerLimit, CompilationStopsAtTheMemoryLimit)
{
    // The same text as the Statements case, which compiles under the default limit.
    const std::string source =
        "var v: Integer;\n" + Repeat(Many, [](int) { return "v := v + 1;\n"; }) + "PrintLn(v);\n";
    // The last argument caps memory at one MiB, the figure the expected message reports.
    const TtvsScriptRunOutcome outcome =
        CompileAndRunScript(DecodeText(source), 0, {}, DefaultCompilerOptions, BytesPerMiB);
    EXPECT_EQ(outcome.ExitStatus, 1);
    ASSERT_EQ(outcome.Messages.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks just the message's prefix
    // and leaves the line number free.
    EXPECT_EQ(TextToUTF8(outcome.Messages.front()).rfind(
                  "Compile Error: Out of memory (limit 1 MiB) [line: ", 0),
              0u)
        << TextToUTF8(outcome.Messages.front());
    EXPECT_EQ(outcome.Output, u"");

    // The same text compiles with room to spare.
    EXPECT_EQ(CompileAndRunScript(DecodeText(source), 0, {}, DefaultCompilerOptions,
                                  64 * BytesPerMiB)
                  .ExitStatus,
              0);
}

// gtest builds each instance's name from the case's Name, so every Name must be unique and a valid
// test name.
INSTANTIATE_TEST_SUITE_P(Many, tvsCompilerScale, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TScaleCase>& param) {
                             return param.param.Name;
                         });

} // namespace
