// Controls and forms on the offscreen platform: layout by Align and Anchors, held-off alignment,
// the dispatch point and failed handlers, modal forms, dropped files, memo lines and Tab, flat
// bevels, the action bar's overflow and the open dialog's filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "ActnMan.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "ShellApi.h"
#include "StdCtrls.h"

namespace {
// A form built in code that counts its layouts and keeps the files dropped on it.
class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* AOwner = nullptr) : TForm(AOwner)
    {
        SetBounds(0, 0, 200, 100);
    }
    void AlignControls(QRect& Rect) override
    {
        ++Layouts;
        LastRect = Rect;
        TForm::AlignControls(Rect);
    }
    void WMDropFiles(TWMDropFiles& Message) override
    {
        for (int I = 0; I < DragQueryFileCount(Message.Drop); ++I)
            Dropped << DragQueryFile(Message.Drop, I);
        TForm::WMDropFiles(Message);
    }
    void Done() { AfterConstruction(); }
    int Layouts = 0;
    QRect LastRect;
    QStringList Dropped;
};

TPanel* Child(TWinControl* Parent, QRect Bounds, TAlign Align)
{
    auto* P = new TPanel(Parent);
    P->SetParent(Parent);
    P->SetBounds(Bounds.x(), Bounds.y(), Bounds.width(), Bounds.height());
    P->SetAlign(Align);
    return P;
}
} // namespace

TEST(Controls, AlignedChildrenTakeTheirEdgesInOrder)
{
    TTestForm Form;
    Form.DisableAlign();
    // Created out of order on purpose: position decides within one alignment.
    TPanel* Top2 = Child(&Form, {0, 30, 10, 5}, alTop);
    TPanel* Top1 = Child(&Form, {0, 0, 10, 10}, alTop);
    TPanel* Bottom = Child(&Form, {0, 90, 10, 15}, alBottom);
    TPanel* Right = Child(&Form, {150, 0, 40, 10}, alRight);
    TPanel* Left2 = Child(&Form, {50, 0, 20, 10}, alLeft);
    TPanel* Left1 = Child(&Form, {0, 0, 30, 10}, alLeft);
    TPanel* Client = Child(&Form, {0, 0, 1, 1}, alClient);
    Form.EnableAlign();

    struct TCase {
        TControl* Control;
        QRect Expected;
    };
    for (const TCase& C : {TCase{Top1, {0, 0, 200, 10}}, TCase{Top2, {0, 10, 200, 5}},
                           TCase{Bottom, {0, 85, 200, 15}}, TCase{Left1, {0, 15, 30, 70}},
                           TCase{Left2, {30, 15, 20, 70}}, TCase{Right, {160, 15, 40, 70}},
                           TCase{Client, {50, 15, 110, 70}}}) {
        SCOPED_TRACE(C.Control->BoundsRect().x());
        EXPECT_EQ(C.Control->BoundsRect(), C.Expected);
        EXPECT_EQ(C.Control->Widget()->geometry(), C.Expected);
    }
    // A hidden control gives its room to the others.
    Left2->Hide();
    EXPECT_EQ(Client->BoundsRect(), QRect(30, 15, 130, 70));
}

TEST(Controls, AnchorsKeepDistancesToTheParentsEdges)
{
    TTestForm Form;
    TPanel* Pane = Child(&Form, {0, 0, 100, 50}, alNone);
    Pane->SetBevelOuter(TPanel::bvNone);
    auto Place = [&](QRect R, TAnchors A) {
        auto* E = new TEdit(&Form);
        E->SetParent(Pane);
        E->SetBounds(R.x(), R.y(), R.width(), R.height());
        E->SetAnchors(A);
        return E;
    };
    TEdit* Fixed = Place({10, 10, 20, 10}, akLeft | akTop);
    TEdit* Stretch = Place({10, 10, 60, 10}, akLeft | akTop | akRight);
    TEdit* Moves = Place({80, 10, 10, 10}, akTop | akRight);
    TEdit* Corner = Place({80, 35, 10, 10}, akRight | akBottom);
    TEdit* Tall = Place({0, 20, 10, 20}, akLeft | akTop | akBottom);
    Pane->SetBounds(0, 0, 150, 80);
    EXPECT_EQ(Fixed->BoundsRect(), QRect(10, 10, 20, 10));
    EXPECT_EQ(Stretch->BoundsRect(), QRect(10, 10, 110, 10));
    EXPECT_EQ(Moves->BoundsRect(), QRect(130, 10, 10, 10));
    EXPECT_EQ(Corner->BoundsRect(), QRect(130, 65, 10, 10));
    EXPECT_EQ(Tall->BoundsRect(), QRect(0, 20, 10, 50));
    // An edge-aligned control anchored to the opposite edge grows with its parent too.
    TPanel* Memo = Child(Pane, {0, 40, 150, 40}, alBottom);
    Memo->SetAnchors(akLeft | akTop | akRight | akBottom);
    Pane->SetHeight(100);
    EXPECT_EQ(Memo->BoundsRect(), QRect(0, 40, 150, 60));
}

