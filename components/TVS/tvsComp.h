// The script engine's entry point for its host: the script component (a
// compiler, its configuration and the unit "Default" that makes Print visible
// to every script), the configuration with its defaults, and the one-call
// compile-and-run that `tervalo run` and the script tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tvsCompiler.h"
#include "tvsErrors.h"
#include "tvsFileSystem.h"
#include "tvsFilter.h"
#include "tvsFunctions.h"
#include "tvsUnitSymbols.h"

class TtvsResultType;
class TtvsDefaultResultType;
class TtvsMainProgram;
class TSystemSymbolTable;

// A unit whose symbols come from host code. It is visible to scripts without
// a uses clause; descendants add their symbols in AddUnitSymbols.
class TtvsEmptyUnit : public ItvsUnit {
public:
    explicit TtvsEmptyUnit(std::u16string unitName) : FUnitName(std::move(unitName)) {}
    ~TtvsEmptyUnit() override = default;
    TtvsEmptyUnit(const TtvsEmptyUnit&) = delete;
    TtvsEmptyUnit& operator=(const TtvsEmptyUnit&) = delete;

    std::u16string UnitName() const override { return FUnitName; }
    std::vector<std::u16string> Dependencies() const override { return FDependencies; }
    // A table over the system table with the unit's own symbols.
    TSymbolTable* CreateUnitTable(TSystemSymbolTable& systemTable) override;
    bool UsedImplicitly() const override { return true; }

    std::vector<std::u16string>& DependencyList() { return FDependencies; }

protected:
    virtual void AddUnitSymbols(TSymbolTable& table) = 0;

private:
    std::u16string FUnitName;
    std::vector<std::u16string> FDependencies;
};

// Answers the text of an include file the host keeps itself (in memory, in
// a database); leaving the source empty passes the name on to the search in
// the script paths.
using TtvsIncludeEvent =
    std::function<void(const std::u16string& scriptName, std::u16string& scriptSource)>;

// Answers a unit the compiler could not find among the configured units:
// either a unit the host keeps alive for the compilation (the answer), or
// its source text (unitSource). Answering neither passes the name on to the
// search for name + ".pas" in the script paths.
using TtvsNeedUnitEvent =
    std::function<ItvsUnit*(const std::u16string& unitName, std::u16string& unitSource)>;

// The engine's settings for one component; fixed in code for this server.
class TtvsConfiguration final : public ItvsFilterFreeNotify {
public:
    TtvsConfiguration();
    ~TtvsConfiguration() override;
    TtvsConfiguration(const TtvsConfiguration&) = delete;
    TtvsConfiguration& operator=(const TtvsConfiguration&) = delete;

    // Copies the options, the data size limit, the script paths, the
    // time-out, the memory limit and the compile file system; nothing else.
    void Assign(const TtvsConfiguration& source);

    TtvsFilter* Filter() const { return FFilter; }
    void SetFilter(TtvsFilter* filter);
    // Never none: setting none restores the default result type.
    TtvsResultType& ResultType() const { return *FResultType; }
    const std::shared_ptr<TtvsResultType>& ResultTypeRef() const { return FResultType; }
    void SetResultType(std::shared_ptr<TtvsResultType> resultType);

    TCompilerOptions CompilerOptions() const { return FCompilerOptions; }
    void SetCompilerOptions(TCompilerOptions value) { FCompilerOptions = value; }
    TtvsHintsLevel HintsLevel() const { return FHintsLevel; }
    void SetHintsLevel(TtvsHintsLevel value) { FHintsLevel = value; }
    int32_t MaxDataSize() const { return FMaxDataSize; }
    void SetMaxDataSize(int32_t value) { FMaxDataSize = value; }
    int32_t MaxRecursionDepth() const { return FMaxRecursionDepth; }
    void SetMaxRecursionDepth(int32_t value) { FMaxRecursionDepth = value; }
    int32_t StackChunkSize() const { return FStackChunkSize; }
    void SetStackChunkSize(int32_t value) { FStackChunkSize = value; }
    int32_t TimeoutMilliseconds() const { return FTimeoutMilliseconds; }
    void SetTimeoutMilliseconds(int32_t value) { FTimeoutMilliseconds = value; }
    // Bytes one compilation, and each run of what it compiled, may hold;
    // 0 or less: no limit.
    int64_t MemoryLimit() const { return FMemoryLimit; }
    void SetMemoryLimit(int64_t bytes) { FMemoryLimit = bytes > 0 ? bytes : 0; }
    // In seconds.
    void SetTimeOut(int32_t seconds);

    std::vector<std::u16string>& Conditionals() { return FConditionals; }
    const std::vector<std::u16string>& Conditionals() const { return FConditionals; }
    // Folders searched, in order, for include and unit files; an empty entry stands
    // for the bare name.
    std::vector<std::u16string>& ScriptPaths() { return FScriptPaths; }
    const std::vector<std::u16string>& ScriptPaths() const { return FScriptPaths; }
    const TtvsIncludeEvent& OnInclude() const { return FOnInclude; }
    void SetOnInclude(TtvsIncludeEvent value) { FOnInclude = std::move(value); }
    const TtvsNeedUnitEvent& OnNeedUnit() const { return FOnNeedUnit; }
    void SetOnNeedUnit(TtvsNeedUnitEvent value) { FOnNeedUnit = std::move(value); }
    // How the compiler reaches include files; none: the operating system's
    // files as they are named.
    const std::shared_ptr<TtvsCustomFileSystem>& CompileFileSystem() const
    {
        return FCompileFileSystem;
    }
    void SetCompileFileSystem(std::shared_ptr<TtvsCustomFileSystem> value)
    {
        FCompileFileSystem = std::move(value);
    }
    // The file system a compilation uses: the linked one's, or a fresh one
    // over the operating system.
    ItvsFileSystem AllocateCompileFileSystem() const;

