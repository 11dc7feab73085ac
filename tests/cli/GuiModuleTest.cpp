#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "support/CorpusSupport.h"
#include "support/FileSupport.h"
#include "SysUtils.h"
#include "uConverter.h"
#include "uPictureInput.h"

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
// those of the same pictures decoded in this process, good and damaged, at their own size and
// scaled.
TEST(GuiModule, IconsAndMetafilesConvertAsInProcess)
{
    int Compared = 0;
    for (int Columns : {0, 30}) {
        TConvertOptions Options;
        Options.Columns = Columns;
        TConverter Converter(Options);
        const std::vector<QByteArray> ColumnArguments
            = Columns > 0 ? std::vector<QByteArray>{"--columns", QByteArray::number(Columns), "--plain"} : std::vector<QByteArray>{};
        for (const char* Kind : {"ico", "wmf", "emf"}) {
            for (const char* Group : {"good", "bad"}) {
                for (const QString& Relative : CorpusFiles(QString::fromLatin1(Kind), QString::fromLatin1(Group))) {
                    const QString File = CorpusPath(Relative);
                    SCOPED_TRACE(File.toStdString() + ", " + std::to_string(Columns) + " columns");
                    QByteArray Expected;
                    QString Error;
                    try {
                        LoadPictureFile(Converter, File);
                        for (const std::string& Line : Converter.Translate())
                            Expected += QByteArray::fromStdString(Line) + '\n';
                    } catch (const Exception& E) {
                        Error = QString::fromStdString(E.Message());
                    } catch (const std::bad_alloc&) {
                        continue; // the process may say so in other words
                    }
                    std::vector<QByteArray> Arguments = ColumnArguments;
                    Arguments.push_back(Native(File));
                    const TCliResult R = RunCliRaw(Arguments);
                    if (Error.isEmpty()) {
                        EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
                        EXPECT_EQ(R.Out, Expected);
                    } else {
                        EXPECT_EQ(R.Status, 1);
                        EXPECT_TRUE(R.Err.contains(Error)) << R.Err.toStdString();
                    }
                    ++Compared;
                }
            }
        }
    }
    EXPECT_GT(Compared, 20);
}

// A metafile that states a huge picture is drawn through the module a band at a time: its rows
// are passed on as they come, never gathered, so 8000 x 6000 pixels fit in a few hundred MiB of
// address space, at its own size and scaled (gathered as colour rows they took over 600 MiB).
TEST(GuiModule, AHugeMetafileIsDrawnInBoundedMemory)
{
    QByteArray Data = ReadBytes(CorpusPath(QStringLiteral("wmf/good/libwmf-ant.wmf")));
    ASSERT_GE(Data.size(), 22);
    // The placeable header's bounds and units per inch, and its checksum over the first ten words.
    auto Put16 = [&](int At, int Value) {
        Data[At] = static_cast<char>(Value & 0xFF);
        Data[At + 1] = static_cast<char>((Value >> 8) & 0xFF);
    };
    Put16(6, 0);
    Put16(8, 0);
    Put16(10, 8000);
    Put16(12, 6000);
    Put16(14, 96);
    int Sum = 0;
    for (int I = 0; I < 20; I += 2)
        Sum ^= static_cast<std::uint8_t>(Data[I]) | (static_cast<std::uint8_t>(Data[I + 1]) << 8);
    Put16(20, Sum);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("huge.wmf"));
    WriteAll(File, Data);
    for (const std::vector<QByteArray>& Options : {std::vector<QByteArray>{}, std::vector<QByteArray>{"--columns", "100"}}) {
        std::vector<QByteArray> Arguments = Options;
        Arguments.push_back(Native(File));
        const TCliResult R = RunCliRaw(Arguments, {}, {}, {}, 400);
        EXPECT_EQ(R.Status, 0) << R.Err.toStdString();
        EXPECT_TRUE(R.Out.contains('\n'));
    }
}

} // namespace
