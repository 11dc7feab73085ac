/*
 * Actions run a handler when enabled. Image lists scale pictures to one fixed size. An action
 * manager owns a collection of bar items, and each bar item owns a collection of client items.
 * When TActionClients::Update is called it refreshes its bar item, which has the linked bar
 * control rebuild its buttons, separators, overflow-menu entries and access-key shortcuts through
 * RecreateControls. UpdateButtons then copies each action's enabled state onto these controls, and
 * AlignControls decides which items sit on the bar and which go to the menu. The manager refreshes
 * every bar after loading and whenever its image list changes, and actions register with a manager
 * through SetActionList.
 */
#include "ActnMan.h"

#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QPalette>
#include <QToolButton>

#include "Consts.h"
#include "Forms.h"

// ---------------------------------------------------------------------------------------------
TAction::TAction(TComponent* AOwner) : TComponent(AOwner) {}

TAction::~TAction()
{
    // Unregisters from the manager so its FActions keeps no pointer to this destroyed action.
    SetActionList(nullptr);
}

void TAction::SetCaption(const QString& Value)
{
    FCaption = Value;
    emit Changed();
}

void TAction::SetEnabled(bool Value)
{
    // Skipping unchanged values matters because each Changed makes every bar wired to this action
    // update its buttons and lay itself out again.
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    emit Changed();
}

void TAction::SetHint(const QString& Value)
{
    FHint = Value;
    emit Changed();
}

void TAction::SetImageIndex(int Value)
{
    FImageIndex = Value;
    emit Changed();
}

void TAction::SetVisible(bool Value)
{
    FVisible = Value;
    emit Changed();
}

bool TAction::Execute()
{
    // Returns false without calling anything when disabled or when no handler is set; the bars
    // ignore this result.
    if (!FEnabled || !FOnExecute)
        return false;
    FOnExecute(this);
    return true;
}

void TAction::SetActionList(TActionManager* Value)
{
    // The early return keeps an action from being added twice to the same manager, and removal
    // from the old manager before adding to the new one keeps it in at most one list.
    if (FActionList == Value)
        return;
    if (FActionList != nullptr)
        FActionList->RemoveAction(this);
    FActionList = Value;
    if (Value != nullptr)
        Value->AddAction(this);
}

TComponent* TAction::GetParentComponent() const
{
    return FActionList;
}

void TAction::SetParentComponent(TComponent* Value)
{
    // Components that are not action managers are ignored, leaving the current list unchanged.
    if (auto* M = qobject_cast<TActionManager*>(Value))
        SetActionList(M);
}

// ---------------------------------------------------------------------------------------------
int TImageList::Add(const QImage& Image)
{
    QImage I = Image;
    // Null images are stored as they are; for example, a 32x24 picture in a default 16x16 list is
    // stored at 16x16, ignoring aspect ratio.
    if (!I.isNull() && I.size() != QSize(FWidth, FHeight))
        I = I.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FImages.push_back(I);
    emit Changed();
    return Count() - 1;
}

void TImageList::Clear()
{
    FImages.clear();
    emit Changed();
}

