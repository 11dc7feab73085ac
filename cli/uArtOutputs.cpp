/*
 * Turns converted text into outputs that can be shared: an HTML page with the font embedded and
 * optional colour spans per character, a black-and-white raster drawn from the glyph strip, and
 * PNG bytes in 1-bit grey or 8-bit RGB. HtmlPage escapes each line and, when paint is given,
 * builds it through PaintedLine. TextRaster copies glyph ink out of the strip. PngBytes and
 * ColourPngBytes describe their rows through a TPngSource. Encoded hands that to EncodePng, which
 * drives libpng and turns its failure messages into an Exception.
 */
#include "uArtOutputs.h"

#include <QFile>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "Graphics.h"
#include "SysUtils.h"
#include "uColourArt.h"
#include "uConverter.h"
#include "uGuiModule.h"
#include "uMonoRaster.h"

namespace {

// The plain text is used when libpng left neither an error nor a warning; otherwise its words go
// after the colon.
const char* const SPngFailed = "Cannot encode the PNG picture";
const char* const SPngFailedBecause = "Cannot encode the PNG picture: %s";

// Only these four characters are replaced, which is enough for element text and for double-quoted
// attribute values. The input is read as UTF-8 through fromStdString.
QString HtmlEscape(const std::string& Text)
{
    QString Out;
    for (const QChar C : QString::fromStdString(Text)) {
        switch (C.unicode()) {
        case '&': Out += QStringLiteral("&amp;"); break;
        case '<': Out += QStringLiteral("&lt;"); break;
        case '>': Out += QStringLiteral("&gt;"); break;
        case '"': Out += QStringLiteral("&quot;"); break;
        default: Out += C; break;
        }
    }
    return Out;
}

// Packs the shown RGB into 24 bits and prints six lowercase hex digits padded with zeros: R 255, G
// 128, B 0 gives 0xFF8000, which becomes "#ff8000".
QString CssColour(TColourMode Mode, int Value)
{
    const TPaletteRgb C = ShownColour(Mode, Value);
    return QStringLiteral("#%1").arg((C.R << 16) | (C.G << 8) | C.B, 6, 16, QLatin1Char('0'));
}

// A line in spans of its colours: a new span where a character's colours differ from the ones in
// force; a character without ink, or with no bare part, keeps the colour it does not show.
QString PaintedLine(const std::string& Line, const std::vector<TCellPaint>& Paint, TColourMode Mode)
{
    QString Out;
    TCellPaint Current;
    bool Open = false;
    const std::vector<std::string_view> Characters = LineCharacters(Line);
    for (size_t I = 0; I < Characters.size(); ++I) {
        // Characters past the end of Paint get a default TCellPaint. A negative Fore or Back then
        // inherits the colour already in force.
        TCellPaint Want = I < Paint.size() ? Paint[I] : TCellPaint();
        if (Want.Fore < 0)
            Want.Fore = Current.Fore;
        if (Want.Back < 0)
            Want.Back = Current.Back;
        // I == 0 forces a decision on the first character. After that, equal neighbours share one
        // span: two cells painted Fore 3, Back -1 give a single span.
        if (I == 0 || Want != Current) {
            if (Open)
                Out += QStringLiteral("</span>");
            QStringList Style;
            if (Want.Fore >= 0)
                Style << QStringLiteral("color:") + CssColour(Mode, Want.Fore);
            if (Want.Back >= 0)
                Style << QStringLiteral("background:") + CssColour(Mode, Want.Back);
            // With both colours still negative no span is opened, so no closing tag is written for
            // it later.
            Open = !Style.isEmpty();
            if (Open)
                Out += QStringLiteral("<span style=\"%1\">").arg(Style.join(QLatin1Char(';')));
            Current = Want;
        }
        Out += HtmlEscape(std::string(Characters[I]));
    }
    if (Open)
        Out += QStringLiteral("</span>");
    return Out;
}

} // namespace

