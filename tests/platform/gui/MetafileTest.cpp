#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "../../../fuzz/CraftedMetafiles.h"
#include "Consts.h"
#include "Graphics.h"
#include "graphics/Metafile.h"
#include "support/CorpusSupport.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

bool HasOwnSize(const QString& Relative)
{
    // Enhanced metafiles and placeable Windows metafiles state their size; the others only
    // have a window extent, and their references are renders of a whole page.
    QFile File(CorpusPath(Relative));
    if (!File.open(QIODevice::ReadOnly))
        return false;
    const QByteArray Head = File.read(4);
    return Relative.startsWith(QLatin1String("emf/"))
        || (Head.size() == 4 && static_cast<unsigned char>(Head[0]) == 0xD7
            && static_cast<unsigned char>(Head[1]) == 0xCD && static_cast<unsigned char>(Head[2]) == 0xC6
            && static_cast<unsigned char>(Head[3]) == 0x9A);
}

// Lower floors where the reference renderer draws differently, with the reason.
const std::map<QString, std::pair<double, const char*>>& Floors()
{
    static const std::map<QString, std::pair<double, const char*>> Table = {
        {QStringLiteral("wmf/good/libwmf-Eg.wmf"), {0.84, "large text in a face not installed here"}},
        {QStringLiteral("wmf/good/libwmf-formula1.wmf"), {0.83, "equation text in faces not installed here"}},
        {QStringLiteral("wmf/good/libwmf-formula2.wmf"), {0.83, "equation text in faces not installed here"}},
        {QStringLiteral("wmf/good/libwmf-formula3.wmf"), {0.83, "equation text in faces not installed here"}},
        {QStringLiteral("wmf/good/libwmf-formula4.wmf"), {0.83, "equation text in faces not installed here"}},
        {QStringLiteral("wmf/good/wmfviewer-image1.wmf"), {0.80, "13 x 39 pixels of text: a few glyph pixels weigh much"}},
        {QStringLiteral("emf/good/emf2svg-EA-test-file-020.emf"), {0.87, "mostly text in faces not installed here"}},
        {QStringLiteral("emf/good/emf2svg-test-104.emf"), {0.80, "54 x 63 pixels of text and thin lines"}},
        {QStringLiteral("emf/good/emf2svg-test-182.emf"), {0.75, "32 x 9 pixels of text"}},
        {QStringLiteral("emf/good/pillow-drawing.emf"),
         {0.60, "the reference maps the bounds, not the frame; LibreOffice draws the full circle as we do"}},
        {QStringLiteral("emf/good/emf2svg-test-007.emf"),
         {0.15, "the closing frame is drawn with a hollow brush; the reference ignores it and fills the frame "
                "with the stock black brush selected before, so it is black where we are white"}},
    };
    return Table;
}

// Standard metafiles without a placeable header and without a window extent: nothing says how
// big they are, so they are refused as not valid.
const std::set<QString>& NoSize()
{
    static const std::set<QString> Files = {QStringLiteral("wmf/good/libwmf-bitblt.wmf"),
                                            QStringLiteral("wmf/good/libwmf-text.wmf")};
    return Files;
}

void SaveComparison(const QString& Relative, const TMonoRaster& Ours, const TMonoRaster& Theirs)
{
    const QString Dir = QStringLiteral("/tmp/scriblon_metafile_cmp");
    QDir().mkpath(Dir);
    const QImage A = RasterToImage(Ours), B = RasterToImage(Theirs);
    QImage Both(A.width() + B.width() + 4, std::max(A.height(), B.height()), QImage::Format_RGB32);
    Both.fill(Qt::red);
    QPainter P(&Both);
    P.drawImage(0, 0, A);
    P.drawImage(A.width() + 4, 0, B);
    P.end();
    Both.save(Dir + QLatin1Char('/') + QFileInfo(Relative).fileName() + QStringLiteral(".png"));
}

