#pragma once
// Colours, fonts and pictures: the toolkit's Graphics unit, the part that needs Qt Core alone.
// Colours and fonts are plain values here; GraphicsGui.h maps them to Qt's GUI types and draws.

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BigBuffers.h"
#include "Classes.h"

// ---------------------------------------------------------------------------------------------
// Colours: 0x00BBGGRR for plain colours; system colours have the top bit set and the index of
// the system colour in the low byte (clWindowText is 0x80000008, -2147483640 as stored).
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;

// One pixel of a pfARGB32 row: 0xAARRGGBB in native order (the layout of Qt's QRgb).
using TRgb = std::uint32_t;
constexpr TRgb RgbOf(unsigned R, unsigned G, unsigned B, unsigned A = 255)
{
    return (A & 0xFFu) << 24 | (R & 0xFFu) << 16 | (G & 0xFFu) << 8 | (B & 0xFFu);
}
constexpr unsigned RgbRed(TRgb C) { return (C >> 16) & 0xFFu; }
constexpr unsigned RgbGreen(TRgb C) { return (C >> 8) & 0xFFu; }
constexpr unsigned RgbBlue(TRgb C) { return C & 0xFFu; }
constexpr unsigned RgbAlpha(TRgb C) { return C >> 24; }

// ---------------------------------------------------------------------------------------------
// Character sets: which 8-bit code page turns codes 128 to 255 into characters.
inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SYMBOL_CHARSET = 2;
inline constexpr int MAC_CHARSET = 77;
inline constexpr int SHIFTJIS_CHARSET = 128;
inline constexpr int HANGEUL_CHARSET = 129;
inline constexpr int JOHAB_CHARSET = 130;
inline constexpr int GB2312_CHARSET = 134;
inline constexpr int CHINESEBIG5_CHARSET = 136;
inline constexpr int GREEK_CHARSET = 161;
inline constexpr int TURKISH_CHARSET = 162;
inline constexpr int VIETNAMESE_CHARSET = 163;
inline constexpr int HEBREW_CHARSET = 177;
inline constexpr int ARABIC_CHARSET = 178;
inline constexpr int BALTIC_CHARSET = 186;
inline constexpr int RUSSIAN_CHARSET = 204;
inline constexpr int THAI_CHARSET = 222;
inline constexpr int EASTEUROPE_CHARSET = 238;
inline constexpr int OEM_CHARSET = 255;

// The character that code Code (0..255) stands for in Charset's code page.
char16_t CharsetToUnicode(int Charset, unsigned char Code);
// Single-byte text in Charset's code page as a QString.
QString CharsetDecode(int Charset, const std::string& Text);

// The character sets that have a code page here, by name, in the order a chooser lists them.
struct TCharsetName {
    int Charset;
    const char* Name;
};
const std::vector<TCharsetName>& CharsetNames();

// ---------------------------------------------------------------------------------------------
class TFont : public TPersistent {
    Q_OBJECT
public:
    enum TFontPitch { fpDefault, fpVariable, fpFixed };
    Q_ENUM(TFontPitch)
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(TFontPitch Pitch READ Pitch WRITE SetPitch)
    Q_PROPERTY(int Size READ Size WRITE SetSize STORED false)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

public:
    explicit TFont(QObject* Parent = nullptr);

    int Charset() const { return FCharset; }
    void SetCharset(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // Negative: the character height in pixels; positive: the cell height (ascent plus descent).
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    QString Name() const { return FName; }
    void SetName(const QString& Value);
    TFontPitch Pitch() const { return FPitch; }
    void SetPitch(TFontPitch Value);
    // Points, derived from Height at PixelsPerInch with halves rounded away from zero.
    int Size() const;
    void SetSize(int Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);

    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value > 0 ? Value : 96; }

    void Assign(const TPersistent* Source) override;

signals:
    void Changed();

private:
    void DoChange();