// When the face's file can be opened it is embedded whole as base64. Otherwise the page falls back
// to the family name and then to monospace.
QByteArray HtmlPage(const TFontFace& Info, const TConverter& Converter,
                    const std::vector<std::string>& Lines, const QString& Title, const TTextPaint* Paint)
{
    QString Face;
    const QString File = QFile::decodeName(Info.File);
    QFile Data(File);
    if (!File.isEmpty() && Data.open(QIODevice::ReadOnly)) {
        const QString Kind = File.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive)
            ? QStringLiteral("opentype") : QStringLiteral("truetype");
        Face = QStringLiteral("@font-face { font-family: \"ScriblonText\"; src: url(data:font/%1;base64,%2) format(\"%1\"); "
                              "font-weight: %3; font-style: %4; }\n")
                   .arg(Kind == QLatin1String("opentype") ? QStringLiteral("otf") : QStringLiteral("ttf"))
                   .arg(QString::fromLatin1(Data.readAll().toBase64()))
                   .arg(Info.Bold ? 700 : 400)
                   .arg(Info.Italic ? QStringLiteral("italic") : QStringLiteral("normal"));
        // Both %1 got the short name, giving the MIME type font/otf or font/ttf. These
        // replacements then rewrite only the format() hint to the names CSS expects.
        Face.replace(QStringLiteral("format(\"otf\")"), QStringLiteral("format(\"opentype\")"));
        Face.replace(QStringLiteral("format(\"ttf\")"), QStringLiteral("format(\"truetype\")"));
    }
    QStringList Decoration;
    if (Converter.Options().Underline)
        Decoration << QStringLiteral("underline");
    if (Converter.Options().StrikeOut)
        Decoration << QStringLiteral("line-through");
    QString Page;
    Page += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n")
                .arg(HtmlEscape(Title.toStdString()));
    Page += Face;
    // Font size comes from the requested character height and line height from the cell height, so
    // rows stack at the cell pitch. Kerning and ligatures are off so each character keeps its
    // column.
    Page += QStringLiteral("body { background: #fff; color: #000; margin: 1em; }\n"
                           "pre { font-family: \"ScriblonText\", \"%1\", monospace; font-size: %2px; line-height: %3px; "
                           "font-weight: %4; font-style: %5; text-decoration: %6; margin: 0; "
                           "font-kerning: none; font-variant-ligatures: none; }\n</style>\n</head>\n<body>\n<pre>")
                .arg(HtmlEscape(Info.Family.toStdString()))
                .arg(Converter.Options().CharacterHeight)
                .arg(Converter.Cell().Height)
                .arg(Info.Bold ? 700 : 400)
                .arg(Info.Italic ? QStringLiteral("italic") : QStringLiteral("normal"))
                .arg(Decoration.isEmpty() ? QStringLiteral("none") : Decoration.join(QLatin1Char(' ')));
    for (size_t R = 0; R < Lines.size(); ++R) {
        // Colour is used only when there is paint, a mode other than none, and a paint row for
        // this line. Any other line is written escaped and plain.
        if (Paint != nullptr && Paint->Mode != TColourMode::cmNone && R < Paint->Rows.size())
            Page += PaintedLine(Lines[R], Paint->Rows[R], Paint->Mode) + QLatin1Char('\n');
        else
            Page += HtmlEscape(Lines[R]) + QLatin1Char('\n');
    }
    Page += QStringLiteral("</pre>\n</body>\n</html>\n");
    return Page.toUtf8();
}

// Glyph Code sits at strip columns Code*CellWidth up to Code*CellWidth+CellWidth-1. With CellWidth
// 6, code 3 reads columns 18 to 23. Pixels past the strip's width or height are skipped.
TMonoRaster TextRaster(const TMonoRaster& Strip, int CellWidth, int CellHeight,
                       const std::vector<std::vector<std::uint16_t>>& Lines)
{
    size_t Columns = 0;
    for (const auto& L : Lines)
        Columns = std::max(Columns, L.size());
    TMonoRaster Out;
    // The product is taken in long long and checked by CheckPictureSize before it is narrowed to
    // int. A negative cell size counts as zero.
    const long long Width = static_cast<long long>(Columns) * std::max(0, CellWidth);
    const long long Height = static_cast<long long>(Lines.size()) * std::max(0, CellHeight);
    CheckPictureSize(Width, Height);
    Out.SetSize(static_cast<int>(Width), static_cast<int>(Height));
    // The whole raster is filled first; only ink pixels (false) are then copied from the strip.
    Out.FillRect(0, 0, Out.Width(), Out.Height());
    for (size_t R = 0; R < Lines.size(); ++R)
        for (size_t C = 0; C < Lines[R].size(); ++C) {
            const int Code = Lines[R][C];
            for (int Y = 0; Y < CellHeight && Y < Strip.Height(); ++Y)
                for (int X = 0; X < CellWidth; ++X) {
                    const int From = Code * CellWidth + X;
                    if (From < Strip.Width() && !Strip.Pixel(From, Y))
                        Out.SetPixel(static_cast<int>(C) * CellWidth + X, static_cast<int>(R) * CellHeight + Y, false);
                }
        }
    return Out;
}

