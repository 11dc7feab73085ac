/*
 * Wraps Qt widgets as controls. Each constructor creates its Qt widget and passes it to the base
 * class, which holds it in FWidget; the accessors cast FWidget back, and the setters check it
 * first, so without a widget they only store their field. TLabel strips access-letter ampersands
 * and fits itself to its text. TEdit and TMemo pass text and options to their editors, and the
 * memo exposes its lines through TMemoStrings, which reads and writes the document's blocks.
 * Button clicks and Escape shortcuts go through Application()->Dispatch, and Click hands its modal
 * result to the nearest enclosing form.
 */
#include "StdCtrls.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTextBlock>

#include "Consts.h"
#include "Forms.h"

// ---------------------------------------------------------------------------------------------
TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, new QLabel)
{
    // Plain text format keeps the label from reading markup in its caption.
    Label()->setTextFormat(Qt::PlainText);
    Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // These default bounds stay until a change of text, font or options lets AdjustSize fit the
    // label, and only while AutoSize is on.
    SetBounds(0, 0, 65, 13);
}

QLabel* TLabel::Label() const
{
    return static_cast<QLabel*>(FWidget.data());
}

void TLabel::SetText(const QString& Value)
{
    // The base class keeps the raw caption with its ampersands; only the Qt label gets the
    // stripped text.
    TControl::SetText(Value);
    if (FWidget) {
        // An ampersand marks an access letter; a doubled one is an ampersand.
        QString Shown = Value;
        // Doubled ampersands are parked as a control character so that removing the single ones
        // spares them: "Save && &Quit" becomes "Save & Quit".
        Shown.replace(QLatin1String("&&"), QStringLiteral("\x01"));
        Shown.remove(QLatin1Char('&'));
        Shown.replace(QChar(1), QLatin1Char('&'));
        Label()->setText(Shown);
    }
    // AdjustSize is called even without a widget; it returns at once in that case.
    AdjustSize();
}

void TLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustSize();
}

void TLabel::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    if (FWidget)
        Label()->setWordWrap(Value);
    AdjustSize();
}

void TLabel::FontChanged()
{
    TControl::FontChanged();
    AdjustSize();
}

void TLabel::Loaded()
{
    TControl::Loaded();
    AdjustSize();
}

void TLabel::AdjustSize()
{
    // Nothing is fitted while a description is being read, because Loaded fits the label once all
    // its properties are in.
    if (!FAutoSize || !FWidget || IsLoading())
        return;
    const QFontMetrics M(Label()->font());
    if (FWordWrap) {
        // With word wrap the width stays and only the height follows it. A height of zero or less
        // falls back to one line of the font.
        const int H = Label()->heightForWidth(Width());
        SetHeight(H > 0 ? H : M.height());
    } else {
        // Flag 0 measures the text as given, line breaks included. The height is at least one font
        // line, so an empty caption keeps the height of one line.
        const QSize S = M.size(0, Label()->text());
        SetBounds(Left(), Top(), S.width(), std::max(S.height(), M.height()));
    }
}

// ---------------------------------------------------------------------------------------------
TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, new QLineEdit)
{
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
    ApplyPalette();
}

QLineEdit* TEdit::LineEdit() const
{
    return static_cast<QLineEdit*>(FWidget.data());
}

QString TEdit::GetText() const
{
    return FWidget ? LineEdit()->text() : QString();
}

void TEdit::SetText(const QString& Value)
{
    if (FWidget) {
        LineEdit()->setText(Value);
        // Putting the cursor back at the start shows the beginning of a text longer than the box.
        LineEdit()->setCursorPosition(0);
    }
}

bool TEdit::ReadOnly() const
{
    // A control without a widget reads as not read-only.
    return FWidget && LineEdit()->isReadOnly();
}

void TEdit::SetReadOnly(bool Value)
{
    if (FWidget)
        LineEdit()->setReadOnly(Value);
}

