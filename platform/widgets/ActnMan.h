#pragma once
// Actions, image lists and the action manager with its tool bars.

#include <QImage>
#include <QPointer>

#include <vector>

#include "Controls.h"

class TActionManager;
class TCustomActionBar;

class TAction : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Category READ Category WRITE SetCategory)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(TNotifyEvent OnExecute READ OnExecute WRITE SetOnExecute)
public:
    Q_INVOKABLE explicit TAction(TComponent* AOwner);
    ~TAction() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    QString Category() const { return FCategory; }
    void SetCategory(const QString& Value) { FCategory = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    QString Hint() const { return FHint; }
    void SetHint(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TNotifyEvent OnExecute() const { return FOnExecute; }
    void SetOnExecute(const TNotifyEvent& Value) { FOnExecute = Value; }

    // Runs OnExecute when enabled; returns whether it ran.
    bool Execute();

    TActionManager* ActionList() const { return FActionList; }
    void SetActionList(TActionManager* Value);
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* Value) override;

signals:
    void Changed();

private:
    QString FCaption;
    QString FCategory;
    bool FEnabled = true;
    QString FHint;
    int FImageIndex = -1;
    bool FVisible = true;
    TNotifyEvent FOnExecute;
    TActionManager* FActionList = nullptr;
};

class TImageList : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    Q_INVOKABLE explicit TImageList(TComponent* AOwner) : TComponent(AOwner) {}
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { FHeight = Value; }
    int Count() const { return static_cast<int>(FImages.size()); }
    // Adds a picture, scaled to the list's size when it differs; returns its index.
    int Add(const QImage& Image);
    void Clear();
    // Picture Index; a null image beyond the ends.
    QImage Images(int Index) const;

signals:
    void Changed();

private:
    int FWidth = 16;
    int FHeight = 16;
    std::vector<QImage> FImages;
};

// One entry of an action bar: an action with the caption and picture it shows there, or a
// separator (caption "-" and no action).
class TActionClientItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TAction* Action READ Action WRITE SetAction)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
public:
    Q_INVOKABLE explicit TActionClientItem(TCollection* Collection);
    TAction* Action() const { return FAction; }
    void SetAction(TAction* Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Separator() const { return FAction == nullptr && FCaption == QLatin1String("-"); }

private:
    QPointer<TAction> FAction;
    QString FCaption;
    int FImageIndex = -1;
};

class TActionClients : public TOwnedCollection {
    Q_OBJECT
public:
    explicit TActionClients(TPersistent* AOwner);
    TActionClientItem* Items(int Index) const
    {
        return static_cast<TActionClientItem*>(TCollection::Items(Index));
    }
    TActionClientItem* Add() { return static_cast<TActionClientItem*>(TCollection::Add()); }

protected:
    void Update(TCollectionItem* Item) override;
};

// One action bar of the manager: the bar control and its items.
class TActionBarItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TCustomActionBar* ActionBar READ ActionBar WRITE SetActionBar)
    Q_PROPERTY(TActionClients* Items READ Items WRITE SetItems)
public:
    Q_INVOKABLE explicit TActionBarItem(TCollection* Collection);
    TCustomActionBar* ActionBar() const { return FActionBar; }
    void SetActionBar(TCustomActionBar* Value);
    TActionClients* Items() const { return FItems; }
    void SetItems(TActionClients* Value) { FItems->Assign(Value); }
    TActionManager* Manager() const;
    // Tells the bar to show the items again.
    void Refresh();

private:
    QPointer<TCustomActionBar> FActionBar;
    TActionClients* FItems;
};

class TActionBars : public TOwnedCollection {
    Q_OBJECT
public:
    explicit TActionBars(TActionManager* AOwner);
    TActionBarItem* Items(int Index) const
    {
        return static_cast<TActionBarItem*>(TCollection::Items(Index));
    }
    TActionBarItem* Add() { return static_cast<TActionBarItem*>(TCollection::Add()); }
};

class TActionManager : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TActionBars* ActionBars READ ActionBars WRITE SetActionBars)
    Q_PROPERTY(TImageList* Images READ Images WRITE SetImages)
    Q_PROPERTY(QString StyleName READ StyleName WRITE SetStyleName)
