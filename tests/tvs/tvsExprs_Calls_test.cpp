// The call machinery seen from the host: one compiled program shared by
// runs on several threads, references to locations outside the data stack,
// and the data stack left as it was found however calls end.
#include "tvsExprs_Calls.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tvsComp.h"
#include "tvsGuardian.h"

namespace {

// Recursion, var and lazy parameters, routine values of script and host
// routines, and a nested routine used as a value: every kind of call
// the tree shares between runs.
constexpr char16_t SharedTreeScript[] = uR"(
type TIntFunc = function(x: Integer): Integer;
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
procedure Bump(var n: Integer; lazy step: Integer);
begin
  n := n + step + step;
end;
function Apply(f: TIntFunc; v: Integer): Integer;
begin
  Result := f(v);
end;
function Scaled(k: Integer): Integer;
var acc: Integer;
begin
  function Mul(x: Integer): Integer;
  begin
    Result := x * k + acc;
  end;
  acc := 1;
  Result := Apply(@Mul, 5);
end;
var total := 0;
var i: Integer;
for i := 1 to 50 do begin
  Bump(total, Fib(i mod 12));
  total := total + Scaled(i);
end;
var show: function(i: Integer): String := @IntToStr;
PrintLn(show(total));
)";

std::u16string RunOnce(TtvsMainProgram& prog)
{
    ItvsProgramExecution exec = prog.Execute();
    return exec->Result()->ToU16String() + exec->Messages().AsInfo();
}

TEST(tvsExprs_Calls, OneTreeServesRunsOnSeveralThreadsAtOnce)
{
    TtvsScriptComponent component;
    component.Config().SetCompilerOptions(
        TCompilerOptions{TCompilerOption::coOptimize, TCompilerOption::coAllowClosures});
    TRefPtr<TtvsMainProgram> prog = component.Compile(SharedTreeScript);
    ASSERT_EQ(prog->Messages().AsInfo(), u"");
    const std::u16string expected = RunOnce(*prog);
    ASSERT_EQ(expected.substr(expected.size() - 2), u"\r\n");

    constexpr int Threads = 4;
    constexpr int RunsEach = 25;
    std::vector<std::u16string> seen(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < RunsEach; ++r) {
                const std::u16string output = RunOnce(*prog);
                if (output != expected) {
                    seen[static_cast<size_t>(t)] = output;
                    return;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& output : seen)
        EXPECT_EQ(output, u"");
}

// An object that tells when it is freed.
class TOwner final : public TRefCountedObject {
public:
    explicit TOwner(bool& freed) : FFreed(freed) {}
    ~TOwner() override { FFreed = true; }
    TData Fields{Variant(int64_t{1}), Variant(int64_t{2})};

private:
    bool& FFreed;
};

TEST(tvsExprs_Calls, ReferencesOutsideTheStackHoldWhatKeepsTheirDataAlive)
{
    TtvsScriptComponent component;
    TRefPtr<TtvsMainProgram> prog = component.Compile(u"");
    ItvsProgramExecution exec = prog->CreateNewExecution();

    // A location on the data stack is named by its address alone.
    const Variant onStack = MakeByRef(*exec, {&exec->Stack().Data(), 7});
    EXPECT_TRUE(onStack.IsInteger());
    EXPECT_EQ(ResolveByRef(*exec, onStack).Addr, 7);

    bool freed = false;
    TRefPtr<TOwner> owner(new TOwner(freed));
    Variant ref = MakeByRef(*exec, {&owner->Fields, 1, owner.Get()});
    TOwner* raw = owner.Get();
    owner.Reset();
    EXPECT_FALSE(freed);
    const TDataExpr::TDataPtr location = ResolveByRef(*exec, ref);
    EXPECT_EQ(location.Data, &raw->Fields);
    EXPECT_EQ(location.Slot().ToInteger(), 2);
    location.Slot() = Variant(int64_t{5});
    EXPECT_EQ(raw->Fields[1].ToInteger(), 5);
    ref.Clear();
    EXPECT_TRUE(freed);

    // Anything else in a by-reference slot is a broken reference, not a
    // location.
    EXPECT_THROW(ResolveByRef(*exec, Variant(u"x")), EScriptError);
}

} // namespace
