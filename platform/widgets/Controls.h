#pragma once
// Controls: components that hold a Qt widget and place it themselves. Geometry is ours, not Qt's:
// a windowed control lays its children out by Align and Anchors in AlignControls, which descendants
// may replace; no Qt layout takes part.

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <exception>
#include <functional>
#include <vector>

#include "Classes.h"
#include "GraphicsGui.h"

class TWinControl;

// A request that makes no sense for the object in its present state.
class EInvalidOperation : public Exception { using Exception::Exception; };

// Files dropped on a window: the handle holds the local names in the order of the drop (ShellApi
// reads and releases it).
struct TDropHandle;
using HDROP = TDropHandle*;
struct TWMDropFiles {
    HDROP Drop = nullptr;
};

// Minimum and maximum sizes; 0 means no limit.
class TSizeConstraints : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int MaxHeight READ MaxHeight WRITE SetMaxHeight)
    Q_PROPERTY(int MaxWidth READ MaxWidth WRITE SetMaxWidth)
    Q_PROPERTY(int MinHeight READ MinHeight WRITE SetMinHeight)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
public:
    explicit TSizeConstraints(QObject* Parent = nullptr) : TPersistent(Parent) {}
    int MaxHeight() const { return FMaxHeight; }
    int MaxWidth() const { return FMaxWidth; }
    int MinHeight() const { return FMinHeight; }
    int MinWidth() const { return FMinWidth; }
    void SetMaxHeight(int Value);
    void SetMaxWidth(int Value);
    void SetMinHeight(int Value);
    void SetMinWidth(int Value);
    void Assign(const TPersistent* Source) override;
    // Width and height kept inside the limits.
    int ClampWidth(int W) const;
    int ClampHeight(int H) const;

signals:
    void Changed();

private:
    int FMaxHeight = 0, FMaxWidth = 0, FMinHeight = 0, FMinWidth = 0;
};

// Mouse cursors, by the toolkit's numbers (crHandPoint and so on name them in form descriptions).
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

// The one point through which every call from Qt into the program's handlers passes: an
// exception stops here and goes to the exception handler, so none ever crosses Qt's event loop.
// Returns whether Call ran to its end, so that the caller can end an event whose handler failed.
bool DispatchCall(const std::function<void()>& Call) noexcept;
// The handler that DispatchCall hands exceptions to. The application object (Forms) installs its
// own, so that controls need not know the unit above them; without one the text goes to the log.
using TDispatchExceptionHandler = void (*)(const std::exception& E);
void SetDispatchExceptionHandler(TDispatchExceptionHandler Handler);

class TControl : public TComponent {
    Q_OBJECT
public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
    Q_ENUM(TAlign)
    enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
    Q_FLAG(TAnchors)

    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(TAnchors Anchors READ Anchors WRITE SetAnchors)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(TSizeConstraints* Constraints READ Constraints WRITE SetConstraints)
    Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(TNotifyEvent OnResize READ OnResize WRITE SetOnResize)

public:
    explicit TControl(TComponent* AOwner) : TControl(AOwner, nullptr) {}
    ~TControl() override;

    // The Qt widget that shows this control; it lives as long as the control.
    QWidget* Widget() const { return FWidget.data(); }

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* Value);
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* Value) override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    QRect BoundsRect() const { return QRect(FLeft, FTop, FWidth, FHeight); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The control's inside, in its own coordinates; anchors keep distances to its edges.
    QRect ClientRect() const { return QRect(0, 0, FWidth, FHeight); }
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }
    virtual void SetClientWidth(int Value);
    virtual void SetClientHeight(int Value);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);

    TColor Color() const { return FColor; }
    virtual void SetColor(TColor Value);
    TSizeConstraints* Constraints() const { return FConstraints; }
    void SetConstraints(TSizeConstraints* Value) { FConstraints->Assign(Value); }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);
    // The control's own font; the writer copies the given font's attributes.
    TFont* Font() const { return FFont; }
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    QString Hint() const { return FHint; }
    void SetHint(const QString& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // The caption or text the control shows; published under the name each class uses.
    QString Caption() const { return GetText(); }
    void SetCaption(const QString& Value) { SetText(Value); }
    virtual QString GetText() const { return FText; }
    virtual void SetText(const QString& Value);

    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& Value) { FOnClick = Value; }
    TNotifyEvent OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& Value) { FOnResize = Value; }

    // Asks for a repaint.
    void Invalidate();
    void Update() { Invalidate(); }
    // Runs the control's click behaviour as a mouse click would.
    virtual void Click();
    void BringToFront();

    void Loaded() override;

    // Whether the control sits in a window that exists: a form, or a control whose parents lead
    // to one.
    virtual bool HandleAllocated() const;

protected:
    // Descendants pass the widget that shows them; null gives a plain widget.
    TControl(TComponent* AOwner, QWidget* AWidget);

    // The size changed: windowed controls realign their children; then OnResize.
    virtual void Resize();
    // Asks the parent to realign its children after this control moved, resized, appeared or
    // changed its alignment.
    void RequestAlign();
    // Remembers the distances to the parent's edges that the anchors keep.
    void UpdateAnchorRules();
    // Applies the font to the widget (also the colour); descendants with special widgets add.
    virtual void FontChanged();
    // Qt's events for the widget, already inside the application's dispatch; true eats the event.
    virtual bool WidgetEvent(QEvent* Event);
    // Passes Event to WidgetEvent through the application's dispatch. An event whose handler
    // failed goes no further (Qt's own handling of it does not run), except the notices of a change
    // already made (resize, move, show, hide), which Qt still needs to keep the widget in step.
    bool DispatchWidgetEvent(QEvent* Event);
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void ApplyGeometry();
    // Tells the window manager the sizes a top-level window may take; nothing for a child.
    virtual void ApplySizeHints() {}
    void ApplyPalette();
    bool IsLoading() const { return ComponentState().testFlag(csLoading); }
    bool IsDestroying() const { return ComponentState().testFlag(csDestroying); }

    QPointer<QWidget> FWidget;
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TColor FColor = clBtnFace;
    bool FColorSet = false;
    TFont* FFont;
    // Whether a mouse click on the widget is the control's click (buttons report their own).
    bool FMouseClicks = true;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnResize;

