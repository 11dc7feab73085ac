/*
 * Reaches Qt's GUI library only through a separately loaded module. Open finds the module beside
 * the executable, checks its file, loads it and caches its interface table in Module. Each public
 * call builds a plain request from the options, calls the module, and takes every block the module
 * returned into a TBlock before Check turns the reported error into an exception. Every block is
 * therefore given back to the module's Free, even when the call fails.
 */
#include "uGuiModule.h"

#include <QFile>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "Graphics.h"
#include "SysUtils.h"
#include "uConverter.h"

#ifndef SCRIBLON_GUI_MODULE
// Joined by GuiModulePath to the directory of the running executable.
#define SCRIBLON_GUI_MODULE "scriblon-cli-gui.so"
#endif

namespace {

// Every text of this unit, in one place.
const char* const SModuleMissing = "cannot load the converter's GUI module: %s";
const char* const SModuleVersion = "the converter's GUI module %s is of another version";
const char* const SModuleUnknown = "the converter's own file cannot be found";
const char* const SModuleNotFile = "the converter's GUI module %s is not a regular file";
const char* const SModuleCut = "the converter's GUI module %s is cut short: %lld bytes of the %lld its headers describe";

// Null until Open succeeds, then set once. TBlock, Release, Draw and GuiShutdown use it without
// calling Open, because each runs only after some call has opened the module.
const TGuiInterface* Module = nullptr;

// Checks the module's file before it is mapped: a pipe in its place would block the loader for
// ever, and a file cut short (an interrupted copy) kills the process with SIGBUS when the missing
// part is touched. Its size is held against its own ELF headers; what is not ELF at all is left
// to the loader to refuse.
void CheckModuleFile(const QByteArray& Native)
{
    // O_NONBLOCK lets a FIFO open without waiting for a writer, so the S_ISREG test below can
    // refuse it.
    const int Fd = ::open(Native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return; // missing or unreadable: the loader's own message says so
    // Closes the descriptor on every way out of the function, throws included.
    struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
    } Close{Fd};
    struct stat St {};
    if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode))
        throw Exception(Format(SModuleNotFile, Native.constData()));
    const unsigned long long Size = static_cast<unsigned long long>(St.st_size);
    unsigned long long Needed = 0;
    // Needed keeps the largest end offset of any region. For example, a program header table at
    // offset 64 with 9 entries of 56 bytes needs 568 bytes.
    auto Need = [&](unsigned long long Offset, unsigned long long Length) {
        Needed = std::max(Needed, Offset + Length);
    };
    ElfW(Ehdr) Header{};
    const ssize_t Got = ::pread(Fd, &Header, sizeof Header, 0);
    // A read too short to test the magic falls through. Even an empty file then needs a full
    // header and is reported as cut short.
    if (Got >= SELFMAG && std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0)
        return; // not ELF: the loader refuses it
    Need(0, sizeof Header);
    // Only a header of this process's own ELF class is trusted for table offsets. Any other header
    // is checked for its own size alone.
    if (Got == static_cast<ssize_t>(sizeof Header) && Header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
        Need(Header.e_phoff, static_cast<unsigned long long>(Header.e_phnum) * Header.e_phentsize);
        Need(Header.e_shoff, static_cast<unsigned long long>(Header.e_shnum) * Header.e_shentsize);
        // Entries are read only when both tables fit in the file and the entry size matches this
        // platform's program header.
        if (Needed <= Size && Header.e_phentsize == sizeof(ElfW(Phdr))) {
            for (unsigned K = 0; K < Header.e_phnum; ++K) {
                ElfW(Phdr) Program{};
                // A short read ends the loop and keeps the sizes gathered so far.
                if (::pread(Fd, &Program, sizeof Program, static_cast<off_t>(Header.e_phoff + K * sizeof Program))
                    != static_cast<ssize_t>(sizeof Program))
                    break;
                Need(Program.p_offset, Program.p_filesz);
            }
        }
    }
    if (Needed > Size)
        throw Exception(Format(SModuleCut, Native.constData(), static_cast<long long>(Size), static_cast<long long>(Needed)));
}