    int FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    int FHeight = -11;
    QString FName = QStringLiteral("MS Sans Serif");
    TFontPitch FPitch = fpDefault;
    TFontStyles FStyle;
    int FPixelsPerInch;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)

// MulDiv as the toolkit does it: Number * Numerator / Denominator, halves away from zero; -1 when
// Denominator is 0 or the quotient does not fit in an int.
int MulDiv(int Number, int Numerator, int Denominator);
// Pixels per inch of the screen, 96 without one.
int ScreenPixelsPerInch();

// ---------------------------------------------------------------------------------------------
// What a picture draws on: a one-bit target that takes rows of colour and keeps black or white.
enum class TPixelFormat {
    pfGray8,  // one byte per pixel
    pfRGB24,  // R, G, B bytes
    pfBGR24,  // B, G, R bytes (bitmap files)
    pfARGB32, // one 32-bit TRgb per pixel, 0xAARRGGBB in native order
};

// The bytes of one pixel in a format.
inline constexpr std::size_t BytesPerPixel(TPixelFormat Format)
{
    return Format == TPixelFormat::pfGray8 ? 1 : Format == TPixelFormat::pfARGB32 ? 4 : 3;
}

class TPictureCanvas {
public:
    virtual ~TPictureCanvas() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Draws Count pixels of one picture row with its first pixel at (X, Y), each pixel turned
    // black or white by the colour rule; pixels outside the canvas are clipped away.
    virtual void DrawRow(int X, int Y, const std::uint8_t* Pixels, int Count,
                         TPixelFormat Format) = 0;
};

// The colour rule: white when the luma 0.299 R + 0.587 G + 0.114 B is at least half of full
// scale; a pixel whose alpha is below half is transparent.
inline bool IsWhiteRGB(unsigned R, unsigned G, unsigned B)
{
    return 299 * R + 587 * G + 114 * B >= 127500;
}
inline bool IsTransparentAlpha(unsigned A) { return A < 128; }

// The largest picture accepted: its one-bit raster alone would take 32 MiB at this size, and
// every decoder checks stated sizes against it before allocating anything.
inline constexpr long long MaxPicturePixels = 1LL << 28;
inline constexpr long long MaxPictureSide = 1LL << 24;
// The most memory a decoder takes for a whole picture that cannot be streamed (a progressive
// JPEG's coefficients, two bytes a pixel and colour channel whatever scale is asked for; an
// interlaced PNG); beyond it the decoder refuses before allocating. Enough for a 12000 x 9000
// progressive photograph in 4:2:0 colour.
inline constexpr long long MaxDecoderMemory = 384LL << 20;
// Fails with a clear error when Width x Height is negative or beyond the limits above.
void CheckPictureSize(long long Width, long long Height);

// ---------------------------------------------------------------------------------------------
class TGraphic {
public:
    virtual ~TGraphic() = default;
    // Reads the whole file and hands it to LoadFromBytes. Fails with "Cannot open file ..." when
    // the file cannot be read.
    virtual void LoadFromFile(const QString& FileName);
    virtual void LoadFromBytes(const QByteArray& Data) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Whether there is nothing to draw. A picture whose data is only decoded when drawn may say
    // otherwise even at 0 x 0.
    virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // Draws the picture at its own size with its top left corner at (0, 0).
    virtual void Draw(TPictureCanvas& Canvas) const = 0;
    // What the decoder said of damaged data that it could still draw, in the last drawing: its
    // first warning, or empty. The window ignores it; the converter shows it.
    const std::string& Warning() const { return FWarning; }

protected:
    mutable std::string FWarning;
};

// Reads a whole file; fails with "Cannot open file "<full path>". <system text>".
QByteArray ReadFileBytes(const QString& FileName);
// Reads the regular file named by the file system's bytes Native, without blocking on a pipe or
// reading a device; FailOpen throws the caller's "cannot open" error with the reason given.
QByteArray ReadRegularFile(const char* Native, const std::function<void(const char* Reason)>& FailOpen);
// Reads an open file (standard input too) to its end; Expected bytes are reserved when known.
QByteArray ReadAllBytes(int Fd, qsizetype Expected);