private:
    friend class TWinControl;
    void ParentFontChanged();

    TAlign FAlign = alNone;
    TAnchors FAnchors = TAnchors(akLeft | akTop);
    // Distances to the parent's right and bottom edges, kept by right and bottom anchors, and the
    // parent's size when they were taken (for the opposite edge of an aligned control).
    int FAnchorRight = 0, FAnchorBottom = 0;
    QSize FAnchorParentSize;
    QSize FAnchorSize;
    TSizeConstraints* FConstraints;
    TCursor FCursor = crDefault;
    bool FEnabled = true;
    bool FParentFont = true;
    bool FAdoptingParentFont = false;
    QString FHint;
    bool FShowHint = false;
    bool FVisible = true;
    QString FText;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TControl::TAnchors)

using TAlign = TControl::TAlign;
using TAnchors = TControl::TAnchors;
inline constexpr TAlign alNone = TControl::alNone;
inline constexpr TAlign alTop = TControl::alTop;
inline constexpr TAlign alBottom = TControl::alBottom;
inline constexpr TAlign alLeft = TControl::alLeft;
inline constexpr TAlign alRight = TControl::alRight;
inline constexpr TAlign alClient = TControl::alClient;
inline constexpr TAlign alCustom = TControl::alCustom;
inline constexpr TControl::TAnchorKind akLeft = TControl::akLeft;
inline constexpr TControl::TAnchorKind akTop = TControl::akTop;
inline constexpr TControl::TAnchorKind akRight = TControl::akRight;
inline constexpr TControl::TAnchorKind akBottom = TControl::akBottom;

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
    Q_OBJECT
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
public:
    // The bevel drawn round the control's edge, by the toolkit's numbers; classes that offer it
    // publish BevelKind.
    enum TBevelKind { bkNone = 0, bkFlat = 3 };
    Q_ENUM(TBevelKind)

    explicit TWinControl(TComponent* AOwner) : TWinControl(AOwner, nullptr) {}
    // Frees the controls it holds, then itself.
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(static_cast<size_t>(Index)); }

    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    void SetFocus();
    bool Focused() const;

    // Lays the children out within Rect (the client area less borders): those aligned to an edge
    // take their strips from it in the order top, bottom, left, right, then client, and Rect ends
    // as what is left; the others follow their anchors. Descendants replace or extend it.
    virtual void AlignControls(QRect& Rect);
    // The part of the client area that aligned children share (inside frames and captions).
    virtual void AdjustClientRect(QRect& Rect) const { (void)Rect; }
    // Lays the children out now, unless held off or there is no window (then it is remembered or
    // skipped, as the control is not shown anyway).
    void Realign();
    // Holds realignment off until the matching EnableAlign, which then runs one if asked for.
    void DisableAlign();
    void EnableAlign();
    bool AligningControls() const { return FAligning; }

    // Files dropped from the desktop on this control or on a child that does not take them.
    bool AcceptFiles() const { return FAcceptFiles; }
    void SetAcceptFiles(bool Value);
    // The drop: the default releases it unread.
    virtual void WMDropFiles(TWMDropFiles& Message);

    TBevelKind BevelKind() const { return FBevelKind; }
    virtual void SetBevelKind(TBevelKind Value);
    // The flat bevel's colour: the desktop's shadow colour for raised and sunken edges.
    QColor BevelColor() const;

    void Loaded() override;

protected:
    TWinControl(TComponent* AOwner, QWidget* AWidget);
    void Resize() override;
    void FontChanged() override;
    // Draws the bevel over the widget's outer ring of pixels once the widget has painted.
    bool WidgetEvent(QEvent* Event) override;
    // Where a child's widget goes; a page control's pages go elsewhere.
    virtual void InsertControl(TControl* Control);
    virtual void RemoveControl(TControl* Control);
    // Re-chains Qt's focus order by the children's TabOrder.
    void UpdateTabOrder();
    // Children in the order they take their places.
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FTabList;

private:
    friend class TControl;
    bool FTabStop = false;
    bool FAcceptFiles = false;
    TBevelKind FBevelKind = bkNone;
    int FAlignLevel = 0;
    bool FAlignNeeded = false;
    bool FAligning = false;
};

using TBevelKind = TWinControl::TBevelKind;
inline constexpr TBevelKind bkNone = TWinControl::bkNone;
inline constexpr TBevelKind bkFlat = TWinControl::bkFlat;

// A windowed control that paints itself: Paint runs inside the widget's paint event.
class TCustomControl : public TWinControl {
    Q_OBJECT
public:
    explicit TCustomControl(TComponent* AOwner) : TCustomControl(AOwner, nullptr) {}

protected:
    TCustomControl(TComponent* AOwner, QWidget* AWidget);
    virtual void Paint(QPainter& Canvas) { (void)Canvas; }
    bool WidgetEvent(QEvent* Event) override;
};

// A control without a window of its own in the toolkit; here a widget like any other.
using TGraphicControl = TControl;

// Turns a toolkit cursor number into Qt's shape.
Qt::CursorShape CursorShape(TCursor Cursor);
