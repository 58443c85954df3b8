#include "uDSPEngine.h"

#include <filesystem>
#include <system_error>

#include "tvsComp.h"
#include "tvsFileSystem.h"
#include "tvsGuardian.h"
#include "tvsProgramSize.h"
#include "tvsStringFunctions.h"
#include "uc_Variables.h"

namespace {

constexpr char16_t PageOpenPattern[] = u"<?dsp";

// A message made for a log line: line breaks inside it would split it.
std::u16string OneLine(std::u16string text)
{
    for (char16_t& c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

std::vector<std::u16string> FormattedTexts(const TtvsMessageList& list, bool errorsOnly)
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < list.Count(); ++i) {
        const TtvsMessage& msg = list.GetMsg(i);
        if (errorsOnly && dynamic_cast<const TErrorMessage*>(&msg) == nullptr)
            continue;
        texts.push_back(OneLine(msg.FormattedText()));
    }
    return texts;
}

std::vector<TPageMessage> PageMessages(const TtvsMessageList& list)
{
    std::vector<TPageMessage> messages;
    for (int i = 0; i < list.Count(); ++i) {
        const TtvsMessage& msg = list.GetMsg(i);
        const auto* located = dynamic_cast<const TScriptMessage*>(&msg);
        messages.push_back({msg.FormattedText(), located ? located->ScriptPos() : TScriptPos()});
    }
    return messages;
}

// Rewrites the positions, never the texts: a message formats its position
// when it is shown, so mapping each position once is enough.
void MoveMessagesToPage(TtvsMessageList& messages, const TtvsSourceMap& map)
{
    for (int i = 0; i < messages.Count(); ++i) {
        if (auto* msg = dynamic_cast<TScriptMessage*>(&messages.GetMsg(i)))
            msg->SetScriptPos(PagePosition(map, msg->ScriptPos()));
    }
}

size_t TextBytes(const std::u16string& text)
{
    return text.capacity() * sizeof(char16_t);
}

const std::u16string EmptyText;

} // namespace

TPageSource ReadPageSource(const std::string& fileName, const std::string& publicRoot)
{
    TPageSource source;
    source.FileName = fileName;
    source.PublicRoot = publicRoot;
    // Stamped before it is read: a change in between shows as a change.
    source.Files.push_back(TPageFileStamp::Of(fileName));
    source.Page = LoadTextFile(fileName);
    TtvsHtmlFilter filter;
    filter.SetPatternOpen(PageOpenPattern);
    source.Source = filter.Process(source.Page, nullptr);
    source.Map = filter.SourceMap();
    return source;
}

TScriptPos PagePosition(const TtvsSourceMap& map, const TScriptPos& scriptPos)
{
    // Only the page itself went through the filter; an included file is
    // compiled as it is written.
    if (scriptPos.IsNull() || scriptPos.SourceFile == nullptr
        || scriptPos.SourceFile->Name() != MainModuleName)
        return scriptPos;
    return map.InputPos(scriptPos);
}

// ---- TCompiledPage ----

TCompiledPage::TCompiledPage(TPageSource source)
    : FFileName(std::move(source.FileName))
    , FPage(std::move(source.Page))
    , FMap(std::move(source.Map))
    , FFiles(std::move(source.Files))
{
    // The functions pages may call must be known before the first page
    // compiles; registering again does nothing.
    RegisterStringFunctions();
    RegisterRequestVariableFunctions();
    TtvsScriptComponent component;
    // Include files come from the page's folder, then from the public root,
    // and never from outside the root, whatever name the page gives. Every
    // file the compiler looks for is stamped, found or not, so that the page
    // is compiled again when one of them changes.
    std::error_code ec;
    const std::filesystem::path page = std::filesystem::absolute(FFileName, ec);
    const std::string folder = (ec ? std::string(".") : page.parent_path().native()) + "/";
    const std::u16string root = DecodeText(source.PublicRoot.empty() ? folder : source.PublicRoot);
    TtvsConfiguration& config = component.Config();
    config.ScriptPaths() = {DecodeText(folder), root};
    config.SetMemoryLimit(source.MemoryLimit);
    auto read = std::make_shared<TPageFileList>();
    config.SetCompileFileSystem(std::make_shared<TRecordingFileSystemLink>(
        std::make_shared<TtvsConfinedFileSystemLink>(root), read));
    FProgram = component.Compile(source.Source);
    for (TPageFileStamp& stamp : read->Take())
        if (stamp.Path != FFileName)
            FFiles.push_back(std::move(stamp));
    // Done here, before anyone else can see the program: from now on its
    // messages are only read.
    MoveMessagesToPage(FProgram->Messages(), FMap);

    size_t bytes = sizeof(*this) + EstimateProgramBytes(*FProgram) + TextBytes(FPage)
                   + FMap.ByteSize() + FFileName.capacity();
    for (const TPageFileStamp& file : FFiles)
        bytes += sizeof(file) + file.Path.capacity();
    FByteSize = bytes;
}

// The program goes before the stamps and texts (members are destroyed in
// reverse order); nothing in it points into them.
TCompiledPage::~TCompiledPage() = default;

