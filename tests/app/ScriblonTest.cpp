// The main window on the offscreen platform: its layout, its start-up, and its commands driven
// through the tool bar, the font button and drops, with the dialogs and the message box replaced.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>

#include <random>

#include "ShellApi.h"
#include "support/CorpusSupport.h"
#include "ufScriblon.h"
#include "uScriblonTexts.h"

namespace {
struct TRecorded {
    QString Text;
    QString Caption;
};

// A fresh main window with the message box and the error handler recorded.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application()->SetTitle(QString::fromUtf8(Texts::STitle));
        Application()->OnException = [this](TObject*, const std::exception& E) {
            Errors << QString::fromUtf8(E.what());
        };
        TApplication::SetMessageBoxFunc([this](const QString& Text, const QString& Caption, int) {
            Boxes.push_back({Text, Caption});
            return IDOK;
        });
        Form = new TfScriblon(nullptr);
    }
    void TearDown() override
    {
        delete Form;
        TFontDialog::SetExecutor({});
        TOpenPictureDialog::SetExecutor({});
        TApplication::SetMessageBoxFunc({});
        Application()->OnException = nullptr;
    }

    // Presses the tool bar button whose caption is Caption, as a user would.
    void Press(const char* Caption)
    {
        TActionToolBar* Bar = Form->ActionToolBar1;
        for (int I = 0; I < Bar->ButtonCount(); ++I)
            if (Bar->Buttons(I) != nullptr && Bar->Buttons(I)->text() == QString::fromUtf8(Caption)) {
                Bar->Buttons(I)->click();
                return;
            }
        FAIL() << "no button " << Caption;
    }

    void Drop(const QStringList& Names, TDropHandle& Handle)
    {
        Handle = TDropHandle(Names);
        TWMDropFiles Message{&Handle};
        Application()->Dispatch([&] { Form->WMDropFiles(Message); });
    }

    TfScriblon* Form = nullptr;
    QStringList Errors;
    std::vector<TRecorded> Boxes;
};

QString Bmp(const char* Name)
{
    return CorpusPath(QStringLiteral("bmp/good/") + QString::fromLatin1(Name));
}
} // namespace

TEST_F(MainWindow, StartsWithTitleFontAndStrip)
{
    EXPECT_EQ(Form->Caption(), QStringLiteral("tvx Scriblon"));
    EXPECT_EQ(Form->Widget()->windowTitle(), QStringLiteral("tvx Scriblon"));
    EXPECT_EQ(Form->eFont->Text(), QStringLiteral("Lucida Console, 8"));
    EXPECT_EQ(Form->FontDialog1->Font()->Name(), QStringLiteral("Lucida Console"));
    EXPECT_EQ(Form->FontDialog1->Font()->Height(), -11);
    ASSERT_GT(Form->CellWidth(), 1);
    ASSERT_GT(Form->CellHeight(), 1);
    EXPECT_EQ(Form->StripRaster().Width(), 255 * Form->CellWidth());
    EXPECT_EQ(Form->StripRaster().Height(), Form->CellHeight());
    EXPECT_EQ(Form->Image2->Height(), Form->CellHeight());
    EXPECT_TRUE(Form->AcceptFiles());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    // The picture raster is still the design data's white pixel.
    EXPECT_EQ(Form->PictureRaster().Width(), 1);
    EXPECT_EQ(Form->PictureRaster().Height(), 1);
}

