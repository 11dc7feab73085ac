// The main window on the offscreen platform: its layout, its start-up, and its commands driven
// through the tool bar, the font button and drops, with the dialogs and the message box replaced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include <memory>

#include <random>

#include "ShellApi.h"
#include "support/CorpusSupport.h"
#include "support/FileSupport.h"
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
        TfScriblon::SetSaveTextAsker({});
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

    // Shows the window and makes it the active one, so that keys and shortcuts reach it.
    void ShowActive()
    {
        Form->Show();
        Form->Widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form->Widget()));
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

// Pictures named on the command line: the first is loaded as "Open image" loads it; a failure
// is shown in the message box and the window goes on.
TEST_F(MainWindow, OpensTheFirstPictureOfTheCommandLine)
{
    Application()->OnException = nullptr; // the default handler: the message box
    QTemporaryDir Dir;
    const QString Missing = Dir.filePath(QStringLiteral("missing.png"));
    Form->OpenPictures({Missing, Bmp("bmpsuite-g-pal8.bmp")});
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(Missing))) << Boxes[0].Text.toStdString();
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("tvx Scriblon"));
    EXPECT_EQ(Form->PictureRaster().Width(), 1);

    Form->OpenPictures({Bmp("bmpsuite-g-pal8.bmp"), Bmp("bmpsuite-g-pal1.bmp")});
    EXPECT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Form->PictureRaster().Width(), 127);
    EXPECT_EQ(Form->PictureRaster().Height(), 64);
    // Loading does not translate; the window's commands are all there.
    EXPECT_EQ(Form->mText->Lines()->Count(), 0);
    EXPECT_TRUE(Form->aImageOpen->Enabled());
    EXPECT_TRUE(Form->AcceptFiles());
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
    WriteAll(Text, "hello");
    Drop({Text, CorpusPath(QStringLiteral("bmp/good/bmpsuite-g-rgb24.bmp"))}, Handle);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], QStringLiteral("Unknown picture file extension (.txt)"));
    EXPECT_TRUE(Handle.Released);
    EXPECT_EQ(Form->PictureRaster().Width(), Last.Width());
    // The window still works.
    EXPECT_TRUE(Form->aImageOpen->Enabled());
    EXPECT_TRUE(Form->AcceptFiles());
}

// Files dropped on the text box through Qt, one of them not a picture: the error is shown once
// and the files' addresses do not end up in the text.
TEST_F(MainWindow, FailedDropOnTheTextBoxLeavesTheTextAlone)
{
    QTemporaryDir Dir;
    const QString Text = Dir.filePath(QStringLiteral("notes.txt"));
    WriteAll(Text, "hello");
    Form->Show();
    Form->mText->SetText(QStringLiteral("kept"));
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Bmp("bmpsuite-g-pal8.bmp")), QUrl::fromLocalFile(Text),
                  QUrl::fromLocalFile(Bmp("bmpsuite-g-pal1.bmp"))});
    QWidget* Area = Form->mText->Editor()->viewport();
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Area, &Enter);
    QDropEvent Dropped(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Area, &Dropped);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Unknown picture file extension (.txt)")});
    EXPECT_EQ(Form->mText->Text(), QStringLiteral("kept\r\n"));
    // The first picture was loaded before the failure, as the design has it.
    EXPECT_EQ(Form->PictureRaster().Width(), 127);
}

// Ctrl+O, F1 and Ctrl+Q work wherever the focus is; the text box keeps its own keys.
TEST_F(MainWindow, DesktopKeysRunTheirCommandsAndLeaveTheTextBoxItsKeys)
{
    ShowActive();
    QPlainTextEdit* Editor = Form->mText->Editor();
    Editor->setFocus();
    Form->mText->SetText(QStringLiteral("abc\r\ndef"));

    QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Editor->textCursor().selectedText(), QStringLiteral("abc\u2029def\u2029"));
    QApplication::clipboard()->clear();
    QTest::keyClick(Editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc\ndef\n"));
    int Asked = 0;
    TfScriblon::SetSaveTextAsker([&](const QString&) {
        ++Asked;
        return QString();
    });
    QTest::keyClick(Editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Asked, 1);

    int Opened = 0;
    TOpenPictureDialog::SetExecutor([&](TOpenPictureDialog& D) {
        ++Opened;
        D.SetFileName(Bmp("bmpsuite-g-pal8.bmp"));
        return true;
    });
    for (QWidget* Focus : {static_cast<QWidget*>(Editor), Form->eFont->Widget()}) {
        Focus->setFocus();
        QTest::keyClick(Focus, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(Focus, Qt::Key_F1);
    }
    EXPECT_EQ(Opened, 2);
    EXPECT_EQ(Form->PictureRaster().Width(), 127);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].Text, QString::fromUtf8(Texts::SHelp));
    // Nothing was typed into the text box by those keys.
    EXPECT_EQ(Form->mText->Text(), QStringLiteral("abc\r\ndef\r\n"));

    // Held off with their commands while they are disabled.
    Form->aImageOpen->SetEnabled(false);
    QTest::keyClick(Editor, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Opened, 2);
    Form->aImageOpen->SetEnabled(true);

    // Ctrl+Q closes as the close box does: the window goes and the application ends.
    QTest::keyClick(Editor, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(Form->Widget()->isVisible());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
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

namespace {
// A picture of random pixels, Width x Height.
void FillRandom(TMonoRaster& Picture, int Width, int Height)
{
    Picture.SetSize(Width, Height);
    std::mt19937 Random(7);
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        std::uint8_t* Row = Picture.ScanLine(Y);
        for (int B = 0; B < Picture.Stride(); ++B)
            Row[B] = static_cast<std::uint8_t>(Random());
    }
}
} // namespace

