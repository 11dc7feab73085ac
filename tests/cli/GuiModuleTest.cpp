#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "support/CorpusSupport.h"
#include "SysUtils.h"
#include "uConverter.h"

namespace {

QByteArray Native(const QString& Path)
{
    return QFile::encodeName(Path);
}

// Once the strip is cached, a run on a bitmap, GIF or JPEG never loads Qt's GUI library: the
// converter links Qt Core alone and opens its GUI module only when it must.
TEST(GuiModule, WarmRunsOnRasterPicturesLoadNoGuiLibrary)
{
    QTemporaryDir Home;
    const std::vector<QByteArray> Env{"XDG_CACHE_HOME=" + Native(Home.path())};
    const TCliResult Cold = RunCliRaw({"--columns", "20", Native(SamplePicture())}, {}, {}, Env);
    ASSERT_EQ(Cold.Status, 0) << Cold.Err.toStdString();

    std::vector<QByteArray> Pictures{Native(SamplePicture())};
    for (const char* Kind : {"gif", "jpeg"}) {
        const QStringList Files = CorpusFiles(QString::fromLatin1(Kind), QStringLiteral("good"));
        ASSERT_FALSE(Files.isEmpty()) << Kind;
        Pictures.push_back(Native(CorpusPath(Files.front())));
    }
    std::vector<QByteArray> Traced = Env;
    Traced.push_back("LD_DEBUG=libs");
    for (const QByteArray& Picture : Pictures) {
        const TCliResult Warm = RunCliRaw({"--columns", "20", Picture}, {}, {}, Traced);
        EXPECT_EQ(Warm.Status, 0) << Picture.constData();
        // The trace is there, so its silence about the GUI library means something.
        EXPECT_TRUE(Warm.Err.contains(QStringLiteral("libQt6Core"))) << Picture.constData();
        EXPECT_FALSE(Warm.Err.contains(QStringLiteral("libQt6Gui"))) << Picture.constData();
    }
    // A strip that must be drawn does load it, through the module.
    const TCliResult Drawn = RunCliRaw({"--no-cache", "--columns", "20", Native(SamplePicture())}, {}, {}, Traced);
    EXPECT_EQ(Drawn.Status, 0);
    EXPECT_TRUE(Drawn.Err.contains(QStringLiteral("libQt6Gui")));
}

// Icons and metafiles are decoded in the module: the converter's text and errors for them are
// those of the same pictures decoded in this process, good and damaged.
TEST(GuiModule, IconsAndMetafilesConvertAsInProcess)
{
    TConvertOptions Options;
    Options.Columns = 30;
    TConverter Converter(Options);
    int Compared = 0;
    for (const char* Kind : {"ico", "wmf", "emf"}) {
        for (const char* Group : {"good", "bad"}) {
            for (const QString& Relative : CorpusFiles(QString::fromLatin1(Kind), QString::fromLatin1(Group))) {
                const QString File = CorpusPath(Relative);
                QByteArray Expected;
                QString Error;
                try {
                    Converter.Load(File);
                    for (const std::string& Line : Converter.Translate())
                        Expected += QByteArray::fromStdString(Line) + '\n';
                } catch (const Exception& E) {
                    Error = QString::fromStdString(E.Message());
                } catch (const std::bad_alloc&) {
                    continue; // the process may say so in other words
                }
                const TCliResult R = RunCliRaw({"--columns", "30", Native(File)});
                if (Error.isEmpty()) {
                    EXPECT_EQ(R.Status, 0) << File.toStdString() << R.Err.toStdString();
                    EXPECT_EQ(R.Out, Expected) << File.toStdString();
                } else {
                    EXPECT_EQ(R.Status, 1) << File.toStdString();
                    EXPECT_TRUE(R.Err.contains(Error)) << File.toStdString() << ": " << R.Err.toStdString();
                }
                ++Compared;
            }
        }
    }
    EXPECT_GT(Compared, 10);
}

} // namespace