TEST(Metafile, GoodFilesLoadAtTheirSizeAndLookLikeTheReference)
{
    const QStringList Files = CorpusFiles(QStringLiteral("wmf"), QStringLiteral("good"))
        + CorpusFiles(QStringLiteral("emf"), QStringLiteral("good"));
    ASSERT_GT(Files.size(), 20);
    for (const QString& Relative : Files) {
        SCOPED_TRACE(Relative.toStdString());
        TMonoRaster Raster;
        const bool Refused = NoSize().count(Relative) != 0;
        try {
            LoadPicture(Raster, CorpusPath(Relative));
            EXPECT_FALSE(Refused) << "a standard metafile without a window extent has no size";
        } catch (const Exception& E) {
            if (Refused)
                EXPECT_EQ(E.Message(), Consts::SInvalidMetafile);
            else
                ADD_FAILURE() << E.Message();
            continue;
        }
        const QImage Reference = CorpusReference(Relative);
        if (Reference.isNull()) {
            std::cout << Relative.toStdString() << ": " << Raster.Width() << "x" << Raster.Height()
                      << ", no reference" << std::endl;
            continue;
        }
        // This one's reference is sized from its bounds on an 81 dpi reference device; its frame
        // (78.75 mm wide) at 96 pixels per inch is 298 pixels.
        const bool Sized = HasOwnSize(Relative) && Relative != QLatin1String("emf/good/emf2svg-test-152.emf");
        if (Sized) {
            EXPECT_NEAR(Raster.Width(), Reference.width(), 2);
            EXPECT_NEAR(Raster.Height(), Reference.height(), 2);
        }
        const QImage Scaled = Reference.size() == QSize(Raster.Width(), Raster.Height())
            ? Reference
            : Reference.scaled(Raster.Width(), Raster.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const TMonoRaster Theirs = ReduceReference(Scaled);
        const double Match = Agreement(Raster, Theirs);
        SaveComparison(Relative, Raster, Theirs);
        std::cout << Relative.toStdString() << ": " << Raster.Width() << "x" << Raster.Height()
                  << " (reference " << Reference.width() << "x" << Reference.height() << "), agreement "
                  << Match * 100 << " %" << std::endl;
        auto Floor = Floors().find(Relative);
        const double Least = Floor != Floors().end() ? Floor->second.first : 0.90;
        EXPECT_GE(Match, Least);
    }
}

// Damaged files whose records are all well formed (the damage is in what a value means, not in
// where the records lie): they play without fault, so accepting them is fine.
const std::set<QString>& SoundStructure()
{
    static const std::set<QString> Files = {
        QStringLiteral("emf/bad/emf2svg-bad_corrupted_2014-12-07-140817.emf"),
        QStringLiteral("emf/bad/emf2svg-bad_corrupted_2016-02-02-210039.emf")};
    return Files;
}

TEST(Metafile, DamagedFilesFailWithAClearError)
{
    const QStringList Files = CorpusFiles(QStringLiteral("wmf"), QStringLiteral("bad"))
        + CorpusFiles(QStringLiteral("emf"), QStringLiteral("bad"));
    ASSERT_GT(Files.size(), 5);
    for (const QString& Relative : Files) {
        SCOPED_TRACE(Relative.toStdString());
        TMonoRaster Raster;
        const bool MayLoad = SoundStructure().count(Relative) != 0;
        try {
            LoadPicture(Raster, CorpusPath(Relative));
            EXPECT_TRUE(MayLoad) << "loaded without an error";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), Consts::SInvalidMetafile);
            EXPECT_EQ(Raster.Width(), 1); // a failed load leaves the raster as it was
        }
    }
}

QByteArray CorpusBytes(const QString& Relative)
{
    QFile File(CorpusPath(Relative));
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return File.readAll();
}

void Put32(QByteArray& Data, int Offset, std::uint32_t Value)
{
    for (int K = 0; K < 4; ++K)
        Data[Offset + K] = static_cast<char>((Value >> (8 * K)) & 0xFF);
}