// A translation long enough to feel (at least a quarter of a second, the picture grows until it
// is) keeps the event loop turning; the text box and the commands are held off meanwhile, and
// keys typed into the text box do not reach the result. The longest pause and the number of
// turns are printed, not judged.
TEST_F(MainWindow, LargeTranslationKeepsTheWindowResponsive)
{
    ShowActive();
    TMonoRaster& Picture = Form->PictureRaster();
    int Width = 4000, Height = 3000;
    qint64 Total = 0, Longest = 0;
    int Ticks = 0, KeysTyped = 0;
    bool DisabledWhileRunning = true;
    bool SecondRunIgnored = true;
    bool TextHeldOff = true;
    for (int Attempt = 0; Attempt < 6; ++Attempt) {
        FillRandom(Picture, Width, Height);
        QElapsedTimer Clock;
        qint64 Last = -1;
        Longest = 0;
        Ticks = 0;
        QTimer Tick;
        Tick.setInterval(1);
        QObject::connect(&Tick, &QTimer::timeout, [&] {
            if (!Form->Translating())
                return;
            const qint64 Now = Clock.elapsed();
            if (Last >= 0)
                Longest = std::max(Longest, Now - Last);
            Last = Now;
            ++Ticks;
            DisabledWhileRunning &= !Form->aImageOpen->Enabled() && !Form->bFont->Enabled() &&
                                    !Form->aImageConvert->Enabled() && !Form->AcceptFiles() &&
                                    !Form->SaveTextAction()->isEnabled();
            TextHeldOff &= Form->mText->ReadOnly();
            QTest::keyClick(Form->mText->Editor(), Qt::Key_X);
            ++KeysTyped;
            const int LinesNow = Form->mText->Lines()->Count();
            Form->aImageConvertExecute(nullptr); // a second start while running does nothing
            SecondRunIgnored &= Form->mText->Lines()->Count() >= LinesNow;
        });
        Tick.start();
        QEventLoop Loop;
        QTimer::singleShot(0, [&] {
            Clock.start();
            Last = 0;
            Press("&Translate to text");
            Total = Clock.elapsed();
            Loop.quit();
        });
        Loop.exec();
        Tick.stop();
        // A faster machine or path gets a bigger picture, up to the largest one the window takes.
        if (Total >= 250 || static_cast<long long>(Width) * Height * 9 / 4 > MaxPicturePixels)
            break;
        Width = Width * 3 / 2;
        Height = Height * 3 / 2;
    }
    ASSERT_GE(Total, 100) << "no picture took a tenth of a second";
    EXPECT_TRUE(Errors.isEmpty());
    const int Columns = Picture.Width() / Form->CellWidth();
    TStrings* Lines = Form->mText->Lines();
    ASSERT_EQ(Lines->Count(), Picture.Height() / Form->CellHeight());
    for (int I = 0; I < Lines->Count(); ++I)
        ASSERT_EQ(Lines->Strings(I).size(), Columns) << "line " << I;
    // The run handed its events to the window more than once or twice.
    EXPECT_GT(Ticks, 4);
    EXPECT_GT(KeysTyped, 0);
    EXPECT_TRUE(DisabledWhileRunning);
    EXPECT_TRUE(SecondRunIgnored);
    EXPECT_TRUE(TextHeldOff);
    // Everything is given back.
    EXPECT_TRUE(Form->aImageOpen->Enabled());
    EXPECT_TRUE(Form->SaveTextAction()->isEnabled());
    EXPECT_FALSE(Form->mText->ReadOnly());
    std::printf("[ measure ] translating %d x %d with %d x %d cells: %lld ms in all, "
                "%d event-loop turns, longest pause %lld ms\n",
                Picture.Width(), Picture.Height(), Form->CellWidth(), Form->CellHeight(),
                static_cast<long long>(Total), Ticks, static_cast<long long>(Longest));
}