namespace {

// The rows of a picture to encode: its size, PNG colour type and bit depth, and each row's bytes.
struct TPngSource {
    int Width = 0, Height = 0;
    int ColourType = PNG_COLOR_TYPE_GRAY;
    int BitDepth = 1;
    // Rows are asked for in order from 0. The returned pointer need only last until the next call,
    // since ColourPngBytes refills one buffer.
    std::function<const std::uint8_t*(int Y)> Row;
};

// What libpng says when it gives up: kept for the one line the converter prints, never written
// to standard error by libpng itself.
struct TPngWriteState {
    // Keep truncates longer messages to fit, always ending with a terminating zero.
    char Error[160] = "";
    char Warning[160] = "";
};

void Keep(char (&To)[160], png_const_charp Message)
{
    std::snprintf(To, sizeof To, "%s", Message != nullptr ? Message : "");
}

// Returns to the setjmp in EncodePng with value 1 instead of letting libpng abort.
[[noreturn]] void OnPngError(png_structp Png, png_const_charp Message)
{
    Keep(static_cast<TPngWriteState*>(png_get_error_ptr(Png))->Error, Message);
    png_longjmp(Png, 1);
}

// A warning before an error usually says more than the error ("width exceeds user limit" before
// "Invalid IHDR data"), so the first one is kept to go with it.
void OnPngWarning(png_structp Png, png_const_charp Message)
{
    auto* State = static_cast<TPngWriteState*>(png_get_error_ptr(Png));
    // Only the first warning is kept; later ones are dropped.
    if (State->Warning[0] == '\0')
        Keep(State->Warning, Message);
}

// Kept apart from everything with a destructor: libpng reports errors by a long jump to here.
bool EncodePng(const TPngSource* Source, QByteArray* Out, TPngWriteState* State)
{
    // State is registered as the error pointer so both callbacks can reach it.
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, State, OnPngError, OnPngWarning);
    png_infop Info = Png != nullptr ? png_create_info_struct(Png) : nullptr;
    if (Info == nullptr) {
        png_destroy_write_struct(&Png, nullptr);
        return false;
    }
    // After an error, control comes back here with a nonzero value. Out may then hold a partial
    // stream, which Encoded discards by throwing.
    if (setjmp(png_jmpbuf(Png)) != 0) {
        png_destroy_write_struct(&Png, &Info);
        return false;
    }
    // Every chunk libpng produces is appended to Out; no flush function is needed for memory.
    png_set_write_fn(
        Png, Out,
        [](png_structp P, png_bytep Data, png_size_t Length) {
            static_cast<QByteArray*>(png_get_io_ptr(P))->append(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Length));
        },
        nullptr);
    // A TPngSource without changes gives 1-bit greyscale; ColourPngBytes asks for 8-bit RGB.
    // Interlacing is off in both cases.
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(Source->Width), static_cast<png_uint_32>(Source->Height),
                 Source->BitDepth, Source->ColourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    for (int Y = 0; Y < Source->Height; ++Y)
        png_write_row(Png, const_cast<png_bytep>(Source->Row(Y)));
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

QByteArray Encoded(const TPngSource& Source)
{
    QByteArray Out;
    TPngWriteState State;
    if (!EncodePng(&Source, &Out, &State)) {
        // The error comes first and the first warning follows in parentheses, as in "Invalid IHDR
        // data (width exceeds user limit)".
        std::string Reason = State.Error;
        if (State.Warning[0] != '\0')
            Reason += std::string(" (") + State.Warning + ")";
        throw Exception(Reason.empty() ? std::string(SPngFailed) : Format(SPngFailedBecause, Reason.c_str()));
    }
    return Out;
}

} // namespace

QByteArray PngBytes(const TMonoRaster& Source)
{
    // A text of no cells is shared as a single white pixel: PNG has no empty pictures.
    TMonoRaster Blank;
    const TMonoRaster& Raster = Source.Width() > 0 && Source.Height() > 0 ? Source : Blank;
    TPngSource Png;
    Png.Width = Raster.Width();
    Png.Height = Raster.Height();
    // The lambda captures Raster by reference, which holds because Encoded finishes before this
    // function returns.
    Png.Row = [&](int Y) { return Raster.ScanLine(Y); };
    return Encoded(Png);
}

QByteArray ColourPngBytes(const TMonoRaster& Source, const TTextPaint& Paint, int CellWidth, int CellHeight)
{
    TMonoRaster Blank;
    const TMonoRaster& Text = Source.Width() > 0 && Source.Height() > 0 ? Source : Blank;
    // One buffer of three bytes per pixel is reused for every row.
    std::vector<std::uint8_t> Row(static_cast<size_t>(Text.Width()) * 3);
    static const std::vector<TCellPaint> NoPaint;
    TPngSource Png;
    Png.Width = Text.Width();
    Png.Height = Text.Height();
    Png.ColourType = PNG_COLOR_TYPE_RGB;
    Png.BitDepth = 8;
    Png.Row = [&](int Y) {
        // Y / CellHeight picks the text row: with CellHeight 12, Y 30 falls in row 2. A cell size
        // of zero sends every pixel to row or column 0.
        const size_t Line = CellHeight > 0 ? static_cast<size_t>(Y / CellHeight) : 0;
        const std::vector<TCellPaint>& Cells = Line < Paint.Rows.size() ? Paint.Rows[Line] : NoPaint;
        for (int X = 0; X < Text.Width(); ++X) {
            const size_t Column = CellWidth > 0 ? static_cast<size_t>(X / CellWidth) : 0;
            const TCellPaint Cell = Column < Cells.size() ? Cells[Column] : TCellPaint();
            const bool Ink = !Text.Pixel(X, Y);
            // Ink takes the cell's Fore and paper its Back. A negative value leaves ink black and
            // paper white.
            const int Value = Ink ? Cell.Fore : Cell.Back;
            TPaletteRgb C = Ink ? TPaletteRgb{0, 0, 0} : TPaletteRgb{255, 255, 255};
            if (Value >= 0)
                C = ShownColour(Paint.Mode, Value);
            std::uint8_t* P = Row.data() + 3 * static_cast<size_t>(X);
            P[0] = C.R;
            P[1] = C.G;
            P[2] = C.B;
        }
        return Row.data();
    };
    return Encoded(Png);
}
