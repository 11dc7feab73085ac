#include "uArtOutputs.h"

#include <QFile>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "Graphics.h"
#include "SysUtils.h"
#include "uConverter.h"
#include "uGuiModule.h"
#include "uMonoRaster.h"

namespace {

const char* const SPngFailed = "Cannot encode the PNG picture";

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

} // namespace

QByteArray HtmlPage(const TFontFace& Info, const TConverter& Converter,
                    const std::vector<std::string>& Lines, const QString& Title)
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
    for (const std::string& Line : Lines)
        Page += HtmlEscape(Line) + QLatin1Char('\n');
    Page += QStringLiteral("</pre>\n</body>\n</html>\n");
    return Page.toUtf8();
}

TMonoRaster TextRaster(const TMonoRaster& Strip, int CellWidth, int CellHeight,
                       const std::vector<std::vector<std::uint16_t>>& Lines)
{
    size_t Columns = 0;
    for (const auto& L : Lines)
        Columns = std::max(Columns, L.size());
    TMonoRaster Out;
    const long long Width = static_cast<long long>(Columns) * std::max(0, CellWidth);
    const long long Height = static_cast<long long>(Lines.size()) * std::max(0, CellHeight);
    CheckPictureSize(Width, Height);
    Out.SetSize(static_cast<int>(Width), static_cast<int>(Height));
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

// Kept apart from everything with a destructor: libpng reports errors by a long jump to here.
bool EncodePng(const TMonoRaster* Raster, QByteArray* Out)
{
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = Png != nullptr ? png_create_info_struct(Png) : nullptr;
    if (Info == nullptr) {
        png_destroy_write_struct(&Png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(Png)) != 0) {
        png_destroy_write_struct(&Png, &Info);
        return false;
    }
    png_set_write_fn(
        Png, Out,
        [](png_structp P, png_bytep Data, png_size_t Length) {
            static_cast<QByteArray*>(png_get_io_ptr(P))->append(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Length));
        },
        nullptr);
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(Raster->Width()), static_cast<png_uint_32>(Raster->Height()), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    for (int Y = 0; Y < Raster->Height(); ++Y)
        png_write_row(Png, const_cast<png_bytep>(Raster->ScanLine(Y)));
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

} // namespace

QByteArray PngBytes(const TMonoRaster& Source)
{
    // A text of no cells is shared as a single white pixel: PNG has no empty pictures.
    TMonoRaster Blank;
    const TMonoRaster& Raster = Source.Width() > 0 && Source.Height() > 0 ? Source : Blank;
    QByteArray Out;
    if (!EncodePng(&Raster, &Out))
        throw Exception(SPngFailed);
    return Out;
}