// A run stopped by Escape or by the "Stop" that stands in for "Translate to text": it ends
// between rows, the rows done stay, and everything is given back.
TEST_F(MainWindow, ALongRunCanBeStoppedAndKeepsItsRows)
{
    ShowActive();
    auto Button = [&](const char* Caption) -> QToolButton* {
        TActionToolBar* Bar = Form->ActionToolBar1;
        for (int I = 0; I < Bar->ButtonCount(); ++I)
            if (Bar->Buttons(I) != nullptr && Bar->Buttons(I)->text() == QString::fromUtf8(Caption))
                return Bar->Buttons(I);
        return nullptr;
    };
    ASSERT_NE(Button("S&top"), nullptr);
    EXPECT_FALSE(Button("S&top")->isVisible());
    EXPECT_TRUE(Button("&Translate to text")->isVisible());
    // Escape belongs to the focused control when nothing runs.
    Form->mText->SetText(QStringLiteral("kept"));
    QTest::keyClick(Form->mText->Editor(), Qt::Key_Escape);
    EXPECT_EQ(Form->mText->Text(), QStringLiteral("kept\r\n"));

    // Big enough that no machine finishes it before the first turn of the event loop.
    FillRandom(Form->PictureRaster(), 8000, 8000);
    const int AllRows = Form->PictureRaster().Height() / Form->CellHeight();
    const int Columns = Form->PictureRaster().Width() / Form->CellWidth();
    for (const bool ByKey : {true, false}) {
        SCOPED_TRACE(ByKey ? "Escape" : "Stop");
        bool StopShown = false, TranslateHidden = false;
        int Turns = 0;
        QTimer Tick;
        Tick.setInterval(1);
        QObject::connect(&Tick, &QTimer::timeout, [&] {
            if (!Form->Translating() || ++Turns != 1)
                return;
            StopShown = Button("S&top")->isVisible() && Button("S&top")->isEnabled();
            TranslateHidden = !Button("&Translate to text")->isVisible();
            if (ByKey)
                QTest::keyClick(Form->mText->Editor(), Qt::Key_Escape);
            else
                Button("S&top")->click();
        });
        Tick.start();
        Press("&Translate to text");
        Tick.stop();
        EXPECT_TRUE(StopShown);
        EXPECT_TRUE(TranslateHidden);
        TStrings* Lines = Form->mText->Lines();
        EXPECT_GT(Lines->Count(), 0);
        EXPECT_LT(Lines->Count(), AllRows);
        for (int I = 0; I < Lines->Count(); ++I)
            ASSERT_EQ(Lines->Strings(I).size(), Columns) << "line " << I;
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(Button("S&top")->isVisible());
        EXPECT_TRUE(Button("&Translate to text")->isVisible());
        EXPECT_TRUE(Form->aImageConvert->Enabled());
        EXPECT_TRUE(Form->aImageOpen->Enabled());
        EXPECT_FALSE(Form->mText->ReadOnly());
        EXPECT_TRUE(Form->AcceptFiles());
    }
    // The next run goes to the end.
    Form->PictureRaster().SetSize(300, 200);
    Press("&Translate to text");
    EXPECT_EQ(Form->mText->Lines()->Count(), 200 / Form->CellHeight());
}

TEST_F(MainWindow, TextBoxIsGivenBackAfterAFailedTranslation)
{
    Form->PictureRaster().SetSize(100, 50);
    // A strip shorter than the cell: the run fails when it reads the strip.
    Form->StripRaster().SetSize(16, 1);
    for (const bool ReadOnlyBefore : {false, true}) {
        SCOPED_TRACE(ReadOnlyBefore);
        Errors.clear();
        Form->mText->SetReadOnly(ReadOnlyBefore);
        Press("&Translate to text");
        EXPECT_EQ(Errors.size(), 1);
        EXPECT_FALSE(Form->Translating());
        EXPECT_EQ(Form->mText->ReadOnly(), ReadOnlyBefore);
        EXPECT_TRUE(Form->aImageConvert->Enabled());
        EXPECT_TRUE(Form->SaveTextAction()->isEnabled());
    }
}