// A file's bytes in a buffer of their own, on huge pages when large. Bytes() shares them without
// copying: what is made from it must not outlive the buffer.
struct TFileBytes {
    TBigVector<char> Data;
    // What a stream without a known size gave (standard input): grown in place as it comes, so
    // that taking it in never needs twice its size.
    QByteArray Stream;
    QByteArray Bytes() const
    {
        return Data.empty() ? Stream : QByteArray::fromRawData(Data.data(), static_cast<qsizetype>(Data.size()));
    }
};
// ReadRegularFile and ReadAllBytes into such a buffer, for readers that keep the bytes briefly;
// ReadAllBytes keeps what the buffer holds already and adds the rest after it.
void ReadRegularFile(const char* Native, const std::function<void(const char* Reason)>& FailOpen,
                     TFileBytes& Into);
void ReadAllBytes(int Fd, qsizetype Expected, TFileBytes& Into);
// Reads a stream to its end after what Into holds already; beyond MaxPictureFileBytes it fails.
void ReadStreamBytes(int Fd, QByteArray& Into);

// The largest picture file read, from a file or a stream.
inline constexpr long long MaxPictureFileBytes = (1LL << 31) - 1;

// The extension of a file name without its dot: the part after the last dot when that dot comes
// after the last path delimiter, otherwise empty.
QString ExtractFileExtension(const QString& FileName);

struct TPictureFormat {
    QString Extension;   // lower case, without the dot
    QString Description;
    QString ClassName;
    std::function<std::unique_ptr<TGraphic>()> Create;
};

// The registry of picture formats, in order of registration.
class TPictureFormats {
public:
    // The process-wide list, complete with the seven standard formats and PNG.
    static TPictureFormats& Instance();

    void Register(const QString& Extension, const QString& Description, const QString& ClassName,
                  std::function<std::unique_ptr<TGraphic>()> Create);
    const std::vector<TPictureFormat>& Formats() const { return FFormats; }
    // The entry for an extension compared in lower case, from the last registered to the first.
    const TPictureFormat* Find(const QString& Extension) const;
    // The open dialog's filter: "All (...)|...|Description (*.ext)|*.ext|...".
    QString GraphicFilter() const;

private:
    std::vector<TPictureFormat> FFormats;
};

// A picture of any registered format. A component that publishes one owns it; assigning copies
// the graphic. A form description stores it as Data: the length of the graphic's class name in
// one byte, the class name ("TGIFImage"), then the graphic's file bytes.
class TPicture : public TPersistent {
    Q_OBJECT
public:
    explicit TPicture(QObject* Parent = nullptr) : TPersistent(Parent) {}

    // Picks the format by the file's extension ("Unknown picture file extension (.%s)" when there
    // is none) and lets it read the file; on failure nothing is kept.
    void LoadFromFile(const QString& FileName);
    // Reads the file bytes of a graphic of the registered class ClassName ("Class %s not found"
    // for an unknown one); on failure nothing is kept.
    void LoadFromBytes(const QString& ClassName, const QByteArray& Bytes);
    TGraphic* Graphic() const { return FGraphic.get(); }
    // The registered class of the graphic; empty without one.
    QString GraphicClassName() const { return FClassName; }
    // The file bytes the graphic was read from.
    const QByteArray& GraphicBytes() const { return FBytes; }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }
    void Clear();

    // The stored form; an empty picture stores nothing.
    QByteArray Data() const;
    void SetData(const QByteArray& Value);

    // Copies another picture's graphic (null empties this one).
    void Assign(const TPersistent* Source) override;
    // Picture.Data = { ... } in a form description.
    bool ReadDefinedProperty(const QString& Name, const QVariant& Value) override;

signals:
    void Changed();

private:
    std::unique_ptr<TGraphic> FGraphic;
    QString FClassName;
    QByteArray FBytes;
};