void TEdit::SetBorderStyle(TBorderStyle Value)
{
    FBorderStyle = Value;
    // bsNone removes the line edit's frame; bsSingle restores it.
    if (FWidget)
        LineEdit()->setFrame(Value != bsNone);
}

// ---------------------------------------------------------------------------------------------
namespace {
// The lines of a memo, read from and written to its editor. Every line ends with a line break,
// so the document holds one empty block after the last line.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(QPlainTextEdit* Editor, QObject* Parent)
        : TStrings(Parent), FEditor(Editor)
    {
    }

    int Count() const override
    {
        if (!FEditor)
            return 0;
        const QTextDocument* D = FEditor->document();
        // Only an empty last block is left out of the count. "a\nb\n" has three blocks and counts
        // two, "a\nb" has two and counts two, and an empty document has one empty block and counts
        // zero.
        return D->blockCount() - (D->lastBlock().text().isEmpty() ? 1 : 0);
    }
    QString Strings(int Index) const override
    {
        // CheckIndex throws before findBlockByNumber is asked for a block that does not exist.
        CheckIndex(Index, Count());
        return FEditor->document()->findBlockByNumber(Index).text();
    }
    void Put(int Index, const QString& S) override
    {
        CheckIndex(Index, Count());
        // The cursor starts at the block's beginning and selects to its end, so the line's text is
        // replaced and its line break is kept.
        QTextCursor C(FEditor->document()->findBlockByNumber(Index));
        C.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        C.insertText(S);
    }
    void Insert(int Index, const QString& S) override
    {
        const int N = Count();
        CheckIndex(Index, N + 1);
        QTextDocument* D = FEditor->document();
        // When appending, an empty last block takes S and a break. Otherwise the last line lacks
        // its break, so one is added before S: Insert(1, "b") on "a" gives "a\nb\n".
        if (Index == N) {
            QTextCursor C(D);
            C.movePosition(QTextCursor::End);
            C.insertText(D->lastBlock().text().isEmpty() ? S + QLatin1Char('\n')
                                                         : QLatin1Char('\n') + S + QLatin1Char('\n'));
            return;
        }
        QTextCursor C(D->findBlockByNumber(Index));
        // Inserting before a line types S and a break at the start of that block, which pushes the
        // old line down by one.
        C.insertText(S + QLatin1Char('\n'));
    }
    void Delete(int Index) override
    {
        CheckIndex(Index, Count());
        QTextCursor C(FEditor->document()->findBlockByNumber(Index));
        if (!C.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
            C.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        C.removeSelectedText();
    }
    void Clear() override
    {
        if (FEditor)
            FEditor->clear();
    }
    QString Text() const override
    {
        QString Result;
        const int N = Count();
        // Every line gets CR LF, the last one included: "a\nb" reads back as "a\r\nb\r\n".
        for (int I = 0; I < N; ++I)
            Result += Strings(I) + QStringLiteral("\r\n");
        return Result;
    }
    void SetText(const QString& Value) override
    {
        if (!FEditor)
            return;
        QString T = Value;
        // CR LF and lone CR become LF, and a missing final break is added, so that the text keeps
        // the block rule that Count relies on. An empty value stays empty.
        T.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        T.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!T.isEmpty() && !T.endsWith(QLatin1Char('\n')))
            T += QLatin1Char('\n');
        FEditor->setPlainText(T);
    }

private:
    // Limit is exclusive. Insert passes Count() + 1, so index Count() is allowed and appends.
    static void CheckIndex(int Index, int Limit)
    {
        if (Index < 0 || Index >= Limit)
            throw EListError(Format(Consts::SListIndexError, Index));
    }
    // Guarded pointer, which becomes null if the editor is deleted; Count, Clear and SetText then
    // treat the memo as empty.
    QPointer<QPlainTextEdit> FEditor;
};
} // namespace

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner, new QPlainTextEdit)
{
    // The lines object is a child of the memo and is made before any setter below uses the editor.
    FLines = new TMemoStrings(Editor(), this);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    // Files dropped on the text reach the window that takes them, as the memo does not.
    Editor()->viewport()->installEventFilter(this);
    ApplyWrap();
    // These two calls push the default scroll and tab settings to the new editor, because the
    // field initialisers alone never reach the widget.
    SetScrollBars(ssNone);
    SetWantTabs(false);
}

