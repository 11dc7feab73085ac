/*
 * Tests LoadPicture and LoadDroppedFiles on files that the fixture writes into a temporary
 * directory. Unknown extensions are refused before any open, and open failures name the absolute
 * path with the system's reason. A loaded raster takes the picture's size, and a dropped list
 * stops at its first failure while the release callback runs once. Marked and SameRaster show that
 * a failed load leaves the raster as it was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "Graphics.h"
#include "uFilesDropped.h"
#include "uMonoRaster.h"
#include "uPictureLoader.h"

namespace {

// A raster with a recognisable content: a black square in a white field.
TMonoRaster Marked()
{
    // 12 x 9 white, with black at X 3 to 6 and Y 2 to 4, a 4 x 3 block.
    TMonoRaster R;
    R.SetSize(12, 9);
    for (int Y = 2; Y < 5; ++Y)
        for (int X = 3; X < 7; ++X)
            R.SetPixel(X, Y, false);
    return R;
}

bool SameRaster(const TMonoRaster& A, const TMonoRaster& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X)
            if (A.Pixel(X, Y) != B.Pixel(X, Y))
                return false;
    return true;
}

// Returns "(loaded)" on success, so that no error text can be mistaken for a load.
std::string LoadError(TMonoRaster& R, const QString& Name)
{
    try {
        LoadPicture(R, Name);
    } catch (const Exception& E) {
        return E.Message();
    }
    return "(loaded)";
}

class PictureLoader : public ::testing::Test {
protected:
    // A W x H picture, black or white all over, saved by Qt as a bitmap.
    QString Picture(const QString& Name, int W, int H, bool Black)
    {
        // An RGB888 image of a single colour; black is expected to read back as false pixels.
        QImage Image(W, H, QImage::Format_RGB888);
        Image.fill(Black ? Qt::black : Qt::white);
        const QString Path = Dir.filePath(Name);
        // EXPECT rather than ASSERT, because the helper has to return a path.
        EXPECT_TRUE(Image.save(Path, "BMP"));
        return Path;
    }
    QString Text(const QString& Name)
    {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        // The content does not matter, since the .txt extension is refused before the file is
        // read.
        F.write("not a picture");
        return F.fileName();
    }
    // Removed along with its files when the fixture is destroyed.
    QTemporaryDir Dir;
};

TEST_F(PictureLoader, UnknownExtensionsFailBeforeOpeningAndKeepTheRaster)
{
    // The folder c.d gives "c.d/picture", whose only dot is in the folder name, so the file has an
    // empty extension, "(.)". missing.txt does not exist, yet it fails on its extension, which
    // shows that the check comes before the open.
    QDir(Dir.path()).mkdir("c.d");
    struct Case { QString Name; std::string Error; };
    for (const Case& C : {Case{"picture.tif", "Unknown picture file extension (.tif)"},
                          Case{"PICTURE.TIF", "Unknown picture file extension (.TIF)"},
                          Case{"picture", "Unknown picture file extension (.)"},
                          Case{"c.d/picture", "Unknown picture file extension (.)"},
                          Case{"missing.txt", "Unknown picture file extension (.txt)"}}) {
        TMonoRaster R = Marked();
        EXPECT_EQ(LoadError(R, Dir.filePath(C.Name)), C.Error) << C.Name.toStdString();
        EXPECT_TRUE(SameRaster(R, Marked()));
    }
}

TEST_F(PictureLoader, FilesThatCannotBeOpenedNameTheirFullPath)
{
    QDir(Dir.path()).mkdir("folder.bmp");
    const QString Locked = Picture("locked.bmp", 4, 4, true);
    // Clearing every permission bit makes the file unreadable to anyone but root.
    QFile::setPermissions(Locked, QFileDevice::Permissions());
    // If the open succeeds, the test runs as root and the permission case is skipped.
    const bool Root = QFile(Locked).open(QIODevice::ReadOnly); // root reads whatever it likes
    struct Case { QString Name; std::string System; };
    std::vector<Case> Cases = {{"missing.bmp", "No such file or directory"},
                               {"folder.bmp", "Is a directory"}};
    if (!Root)
        Cases.push_back({"locked.bmp", "Permission denied"});
    for (const Case& C : Cases) {
        TMonoRaster R = Marked();
        const QString Full = QDir(Dir.path()).absoluteFilePath(C.Name);
        // The message quotes the absolute path, then gives the system's reason after a period.
        EXPECT_EQ(LoadError(R, Dir.filePath(C.Name)),
                  "Cannot open file \"" + Full.toStdString() + "\". " + C.System);
        EXPECT_TRUE(SameRaster(R, Marked()));
    }
}

TEST_F(PictureLoader, RasterTakesThePictureSizeAndUpperCaseExtensionsLoad)
{
    TMonoRaster R = Marked();
    // The upper-case .BMP is accepted, and the raster grows from 12 x 9 to 2000 x 1500 and later
    // shrinks to 10 x 10.
    LoadPicture(R, Picture("big.BMP", 2000, 1500, false));
    EXPECT_EQ(R.Width(), 2000);
    EXPECT_EQ(R.Height(), 1500);
    LoadPicture(R, Picture("small.bmp", 10, 10, true));
    EXPECT_EQ(R.Width(), 10);
    EXPECT_EQ(R.Height(), 10);
    EXPECT_FALSE(R.Pixel(9, 9));
}

TEST_F(PictureLoader, DroppedFilesLoadInOrderUntilTheFirstFailure)
{
    const QString A = Picture("a.bmp", 3, 3, true), B = Picture("b.bmp", 5, 5, false),
                  C = Picture("c.bmp", 7, 7, true), T = Text("notes.txt");
    struct Case { QStringList Files; int Width; std::string Error; };
    // With A, B and C all loaded, the width ends at 7. With A then T, A loads (width 3) and T
    // throws. With T first, the marked raster keeps its width of 12.
    for (const Case& K : {Case{{A, B, C}, 7, ""},
                          Case{{A, T}, 3, "Unknown picture file extension (.txt)"},
                          Case{{T, A}, 12, "Unknown picture file extension (.txt)"}}) {
        TMonoRaster R = Marked();
        int Released = 0;
        std::string Error;
        try {
            LoadDroppedFiles(R, K.Files, [&] { ++Released; });
        } catch (const Exception& E) {
            Error = E.Message();
        }
        EXPECT_EQ(Error, K.Error);
        EXPECT_EQ(R.Width(), K.Width);
        EXPECT_EQ(Released, 1) << "the drop is released in every case";
    }
}

// A name far longer than 253 characters is taken whole: a cut name would open another file.
TEST_F(PictureLoader, LongDroppedNamesAreNotCut)
{
    // Four nested folders of 100 characters each make a path of over 400 characters.
    QString Path = Dir.path();
    for (int I = 0; I < 4; ++I) {
        Path += QLatin1Char('/') + QString(100, QLatin1Char('a' + I));
        ASSERT_TRUE(QDir().mkpath(Path));
    }
    const QString Long = Path + QStringLiteral("/picture.bmp");
    ASSERT_GT(Long.size(), 400);
    QImage Image(6, 4, QImage::Format_RGB888);
    Image.fill(Qt::black);
    ASSERT_TRUE(Image.save(Long, "BMP"));
    TMonoRaster R;
    // Called without a release callback.
    LoadDroppedFiles(R, {Long});
    EXPECT_EQ(R.Width(), 6);
    EXPECT_EQ(R.Height(), 4);
}

} // namespace
