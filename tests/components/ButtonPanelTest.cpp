// The dialog button panel on the offscreen platform: its defaults, the layout of its buttons in
// rows and columns, the naming of new buttons, copying a button, and reading one from a form
// description.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "FormReader.h"
#include "Forms.h"
#include "TypInfo.h"
#include "uTQelDlgButtonPanel.h"

namespace {

// A form holding one panel, so that the panel has a window and lays its buttons out.
struct TPanelForm {
    // Owns the form; the panel is given the form as owner and parent and is not held here on its
    // own.
    std::unique_ptr<TForm> Form;
    TQelDlgButtonPanel* Panel = nullptr;

    // Builds a 600 by 400 form and puts the panel on it with the given alignment and bounds. It
    // then adds ButtonCount buttons and gives each the requested size at the place the panel
    // chose.
    TPanelForm(int Width, int Height, TAlign Align, int ButtonCount, int ButtonWidth = 75,
               int ButtonHeight = 25)
    {
        // Called for every TPanelForm, so it runs once for each form the tests build.
        RegisterControlClasses();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 600, 400);
        Panel = new TQelDlgButtonPanel(Form.get());
        Panel->SetParent(Form.get());
        // With alBottom, alTop, alLeft or alRight the form stretches the panel along one side. The
        // layout test then resizes the form's client area to bring the panel back to the requested
        // size.
        Panel->SetAlign(Align);
        Panel->SetBounds(0, 0, Width, Height);
        for (int I = 0; I < ButtonCount; ++I) {
            TButton* B = Panel->Buttons()->Add()->Button();
            // Only the size changes: the left and top the panel gave the button are passed back
            // unchanged, and the panel's next layout places it again.
            B->SetBounds(B->Left(), B->Top(), ButtonWidth, ButtonHeight);
        }
    }

    // Collects each button's top-left corner in collection order, the form in which the layout
    // expectations are written.
    std::vector<QPoint> Places() const
    {
        std::vector<QPoint> P;
        for (int I = 0; I < Panel->Buttons()->Count(); ++I) {
            const TButton* B = Panel->Buttons()->Items(I)->Button();
            P.emplace_back(B->Left(), B->Top());
        }
        return P;
    }
};

} // namespace

TEST(ButtonPanel, NewPanelHasItsDefaults)
{
    // A panel with no owner and no form; the defaults below hold before any layout has run.
    TQelDlgButtonPanel Panel(nullptr);
    EXPECT_EQ(Panel.BtnAlign(), baRightBottom);
    EXPECT_EQ(Panel.BtnGap(), 10);
    EXPECT_EQ(Panel.BtnMargin(), 20);
    EXPECT_EQ(Panel.Align(), alNone);
    ASSERT_NE(Panel.Buttons(), nullptr);
    EXPECT_EQ(Panel.Buttons()->Count(), 0);
    EXPECT_EQ(Panel.Buttons()->GetOwner(), &Panel);
    // The published settings are reached by name, as form descriptions and the storage do.
    EXPECT_EQ(GetEnumName(FindPropInfo(&Panel, QStringLiteral("BtnAlign")),
                          GetOrdProp(&Panel, QStringLiteral("BtnAlign"))),
              QStringLiteral("baRightBottom"));
    // BtnGap is published as an integer and Buttons as an object, so form descriptions and the
    // storage reach them through the property system.
    EXPECT_EQ(FindPropInfo(&Panel, QStringLiteral("BtnGap")).Kind, tkInteger);
    EXPECT_EQ(FindPropInfo(&Panel, QStringLiteral("Buttons")).Kind, tkClass);
}

