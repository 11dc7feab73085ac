// The art settings: stored apart and only when they differ from the defaults, offered in a small
// dialog, and giving in the window exactly the converter's text for the same options.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <random>

#include "Forms.h"
#include "support/CorpusSupport.h"
#include "support/FileSupport.h"
#include "uArtSettings.h"
#include "uSettingsDialog.h"
#include "ufScriblon.h"
#include "uScriblonTexts.h"

namespace {

// Builds settings in one call, with fields in the order columns, threshold mode, threshold, tone,
// invert.
TArtSettings Art(int Columns, TArtSettings::TThresholdMode Mode, int Threshold, bool Tone, bool Invert)
{
    TArtSettings S;
    S.Columns = Columns;
    S.ThresholdMode = Mode;
    S.Threshold = Threshold;
    S.Tone = Tone;
    S.Invert = Invert;
    return S;
}

// The converter's text for a picture, with the window's design font and Options.
QByteArray ConverterText(const QString& Picture, const QStringList& Options)
{
    // Waits up to 60 seconds; a timeout or a non-zero exit is recorded as a failure, but whatever
    // output was read is still returned, so the comparison that follows fails as well.
    QProcess P;
    P.start(QStringLiteral(SCRIBLON_CLI_PATH),
            QStringList{"--no-cache", "--font", "Lucida Console", "--size", "11"} + Options + QStringList{Picture});
    EXPECT_TRUE(P.waitForFinished(60000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    return P.readAllStandardOutput();
}

// Each line gets a '\n', the last one too, so the window's text can be compared byte for byte with
// the converter's output.
QByteArray WindowText(TfScriblon* Form)
{
    QByteArray Text;
    TStrings* Lines = Form->mText->Lines();
    for (int I = 0; I < Lines->Count(); ++I)
        Text += Lines->Strings(I).toLatin1() + '\n';
    return Text;
}

// Each test gets a fresh form and an error list; TearDown destroys the form first, then clears any
// settings executor a test set and the exception handler that refers to Errors.
class ArtSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application()->OnException = [this](TObject*, const std::exception& E) {
            Errors << QString::fromUtf8(E.what());
        };
        Form = std::make_unique<TfScriblon>(nullptr);
    }
    void TearDown() override
    {
        Form.reset();
        SetSettingsExecutor({});
        Application()->OnException = nullptr;
    }
    std::unique_ptr<TfScriblon> Form;
    QStringList Errors;
};

} // namespace

TEST(ArtSettingsIni, StoredInTheirOwnSectionOnlyWhenTheyDifferFromTheDefaults)
{
    QTemporaryDir Dir;
    const QString Ini = Dir.filePath(QStringLiteral("scriblon.ini"));
    // A section written first lets the test see that WriteIni leaves other sections as they are
    // and appends its own after a blank line.
    const QByteArray Font = "[fScriblon.mText.Font]\nName=Lucida Console\n";
    WriteAll(Ini, Font);
    // At the defaults the file is not touched.
    TArtSettings().WriteIni(Ini);
    EXPECT_EQ(ReadAll(Ini), Font.toStdString());

    struct TCase {
        TArtSettings Settings;
        const char* Section;
    };
    // Only values off the defaults are written: the second case omits Columns=0 and the third
    // omits tmHalf and 128, so these are defaults; tmAuto is written as "auto" and true as 1.
    const TCase Cases[] = {
        {Art(100, TArtSettings::tmAuto, 128, true, false), "Columns=100\nThreshold=auto\nTone=1\n"},
        {Art(0, TArtSettings::tmValue, 90, false, true), "Threshold=90\nInvert=1\n"},
        {Art(7, TArtSettings::tmHalf, 128, false, false), "Columns=7\n"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Section);
        C.Settings.WriteIni(Ini);
        EXPECT_EQ(ReadAll(Ini), (Font + "\n[fScriblon.ArtSettings]\n" + C.Section).toStdString());
        // Read starts with every field off the defaults, so equality shows that ReadIni also
        // resets keys missing from the section; in the third case, Tone and Invert must return to
        // false.
        TArtSettings Read = Art(3, TArtSettings::tmAuto, 5, true, true);
        Read.ReadIni(Ini);
        EXPECT_TRUE(Read == C.Settings);
    }
    // Back at the defaults, the section goes (the blank line before it may stay).
    TArtSettings().WriteIni(Ini);
    // The comparison is trimmed because a blank line may be left where the section was.
    EXPECT_EQ(QByteArray::fromStdString(ReadAll(Ini)).trimmed(), Font.trimmed());

    // Values that cannot be taken keep their defaults.
    WriteAll(Ini, "[fScriblon.ArtSettings]\nColumns=-4\nThreshold=257\nTone=maybe\n");
    TArtSettings Read = Art(3, TArtSettings::tmAuto, 5, true, true);
    Read.ReadIni(Ini);
    EXPECT_TRUE(Read.IsDefault());
}