TEST(Metafile, StructuralDamageIsRefused)
{
    const QByteArray Emf = CorpusBytes(QStringLiteral("emf/good/pillow-drawing.emf"));
    const QByteArray Wmf = CorpusBytes(QStringLiteral("wmf/good/libwmf-p0000001.wmf"));
    ASSERT_GT(Emf.size(), 200);
    ASSERT_GT(Wmf.size(), 100);
    const int Second = static_cast<int>(qFromLittleEndian<std::uint32_t>(Emf.constData() + 4));
    struct TCase {
        const char* Name;
        QByteArray Data;
    };
    std::vector<TCase> Cases;
    auto Emf2 = [&](const std::function<void(QByteArray&)>& Change) {
        QByteArray D = Emf;
        Change(D);
        return D;
    };
    Cases.push_back({"record size 0", Emf2([&](QByteArray& D) { Put32(D, Second + 4, 0); })});
    Cases.push_back({"record size not a multiple of 4", Emf2([&](QByteArray& D) { Put32(D, Second + 4, 13); })});
    Cases.push_back({"record past the end", Emf2([&](QByteArray& D) { Put32(D, Second + 4, 0x7FFFFFF0); })});
    Cases.push_back({"absurd record count", Emf2([&](QByteArray& D) { Put32(D, 52, 0x40000000); })});
    Cases.push_back({"no end record", Emf.left(Emf.size() - 20)});
    Cases.push_back({"bad signature becomes no header", Emf2([&](QByteArray& D) { Put32(D, 40, 0); })});
    {
        // A standard metafile whose only window extent is turned into another record.
        QByteArray D = Wmf;
        for (int At = 18; At + 6 <= D.size();) {
            const int Words = static_cast<int>(qFromLittleEndian<std::uint32_t>(D.constData() + At));
            if ((static_cast<unsigned char>(D[At + 4])) == 0x0C)
                D[At + 4] = 0x0B; // window origin instead of extent
            if (Words < 3)
                break;
            At += Words * 2;
        }
        Cases.push_back({"standard metafile without a window extent", D});
    }
    Cases.push_back({"empty", QByteArray()});
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TMetafile Picture;
        try {
            Picture.LoadFromBytes(Case.Data);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), Consts::SInvalidMetafile);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Windows metafiles made here: fonts, text and pens as the records ask for them.

using CraftedMetafiles::Put16;
using CraftedMetafiles::Put32;
using CraftedMetafiles::TWmf;

// The picture as the converter sees it: black where it is darker than half.
TMonoRaster PlayWmf(const TWmf& Wmf)
{
    const CraftedMetafiles::TBytes Data = Wmf.Bytes();
    TMetafile Picture;
    Picture.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(Data.data()), static_cast<qsizetype>(Data.size())));
    TMonoRaster Raster;
    Raster.SetSize(Picture.Width(), Picture.Height());
    Raster.FillRect(0, 0, Picture.Width(), Picture.Height());
    Raster.Draw(Picture);
    return Raster;
}

long long BlackPixels(const TMonoRaster& R)
{
    long long Black = 0;
    for (int Y = 0; Y < R.Height(); ++Y)
        for (int X = 0; X < R.Width(); ++X)
            Black += !R.Pixel(X, Y);
    return Black;
}

// The columns from the leftmost to the rightmost black pixel.
int InkWidth(const TMonoRaster& R)
{
    int Left = R.Width(), Right = -1;
    for (int Y = 0; Y < R.Height(); ++Y)
        for (int X = 0; X < R.Width(); ++X)
            if (!R.Pixel(X, Y)) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
            }
    return Right >= Left ? Right - Left + 1 : 0;
}

struct TLogFont {
    const char* Face;
    int PitchAndFamily = 0;
    int Height = -60; // the character height in logical units
    int Width = 0;
    int Weight = 400;
};

// Text at (10, 10), top-aligned, in a font made from Font.
TWmf& AddText(TWmf& W, const TLogFont& Font, const std::string& Text)
{
    CraftedMetafiles::TBytes F;
    for (int V : {Font.Height, Font.Width, 0, 0, Font.Weight})
        Put16(F, static_cast<std::uint16_t>(V));
    Put32(F, 0);                                                      // italic, underline, strike-out, charset
    Put32(F, static_cast<std::uint32_t>(Font.PitchAndFamily) << 24); // precisions, quality, pitch and family
    std::string Face = Font.Face;
    Face.resize(32, '\0');
    F.insert(F.end(), Face.begin(), Face.end());
    W.Record(0x02FB, F).Select(0);
    CraftedMetafiles::TBytes T;
    Put16(T, 10); // y
    Put16(T, 10); // x
    Put16(T, static_cast<std::uint16_t>(Text.size()));
    Put16(T, 0); // options
    T.insert(T.end(), Text.begin(), Text.end());
    return W.Record(0x0A32, T);
}

TMonoRaster TextPicture(const TLogFont& Font, const std::string& Text = "Rag Hub")
{
    TWmf W(320, 100, 1);
    return PlayWmf(AddText(W, Font, Text));
}

