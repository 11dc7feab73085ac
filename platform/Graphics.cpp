#include "Graphics.h"

#include <QColor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePages.h"
#include "Consts.h"
#include "graphics/Bitmap.h"
#include "graphics/GIFImage.h"
#include "graphics/Icon.h"
#include "graphics/JPEG.h"
#include "graphics/Metafile.h"

// ---------------------------------------------------------------------------------------------
std::uint32_t ColorToRGB(TColor Color)
{
    if ((Color & clSystemColor) == clSystemColor) {
        const QPalette Palette = QGuiApplication::instance() != nullptr ? QGuiApplication::palette()
                                                                        : QPalette();
        QColor C;
        switch (Color & 0xFF) {
        case 5: C = Palette.color(QPalette::Base); break;
        case 8: C = Palette.color(QPalette::Text); break;
        case 13: C = Palette.color(QPalette::Highlight); break;
        case 14: C = Palette.color(QPalette::HighlightedText); break;
        case 15: C = Palette.color(QPalette::Button); break;
        case 18: C = Palette.color(QPalette::ButtonText); break;
        default: C = Palette.color(QPalette::Window); break;
        }
        return static_cast<std::uint32_t>(C.red() | (C.green() << 8) | (C.blue() << 16));
    }
    return static_cast<std::uint32_t>(Color) & 0xFFFFFF;
}

QColor ColorToQColor(TColor Color)
{
    const std::uint32_t Rgb = ColorToRGB(Color);
    return QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
char16_t CharsetToUnicode(int Charset, unsigned char Code)
{
    if (Code < 128)
        return Code;
    return CodePageHigh(Charset)[Code - 128];
}

QString CharsetDecode(int Charset, const std::string& Text)
{
    QString Result(static_cast<qsizetype>(Text.size()), Qt::Uninitialized);
    QChar* Out = Result.data();
    const char16_t* High = CodePageHigh(Charset);
    for (unsigned char C : Text)
        *Out++ = QChar(C < 128 ? char16_t(C) : High[C - 128]);
    return Result;
}

// ---------------------------------------------------------------------------------------------
int MulDiv(int Number, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    const long long Product = static_cast<long long>(Number) * Numerator;
    const long long Half = std::llabs(static_cast<long long>(Denominator)) / 2;
    // Round half away from zero, on the sign of the true quotient.
    const bool Negative = (Product < 0) != (Denominator < 0);
    const long long Abs = (std::llabs(Product) + Half) / std::llabs(static_cast<long long>(Denominator));
    return static_cast<int>(Negative ? -Abs : Abs);
}

int ScreenPixelsPerInch()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            const int Dpi = qRound(Screen->logicalDotsPerInch());
            if (Dpi > 0)
                return Dpi;
        }
    }
    return 96;
}

TFont::TFont(QObject* Parent) : TPersistent(Parent), FPixelsPerInch(ScreenPixelsPerInch()) {}

void TFont::DoChange() { emit Changed(); }

void TFont::SetCharset(int Value)
{
    Value &= 0xFF;
    if (FCharset != Value) { FCharset = Value; DoChange(); }
}
void TFont::SetColor(TColor Value)
{
    if (FColor != Value) { FColor = Value; DoChange(); }
}
void TFont::SetHeight(int Value)
{
    if (FHeight != Value) { FHeight = Value; DoChange(); }
}
void TFont::SetName(const QString& Value)
{
    if (!Value.isEmpty() && FName != Value) { FName = Value; DoChange(); }
}
void TFont::SetPitch(TFontPitch Value)
{
    if (FPitch != Value) { FPitch = Value; DoChange(); }
}
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }
void TFont::SetStyle(TFontStyles Value)
{
    if (FStyle != Value) { FStyle = Value; DoChange(); }
}

void TFont::Assign(const TPersistent* Source)
{
    if (const auto* Other = qobject_cast<const TFont*>(Source)) {
        const bool Same = FCharset == Other->FCharset && FColor == Other->FColor
            && FHeight == Other->FHeight && FName == Other->FName && FPitch == Other->FPitch
            && FStyle == Other->FStyle && FPixelsPerInch == Other->FPixelsPerInch;
        FCharset = Other->FCharset;
        FColor = Other->FColor;
        FHeight = Other->FHeight;
        FName = Other->FName;
        FPitch = Other->FPitch;
        FStyle = Other->FStyle;
        FPixelsPerInch = Other->FPixelsPerInch;
        if (!Same)
            DoChange();
        return;
    }
    TPersistent::Assign(Source);
}