const TGuiInterface& Open()
{
    // A failed open leaves Module null, so the next call tries again from the start.
    if (Module != nullptr)
        return *Module;
    const QString Path = GuiModulePath();
    if (Path.isEmpty())
        throw Exception(SModuleUnknown);
    const QByteArray Native = QFile::encodeName(Path);
    CheckModuleFile(Native);
    // RTLD_NOW binds every symbol at load time, so an unresolved one fails here with a message
    // instead of failing at a later call.
    void* Handle = ::dlopen(Native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr)
        throw Exception(Format(SModuleMissing, ::dlerror())); // names the file
    // A missing entry symbol leaves Entry null and is reported as a version mismatch.
    const auto Entry = reinterpret_cast<TGuiEntry>(::dlsym(Handle, SCRIBLON_GUI_ENTRY));
    const TGuiInterface* Found = Entry != nullptr ? Entry() : nullptr;
    if (Found == nullptr || Found->Version != SCRIBLON_GUI_INTERFACE)
        throw Exception(Format(SModuleVersion, Native.constData()));
    Module = Found;
    return *Module;
}

// Takes a block of the module's and gives it back when done.
struct TBlock {
    void* P;
    ~TBlock()
    {
        if (P != nullptr)
            Module->Free(P);
    }
};

// Message is taken first, so it is freed on every path. Kind 2 becomes std::bad_alloc, and any
// other nonzero kind becomes Exception with the module's text, or an empty text if there is none.
void Check(TGuiError& Error)
{
    const TBlock Message{Error.Message};
    if (Error.Kind == 2)
        throw std::bad_alloc();
    if (Error.Kind != 0)
        throw Exception(Error.Message != nullptr ? Error.Message : "");
}

QString Text(const char* Utf8) { return Utf8 != nullptr ? QString::fromUtf8(Utf8) : QString(); }

// Name owns the UTF-8 bytes that the returned request points into. It must outlive every use of
// the request.
TGuiFontRequest Request(const TConvertOptions& Options, QByteArray& Name)
{
    Name = Options.FontName.toUtf8();
    return {Name.constData(), Options.CharacterHeight, Options.Bold, Options.Italic,
            Options.Underline, Options.StrikeOut, Options.Symbols};
}

class TModuleGraphic final : public TGraphic {
public:
    explicit TModuleGraphic(const char* Extension) : FExtension(Extension) {}
    ~TModuleGraphic() override { Release(); }
    void LoadFromBytes(const QByteArray& Data) override
    {
        const TGuiInterface& M = Open();
        // Frees any earlier picture before loading the new one. On an error LoadPicture returns
        // null, so no handle is left dangling.
        Release();
        TGuiPicture Picture{};
        TGuiError Error{};
        FHandle = M.LoadPicture(FExtension, Data.constData(), static_cast<std::size_t>(Data.size()), &Picture, &Error);
        Check(Error);
        FWidth = Picture.Width;
        FHeight = Picture.Height;
        FEmpty = Picture.Empty != 0;
    }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    bool Empty() const override { return FEmpty; }
    void Draw(TPictureCanvas& Canvas) const override
    {
        if (FHandle == nullptr)
            return;
        struct TContext {
            TPictureCanvas& Canvas;
            std::exception_ptr Failure;
        } Context{Canvas, nullptr};
        // The canvas's own failure must not unwind through the module: it stops the drawing and
        // is thrown again here.
        const TGuiRowSink Sink{&Context, [](void* C, int X, int Y, const std::uint8_t* Pixels, int Count, int Format) {
                                   auto& Into = *static_cast<TContext*>(C);
                                   try {
                                       Into.Canvas.DrawRow(X, Y, Pixels, Count, static_cast<TPixelFormat>(Format));
                                       return 1;
                                   } catch (...) {
                                       Into.Failure = std::current_exception();
                                       return 0;
                                   }
                               }};
        TGuiError Error{};
        Module->DrawPicture(FHandle, &Sink, &Error);
        // A canvas failure is thrown before Check, so it wins over any error the module reported
        // for the stopped drawing.
        if (Context.Failure)
            std::rethrow_exception(Context.Failure);
        Check(Error);
    }

private:
    void Release()
    {
        if (FHandle != nullptr)
            Module->ReleasePicture(FHandle);
        FHandle = nullptr;
    }