TEST(Controls, AlignmentWaitsForAWindowAndForEnableAlign)
{
    // Without a window nothing is laid out.
    TPanel Loose(nullptr);
    TPanel* Inside = Child(&Loose, {5, 5, 10, 10}, alClient);
    EXPECT_EQ(Inside->BoundsRect(), QRect(5, 5, 10, 10));

    TTestForm Form;
    Child(&Form, {0, 0, 10, 10}, alTop);
    Form.DisableAlign();
    const int Before = Form.Layouts;
    Form.SetBounds(0, 0, 300, 120);
    Child(&Form, {0, 0, 10, 10}, alClient);
    EXPECT_EQ(Form.Layouts, Before);
    Form.EnableAlign();
    EXPECT_EQ(Form.Layouts, Before + 1);
    EXPECT_EQ(Form.LastRect, QRect(0, 0, 300, 120));
}

TEST(Forms, HandlerFailuresStopAtTheDispatchPoint)
{
    QStringList Errors;
    Application()->OnException = [&](TObject*, const std::exception& E) {
        Errors << QString::fromUtf8(E.what());
    };
    TTestForm Form;
    auto* Button = new TButton(&Form);
    Button->SetParent(&Form);
    Button->SetOnClick([](TObject*) { throw EInvalidGraphic("Bitmap image is not valid"); });
    Button->Button()->click();
    Button->SetOnClick([](TObject*) { throw std::runtime_error("plain"); });
    Button->Button()->click();
    Form.SetOnCreate([](TObject*) { throw Exception("in create"); });
    Form.Done();
    Application()->OnException = nullptr;
    EXPECT_EQ(Errors, QStringList({QStringLiteral("Bitmap image is not valid"),
                                   QStringLiteral("plain"), QStringLiteral("in create")}));
}

TEST(Forms, TheTitleNamesTheProgramWithoutJoiningEveryWindowsCaption)
{
    // Qt appends an application display name to the title of every window; the title must set
    // the program's name only, so that a window titled "About" is titled "About".
    const QString Saved = Application()->Title();
    Application()->SetTitle(QStringLiteral("tvx Scriblon"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("tvx Scriblon"));
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe")) << "a display name was set";
    Application()->SetTitle(Saved);
}

TEST(Forms, ASizeableWindowTellsTheWindowManagerItsConstraints)
{
    TForm Form(nullptr);
    Form.SetBounds(0, 0, 400, 300);
    Form.Constraints()->SetMinWidth(325);
    Form.Constraints()->SetMinHeight(236);
    EXPECT_EQ(Form.Widget()->minimumSize(), QSize(325, 236));
    EXPECT_EQ(Form.Widget()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    Form.Constraints()->SetMaxWidth(800);
    EXPECT_EQ(Form.Widget()->maximumSize(), QSize(800, QWIDGETSIZE_MAX));
    Form.SetBorderStyle(TForm::bsDialog);
    EXPECT_EQ(Form.Widget()->minimumSize(), QSize(400, 300));
    EXPECT_EQ(Form.Widget()->maximumSize(), QSize(400, 300));
    Form.SetBounds(0, 0, 500, 350);
    EXPECT_EQ(Form.Widget()->size(), QSize(500, 350));
    EXPECT_EQ(Form.Widget()->maximumSize(), QSize(500, 350));
}

TEST(Forms, ButtonWithModalResultEndsShowModal)
{
    TTestForm Form;
    auto* Ok = new TButton(&Form);
    Ok->SetParent(&Form);
    Ok->SetModalResult(mrOk);
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(Form.Modal());
        Ok->Button()->click();
    });
    EXPECT_EQ(Form.ShowModal(), mrOk);
    EXPECT_FALSE(Form.Widget()->isVisible());
    QTimer::singleShot(0, [&] { Form.Widget()->close(); });
    EXPECT_EQ(Form.ShowModal(), mrCancel);
}

