/*
 * Each collection item creates its own TButton on the panel, names it DlgButton<n> with the first
 * free number and frees it when the item goes. The panel hooks the realignment of its children:
 * after the standard alignment it lines the counted buttons up along its width or height. The
 * setters and every paint ask for this realignment. Copying an item copies its button's settings
 * one by one, and assigning a collection copies the items into the panel's own collection.
 */
#include "uTQelDlgButtonPanel.h"

#include "Forms.h"

namespace {
QString ButtonName(int Number)
{
    return QStringLiteral("DlgButton") + QString::number(Number);
}
} // namespace

// ---------------------------------------------------------------------------------------------
TQelDlgButton::TQelDlgButton(TCollection* Collection) : TCollectionItem(Collection)
{
    // A collection that is not a TQelDlgButtons gives a button with no owner and no parent.
    auto* Buttons = qobject_cast<TQelDlgButtons*>(Collection);
    TQelDlgButtonPanel* Panel = Buttons != nullptr ? Buttons->Panel() : nullptr;
    FButton = new TButton(Panel);
    FButton->SetParent(Panel);
    // Numbering starts at 1 and moves past names in use, so the first button becomes DlgButton1.
    AssignButtonName(1);
    FButton->SetSubComponent(true);
}

TQelDlgButton::~TQelDlgButton()
{
    // Let go first: the panel lays its buttons out again while this one leaves it.
    TButton* Button = FButton.data();
    FButton.clear();
    delete Button;
}

void TQelDlgButton::AssignButtonName(int Number)
{
    // An item whose button has already been freed stays unnamed.
    if (FButton.isNull())
        return;
    if (TCollection* C = Collection())
        for (int I = 0; I < C->Count(); ++I) {
            auto* Item = qobject_cast<TQelDlgButton*>(C->Items(I));
            if (Item != nullptr && Item->Button() != nullptr &&
                Item->Button()->Name() == ButtonName(Number))
                ++Number;
        }
    try {
        // The recursion stops at the first name SetName accepts.
        FButton->SetName(ButtonName(Number));
    } catch (const EComponentError&) {
        // Another component of the panel bears the name: try the next number.
        AssignButtonName(Number + 1);
    }
}

void TQelDlgButton::CopyFrom(const TPersistent* Source)
{
    const auto* Other = qobject_cast<const TQelDlgButton*>(Source);
    // Does nothing when copying from itself, from anything but a button item, or to or from an
    // item that has no button.
    if (Other == nullptr || Other == this || Other->Button() == nullptr || FButton.isNull())
        return;
    const TButton* S = Other->Button();
    TButton* D = FButton.data();
    // In the order a copy of a push button takes; settings this layer's buttons do not have
    // (actions, bidirectional text, dragging, docking, help, pop-up menus, keyboard and mouse
    // handlers beyond the click) have nothing to copy.
    D->SetAnchors(S->Anchors());
    D->SetCancel(S->Cancel());
    D->SetCaption(S->Caption());
    D->Constraints()->Assign(S->Constraints());
    D->SetCursor(S->Cursor());
    D->SetDefault(S->Default());
    D->SetEnabled(S->Enabled());
    D->Font()->Assign(S->Font());
    D->SetHeight(S->Height());
    D->SetHint(S->Hint());
    D->SetLeft(S->Left());
    D->SetModalResult(S->ModalResult());
    D->SetName(S->Name());
    D->SetParentFont(S->ParentFont());
    D->SetShowHint(S->ShowHint());
    D->SetTabOrder(S->TabOrder());
    D->SetTabStop(S->TabStop());
    D->SetTag(S->Tag());
    D->SetTop(S->Top());
    D->SetVisible(S->Visible());
    D->SetWidth(S->Width());
    D->SetWordWrap(S->WordWrap());
    D->SetOnClick(S->OnClick());
}

// ---------------------------------------------------------------------------------------------
TQelDlgButtons::TQelDlgButtons(TQelDlgButtonPanel* Panel)
    : TCollection(&TQelDlgButton::staticMetaObject), FPanel(Panel)
{
}

TPersistent* TQelDlgButtons::GetOwner() const
{
    return FPanel;
}

TQelDlgButton* TQelDlgButtons::Items(int Index) const
{
    return static_cast<TQelDlgButton*>(TCollection::Items(Index));
}

// ---------------------------------------------------------------------------------------------
TQelDlgButtonPanel::TQelDlgButtonPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    // The collection is made once and kept for the panel's whole life; SetButtons copies into it
    // rather than replacing it.
    FButtons = new TQelDlgButtons(this);
    // Set directly: a new panel asks for no layout.
    FBtnMargin = 20;
    FBtnGap = 10;
    FBtnAlign = baRightBottom;
}

