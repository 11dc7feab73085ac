/*
 * Implements a tabbed page container on top of a QTabBar. TPageControl keeps its TTabSheet
 * children in FPages, in page order, and mirrors that list into the tab bar with one tab per page
 * at the same index; a page whose tab is hidden keeps a hidden tab rather than losing it. Sheets
 * join and leave through InsertControl and RemoveControl when their parent changes, and each
 * change calls UpdateTabs to resync the tabs and ShowActivePage so that only the active sheet is
 * visible. A tab chosen by the user reaches TabBarChanged through Application()->Dispatch, which
 * activates the page and raises OnChange, while FUpdatingTabs keeps UpdateTabs' own tab moves from
 * counting as user choices. Layout takes the tab strip's thickness and a margin off the client
 * area, gives every sheet that same rectangle, and painting draws the style's tab widget frame
 * around it.
 */
#include "ComCtrls.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>

#include "Consts.h"
#include "Forms.h"

namespace {
// The gap between the page frame and the sheets inside it.
constexpr int PageMargin = 4;
// Where the tabs begin along their edge.
constexpr int TabIndent = 2;

// Maps the edge the tabs sit on to the matching rounded QTabBar shape; tpTop and any other value
// fall to RoundedNorth.
QTabBar::Shape TabShape(TTabPosition Position)
{
    switch (Position) {
    case TPageControl::tpBottom: return QTabBar::RoundedSouth;
    case TPageControl::tpLeft: return QTabBar::RoundedWest;
    case TPageControl::tpRight: return QTabBar::RoundedEast;
    default: return QTabBar::RoundedNorth;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner)
{
    // The page control shows a sheet when it becomes the active page.
    TControl::SetVisible(false);
}

TPageControl* TTabSheet::PageControl() const
{
    // Null when the sheet has no parent or its parent is not a page control.
    return qobject_cast<TPageControl*>(Parent());
}

void TTabSheet::SetPageControl(TPageControl* Value)
{
    // Going through SetParent makes the old page control's RemoveControl and the new one's
    // InsertControl run, and InsertControl appends the sheet to FPages.
    SetParent(Value);
}

void TTabSheet::SetParentComponent(TComponent* Value)
{
    // Other parents still go through the base rule, which only accepts windowed controls.
    if (auto* P = qobject_cast<TPageControl*>(Value))
        SetPageControl(P);
    else
        TWinControl::SetParentComponent(Value);
}

void TTabSheet::SetText(const QString& Value)
{
    // The tab shows the sheet's caption, so the tab strip is rebuilt after the text changes.
    TWinControl::SetText(Value);
    if (TPageControl* P = PageControl())
        P->UpdateTabs();
}

void TTabSheet::SetTabVisible(bool Value)
{
    // Repeating the current value does nothing, so no rebuild or page switch follows.
    if (FTabVisible == Value)
        return;
    FTabVisible = Value;
    TPageControl* P = PageControl();
    if (P == nullptr)
        return;
    P->UpdateTabs();
    // FTabVisible is already false here, so FindNextPage skips this sheet; when no other page has
    // a visible tab the sheet stays active with its tab hidden.
    if (!Value && P->ActivePage() == this) {
        // The page whose tab went away gives way to the next one that still has a tab.
        TTabSheet* Next = P->FindNextPage(this, true);
        if (Next != nullptr && Next != this)
            P->SetActivePage(Next);
    } else if (Value && P->ActivePage() == nullptr) {
        P->SetActivePage(this);
    }
}

int TTabSheet::PageIndex() const
{
    const TPageControl* P = PageControl();
    if (P == nullptr)
        return -1;
    // A linear search over the page list, so the cost grows with the number of pages.
    const auto It = std::find(P->FPages.begin(), P->FPages.end(), this);
    return It == P->FPages.end() ? -1 : static_cast<int>(It - P->FPages.begin());
}

void TTabSheet::SetPageIndex(int Value)
{
    if (TPageControl* P = PageControl())
        P->MovePage(this, Value);
}

// Counts only visible tabs before this sheet: with pages A, B (tab hidden) and C, C has PageIndex
// 2 but TabIndex 1.
int TTabSheet::TabIndex() const
{
    const TPageControl* P = PageControl();
    if (P == nullptr || !FTabVisible)
        return -1;
    int Index = 0;
    for (const TTabSheet* S : P->FPages) {
        if (S == this)
            return Index;
        if (S->TabVisible())
            ++Index;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner), FTabBar(new QTabBar(FWidget))
{
    // Tabs keep their natural width, scroll when they do not fit, and take focus from the keyboard
    // only.
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FTabBar->setUsesScrollButtons(true);
    FTabBar->setFocusPolicy(Qt::TabFocus);
    // The index is captured by value and handed to Application()->Dispatch instead of being acted
    // on inside the tab bar's own signal.
    QObject::connect(FTabBar, &QTabBar::currentChanged, this, [this](int Index) {
        Application()->Dispatch([this, Index] { TabBarChanged(Index); });
    });
    SetTabStop(true);
    // The default size of a new page control, before any description or caller sets its bounds.
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl()
{
    // Marking the control as destroying first makes UpdateTabs and ShowActivePage return early and
    // keeps RemoveControl from picking a successor page for each sheet that goes.
    Destroying();
    // Each deleted child leaves FControls through RemoveControl in its destructor, which is what
    // ends this loop.
    while (!FControls.empty())
        delete FControls.back();
}

TTabSheet* TPageControl::Pages(int Index) const
{
    // Out-of-range indexes throw EListError carrying the index, rather than reading past the
    // vector.
    if (Index < 0 || Index >= PageCount())
        throw EListError(Format(Consts::SListIndexError, Index));
    return FPages[static_cast<size_t>(Index)];
}

void TPageControl::SetActivePage(TTabSheet* Value)
{
    // A sheet of another page control is ignored; setting the page already active skips the
    // rebuild and the show/hide pass.
    if (Value != nullptr && Value->PageControl() != this)
        return;
    if (Value == FActivePage)
        return;
    FActivePage = Value;
    UpdateTabs();
    ShowActivePage();
}

int TPageControl::ActivePageIndex() const
{
    return FActivePage != nullptr ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int Value)
{
    // Any out-of-range value, including negatives, becomes null, which hides every page.
    SetActivePage(Value >= 0 && Value < PageCount() ? FPages[static_cast<size_t>(Value)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward) const
{
    const int N = PageCount();
    if (N == 0)
        return nullptr;
    // The loop visits every page once, ending on the start itself, so a lone visible CurPage is
    // returned as its own successor. Example with three pages: CurPage at 1 going forward checks
    // 2, 0, 1; no CurPage going forward starts at 2 and checks 0, 1, 2; going back starts at 0 and
    // checks 2, 1, 0.
    const auto It = std::find(FPages.begin(), FPages.end(), CurPage);
    // Without a current page the search starts just outside the list's end it moves from.
    int Start = It != FPages.end() ? static_cast<int>(It - FPages.begin()) : (GoForward ? N - 1 : 0);
    int I = Start;
    do {
        I = GoForward ? (I + 1) % N : (I + N - 1) % N;
        if (FPages[static_cast<size_t>(I)]->TabVisible())
            return FPages[static_cast<size_t>(I)];
    } while (I != Start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward)
{
    TTabSheet* Page = FindNextPage(FActivePage, GoForward);
    // OnChange is raised only when the active page really changes.
    if (Page == nullptr || Page == FActivePage)
        return;
    SetActivePage(Page);
    Change();
}

void TPageControl::SetTabPosition(TTabPosition Value)
{
    if (FTabPosition == Value)
        return;
    FTabPosition = Value;
    // Realign recomputes the page area for the new edge before the control repaints its frame.
    FTabBar->setShape(TabShape(Value));
    Realign();
    Invalidate();
}

void TPageControl::Change()
{
    // No OnChange while a description is still being read or the control is going away.
    if (!IsLoading() && !IsDestroying())
        FOnChange(this);
}

void TPageControl::TabBarChanged(int Index)
{
    // Ignores tab changes made by UpdateTabs itself, and the -1 the tab bar reports when it has no
    // current tab.
    if (FUpdatingTabs || Index < 0)
        return;
    // Tabs and pages share their places; hidden pages keep hidden tabs.
    if (Index >= PageCount() || FPages[static_cast<size_t>(Index)] == FActivePage)
        return;
    SetActivePage(FPages[static_cast<size_t>(Index)]);
    Change();
}

void TPageControl::UpdateTabs()
{
    if (IsDestroying())
        return;
    FUpdatingTabs = true;
    // The guard clears FUpdatingTabs when the function returns, an exception included, so tab
    // clicks are never left muted.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } Done{FUpdatingTabs};
    while (FTabBar->count() > PageCount())
        FTabBar->removeTab(FTabBar->count() - 1);
    while (FTabBar->count() < PageCount())
        FTabBar->addTab(QString());
    for (int I = 0; I < PageCount(); ++I) {
        const TTabSheet* S = FPages[static_cast<size_t>(I)];
        FTabBar->setTabText(I, S->Caption());
        FTabBar->setTabVisible(I, S->TabVisible());
    }
    // A hidden active tab is not made current, so the tab bar keeps whatever tab it had.
    const int Active = ActivePageIndex();
    if (Active >= 0 && FActivePage->TabVisible())
        FTabBar->setCurrentIndex(Active);
}

void TPageControl::ShowActivePage()
{
    if (IsDestroying())
        return;
    // The new page shows before the old one hides, so the area never flashes empty.
    if (FActivePage != nullptr)
        FActivePage->TControl::SetVisible(true);
    // Every other page is hidden each time, so only the active page is left visible.
    for (TTabSheet* S : FPages)
        if (S != FActivePage)
            S->TControl::SetVisible(false);
    if (FActivePage != nullptr && FActivePage->Widget() != nullptr)
        FActivePage->Widget()->raise();
}

void TPageControl::MovePage(TTabSheet* Page, int NewIndex)
{
    const auto It = std::find(FPages.begin(), FPages.end(), Page);
    if (It == FPages.end())
        return;
    // The page is taken out before the index is clamped, so an index past the end puts it last:
    // with three pages, 10 is clamped to 2, the end of the remaining two.
    FPages.erase(It);
    NewIndex = std::clamp(NewIndex, 0, PageCount());
    FPages.insert(FPages.begin() + NewIndex, Page);
    UpdateTabs();
}

void TPageControl::InsertControl(TControl* Control)
{
    // The base call parents the sheet's widget before it is counted as a page.
    TWinControl::InsertControl(Control);
    auto* Sheet = qobject_cast<TTabSheet*>(Control);
    if (Sheet == nullptr)
        return;
    FPages.push_back(Sheet);
    UpdateTabs();
    // A page control with pages always shows one of them.
    if (FActivePage == nullptr && Sheet->TabVisible())
        SetActivePage(Sheet);
    else
        ShowActivePage();
}

void TPageControl::RemoveControl(TControl* Control)
{
    // Compared by address: a sheet that leaves while it is destroyed is no longer a TTabSheet.
    const auto It = std::find(FPages.begin(), FPages.end(), Control);
    // The successor is found while the page is still in the list, since FindNextPage starts from
    // its position; during destruction no successor is sought.
    if (It != FPages.end()) {
        TTabSheet* Page = *It;
        TTabSheet* Next = nullptr;
        if (Page == FActivePage && !IsDestroying()) {
            Next = FindNextPage(Page, true);
            // The page was the only one with a visible tab, so no page is left to activate.
            if (Next == Page)
                Next = nullptr;
        }
        FPages.erase(It);
        if (Page == FActivePage) {
            // Cleared before anything else so FActivePage never points at a page no longer in the
            // list, even when SetActivePage(nullptr) returns at once because nothing is active.
            FActivePage = nullptr;
            UpdateTabs();
            SetActivePage(Next);
        } else {
            UpdateTabs();
        }
    }
    // The base removal runs for every control, sheet or not, and ends in a realign.
    TWinControl::RemoveControl(Control);
}

int TPageControl::TabExtent() const
{
    const QSize Hint = FTabBar->sizeHint();
    const bool Vertical = FTabPosition == tpLeft || FTabPosition == tpRight;
    // Without tabs the strip keeps the room one tab would take, so the pages do not jump.
    const int Least = QFontMetrics(FTabBar->font()).height() + 8;
    return std::max(Vertical ? Hint.width() : Hint.height(), Least);
}

void TPageControl::AdjustClientRect(QRect& Rect) const
{
    // Example with tabs on top, a 24-pixel strip and a 289 by 193 client area: the top drops to
    // 24, then the margin leaves 281 by 161 at (4, 28).
    const int E = TabExtent();
    switch (FTabPosition) {
    case tpTop: Rect.adjust(0, E, 0, 0); break;
    case tpBottom: Rect.adjust(0, 0, 0, -E); break;
    case tpLeft: Rect.adjust(E, 0, 0, 0); break;
    case tpRight: Rect.adjust(0, 0, -E, 0); break;
    }
    Rect.adjust(PageMargin, PageMargin, -PageMargin, -PageMargin);
}

void TPageControl::AlignControls(QRect& Rect)
{
    // Kept before the base pass, which shrinks Rect as it places aligned children, so every sheet
    // still gets the whole page area.
    const QRect PageRect = Rect;
    TWinControl::AlignControls(Rect);
    for (TTabSheet* S : FPages)
        S->SetBounds(PageRect.x(), PageRect.y(), std::max(0, PageRect.width()),
                     std::max(0, PageRect.height()));

    // The strip lies along the chosen edge, indented at both ends and as thick as TabExtent, and
    // is raised above the pages.
    const int E = TabExtent();
    const int W = Width(), H = Height();
    switch (FTabPosition) {
    case tpTop: FTabBar->setGeometry(TabIndent, 0, std::max(0, W - 2 * TabIndent), E); break;
    case tpBottom:
        FTabBar->setGeometry(TabIndent, H - E, std::max(0, W - 2 * TabIndent), E);
        break;
    case tpLeft: FTabBar->setGeometry(0, TabIndent, E, std::max(0, H - 2 * TabIndent)); break;
    case tpRight:
        FTabBar->setGeometry(W - E, TabIndent, E, std::max(0, H - 2 * TabIndent));
        break;
    }
    FTabBar->raise();
}

void TPageControl::Loaded()
{
    TWinControl::Loaded();
    // Pages read during loading are resynced and shown once the description has been read in full.
    UpdateTabs();
    ShowActivePage();
}

void TPageControl::FontChanged()
{
    TWinControl::FontChanged();
    // The tabs take the new font, and with it a new thickness.
    Realign();
}

bool TPageControl::WidgetEvent(QEvent* Event)
{
    if (Event->type() != QEvent::Paint)
        return TWinControl::WidgetEvent(Event);
    QPainter P(FWidget);
    QStyleOptionTabWidgetFrame Option;
    Option.initFrom(FWidget);
    QRect Frame = ClientRect();
    AdjustClientRect(Frame);
    // The frame is the page area grown back by the margin, so it encloses the sheets and meets the
    // tab strip.
    Option.rect = Frame.adjusted(-PageMargin, -PageMargin, PageMargin, PageMargin);
    Option.shape = TabShape(FTabPosition);
    Option.tabBarSize = FTabBar->sizeHint();
    Option.tabBarRect = FTabBar->geometry();
    Option.lineWidth = 1;
    FWidget->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &Option, &P, FWidget);
    // Returning true keeps the widget's own paint handler from running after the frame is drawn.
    return true;
}

// ---------------------------------------------------------------------------------------------
void RegisterComCtrlsClasses()
{
    // The function-local static is initialised only once, so the classes are registered on the
    // first call and later calls do nothing.
    static const bool Done = [] {
        RegisterClasses<TPageControl, TTabSheet>();
        return true;
    }();
    (void)Done;
}