TEST(Metafile, TextInAFaceNotInstalledIsDrawnByAFaceOfItsKind)
{
    // Each font is drawn exactly as the installed face named beside it: Windows' faces by faces of
    // their widths, an unknown name by the kind its family bits ask for, an installed name by itself
    // whatever its bits say.
    const int Roman = 0x10, Swiss = 0x20, Modern = 0x30, Script = 0x40, Variable = 2;
    struct TCase {
        TLogFont Font;
        const char* DrawnAs;
    };
    const TCase Cases[] = {
        {{"Times New Roman", Roman | Variable}, "Liberation Serif"},
        {{"Times New Roman"}, "Liberation Serif"},
        {{"Times New Roman", Roman | Variable, -60, 0, 700}, "Liberation Serif"},
        {{"Arial", Swiss}, "Liberation Sans"},
        {{"No Such Face", Roman}, "Liberation Serif"},
        {{"No Such Face", Swiss | Variable}, "Liberation Sans"},
        {{"No Such Face", Modern}, "DejaVu Sans Mono"},
        {{"No Such Face", Script}, "Z003"},
        {{"DejaVu Serif", Swiss}, "DejaVu Serif"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Font.Face) + " / " + std::to_string(Case.Font.PitchAndFamily) + " as "
                     + Case.DrawnAs);
        TLogFont Named = Case.Font;
        Named.Face = Case.DrawnAs;
        Named.PitchAndFamily = 0;
        const TMonoRaster Drawn = TextPicture(Case.Font);
        EXPECT_GT(BlackPixels(Drawn), 500);
        EXPECT_EQ(Agreement(Drawn, TextPicture(Named)), 1.0);
    }
    // The faces really draw differently, so that the comparisons above say something.
    EXPECT_LT(Agreement(TextPicture({"Liberation Serif"}), TextPicture({"Liberation Sans"})), 1.0);
    EXPECT_LT(Agreement(TextPicture({"Liberation Serif"}), TextPicture({"DejaVu Sans Mono"})), 1.0);
}

TEST(Metafile, AFontWidthIsTheAverageCharacterWidthOfWindowsFaces)
{
    // At a character height of 50 units, Arial's stated average width is 904 / 2048 of the height,
    // 22 units: asking for it draws the face at its own width, and twice it draws twice as wide.
    const TLogFont Natural{"Arial", 0, -50};
    TLogFont AsStated = Natural;
    AsStated.Width = 22;
    TLogFont Double = Natural;
    Double.Width = 44;
    const TMonoRaster Plain = TextPicture(Natural, "Rag");
    EXPECT_EQ(Agreement(TextPicture(AsStated, "Rag"), Plain), 1.0);
    const double Ratio = static_cast<double>(InkWidth(TextPicture(Double, "Rag"))) / InkWidth(Plain);
    EXPECT_NEAR(Ratio, 2.0, 0.15);
}

TEST(Metafile, PensAreAsWideAsTheMappingMakesThem)
{
    // A window of ten units to the pixel. A pen of no width is one pixel whatever the mapping; a
    // pen of some width is that many units wide, and narrower than a pixel it shows only where
    // it covers most of a pixel.
    struct TCase {
        const char* Name;
        int PenWidth;
        int Y; // of the line, in units; pixel centres lie at 5, 15, ...
        long long Black;
    };
    const TCase Cases[] = {
        {"no width: one pixel", 0, 105, 60},
        {"a tenth of a pixel: no trace", 1, 105, 0},
        {"eight tenths along the pixel centres", 8, 105, 60},
        {"eight tenths between two rows of pixels", 8, 100, 0},
        {"three pixels", 30, 105, 180},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWmf W(100, 40, 1);
        W.WindowExtent(1000, 400);
        CraftedMetafiles::TBytes Pen;
        Put16(Pen, 0); // solid
        Put16(Pen, static_cast<std::uint16_t>(Case.PenWidth));
        Put16(Pen, 0);
        Put32(Pen, 0x000000);
        W.Record(0x02FA, Pen).Select(0);
        CraftedMetafiles::TBytes Line;
        Put16(Line, 2);
        for (int V : {200, Case.Y, 800, Case.Y})
            Put16(Line, static_cast<std::uint16_t>(V));
        W.Record(0x0325, Line); // polyline, flat ends as far as the count goes: 60 pixels
        EXPECT_NEAR(static_cast<double>(BlackPixels(PlayWmf(W))), static_cast<double>(Case.Black), Case.Black / 10.0 + 3);
    }
}

} // namespace
