/*
 * Declares the standard controls, each built on one Qt widget: a label that fits its text, a
 * one-line edit, a multi-line memo whose lines are a TStrings view of its document, a push button
 * that can end a modal form, and a group box. The Q_PROPERTY entries expose the values a form
 * description sets, and their enums are registered with Q_ENUM so they can be read by name. TMemo
 * and the value list editor share TEdit::TBorderStyle and TMemo::TScrollStyle.
 */
#pragma once
// Labels, edits, memos, buttons and group boxes.

#include "Controls.h"

// Forward declarations keep Qt's widget headers out of this header; only the accessors return
// these types.
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;

class TLabel : public TControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    // Q_INVOKABLE lets Qt's meta-object system call the constructor, with the owner as its
    // argument.
    Q_INVOKABLE explicit TLabel(TComponent* AOwner);
    QLabel* Label() const;
    void SetText(const QString& Value) override;
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    // Runs after the properties are read and fits the label then, since AdjustSize does nothing
    // while loading.
    void Loaded() override;

protected:
    void FontChanged() override;
    // Fits the label to its text: the whole text on one line, or its width kept with word wrap.
    void AdjustSize();

private:
    // By default a label fits its text and keeps it on one line.
    bool FAutoSize = true;
    bool FWordWrap = false;
};

class TEdit : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TWinControl::TBevelKind BevelKind READ BevelKind WRITE SetBevelKind)
public:
    // bsNone hides the frame; bsSingle draws it. TMemo and the value list editor use these values
    // too.
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)
    Q_INVOKABLE explicit TEdit(TComponent* AOwner);
    QLineEdit* LineEdit() const;
    // Text() forwards to the virtual GetText, so the property reads the editor's current text
    // rather than a stored copy.
    QString Text() const { return GetText(); }
    QString GetText() const override;
    void SetText(const QString& Value) override;
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);

private:
    TBorderStyle FBorderStyle = bsSingle;
};

class TMemo : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(TEdit::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TWinControl::TBevelKind BevelKind READ BevelKind WRITE SetBevelKind)
    Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)
public:
    // The memo shows its chosen bars always, while the value list editor shows them only when
    // needed.
    enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    Q_ENUM(TScrollStyle)
    Q_INVOKABLE explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    QPlainTextEdit* Editor() const;
    // The lines of the memo; changing them changes what it shows.
    TStrings* Lines() const { return FLines; }
    // Assign copies the given lines into the memo's own object, which stays owned by the memo.
    void SetLines(TStrings* Value) { FLines->Assign(Value); }
    QString Text() const { return GetText(); }
    QString GetText() const override;
    void SetText(const QString& Value) override;
    void Clear();
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    TEdit::TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TEdit::TBorderStyle Value);
    void SetBevelKind(TBevelKind Value) override;
    // Whether Tab types a tab character; otherwise Tab and Shift+Tab move the focus on.
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value);

protected:
    void FontChanged() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ApplyWrap();
    void ApplyFrame();
    // Created in the constructor as a child of the memo; SetLines replaces only its contents.
    TStrings* FLines;
    bool FWantTabs = false;
    // Memos wrap at the widget's width by default.
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
    TEdit::TBorderStyle FBorderStyle = TEdit::bsSingle;
};

class TButton : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    Q_INVOKABLE explicit TButton(TComponent* AOwner);
    QPushButton* Button() const;
    void SetText(const QString& Value) override;
    void SetName(const QString& Value) override;
    int ModalResult() const { return FModalResult; }
    // Only stored here; Click reads it when the button is pressed.
    void SetModalResult(int Value) { FModalResult = Value; }
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value);
    bool WordWrap() const { return FWordWrap; }
    // Only stored; the Qt button's text layout is not changed.
    void SetWordWrap(bool Value) { FWordWrap = Value; }
    // OnClick, then the modal result to the form the button sits on.
    void Click() override;

protected:
    // Return presses a focused button, as Space does.
    bool WidgetEvent(QEvent* Event) override;

private:
    // Zero means no modal result, so clicking leaves the form open.
    int FModalResult = 0;
    bool FDefault = false;
    bool FCancel = false;
    bool FWordWrap = false;
};

class TGroupBox : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    Q_INVOKABLE explicit TGroupBox(TComponent* AOwner);
    QGroupBox* GroupBox() const;
    void SetText(const QString& Value) override;
    // Shrinks Rect to the area inside the frame and below the caption.
    void AdjustClientRect(QRect& Rect) const override;

protected:
    bool WidgetEvent(QEvent* Event) override;
};
