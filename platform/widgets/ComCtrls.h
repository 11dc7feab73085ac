#pragma once
// Page controls and their tab sheets. The tabs are a QTabBar; the pages are ordinary windowed
// controls placed by our own layout in the area below (or beside) the tabs, and only the active
// one is shown, so the children of every sheet keep being laid out by Align and Anchors.

#include <vector>

#include "Controls.h"

class QTabBar;
class TPageControl;

class TTabSheet : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TPageControl* PageControl READ PageControl WRITE SetPageControl STORED false)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex STORED false)
public:
    Q_INVOKABLE explicit TTabSheet(TComponent* AOwner);

    // The page control this sheet is a page of; null while it is none's.
    TPageControl* PageControl() const;
    // Makes the sheet the last page of Value (or of none with null).
    void SetPageControl(TPageControl* Value);
    // A sheet read inside a page control's description becomes one of its pages.
    void SetParentComponent(TComponent* Value) override;

    void SetText(const QString& Value) override;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool Value);
    // The sheet's place among the pages, -1 without a page control.
    int PageIndex() const;
    void SetPageIndex(int Value);
    // The sheet's place among the tabs shown, -1 when its tab is hidden.
    int TabIndex() const;

private:
    bool FTabVisible = true;
};

class TPageControl : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TTabSheet* ActivePage READ ActivePage WRITE SetActivePage)
    Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex STORED false)
    Q_PROPERTY(int PageCount READ PageCount STORED false)
    Q_PROPERTY(TTabPosition TabPosition READ TabPosition WRITE SetTabPosition)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
public:
    enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
    Q_ENUM(TTabPosition)

    Q_INVOKABLE explicit TPageControl(TComponent* AOwner);
    // The sheets go first, while the page list can still follow them.
    ~TPageControl() override;

    QTabBar* TabBar() const { return FTabBar; }

    int PageCount() const { return static_cast<int>(FPages.size()); }
    // Page Index; "List index out of bounds (%d)" beyond the ends.
    TTabSheet* Pages(int Index) const;

    // The page shown, null when there is none. Setting a sheet of another page control does
    // nothing; setting one whose tab is hidden shows it all the same.
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* Value);
    int ActivePageIndex() const;
    // A place beyond the pages leaves no page active.
    void SetActivePageIndex(int Value);
    // The next (or previous) page with a visible tab after the active one, wrapping around;
    // null when there is none.
    TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward) const;
    // Moves to the next page as the user would, so OnChange follows.
    void SelectNextPage(bool GoForward);

    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition Value);

    // The user moved to another page (by its tab or SelectNextPage); not raised when the
    // program sets ActivePage.
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

    // The area the pages fill: the client area less the tabs and the frame.
    void AdjustClientRect(QRect& Rect) const override;
    void AlignControls(QRect& Rect) override;
    void Loaded() override;

protected:
    void InsertControl(TControl* Control) override;
    void RemoveControl(TControl* Control) override;
    bool WidgetEvent(QEvent* Event) override;
    void FontChanged() override;
    virtual void Change();

private:
    friend class TTabSheet;
    void MovePage(TTabSheet* Page, int NewIndex);
    // Rebuilds the tabs from the pages whose tabs are visible and marks the active one.
    void UpdateTabs();
    // Shows the active page and hides the others.
    void ShowActivePage();
    // The tab strip's thickness across its edge.
    int TabExtent() const;
    void TabBarChanged(int Index);

    QTabBar* FTabBar;
    std::vector<TTabSheet*> FPages;
    // The page of every tab, in tab order.
    std::vector<TTabSheet*> FTabPages;
    TTabSheet* FActivePage = nullptr;
    TTabPosition FTabPosition = tpTop;
    bool FUpdatingTabs = false;
    TNotifyEvent FOnChange;
};

using TTabPosition = TPageControl::TTabPosition;

// Makes TPageControl and TTabSheet known to form descriptions; safe to call more than once.
void RegisterComCtrlsClasses();
// Every program that uses this unit can read descriptions holding its classes.
inline const bool ComCtrlsClassesRegistered = (RegisterComCtrlsClasses(), true);
