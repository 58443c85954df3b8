/*
 * Compiles and runs script texts for a host. A script component owns a compiler and a
 * configuration, and it lists itself among the configuration's units as the unit "Default". That
 * unit's symbol table is either built for the component or linked to one table cached for the
 * whole process. CompileAndRunScript and CompileScriptSymbols each build a fresh component inside
 * RunOnLargeStack. RunOnLargeStack does the work on the main thread when that thread's stack limit
 * is already large enough, and otherwise on a joined thread with a large stack, carrying any
 * exception back. AllowMainThreadScripts raises the process's stack limit so that later runs can
 * take the main-thread path.
 */
#include "tvsComp.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <typeinfo>

#include "tvsExprs.h"
#include "tvsGuardian.h"
#include "tvsMathFunctions.h"
#include "tvsStringFunctions.h"
#include "tvsTimeFunctions.h"
#include "tvsVariantFunctions.h"

namespace {

// Scripts may nest 1023 calls, each several native frames deep, and a debug
// or sanitizer build uses far more stack per frame than a release build.
// The memory is reserved, not committed, so a generous size costs nothing.
constexpr size_t ScriptThreadStackSize = size_t{256} * 1024 * 1024;

// Text of the Exception thrown when pthread_create fails, so that no script runs.
constexpr char16_t ThreadStartFailedMsg[] = u"Could not start a thread to run the script";

// The main thread's stack grows on demand up to its limit: when that
// limit is large enough already, the main thread runs a script itself.
bool MainThreadStackIsLarge()
{
    // Only the main thread's stack grows up to RLIMIT_STACK, and on Linux the main thread's id
    // equals the process id, so every other thread answers false.
    if (::getpid() != ::gettid())
        return false;
    rlimit limit{};
    // A failed query counts as a small stack, and the script then goes to a new thread.
    if (::getrlimit(RLIMIT_STACK, &limit) != 0)
        return false;
    // RLIM_INFINITY means no limit; a soft limit of 8 MiB, for example, is below the 256 MiB
    // needed and gives false.
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= ScriptThreadStackSize;
}

// Runs work on a thread with a large stack (a new one unless the main
// thread's will do) and waits for it; whatever work throws is thrown again
// here.
void RunOnLargeStack(const std::function<void()>& work)
{
    // Runs inline, so exceptions from work reach the caller directly, with no thread started.
    if (MainThreadStackIsLarge()) {
        work();
        return;
    }
    // The job lives in this frame and the new thread reaches it through arg; it stays valid
    // because this function joins the thread before it returns.
    struct TJob {
        const std::function<void()>* Work;
        std::exception_ptr Error;
    } job{&work, nullptr};
    // A lambda without captures converts to the plain function pointer that pthread_create
    // requires.
    const auto entry = [](void* arg) -> void* {
        auto* j = static_cast<TJob*>(arg);
        // An exception must not leave a thread's entry function, so it is stored here and thrown
        // again on the calling thread.
        try {
            (*j->Work)();
        } catch (...) {
            j->Error = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The thread keeps its own copy of the attributes, so destroying attr right after
    // pthread_create is allowed.
    pthread_attr_setstacksize(&attr, ScriptThreadStackSize);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, entry, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        throw Exception(ThreadStartFailedMsg);
    // Blocks until work has finished, which keeps job and work alive for the whole run.
    pthread_join(thread, nullptr);
    // Thrown again on the caller's thread, so callers see script failures the same way whether or
    // not a thread was started.
    if (job.Error)
        std::rethrow_exception(job.Error);
}

// The "Default" unit's symbols under the default result type, shared by
// every component: a page request would otherwise build them afresh.
class TDefaultUnitCache final {
public:
    // Builds the table when none is cached or when asked for a different system table than the one
    // it was built over; otherwise it returns the cached table. The lock makes concurrent first
    // calls build it only once.
    IStaticSymbolTable Table(TSystemSymbolTable& systemTable)
    {
        const std::lock_guard lock(FLock);
        if (!FTable || FSystemTable != &systemTable) {
            // Clears the cache before building, so that if building throws, no table tied to the
            // old system table is left behind.
            FTable.Reset();
            FSystemTable = nullptr;
            auto table = MakeRef<TStaticSymbolTable>(&systemTable);
            AddPrintFunctions(*table);
            // Prepare runs before the table is stored, so callers only ever receive a finished
            // table.
            table->Prepare();
            FTable = table;
            // Held alive by the table, whose parent it is.
            FSystemTable = &systemTable;
        }
        return FTable;
    }

private:
    std::mutex FLock;
    IStaticSymbolTable FTable;
    const TSystemSymbolTable* FSystemTable = nullptr;
};

// Function-local static: it is built on first use, and C++ makes that initialisation safe across
// threads.
TDefaultUnitCache& DefaultUnitCache()
{
    static TDefaultUnitCache cache;
    return cache;
}

// Appends in list order, so compile messages and run messages keep the order in which they were
// reported.
void AppendMessages(const TtvsMessageList& list, std::vector<std::u16string>& out)
{
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.GetMsg(i).FormattedText());
}

} // namespace

// ---------------------------------------------------------------------------
// TtvsEmptyUnit

TSymbolTable* TtvsEmptyUnit::CreateUnitTable(TSystemSymbolTable& systemTable)
{
    // Held in a unique_ptr so the table is freed if AddUnitSymbols throws; on success the caller
    // takes the raw pointer.
    auto table = std::make_unique<TUnitSymbolTable>(&systemTable);
    AddUnitSymbols(*table);
    return table.release();
}

// ---------------------------------------------------------------------------
// TtvsConfiguration

TtvsConfiguration::TtvsConfiguration() : FResultType(std::make_shared<TtvsDefaultResultType>())
{
    // Every new configuration starts with the internal unit as its first unit.
    FUnits.push_back(&TInternalUnit::Instance());
}

TtvsConfiguration::~TtvsConfiguration()
{
    // Unregisters, so the filter will not call FilterFreed on a configuration that has been
    // destroyed.
    if (FFilter != nullptr)
        FFilter->RemoveFreeNotification(this);
}

// The filter, result type, hints level, recursion depth, stack chunk size, conditionals, events
// and units of this configuration keep their values.
void TtvsConfiguration::Assign(const TtvsConfiguration& source)
{
    FCompilerOptions = source.FCompilerOptions;
    FMaxDataSize = source.FMaxDataSize;
    FScriptPaths = source.FScriptPaths;
    FTimeoutMilliseconds = source.FTimeoutMilliseconds;
    FMemoryLimit = source.FMemoryLimit;
    FCompileFileSystem = source.FCompileFileSystem;
}

ItvsFileSystem TtvsConfiguration::AllocateCompileFileSystem() const
{
    // A linked custom file system may decline by returning none, and the operating system's files
    // are then used.
    if (FCompileFileSystem) {
        if (ItvsFileSystem fileSystem = FCompileFileSystem->AllocateFileSystem())
            return fileSystem;
    }
    return MakeRef<TtvsOSFileSystem>();
}

void TtvsConfiguration::SetFilter(TtvsFilter* filter)
{
    // Returns early so the same filter's notification is not removed and added again.
    if (filter == FFilter)
        return;
    // Moves the free notification from the old filter to the new one, so only the current filter
    // can clear FFilter.
    if (FFilter != nullptr)
        FFilter->RemoveFreeNotification(this);
    FFilter = filter;
    if (FFilter != nullptr)
        FFilter->AddFreeNotification(this);
}

// A filter that is no longer the current one leaves FFilter untouched.
void TtvsConfiguration::FilterFreed(TtvsFilter* filter)
{
    if (filter == FFilter)
        FFilter = nullptr;
}

void TtvsConfiguration::SetResultType(std::shared_ptr<TtvsResultType> resultType)
{
    // A null pointer installs a fresh default result type, which keeps ResultType() always
    // dereferenceable.
    FResultType = resultType ? std::move(resultType) : std::make_shared<TtvsDefaultResultType>();
}

void TtvsConfiguration::SetTimeOut(int32_t seconds)
{
    // The time-out is a 32-bit millisecond count; larger values saturate.
    const int64_t ms = int64_t{seconds} * 1000;
    // Example: 3000000 seconds gives 3000000000 ms, which is above the int32 maximum of
    // 2147483647, so the time-out becomes 2147483647.
    FTimeoutMilliseconds = static_cast<int32_t>(std::clamp<int64_t>(
        ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TSystemSymbolTable& TtvsConfiguration::SystemTable()
{
    // Fetched on first use and held by FSystemTable from then on.
    if (!FSystemTable)
        FSystemTable = SharedSystemSymbolTable();
    return *FSystemTable;
}

// ---------------------------------------------------------------------------
// TtvsScriptComponent

TtvsScriptComponent::TtvsScriptComponent()
    : TtvsEmptyUnit(DefaultUnitName)
    , FCompiler(std::make_unique<TtvsCompiler>())
    , FConfig(std::make_unique<TtvsConfiguration>())
{
    // The engine's own libraries are there for every script, in pages and
    // on the command line alike; registering twice changes nothing.
    RegisterStringFunctions();
    RegisterMathFunctions();
    RegisterTimeFunctions();
    RegisterVariantFunctions();
    // The component lists itself as a unit, so its AddUnitSymbols supplies the symbols of the unit
    // "Default".
    AddUnit(this);
}

TtvsScriptComponent::~TtvsScriptComponent() = default;

TRefPtr<TtvsMainProgram> TtvsScriptComponent::Compile(std::u16string_view text)
{
    // The compiler reads the configuration on every call, so changes made to it apply to the next
    // Compile.
    return FCompiler->Compile(text, *FConfig);
}

TSymbolTable* TtvsScriptComponent::CreateUnitTable(TSystemSymbolTable& systemTable)
{
    const TtvsResultType& resultType = FConfig->ResultType();
    // The cache holds only the Print functions of the exact default result type with no
    // dependencies; typeid rejects derived result types, which build a table of their own, as does
    // any dependency.
    if (typeid(resultType) != typeid(TtvsDefaultResultType) || !DependencyList().empty())
        return TtvsEmptyUnit::CreateUnitTable(systemTable);
    // A new linked table over the shared cached table is made on every call.
    return new TLinkedSymbolTable(DefaultUnitCache().Table(systemTable).Get());
}

void TtvsScriptComponent::AddUnit(ItvsUnit* unit)
{
    // Removing first keeps each unit listed at most once and moves a unit that is added again to
    // the end.
    RemoveUnit(unit);
    if (unit != nullptr)
        FConfig->Units().push_back(unit);
}

// Removes the first match only, and returns false when the unit is not listed.
bool TtvsScriptComponent::RemoveUnit(ItvsUnit* unit)
{
    auto& units = FConfig->Units();
    const auto it = std::find(units.begin(), units.end(), unit);
    if (it == units.end())
        return false;
    units.erase(it);
    return true;
}

// The result type decides how scripts print; the default one prints with
// Print and PrintLn.
void TtvsScriptComponent::AddUnitSymbols(TSymbolTable& table)
{
    TtvsResultType& resultType = FConfig->ResultType();
    resultType.AddResultSymbols(table);
    // dynamic_cast also accepts classes derived from the default result type, which the exact
    // typeid test in CreateUnitTable turns away, so such types get Print in their own table.
    if (dynamic_cast<TtvsDefaultResultType*>(&resultType) != nullptr)
        AddPrintFunctions(table);
}

// ---------------------------------------------------------------------------
// Compile and run

bool AllowMainThreadScripts()
{
    // Nothing needs changing when the current soft limit is already large enough.
    if (MainThreadStackIsLarge())
        return true;
    rlimit limit{};
    if (::getpid() != ::gettid() || ::getrlimit(RLIMIT_STACK, &limit) != 0)
        return false;
    // The soft limit can be raised only up to the hard limit, so a hard limit below the needed
    // size gives false.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < ScriptThreadStackSize)
        return false;
    // Only the soft limit changes; the hard limit stays as it was read.
    limit.rlim_cur = ScriptThreadStackSize;
    return ::setrlimit(RLIMIT_STACK, &limit) == 0;
}

TtvsScriptRunOutcome CompileAndRunScript(std::u16string_view source, int64_t timeoutMs,
                                         const std::vector<std::u16string>& scriptPaths,
                                         TCompilerOptions options, int64_t memoryLimit)
{
    TtvsScriptRunOutcome outcome;
    // A negative time-out becomes 0 (none), and counts above the int32 maximum saturate.
    const auto timeout = static_cast<int32_t>(
        std::clamp<int64_t>(timeoutMs, 0, std::numeric_limits<int32_t>::max()));
    // The component is created, compiled and run inside work, so all of it uses the large stack;
    // outcome is captured by reference and filled in there.
    RunOnLargeStack([&] {
        TtvsScriptComponent component;
        component.Config().ScriptPaths() = scriptPaths;
        component.Config().SetCompilerOptions(options);
        component.Config().SetMemoryLimit(memoryLimit);
        const TRefPtr<TtvsMainProgram> prog = component.Compile(source);
        AppendMessages(prog->Messages(), outcome.Messages);
        // Compile errors stop here with status 1, and nothing runs.
        if (prog->Messages().HasErrors()) {
            outcome.ExitStatus = 1;
            return;
        }
        const ItvsProgramExecution exec = prog->Execute(timeout);
        // A run may end without a result, and Output then stays empty.
        if (const TtvsResult* result = exec->Result())
            outcome.Output = result->ToU16String();
        AppendMessages(exec->Messages(), outcome.Messages);
        // Any run-time message gives status 2, not just errors.
        outcome.ExitStatus = exec->Messages().Count() > 0 ? 2 : 0;
        // When several run-time error messages carry an exception class, the last one is kept.
        for (int i = 0; i < exec->Messages().Count(); ++i)
            if (const auto* message =
                    dynamic_cast<const TRuntimeErrorMessage*>(&exec->Messages().GetMsg(i)))
                if (!message->ExceptionClass().empty())
                    outcome.ExceptionClass = message->ExceptionClass();
    });
    return outcome;
}

TtvsScriptRunOutcome CompileScriptSymbols(std::u16string_view source,
                                          const std::vector<std::u16string>& scriptPaths,
                                          const std::u16string& mainName, TCompilerOptions options)
{
    TtvsScriptRunOutcome outcome;
    // Switched on whatever the caller passed, because the listing is read from the symbol
    // dictionary.
    options.Include(TCompilerOption::coSymbolDictionary);
    RunOnLargeStack([&] {
        TtvsScriptComponent component;
        component.Config().ScriptPaths() = scriptPaths;
        component.Config().SetCompilerOptions(options);
        const TRefPtr<TtvsMainProgram> prog = component.Compile(source);
        AppendMessages(prog->Messages(), outcome.Messages);
        // The listing is still built after compile errors, from whatever was recorded up to that
        // point.
        outcome.ExitStatus = prog->Messages().HasErrors() ? 1 : 0;
        // Every line ends with a line feed, including the last one.
        for (const std::u16string& line : SymbolDictionaryLines(prog->SymbolDictionary(), mainName))
            outcome.Output += line + u"\n";
    });
    return outcome;
}