QImage TImageList::Images(int Index) const
{
    // Out-of-range indexes, including the default -1, give a null image, so an item without a
    // picture gets an empty icon.
    if (Index < 0 || Index >= Count())
        return QImage();
    return FImages[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------------------------
TActionClientItem::TActionClientItem(TCollection* Collection) : TCollectionItem(Collection) {}

void TActionClientItem::SetAction(TAction* Value)
{
    FAction = Value;
    // Caption and image index are taken from the action only while the item's own are unset (empty
    // caption, negative index), so values set on the item survive a later change of action.
    if (Value != nullptr) {
        if (FCaption.isEmpty())
            FCaption = Value->Caption();
        if (FImageIndex < 0)
            FImageIndex = Value->ImageIndex();
    }
    Changed(false);
}

void TActionClientItem::SetCaption(const QString& Value)
{
    FCaption = Value;
    Changed(false);
}

void TActionClientItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    Changed(false);
}

TActionClients::TActionClients(TPersistent* AOwner)
    : TOwnedCollection(AOwner, &TActionClientItem::staticMetaObject)
{
}

void TActionClients::Update(TCollectionItem* Item)
{
    TOwnedCollection::Update(Item);
    // The owner is the bar item that created this collection, so an update to its items rebuilds
    // that bar's control.
    if (auto* Bar = qobject_cast<TActionBarItem*>(GetOwner()))
        Bar->Refresh();
}

TActionBarItem::TActionBarItem(TCollection* Collection)
    : TCollectionItem(Collection), FItems(new TActionClients(this))
{
    // Qt parenting makes the collection die with the bar item.
    FItems->setParent(this);
}

void TActionBarItem::SetActionBar(TCustomActionBar* Value)
{
    // A null or already destroyed bar makes Refresh do nothing.
    FActionBar = Value;
    Refresh();
}

TActionManager* TActionBarItem::Manager() const
{
    // Null when the item is not in a collection or the collection's owner is not an action
    // manager.
    return Collection() != nullptr ? qobject_cast<TActionManager*>(Collection()->GetOwner())
                                   : nullptr;
}

void TActionBarItem::Refresh()
{
    if (FActionBar)
        FActionBar->RecreateControls(this);
}

TActionBars::TActionBars(TActionManager* AOwner)
    : TOwnedCollection(AOwner, &TActionBarItem::staticMetaObject)
{
}

// ---------------------------------------------------------------------------------------------
TActionManager::TActionManager(TComponent* AOwner)
    : TComponent(AOwner), FActionBars(new TActionBars(this))
{
    FActionBars->setParent(this);
}

TActionManager::~TActionManager()
{
    // Iterates a copy because SetActionList(nullptr) calls RemoveAction, which erases from
    // FActions.
    for (TAction* A : std::vector<TAction*>(FActions))
        A->SetActionList(nullptr);
}

void TActionManager::SetImages(TImageList* Value)
{
    // Drops the old list's connections so its Changed no longer refreshes these bars.
    if (FImages != nullptr)
        disconnect(FImages, nullptr, this, nullptr);
    FImages = Value;
    if (Value != nullptr) {
        Value->FreeNotification(this);
        connect(Value, &TImageList::Changed, this, &TActionManager::RefreshBars);
    }
    RefreshBars();
}

void TActionManager::AddAction(TAction* Action)
{
    // No duplicate check here; SetActionList's early return prevents double entries.
    FActions.push_back(Action);
}

void TActionManager::RemoveAction(TAction* Action)
{
    // Erase-remove drops every occurrence; an absent action is a no-op.
    FActions.erase(std::remove(FActions.begin(), FActions.end(), Action), FActions.end());
}

void TActionManager::RefreshBars()
{
    for (int I = 0; I < FActionBars->Count(); ++I)
        FActionBars->Items(I)->Refresh();
}

void TActionManager::Loaded()
{
    TComponent::Loaded();
    RefreshBars();
}

void TActionManager::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // Later rebuilds then use no images instead of a destroyed list, since RecreateControls reads
    // Images() from the manager.
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

// ---------------------------------------------------------------------------------------------
void TXPColorMap::SetHighlightColor(TColor Value)
{
    FHighlightColor = Value;
    emit Changed();
}
void TXPColorMap::SetUnusedColor(TColor Value)
{
    FUnusedColor = Value;
    emit Changed();
}
void TXPColorMap::SetBtnSelectedColor(TColor Value)
{
    FBtnSelectedColor = Value;
    emit Changed();
}
void TXPColorMap::SetFontColor(TColor Value)
{
    // Unlike the other setters, only an actual change emits Changed.
    if (FFontColor != Value) { FFontColor = Value; emit Changed(); }
}

void TXPColorMap::Assign(const TPersistent* Source)
{
    // Copies all four colours and emits Changed once; other sources fall back to the base Assign.
    if (const auto* S = qobject_cast<const TXPColorMap*>(Source)) {
        FHighlightColor = S->FHighlightColor;
        FUnusedColor = S->FUnusedColor;
        FBtnSelectedColor = S->FBtnSelectedColor;
        FFontColor = S->FFontColor;
        emit Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------
TCustomActionBar::TCustomActionBar(TComponent* AOwner)
    : TCustomControl(AOwner), FColorMap(new TXPColorMap(this))
{
    SetAlign(alTop);
    SetBounds(0, 0, 150, 29);
    // A colour change re-applies the palette and repaints the background.
    connect(FColorMap, &TXPColorMap::Changed, this, [this] {
        FontChanged();
        Invalidate();
    });
    FontChanged();
    FOverflowMenu = new QMenu(FWidget);
    FOverflowButton = new QToolButton(FWidget);
    FOverflowButton->setText(QStringLiteral("\u00BB"));
    FOverflowButton->setToolTip(QString::fromUtf8(Consts::SActionBarMore));
    FOverflowButton->setAccessibleName(QString::fromUtf8(Consts::SActionBarMore));
    FOverflowButton->setAutoRaise(true);
    FOverflowButton->setFocusPolicy(Qt::NoFocus);
    // InstantPopup opens the menu on the first press of the button.
    FOverflowButton->setPopupMode(QToolButton::InstantPopup);
    FOverflowButton->setMenu(FOverflowMenu);
    // Stays hidden until AlignControls finds items that do not fit.
    FOverflowButton->hide();
}

TCustomActionBar::~TCustomActionBar()
{
    // QPointer gives null for objects already destroyed, and deleting null does nothing.
    for (TBarButton& B : FButtons) {
        delete B.AccessKey.data();
        delete B.Entry.data();
        delete B.Widget.data();
    }
}

TActionManager* TCustomActionBar::ActionManager() const
{
    return FBar ? FBar->Manager() : nullptr;
}

void TCustomActionBar::SetSpacing(int Value)
{
    // Negative spacing is clamped, so -3 becomes 0.
    FSpacing = std::max(0, Value);
    Realign();
}

QToolButton* TCustomActionBar::Buttons(int Index) const
{
    // at() throws for a bad index; a separator's widget is a QFrame, so the cast yields null for
    // it.
    return qobject_cast<QToolButton*>(FButtons.at(static_cast<size_t>(Index)).Widget.data());
}

void TCustomActionBar::RecreateControls(TActionBarItem* Bar)
{
    // Old controls, menu entries and shortcuts are discarded first so nothing from a previous item
    // list remains; FBar is updated even when the new bar is null.
    for (TBarButton& B : FButtons) {
        delete B.AccessKey.data();
        delete B.Entry.data();
        delete B.Widget.data();
    }
    FButtons.clear();
    FBar = Bar;
    if (Bar == nullptr || !FWidget)
        return;
    TActionManager* Manager = Bar->Manager();
    TImageList* Images = Manager != nullptr ? Manager->Images() : nullptr;
    for (int I = 0; I < Bar->Items()->Count(); ++I) {
        TActionClientItem* Item = Bar->Items()->Items(I);
        TBarButton B;
        if (Item->Separator()) {
            auto* Line = new QFrame(FWidget);
            Line->setFrameShape(QFrame::VLine);
            Line->setFrameShadow(QFrame::Sunken);
            B.Widget = Line;
            B.Separator = true;
        } else {
            auto* Button = new QToolButton(FWidget);
            Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            Button->setAutoRaise(true);
            Button->setFocusPolicy(Qt::NoFocus);
            Button->setText(Item->Caption());
            // The bar's own access key below serves the item on the bar and in the menu alike.
            Button->setShortcut(QKeySequence());
            QIcon Icon;
            // The icon size follows the list; a missing picture leaves an empty icon, and the menu
            // entry gets the same icon.
            if (Images != nullptr) {
                Button->setIconSize(QSize(Images->Width(), Images->Height()));
                const QImage Picture = Images->Images(Item->ImageIndex());
                if (!Picture.isNull())
                    Icon = QIcon(QPixmap::fromImage(Picture));
                Button->setIcon(Icon);
            }
            // Each non-separator item gets a hidden menu entry up front; AlignControls only
            // toggles its visibility.
            B.Entry = FOverflowMenu->addAction(Icon, Item->Caption());
            B.Entry->setVisible(false);
            // Held as a QPointer, so a destroyed action reads as null and UpdateButtons skips the
            // item.
            B.Action = Item->Action();
            if (TAction* A = Item->Action()) {
                Button->setToolTip(A->Hint());
                // The button, the menu entry and the access key share one Run that hands Execute
                // to the application's Dispatch instead of calling it directly; using A as the
                // connection context drops these connections when A is destroyed.
                auto Run = [A] { Application()->Dispatch([A] { A->Execute(); }); };
                connect(Button, &QToolButton::clicked, A, Run);
                connect(B.Entry, &QAction::triggered, A, Run);
                // An ampersand in the caption yields Alt plus that letter, so "&Open" gives Alt+O;
                // a caption without one yields no shortcut.
                const QKeySequence Key = QKeySequence::mnemonic(Item->Caption());
                if (!Key.isEmpty()) {
                    B.AccessKey = new QShortcut(Key, FWidget);
                    // The window-wide context lets the key fire whether the item is on the bar or
                    // only in the menu.
                    B.AccessKey->setContext(Qt::WindowShortcut);
                    connect(B.AccessKey, &QShortcut::activated, A, Run);
                }
                connect(A, &TAction::Changed, this, [this] { UpdateButtons(); });
            }
            B.Widget = Button;
        }
        // Everything starts shown; AlignControls hides what does not fit.
        B.Widget->show();
        FButtons.push_back(B);
    }
    UpdateButtons();
}

void TCustomActionBar::UpdateButtons()
{
    for (TBarButton& B : FButtons) {
        // Items without an action, separators among them, keep their default enabled state.
        if (!B.Widget || !B.Action)
            continue;
        const bool Enabled = B.Action->Enabled();
        B.Widget->setEnabled(Enabled);
        if (B.Entry)
            B.Entry->setEnabled(Enabled);
        if (B.AccessKey)
            B.AccessKey->setEnabled(Enabled && B.Action->Visible());
    }
    Realign();
}

void TCustomActionBar::AlignControls(QRect& Rect)
{
    TCustomControl::AlignControls(Rect);
    auto Wanted = [](const TBarButton& B) {
        // Items of hidden actions are left out of both bar and menu; items without an action are
        // always wanted.
        return B.Widget && (!B.Action || B.Action->Visible());
    };
    auto SizeOf = [](const TBarButton& B) {
        // A separator counts as 6 pixels wide and adds no height.
        return B.Separator ? QSize(6, 0) : B.Widget->sizeHint();
    };
    // The row is as tall as the tallest item, whether it is on the bar or in the menu, so taking
    // items off the bar never changes its height.
    int RowHeight = 0;
    int Total = 0;
    for (const TBarButton& B : FButtons)
        if (Wanted(B)) {
            RowHeight = std::max(RowHeight, SizeOf(B).height());
            // Total carries one spacing too many, which the next check subtracts.
            Total += SizeOf(B).width() + FSpacing;
        }
    const int Left = Rect.left() + 2;
    const int Right = Rect.left() + Rect.width() - 2;
    // Example: Rect left 0 and width 200 give Left 2 and Right 198; three 60-wide buttons with
    // spacing 4 end at 2+188=190 and fit, while four end at 254 and overflow, so Limit drops by
    // the overflow button's width.
    const bool Overflows = Left + Total - FSpacing > Right;
    const QSize More = FOverflowButton->sizeHint();
    const int Limit = Overflows ? Right - More.width() : Right;

    // The buttons in one row from the left, each at its natural width, centred across the row;
    // from the first that does not fit on, the items go to the menu.
    int X = Left;
    bool Full = false;
    std::vector<TBarButton*> OnBar;
    for (TBarButton& B : FButtons) {
        if (!Wanted(B)) {
            if (B.Widget)
                B.Widget->hide();
            if (B.Entry)
                B.Entry->setVisible(false);
            continue;
        }
        const QSize S = SizeOf(B);
        // Full latches, so once one item overflows, every later item goes to the menu even if it
        // is narrow enough, which keeps the order.
        Full = Full || X + S.width() > Limit;
        B.Widget->setVisible(!Full);
        if (B.Entry)
            B.Entry->setVisible(Full);
        if (Full)
            continue;
        if (B.Separator)
            B.Widget->setGeometry(X, Rect.top() + 5, 6, std::max(0, RowHeight - 6));
        else
            B.Widget->setGeometry(X, Rect.top() + 2 + (RowHeight - S.height()) / 2, S.width(),
                                  S.height());
        X += S.width() + FSpacing;
        OnBar.push_back(&B);
    }
    // A separator with nothing after it on the bar separates nothing.
    while (!OnBar.empty() && OnBar.back()->Separator) {
        OnBar.back()->Widget->hide();
        OnBar.pop_back();
    }
    FOverflowButton->setVisible(Full);
    if (Full)
        FOverflowButton->setGeometry(Right - More.width(),
                                     Rect.top() + 2 + (RowHeight - More.height()) / 2,
                                     More.width(), More.height());

    // The bar is as tall as its buttons and a small margin.
    const int WantedHeight = RowHeight > 0 ? RowHeight + 4 : Height();
    // Example: a tallest button of 22 gives height 26; with no wanted items, RowHeight is 0 and
    // the height stays. Bars aligned left, right or to the client keep the height their alignment
    // gives them.
    if (WantedHeight != Height() && Align() != alLeft && Align() != alRight && Align() != alClient)
        SetHeight(WantedHeight);
}

void TCustomActionBar::FontChanged()
{
    TCustomControl::FontChanged();
    // Returns early while the widget or the colour map is still absent.
    if (!FWidget || FColorMap == nullptr)
        return;
    // The bar and its buttons draw in the map's colours, not the desktop palette's.
    QPalette P = FWidget->palette();
    const QColor Text = ColorToQColor(FColorMap->FontColor());
    const QColor Back = ColorToQColor(FColorMap->UnusedColor());
    for (const QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        P.setColor(Role, Text);
    for (const QPalette::ColorRole Role : {QPalette::Window, QPalette::Button})
        P.setColor(Role, Back);
    FWidget->setPalette(P);
}

void TCustomActionBar::Paint(QPainter& Canvas)
{
    // The whole client area is filled with the map's unused colour, regardless of the palette.
    Canvas.fillRect(QRect(0, 0, Width(), Height()), ColorToQColor(FColorMap->UnusedColor()));
}

TActionToolBar::TActionToolBar(TComponent* AOwner) : TCustomActionBar(AOwner) {}
