// The host's view of a running script: a host routine that reads and writes
// the script's variables and calls back into its routines while the script
// runs, and a host that calls a compiled program's routines after its body
// ran.
#include "tvsInfo.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tvsComp.h"
#include "tvsExceptions.h"
#include "tvsExprs.h"
#include "tvsFunctions.h"
#include "tvsGuardian.h"
#include "tvsScriptObjects.h"

namespace {

// What the host routine Host(x) does; set by each test.
std::function<void(TProgramInfo&)> HostBody;

class THostFunction final : public TInternalFunction {
public:
    // Forwards to whatever the current test set; an empty HostBody would throw
    // std::bad_function_call.
    void Execute(TProgramInfo& info) override { HostBody(info); }
};

class THostUnit final : public TtvsEmptyUnit {
public:
    // The unit registers one routine, Host(x: Variant): Variant, with no flags.
    THostUnit() : TtvsEmptyUnit(u"HostAccess") {}

protected:
    void AddUnitSymbols(TSymbolTable& table) override
    {
        const std::u16string_view params[] = {u"x", u"Variant"};
        // Unlike the adapted functions, this entry builds a THostFunction that receives the whole
        // TProgramInfo rather than converted arguments.
        AddInternalFunction(table, {&MakeInternalFunction<THostFunction>, u"Host",
                                    MakeParams(params), u"Variant", 0});
    }
};

// Declarations every test script starts with.
constexpr char16_t Declarations[] = uR"(
type TPoint = record X, Y: Integer; end;
type TGreeter = class
  FName: String;
  constructor Create(n: String);
  function Greet(s: String): String; virtual;
  property Name: String read FName write FName;
  function GetPart(i: Integer): String;
  procedure SetPart(i: Integer; v: String);
  property Part[i: Integer]: String read GetPart write SetPart;
end;
type TLoud = class(TGreeter)
  function Greet(s: String): String; override;
end;
constructor TGreeter.Create(n: String); begin FName := n; end;
function TGreeter.Greet(s: String): String; begin Result := s + ', ' + FName; end;
function TGreeter.GetPart(i: Integer): String; begin Result := Copy(FName, i, 1); end;
procedure TGreeter.SetPart(i: Integer; v: String); begin FName := FName + v + IntToStr(i); end;
function TLoud.Greet(s: String): String; begin Result := UpperCase(inherited Greet(s)); end;
function Twice(n: Integer): Integer; begin Result := 2 * n; end;
procedure Bump(var n: Integer; by: Integer); begin n := n + by; end;
function MakePoint(x, y: Integer): TPoint; begin Result.X := x; Result.Y := y; end;
function Fail(n: Integer): Integer; begin Result := 10 div n; end;
var counter: Integer := 41;
var pt: TPoint;
var arr: array of Integer;
var grid: array [1..2, 1..3] of Integer;
var g: TGreeter := TLoud.Create('world');
var nobody: TGreeter;
pt.X := 3; pt.Y := 4;
arr.Add(10); arr.Add(20); arr.Add(30);
grid[2, 3] := 23;
)";

class tvsInfo : public testing::Test {
protected:
    // The unit is added before any Compile, so every test script can call Host.
    tvsInfo() { FComponent.AddUnit(&FUnit); }
    ~tvsInfo() override
    {
        FComponent.RemoveUnit(&FUnit);
        // Clearing HostBody keeps one test's lambda, and whatever it captured, from outliving the
        // test.
        HostBody = nullptr;
    }

    // Compiles the declarations and body; the run is begun and the body
    // run, not ended.
    ItvsProgramExecution Start(std::u16string_view body)
    {
        FProg = FComponent.Compile(std::u16string(Declarations) + std::u16string(body));
        // EXPECT rather than ASSERT: a failed compile is reported with its messages as text, and
        // the test carries on.
        EXPECT_FALSE(FProg->Messages().HasErrors()) << TextToUTF8(FProg->Messages().AsInfo());
        ItvsProgramExecution exec = FProg->CreateNewExecution();
        // BeginProgram then RunProgram(0) runs the body but leaves the program open;
        // MainProgramInfo works only until EndProgram, which each test calls itself.
        exec->BeginProgram();
        exec->RunProgram(0);
        return exec;
    }

    static std::string Text(const ItvsProgramExecution& exec)
    {
        // Printed output comes first, then any messages, so run-time errors appear after what was
        // printed before them.
        return TextToUTF8(exec->Result()->ToString().View())
               + TextToUTF8(exec->Messages().AsInfo());
    }

    TtvsScriptComponent FComponent;
    THostUnit FUnit;
    TRefPtr<TtvsMainProgram> FProg;
};