TEST_F(MainWindow, LaysOutPanesInHalvesAndKeepsThemOnResize)
{
    struct TCase {
        int Width, Height;
    };
    for (const TCase C : {TCase{824, 471}, TCase{1001, 640}, TCase{500, 300}}) {
        SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height);
        if (C.Width != Form->ClientWidth()) {
            // A dragged splitter is undone by the next resize.
            Form->Splitter1->MoveBy(-60);
            EXPECT_NE(Form->pImage->Width(), Form->ClientWidth() / 2);
            Form->SetBounds(Form->Left(), Form->Top(), C.Width, C.Height);
        }
        const int Band = Form->CellHeight();
        const int Half = C.Width / 2;
        EXPECT_EQ(Form->ClientWidth(), C.Width);
        EXPECT_EQ(Form->Image2->BoundsRect(), QRect(0, C.Height - Band, C.Width, Band));
        EXPECT_EQ(Form->pImage->BoundsRect(), QRect(0, 0, Half, C.Height - Band));
        EXPECT_EQ(Form->Splitter1->BoundsRect(), QRect(Half, 0, 3, C.Height - Band));
        EXPECT_EQ(Form->pText->BoundsRect(),
                  QRect(Half + 3, 0, C.Width - Half - 3, C.Height - Band));
        // Inside the picture pane: the tool bar panel on top, the picture below.
        EXPECT_EQ(Form->Panel1->BoundsRect(), QRect(0, 0, Half, 41));
        EXPECT_EQ(Form->Image1->BoundsRect(), QRect(0, 41, Half, C.Height - Band - 41));
        // Inside the text pane: the font row keeps its margins, the memo fills below it.
        const int TextW = Form->pText->Width();
        const int TextH = Form->pText->Height();
        EXPECT_EQ(Form->eFont->BoundsRect(), QRect(40, 8, TextW - 40 - 36, 21));
        EXPECT_EQ(Form->bFont->BoundsRect(), QRect(TextW - 12 - 21, 8, 21, 21));
        EXPECT_EQ(Form->Label1->Left(), 8);
        EXPECT_EQ(Form->mText->BoundsRect(), QRect(0, 40, TextW, TextH - 40));
    }
}

TEST_F(MainWindow, TranslatesNothingBeforeAPicture)
{
    Form->mText->SetText(QStringLiteral("old text"));
    Press("&Translate to text");
    EXPECT_EQ(Form->mText->Lines()->Count(), 0);
    EXPECT_TRUE(Form->mText->Text().isEmpty());
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(MainWindow, OpensAndTranslatesAPicture)
{
    const QString File = Bmp("bmpsuite-g-pal8.bmp");
    int Runs = 0;
    TOpenPictureDialog::SetExecutor([&](TOpenPictureDialog& D) {
        ++Runs;
        EXPECT_TRUE(D.Filter().startsWith(QStringLiteral("All (")));
        if (Runs == 1)
            return false; // cancelled
        D.SetFileName(File);
        return true;
    });
    Press("&Open image");
    EXPECT_EQ(Form->PictureRaster().Width(), 1);
    Press("&Open image");
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    const int W = Form->PictureRaster().Width();
    const int H = Form->PictureRaster().Height();
    EXPECT_EQ(W, 127);
    EXPECT_EQ(H, 64);
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(), File);
    // Loading does not translate.
    EXPECT_EQ(Form->mText->Lines()->Count(), 0);

    Press("&Translate to text");
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    TStrings* Lines = Form->mText->Lines();
    ASSERT_EQ(Lines->Count(), H / Form->CellHeight());
    QString All;
    for (int I = 0; I < Lines->Count(); ++I) {
        EXPECT_EQ(Lines->Strings(I).size(), W / Form->CellWidth());
        All += Lines->Strings(I);
    }
    // A picture with black and white parts gives more than spaces, and never the excluded marks.
    EXPECT_NE(All.trimmed(), QString());
    for (QChar C : QStringLiteral("\"'{|}~"))
        EXPECT_FALSE(All.contains(C));
    // The same run again gives the same text, whatever was typed in between.
    const QString First = Form->mText->Text();
    Form->mText->Lines()->Add(QStringLiteral("typed"));
    Press("&Translate to text");
    EXPECT_EQ(Form->mText->Text(), First);
}

