#include "Graphics.h"

#include <algorithm>
#include <limits>

// The part of the Graphics unit that needs no GUI library: code pages, the font's properties,
// picture files and the format registry, so that a program drawing no text links Qt Core alone.

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePages.h"
#include "Consts.h"
#include "SysUtils.h"
#include "graphics/Bitmap.h"
#include "graphics/GIFImage.h"
#include "graphics/GuiFormats.h"
#include "graphics/JPEG.h"
#include "graphics/PNG.h"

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

const std::vector<TCharsetName>& CharsetNames()
{
    // The sets with a code page of their own, and the default one.
    static const std::vector<TCharsetName> Names = {
        {ANSI_CHARSET, "Western"},       {EASTEUROPE_CHARSET, "Central European"},
        {RUSSIAN_CHARSET, "Cyrillic"},   {GREEK_CHARSET, "Greek"},
        {TURKISH_CHARSET, "Turkish"},    {BALTIC_CHARSET, "Baltic"},
        {HEBREW_CHARSET, "Hebrew"},      {ARABIC_CHARSET, "Arabic"},
        {VIETNAMESE_CHARSET, "Vietnamese"}, {THAI_CHARSET, "Thai"},
        {MAC_CHARSET, "Mac"},            {OEM_CHARSET, "OEM/DOS"},
        {DEFAULT_CHARSET, "Default"},
    };
    return Names;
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
    // A quotient that no int holds is -1, as a zero denominator is.
    if (Abs > (Negative ? 2147483648LL : 2147483647LL))
        return -1;
    return static_cast<int>(Negative ? -Abs : Abs);
}

namespace {
// Number * Numerator / Denominator (Denominator > 0), halves away from zero, in 64 bits.
long long ScaleRounded(long long Number, long long Numerator, long long Denominator)
{
    const long long Product = Number * Numerator;
    const long long Abs = (std::llabs(Product) + Denominator / 2) / Denominator;
    return Product < 0 ? -Abs : Abs;
}
} // namespace