template <class F> std::string RaisedBy(F&& f)
{
    try {
        // Only Exception is caught; any other exception type propagates out of the test.
        f();
    } catch (const Exception& e) {
        return TextToUTF8(e.Message());
    }
    return "(nothing raised)";
}

} // namespace

// A host routine reads its argument and the main program's variables, writes
// them, and calls script routines and methods while the script runs.
TEST_F(tvsInfo, HostRoutineReadsWritesAndCallsBack)
{
    // Traced with x = 1: counter becomes 41 + 1 = 42, pt gives 3 + 4 = 7 and Twice(7) = 14. g is a
    // TLoud, so Greet('hello') is upper-cased to HELLO, WORLD, and the host result is "14 HELLO,
    // WORLD".
    HostBody = [](TProgramInfo& info) {
        const int64_t x = info.ValueAsInteger(u"x");
        TInfoRef counter = info.Vars(u"counter");
        counter->SetValue(Variant(counter->ValueAsInteger() + x));
        const int64_t sum = info.Vars(u"pt")->Member(u"X")->ValueAsInteger()
                            + info.Vars(u"pt")->Member(u"Y")->ValueAsInteger();
        // A single index for the one-dimensional dynamic array; index 1 is its second element, 20,
        // replaced by 99.
        const int64_t index[] = {1};
        info.Vars(u"arr")->Element(index)->SetValue(Variant(int64_t{99}));
        const Variant arg[] = {Variant(sum)};
        const int64_t twice = info.Func(u"Twice")->Call(arg)->ValueAsInteger();
        const Variant hello[] = {Variant(UnicodeString(u"hello"))};
        const UnicodeString greeting =
            info.Vars(u"g")->Method(u"Greet")->Call(hello)->ValueAsString();
        info.SetResultAsString(
            UnicodeString(IntToStr(twice).ToU16String() + u" " + greeting.ToU16String()));
    };
    const ItvsProgramExecution exec = Start(uR"(
PrintLn(Host(1));
PrintLn(counter);
PrintLn(arr[1]);
)");
    EXPECT_EQ(Text(exec), "14 HELLO, WORLD\r\n42\r\n99\r\n");
    exec->EndProgram();
}

// Host and script calling each other in turn, with a record result that
// each call of the same routine must keep apart.
TEST_F(tvsInfo, NestedCallsBetweenHostAndScript)
{
    // Deep(n).Y is Host(n) = (n - 1) + Deep(n - 1).Y + 1, with Host(0) = 0. This gives Y values 1,
    // 3, 6 and 10 for n = 1 to 4, so p prints as 4 10.
    HostBody = [](TProgramInfo& info) {
        const int64_t x = info.ValueAsInteger(u"x");
        if (x == 0) {
            info.SetResultAsInteger(0);
            return;
        }
        const Variant below[] = {Variant(x - 1)};
        // Each recursive Deep call returns its own record, which must not be overwritten by the
        // deeper call it makes through Host.
        TInfoRef deeper = info.Func(u"Deep")->Call(below);
        info.SetResultAsInteger(deeper->Member(u"X")->ValueAsInteger()
                                + deeper->Member(u"Y")->ValueAsInteger() + 1);
    };
    const ItvsProgramExecution exec = Start(uR"(
function Deep(n: Integer): TPoint; begin Result.X := n; Result.Y := Host(n); end;
var p := Deep(4);
PrintLn(IntToStr(p.X) + ' ' + IntToStr(p.Y));
)");
    EXPECT_EQ(Text(exec), "4 10\r\n");
    exec->EndProgram();
}

// Errors raised by the host's use of the view reach the script as run-time
// errors at the call.
TEST_F(tvsInfo, MisuseInsideAHostRoutineIsARunTimeErrorAtTheCall)
{
    // Vars raises for an unknown name; the error stops the run at the Host call, so 'b' is never
    // printed.
    HostBody = [](TProgramInfo& info) { info.Vars(u"missing"); };
    const ItvsProgramExecution exec = Start(u"PrintLn('a');\nHost(0);\nPrintLn('b');\n");
    EXPECT_EQ(Text(exec),
              "a\r\nRuntime Error: Variable \"missing\" not found [line: 34, column: 1]\r\n");
    exec->EndProgram();
}