TEST(Forms, FilesDroppedOnAControlReachTheFormInOrder)
{
    TTestForm Form;
    auto* Memo = new TMemo(&Form);
    Memo->SetParent(&Form);
    Memo->SetBounds(0, 0, 100, 50);
    // Qt hands drops only to widgets on screen.
    Form.Show();
    auto Drop = [&](QWidget* Target) {
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.bmp")),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))});
        // A drop goes where the drag was let in.
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Enter);
        QDropEvent Event(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Target, &Event);
    };
    auto* Picture = new TImage(&Form);
    Picture->SetParent(&Form);
    Picture->SetBounds(0, 60, 100, 30);
    Drop(Picture->Widget());
    EXPECT_TRUE(Form.Dropped.isEmpty()); // not yet accepting
    EXPECT_TRUE(Memo->Text().isEmpty());
    DragAcceptFiles(&Form, true);
    Drop(Picture->Widget());
    EXPECT_EQ(Form.Dropped, QStringList({QStringLiteral("/tmp/b.bmp"), QStringLiteral("/tmp/a.jpg")}));
    EXPECT_TRUE(Memo->Text().isEmpty());
    // Dropped on the text area, the files still go to the form, not into the text.
    Form.Dropped.clear();
    Drop(Memo->Editor()->viewport());
    EXPECT_EQ(Form.Dropped.size(), 2);
    EXPECT_TRUE(Memo->Text().isEmpty());
}

TEST(StdCtrls, MemoLinesEndWithLineBreaks)
{
    TMemo Memo(nullptr);
    EXPECT_EQ(Memo.Lines()->Count(), 0);
    Memo.Lines()->Add(QString());
    Memo.Lines()->Add(QString());
    EXPECT_EQ(Memo.Lines()->Count(), 2);
    EXPECT_EQ(Memo.Text(), QStringLiteral("\r\n\r\n"));
    Memo.SetText(QStringLiteral("a\r\nb"));
    EXPECT_EQ(Memo.Lines()->Count(), 2);
    Memo.Lines()->Delete(0);
    EXPECT_EQ(Memo.Text(), QStringLiteral("b\r\n"));
    Memo.Clear();
    EXPECT_EQ(Memo.Lines()->Count(), 0);
}

TEST(Dialogs, OpenPictureFilterBecomesQtNameFilters)
{
    TOpenPictureDialog Dialog(nullptr);
    const QStringList Filters = FilterToNameFilters(Dialog.Filter());
    ASSERT_EQ(Filters.size(), 9);
    EXPECT_EQ(Filters[0], QStringLiteral("All (*.png *.jpg *.jpeg *.gif *.bmp *.ico *.emf *.wmf)"));
    EXPECT_EQ(Filters[1], QStringLiteral("PNG Image (*.png)"));
    EXPECT_EQ(Filters[2], QStringLiteral("JPEG Image File (*.jpg)"));
    EXPECT_EQ(Filters[8], QStringLiteral("Metafiles (*.wmf)"));
    EXPECT_EQ(Dialog.FilterIndex(), 1);
}

namespace {
// An edit whose own handler fails on every key.
class TFailingEdit : public TEdit {
public:
    using TEdit::TEdit;

protected:
    bool WidgetEvent(QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress)
            throw Exception("key handler failed");
        return TEdit::WidgetEvent(Event);
    }
};

// A form whose handling of dropped files fails.
class TFailingDropForm : public TTestForm {
public:
    void WMDropFiles(TWMDropFiles& Message) override
    {
        DragFinish(Message.Drop);
        throw Exception("drop failed");
    }
};
} // namespace