public:
    Q_INVOKABLE explicit TActionManager(TComponent* AOwner);
    ~TActionManager() override;
    TActionBars* ActionBars() const { return FActionBars; }
    void SetActionBars(TActionBars* Value) { FActionBars->Assign(Value); }
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);
    QString StyleName() const { return FStyleName; }
    void SetStyleName(const QString& Value) { FStyleName = Value; }

    int ActionCount() const { return static_cast<int>(FActions.size()); }
    TAction* Actions(int Index) const { return FActions.at(static_cast<size_t>(Index)); }
    void AddAction(TAction* Action);
    void RemoveAction(TAction* Action);
    // Shows the items of every bar again.
    void RefreshBars();
    void Loaded() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TActionBars* FActionBars;
    TImageList* FImages = nullptr;
    QString FStyleName;
    std::vector<TAction*> FActions;
};

// The colours an action bar paints with.
class TXPColorMap : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int HighlightColor READ HighlightColor WRITE SetHighlightColor)
    Q_PROPERTY(int UnusedColor READ UnusedColor WRITE SetUnusedColor)
    Q_PROPERTY(int BtnSelectedColor READ BtnSelectedColor WRITE SetBtnSelectedColor)
    Q_PROPERTY(int FontColor READ FontColor WRITE SetFontColor)
public:
    explicit TXPColorMap(QObject* Parent = nullptr) : TPersistent(Parent) {}
    TColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(TColor Value);
    TColor UnusedColor() const { return FUnusedColor; }
    void SetUnusedColor(TColor Value);
    TColor BtnSelectedColor() const { return FBtnSelectedColor; }
    void SetBtnSelectedColor(TColor Value);
    // The captions' colour: one of the map's own, so that they stay readable on its fixed
    // background whatever the desktop's colour scheme.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    void Assign(const TPersistent* Source) override;

signals:
    void Changed();

private:
    TColor FHighlightColor = 0xD1E4E6;
    TColor FUnusedColor = 0xE6EBEC;
    TColor FBtnSelectedColor = clBtnFace;
    TColor FFontColor = clBlack;
};

class QMenu;
class QShortcut;
class QToolButton;

// A bar of buttons, one per item of its action manager's bar, each with the item's caption
// (an ampersand marks the access letter) beside its picture. Buttons that do not fit the bar's
// width are taken off it and offered in the menu of a button at its right end; the bar keeps its
// height. Access letters work whether an item is on the bar or in that menu.
class TCustomActionBar : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TXPColorMap* ColorMap READ ColorMap WRITE SetColorMap)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
public:
    explicit TCustomActionBar(TComponent* AOwner);
    ~TCustomActionBar() override;
    TXPColorMap* ColorMap() const { return FColorMap; }
    void SetColorMap(TXPColorMap* Value) { FColorMap->Assign(Value); }
    void FontChanged() override;
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    TActionManager* ActionManager() const;
    // Builds the buttons from the items of the manager's bar that names this control.
    void RecreateControls(TActionBarItem* Bar);
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    QToolButton* Buttons(int Index) const;
    // The button at the right end that opens the menu of the items that do not fit; shown only
    // when there are such items.
    QToolButton* OverflowButton() const { return FOverflowButton; }
    QMenu* OverflowMenu() const { return FOverflowMenu; }
    void AlignControls(QRect& Rect) override;

protected:
    void Paint(QPainter& Canvas) override;

private:
    void UpdateButtons();
    struct TBarButton {
        QPointer<QWidget> Widget;
        QPointer<TAction> Action;
        bool Separator = false;
        // The item's entry in the overflow menu and its access letter.
        QPointer<QAction> Entry;
        QPointer<QShortcut> AccessKey;
    };
    TXPColorMap* FColorMap;
    int FSpacing = 0;
    QPointer<TActionBarItem> FBar;
    std::vector<TBarButton> FButtons;
    QToolButton* FOverflowButton = nullptr;
    QMenu* FOverflowMenu = nullptr;
};

class TActionToolBar : public TCustomActionBar {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TActionToolBar(TComponent* AOwner);
};
