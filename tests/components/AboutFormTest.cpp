// The About box as Execute shows it, on the offscreen platform: what the form holds once it is
// shown, how it lays its list and links out, that no cell can be selected, what the links hand to
// the desktop, and that the form is gone however Execute ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "platform/core/VersionInfoFixture.h"
#include "ufAbout.h"
#include "uTQelVersionDialog.h"

using namespace VersionFixture;

namespace {

// Receives every address handed to QDesktopServices for the schemes the fixture registers, in
// place of a desktop handler; Qt calls the slot by the name "Open", so it must stay a slot and
// Q_OBJECT needs the moc include at the end of the file.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in the order the links were opened, so a test can compare the whole list; it lives as
    // long as the fixture, so a test running several cases clears it between them.
    QStringList Opened;
public slots:
    void Open(const QUrl& Url) { Opened << Url.toString(); }
};

// Runs Execute and hands the shown form to Look (after FormShow), then presses OK.
class AboutForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Label1 on the form shows this application title, as ShowsTheSettingsAndTheRows checks.
        Application()->SetTitle(QStringLiteral("tvx Scriblon"));
        // Registering ftp and file as well lets a test tell a link the form refuses from one that
        // simply reached no handler.
        for (const char* Scheme : {"http", "https", "mailto", "ftp", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), &Urls, "Open");
    }
    void TearDown() override
    {
        for (const char* Scheme : {"http", "https", "mailto", "ftp", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
        // Both hooks are static on TQelVersionDialog, so an empty function resets them; left set,
        // a later test would read this test's file or run a Look that captures references to
        // locals long gone.
        TQelVersionDialog::SetVersionFileFunc({});
        TQelVersionDialog::SetBeforeShowFunc({});
    }

    void UseBlock(const std::vector<std::pair<std::string, std::string>>& Strings)
    {
        // The file sits in the fixture's temporary directory; the lambda captures Name by value
        // because the dialog calls it after UseBlock has returned.
        const QString Name = Dir.filePath(QStringLiteral("app"));
        // ASSERT_TRUE inside a void helper returns only from the helper, not from the test that
        // called it.
        ASSERT_TRUE(WriteFile(Name, MakeElf(MakeBlock(Strings))));
        TQelVersionDialog::SetVersionFileFunc([Name] { return Name; });
    }
    void UseNoBlock()
    {
        // The tests expect this file to carry no version block, so the list shows its single "No
        // version information found" row.
        TQelVersionDialog::SetVersionFileFunc([] { return QStringLiteral("/bin/sh"); });
    }

    void Show(TQelVersionDialog& D, const std::function<void(TfAbout*)>& Look)
    {
        bool Looked = false;
        // The hook runs before the form is shown, so Look is deferred with a zero timer until
        // Execute's modal loop is running and the form is laid out.
        TQelVersionDialog::SetBeforeShowFunc([&](TfAbout* Form) {
            // Capturing by reference holds because Execute does not return until this timer has
            // fired and OK has been clicked; Form is captured by value.
            QTimer::singleShot(0, [&, Form] {
                Look(Form);
                Looked = true;
                // Clicking OK is what ends the modal loop and lets Execute return; Items(0) is the
                // OK button, and the second Button() reaches the push button under the wrapper.
                Form->QelDlgButtonPanel->Buttons()->Items(0)->Button()->Button()->click();
            });
        });
        D.Execute();
        EXPECT_TRUE(Looked);
        // A count of 0 after Execute shows the dialog no longer owns a form.
        EXPECT_EQ(D.ComponentCount(), 0) << "the form is destroyed when it closes";
    }

    // The settings of the main window's instance.
    static void MainWindowSettings(TQelVersionDialog& D)
    {
        // These settings give two rows, company name then file version, each with its own caption,
        // plus a visible link with its text and a mail address.
        D.SetVersionInfo(TQelVersionDialog::viCompanyName | TQelVersionDialog::viFileVersion);
        D.SetCompanyNameCaption(QStringLiteral("Company Name: "));
        D.SetFileVersionCaption(QStringLiteral("Version:"));
        D.SetLink(QStringLiteral("https://example.com/scriblon"));
        D.SetLinkText(QStringLiteral("Scriblon on the web"));
        D.SetLinkVisible(true);
        D.SetMail(QStringLiteral("scriblon@example.com"));
    }

    QTemporaryDir Dir;
    TUrlRecorder Urls;
};

void ClickLabel(TLabel* Label)
{
    // Press and release go straight to the label's widget, so the click needs no window system;
    // the point (2, 2) must lie inside the label.
    QWidget* W = Label->Widget();
    const QPointF At(2, 2);
    QMouseEvent Press(QEvent::MouseButtonPress, At, W->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // On release no button is still held, hence NoButton in the button state.
    QMouseEvent Release(QEvent::MouseButtonRelease, At, W->mapToGlobal(At), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &Press);
    QCoreApplication::sendEvent(W, &Release);
}

} // namespace

TEST_F(AboutForm, ShowsTheSettingsAndTheRows)
{
    UseBlock({{"CompanyName", "Tarvex"}, {"FileVersion", "1.0.0.1"}});
    TQelVersionDialog D(nullptr);
    MainWindowSettings(D);
    // The unusual charset lets the checks below see which controls took the dialog's font and
    // which kept their own.
    D.DlgFont()->SetName(QStringLiteral("MS Sans Serif"));
    D.DlgFont()->SetHeight(-11);
    D.DlgFont()->SetCharset(204);
    Show(D, [](TfAbout* F) {
        EXPECT_TRUE(F->Modal());
        EXPECT_EQ(F->Caption(), QStringLiteral("About"));
        EXPECT_EQ(F->tsVersionInfo->Caption(), QStringLiteral("Version Info"));
        EXPECT_EQ(F->Label1->Caption(), QStringLiteral("tvx Scriblon"));
        EXPECT_EQ(F->Width(), 450);
        EXPECT_EQ(F->Height(), 270);
        EXPECT_EQ(F->Font()->Charset(), 204);
        EXPECT_EQ(F->vlAppInfo->Font()->Charset(), 204) << "the list takes the form's font";
        EXPECT_EQ(F->lLink->Font()->Color(), clNavy) << "the links keep their own";
        ASSERT_EQ(F->vlAppInfo->RowCount(), 2);
        // Cells takes the column first and the row second: (0, 0) is the first row's name and (1,
        // 0) its value.
        EXPECT_EQ(F->vlAppInfo->Cells(0, 0), QStringLiteral("Company Name: "));
        EXPECT_EQ(F->vlAppInfo->Cells(1, 0), QStringLiteral("Tarvex"));
        EXPECT_EQ(F->vlAppInfo->Cells(0, 1), QStringLiteral("Version:"));
        EXPECT_EQ(F->vlAppInfo->Cells(1, 1), QStringLiteral("1.0.0.1"));
        EXPECT_EQ(F->lLinkCaption->Caption(), QStringLiteral("Link"));
        EXPECT_EQ(F->lLink->Caption(), QStringLiteral("Scriblon on the web"));
        EXPECT_EQ(F->lMailCaption->Caption(), QStringLiteral("E-Mail"));
        EXPECT_EQ(F->lMail->Caption(), QStringLiteral("scriblon@example.com"));
        EXPECT_EQ(F->Bevel2->Shape(), TBevel::bsFrame);
        // The OK button sits 10 pixels from the right end of the panel along the bottom.
        const TButton* Ok = F->QelDlgButtonPanel->Buttons()->Items(0)->Button();
        EXPECT_EQ(Ok->Caption(), QStringLiteral("OK"));
        EXPECT_EQ(F->QelDlgButtonPanel->Width(), 450);
        // The left edge 365 is 450 less the 10-pixel margin less the 75-pixel button width.
        EXPECT_EQ(Ok->BoundsRect(), QRect(365, 8, 75, 25));
        // Fonts that are not installed land on proportional faces.
        EXPECT_FALSE(QFontInfo(F->Label1->Widget()->font()).fixedPitch());
        EXPECT_FALSE(QFontInfo(F->vlAppInfo->Grid()->font()).fixedPitch());
        EXPECT_TRUE(QFontInfo(F->Label1->Widget()->font()).bold());
    });
}

TEST_F(AboutForm, NameColumnFitsTheWidestNameAndTheLinksFollowIt)
{
    UseBlock({{"CompanyName", "Tarvex"}, {"FileVersion", "1.0.0.1"}});
    TQelVersionDialog D(nullptr);
    MainWindowSettings(D);
    Show(D, [](TfAbout* F) {
        TValueListEditor* L = F->vlAppInfo;
        const QFontMetrics M(L->Grid()->font());
        const int Widest = std::max(M.horizontalAdvance(QStringLiteral("Company Name: ")),
                                    M.horizontalAdvance(QStringLiteral("Version:")));
        // The name column is the widest caption plus 10; with captions 90 and 50 pixels wide it
        // would be 100, and the value column gets the rest of the client width less 2.
        EXPECT_EQ(L->ColWidths(0), Widest + 10);
        EXPECT_EQ(L->ColWidths(1), L->ClientWidth() - L->ColWidths(0) - 2);
        EXPECT_EQ(L->Align(), alClient);
        // Link and mail texts start where the value column starts, so they line up with the values
        // above.
        EXPECT_EQ(F->lLink->Left(), L->ColWidths(0) + L->Left());
        EXPECT_EQ(F->lMail->Left(), F->lLink->Left());
        EXPECT_EQ(F->lLinkCaption->Left(), 2);
        // The link panel is shown, and the list ends where it begins.
        EXPECT_TRUE(F->pLink->Visible());
        // List, link panel and panel bottom meet with no gap: the list runs from Label1's bottom
        // to pLink's top, and pLink ends at Panel1's bottom.
        EXPECT_EQ(L->Top() + L->Height(), F->pLink->Top());
        EXPECT_EQ(F->pLink->Top() + F->pLink->Height(), F->Panel1->Height());
        EXPECT_EQ(L->Top(), F->Label1->Top() + F->Label1->Height());
    });
}

TEST_F(AboutForm, WithoutInformationOrLinksTheListFillsThePanel)
{
    UseNoBlock();
    TQelVersionDialog D(nullptr);
    D.SetLink(QStringLiteral("https://example.com/"));
    D.SetPictureShowBorder(false);
    Show(D, [](TfAbout* F) {
        TValueListEditor* L = F->vlAppInfo;
        ASSERT_EQ(L->RowCount(), 1);
        EXPECT_EQ(L->Cells(0, 0), QString());
        EXPECT_EQ(L->Cells(1, 0), QStringLiteral("No version information found"));
        // Every name empty: the name column keeps its designed width.
        EXPECT_EQ(L->ColWidths(0), 150);
        EXPECT_EQ(F->lLink->Left(), 150 + L->Left());
        // With no link text set, the label shows the address itself.
        EXPECT_EQ(F->lLink->Caption(), QStringLiteral("https://example.com/")) << "the address itself";
        // The link is never made visible here, so the link panel is hidden and the list reaches
        // the panel's bottom.
        EXPECT_FALSE(F->pLink->Visible());
        EXPECT_EQ(L->Top() + L->Height(), F->Panel1->Height());
        // Switching the picture border off turns the bevel from a frame into a spacer.
        EXPECT_EQ(F->Bevel2->Shape(), TBevel::bsSpacer);
        EXPECT_TRUE(F->Image->Picture().isNull());
    });
}

TEST_F(AboutForm, RowsSplitAtTheirFirstEqualsSignAndAtLineBreaks)
{
    // Each row reads as name=value split at its first equals sign: caption "a=b" with value
    // "Tarvex" gives name "a" and value "b=Tarvex"; the CRLF in the version value starts a new
    // row, "second=line".
    UseBlock({{"CompanyName", "Tarvex"}, {"FileVersion", "1.0\r\nsecond=line"}});
    TQelVersionDialog D(nullptr);
    D.SetVersionInfo(TQelVersionDialog::viCompanyName | TQelVersionDialog::viFileVersion);
    D.SetCompanyNameCaption(QStringLiteral("a=b"));
    Show(D, [](TfAbout* F) {
        TValueListEditor* L = F->vlAppInfo;
        ASSERT_EQ(L->RowCount(), 3);
        EXPECT_EQ(L->Cells(0, 0), QStringLiteral("a"));
        EXPECT_EQ(L->Cells(1, 0), QStringLiteral("b=Tarvex"));
        // No caption was set for the file version, so its row shows "File Version".
        EXPECT_EQ(L->Cells(0, 1), QStringLiteral("File Version"));
        EXPECT_EQ(L->Cells(1, 1), QStringLiteral("1.0"));
        EXPECT_EQ(L->Cells(0, 2), QStringLiteral("second"));
        EXPECT_EQ(L->Cells(1, 2), QStringLiteral("line"));
    });
}

TEST_F(AboutForm, KeepsItsMinimumSize)
{
    UseNoBlock();
    TQelVersionDialog D(nullptr);
    D.SetDialogWidth(200);
    D.SetDialogHeight(100);
    Show(D, [](TfAbout* F) {
        // The asked 200 x 100 is below the form's minimum of 325 x 236, so the minimum is used,
        // both on the form and on its widget.
        EXPECT_EQ(F->Width(), 325);
        EXPECT_EQ(F->Height(), 236);
        EXPECT_EQ(F->Widget()->width(), 325);
        EXPECT_GE(F->Label1->Width(), 200);
    });
}

TEST_F(AboutForm, TellsTheWindowManagerItsFixedSize)
{
    // A dialog's border cannot be dragged: the window manager is told one size, never less than
    // the form's minimum.
    UseNoBlock();
    for (const QSize Asked : {QSize(200, 100), QSize(500, 300)}) {
        SCOPED_TRACE(Asked.width());
        TQelVersionDialog D(nullptr);
        D.SetDialogWidth(Asked.width());
        D.SetDialogHeight(Asked.height());
        Show(D, [Asked](TfAbout* F) {
            // expandedTo takes the larger value in each dimension: 200 x 100 becomes 325 x 236,
            // while 500 x 300 stays as asked.
            const QSize Size = Asked.expandedTo(QSize(325, 236));
            EXPECT_EQ(F->Widget()->size(), Size);
            // Equal minimum and maximum sizes are what tell the window manager the size is fixed.
            EXPECT_EQ(F->Widget()->minimumSize(), Size);
            EXPECT_EQ(F->Widget()->maximumSize(), Size);
        });
    }
}

TEST_F(AboutForm, TheKeyboardClosesItAndTabLeavesTheList)
{
    UseBlock({{"CompanyName", "Scriblon makers"}, {"FileVersion", "1.0"}});
    auto Ok = [](TfAbout* F) { return F->QelDlgButtonPanel->Buttons()->Items(0)->Button()->Button(); };
    struct TCase {
        const char* What;
        std::function<void(TfAbout*)> Keys;
        TModalResult Expected;
    };
    const TCase Cases[] = {
        {"Return on the focused OK", [&](TfAbout* F) { Ok(F)->setFocus(); QTest::keyClick(Ok(F), Qt::Key_Return); }, mrOk},
        {"Enter on the focused OK", [&](TfAbout* F) { Ok(F)->setFocus(); QTest::keyClick(Ok(F), Qt::Key_Enter, Qt::KeypadModifier); }, mrOk},
        {"Space on the focused OK", [&](TfAbout* F) { Ok(F)->setFocus(); QTest::keyClick(Ok(F), Qt::Key_Space); }, mrOk},
        {"Escape in the list", [](TfAbout* F) { F->vlAppInfo->Grid()->setFocus(); QTest::keyClick(F->vlAppInfo->Grid(), Qt::Key_Escape); }, mrCancel},
        {"Tab leaves the list, Return presses OK",
         [&](TfAbout* F) {
             QTableWidget* G = F->vlAppInfo->Grid();
             G->setFocus();
             QTest::keyClick(G, Qt::Key_Tab);
             // After one Tab the focus must already have left the grid.
             EXPECT_NE(QApplication::focusWidget(), G) << "Tab is trapped in the list";
             // On round the form, Tab comes to OK.
             for (int I = 0; I < 10 && QApplication::focusWidget() != Ok(F); ++I)
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         mrOk},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TQelVersionDialog D(nullptr);
        MainWindowSettings(D);
        TModalResult Result = mrNone;
        TQelVersionDialog::SetBeforeShowFunc([&](TfAbout* Form) {
            QTimer::singleShot(0, [&, Form] {
                // Activating the window and processing events gives the form focus, so the key
                // clicks reach its widgets.
                Form->Widget()->activateWindow();
                QCoreApplication::processEvents();
                C.Keys(Form);
                // ModalResult is read straight after the keys, before the form closes.
                Result = Form->ModalResult();
                // When the keys left the form open, OK is clicked so Execute still returns and the
                // next case runs; Result stays mrNone and the check fails.
                if (Result == mrNone)
                    Ok(Form)->click();
            });
        });
        D.Execute();
        EXPECT_EQ(Result, C.Expected);
    }
}

TEST_F(AboutForm, ShowsThePictureScaledToItsSquare)
{
    UseNoBlock();
    TQelVersionDialog D(nullptr);
    // The picture is loaded from bytes in memory, so the test needs no image file on disk.
    D.Picture()->LoadFromBytes(QStringLiteral("TGIFImage"),
                               QByteArray::fromHex("47494638396102000100f00100000000ffffff21f904000000"
                                                   "00002c0000000002000100000202440a003b"));
    Show(D, [](TfAbout* F) {
        const QImage I = F->Image->Picture();
        ASSERT_EQ(I.size(), QSize(2, 1));
        EXPECT_EQ(I.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(I.pixel(1, 0), qRgb(255, 255, 255));
        // The 2 x 1 picture is drawn into a 105 x 105 square, stretched to fill it rather than
        // keeping its shape.
        EXPECT_EQ(F->Image->DestRect(), QRect(0, 0, 105, 105));
        EXPECT_EQ(F->Bevel2->Shape(), TBevel::bsFrame);
    });
}

TEST_F(AboutForm, NoCellCanBeSelected)
{
    UseBlock({{"CompanyName", "Tarvex"}, {"FileVersion", "1.0.0.1"}});
    TQelVersionDialog D(nullptr);
    D.SetVersionInfo(TQelVersionDialog::viCompanyName | TQelVersionDialog::viFileVersion);
    Show(D, [](TfAbout* F) {
        QTableWidget* G = F->vlAppInfo->Grid();
        auto NothingSelected = [G] {
            EXPECT_TRUE(G->selectedItems().isEmpty());
            EXPECT_FALSE(G->currentIndex().isValid());
        };
        NothingSelected();
        // QTableWidget's item takes the row first, so this press lands on the second row's value
        // cell.
        const QPoint Cell = G->visualItemRect(G->item(1, 1)).center();
        QMouseEvent Press(QEvent::MouseButtonPress, Cell, G->viewport()->mapToGlobal(Cell),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The mouse press goes to the viewport, which is where the table handles clicks.
        QCoreApplication::sendEvent(G->viewport(), &Press);
        NothingSelected();
        // Moving keys, a press and a direct setCurrentCell must each leave no selected item and no
        // current index.
        for (int Key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_End}) {
            QKeyEvent K(QEvent::KeyPress, Key, Qt::NoModifier);
            QCoreApplication::sendEvent(G, &K);
            NothingSelected();
        }
        G->setCurrentCell(0, 1);
        NothingSelected();
    });
}

TEST_F(AboutForm, LinksOpenOnlyWebAndMailAddresses)
{
    UseNoBlock();
    struct TCase {
        const char* Link;
        const char* Mail;
        QStringList Expected;
    };
    const TCase Cases[] = {
        {"https://example.com/scriblon", "scriblon@example.com",
         {"https://example.com/scriblon", "mailto:scriblon@example.com"}},
        // No mail address: the mail line (showing its text) opens "mailto:" with nothing behind.
        {"http://example.com/", "", {"http://example.com/", "mailto:"}},
        // Other kinds of address are not handed to the desktop; the box stays open.
        {"ftp://example.com/", "a@example.com", {"mailto:a@example.com"}},
        {"file:///etc/passwd", "a@example.com", {"mailto:a@example.com"}},
        {"/usr/bin/xterm", "a@example.com", {"mailto:a@example.com"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Link);
        // The recorder belongs to the fixture and lasts across cases, so it is emptied before each
        // one.
        Urls.Opened.clear();
        TQelVersionDialog D(nullptr);
        D.SetLink(QString::fromLatin1(C.Link));
        D.SetMail(QString::fromLatin1(C.Mail));
        D.SetMailText(QStringLiteral("Write to us"));
        D.SetLinkVisible(true);
        Show(D, [](TfAbout* F) {
            ClickLabel(F->lLink);
            ClickLabel(F->lMail);
            // After both clicks the form is still modal and open; a refused address does not close
            // it.
            EXPECT_TRUE(F->Modal());
        });
        // Addresses of kinds other than http, https and mailto are missing from the list, so they
        // never reached the desktop.
        EXPECT_EQ(Urls.Opened, C.Expected);
    }
}

TEST_F(AboutForm, TheFormIsDestroyedWhenShowingFails)
{
    UseNoBlock();
    TQelVersionDialog D(nullptr);
    QPointer<TfAbout> Seen;
    TQelVersionDialog::SetBeforeShowFunc([&](TfAbout* Form) {
        Seen = Form;
        // Throwing from the hook fails the show before the modal loop starts.
        throw EInvalidOperation("cannot show");
    });
    EXPECT_THROW(D.Execute(), EInvalidOperation);
    // QPointer becomes null once the form is deleted, so this shows the form was destroyed even
    // though Execute threw.
    EXPECT_TRUE(Seen.isNull());
    EXPECT_EQ(D.ComponentCount(), 0);
    // The component works on afterwards.
    TQelVersionDialog::SetBeforeShowFunc({});
    // With no hook set, nothing would press OK, so the timer closes any visible top-level window
    // titled "About" to end this second Execute.
    QTimer::singleShot(0, [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible() && W->windowTitle() == QStringLiteral("About"))
                W->close();
    });
    D.Execute();
    EXPECT_EQ(D.ComponentCount(), 0);
}

#include "AboutFormTest.moc"
