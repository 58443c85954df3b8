/*
 * Checks that plain C++ functions wrapped by Adapt<F> behave correctly when called through call
 * nodes. The fixture registers each function with AddInternalFunction into its own symbol table.
 * It then builds a call node with the function's own MakeCallNode, attaches argument expressions
 * and runs PrintLn of the call through the tree builder. The cases cover argument conversion and
 * order, write-back of var parameters, registered defaults, passing of the execution, mapping
 * std::bad_alloc to an out-of-memory error, and rejection of parameter lists that disagree with
 * the C++ signature.
 */
#include "tvsFunctions.h"

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "tvsExprsTestTrees.h"

namespace {

// Plain functions adapted by the tests.

UnicodeString Joined(int64_t a, const UnicodeString& b, double c)
{
    // Formats the three values as "a,b,c", so with 7, "8" and 8.0 the result reads 7,8,9.
    return UnicodeString(IntToStr(a).ToU16String() + u"," + b.ToU16String() + u","
                         + FloatToStr(c).ToU16String());
}

// With a = 42 and b = "abc", a becomes 3 (the length of "abc") and b becomes "42".
void Swap(int64_t& a, UnicodeString& b)
{
    // The text must be taken before a is overwritten on the next line.
    const UnicodeString text = IntToStr(a);
    a = static_cast<int64_t>(b.Length());
    b = text;
}

UnicodeString Repeated(std::u16string_view text, int64_t count)
{
    UnicodeString result;
    // A count of zero or less leaves the result empty.
    for (int64_t i = 0; i < count; ++i)
        result += text;
    return result;
}

UnicodeString RunKind(TtvsExecution& exec, int64_t value)
{
    // The prefix depends on whether the execution handed in is a program execution; during a run
    // it is, giving "run 5".
    return Concat(exec.AsProgramExecution() != nullptr ? u"run " : u"compile ",
                  IntToStr(value).View());
}

int64_t Exhausted(int64_t /*value*/)
{
    // Throws on every call, to check that a host function's memory exhaustion surfaces as a script
    // error.
    throw std::bad_alloc();
}

} // namespace

// Plain functions adapted into a table of their own and called through call
// nodes built by hand, as the compiler builds them. (The suite tvsFunctions
// of the compiler tests covers registration and calls in scripts.)
class tvsFunctionAdapter : public testing::Test {
protected:
    // Registers F under name with the flag iffStateless. The result type is taken from F's
    // signature through AdaptedResultType, and the symbol is returned as a TMagicFuncSymbol; the
    // reference dynamic_cast throws std::bad_cast if the symbol is of another kind.
    template <auto F>
    TMagicFuncSymbol& Add(const char16_t* name, std::initializer_list<std::u16string_view> params)
    {
        // params alternate name and type; in these tests a leading @ marks a var parameter and
        // name=value gives a default.
        const TRegisteredInternalFunction record{
            Adapt<F>, name,
            MakeParams(std::span<const std::u16string_view>(params.begin(), params.size())),
            std::u16string(AdaptedResultType<F>), iffStateless};
        return dynamic_cast<TMagicFuncSymbol&>(*AddInternalFunction(FTable, record));
    }

    TExpr Call(TMagicFuncSymbol& func, std::vector<TExpr> args)
    {
        TExpr call = func.Function().MakeCallNode(B.Prog(), func, B.Pos(1, 9));
        for (auto& arg : args)
            dynamic_cast<TInternalFuncCallBase&>(*call).AddArg(std::move(arg));
        return call;
    }

    // What PrintLn(call) prints, or its run-time messages.
    std::u16string RunPrint(TExpr call)
    {
        const ItvsProgramExecution exec = B.Run(B.PrintLn(1, std::move(call)));
        const std::u16string errors = Errors(exec);
        // Errors win: the output is returned only when the run produced no messages.
        return errors.empty() ? Output(exec) : errors;
    }

    // Declared before FTable, so the shared system table exists when FTable is constructed over
    // it.
    TRefPtr<TSystemSymbolTable> FSystem = SharedSystemSymbolTable();
    TSymbolTable FTable{FSystem.Get()};
    // Last, so that the program and its nodes go before the symbols they use.
    TTreeBuilder B;
};