// A handler that raised is reported once, and Qt's own handling of the event does not run after
// it: no dropped addresses in the text, no typed key. A resize still reaches the widget, which
// has to follow its new size whatever its handler did.
TEST(Forms, AFailedHandlerEndsItsEvent)
{
    QStringList Errors;
    Application()->OnException = [&](TObject*, const std::exception& E) {
        Errors << QString::fromUtf8(E.what());
    };
    struct TRestore {
        ~TRestore() { Application()->OnException = nullptr; }
    } Restore;

    TFailingDropForm Form;
    auto* Memo = new TMemo(&Form);
    Memo->SetParent(&Form);
    Memo->SetBounds(0, 0, 100, 50);
    auto* Edit = new TFailingEdit(&Form);
    Edit->SetParent(&Form);
    Edit->SetBounds(0, 60, 100, 20);
    DragAcceptFiles(&Form, true);
    Form.Show();

    // Files dropped on the memo's text area, with the form's drop handler failing.
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.bmp")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
    QWidget* Area = Memo->Editor()->viewport();
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Area, &Enter);
    QDropEvent Dropped(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Area, &Dropped);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("drop failed")});
    EXPECT_TRUE(Memo->Text().isEmpty()) << Memo->Text().toStdString();

    // A key whose handler failed is not typed.
    Errors.clear();
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(Edit->Widget(), &Key);
    EXPECT_EQ(Errors, QStringList{QStringLiteral("key handler failed")});
    EXPECT_TRUE(Edit->Text().isEmpty());

    // A failed resize handler: reported, and the memo's text area still follows the new size.
    Errors.clear();
    Memo->SetOnResize([](TObject*) { throw Exception("resize failed"); });
    Memo->Widget()->resize(180, 50);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Errors.isEmpty());
    EXPECT_GT(Area->width(), 150);
}

TEST(StdCtrls, MemoTabMovesFocusUnlessItWantsTabs)
{
    TTestForm Form;
    auto* Memo = new TMemo(&Form);
    Memo->SetParent(&Form);
    Memo->SetBounds(0, 0, 100, 50);
    auto* Edit = new TEdit(&Form);
    Edit->SetParent(&Form);
    Edit->SetBounds(0, 60, 100, 20);
    EXPECT_FALSE(Memo->WantTabs());
    Form.Show();
    Form.Widget()->activateWindow();
    QCoreApplication::processEvents();

    struct TCase {
        bool WantTabs;
        QString Text;     // what the memo holds after Tab
        bool FocusMoved;  // whether the edit has the focus after Tab
    };
    for (const TCase& C :
         {TCase{false, QString(), true}, TCase{true, QStringLiteral("\t\r\n"), false}}) {
        SCOPED_TRACE(C.WantTabs);
        Memo->Clear();
        Memo->SetWantTabs(C.WantTabs);
        Memo->SetFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Memo->Focused());
        QKeyEvent Tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        QCoreApplication::sendEvent(QApplication::focusWidget(), &Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(Memo->Text(), C.Text);
        EXPECT_EQ(Edit->Focused(), C.FocusMoved);
        EXPECT_EQ(Memo->Focused(), !C.FocusMoved);
    }
}