TEST(ArtSettingsDialog, ShowsAndReadsBackEveryChoice)
{
    // Every settings value must survive the trip into the dialog's controls and back unchanged.
    for (const TArtSettings& S : {TArtSettings(), Art(120, TArtSettings::tmAuto, 128, true, false),
                                  Art(0, TArtSettings::tmValue, 77, false, true)}) {
        const std::unique_ptr<QDialog> Dialog(CreateSettingsDialog(nullptr, S));
        EXPECT_TRUE(ReadSettingsDialog(Dialog.get()) == S);
    }
    const std::unique_ptr<QDialog> Dialog(CreateSettingsDialog(nullptr, TArtSettings()));
    // At the defaults the columns box is disabled; checking rbColumns enables it.
    EXPECT_FALSE(Dialog->findChild<QSpinBox*>(QStringLiteral("seColumns"))->isEnabled());
    Dialog->findChild<QRadioButton*>(QStringLiteral("rbColumns"))->setChecked(true);
    EXPECT_TRUE(Dialog->findChild<QSpinBox*>(QStringLiteral("seColumns"))->isEnabled());
    Dialog->findChild<QSpinBox*>(QStringLiteral("seColumns"))->setValue(80);
    Dialog->findChild<QRadioButton*>(QStringLiteral("rbValue"))->setChecked(true);
    Dialog->findChild<QSpinBox*>(QStringLiteral("seThreshold"))->setValue(140);
    Dialog->findChild<QCheckBox*>(QStringLiteral("cbTone"))->setChecked(true);
    // Invert was never checked, so it reads back as false.
    EXPECT_TRUE(ReadSettingsDialog(Dialog.get()) == Art(80, TArtSettings::tmValue, 140, true, false));
}