TEST(ButtonPanel, LaysButtonsOutAlongRowsAndColumns)
{
    // Each case gives the panel's size and alignment, how the buttons sit inside it, the number of
    // buttons (each 75 by 25) and the expected top-left corner of every button.
    struct TCase {
        const char* Name;
        int Width, Height;
        TAlign Align;
        TQelButtonAlign BtnAlign;
        int Buttons;
        std::vector<QPoint> Expected;
    };
    // With gap 10 and margin 20 each button takes 75 + 10 = 85 along a row. At the end of a 443
    // wide row the last button starts at 443 - 20 + 10 - 75 = 358, and at the start the first sits
    // at the margin, 20. Centred, one button starts at (443 - 85) / 2 + 10 = 189. Across a 41 high
    // row each sits at (41 - 25) / 2 = 8.
    const TCase Cases[] = {
        {"about box", 443, 41, alBottom, baRightBottom, 1, {{358, 8}}},
        {"one at the start", 443, 41, alBottom, baTopLeft, 1, {{20, 8}}},
        {"one centred", 443, 41, alBottom, baCenter, 1, {{189, 8}}},
        {"three at the end", 443, 41, alBottom, baRightBottom, 3, {{188, 8}, {273, 8}, {358, 8}}},
        {"three at the start", 443, 41, alBottom, baTopLeft, 3, {{20, 8}, {105, 8}, {190, 8}}},
        {"three centred", 443, 41, alBottom, baCenter, 3, {{104, 8}, {189, 8}, {274, 8}}},
        {"column at the top", 100, 400, alLeft, baTopLeft, 2, {{12, 20}, {12, 55}}},
        {"column at the bottom", 100, 400, alRight, baRightBottom, 2, {{12, 330}, {12, 365}}},
        {"column centred", 100, 400, alLeft, baCenter, 2, {{12, 175}, {12, 210}}},
        {"row too wide", 200, 41, alNone, baRightBottom, 3, {{-55, 8}, {30, 8}, {115, 8}}},
        {"row of a top panel", 443, 41, alTop, baTopLeft, 2, {{20, 8}, {105, 8}}},
    };
    // In columns 100 wide each button sits at (100 - 75) / 2 = 12 and steps down by 25 + 10 = 35.
    // In the 200 wide row three buttons need more room than there is, so the first starts at 115 -
    // 2 * 85 = -55, left of the panel.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPanelForm F(C.Width, C.Height, C.Align, C.Buttons);
        F.Panel->SetBtnAlign(C.BtnAlign);
        // An alTop or alBottom panel takes the form's client width, and an alLeft or alRight panel
        // takes its client height. The form is resized so the panel gets the case's size, and the
        // asserts below confirm it did.
        if (C.Align == alBottom || C.Align == alTop)
            F.Form->SetClientWidth(C.Width);
        if (C.Align == alLeft || C.Align == alRight)
            F.Form->SetClientHeight(C.Height);
        ASSERT_EQ(F.Panel->Width(), C.Width);
        ASSERT_EQ(F.Panel->Height(), C.Height);
        EXPECT_EQ(F.Places(), C.Expected);
    }
}

TEST(ButtonPanel, ButtonsKeepTheirSizesAndFollowResizes)
{
    // Buttons of 90 by 30 step by 100, so the second ends at 443 - 10 = 433 and starts at 343;
    // across the row (41 - 30) / 2 rounds down to 5.
    TPanelForm F(443, 41, alBottom, 2, 90, 30);
    F.Form->SetClientWidth(443);
    EXPECT_EQ(F.Places(), (std::vector<QPoint>{{243, 5}, {343, 5}}));
    EXPECT_EQ(F.Panel->Buttons()->Items(0)->Button()->Width(), 90);
    EXPECT_EQ(F.Panel->Buttons()->Items(0)->Button()->Height(), 30);
    // The form grows: the buttons move with the panel's right end.
    F.Form->SetClientWidth(543);
    EXPECT_EQ(F.Places(), (std::vector<QPoint>{{343, 5}, {443, 5}}));
}

TEST(ButtonPanel, SettersRequestALayoutOnlyForANewValue)
{
    TPanelForm F(443, 41, alBottom, 1);
    F.Form->SetClientWidth(443);
    // LayoutCount counts layouts; setting a value the panel already has must leave it unchanged.
    const int Before = F.Panel->LayoutCount();
    F.Panel->SetBtnGap(10);
    F.Panel->SetBtnMargin(20);
    F.Panel->SetBtnAlign(baRightBottom);
    EXPECT_EQ(F.Panel->LayoutCount(), Before);
    // A margin of 30 moves the end of the row by 10: 443 - 30 + 10 - 75 = 348.
    F.Panel->SetBtnMargin(30);
    EXPECT_EQ(F.Panel->LayoutCount(), Before + 1);
    EXPECT_EQ(F.Places(), (std::vector<QPoint>{{348, 8}}));
    // With no gap nothing is added back at the end: 443 - 30 - 75 = 338.
    F.Panel->SetBtnGap(0);
    EXPECT_EQ(F.Panel->LayoutCount(), Before + 2);
    EXPECT_EQ(F.Places(), (std::vector<QPoint>{{338, 8}}));
}