TMemo::~TMemo()
{
    // The filter is removed only while the editor still exists.
    if (FWidget)
        Editor()->viewport()->removeEventFilter(this);
}

QPlainTextEdit* TMemo::Editor() const
{
    return static_cast<QPlainTextEdit*>(FWidget.data());
}

QString TMemo::GetText() const
{
    // The text is read through the lines, so every line comes back ending in CR LF.
    return FLines->Text();
}

void TMemo::SetText(const QString& Value)
{
    FLines->SetText(Value);
}

void TMemo::Clear()
{
    FLines->Clear();
}

bool TMemo::ReadOnly() const
{
    return FWidget && Editor()->isReadOnly();
}

void TMemo::SetReadOnly(bool Value)
{
    if (FWidget)
        Editor()->setReadOnly(Value);
}

void TMemo::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    ApplyWrap();
}

void TMemo::ApplyWrap()
{
    if (!FWidget)
        return;
    Editor()->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // A word longer than the width breaks mid-word instead of running past the edge.
    Editor()->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TMemo::SetScrollBars(TScrollStyle Value)
{
    FScrollBars = Value;
    if (!FWidget)
        return;
    const bool H = Value == ssHorizontal || Value == ssBoth;
    const bool V = Value == ssVertical || Value == ssBoth;
    // The bars that are chosen are always shown and the others never are, whatever the size of the
    // text.
    Editor()->setHorizontalScrollBarPolicy(H ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor()->setVerticalScrollBarPolicy(V ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SetBorderStyle(TEdit::TBorderStyle Value)
{
    FBorderStyle = Value;
    ApplyFrame();
}

void TMemo::SetBevelKind(TBevelKind Value)
{
    TWinControl::SetBevelKind(Value);
    ApplyFrame();
}

void TMemo::ApplyFrame()
{
    if (!FWidget)
        return;
    // A single border takes precedence over the bevel; only bsNone with a flat bevel gets the
    // one-pixel box.
    if (FBorderStyle == TEdit::bsSingle) {
        Editor()->setFrameShape(QFrame::StyledPanel);
    } else if (BevelKind() == bkFlat) {
        // A plain one-pixel frame keeps the text clear of the ring the bevel line is drawn on.
        Editor()->setFrameShape(QFrame::Box);
        Editor()->setFrameShadow(QFrame::Plain);
        Editor()->setLineWidth(1);
    } else {
        Editor()->setFrameShape(QFrame::NoFrame);
    }
}

void TMemo::SetWantTabs(bool Value)
{
    FWantTabs = Value;
    if (FWidget)
        Editor()->setTabChangesFocus(!Value);
}

bool TMemo::eventFilter(QObject* Watched, QEvent* Event)
{
    // The text area is a widget of its own; files dropped on it go where the memo's would.
    if (FWidget && Watched == Editor()->viewport() && !IsDestroying()) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            // Drag events go through the control's own event handling, and its answer tells Qt
            // whether the viewport consumed them; all other viewport events go on to the editor
            // unchanged.
            return DispatchWidgetEvent(Event);
        default:
            return false;
        }
    }
    // Events on other watched objects are left to the base class's filter.
    return TWinControl::eventFilter(Watched, Event);
}

void TMemo::FontChanged()
{
    TWinControl::FontChanged();
    if (FWidget)
        Editor()->document()->setDefaultFont(Editor()->font());
}

// ---------------------------------------------------------------------------------------------
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton)
{
    FMouseClicks = false;
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
    // With auto-default off, focus alone never makes the button the default one; only SetDefault
    // does.
    Button()->setAutoDefault(false);
    // Clicks go through Dispatch, so an exception from OnClick stops at the application's handler
    // and never crosses Qt's event loop.
    QObject::connect(Button(), &QPushButton::clicked, this,
                     [this] { Application()->Dispatch([this] { Click(); }); });
}

QPushButton* TButton::Button() const
{
    return static_cast<QPushButton*>(FWidget.data());
}

void TButton::SetText(const QString& Value)
{
    TWinControl::SetText(Value);
    if (FWidget)
        Button()->setText(Value);
}

void TButton::SetName(const QString& Value)
{
    // The old name is kept in order to tell whether the caption still shows it.
    const QString Old = Name();
    TWinControl::SetName(Value);
    // A button still showing its name shows the new one, unless a description is being read.
    const bool OwnerLoading =
        Owner() != nullptr && Owner()->ComponentState().testFlag(csLoading);
    // A button named Button1 and captioned "Button1" that is renamed OkButton shows "OkButton"; a
    // caption set to anything else stays as it is.
    if (!IsLoading() && !OwnerLoading && Caption() == Old)
        SetText(Value);
}

void TButton::SetDefault(bool Value)
{
    FDefault = Value;
    if (FWidget)
        Button()->setDefault(Value);
}

void TButton::SetCancel(bool Value)
{
    FCancel = Value;
    if (!FWidget)
        return;
    if (Value) {
        // The shortcut is a child of the button and carries the name "Cancel", so that
        // SetCancel(false) can find it and delete it.
        auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), Button());
        Escape->setObjectName(QStringLiteral("Cancel"));
        QObject::connect(Escape, &QShortcut::activated, this,
                         [this] { Application()->Dispatch([this] { Click(); }); });
    } else if (auto* Escape = Button()->findChild<QShortcut*>(QStringLiteral("Cancel"))) {
        delete Escape;
    }
}

