#include "uGuiModule.h"

#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "Graphics.h"
#include "SysUtils.h"
#include "uConverter.h"

#ifndef SCRIBLON_GUI_MODULE
#define SCRIBLON_GUI_MODULE "scriblon-cli-gui.so"
#endif

namespace {

// Every text of this unit, in one place.
const char* const SModuleMissing = "cannot load the converter's GUI module: %s";
const char* const SModuleVersion = "the converter's GUI module %s is of another version";
const char* const SModuleUnknown = "the converter's own file cannot be found";

const TGuiInterface* Module = nullptr;

const TGuiInterface& Open()
{
    if (Module != nullptr)
        return *Module;
    const QString Path = GuiModulePath();
    if (Path.isEmpty())
        throw Exception(SModuleUnknown);
    const QByteArray Native = QFile::encodeName(Path);
    void* Handle = ::dlopen(Native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr)
        throw Exception(Format(SModuleMissing, ::dlerror())); // names the file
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

void Check(TGuiError& Error)
{
    const TBlock Message{Error.Message};
    if (Error.Kind == 2)
        throw std::bad_alloc();
    if (Error.Kind != 0)
        throw Exception(Error.Message != nullptr ? Error.Message : "");
}

QString Text(const char* Utf8) { return Utf8 != nullptr ? QString::fromUtf8(Utf8) : QString(); }

TGuiFontRequest Request(const TConvertOptions& Options, QByteArray& Name)
{
    Name = Options.FontName.toUtf8();
    return {Name.constData(), Options.CharacterHeight, Options.Bold, Options.Italic,
            Options.Underline, Options.StrikeOut};
}

class TModuleGraphic final : public TGraphic {
public:
    explicit TModuleGraphic(const char* Extension) : FExtension(Extension) {}
    ~TModuleGraphic() override { Release(); }
    void LoadFromBytes(const QByteArray& Data) override
    {
        const TGuiInterface& M = Open();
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
    const ssize_t N = ::readlink("/proc/self/exe", Exe, sizeof Exe - 1);
    if (N <= 0)
        return {};
    QByteArray Dir(Exe, N);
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
    const TBlock Bits{S.Bits}, Notice{S.Notice}, Face{S.FaceFile};
    Check(Error);
    Data.Strip.SetSize(S.Width, S.Height);
    const int RowBytes = std::min(S.Stride, Data.Strip.Stride());
    for (int Y = 0; Y < S.Height; ++Y)
        std::memcpy(Data.Strip.ScanLine(Y), S.Bits + static_cast<std::size_t>(Y) * S.Stride, RowBytes);
    Data.Cell.Width = S.CellWidth;
    Data.Cell.Height = S.CellHeight;
    Data.RealAdvance = S.RealAdvance;
    Data.RealHeight = S.RealHeight;
    Data.FontNotice = Text(S.Notice);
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

void GuiShutdown()
{
    if (Module != nullptr)
        Module->Shutdown();
}