const std::u16string& TCompiledPage::Source() const
{
    // The program keeps the script it compiled; a second copy would double
    // what a kept page costs.
    const TSourceFile* file = FProgram->FindSourceFile(MainModuleName);
    return file != nullptr ? file->Code() : EmptyText;
}

bool TCompiledPage::CompiledWithErrors() const
{
    return FProgram->Messages().HasErrors();
}

std::vector<std::u16string> TCompiledPage::CompileErrors() const
{
    return FormattedTexts(FProgram->Messages(), true);
}

std::vector<TPageMessage> TCompiledPage::CompileMessages() const
{
    return PageMessages(FProgram->Messages());
}

TCompiledPageRef CompilePageFile(const std::string& fileName, const std::string& publicRoot,
                                 int64_t memoryLimit)
{
    TPageSource source = ReadPageSource(fileName, publicRoot);
    source.MemoryLimit = memoryLimit;
    return std::make_shared<const TCompiledPage>(std::move(source));
}

// ---- TDSPEngine ----

TDSPEngine::TDSPEngine() = default;

// The run goes before the compiled page it runs.
TDSPEngine::~TDSPEngine() = default;

void TDSPEngine::LoadPage(const std::string& fileName)
{
    FLoaded = std::make_unique<TPageSource>(ReadPageSource(fileName, FPublicRoot));
    FLoaded->MemoryLimit = FMemoryLimit;
}

bool TDSPEngine::Compile()
{
    if (FLoaded) {
        FPage = std::make_shared<const TCompiledPage>(std::move(*FLoaded));
        FLoaded.reset();
    }
    return true;
}

void TDSPEngine::UsePage(TCompiledPageRef page)
{
    FLoaded.reset();
    FPage = std::move(page);
}

const std::u16string& TDSPEngine::PageText() const
{
    if (FPage)
        return FPage->PageText();
    return FLoaded ? FLoaded->Page : EmptyText;
}

const std::u16string& TDSPEngine::Source() const
{
    if (FPage)
        return FPage->Source();
    return FLoaded ? FLoaded->Source : EmptyText;
}

TScriptPos TDSPEngine::PagePos(const TScriptPos& scriptPos) const
{
    if (FPage)
        return FPage->PagePos(scriptPos);
    return FLoaded ? PagePosition(FLoaded->Map, scriptPos) : scriptPos;
}

bool TDSPEngine::Execute(int32_t timeoutMs)
{
    if (!FPage)
        return true;
    // The steps of a run one by one rather than in one call, so that a stop
    // asked for before the run began still ends it at its first statement.
    ItvsProgramExecution exec = FPage->Program()->CreateNewExecution();
    // A kept page may have been compiled under another limit.
    exec->SetMemoryLimit(FMemoryLimit);
    {
        const std::lock_guard lock(FStopLock);
        FExecution = exec;
    }
    exec->BeginProgram();
    {
        const std::lock_guard lock(FStopLock);
        if (FStopRequested)
            exec->Stop();
    }
    if (exec->ProgramState() == psRunning || exec->ProgramState() == psRunningStopped) {
        if (exec->ProgramState() == psRunning)
            exec->RunProgram(timeoutMs);
        exec->EndProgram();
    }
    // The run's own messages: the compiled page is not touched.
    MoveMessagesToPage(exec->Messages(), FPage->Map());
    return true;
}

std::u16string TDSPEngine::GetResult() const
{
    if (!FExecution || FExecution->Result() == nullptr)
        return {};
    return FExecution->Result()->ToU16String();
}

std::string TDSPEngine::GetResultUTF8() const
{
    std::string bytes;
    if (!FExecution || FExecution->Result() == nullptr)
        return bytes;
    const TtvsResult& result = *FExecution->Result();
    size_t length = 0;
    result.ForEachPiece([&length](std::u16string_view piece) { length += UTF8Length(piece); });
    bytes.reserve(length);
    TUTF8Encoder encoder(bytes);
    result.ForEachPiece([&encoder](std::u16string_view piece) { encoder.Append(piece); });
    encoder.Finish();
    return bytes;
}

void TDSPEngine::Stop()
{
    const std::lock_guard lock(FStopLock);
    FStopRequested = true;
    if (FExecution)
        FExecution->Stop();
}

bool TDSPEngine::CompiledWithErrors() const
{
    return FPage && FPage->CompiledWithErrors();
}

std::vector<std::u16string> TDSPEngine::CompileErrors() const
{
    return FPage ? FPage->CompileErrors() : std::vector<std::u16string>();
}

std::vector<std::u16string> TDSPEngine::RuntimeMessages() const
{
    if (!FExecution)
        return {};
    return FormattedTexts(FExecution->Messages(), false);
}

std::vector<TPageMessage> TDSPEngine::CompileMessages() const
{
    return FPage ? FPage->CompileMessages() : std::vector<TPageMessage>();
}

std::vector<TPageMessage> TDSPEngine::RunMessages() const
{
    if (!FExecution)
        return {};
    return PageMessages(FExecution->Messages());
}