namespace {

bool IsInstalledFamily(const QString& Family)
{
    const QStringList Families = QFontDatabase::families();
    return Families.contains(Family, Qt::CaseInsensitive);
}

// Fixed-pitch faces by their names, for families that are not installed here.
bool LooksFixedPitch(const QString& Family)
{
    static const char* const Known[] = {"lucida console", "courier new", "courier", "consolas",
                                        "fixedsys", "terminal", "lucida sans typewriter",
                                        "andale mono", "monaco", "menlo", "system monospace"};
    const QString Lower = Family.toLower();
    for (const char* Name : Known)
        if (Lower == QLatin1String(Name))
            return true;
    for (const char* Part : {"mono", "courier", "console", "typewriter", "fixed", "code"})
        if (Lower.contains(QLatin1String(Part)))
            return true;
    return false;
}

QString PreferredFixedFamily()
{
    static const QString Chosen = [] {
        for (const char* Name : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Noto Sans Mono"})
            if (IsInstalledFamily(QString::fromLatin1(Name)) && QFontDatabase::isFixedPitch(QString::fromLatin1(Name)))
                return QString::fromLatin1(Name);
        const QStringList Fixed = TFont::FixedPitchFamilies();
        if (!Fixed.isEmpty())
            return Fixed.first();
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return Chosen;
}

} // namespace

bool TFont::IsFixedPitchName(const QString& Family)
{
    if (IsInstalledFamily(Family))
        return QFontDatabase::isFixedPitch(Family);
    return LooksFixedPitch(Family);
}

QStringList TFont::FixedPitchFamilies()
{
    QStringList Result;
    for (const QString& Family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(Family) && !QFontDatabase::isPrivateFamily(Family))
            Result << Family;
    return Result;
}

QString TFont::ResolvedFamily() const
{
    if (IsInstalledFamily(FName))
        return FName;
    const bool WantFixed = FPitch == fpFixed || (FPitch == fpDefault && LooksFixedPitch(FName));
    if (WantFixed)
        return PreferredFixedFamily();
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont TFont::ToQFont(bool Raster) const
{
    QFont F(ResolvedFamily());
    F.setStyleStrategy(Raster ? QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging)
                              : QFont::PreferDefault);
    F.setHintingPreference(QFont::PreferFullHinting);
    F.setKerning(false);
    F.setBold(FStyle.testFlag(fsBold));
    F.setItalic(FStyle.testFlag(fsItalic));
    F.setUnderline(FStyle.testFlag(fsUnderline));
    F.setStrikeOut(FStyle.testFlag(fsStrikeOut));
    if (FPitch == fpFixed)
        F.setFixedPitch(true);
    if (FHeight < 0) {
        F.setPixelSize(-FHeight);
    } else if (FHeight > 0) {
        // A positive height is the whole cell; take the largest size whose cell fits in it.
        int Px = FHeight;
        F.setPixelSize(Px);
        while (Px > 1) {
            const QFontMetrics M(F);
            if (M.ascent() + M.descent() <= FHeight)
                break;
            F.setPixelSize(--Px);
        }
    } else {
        F.setPixelSize(MulDiv(12, FPixelsPerInch, 72));
    }
    return F;
}

// ---------------------------------------------------------------------------------------------
void DrawImage(TPictureCanvas& Canvas, const QImage& Image, int X, int Y)
{
    if (Image.isNull())
        return;
    const QImage Argb = Image.format() == QImage::Format_ARGB32 ? Image
                                                               : Image.convertToFormat(QImage::Format_ARGB32);
    for (int Row = 0; Row < Argb.height(); ++Row) {
        if (Y + Row < 0)
            continue;
        if (Y + Row >= Canvas.Height())
            break;
        Canvas.DrawRow(X, Y + Row, Argb.constScanLine(Row), Argb.width(), TPixelFormat::pfARGB32);
    }
}

void CheckPictureSize(long long Width, long long Height)
{
    if (Width < 0 || Height < 0 || Width > MaxPictureSide || Height > MaxPictureSide
        || Width * Height > MaxPicturePixels)
        throw EOutOfResources(Format(Consts::SPictureTooLarge, Width, Height));
}

// ---------------------------------------------------------------------------------------------
QByteArray ReadFileBytes(const QString& FileName)
{
    // The name's own bytes, also when they are not UTF-8.
    const std::string Native = EncodeFileName(FileName.toStdU16String());
    auto FailWith = [&](const char* Reason) {
        const QString Full = QFileInfo(FileName).absoluteFilePath();
        throw EFOpenError(Format(Consts::SFOpenErrorEx, Full.toUtf8().constData(), Reason));
    };
    auto Fail = [&](int Error) { FailWith(std::strerror(Error)); };
    // Opened without waiting, so that a pipe without a writer cannot block; only regular files
    // are read at all, so that a device cannot feed data without end.
    const int Fd = ::open(Native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0)
        Fail(errno);
    struct Closer { int Fd; ~Closer() { ::close(Fd); } } Close{Fd};
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        Fail(errno);
    if (S_ISDIR(St.st_mode))
        Fail(EISDIR);
    if (!S_ISREG(St.st_mode))
        FailWith(Consts::SNotRegularFile);
    QByteArray Data;
    if (St.st_size > (1LL << 31) - 1)
        throw EOutOfResources(Consts::SOutOfMemory);
    Data.reserve(static_cast<qsizetype>(St.st_size));
    char Buffer[1 << 16];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(Consts::SReadError);
        }
        if (N == 0)
            break;
        if (Data.size() + N > (1LL << 31) - 1)
            throw EOutOfResources(Consts::SOutOfMemory);
        Data.append(Buffer, static_cast<qsizetype>(N));
    }
    return Data;
}

