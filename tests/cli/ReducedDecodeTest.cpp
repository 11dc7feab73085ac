#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/CorpusSupport.h"
#include "uConverter.h"
#include "uPictureInput.h"
#include "uToneMatcher.h"

namespace {

// A JPEG scaled down may be decoded at a reduced scale: the text stays nearly the same as from a
// full decode (the share of characters that differ is printed), and the scale is only used when
// it still gives at least the target's pixels.
TEST(ReducedDecode, TextStaysCloseToTheFullDecode)
{
    // Camera-sized copies of two photographs as well, where the reduced scales really apply.
    QTemporaryDir Dir;
    QStringList Large;
    for (const char* Name : {"jpeg/good/wuffs-harvesters.jpeg", "jpeg/good/gdkpixbuf-bug143608-comment.jpg"}) {
        const QImage Source(CorpusPath(QString::fromLatin1(Name)));
        const QString Path = Dir.filePath(QFileInfo(QString::fromLatin1(Name)).fileName());
        if (!Source.isNull() && Source.scaled(3000, 2000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(Path, "JPG", 92))
            Large << Path;
    }
    const QStringList Files = QStringList{CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")),
                            CorpusPath(QStringLiteral("jpeg/good/gdkpixbuf-bug143608-comment.jpg")),
                            CorpusPath(QStringLiteral("jpeg/good/imagers-progressive-3.jpg")),
                            CorpusPath(QStringLiteral("jpeg/good/gdkpixbuf-cat.jpg"))} + Large;
    for (int Columns : {20, 40, 80, 160}) {
        for (const bool Art : {false, true}) {
            long long Cells = 0, Differ = 0;
            double ToneMiss = 0; // art: the tone of blocks of cells, how far apart
            long long Blocks = 0;
            for (const QString& File : Files) {
                TConvertOptions Options;
                Options.Columns = Columns;
                Options.AutoThreshold = Art;
                Options.Tone = Art;
                Options.ReducedDecode = false;
                TConverter Full(Options);
                Options.ReducedDecode = true;
                TConverter Reduced(Options);
                LoadPictureFile(Full, File);
                LoadPictureFile(Reduced, File);
                // The one-bit pictures agree nearly everywhere; characters differ where the
                // matcher's choice was a near tie.
                EXPECT_GT(Agreement(Full.Picture(), Reduced.Picture()), 0.95) << File.toStdString();
                const std::vector<std::string> A = Full.Translate(), B = Reduced.Translate();
                ASSERT_EQ(A.size(), B.size());
                if (Art) {
                    // Error diffusion carries any small change along a row, so characters say
                    // little; the ink of each 2 x 4 block of cells must stay close.
                    const TToneGlyphs Glyphs = ToneGlyphs(Full.Strip(), Full.Cell().Width, Full.Cell().Height);
                    std::vector<double> Ink(256, 0.0);
                    for (size_t K = 0; K < Glyphs.Codes.size(); ++K)
                        Ink[static_cast<size_t>(Glyphs.Codes[K])] = Glyphs.Ink[K] / Glyphs.Most;
                    for (size_t R = 0; R + 2 <= A.size(); R += 2)
                        for (size_t C = 0; C + 4 <= A[R].size(); C += 4) {
                            double InkA = 0, InkB = 0;
                            for (size_t Y = R; Y < R + 2; ++Y)
                                for (size_t X = C; X < C + 4; ++X) {
                                    InkA += Ink[static_cast<unsigned char>(A[Y][X])] / 8;
                                    InkB += Ink[static_cast<unsigned char>(B[Y][X])] / 8;
                                }
                            ToneMiss += std::abs(InkA - InkB);
                            ++Blocks;
                        }
                }
                for (size_t R = 0; R < A.size(); ++R) {
                    ASSERT_EQ(A[R].size(), B[R].size());
                    for (size_t C = 0; C < A[R].size(); ++C) {
                        ++Cells;
                        Differ += A[R][C] != B[R][C] ? 1 : 0;
                    }
                }
            }
            const double Share = static_cast<double>(Differ) / static_cast<double>(Cells);
            std::printf("reduced decode, %d columns%s: %.2f %% of %lld characters differ\n", Columns,
                        Art ? " (--threshold auto --tone)" : "", 100 * Share, Cells);
            if (!Art) {
                EXPECT_LT(Share, 0.10) << Columns << " columns";
                continue;
            }
            const double Miss = Blocks == 0 ? 0 : ToneMiss / static_cast<double>(Blocks);
            std::printf("  tone of blocks of 2 x 4 cells: %.3f of the darkest ink apart on average\n", Miss);
            EXPECT_LT(Miss, 0.05) << Columns << " columns";
        }
    }
}

} // namespace
