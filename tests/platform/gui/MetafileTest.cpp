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

} // namespace
