#include "uConverter.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "Consts.h"
#include "Graphics.h"
#include "uPictureLoader.h"
#include "uPictureScaler.h"

TConverter::TConverter(const TConvertOptions& Options) : FOptions(Options)
{
    TFont Font;
    Font.SetName(Options.FontName);
    Font.SetHeight(-Options.CharacterHeight);
    Font.SetCharset(RUSSIAN_CHARSET);
    TFont::TFontStyles Style;
    Style.setFlag(TFont::fsBold, Options.Bold);
    Style.setFlag(TFont::fsItalic, Options.Italic);
    Style.setFlag(TFont::fsUnderline, Options.Underline);
    Style.setFlag(TFont::fsStrikeOut, Options.StrikeOut);
    Font.SetStyle(Style);
    FCell = BuildGlyphStrip(FStrip, Font);
}

void TConverter::Load(const QString& FileName)
{
    if (FOptions.Columns <= 0 || FCell.Width <= 0) {
        LoadPicture(FPicture, FileName);
    } else {
        TPicture Picture;
        Picture.LoadFromFile(FileName);
        const long long Width = static_cast<long long>(FOptions.Columns) * FCell.Width;
        long long Height = 0;
        if (Picture.Width() > 0)
            Height = std::llround(static_cast<double>(Picture.Height()) * Width / Picture.Width());
        CheckPictureSize(Width, Height);
        FPicture.SetSize(static_cast<int>(Width), static_cast<int>(Height));
        FPicture.FillRect(0, 0, FPicture.Width(), FPicture.Height());
        if (Picture.Graphic() != nullptr)
            DrawPictureScaled(FPicture, *Picture.Graphic(), FPicture.Width(), FPicture.Height());
    }
    if (FOptions.Invert) {
        for (int Y = 0; Y < FPicture.Height(); ++Y) {
            std::uint8_t* Row = FPicture.ScanLine(Y);
            for (int I = 0; I < FPicture.Stride(); ++I)
                Row[I] = static_cast<std::uint8_t>(~Row[I]);
        }
    }
}

void TConverter::Translate(const TLineSink& AppendLine) const
{
    TranslatePicture(FPicture, FStrip, FCell.Width, FCell.Height, AppendLine);
}

void WritePbm(const TMonoRaster& Raster, const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFOpenError(Format("Unable to write to %s", QFileInfo(FileName).absoluteFilePath().toUtf8().constData()));
    const QByteArray Header = QStringLiteral("P4\n%1 %2\n").arg(Raster.Width()).arg(Raster.Height()).toLatin1();
    File.write(Header);
    const int Bytes = (Raster.Width() + 7) / 8;
    QByteArray Row(Bytes, '\0');
    for (int Y = 0; Y < Raster.Height(); ++Y) {
        const std::uint8_t* Bits = Raster.ScanLine(Y);
        for (int I = 0; I < Bytes; ++I)
            Row[I] = static_cast<char>(~Bits[I]);
        if (Raster.Width() % 8 != 0) // padding bits are zero
            Row[Bytes - 1] = static_cast<char>(Row[Bytes - 1] & (0xFF << (8 - Raster.Width() % 8)));
        File.write(Row);
    }
    if (!File.flush() || File.error() != QFileDevice::NoError)
        throw EFOpenError(Format("Unable to write to %s", QFileInfo(FileName).absoluteFilePath().toUtf8().constData()));
}