// The flat bevel is a one-pixel ring in the bevel colour round the control; inside it, and
// without a bevel, the control shows its own background.
TEST(StdCtrls, FlatBevelIsAOnePixelLineInTheBevelColour)
{
    TTestForm Form;
    Form.SetBounds(0, 0, 300, 200);
    auto* Edit = new TEdit(&Form);
    Edit->SetParent(&Form);
    Edit->SetBounds(10, 10, 120, 21);
    Edit->SetBorderStyle(TEdit::bsNone);
    auto* Memo = new TMemo(&Form);
    Memo->SetParent(&Form);
    Memo->SetBounds(10, 50, 120, 80);
    Memo->SetBorderStyle(TEdit::bsNone);
    EXPECT_EQ(Edit->BevelKind(), bkNone);
    Form.Show();
    QCoreApplication::processEvents();

    for (TWinControl* C : {static_cast<TWinControl*>(Edit), static_cast<TWinControl*>(Memo)}) {
        SCOPED_TRACE(C->metaObject()->className());
        for (TBevelKind Kind : {bkNone, bkFlat}) {
            SCOPED_TRACE(static_cast<int>(Kind));
            C->SetBevelKind(Kind);
            const QImage Shot = C->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor Line = C->BevelColor();
            const int W = Shot.width(), H = Shot.height();
            int OnLine = 0, Ring = 0;
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X)
                    if (X == 0 || Y == 0 || X == W - 1 || Y == H - 1) {
                        ++Ring;
                        OnLine += Shot.pixel(X, Y) == Line.rgb();
                    }
            if (Kind == bkFlat)
                EXPECT_EQ(OnLine, Ring);
            else
                EXPECT_EQ(OnLine, 0);
            // One pixel in, the control's own background.
            EXPECT_NE(Shot.pixel(1, H / 2), Line.rgb());
            EXPECT_NE(Shot.pixel(W / 2, 1), Line.rgb());
        }
    }
}