TEST_F(tvsFunctionAdapter, ArgumentsAreReadLeftToRightIntoTheParameterTypes)
{
    auto& joined = Add<&Joined>(u"Joined", {u"a", u"Integer", u"b", u"String", u"c", u"Float"});
    std::vector<TExpr> args;
    // The leading 123 in the expected text is the three traced labels in argument order, printed
    // before Joined's 7,8,9.
    args.push_back(B.Traced(u"1", 7));
    args.push_back(B.Traced(u"2", 8)); // an Integer read as a String
    args.push_back(B.Traced(u"3", 9)); // and as a Float
    EXPECT_EQ(RunPrint(Call(joined, std::move(args))), u"1237,8,9\r\n");
}

TEST_F(tvsFunctionAdapter, VarParametersAreWrittenBack)
{
    auto& swap = Add<&Swap>(u"Swap", {u"@a", u"Integer", u"@b", u"String"});
    const int32_t a = B.NewInt();
    const int32_t b = B.NewInt();
    std::vector<TExpr> args;
    args.push_back(B.IntVar(a));
    args.push_back(B.StrVar(b));
    // The Swap call is wrapped in TNoResultWrapperExpr so it can stand as a statement in the
    // block.
    const ItvsProgramExecution exec = B.Run(
        B.Block(1, B.Assign(1, B.IntVar(a), B.Int(42)), B.Assign(1, B.StrVar(b), B.Str(u"abc")),
                std::make_unique<TNoResultWrapperExpr>(B.Pos(1), Call(swap, std::move(args))),
                B.PrintLn(2, B.IntVar(a)), B.PrintLn(3, B.StrVar(b))));
    EXPECT_EQ(Errors(exec), u"");
    EXPECT_EQ(Output(exec), u"3\r\n42\r\n");
}

TEST_F(tvsFunctionAdapter, MissingArgumentsTakeTheRegisteredDefault)
{
    auto& repeated = Add<&Repeated>(u"Repeated", {u"text", u"String", u"count=3", u"Integer"});
    std::vector<TExpr> args;
    args.push_back(B.Str(u"ab"));
    EXPECT_EQ(RunPrint(Call(repeated, std::move(args))), u"ababab\r\n");

    // Without a default the call node is the host's mistake, reported as such.
    TTreeBuilder other;
    auto& noDefault = Add<&Repeated>(u"NoDefault", {u"text", u"String", u"count", u"Integer"});
    // Built by hand on the second builder, with only the first argument attached.
    TExpr call = noDefault.Function().MakeCallNode(other.Prog(), noDefault, other.Pos(1, 9));
    dynamic_cast<TInternalFuncCallBase&>(*call).AddArg(other.Str(u"ab"));
    const ItvsProgramExecution exec = other.Run(other.PrintLn(1, std::move(call)));
    // Argument 1 is count, the second parameter, so the number counts from zero.
    EXPECT_EQ(Errors(exec), u"Runtime Error: Argument 1 has no value and no default [line: 1, "
                            u"column: 9]\r\n");
}

TEST_F(tvsFunctionAdapter, TheExecutionIsPassedWithoutTakingAnArgument)
{
    auto& runKind = Add<&RunKind>(u"RunKind", {u"value", u"Integer"});
    std::vector<TExpr> args;
    args.push_back(B.Int(5));
    EXPECT_EQ(RunPrint(Call(runKind, std::move(args))), u"run 5\r\n");
}

TEST_F(tvsFunctionAdapter, MemoryExhaustionIsOutOfMemory)
{
    auto& exhausted = Add<&Exhausted>(u"Exhausted", {u"value", u"Integer"});
    std::vector<TExpr> args;
    args.push_back(B.Int(5));
    EXPECT_EQ(RunPrint(Call(exhausted, std::move(args))),
              u"Runtime Error: Out of memory [line: 1, column: 9]\r\n");
}

TEST_F(tvsFunctionAdapter, RegistrationMustMatchTheFunction)
{
    const struct {
        const char* name;
        std::vector<std::u16string_view> params;
    } cases[] = {
        {"one parameter missing", {u"@a", u"Integer"}},
        {"one parameter too many", {u"@a", u"Integer", u"@b", u"String", u"c", u"Integer"}},
        {"a var parameter registered as a value", {u"a", u"Integer", u"@b", u"String"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result type is empty and the flags zero; the mismatch is detected at registration,
        // before any call.
        const TRegisteredInternalFunction record{Adapt<&Swap>, u"Swap", MakeParams(c.params), u"",
                                                 0};
        try {
            AddInternalFunction(FTable, record);
            // Reached only if AddInternalFunction accepted the mismatched parameter list.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"The parameters of \"Swap\" do not match its host function");
        }
    }
}