TQelDlgButtonPanel::~TQelDlgButtonPanel()
{
    Destroying();
    delete FButtons;
    // Cleared so that a layout run during the rest of destruction finds no collection and stops at
    // the check in LayoutButtons.
    FButtons = nullptr;
}

void TQelDlgButtonPanel::SetBtnAlign(TQelButtonAlign Value)
{
    // An equal value returns early, so LayoutCount does not grow.
    if (Value == FBtnAlign)
        return;
    FBtnAlign = Value;
    Realign();
}

void TQelDlgButtonPanel::SetBtnGap(quint8 Value)
{
    if (Value == FBtnGap)
        return;
    FBtnGap = Value;
    Realign();
}

void TQelDlgButtonPanel::SetBtnMargin(quint8 Value)
{
    if (Value == FBtnMargin)
        return;
    FBtnMargin = Value;
    Realign();
}

void TQelDlgButtonPanel::SetButtons(TQelDlgButtons* Value)
{
    // A null value or the panel's own collection leaves the items as they are.
    if (Value != nullptr && Value != FButtons)
        FButtons->Assign(Value);
}

void TQelDlgButtonPanel::AlignControls(QRect& Rect)
{
    LayoutButtons(Rect);
}

bool TQelDlgButtonPanel::Counts(const TButton* Button) const
{
    // At design time every button counts, hidden or not.
    return Button != nullptr &&
           (Button->Visible() || ComponentState().testFlag(csDesigning));
}

void TQelDlgButtonPanel::LayoutButtons(QRect& Rect)
{
    // The ancestor's alignment runs first and narrows Rect to what the aligned children leave.
    TCustomControl::AlignControls(Rect);
    if (FButtons == nullptr)
        return;
    // Counted before the empty check, so a pass with no counted buttons still adds one.
    ++FLayoutCount;
    std::vector<TButton*> Placed;
    for (int I = 0; I < FButtons->Count(); ++I)
        if (TButton* B = FButtons->Items(I)->Button(); Counts(B))
            Placed.push_back(B);
    const int N = static_cast<int>(Placed.size());
    if (N == 0)
        return;
    // Docked left or right, the buttons stack in a column; any other Align puts them in a row.
    const bool Column = Align() == alLeft || Align() == alRight;
    const int RLeft = Rect.left(), RTop = Rect.top();
    const int RRight = Rect.left() + Rect.width(), RBottom = Rect.top() + Rect.height();
    // The group's extent counts one gap fewer than it has between its buttons: the last button
    // ends BtnMargin - BtnGap from the far end, and a centred group sits half a gap past the middle.
    int S = (N - 2) * FBtnGap;
    for (TButton* B : Placed)
        S += Column ? B->Height() : B->Width();
    int P = 0;
    switch (FBtnAlign) {
    case baTopLeft: P = (Column ? RTop : RLeft) + FBtnMargin; break;
    // E.g. a row of two 75-wide buttons, gap 10, margin 20, Rect 0 to 400: S = 0 + 150 = 150 and P
    // = 400 - 150 - 20 = 230, so the buttons sit at 230 and 315 and the last ends at 390.
    case baRightBottom: P = (Column ? RBottom : RRight) - S - FBtnMargin; break;
    case baCenter:
        // Centring ignores the margin.
        P = Column ? RTop + (RBottom - RTop - S) / 2 : RLeft + (RRight - RLeft - S) / 2;
        break;
    }
    for (TButton* B : Placed) {
        if (Column) {
            B->SetTop(P);
            // Across the run each button is centred on its own size, so buttons of different
            // widths share one centre line.
            B->SetLeft(RLeft + (RRight - RLeft - B->Width()) / 2);
            P += B->Height() + FBtnGap;
        } else {
            B->SetLeft(P);
            B->SetTop(RTop + (RBottom - RTop - B->Height()) / 2);
            P += B->Width() + FBtnGap;
        }
    }
}

void TQelDlgButtonPanel::Paint(QPainter& Canvas)
{
    (void)Canvas;
    Realign();
}

// ---------------------------------------------------------------------------------------------
void RegisterButtonPanelClasses()
{
    // The function-local static runs the registration on the first call only; concurrent first
    // calls wait for it to finish.
    static const bool Done = [] {
        RegisterClasses<TQelDlgButtonPanel>();
        return true;
    }();
    (void)Done;
}