TEST(ButtonPanel, EveryPaintLaysTheButtonsOut)
{
    TPanelForm F(443, 41, alBottom, 1);
    F.Form->SetClientWidth(443);
    // The form is shown and pending events are processed, so the panel has a visible widget that
    // can be painted.
    F.Form->Show();
    QCoreApplication::processEvents();
    const int Before = F.Panel->LayoutCount();
    // repaint paints at once rather than scheduling a paint, so the count can be checked straight
    // after.
    F.Panel->Widget()->repaint();
    EXPECT_GT(F.Panel->LayoutCount(), Before);
    EXPECT_EQ(F.Places(), (std::vector<QPoint>{{358, 8}}));
}

TEST(ButtonPanel, HiddenButtonsTakeNoRoom)
{
    TPanelForm F(443, 41, alBottom, 3);
    F.Form->SetClientWidth(443);
    TButton* Middle = F.Panel->Buttons()->Items(1)->Button();
    Middle->Hide();
    // The hidden button is moved far away so the check can tell that layout leaves it where it was
    // put.
    Middle->SetLeft(-500);
    // The two visible buttons close up at the end; the hidden one stays where it was put.
    EXPECT_EQ(F.Places(), (std::vector<QPoint>{{273, 8}, {-500, 8}, {358, 8}}));
    // Shown again, it takes back its slot in the middle and pushes the first button left by 85.
    Middle->Show();
    EXPECT_EQ(F.Places(), (std::vector<QPoint>{{188, 8}, {273, 8}, {358, 8}}));
}

TEST(ButtonPanel, NewButtonsAreNamedAndCaptionedInTurn)
{
    TQelDlgButtonPanel Panel(nullptr);
    for (int I = 0; I < 3; ++I)
        Panel.Buttons()->Add();
    for (int I = 0; I < 3; ++I) {
        const TButton* B = Panel.Buttons()->Items(I)->Button();
        // Numbers start at 1 and follow the order of Add; the caption gets the same text as the
        // name.
        const QString Expected = QStringLiteral("DlgButton%1").arg(I + 1);
        EXPECT_EQ(B->Name(), Expected);
        EXPECT_EQ(B->Caption(), Expected);
        EXPECT_EQ(B->Owner(), &Panel);
        EXPECT_EQ(B->Parent(), &Panel);
        EXPECT_TRUE(B->ComponentStyle().testFlag(csSubComponent));
    }
}