QString ExtractFileExtension(const QString& FileName)
{
    const qsizetype Dot = FileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype Slash = FileName.lastIndexOf(QLatin1Char('/'));
    if (Dot < 0 || Dot < Slash)
        return {};
    return FileName.mid(Dot + 1);
}

void TGraphic::LoadFromFile(const QString& FileName)
{
    LoadFromBytes(ReadFileBytes(FileName));
}

// ---------------------------------------------------------------------------------------------
TPictureFormats& TPictureFormats::Instance()
{
    static TPictureFormats* Formats = [] {
        auto* F = new TPictureFormats;
        // The platform's own formats first, then the GIF and JPEG decoders' modules, in the order
        // in which they start.
        F->Register("wmf", "Metafiles", "TMetafile", [] { return std::make_unique<TMetafile>(); });
        F->Register("emf", "Enhanced Metafiles", "TMetafile", [] { return std::make_unique<TMetafile>(); });
        F->Register("ico", "Icons", "TIcon", [] { return std::make_unique<TIcon>(); });
        F->Register("bmp", "Bitmaps", "TBitmap", [] { return std::make_unique<TBitmap>(); });
        F->Register("GIF", "GIF Image", "TGIFImage", [] { return std::make_unique<TGIFImage>(); });
        F->Register("jpeg", "JPEG Image File", "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
        F->Register("jpg", "JPEG Image File", "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
        return F;
    }();
    return *Formats;
}

void TPictureFormats::Register(const QString& Extension, const QString& Description,
                               const QString& ClassName,
                               std::function<std::unique_ptr<TGraphic>()> Create)
{
    FFormats.push_back({Extension.toLower(), Description, ClassName, std::move(Create)});
}

const TPictureFormat* TPictureFormats::Find(const QString& Extension) const
{
    const QString Lower = Extension.toLower();
    for (auto It = FFormats.rbegin(); It != FFormats.rend(); ++It)
        if (It->Extension == Lower)
            return &*It;
    return nullptr;
}

QString TPictureFormats::GraphicFilter() const
{
    QStringList Patterns;
    QStringList Entries;
    for (auto It = FFormats.rbegin(); It != FFormats.rend(); ++It) {
        const QString Pattern = QStringLiteral("*.") + It->Extension;
        Patterns << Pattern;
        Entries << QStringLiteral("%1 (%2)|%2").arg(It->Description, Pattern);
    }
    if (Entries.size() > 1) {
        const QString All = Patterns.join(QLatin1Char(';'));
        Entries.prepend(QStringLiteral("All (%1)|%1").arg(All));
    }
    return Entries.join(QLatin1Char('|'));
}

void TPicture::LoadFromFile(const QString& FileName)
{
    const QString Extension = ExtractFileExtension(FileName);
    const TPictureFormat* Entry = TPictureFormats::Instance().Find(Extension);
    if (Entry == nullptr)
        throw EInvalidGraphic(Format(Consts::SUnknownExtension, Extension.toUtf8().constData()));
    std::unique_ptr<TGraphic> Graphic = Entry->Create();
    Graphic->LoadFromFile(FileName);
    FGraphic = std::move(Graphic);
}