// Items of an action bar that do not fit go to its overflow menu; an action hidden is in neither
// place, a disabled one is disabled in both.
TEST(ActnMan, ActionBarCaptionsTakeTheMapsColoursUnderADarkScheme)
{
    // The bar's background is the map's fixed light colour; a dark desktop's white text on it
    // could not be read.
    const QPalette Saved = QApplication::palette();
    QPalette Dark = Saved;
    for (const QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        Dark.setColor(Role, Qt::white);
    for (const QPalette::ColorRole Role : {QPalette::Window, QPalette::Base, QPalette::Button})
        Dark.setColor(Role, QColor(40, 40, 40));
    QApplication::setPalette(Dark);
    {
        TTestForm Form;
        Form.SetBounds(0, 0, 400, 100);
        auto* Manager = new TActionManager(&Form);
        auto* Bar = new TActionToolBar(&Form);
        Bar->SetParent(&Form);
        Bar->ColorMap()->SetUnusedColor(14410210);
        auto* A = new TAction(&Form);
        A->SetCaption(QStringLiteral("&Info"));
        A->SetActionList(Manager);
        TActionBarItem* Item = Manager->ActionBars()->Add();
        Item->Items()->Add()->SetAction(A);
        Item->SetActionBar(Bar);
        Form.Show();
        ASSERT_GT(Bar->ButtonCount(), 0);
        QToolButton* B = Bar->Buttons(0);
        EXPECT_EQ(B->palette().color(QPalette::ButtonText), QColor(Qt::black));
        EXPECT_EQ(B->palette().color(QPalette::Button), ColorToQColor(14410210));
        EXPECT_EQ(Bar->Widget()->palette().color(QPalette::WindowText), QColor(Qt::black));
        Bar->ColorMap()->SetFontColor(0x0000FF); // red, as colours are written
        EXPECT_EQ(B->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    }
    QApplication::setPalette(Saved);
}

// A desktop theme may give text boxes and buttons palettes of their own (a dark one often does);
// system colours are the colours those widgets draw with, so text set in clWindowText on clWindow
// reads as the desktop's own text boxes do.
TEST(SystemColors, ComeFromThePalettesTheWidgetsDrawWith)
{
    const QPalette SavedApp = QApplication::palette();
    QPalette Window = SavedApp, TextBox = SavedApp, Button = SavedApp;
    Window.setColor(QPalette::Window, QColor(30, 30, 30));
    TextBox.setColor(QPalette::Base, QColor(20, 20, 40));
    TextBox.setColor(QPalette::Text, QColor(230, 230, 200));
    TextBox.setColor(QPalette::Highlight, QColor(0, 90, 160));
    TextBox.setColor(QPalette::HighlightedText, QColor(250, 250, 250));
    Button.setColor(QPalette::Button, QColor(60, 60, 70));
    Button.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    QApplication::setPalette(Window);
    QApplication::setPalette(TextBox, "QPlainTextEdit");
    QApplication::setPalette(Button, "QPushButton");
    {
        QPlainTextEdit Edit;
        QPushButton Push;
        // A widget takes its kind's palette when it is polished, as before it is first shown.
        Edit.ensurePolished();
        Push.ensurePolished();
        const struct {
            TColor Color;
            QColor Drawn;
        } Cases[] = {
            {clWindow, Edit.palette().color(QPalette::Base)},
            {clWindowText, Edit.palette().color(QPalette::Text)},
            {clHighlight, Edit.palette().color(QPalette::Highlight)},
            {clHighlightText, Edit.palette().color(QPalette::HighlightedText)},
            {clBtnFace, Push.palette().color(QPalette::Button)},
            {clBtnText, Push.palette().color(QPalette::ButtonText)},
        };
        for (const auto& C : Cases)
            EXPECT_EQ(ColorToQColor(C.Color), C.Drawn) << std::hex << C.Color;
        EXPECT_EQ(ColorToQColor(clWindowText), QColor(230, 230, 200));
        EXPECT_EQ(ColorToQColor(clBtnFace), QColor(60, 60, 70));
        // Colours that are not system colours stay what they are.
        EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
    }
    QApplication::setPalette(SavedApp);
    QApplication::setPalette(SavedApp, "QPlainTextEdit");
    QApplication::setPalette(SavedApp, "QPushButton");
}

TEST(ActnMan, ActionBarOverflowFollowsTheActions)
{
    TTestForm Form;
    Form.SetBounds(0, 0, 600, 100);
    auto* Manager = new TActionManager(&Form);
    auto* Bar = new TActionToolBar(&Form);
    Bar->SetParent(&Form);
    QStringList Captions;
    std::vector<TAction*> Actions;
    TActionBarItem* Item = Manager->ActionBars()->Add();
    for (const char* Caption : {"&First command", "&Second command", "T&hird command"}) {
        auto* A = new TAction(&Form);
        A->SetCaption(QString::fromLatin1(Caption));
        A->SetActionList(Manager);
        Actions.push_back(A);
        TActionClientItem* C = Item->Items()->Add();
        C->SetAction(A);
        Captions << A->Caption();
    }
    Item->SetActionBar(Bar);
    Form.Show();

    auto Where = [&](QStringList& OnBar, QStringList& InMenu) {
        OnBar.clear();
        InMenu.clear();
        for (int I = 0; I < Bar->ButtonCount(); ++I)
            if (QToolButton* B = Bar->Buttons(I); B != nullptr && B->isVisibleTo(Bar->Widget()))
                OnBar << B->text();
        for (QAction* A : Bar->OverflowMenu()->actions())
            if (A->isVisible())
                InMenu << A->text();
    };
    QStringList OnBar, InMenu;
    Where(OnBar, InMenu);
    EXPECT_EQ(OnBar, Captions);
    EXPECT_TRUE(InMenu.isEmpty());
    EXPECT_FALSE(Bar->OverflowButton()->isVisibleTo(Bar->Widget()));
    const int Height = Bar->Height();

    Form.SetBounds(0, 0, Bar->Buttons(0)->sizeHint().width() + 40, 100);
    Where(OnBar, InMenu);
    EXPECT_EQ(OnBar, Captions.mid(0, 1));
    EXPECT_EQ(InMenu, Captions.mid(1));
    EXPECT_TRUE(Bar->OverflowButton()->isVisibleTo(Bar->Widget()));
    EXPECT_EQ(Bar->Height(), Height);

    Actions[1]->SetVisible(false);
    Actions[2]->SetEnabled(false);
    Where(OnBar, InMenu);
    EXPECT_EQ(InMenu, Captions.mid(2));
    for (QAction* A : Bar->OverflowMenu()->actions()) {
        if (A->text() == Captions[2]) {
            EXPECT_FALSE(A->isEnabled());
        }
    }
    // Running an entry runs its action.
    int Runs = 0;
    Actions[0]->SetOnExecute([&](TObject*) { ++Runs; });
    Form.SetBounds(0, 0, 40, 100);
    Where(OnBar, InMenu);
    EXPECT_TRUE(OnBar.isEmpty());
    ASSERT_EQ(InMenu.size(), 2);
    Bar->OverflowMenu()->actions().constFirst()->trigger();
    EXPECT_EQ(Runs, 1);
}