TEST(ButtonPanel, NamingStepsOverTakenNamesAfterDeletionsAndClashes)
{
    // Prepare brings a fresh panel into some state; Expected is the name the next Add must give.
    struct TCase {
        const char* Name;
        std::function<void(TQelDlgButtonPanel&)> Prepare;
        QString Expected;
    };
    const TCase Cases[] = {
        // Names in ascending order are stepped over in one pass.
        {"after the first was deleted",
         [](TQelDlgButtonPanel& P) {
             for (int I = 0; I < 3; ++I)
                 P.Buttons()->Add();
             // DlgButton2 and DlgButton3 are left, so the lowest free number is 1.
             P.Buttons()->Delete(0);
         },
         QStringLiteral("DlgButton1")},
        {"after the middle was deleted",
         [](TQelDlgButtonPanel& P) {
             for (int I = 0; I < 3; ++I)
                 P.Buttons()->Add();
             // DlgButton1 and DlgButton3 are left, so 2 is free.
             P.Buttons()->Delete(1);
         },
         QStringLiteral("DlgButton2")},
        // Out of order, the pass misses a name; the clash then moves on to the next number.
        {"names in falling order",
         [](TQelDlgButtonPanel& P) {
             // The first item is renamed DlgButton2 before the second is added and renamed
             // DlgButton1, which leaves the two names in falling order.
             P.Buttons()->Add()->Button()->SetName(QStringLiteral("DlgButton2"));
             P.Buttons()->Add()->Button()->SetName(QStringLiteral("DlgButton1"));
         },
         QStringLiteral("DlgButton3")},
        // Another component of the panel holds the name, in other letter case.
        {"a clash with another component",
         [](TQelDlgButtonPanel& P) {
             (new TLabel(&P))->SetName(QStringLiteral("dlgbutton1"));
         },
         QStringLiteral("DlgButton2")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh panel for each case, so names left by one case cannot affect the next.
        TQelDlgButtonPanel Panel(nullptr);
        C.Prepare(Panel);
        EXPECT_EQ(Panel.Buttons()->Add()->Button()->Name(), C.Expected);
    }
}

TEST(ButtonPanel, DeletingAnItemFreesItsButton)
{
    TPanelForm F(443, 41, alBottom, 2);
    // QPointer turns null once the button object is destroyed, which shows that deleting the item
    // freed the button rather than only detaching it.
    QPointer<TButton> First = F.Panel->Buttons()->Items(0)->Button();
    F.Panel->Buttons()->Delete(0);
    EXPECT_TRUE(First.isNull());
    // The one remaining button is the panel's only child control and its only owned component.
    EXPECT_EQ(F.Panel->ControlCount(), 1);
    EXPECT_EQ(F.Panel->ComponentCount(), 1);
}

namespace {
// Handlers for the copy.
class THandlers : public QObject {
    Q_OBJECT
public:
    int Clicks = 0;
    // Q_INVOKABLE lets TNotifyEvent::Bind find the method by its name; each call counts one click.
    Q_INVOKABLE void ButtonClick(TObject*) { ++Clicks; }
};
} // namespace

TEST(ButtonPanel, CopyFromTakesTheSourceButtonsSettings)
{
    TQelDlgButtonPanel Source(nullptr), Dest(nullptr);
    TButton* S = Source.Buttons()->Add()->Button();
    S->SetName(QStringLiteral("bCancel"));
    S->SetCaption(QStringLiteral("Cancel"));
    S->SetBounds(12, 7, 90, 30);
    S->SetModalResult(mrCancel);
    S->SetCancel(true);
    S->SetHint(QStringLiteral("Leave"));
    S->SetShowHint(true);
    S->SetTag(42);
    S->SetEnabled(false);
    S->Font()->SetStyle(TFont::fsBold);
    THandlers H;
    // Both events are bound to the same handler, so an empty OnResize on the copy shows that
    // CopyFrom left it out, not that the source lacked it.
    S->SetOnClick(TNotifyEvent::Bind(&H, "ButtonClick"));
    S->SetOnResize(TNotifyEvent::Bind(&H, "ButtonClick"));

    TQelDlgButton* Item = Dest.Buttons()->Add();
    // The item already has its own generated name; it then takes the source item's settings.
    Item->CopyFrom(Source.Buttons()->Items(0));
    const TButton* D = Item->Button();
    EXPECT_EQ(D->Name(), QStringLiteral("bCancel"));
    EXPECT_EQ(D->Caption(), QStringLiteral("Cancel"));
    EXPECT_EQ(D->BoundsRect(), QRect(12, 7, 90, 30));
    EXPECT_EQ(D->ModalResult(), mrCancel);
    EXPECT_TRUE(D->Cancel());
    EXPECT_EQ(D->Hint(), QStringLiteral("Leave"));
    EXPECT_TRUE(D->ShowHint());
    EXPECT_EQ(D->Tag(), 42);
    EXPECT_FALSE(D->Enabled());
    EXPECT_EQ(D->Font()->Style(), TFont::TFontStyles(TFont::fsBold));
    EXPECT_EQ(D->OnClick().Method().Name, QByteArray("ButtonClick"));
    // Calling the copied event reaches H, so the bound object was copied as well as the method
    // name.
    D->OnClick()(nullptr);
    EXPECT_EQ(H.Clicks, 1);
    // Handlers outside the copied list stay as they were.
    EXPECT_FALSE(D->OnResize().Assigned());
    // The copy is the destination's own: the source's button is untouched and separate.
    EXPECT_NE(D, S);
    EXPECT_EQ(D->Owner(), &Dest);
}

TEST(ButtonPanel, CopyFromStopsAtANameClashAndIgnoresOtherSources)
{
    TQelDlgButtonPanel Source(nullptr), Dest(nullptr);
    TButton* S = Source.Buttons()->Add()->Button();
    S->SetCaption(QStringLiteral("OK"));
    S->SetModalResult(mrOk);
    // A width of 99 differs from the default 75, so the check below can see whether the width was
    // copied.
    S->SetWidth(99);
    (new TLabel(&Dest))->SetName(QStringLiteral("DlgButton1"));
    // The label holds DlgButton1 on the destination, so the new item is named DlgButton2 and the
    // source's name will clash.
    TQelDlgButton* Item = Dest.Buttons()->Add();
    ASSERT_EQ(Item->Button()->Name(), QStringLiteral("DlgButton2"));
    // The source's name DlgButton1 is taken on the destination panel.
    EXPECT_THROW(Item->CopyFrom(Source.Buttons()->Items(0)), EComponentError);
    // Caption and modal result had already been copied when the clash stopped the copy.
    EXPECT_EQ(Item->Button()->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(Item->Button()->ModalResult(), mrOk);
    EXPECT_EQ(Item->Button()->Width(), 75) << "settings after the name are not copied";

    TFont Font;
    // A font and nullptr are not button items: CopyFrom does nothing with them, and the name
    // stays.
    Item->CopyFrom(&Font);
    Item->CopyFrom(nullptr);
    EXPECT_EQ(Item->Button()->Name(), QStringLiteral("DlgButton2"));
}

TEST(ButtonPanel, AssigningACollectionCopiesItsItems)
{
    TQelDlgButtonPanel Source(nullptr), Dest(nullptr);
    Source.Buttons()->Add()->Button()->SetCaption(QStringLiteral("Yes"));
    Source.Buttons()->Add()->Button()->SetCaption(QStringLiteral("No"));
    // SetButtons copies the items into the panel's own collection; the collection pointer stays
    // the same.
    TQelDlgButtons* Own = Dest.Buttons();
    Dest.SetButtons(Source.Buttons());
    EXPECT_EQ(Dest.Buttons(), Own);
    ASSERT_EQ(Dest.Buttons()->Count(), 2);
    EXPECT_EQ(Dest.Buttons()->Items(1)->Button()->Caption(), QStringLiteral("No"));
    // The copied buttons belong to Dest, not to Source.
    EXPECT_EQ(Dest.Buttons()->Items(1)->Button()->Owner(), &Dest);
}

TEST(ButtonPanel, FormDescriptionStoresButtonsAsButtonSettings)
{
    RegisterControlClasses();
    // Both sets of classes are registered before the description below is read.
    RegisterButtonPanelClasses();
    TForm Form(nullptr);
    // Button settings appear as Button.X entries under each item; the button's name is not in the
    // text and is generated when the item is made.
    ReadFormText(&Form, QStringLiteral(R"(object fDialog: TForm
  ClientWidth = 443
  ClientHeight = 250
  object QelDlgButtonPanel: TQelDlgButtonPanel
    Left = 0
    Top = 209
    Width = 443
    Height = 41
    Align = alBottom
    BtnAlign = baRightBottom
    BtnGap = 10
    BtnMargin = 20
    Buttons = <
      item
        Button.Left = 358
        Button.Top = 8
        Button.Width = 75
        Button.Height = 25
        Button.Caption = 'OK'
        Button.ModalResult = 1
        Button.TabOrder = 0
      end>
  end
end
)"));
    auto* Panel = qobject_cast<TQelDlgButtonPanel*>(Form.FindComponent(QStringLiteral("QelDlgButtonPanel")));
    ASSERT_NE(Panel, nullptr);
    ASSERT_EQ(Panel->Buttons()->Count(), 1);
    const TButton* B = Panel->Buttons()->Items(0)->Button();
    EXPECT_EQ(B->Name(), QStringLiteral("DlgButton1"));
    EXPECT_EQ(B->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(B->ModalResult(), mrOk);
    EXPECT_EQ(B->BoundsRect(), QRect(358, 8, 75, 25));
    // Once reading is done the button is no longer marked as loading.
    EXPECT_FALSE(B->ComponentState().testFlag(csLoading));
    // The OK button ends the dialog.
    QTimer::singleShot(0, [&] { const_cast<TButton*>(B)->Button()->click(); });
    // The zero timer queues the click so that it runs inside the modal loop; the cast drops const
    // from B. ShowModal then returns the clicked button's modal result, mrOk from ModalResult = 1.
    EXPECT_EQ(Form.ShowModal(), mrOk);
}

#include "ButtonPanelTest.moc"
