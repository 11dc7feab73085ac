/*
 * Helpers for tests that decode the shared picture corpus. Every path goes through CorpusDir, so
 * inside a test a missing corpus stops the test with one message. The helpers list corpus files,
 * read MANIFEST.tsv once into a map keyed by relative path, load pictures and capture their error
 * text. They also reduce reference PNGs to black and white and compare rasters pixel by pixel or
 * as text rows.
 */
#include "support/CorpusSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "Graphics.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

#include <gtest/gtest.h>

#include <stdexcept>

QString CorpusDir()
{
    // A non-empty SCRIBLON_CORPUS_DIR takes precedence over the folder compiled in as the
    // SCRIBLON_CORPUS_DIR macro.
    const QString Dir = QDir::cleanPath(qEnvironmentVariableIsEmpty("SCRIBLON_CORPUS_DIR")
                                            ? QString::fromUtf8(SCRIBLON_CORPUS_DIR)
                                            : qEnvironmentVariable("SCRIBLON_CORPUS_DIR"));
    // A missing corpus stops each test that reads it with one message that names the folder,
    // instead of a trail of failures that look like decoder faults. Outside a test (while
    // parameterised tests are listed) it yields no files and no error.
    if (!QFileInfo::exists(Dir + QStringLiteral("/MANIFEST.tsv"))
        && ::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        throw std::runtime_error(CorpusMissingMessage(Dir));
    return Dir;
}

std::string CorpusMissingMessage(const QString& Dir)
{
    return "The picture corpus is missing: the tests read real picture files from " + Dir.toStdString()
        + " (its MANIFEST.tsv is not there). Put the shared corpus there, beside the source tree as"
          " ../shared/corpus, or name its folder in SCRIBLON_CORPUS_DIR.";
}

QString CorpusPath(const QString& Relative)
{
    return CorpusDir() + QLatin1Char('/') + Relative;
}

QStringList CorpusFiles(const QString& Kind, const QString& Group)
{
    QStringList Result;
    const QDir Dir(CorpusPath(Kind + QLatin1Char('/') + Group));
    // Only plain files, sorted by name; each path is returned relative to the corpus, so it can
    // also key CorpusManifest.
    for (const QString& Name : Dir.entryList(QDir::Files, QDir::Name))
        Result << Kind + QLatin1Char('/') + Group + QLatin1Char('/') + Name;
    return Result;
}

const std::map<QString, std::map<QString, QString>>& CorpusManifest()
{
    // Parsed on the first call and kept for the rest of the process; if the file cannot be opened,
    // the empty map is what stays cached.
    static const std::map<QString, std::map<QString, QString>> Rows = [] {
        std::map<QString, std::map<QString, QString>> Result;
        QFile File(CorpusPath(QStringLiteral("MANIFEST.tsv")));
        if (!File.open(QIODevice::ReadOnly))
            return Result;
        QTextStream In(&File);
        // The first line gives the column names for every later row.
        const QStringList Header = In.readLine().split(QLatin1Char('\t'));
        while (!In.atEnd()) {
            const QStringList Cells = In.readLine().split(QLatin1Char('\t'));
            std::map<QString, QString> Row;
            // Cells beyond the header are dropped, and a short row simply lacks the missing
            // columns.
            for (qsizetype I = 0; I < Header.size() && I < Cells.size(); ++I)
                Row[Header[I]] = Cells[I];
            if (!Cells.isEmpty())
                Result[Cells[0]] = Row;
        }
        return Result;
    }();
    return Rows;
}

bool AcceptedByOtherDecoders(const QString& Relative)
{
    // std::map::at throws std::out_of_range when the file has no row or the row lacks either
    // column.
    const auto& Row = CorpusManifest().at(Relative);
    return Row.at(QStringLiteral("pillow_9.4")).startsWith(QLatin1String("ok"))
        || Row.at(QStringLiteral("imagemagick_6.9.11")).startsWith(QLatin1String("ok"));
}

// Only Exception is caught and turned into its message; any other exception propagates.
std::string LoadFileError(TMonoRaster& Raster, const QString& Path)
{
    try {
        LoadPicture(Raster, Path);
    } catch (const Exception& E) {
        return E.Message();
    }
    return {};
}

QImage CorpusReference(const QString& Relative)
{
    const QString Path = CorpusPath(QStringLiteral("ref/") + Relative + QStringLiteral(".png"));
    if (!QFile::exists(Path))
        return {};
    return QImage(Path);
}

TMonoRaster ReduceReference(const QImage& Reference)
{
    TMonoRaster Raster;
    Raster.SetSize(Reference.width(), Reference.height());
    // The raster starts all white, so skipped transparent pixels stay white.
    Raster.FillRect(0, 0, Raster.Width(), Raster.Height());
    const QImage Argb = Reference.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Argb.height(); ++Y) {
        // After the conversion, each scan line is a run of QRgb words that can be read directly.
        const auto* Row = reinterpret_cast<const QRgb*>(Argb.constScanLine(Y));
        for (int X = 0; X < Argb.width(); ++X) {
            const QRgb C = Row[X];
            if (IsTransparentAlpha(static_cast<unsigned>(qAlpha(C))))
                continue;
            // The pixel is true where the colour rule calls it white, matching '.' in RasterRows
            // and white in RasterToImage.
            Raster.SetPixel(X, Y, IsWhiteRGB(qRed(C), qGreen(C), qBlue(C)));
        }
    }
    return Raster;
}

double Agreement(const TMonoRaster& A, const TMonoRaster& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return -1;
    // Multiplied as long long so that large sizes cannot overflow int; two empty rasters of equal
    // size count as full agreement.
    const long long Total = static_cast<long long>(A.Width()) * A.Height();
    if (Total == 0)
        return 1;
    long long Same = 0;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X)
            Same += A.Pixel(X, Y) == B.Pixel(X, Y);
    // For example, 3 by 2 rasters that match in 5 pixels give 5 / 6, about 0.83.
    return static_cast<double>(Same) / static_cast<double>(Total);
}

QImage RasterToImage(const TMonoRaster& Raster)
{
    QImage Image(Raster.Width(), Raster.Height(), QImage::Format_RGB32);
    for (int Y = 0; Y < Raster.Height(); ++Y)
        for (int X = 0; X < Raster.Width(); ++X)
            Image.setPixel(X, Y, Raster.Pixel(X, Y) ? 0xFFFFFFFF : 0xFF000000);
    return Image;
}

std::vector<std::string> RasterRows(const TMonoRaster& Raster)
{
    std::vector<std::string> Result;
    for (int Y = 0; Y < Raster.Height(); ++Y) {
        std::string Row;
        for (int X = 0; X < Raster.Width(); ++X)
            Row += Raster.Pixel(X, Y) ? '.' : '#';
        Result.push_back(Row);
    }
    return Result;
}

void LoadFixture(TMonoRaster& Raster, const QTemporaryDir& Dir, const QString& Name,
                 const QByteArray& Bytes)
{
    const QString Path = Dir.filePath(Name);
    QFile File(Path);
    // A failed ASSERT here returns only from this helper, so LoadPicture is not reached.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
    File.close();
    LoadPicture(Raster, Path);
}

TMonoRaster DrawBytes(TGraphic& Graphic, const QByteArray& Bytes)
{
    // The raster is sized from the graphic after loading, so it takes the size the bytes describe.
    Graphic.LoadFromBytes(Bytes);
    TMonoRaster Raster;
    Raster.SetSize(Graphic.Width(), Graphic.Height());
    Raster.FillRect(0, 0, Raster.Width(), Raster.Height());
    Raster.Draw(Graphic);
    return Raster;
}