TEST_F(MainWindow, LoadsDroppedFilesInOrderAndStopsAtTheFirstFailure)
{
    TDropHandle Handle({});
    Drop({Bmp("bmpsuite-g-pal8.bmp"), Bmp("bmpsuite-g-pal4rle.bmp"), Bmp("bmpsuite-g-pal1.bmp")},
         Handle);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Handle.Released);
    TPicture Last;
    Last.LoadFromFile(Bmp("bmpsuite-g-pal1.bmp"));
    EXPECT_EQ(Form->PictureRaster().Width(), Last.Width());
    EXPECT_EQ(Form->PictureRaster().Height(), Last.Height());

    // A text file first: the error is shown once, the picture after it is not loaded.
    QTemporaryDir Dir;
    const QString Text = Dir.filePath(QStringLiteral("notes.txt"));
    QFile F(Text);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("hello");
    F.close();
    Drop({Text, CorpusPath(QStringLiteral("bmp/good/bmpsuite-g-rgb24.bmp"))}, Handle);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], QStringLiteral("Unknown picture file extension (.txt)"));
    EXPECT_TRUE(Handle.Released);
    EXPECT_EQ(Form->PictureRaster().Width(), Last.Width());
    // The window still works.
    EXPECT_TRUE(Form->aImageOpen->Enabled());
    EXPECT_TRUE(Form->AcceptFiles());
}

TEST_F(MainWindow, ErrorsReachTheMessageBoxTitledWithTheApplication)
{
    Application()->OnException = nullptr; // the default handler: the message box
    TOpenPictureDialog::SetExecutor([](TOpenPictureDialog& D) {
        D.SetFileName(QStringLiteral("/nonexistent/folder/picture.bmp"));
        return true;
    });
    Press("&Open image");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].Text.startsWith(
        QStringLiteral("Cannot open file \"/nonexistent/folder/picture.bmp\". ")))
        << Boxes[0].Text.toStdString();
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("tvx Scriblon"));
    EXPECT_EQ(Form->OpenPictureDialog1->FileName(),
              QStringLiteral("/nonexistent/folder/picture.bmp"));
    EXPECT_EQ(Form->PictureRaster().Width(), 1);
    EXPECT_TRUE(Form->aImageConvert->Enabled());
}

TEST_F(MainWindow, HelpShowsItsSevenLines)
{
    Press("&Help");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("tvx Scriblon"));
    const QStringList Lines = Boxes[0].Text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(Lines.size(), 7);
    EXPECT_EQ(Lines[0], QStringLiteral("Application converts image to text representation. "));
    EXPECT_EQ(Lines[4], QStringLiteral("Experiment and enjoy."));
    EXPECT_TRUE(Lines[5].isEmpty());
    EXPECT_TRUE(Lines[6].contains(QStringLiteral("Tarvex")));
}

