// The converter's GUI module: the calls of uGuiModule.h on Qt's GUI library. Nothing but the entry
// point is visible outside the module, and no exception leaves it.
#include <QFile>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "GraphicsGui.h"
#include "SysUtils.h"
#include "graphics/GuiFormats.h"
#include "uConverter.h"
#include "uGuiModule.h"
#include "uFontFace.h"

namespace {

std::unique_ptr<QGuiApplication> GuiApp;

// Qt's own start-up chatter (a missing runtime folder and the like) is no concern of a
// command-line user; real problems reach them as the converter's own error texts.
void QuietMessages(QtMsgType Type, const QMessageLogContext&, const QString& Message)
{
    if (Type == QtFatalMsg || Type == QtCriticalMsg)
        std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
}

void EnsureGui()
{
    if (GuiApp)
        return;
    // The converter never shows a window; fonts and painting work without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    static int Argc = 1;
    static char Name[] = "scriblon-cli";
    static char* Argv[] = {Name, nullptr};
    GuiApp = std::make_unique<QGuiApplication>(Argc, Argv);
}

char* Copy(const QByteArray& Bytes)
{
    char* P = static_cast<char*>(std::malloc(static_cast<std::size_t>(Bytes.size()) + 1));
    if (P == nullptr)
        throw std::bad_alloc();
    std::memcpy(P, Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
    P[Bytes.size()] = '\0';
    return P;
}

// Runs Work with the GUI started; what it throws becomes Error.
template <typename F>
void Guarded(TGuiError* Error, F&& Work)
{
    *Error = {};
    try {
        EnsureGui();
        Work();
    } catch (const Exception& E) {
        Error->Kind = 1;
        Error->Message = static_cast<char*>(std::malloc(E.Message().size() + 1));
        if (Error->Message == nullptr)
            Error->Kind = 2;
        else
            std::memcpy(Error->Message, E.Message().c_str(), E.Message().size() + 1);
    } catch (const std::bad_alloc&) {
        Error->Kind = 2;
    }
}

TConvertOptions OptionsOf(const TGuiFontRequest* R)
{
    TConvertOptions O;
    O.FontName = QString::fromUtf8(R->FontName);
    O.CharacterHeight = R->CharacterHeight;
    O.Bold = R->Bold != 0;
    O.Italic = R->Italic != 0;
    O.Underline = R->Underline != 0;
    O.StrikeOut = R->StrikeOut != 0;
    O.Symbols = R->Symbols;
    return O;
}

void BuildStrip(const TGuiFontRequest* Request, TGuiStrip* S, TGuiError* Error)
{
    *S = {};
    Guarded(Error, [&] {
        const TConvertOptions Options = OptionsOf(Request);
        const TStripData Data = BuildStripData(Options);
        const QByteArray Notice = FontNotice(Options).toUtf8();
        const QByteArray Face = QFile::encodeName(FontFileOf(Options));
        const TMonoRaster& R = Data.Strip;
        const std::size_t Size = static_cast<std::size_t>(R.Stride()) * R.Height();
        auto* Bits = static_cast<std::uint8_t*>(std::malloc(Size > 0 ? Size : 1));
        if (Bits == nullptr)
            throw std::bad_alloc();
        for (int Y = 0; Y < R.Height(); ++Y)
            std::memcpy(Bits + static_cast<std::size_t>(Y) * R.Stride(), R.ScanLine(Y), R.Stride());
        S->Bits = Bits;
        S->Width = R.Width();
        S->Height = R.Height();
        S->Stride = R.Stride();
        S->CellWidth = Data.Cell.Width;
        S->CellHeight = Data.Cell.Height;
        S->RealAdvance = Data.RealAdvance;
        S->RealHeight = Data.RealHeight;
        S->Notice = Copy(Notice);
        S->FaceFile = Copy(Face);
        S->Codes = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * (Data.Codes.size() + 1)));
        S->Candidates = static_cast<int*>(std::malloc(sizeof(int) * (Data.Candidates.size() + 1)));
        if (S->Codes == nullptr || S->Candidates == nullptr)
            throw std::bad_alloc();
        std::copy(Data.Codes.begin(), Data.Codes.end(), S->Codes);
        std::copy(Data.Candidates.begin(), Data.Candidates.end(), S->Candidates);
        S->CodeCount = static_cast<int>(Data.Codes.size());
        S->CandidateCount = static_cast<int>(Data.Candidates.size());
    });
}

void ListFonts(char** Families, TGuiError* Error)
{
    *Families = nullptr;
    Guarded(Error, [&] {
        QByteArray List;
        for (const QString& Family : FixedPitchFamilies())
            List += Family.toUtf8() + '\n';
        *Families = Copy(List);
    });
}

void FontFace(const TGuiFontRequest* Request, TGuiFace* Face, TGuiError* Error)
{
    *Face = {};
    Guarded(Error, [&] {
        const TFontFace F = FontFaceOf(OptionsOf(Request));
        Face->Family = Copy(F.Family.toUtf8());
        Face->File = Copy(F.File);
        Face->Bold = F.Bold;
        Face->Italic = F.Italic;
    });
}

// Thrown through the picture's drawing when the sink asks to stop.
struct TSinkStopped {};

// A canvas of the picture's own size that sends every row on to the converter's sink.
class TSinkCanvas final : public TPictureCanvas {
public:
    TSinkCanvas(int Width, int Height, const TGuiRowSink& Sink) : FWidth(Width), FHeight(Height), FSink(Sink) {}
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count, TPixelFormat Format) override
    {
        if (FSink.Row(FSink.Context, X, Y, Pixels, Count, static_cast<int>(Format)) == 0)
            throw TSinkStopped();
    }

private:
    int FWidth, FHeight;
    const TGuiRowSink& FSink;
};

void* LoadPicture(const char* Extension, const char* Bytes, std::size_t Size, TGuiPicture* Picture,
                  TGuiError* Error)
{
    *Picture = {};
    TGraphic* Handle = nullptr;
    Guarded(Error, [&] {
        // The module's own makers: the registry's entries for these formats lead here too.
        std::unique_ptr<TGraphic> Graphic
            = std::strcmp(Extension, "ico") == 0 ? NewIconGraphic() : NewMetafileGraphic();
        Graphic->LoadFromBytes(QByteArray(Bytes, static_cast<qsizetype>(Size)));
        Picture->Width = Graphic->Width();
        Picture->Height = Graphic->Height();
        Picture->Empty = Graphic->Empty();
        Handle = Graphic.release();
    });
    return Handle;
}

void DrawPicture(void* Handle, const TGuiRowSink* Sink, TGuiError* Error)
{
    Guarded(Error, [&] {
        const auto* Graphic = static_cast<const TGraphic*>(Handle);
        TSinkCanvas Canvas(Graphic->Width(), Graphic->Height(), *Sink);
        try {
            Graphic->Draw(Canvas);
        } catch (const TSinkStopped&) {
            // The sink asked to stop; it knows why.
        }
    });
}

void ReleasePicture(void* Handle) { delete static_cast<TGraphic*>(Handle); }

void Free(void* Block) { std::free(Block); }

void Shutdown() { GuiApp.reset(); }

const TGuiInterface Interface{SCRIBLON_GUI_INTERFACE, BuildStrip, ListFonts, FontFace, LoadPicture,
                              DrawPicture, ReleasePicture, Free, Shutdown};

} // namespace

extern "C" __attribute__((visibility("default"))) const TGuiInterface* ScriblonGuiModule()
{
    return &Interface;
}