    const char* FExtension;
    void* FHandle = nullptr; // the module's picture
    int FWidth = 0, FHeight = 0;
    bool FEmpty = true;
};

} // namespace

QString GuiModulePath()
{
    char Exe[PATH_MAX];
    // readlink writes no terminator, so the length N is used. One byte is held back from the
    // buffer. A failure gives an empty path, which Open reports as the converter's own file being
    // unknown.
    const ssize_t N = ::readlink("/proc/self/exe", Exe, sizeof Exe - 1);
    if (N <= 0)
        return {};
    QByteArray Dir(Exe, N);
    // Keeps the trailing slash. For example, "/usr/bin/scriblon" becomes "/usr/bin/", and the
    // module name is then appended.
    Dir.truncate(Dir.lastIndexOf('/') + 1);
    return QFile::decodeName(Dir + SCRIBLON_GUI_MODULE);
}

TModuleStrip GuiBuildStrip(const TConvertOptions& Options, TStripData& Data)
{
    const TGuiInterface& M = Open();
    QByteArray Name;
    const TGuiFontRequest R = Request(Options, Name);
    TGuiStrip S{};
    TGuiError Error{};
    M.BuildStrip(&R, &S, &Error);
    // Every block is taken before Check, so each one is freed whether or not an error is thrown.
    const TBlock Bits{S.Bits}, Notice{S.Notice}, Face{S.FaceFile}, Codes{S.Codes}, Candidates{S.Candidates};
    Check(Error);
    // std::max clamps a negative count to zero, so assign never gets a reversed range.
    Data.Codes.assign(S.Codes, S.Codes + std::max(0, S.CodeCount));
    Data.Candidates.assign(S.Candidates, S.Candidates + std::max(0, S.CandidateCount));
    Data.Strip.SetSize(S.Width, S.Height);
    // Copies the shorter of the two row widths, so neither buffer is overrun. For example, a
    // module stride of 8 and a local stride of 4 copy 4 bytes a row.
    const int RowBytes = std::min(S.Stride, Data.Strip.Stride());
    for (int Y = 0; Y < S.Height; ++Y)
        std::memcpy(Data.Strip.ScanLine(Y), S.Bits + static_cast<std::size_t>(Y) * S.Stride, RowBytes);
    Data.Cell.Width = S.CellWidth;
    Data.Cell.Height = S.CellHeight;
    Data.RealAdvance = S.RealAdvance;
    Data.RealHeight = S.RealHeight;
    Data.FontNotice = Text(S.Notice);
    // A null face file becomes empty bytes.
    return {Data.FontNotice, QByteArray(S.FaceFile != nullptr ? S.FaceFile : "")};
}

QStringList GuiFixedPitchFamilies()
{
    const TGuiInterface& M = Open();
    char* Families = nullptr;
    TGuiError Error{};
    M.ListFonts(&Families, &Error);
    const TBlock List{Families};
    Check(Error);
    // SkipEmptyParts drops the empty piece after the final newline.
    return Text(Families).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TFontFace GuiFontFace(const TConvertOptions& Options)
{
    const TGuiInterface& M = Open();
    QByteArray Name;
    const TGuiFontRequest R = Request(Options, Name);
    TGuiFace F{};
    TGuiError Error{};
    M.FontFace(&R, &F, &Error);
    const TBlock Family{F.Family}, File{F.File};
    Check(Error);
    return {Text(F.Family), QByteArray(F.File != nullptr ? F.File : ""), F.Bold != 0, F.Italic != 0};
}

std::unique_ptr<TGraphic> NewModuleGraphic(const char* Extension)
{
    return std::make_unique<TModuleGraphic>(Extension);
}

// Does nothing if no call ever opened the module. The module is not unloaded.
void GuiShutdown()
{
    if (Module != nullptr)
        Module->Shutdown();
}