TEST_F(MainWindow, FontDialogChangesFontCaptionAndStripOnlyWhenAccepted)
{
    const TMonoRaster Before = Form->StripRaster();
    TFontDialog::SetExecutor([](TFontDialog& D) {
        EXPECT_TRUE(D.Options().testFlag(TFontDialog::fdFixedPitchOnly));
        EXPECT_TRUE(D.Options().testFlag(TFontDialog::fdEffects));
        D.Font()->SetName(QStringLiteral("Wrong"));
        return false;
    });
    Form->bFont->Click();
    EXPECT_EQ(Form->eFont->Text(), QStringLiteral("Lucida Console, 8"));
    EXPECT_EQ(Agreement(Form->StripRaster(), Before), 1.0);

    TFontDialog::SetExecutor([](TFontDialog& D) {
        // The dialog opens on the text box's font.
        EXPECT_EQ(D.Font()->Name(), QStringLiteral("Lucida Console"));
        D.Font()->SetName(QStringLiteral("DejaVu Sans Mono"));
        D.Font()->SetSize(14);
        D.Font()->SetColor(clRed);
        return true;
    });
    Form->bFont->Button()->click();
    EXPECT_EQ(Form->eFont->Text(), QStringLiteral("DejaVu Sans Mono, 14"));
    EXPECT_EQ(Form->mText->Font()->Name(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(Form->mText->Font()->Color(), clRed);
    EXPECT_EQ(Form->mText->Widget()->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_GT(Form->CellHeight(), Before.Height());
    EXPECT_EQ(Form->Image2->Height(), Form->CellHeight());
    EXPECT_EQ(Form->Image2->Top() + Form->Image2->Height(), Form->ClientHeight());
    // The strip stays black on white: some black, and white in the space's cell.
    const TMonoRaster& Strip = Form->StripRaster();
    bool AnyBlack = false;
    for (int Y = 0; Y < Strip.Height(); ++Y)
        for (int X = 0; X < Strip.Width(); ++X)
            AnyBlack |= !Strip.Pixel(X, Y);
    EXPECT_TRUE(AnyBlack);
    for (int Y = 0; Y < Strip.Height(); ++Y)
        for (int X = 32 * Form->CellWidth(); X < 33 * Form->CellWidth(); ++X)
            ASSERT_TRUE(Strip.Pixel(X, Y));
    EXPECT_TRUE(Errors.isEmpty());
}

// A large translation keeps the event loop turning; the longest wait is printed, not judged.
TEST_F(MainWindow, LargeTranslationKeepsTheWindowResponsive)
{
    TMonoRaster& Picture = Form->PictureRaster();
    Picture.SetSize(4000, 3000);
    std::mt19937 Random(7);
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        std::uint8_t* Row = Picture.ScanLine(Y);
        for (int B = 0; B < Picture.Stride(); ++B)
            Row[B] = static_cast<std::uint8_t>(Random());
    }
    QElapsedTimer Clock;
    qint64 Last = -1, Longest = 0;
    int Ticks = 0;
    bool DisabledWhileRunning = true;
    bool SecondRunIgnored = true;
    QTimer Tick;
    Tick.setInterval(1);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        const qint64 Now = Clock.elapsed();
        if (Last >= 0)
            Longest = std::max(Longest, Now - Last);
        Last = Now;
        ++Ticks;
        if (Form->Translating()) {
            DisabledWhileRunning &= !Form->aImageOpen->Enabled() && !Form->bFont->Enabled() &&
                                    !Form->aImageConvert->Enabled() && !Form->AcceptFiles();
            const int LinesNow = Form->mText->Lines()->Count();
            Form->aImageConvertExecute(nullptr); // a second start while running does nothing
            SecondRunIgnored &= Form->mText->Lines()->Count() >= LinesNow;
        }
    });
    Clock.start();
    Tick.start();
    QEventLoop Loop;
    QTimer::singleShot(0, [&] {
        Last = Clock.elapsed();
        Press("&Translate to text");
        Loop.quit();
    });
    Loop.exec();
    const qint64 Total = Clock.elapsed();
    Tick.stop();
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(Form->mText->Lines()->Count(), 3000 / Form->CellHeight());
    EXPECT_TRUE(DisabledWhileRunning);
    EXPECT_TRUE(SecondRunIgnored);
    EXPECT_TRUE(Form->aImageOpen->Enabled());
    std::printf("[ measure ] translating 4000 x 3000 with %d x %d cells: %lld ms in all, "
                "%d event-loop turns, longest stall %lld ms\n",
                Form->CellWidth(), Form->CellHeight(), static_cast<long long>(Total), Ticks,
                static_cast<long long>(Longest));
}

// Writes the window's picture after a translation when SCRIBLON_SCREENSHOT names a file.
TEST_F(MainWindow, Screenshot)
{
    const QByteArray Target = qgetenv("SCRIBLON_SCREENSHOT");
    if (Target.isEmpty())
        GTEST_SKIP() << "SCRIBLON_SCREENSHOT not set";
    // Wide enough for the picture's lines to fit the text pane unwrapped.
    Form->SetBounds(Form->Left(), Form->Top(), 1100, 700);
    Form->Show();
    TOpenPictureDialog::SetExecutor([](TOpenPictureDialog& D) {
        D.SetFileName(CorpusPath(QString::fromUtf8(qgetenv("SCRIBLON_SCREENSHOT_PICTURE"))));
        return true;
    });
    Press("&Open image");
    Press("&Translate to text");
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->Widget()->grab().save(QString::fromUtf8(Target)));
}
