#pragma once
// A strip of push buttons for the foot (or the side) of a dialog: it owns a collection of
// buttons, each item owning one TButton, and lines them up in a row or a column, flush with one
// end or centred, with a fixed gap between neighbours and a fixed margin from the end.

#include <QPointer>

#include "Classes.h"
#include "Controls.h"
#include "StdCtrls.h"

class TQelDlgButtonPanel;
class TQelDlgButtons;

// One button of the panel. The button is a sub-component: a form description sets its
// properties through the item (Button.Caption = 'OK').
class TQelDlgButton : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TButton* Button READ Button)
public:
    // Creates the button on the collection's panel (owner and parent) and names it.
    Q_INVOKABLE explicit TQelDlgButton(TCollection* Collection);
    // Frees the button, which takes it off the panel; then the item leaves its collection.
    ~TQelDlgButton() override;

    TButton* Button() const { return FButton.data(); }

    // Copies the settings of Source's button onto this item's button, one after another as if
    // each were set; anything but a TQelDlgButton is ignored.
    virtual void CopyFrom(const TPersistent* Source);
    void Assign(const TPersistent* Source) override { CopyFrom(Source); }

    // Names the button "DlgButton<n>", n starting at Number and stepping over the names that
    // the other items' buttons bear and the names that clash on the panel.
    void AssignButtonName(int Number);

private:
    QPointer<TButton> FButton;
};

class TQelDlgButtons : public TCollection {
    Q_OBJECT
public:
    explicit TQelDlgButtons(TQelDlgButtonPanel* Panel);

    TQelDlgButtonPanel* Panel() const { return FPanel; }
    TPersistent* GetOwner() const override;
    TQelDlgButton* Items(int Index) const;
    TQelDlgButton* Add() { return static_cast<TQelDlgButton*>(TCollection::Add()); }

private:
    TQelDlgButtonPanel* FPanel;
};

class TQelDlgButtonPanel : public TCustomControl {
    Q_OBJECT
public:
    enum TQelButtonAlign : quint8 { baTopLeft, baRightBottom, baCenter };
    Q_ENUM(TQelButtonAlign)

    Q_PROPERTY(TQelButtonAlign BtnAlign READ BtnAlign WRITE SetBtnAlign)
    Q_PROPERTY(quint8 BtnGap READ BtnGap WRITE SetBtnGap)
    Q_PROPERTY(quint8 BtnMargin READ BtnMargin WRITE SetBtnMargin)
    Q_PROPERTY(TQelDlgButtons* Buttons READ Buttons WRITE SetButtons)
    // Stored defaults for a writer of form descriptions: Align is written when not alNone; the
    // three layout settings have none and are always written.
    Q_CLASSINFO("Default.Align", "alNone")

public:
    Q_INVOKABLE explicit TQelDlgButtonPanel(TComponent* AOwner);
    // Frees the collection (every item and so every button), then the control.
    ~TQelDlgButtonPanel() override;

    TQelButtonAlign BtnAlign() const { return FBtnAlign; }
    void SetBtnAlign(TQelButtonAlign Value);
    quint8 BtnGap() const { return FBtnGap; }
    void SetBtnGap(quint8 Value);
    quint8 BtnMargin() const { return FBtnMargin; }
    void SetBtnMargin(quint8 Value);
    TQelDlgButtons* Buttons() const { return FButtons; }
    // Copies the items of Value into the panel's own collection (the panel keeps the one it made).
    void SetButtons(TQelDlgButtons* Value);

    // How many times the buttons were laid out; a setter given the present value adds none.
    int LayoutCount() const { return FLayoutCount; }

protected:
    // Every realignment of the children ends in the button layout.
    void AlignControls(QRect& Rect) override;
    // The standard alignment of children on Rect, then the buttons along what is left.
    virtual void LayoutButtons(QRect& Rect);
    // Asks for a realignment and draws nothing: changes the panel was not told of (a button
    // resized or shown, an item added) are laid out at the latest on the next paint.
    void Paint(QPainter& Canvas) override;

private:
    // Whether a button takes part in the layout: a hidden one takes no room and keeps its place.
    bool Counts(const TButton* Button) const;

    TQelButtonAlign FBtnAlign;
    quint8 FBtnGap;
    quint8 FBtnMargin;
    TQelDlgButtons* FButtons;
    int FLayoutCount = 0;
};

using TQelButtonAlign = TQelDlgButtonPanel::TQelButtonAlign;
inline constexpr TQelButtonAlign baTopLeft = TQelDlgButtonPanel::baTopLeft;
inline constexpr TQelButtonAlign baRightBottom = TQelDlgButtonPanel::baRightBottom;
inline constexpr TQelButtonAlign baCenter = TQelDlgButtonPanel::baCenter;

// Makes the panel known to form descriptions; safe to call more than once.
void RegisterButtonPanelClasses();