// After the body ran, the host calls the program's routines and reads what
// they left: values, var parameters, records, objects, inherited methods.
TEST_F(tvsInfo, HostCallsTheProgramAfterItsBodyRan)
{
    const ItvsProgramExecution exec = Start(u"counter := 5;\n");
    // The program is still open because Start does not end it, so the main program's variables and
    // routines are reachable.
    TProgramInfo info = MainProgramInfo(*exec);

    EXPECT_EQ(info.ValueAsInteger(u"counter"), 5);
    const Variant seven[] = {Variant(int64_t{7})};
    EXPECT_EQ(info.Func(u"Twice")->Call(seven)->ValueAsInteger(), 14);

    // var parameters through Parameter and Call without arguments.
    TInfoRef bump = info.Func(u"Bump");
    // Values are set through the routine's parameters, and Call without arguments uses them; n is
    // read back as 10 + 5 = 15.
    bump->Parameter(u"n")->SetValue(Variant(int64_t{10}));
    bump->Parameter(u"by")->SetValue(Variant(int64_t{5}));
    bump->Call();
    EXPECT_EQ(bump->Parameter(u"n")->ValueAsInteger(), 15);
    // and with arguments: the value goes in, the variable stays the host's.
    const Variant bumpArgs[] = {Variant(int64_t{1}), Variant(int64_t{2})};
    // Bump is a procedure, so Call returns a null reference.
    EXPECT_EQ(bump->Call(bumpArgs), nullptr);

    // A record result of two slots.
    const Variant xy[] = {Variant(int64_t{8}), Variant(int64_t{9})};
    TInfoRef point = info.Func(u"MakePoint")->Call(xy);
    EXPECT_EQ(point->Member(u"Y")->ValueAsInteger(), 9);
    // The record's data holds one slot per Integer field.
    EXPECT_EQ(point->Data().size(), 2u);
    EXPECT_EQ(point->FieldMemberNames(), (std::vector<std::u16string>{u"X", u"Y"}));

    // Static and dynamic arrays.
    const int64_t cell[] = {2, 3};
    EXPECT_EQ(info.Vars(u"grid")->Element(cell)->ValueAsInteger(), 23);
    // For grid, high refers to the first dimension, 1..2; for arr, Length counts its three
    // elements.
    EXPECT_EQ(info.Vars(u"grid")->Member(u"high")->ValueAsInteger(), 2);
    EXPECT_EQ(info.Vars(u"arr")->Member(u"Length")->ValueAsInteger(), 3);
    EXPECT_EQ(info.Vars(u"arr")->Data().size(), 3u);

    // Objects: properties, fields, virtual dispatch, the inherited method.
    TInfoRef g = info.Vars(u"g");
    // An object's value as a string is its run-time class name, TLoud, not the declared TGreeter.
    EXPECT_EQ(g->ValueAsString().ToU16String(), u"TLoud");
    g->Member(u"Name")->SetValue(Variant(UnicodeString(u"you")));
    EXPECT_EQ(g->Member(u"FName")->ValueAsString().ToU16String(), u"you");
    const Variant hi[] = {Variant(UnicodeString(u"hi"))};
    EXPECT_EQ(g->Method(u"Greet")->Call(hi)->ValueAsString().ToU16String(), u"HI, YOU");
    // GetInherited skips TLoud's override and calls TGreeter.Greet, so the text is not
    // upper-cased.
    EXPECT_EQ(g->Method(u"Greet")->GetInherited()->Call(hi)->ValueAsString().ToU16String(),
              u"hi, you");
    TInfoRef part = g->Member(u"Part");
    // Part is an indexed property: reading with i = 2 calls GetPart, giving Copy('you', 2, 1) =
    // 'o'.
    part->Parameter(u"i")->SetValue(Variant(int64_t{2}));
    EXPECT_EQ(part->ValueAsString().ToU16String(), u"o");
    // Writing calls SetPart(2, '!'), which appends '!' and '2' to the name, giving you!2.
    part->SetValue(Variant(UnicodeString(u"!")));
    EXPECT_EQ(g->Member(u"Name")->ValueAsString().ToU16String(), u"you!2");
    EXPECT_EQ(RaisedBy([&] { part->Parameter(u"j"); }),
              "No index parameter \"j\" found for property \"Part\"");
    // A nil object prints as (nil), and asking for its object yields null.
    EXPECT_EQ(info.Vars(u"nobody")->ValueAsString().ToU16String(), u"(nil)");
    EXPECT_EQ(info.ValueAsObject(u"nobody"), nullptr);

    // A constructor through the class, tied to a host object.
    int hostObject = 0;
    const Variant name[] = {Variant(UnicodeString(u"host"))};
    // The constructor is called through the class with a host pointer attached, which the new
    // object then returns as its external object.
    TInfoRef made = info.Vars(u"TGreeter")->GetConstructor(u"Create", &hostObject)->Call(name);
    EXPECT_EQ(made->Member(u"Name")->ValueAsString().ToU16String(), u"host");
    EXPECT_EQ(made->ExternalObject(), &hostObject);

    // A script error in the called routine comes back to the host, and the
    // run goes on afterwards.
    const Variant zero[] = {Variant(int64_t{0})};
    // The script's division by zero comes back as an Exception, and the next call on the same
    // execution still works.
    EXPECT_EQ(RaisedBy([&] { info.Func(u"Fail")->Call(zero); }), "Division by zero");
    EXPECT_EQ(info.Func(u"Twice")->Call(seven)->ValueAsInteger(), 14);

    exec->EndProgram();
    // Once EndProgram has run, asking for the main program's info raises.
    EXPECT_EQ(RaisedBy([&] { MainProgramInfo(*exec); }),
              "Must call BeginProgram before accessing Info");
}