int ScreenPixelsPerInch()
{
    // Asked through the application's properties, so that this unit needs no GUI library: a
    // program without a GUI application (the converter) simply gets 96.
    if (const QCoreApplication* App = QCoreApplication::instance()) {
        if (const QObject* Screen = App->property("primaryScreen").value<QObject*>()) {
            const int Dpi = qRound(Screen->property("logicalDotsPerInch").toReal());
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
    // A height has a magnitude that an int holds; -2147483648 has none and is refused like a
    // value that does not parse.
    if (Value == std::numeric_limits<int>::min())
        return;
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
int TFont::Size() const
{
    const long long Points = -ScaleRounded(FHeight, 72, FPixelsPerInch);
    return static_cast<int>(std::clamp<long long>(Points, -std::numeric_limits<int>::max(),
                                                  std::numeric_limits<int>::max()));
}

void TFont::SetSize(int Value)
{
    // A size whose height no int holds keeps the height the font has.
    const long long Pixels = -ScaleRounded(Value, FPixelsPerInch, 72);
    if (Pixels < -std::numeric_limits<int>::max() || Pixels > std::numeric_limits<int>::max())
        return;
    SetHeight(static_cast<int>(Pixels));
}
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

// ---------------------------------------------------------------------------------------------
void CheckPictureSize(long long Width, long long Height)
{
    if (Width < 0 || Height < 0 || Width > MaxPictureSide || Height > MaxPictureSide
        || Width * Height > MaxPicturePixels)
        throw EOutOfResources(Format(Consts::SPictureTooLarge, Width, Height));
}

// ---------------------------------------------------------------------------------------------
namespace {

// Reads to the end into a buffer that resizes (a QByteArray, a big vector): a byte more than
// expected first, so that the end is seen without growing it, then by half as much again. A
// QByteArray grows in place (realloc moves its pages rather than copying them) and leaves what is
// added unwritten, so a stream costs no more memory than its bytes.
template <typename TBuffer>
void ReadToEnd(int Fd, qsizetype Expected, TBuffer& Data)
{
    constexpr size_t Most = static_cast<size_t>(MaxPictureFileBytes);
    auto Size = [&] { return static_cast<size_t>(Data.size()); };
    size_t Have = Size(); // bytes already read stay in front
    Data.resize(static_cast<decltype(Data.size())>(std::min<size_t>(Have + static_cast<size_t>(std::max<qsizetype>(Expected, 0)) + 1, Most + 1)));
    for (;;) {
        if (Have == Size()) {
            if (Size() > Most)
                throw EOutOfResources(Format(Consts::SPictureFileTooLarge, MaxPictureFileBytes));
            Data.resize(static_cast<decltype(Data.size())>(std::min(std::max<size_t>(Size() + Size() / 2, size_t{1} << 16), Most + 1)));
        }
        const ssize_t N = ::read(Fd, Data.data() + Have, Size() - Have);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(Consts::SReadError);
        }
        if (N == 0)
            break;
        Have += static_cast<size_t>(N);
    }
    Data.resize(static_cast<decltype(Data.size())>(Have));
}

} // namespace

QByteArray ReadAllBytes(int Fd, qsizetype Expected)
{
    QByteArray Data;
    ReadToEnd(Fd, Expected, Data);
    return Data;
}

void ReadAllBytes(int Fd, qsizetype Expected, TFileBytes& Into)
{
    ReadToEnd(Fd, Expected, Into.Data);
}

void ReadStreamBytes(int Fd, QByteArray& Into)
{
    ReadToEnd(Fd, 0, Into);
}

namespace {

// Opens a regular file for reading and says its size; FailOpen reports why it cannot be.
int OpenRegularFile(const char* Native, const std::function<void(const char* Reason)>& FailOpen,
                    qsizetype& Size)
{
    auto Fail = [&](const char* Reason) {
        FailOpen(Reason);
        throw EFOpenError(Reason); // FailOpen is meant to throw with the file's name
    };
    // Opened without waiting, so that a pipe without a writer cannot block; only regular files
    // are read at all, so that a device cannot feed data without end.
    const int Fd = ::open(Native, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Fd < 0)
        Fail(std::strerror(errno));
    struct Closer {
        int Fd;
        ~Closer()
        {
            if (Fd >= 0)
                ::close(Fd);
        }
    } Close{Fd};
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        Fail(std::strerror(errno));
    if (S_ISDIR(St.st_mode))
        Fail(std::strerror(EISDIR));
    if (!S_ISREG(St.st_mode))
        Fail(Consts::SNotRegularFile);
    if (St.st_size > MaxPictureFileBytes)
        throw EOutOfResources(Format(Consts::SPictureFileTooLarge, MaxPictureFileBytes));
    Size = static_cast<qsizetype>(St.st_size);
    Close.Fd = -1;
    return Fd;
}

struct TFdCloser {
    int Fd;
    ~TFdCloser() { ::close(Fd); }
};

} // namespace

QByteArray ReadRegularFile(const char* Native, const std::function<void(const char* Reason)>& FailOpen)
{
    qsizetype Size = 0;
    const TFdCloser Fd{OpenRegularFile(Native, FailOpen, Size)};
    return ReadAllBytes(Fd.Fd, Size);
}

void ReadRegularFile(const char* Native, const std::function<void(const char* Reason)>& FailOpen,
                     TFileBytes& Into)
{
    qsizetype Size = 0;
    const TFdCloser Fd{OpenRegularFile(Native, FailOpen, Size)};
    ReadAllBytes(Fd.Fd, Size, Into);
}

QByteArray ReadFileBytes(const QString& FileName)
{
    // The name's own bytes, also when they are not UTF-8.
    const std::string Native = EncodeFileName(FileName.toStdU16String());
    return ReadRegularFile(Native.c_str(), [&](const char* Reason) {
        const QString Full = QFileInfo(FileName).absoluteFilePath();
        throw EFOpenError(Format(Consts::SFOpenErrorEx, Full.toUtf8().constData(), Reason));
    });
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
        // in which they start, then PNG.
        F->Register("wmf", "Metafiles", "TMetafile", [] { return NewMetafileGraphic(); });
        F->Register("emf", "Enhanced Metafiles", "TMetafile", [] { return NewMetafileGraphic(); });
        F->Register("ico", "Icons", "TIcon", [] { return NewIconGraphic(); });
        F->Register("bmp", "Bitmaps", "TBitmap", [] { return std::make_unique<TBitmap>(); });
        F->Register("GIF", "GIF Image", "TGIFImage", [] { return std::make_unique<TGIFImage>(); });
        F->Register("jpeg", "JPEG Image File", "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
        F->Register("jpg", "JPEG Image File", "TJPEGImage", [] { return std::make_unique<TJPEGImage>(); });
        // The picture format that screenshots and most pictures of this desktop come in.
        F->Register("png", "PNG Image", "TPNGImage", [] { return std::make_unique<TPNGImage>(); });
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
    const QByteArray Bytes = ReadFileBytes(FileName);
    Graphic->LoadFromBytes(Bytes);
    FGraphic = std::move(Graphic);
    FClassName = Entry->ClassName;
    FBytes = Bytes;
    emit Changed();
}

void TPicture::LoadFromBytes(const QString& ClassName, const QByteArray& Bytes)
{
    const TPictureFormat* Entry = nullptr;
    for (const TPictureFormat& F : TPictureFormats::Instance().Formats())
        if (F.ClassName.compare(ClassName, Qt::CaseInsensitive) == 0)
            Entry = &F;
    if (Entry == nullptr)
        throw EClassNotFound(Format(Consts::SClassNotFound, ClassName.toUtf8().constData()));
    std::unique_ptr<TGraphic> Graphic = Entry->Create();
    Graphic->LoadFromBytes(Bytes);
    FGraphic = std::move(Graphic);
    FClassName = Entry->ClassName;
    FBytes = Bytes;
    emit Changed();
}

void TPicture::Clear()
{
    FGraphic.reset();
    FClassName.clear();
    FBytes.clear();
    emit Changed();
}

QByteArray TPicture::Data() const
{
    if (!FGraphic)
        return {};
    const QByteArray Name = FClassName.toLatin1().left(255);
    QByteArray D;
    D.append(static_cast<char>(Name.size()));
    D.append(Name);
    D.append(FBytes);
    return D;
}

void TPicture::SetData(const QByteArray& Value)
{
    if (Value.isEmpty()) {
        Clear();
        return;
    }
    const int Length = static_cast<unsigned char>(Value.at(0));
    if (Length == 0 || Value.size() < 1 + Length)
        throw EInvalidGraphic(Consts::SInvalidPictureData);
    LoadFromBytes(QString::fromLatin1(Value.mid(1, Length)), Value.mid(1 + Length));
}

void TPicture::Assign(const TPersistent* Source)
{
    if (Source == nullptr) {
        Clear();
        return;
    }
    if (const auto* Other = qobject_cast<const TPicture*>(Source)) {
        if (Other == this)
            return;
        if (!Other->FGraphic)
            Clear();
        else
            LoadFromBytes(Other->FClassName, Other->FBytes);
        return;
    }
    TPersistent::Assign(Source);
}

bool TPicture::ReadDefinedProperty(const QString& Name, const QVariant& Value)
{
    if (Name.compare(QLatin1String("Data"), Qt::CaseInsensitive) != 0 ||
        Value.metaType().id() != QMetaType::QByteArray)
        return TPersistent::ReadDefinedProperty(Name, Value);
    SetData(Value.toByteArray());
    return true;
}