    // The units scripts see; starts with the internal unit. Not owned.
    std::vector<ItvsUnit*>& Units() { return FUnits; }
    const std::vector<ItvsUnit*>& Units() const { return FUnits; }

    // The process-wide system table, shared by every program compiled with
    // any configuration: it is never changed once built.
    TSystemSymbolTable& SystemTable();

    void FilterFreed(TtvsFilter* filter) override;

private:
    TtvsFilter* FFilter = nullptr;
    // Programs keep their result type alive after the configuration is gone.
    std::shared_ptr<TtvsResultType> FResultType;
    TCompilerOptions FCompilerOptions = DefaultCompilerOptions;
    TtvsHintsLevel FHintsLevel = TtvsHintsLevel::hlStrict;
    int32_t FMaxDataSize = 0;
    int32_t FMaxRecursionDepth = 1024;
    int32_t FStackChunkSize = DefaultStackChunkSize;
    int32_t FTimeoutMilliseconds = 0;
    int64_t FMemoryLimit = DefaultMemoryLimitMiB * BytesPerMiB;
    std::vector<std::u16string> FConditionals;
    std::vector<std::u16string> FScriptPaths;
    TtvsIncludeEvent FOnInclude;
    TtvsNeedUnitEvent FOnNeedUnit;
    std::shared_ptr<TtvsCustomFileSystem> FCompileFileSystem;
    std::vector<ItvsUnit*> FUnits;
    TRefPtr<TSystemSymbolTable> FSystemTable;
};

inline constexpr char16_t DefaultUnitName[] = u"Default";
inline constexpr char16_t ComponentVersion[] = u"2.3";

// What a host needs to compile scripts: a compiler, a configuration and the
// unit "Default" with the output routines of the configured result type.
// One component compiles one text at a time.
class TtvsScriptComponent final : public TtvsEmptyUnit {
public:
    TtvsScriptComponent();
    ~TtvsScriptComponent() override;

    TtvsConfiguration& Config() { return *FConfig; }
    void SetConfig(const TtvsConfiguration& config) { FConfig->Assign(config); }
    std::u16string Version() const { return ComponentVersion; }
    const TtvsIncludeEvent& OnInclude() const { return FConfig->OnInclude(); }
    void SetOnInclude(TtvsIncludeEvent value) { FConfig->SetOnInclude(std::move(value)); }
    const TtvsNeedUnitEvent& OnNeedUnit() const { return FConfig->OnNeedUnit(); }
    void SetOnNeedUnit(TtvsNeedUnitEvent value) { FConfig->SetOnNeedUnit(std::move(value)); }

    TRefPtr<TtvsMainProgram> Compile(std::u16string_view text);

    // With the default result type the unit holds Print and PrintLn and
    // nothing else, the same for every component: a linked table over one
    // shared table per system table. Other result types build their own.
    TSymbolTable* CreateUnitTable(TSystemSymbolTable& systemTable) override;

    // Appends the unit (after removing it when it is already there).
    void AddUnit(ItvsUnit* unit);
    bool RemoveUnit(ItvsUnit* unit);

protected:
    void AddUnitSymbols(TSymbolTable& table) override;

private:
    std::unique_ptr<TtvsCompiler> FCompiler;
    std::unique_ptr<TtvsConfiguration> FConfig;
};

// The outcome of compiling and running one script text.
struct TtvsScriptRunOutcome {
    // Everything the script printed.
    std::u16string Output;
    // The formatted text of every compile message, then of every run-time
    // message, in order.
    std::vector<std::u16string> Messages;
    // The class of the exception that ended the run, when one did.
    std::u16string ExceptionClass;
    // 0: compiled and ran without a run-time message; 1: compilation listed
    // errors and nothing ran; 2: the run ended with a run-time error, an
    // unhandled exception or the time-out.
    int ExitStatus = 0;
};

// Compiles the text as a plain script (no page filter) with a fresh
// component and the default configuration, as pages are compiled, and runs
// it with the time-out (0: none) on a thread whose stack is large enough for
// the deepest recursion scripts are allowed. Include files are searched in
// the folders of scriptPaths (for a script file: its own folder). The
// memory limit (bytes, 0: none) bounds the compilation and the run.
TtvsScriptRunOutcome CompileAndRunScript(std::u16string_view source, int64_t timeoutMs,
                                         const std::vector<std::u16string>& scriptPaths = {},
                                         TCompilerOptions options = DefaultCompilerOptions,
                                         int64_t memoryLimit = DefaultMemoryLimitMiB * BytesPerMiB);

// Compiles the text as CompileAndRunScript does, with the symbol dictionary
// on, and runs nothing. Output lists every declaration and use of a symbol
// (SymbolDictionaryLines, mainName standing for the text's file), one line
// each ended by a line feed; ExitStatus is 1 when compilation listed errors
// (the listing then holds what was read before), else 0.
TtvsScriptRunOutcome CompileScriptSymbols(std::u16string_view source,
                                          const std::vector<std::u16string>& scriptPaths,
                                          const std::u16string& mainName,
                                          TCompilerOptions options = DefaultCompilerOptions);

// Lets CompileAndRunScript run scripts on the main thread itself, which
// spares a program that runs one script the start of a thread: raises the
// main thread's stack limit to what the deepest recursion needs. False when
// called from another thread or when the hard limit is lower; scripts then
// run on a thread of their own as before. The limit is the process's, so
// threads started later without a size of their own get it as well.
bool AllowMainThreadScripts();