// The command opens the dialog; a change draws the picture again at once, the text stays until
// the next translation.
TEST_F(ArtSettings, TheCommandAppliesTheChoiceToThePicture)
{
    // An empty list here shows that building the form raised nothing.
    ASSERT_EQ(Errors, QStringList());
    Form->LoadPicture(CorpusPath(QStringLiteral("jpeg/good/ljt-testorig.jpg")));
    EXPECT_EQ(Form->PictureRaster().Width(), 227);
    Form->mText->SetText(QStringLiteral("old"));
    int Asked = 0;
    // The executor replaces the dialog: it receives the current settings and returns whether they
    // were accepted. The first call returns false (Asked is 1) and must leave everything
    // unchanged; the second returns true.
    SetSettingsExecutor([&](TArtSettings& S) {
        ++Asked;
        EXPECT_TRUE(S.IsDefault());
        S.Columns = 30;
        return Asked > 1; // the first time cancelled
    });
    Form->aSettings->Execute();
    EXPECT_TRUE(Form->ArtSettings().IsDefault());
    EXPECT_EQ(Form->PictureRaster().Width(), 227);
    Form->aSettings->Execute();
    EXPECT_EQ(Form->ArtSettings().Columns, 30);
    // With 30 columns the raster is exactly 30 cells wide and a whole number of cells high.
    EXPECT_EQ(Form->PictureRaster().Width(), 30 * Form->CellWidth());
    EXPECT_EQ(Form->PictureRaster().Height() % Form->CellHeight(), 0);
    // The text is not translated again; it still holds the old text, now read back with a line
    // break at its end.
    EXPECT_EQ(Form->mText->Text(), QStringLiteral("old\r\n"));
    // Back at the defaults: the picture at its own size again.
    Form->SetArtSettings(TArtSettings());
    // The defaults restore the picture's own 227 by 149 size.
    EXPECT_EQ(Form->PictureRaster().Width(), 227);
    EXPECT_EQ(Form->PictureRaster().Height(), 149);
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(ArtSettings, TheWindowsTextIsTheConvertersWithTheSameOptions)
{
    const QString Pictures[] = {
        CorpusPath(QStringLiteral("jpeg/good/ljt-testorig.jpg")),
        CorpusPath(QStringLiteral("png/good/pillow-hopper.png")),
        CorpusPath(QStringLiteral("bmp/good/wuffs-hibiscus.primitive.bmp")),
        CorpusPath(QStringLiteral("gif/good/giflib-treescap-interlaced.gif")),
    };
    const TArtSettings Settings[] = {
        TArtSettings(),
        Art(60, TArtSettings::tmAuto, 128, true, false),
        Art(45, TArtSettings::tmValue, 100, false, true),
        Art(0, TArtSettings::tmAuto, 128, false, false),
        Art(0, TArtSettings::tmHalf, 128, true, true),
    };
    // 4 pictures times 5 settings gives 20 runs, each compared with a separate converter process.
    for (const QString& Picture : Pictures) {
        for (const TArtSettings& S : Settings) {
            SCOPED_TRACE(qPrintable(Picture + QLatin1Char(' ') + S.CommandLineOptions().join(QLatin1Char(' '))));
            // Settings first, then the picture; and the other way round.
            Form->SetArtSettings(TArtSettings());
            Form->LoadPicture(Picture);
            Form->SetArtSettings(S);
            Form->aImageConvertExecute(nullptr);
            const QByteArray Text = WindowText(Form.get());
            ASSERT_FALSE(Text.isEmpty());
            EXPECT_EQ(Text, ConverterText(Picture, S.CommandLineOptions()));
            Form->LoadPicture(Picture);
            Form->aImageConvertExecute(nullptr);
            EXPECT_EQ(WindowText(Form.get()), Text);
        }
    }
    EXPECT_EQ(Errors, QStringList());
}

// Pictures of the dialog, of a photograph at 100 characters with automatic threshold and tone,
// and of "Stop" during a run, for people to look at; written only when asked for.
TEST_F(ArtSettings, Screenshots)
{
    // Nothing is written unless a folder is named in the environment.
    const QString Folder = QString::fromLocal8Bit(qgetenv("SCRIBLON_SCREENSHOT_DIR"));
    if (Folder.isEmpty())
        GTEST_SKIP() << "SCRIBLON_SCREENSHOT_DIR not set";
    const std::unique_ptr<QDialog> Dialog(CreateSettingsDialog(nullptr, Art(100, TArtSettings::tmAuto, 128, true, false)));
    Dialog->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Dialog->grab().save(Folder + QStringLiteral("/settings-dialog.png")));
    Dialog->hide();

    Form->SetBounds(0, 0, 1280, 760);
    Form->Show();
    Form->LoadPicture(CorpusPath(QStringLiteral("jpeg/good/wuffs-harvesters.jpeg")));
    Form->SetArtSettings(Art(100, TArtSettings::tmAuto, 128, true, false));
    Form->aImageConvertExecute(nullptr);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->Widget()->grab().save(Folder + QStringLiteral("/photo-auto-tone-100.png")));

    Form->SetArtSettings(TArtSettings());
    // A picture of noise, long enough to translate that the run is caught in the middle.
    TMonoRaster& Noise = Form->PictureRaster();
    // 8000 by 8000 random bits, from a fixed seed so every run uses the same noise; each row is
    // filled across its full Stride of bytes.
    Noise.SetSize(8000, 8000);
    std::mt19937 Random(7);
    for (int Y = 0; Y < Noise.Height(); ++Y)
        for (int B = 0; B < Noise.Stride(); ++B)
            Noise.ScanLine(Y)[B] = static_cast<std::uint8_t>(Random());
    bool Saved = false;
    QTimer Tick;
    Tick.setInterval(1);
    // On the first tick that finds a translation running, the window is saved and the run is
    // stopped; Saved keeps later ticks from doing this again.
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        if (!Form->Translating() || Saved)
            return;
        Saved = Form->Widget()->grab().save(Folder + QStringLiteral("/stop-during-run.png"));
        Form->aImageStopExecute(nullptr);
    });
    Tick.start();
    // This returns once the run ends or is stopped; Saved being true shows that a tick fired
    // during the run.
    Form->aImageConvertExecute(nullptr);
    EXPECT_TRUE(Saved);
}