// The messages of wrong use, each raised to the host.
TEST_F(tvsInfo, WrongUseRaisesItsMessage)
{
    // An empty body leaves only the declarations' statements to run, so pt, arr and grid hold
    // their set values.
    const ItvsProgramExecution exec = Start(u"");
    TProgramInfo info = MainProgramInfo(*exec);
    const Variant one[] = {Variant(int64_t{1})};
    // arr has three elements, 0 to 2, so index 3 is out of range; the messages' Index 0 names the
    // position of the failing index, the first.
    const int64_t three[] = {3};
    const int64_t zero[] = {0};
    // The first index 3 exceeds grid's 1..2 before the second is checked.
    const int64_t outside[] = {3, 1};
    const int64_t tooMany[] = {1, 1, 1};
    const struct {
        const char* name;
        std::function<void()> use;
        const char* message;
    } cases[] = {
        {"unknown variable", [&] { info.Vars(u"nope"); }, "Variable \"nope\" not found"},
        {"routine as variable", [&] { info.Vars(u"Twice"); },
         ".Vars[] can't handle this symbol: \"function Twice(Integer): Integer\". Use .Func[] or "
         ".Method[] instead"},
        {"unknown routine", [&] { info.Func(u"nope"); }, "Function/Method \"nope\" not found"},
        {"variable as routine", [&] { info.Func(u"counter"); },
         ".Func[] can't handle this symbol: \"counter: Integer\". Use .Vars[] instead"},
        {"argument count", [&] { info.Func(u"MakePoint")->Call(one); },
         "Invalid number of parameters (1 instead of 2) to call function function "
         "MakePoint(Integer, Integer): TPoint"},
        {"record through Value", [&] { info.Vars(u"pt")->SetValue(Variant(int64_t{1})); },
         "To write values of type \"record TPoint\" use .Data!"},
        {"record data size", [&] { info.Vars(u"pt")->SetData(TData(3)); },
         "Input data of invalid size: 3 instead of 2"},
        {"record member", [&] { info.Vars(u"pt")->Member(u"Z"); },
         "No member \"Z\" found in record \"record TPoint\""},
        {"dynamic upper bound", [&] { info.Vars(u"arr")->Element(three); },
         "Upper bound exceeded! Index 0"},
        {"static bound of the first index", [&] { info.Vars(u"grid")->Element(outside); },
         "Upper bound exceeded! Index 0"},
        {"static lower bound", [&] { info.Vars(u"grid")->Element(zero); },
         "Lower bound exceeded! Index 0"},
        {"too many indices", [&] { info.Vars(u"grid")->Element(tooMany); }, "Too many indices"},
        {"no index", [&] { info.Vars(u"arr")->Element({}); }, "Too few indices"},
        {"scalar element", [&] { info.Vars(u"counter")->Element(zero); },
         "Operation \"IInfo.Element\" not possible on a symbol of type \"Integer\"!"},
        {"unknown method", [&] { info.Vars(u"g")->Method(u"Shout"); },
         "Method \"Shout\" not found in class \"TLoud\""},
        {"unknown member", [&] { info.Vars(u"g")->Member(u"Shout"); },
         "\"Shout\" isn't a member of class \"TLoud\""},
        {"member of nil", [&] { info.Vars(u"nobody")->Member(u"Name"); },
         "Object not instantiated"},
        {"instance method through the class",
         [&] { info.Vars(u"TGreeter")->Method(u"Greet")->Call(one); },
         "Class method or constructor expected"},
        {"unknown parameter", [&] { info.Func(u"Twice")->Parameter(u"m"); },
         "No parameter \"m\" found in function \"function Twice(Integer): Integer\""},
        {"constant", [&] { info.Vars(u"counter")->Member(u"x"); },
         "Operation \"IInfo.Member\" not possible on a symbol of type \"Integer\"!"},
    };
    // Each case is run in turn; the case name is printed with any mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(RaisedBy(c.use), c.message) << c.name;
    exec->EndProgram();
}