bool TButton::WidgetEvent(QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        // Return or Enter, not auto-repeated, with no modifier except the keypad one, on the
        // focused button clicks it. The event is consumed, so it goes no further.
        if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && !Key->isAutoRepeat()
            && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && Button()->hasFocus()) {
            Button()->click();
            return true;
        }
    }
    return TWinControl::WidgetEvent(Event);
}

void TButton::Click()
{
    TWinControl::Click();
    // A modal result of zero (mrNone) leaves every form alone.
    if (FModalResult == 0)
        return;
    // The walk stops at the first form among the parents, so a button inside a group box still
    // sets the result of the form the box sits on.
    for (TWinControl* P = Parent(); P != nullptr; P = P->Parent())
        if (auto* Form = qobject_cast<TCustomForm*>(P)) {
            Form->SetModalResult(FModalResult);
            break;
        }
}

// ---------------------------------------------------------------------------------------------
TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner, new QGroupBox)
{
    SetBounds(0, 0, 185, 105);
}

QGroupBox* TGroupBox::GroupBox() const
{
    return static_cast<QGroupBox*>(FWidget.data());
}

void TGroupBox::SetText(const QString& Value)
{
    TCustomControl::SetText(Value);
    if (FWidget)
        GroupBox()->setTitle(Value);
}

void TGroupBox::AdjustClientRect(QRect& Rect) const
{
    if (!FWidget)
        return;
    // The frame and the caption take a border; a box without a caption keeps a slim top edge.
    const QFontMetrics M(GroupBox()->font());
    // With a 13-pixel font line, a captioned box gets a client area inset by 13 at the top and by
    // 2 on the other sides.
    const int Top = GroupBox()->title().isEmpty() ? 2 : M.height();
    Rect.adjust(2, Top, -2, -2);
}

bool TGroupBox::WidgetEvent(QEvent* Event)
{
    // The group box paints its own frame.
    return TWinControl::WidgetEvent(Event);
}
