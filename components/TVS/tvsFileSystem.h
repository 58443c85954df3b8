// Reading text files the way pages, templates and scripts are read: the
// encoding is guessed from the bytes and line breaks are made uniform, so the
// line numbers the compiler reports match what the author sees. Also the file
// systems through which the compiler and running programs reach files.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvsExceptions.h"
#include "tvsVariant.h"

// A file could not be opened: missing, a folder, no permission.
class EFOpenError final : public EStreamError {
public:
    using EStreamError::EStreamError;
    const char16_t* ClassName() const override { return u"EFOpenError"; }
};

// A file was opened but reading it failed part way.
class EReadError final : public EStreamError {
public:
    using EStreamError::EStreamError;
    const char16_t* ClassName() const override { return u"EReadError"; }
};

// The whole file as bytes. Raises EFOpenError or EReadError with the file
// name and the system's reason.
std::string ReadFileBytes(const std::filesystem::path& fileName);

// Turns file bytes into UTF-16 text. A byte-order mark selects UTF-8,
// UTF-16 LE or UTF-16 BE and is dropped; without one the bytes are read as
// UTF-8 when they are valid UTF-8, else as Latin-1, so every byte means
// something and no file is refused. Broken sequences after a byte-order mark
// become U+FFFD.
std::u16string DecodeText(std::string_view bytes);

// Splits at CR LF, CR or LF and joins the lines again with CR LF, with a
// CR LF after the last line; a trailing line break does not add an empty
// line, and an empty text stays empty.
std::u16string JoinLinesWithCRLF(std::u16string_view text);

// ReadFileBytes, DecodeText and JoinLinesWithCRLF in one step: the text of a
// page or script file as the compiler should see it.
std::u16string LoadTextFile(const std::filesystem::path& fileName);

// UTF-16 text as UTF-8 bytes for writing out; an unpaired surrogate becomes
// U+FFFD instead of producing bytes no reader accepts.
std::string TextToUTF8(std::u16string_view text);
// Bytes TextToUTF8 makes of the text.
size_t UTF8Length(std::u16string_view text);
// TextToUTF8 for a text that comes in pieces (a page's output): appends to
// out as the pieces come, and a surrogate pair cut between two pieces is
// still one character.
class TUTF8Encoder final {
public:
    explicit TUTF8Encoder(std::string& out) : FOut(out) {}
    void Append(std::u16string_view text);
    // A high surrogate left waiting at the end becomes U+FFFD.
    void Finish();

private:
    void Put(uint32_t codePoint);
    std::string& FOut;
    char16_t FPendingHigh = 0;
};

// How the compiler and running programs reach files. Hosts can put their own
// file system in place of the operating system's, for example to keep
// scripts inside one folder: ValidateFileName is where such a rule goes.
class TtvsBaseFileSystem : public TRefCountedObject {
public:
    // Modes of OpenFileStream.
    static constexpr int fmOpenRead = 0;  // read; others may read too
    static constexpr int fmCreate = 1;    // create or empty, read and write
    static constexpr int fmCreateNew = 2; // as fmCreate

    virtual bool FileExists(const std::u16string& fileName) = 0;
    // Raises EFOpenError when the file cannot be opened as asked, and
    // EAssertionFailed for a mode not listed above.
    virtual std::unique_ptr<std::fstream> OpenFileStream(const std::u16string& fileName,
                                                         int mode) = 0;
    virtual std::u16string ValidateFileName(const std::u16string& fileName) = 0;
};

using ItvsFileSystem = TRefPtr<TtvsBaseFileSystem>;

// The operating system's files, names taken as they are.
class TtvsOSFileSystem : public TtvsBaseFileSystem {
public:
    bool FileExists(const std::u16string& fileName) override;
    std::unique_ptr<std::fstream> OpenFileStream(const std::u16string& fileName, int mode) override;
    std::u16string ValidateFileName(const std::u16string& fileName) override;
};

// What a configuration links to: it hands out the file system to use. The
// compiler and the execution create a TtvsOSFileSystem when none is linked.
class TtvsCustomFileSystem {
public:
    virtual ~TtvsCustomFileSystem() = default;
    virtual ItvsFileSystem AllocateFileSystem() = 0;
};

// A text file read through a file system, by the same rules as LoadTextFile.
std::u16string LoadTextFile(TtvsBaseFileSystem& fileSystem, const std::u16string& fileName);

// Keeps every name inside one folder tree (a web site's public root): a name
// whose real location, links followed, lies outside the root is refused as if
// the file did not exist.
class TtvsConfinedFileSystem final : public TtvsOSFileSystem {
public:
    // root: an existing folder; relative names are taken from the working
    // folder.
    explicit TtvsConfinedFileSystem(std::u16string root) : FGivenRoot(std::move(root)) {}

    // The root in canonical form, with a trailing "/"; empty when it cannot
    // be found.
    const std::u16string& Root();
    // The name unchanged when it lies inside the root, else the empty name,
    // which no file has.
    std::u16string ValidateFileName(const std::u16string& fileName) override;

private:
    std::u16string FGivenRoot;
    // Worked out on first use: most pages include nothing, and finding the
    // real location of a folder costs a system call per path part.
    std::optional<std::u16string> FRoot;
};

// A configuration's link to a confined file system.
class TtvsConfinedFileSystemLink final : public TtvsCustomFileSystem {
public:
    explicit TtvsConfinedFileSystemLink(std::u16string root) : FRoot(std::move(root)) {}
    ItvsFileSystem AllocateFileSystem() override;

private:
    std::u16string FRoot;
};

// Whether a script may name a file this way when it asks for an include or a
// unit: a relative name without any ".." part. Anything else could reach
// outside the folders it is searched in.
bool IsConfinedFileName(std::u16string_view name);

// A script's include or unit file, searched in the folders of `paths` in
// order (an empty entry stands for the bare name) through `fileSystem`; the
// text of the first file found, read like any script file. A file without
// any line gives one blank, so that it still counts as found. Nothing for a
// name IsConfinedFileName refuses or a name found nowhere. Raises when a
// file found cannot be read.
std::optional<std::u16string> LoadSourceFromPaths(TtvsBaseFileSystem& fileSystem,
                                                  const std::vector<std::u16string>& paths,
                                                  const std::u16string& name);