TEST_F(MainWindow, TextBoxAndFontCaptionHaveFlatBevelsAndTabLeavesTheText)
{
    EXPECT_EQ(Form->mText->BevelKind(), bkFlat);
    EXPECT_EQ(Form->eFont->BevelKind(), bkFlat);
    EXPECT_EQ(Form->mText->BorderStyle(), TEdit::bsNone);
    EXPECT_EQ(Form->eFont->BorderStyle(), TEdit::bsNone);
    EXPECT_FALSE(Form->mText->WantTabs());
    ShowActive();
    Form->mText->SetFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->mText->Focused());
    // Tab goes through the text pane in its order and Shift+Tab comes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(Form->eFont->Focused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(Form->bFont->Focused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Form->mText->Focused());
    EXPECT_TRUE(Form->mText->Text().isEmpty());
}

// However narrow the window, every command stays on the bar or in its overflow menu, in the
// bar's order, and the bar and what lies below it keep their places.
TEST_F(MainWindow, NarrowWindowKeepsEveryCommandReachable)
{
    ShowActive();
    TActionToolBar* Bar = Form->ActionToolBar1;
    const int BarHeight = Bar->Height();
    // The four commands of the design first, then "Settings": at the window's design width the
    // four stand on the bar as designed and "Settings" waits in the menu; a wider window shows
    // them all.
    const QStringList Commands{QStringLiteral("&Open image"), QStringLiteral("&Translate to text"),
                               QStringLiteral("&Help"), QStringLiteral("&Info"), QStringLiteral("&Settings")};
    int OnBarBefore = Commands.size();
    for (const int Width : {1100, 824, 700, 600, 500, 400, 300, 120}) {
        SCOPED_TRACE(Width);
        Form->SetBounds(Form->Left(), Form->Top(), Width, 471);
        QCoreApplication::processEvents();
        QStringList OnBar, InMenu;
        int RightmostOnBar = 0;
        for (int I = 0; I < Bar->ButtonCount(); ++I) {
            QToolButton* B = Bar->Buttons(I);
            if (B == nullptr || !B->isVisibleTo(Bar->Widget()))
                continue;
            OnBar << B->text();
            EXPECT_LE(B->geometry().right(), Bar->Width() - 1) << B->text().toStdString();
            RightmostOnBar = std::max(RightmostOnBar, B->geometry().right());
        }
        for (QAction* A : Bar->OverflowMenu()->actions())
            if (A->isVisible())
                InMenu << A->text();
        EXPECT_EQ(OnBar + InMenu, Commands);
        EXPECT_LE(OnBar.size(), OnBarBefore);
        OnBarBefore = OnBar.size();
        if (Width == 1100) {
            EXPECT_TRUE(InMenu.isEmpty());
        }
        if (Width == 824) {
            EXPECT_EQ(InMenu, (QStringList{QStringLiteral("&Settings")}));
        }
        if (Width <= 500) {
            EXPECT_FALSE(InMenu.isEmpty());
        }
        QToolButton* More = Bar->OverflowButton();
        EXPECT_EQ(More->isVisibleTo(Bar->Widget()), !InMenu.isEmpty());
        if (!InMenu.isEmpty()) {
            EXPECT_LE(More->geometry().right(), Bar->Width() - 1);
            EXPECT_GT(More->geometry().left(), RightmostOnBar);
        }
        EXPECT_EQ(Bar->Height(), BarHeight);
        EXPECT_EQ(Form->Panel1->Height(), 41);
        EXPECT_EQ(Form->Image1->Top(), 41);
    }

    // At the narrowest, Help runs from the menu and from its access letter.
    QAction* HelpEntry = nullptr;
    for (QAction* A : Bar->OverflowMenu()->actions())
        if (A->text() == QStringLiteral("&Help"))
            HelpEntry = A;
    ASSERT_NE(HelpEntry, nullptr);
    HelpEntry->trigger();
    EXPECT_EQ(Boxes.size(), 1u);
    QTest::keyClick(Form->Widget(), Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(Boxes.size(), 2u);
    // Wide again, the access letters work from the bar's buttons.
    Form->SetBounds(Form->Left(), Form->Top(), 824, 471);
    QCoreApplication::processEvents();
    QTest::keyClick(Form->Widget(), Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(Boxes.size(), 3u);
    int Opened = 0;
    TOpenPictureDialog::SetExecutor([&](TOpenPictureDialog&) {
        ++Opened;
        return false;
    });
    QTest::keyClick(Form->Widget(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(Opened, 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindow, TextMenuKeepsThePlatformsEntriesAndAddsSaveAndWrap)
{
    std::unique_ptr<QMenu> Menu(Form->CreateTextMenu());
    QStringList Entries;
    for (QAction* A : Menu->actions())
        if (!A->isSeparator())
            Entries << A->text();
    ASSERT_GT(Entries.size(), 2);
    // The platform's own entries stay.
    EXPECT_EQ(Entries.filter(QStringLiteral("Copy")).size(), 1) << Entries.join(' ').toStdString();
    EXPECT_EQ(Entries.filter(QStringLiteral("Select All")).size(), 1);
    EXPECT_EQ(Entries.mid(Entries.size() - 2),
              QStringList({QStringLiteral("Save text as\u2026"), QStringLiteral("Wrap lines")}));
    EXPECT_EQ(Form->SaveTextAction()->shortcut(), QKeySequence(QKeySequence::Save));

    // Wrapping on, as designed: a line wider than the box continues on further rows. Off: one
    // row per line, reached with the horizontal scroll bar.
    QAction* Wrap = Form->WrapLinesAction();
    ASSERT_TRUE(Wrap->isCheckable());
    EXPECT_TRUE(Wrap->isChecked());
    EXPECT_TRUE(Form->mText->WordWrap());
    Form->Show();
    Form->mText->SetText(QString(400, QLatin1Char('M')));
    QPlainTextEdit* Editor = Form->mText->Editor();
    auto Rows = [&] {
        QCoreApplication::processEvents();
        return Editor->document()->firstBlock().layout()->lineCount();
    };
    EXPECT_GT(Rows(), 1);
    EXPECT_EQ(Editor->horizontalScrollBar()->maximum(), 0);
    Wrap->trigger();
    EXPECT_FALSE(Form->mText->WordWrap());
    EXPECT_EQ(Rows(), 1);
    EXPECT_GT(Editor->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(Editor->horizontalScrollBar()->isVisible());
    // The menu shows the state it is in.
    Menu.reset(Form->CreateTextMenu());
    EXPECT_FALSE(Wrap->isChecked());
    Wrap->trigger();
    EXPECT_TRUE(Form->mText->WordWrap());
    EXPECT_GT(Rows(), 1);
}

TEST_F(MainWindow, SavesTheTextInTheFontsCharacterSet)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("art.txt"));
    QString Target = File;
    QStringList Suggested;
    TfScriblon::SetSaveTextAsker([&](const QString& From) {
        Suggested << From;
        return Target;
    });
    auto Contents = [&] {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("(none)");
    };
    // The design font's character set is Russian: code page 1251.
    Form->mText->SetText(QStringLiteral("\u0416\u0443\u043a #\r\n\r\nab"));
    Form->SaveTextAction()->trigger();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Contents(), QByteArray("\xC6\xF3\xEA #\n\nab\n"));

    // Ctrl+S in the text box asks again, starting from the last file.
    ShowActive();
    Form->mText->SetFocus();
    Form->mText->SetText(QStringLiteral("second"));
    QTest::keyClick(Form->mText->Editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Suggested, QStringList({QString(), File}));
    EXPECT_EQ(Contents(), QByteArray("second\n"));
    EXPECT_EQ(Form->mText->Text(), QStringLiteral("second\r\n"));

    struct TCase {
        const char* What;
        int Charset;
        QString Text;
        QString Target;
        QString Error; // the start of the error's text
    };
    const QString Missing = Dir.filePath(QStringLiteral("missing/art.txt"));
    const TCase Cases[] = {
        {"a character the set cannot hold", ANSI_CHARSET, QStringLiteral("ok\r\nx\u0416"), File,
         QStringLiteral("The text was not saved: \"\u0416\" in line 2 is not in the font's "
                        "character set")},
        {"a folder that does not exist", RUSSIAN_CHARSET, QStringLiteral("x"), Missing,
         QStringLiteral("Unable to write to ") + Missing + QStringLiteral(". ")},
        {"a folder in place of the file", RUSSIAN_CHARSET, QStringLiteral("x"), Dir.path(),
         QStringLiteral("Unable to write to ") + Dir.path() + QStringLiteral(". ")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Errors.clear();
        Form->mText->Font()->SetCharset(C.Charset);
        Form->mText->SetText(C.Text);
        Target = C.Target;
        Form->SaveTextAction()->trigger();
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].startsWith(C.Error)) << Errors[0].toStdString();
        // The file saved before is as it was.
        EXPECT_EQ(Contents(), QByteArray("second\n"));
    }
    // Cancelled: nothing written, nothing reported.
    Errors.clear();
    Target.clear();
    Form->mText->SetText(QStringLiteral("third"));
    Form->SaveTextAction()->trigger();
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(Contents(), QByteArray("second\n"));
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
