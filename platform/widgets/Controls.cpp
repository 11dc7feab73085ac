/*
 * A control layer over Qt widgets. Each TControl wraps one QWidget, keeps its own copy of bounds,
 * font, colour, cursor and visibility, and receives the widget's events through an event filter
 * that passes them to WidgetEvent inside DispatchCall, so exceptions stop before Qt. TWinControl
 * owns a child list and a tab order list, parents the children's widgets, and lays them out
 * through Realign, AdjustClientRect and AlignControls: aligned children are stacked edge by edge,
 * then unaligned ones follow their anchors from distances that UpdateAnchorRules records. Every
 * SetBounds passes through TSizeConstraints, fonts flow down to children with ParentFont, local
 * files dropped on a control go to the nearest windowed control that accepts them, and
 * TCustomControl routes painting to Paint.
 */
#include "Controls.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>

#include "Consts.h"
#include "ShellApi.h"

namespace {
// The handler that DispatchCall reports exceptions to; while it is null they go to qWarning.
TDispatchExceptionHandler GDispatchExceptionHandler = nullptr;
} // namespace

void SetDispatchExceptionHandler(TDispatchExceptionHandler Handler) { GDispatchExceptionHandler = Handler; }

bool DispatchCall(const std::function<void()>& Call) noexcept
{
    // The reporter is itself guarded, so an exception thrown while reporting cannot leave this
    // noexcept function.
    auto Handle = [](const std::exception& E) noexcept {
        try {
            if (GDispatchExceptionHandler != nullptr)
                GDispatchExceptionHandler(E);
            else
                qWarning("%s", E.what());
        } catch (...) {
            // A failing error handler has nobody left to tell.
        }
    };
    try {
        Call();
        return true;
    } catch (const std::exception& E) {
        Handle(E);
    } catch (...) {
        // Exceptions not derived from std::exception are reported as an Exception built from
        // SUnknownException.
        Handle(Exception(Consts::SUnknownException));
    }
    // False tells the caller the call did not complete, so it can choose a fallback.
    return false;
}

// ---------------------------------------------------------------------------------------------
void TSizeConstraints::SetMaxHeight(int Value)
{
    // Negative values are stored as 0, which means no limit; Changed makes the owning control
    // reapply its bounds.
    if (FMaxHeight != Value) {
        FMaxHeight = std::max(0, Value);
        emit Changed();
    }
}
void TSizeConstraints::SetMaxWidth(int Value)
{
    if (FMaxWidth != Value) {
        FMaxWidth = std::max(0, Value);
        emit Changed();
    }
}
void TSizeConstraints::SetMinHeight(int Value)
{
    if (FMinHeight != Value) {
        FMinHeight = std::max(0, Value);
        emit Changed();
    }
}
void TSizeConstraints::SetMinWidth(int Value)
{
    if (FMinWidth != Value) {
        FMinWidth = std::max(0, Value);
        emit Changed();
    }
}

void TSizeConstraints::Assign(const TPersistent* Source)
{
    // All four limits are copied before one Changed, so the bounds are reclamped once and never
    // against a half-copied set.
    if (const auto* S = qobject_cast<const TSizeConstraints*>(Source)) {
        FMaxHeight = S->FMaxHeight;
        FMaxWidth = S->FMaxWidth;
        FMinHeight = S->FMinHeight;
        FMinWidth = S->FMinWidth;
        emit Changed();
        return;
    }
    TPersistent::Assign(Source);
}

int TSizeConstraints::ClampWidth(int W) const
{
    // The maximum is applied before the minimum, so the minimum wins when they conflict: max 100,
    // min 150 turns 120 into 100 and then 150.
    if (FMaxWidth > 0 && W > FMaxWidth)
        W = FMaxWidth;
    if (FMinWidth > 0 && W < FMinWidth)
        W = FMinWidth;
    return W;
}

int TSizeConstraints::ClampHeight(int H) const
{
    if (FMaxHeight > 0 && H > FMaxHeight)
        H = FMaxHeight;
    if (FMinHeight > 0 && H < FMinHeight)
        H = FMinHeight;
    return H;
}

// ---------------------------------------------------------------------------------------------
Qt::CursorShape CursorShape(TCursor Cursor)
{
    // crDefault and any shape not listed fall back to the arrow.
    switch (Cursor) {
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// ---------------------------------------------------------------------------------------------
TControl::TControl(TComponent* AOwner, QWidget* AWidget)
    : TComponent(AOwner), FFont(new TFont(this)), FConstraints(new TSizeConstraints(this))
{
    // With no widget given, a plain QWidget is made; either way the control filters its events.
    FWidget = AWidget != nullptr ? AWidget : new QWidget;
    FWidget->installEventFilter(this);
    connect(FFont, &TFont::Changed, this, [this] {
        // A font change the program makes turns ParentFont off, while a copy taken from the
        // parent, flagged by FAdoptingParentFont, keeps it on.
        if (!FAdoptingParentFont)
            FParentFont = false;
        FontChanged();
    });
    connect(FConstraints, &TSizeConstraints::Changed, this, [this] {
        // The current bounds go back through SetBounds so they are clamped to the new limits;
        // top-level windows also get new size hints.
        SetBounds(FLeft, FTop, FWidth, FHeight);
        if (FWidget && FWidget->isWindow())
            ApplySizeHints();
    });
    // Called from the constructor, this reaches TControl's own FontChanged and applies the initial
    // font and colours to the widget.
    FontChanged();
}

TControl::~TControl()
{
    // Destroying comes before leaving the parent, so the parent's RemoveControl sees IsDestroying
    // and leaves the widget alone for this destructor to delete.
    Destroying();
    if (FParent != nullptr)
        FParent->RemoveControl(this);
    FParent = nullptr;
    if (FWidget) {
        FWidget->removeEventFilter(this);
        delete FWidget.data();
    }
}

bool TControl::HandleAllocated() const
{
    // True only when the whole chain of parents reports it; in this implementation a control
    // without a parent reports false.
    return FWidget && FParent != nullptr && FParent->HandleAllocated();
}

TComponent* TControl::GetParentComponent() const
{
    return FParent;
}

void TControl::SetParentComponent(TComponent* Value)
{
    // A non-windowed value is ignored, leaving the parent as it was.
    if (auto* W = qobject_cast<TWinControl*>(Value))
        SetParent(W);
}

void TControl::SetParent(TWinControl* Value)
{
    if (FParent == Value)
        return;
    // A control cannot be its own parent; any other value first leaves the old parent.
    if (Value == this)
        throw EInvalidOperation(Consts::SControlParentSelf);
    if (FParent != nullptr)
        FParent->RemoveControl(this);
    FParent = Value;
    if (Value == nullptr)
        return;
    Value->InsertControl(this);
    if (FParentFont)
        ParentFontChanged();
    // While the new parent is laying out its children, the anchor distances recorded before are
    // kept rather than taken from the moved position.
    if (!Value->FAligning)
        UpdateAnchorRules();
    RequestAlign();
    // A windowed control lays out its own children once it has a parent and can have a handle.
    if (auto* W = qobject_cast<TWinControl*>(this))
        W->Realign();
}

void TControl::ApplyGeometry()
{
    if (!FWidget)
        return;
    // A top-level window is moved and sized only while it has no parent; a window that has one is
    // left where it is.
    if (FWidget->isWindow()) {
        if (FParent == nullptr) {
            ApplySizeHints();
            FWidget->move(FLeft, FTop);
            FWidget->resize(FWidth, FHeight);
        }
        return;
    }
    FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Sizes are clamped before the comparison, so bounds that clamp to the current ones do
    // nothing.
    AWidth = std::max(0, FConstraints->ClampWidth(AWidth));
    AHeight = std::max(0, FConstraints->ClampHeight(AHeight));
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    const bool Resized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    ApplyGeometry();
    // Moves made by the parent's alignment pass do not overwrite the recorded anchor distances.
    if (FParent == nullptr || !FParent->FAligning)
        UpdateAnchorRules();
    RequestAlign();
    // Resize, and with it OnResize, runs only when the size changed, not for a move.
    if (Resized)
        Resize();
}

void TControl::SetClientWidth(int Value)
{
    // The client area is taken to be the whole control here, so client sizes set the outer size.
    SetWidth(Value);
}

void TControl::SetClientHeight(int Value)
{
    SetHeight(Value);
}

void TControl::Resize()
{
    // OnResize is held back while loading and while destroying.
    if (!IsLoading() && !IsDestroying())
        FOnResize(this);
}

void TControl::RequestAlign()
{
    if (FParent != nullptr)
        FParent->Realign();
}

void TControl::UpdateAnchorRules()
{
    if (FParent == nullptr)
        return;
    // Example: in a parent 400 wide, a control at left 300 and 50 wide is 50 from the right edge,
    // stored in FAnchorRight.
    const QRect R = FParent->ClientRect();
    FAnchorRight = R.width() - (FLeft + FWidth);
    FAnchorBottom = R.height() - (FTop + FHeight);
    FAnchorParentSize = R.size();
    FAnchorSize = QSize(FWidth, FHeight);
}

void TControl::SetAlign(TAlign Value)
{
    if (FAlign == Value)
        return;
    FAlign = Value;
    // An aligned control keeps to the edges it is aligned to.
    static const TAnchors AnchorAlign[] = {
        akLeft | akTop,                       // alNone
        akLeft | akTop | akRight,             // alTop
        akLeft | akRight | akBottom,          // alBottom
        akLeft | akTop | akBottom,            // alLeft
        akRight | akTop | akBottom,           // alRight
        akLeft | akTop | akRight | akBottom,  // alClient
        akLeft | akTop,                       // alCustom
    };
    // The table is indexed by the TAlign value, so its rows follow the enum's order from alNone to
    // alCustom.
    FAnchors = AnchorAlign[Value];
    RequestAlign();
}

void TControl::SetAnchors(TAnchors Value)
{
    if (FAnchors == Value)
        return;
    FAnchors = Value;
    if (FParent == nullptr || !FParent->FAligning)
        UpdateAnchorRules();
    RequestAlign();
}

void TControl::SetColor(TColor Value)
{
    FColor = Value;
    FColorSet = true;
    ApplyPalette();
}

void TControl::ApplyPalette()
{
    // Nothing changes until a colour has been set, so the widget keeps the style's palette until
    // then.
    if (!FWidget || !FColorSet)
        return;
    QPalette P = FWidget->palette();
    const QColor C = ColorToQColor(FColor);
    // The background only: text boxes inside keep their own window colour.
    P.setColor(QPalette::Window, C);
    FWidget->setPalette(P);
    FWidget->setAutoFillBackground(true);
}

void TControl::FontChanged()
{
    if (!FWidget)
        return;
    // The font colour goes to plain, edit and button text alike.
    FWidget->setFont(ToQFont(*FFont, false));
    QPalette P = FWidget->palette();
    const QColor C = ColorToQColor(FFont->Color());
    P.setColor(QPalette::WindowText, C);
    P.setColor(QPalette::Text, C);
    P.setColor(QPalette::ButtonText, C);
    FWidget->setPalette(P);
}

void TControl::ParentFontChanged()
{
    if (FParent == nullptr)
        return;
    // The flag marks the Assign below as an inherited font, so the font's Changed handler keeps
    // ParentFont on.
    FAdoptingParentFont = true;
    FFont->Assign(FParent->Font());
    FAdoptingParentFont = false;
}

void TControl::SetParentFont(bool Value)
{
    FParentFont = Value;
    if (Value)
        ParentFontChanged();
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
    if (!FWidget)
        return;
    // unsetCursor lets the widget show its parent's cursor again.
    if (Value == crDefault)
        FWidget->unsetCursor();
    else
        FWidget->setCursor(CursorShape(Value));
}

void TControl::SetEnabled(bool Value)
{
    FEnabled = Value;
    if (FWidget)
        FWidget->setEnabled(Value);
}

void TControl::SetHint(const QString& Value)
{
    FHint = Value;
    // The tooltip is rebuilt from the current ShowHint setting.
    SetShowHint(FShowHint);
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    if (FWidget)
        FWidget->setToolTip(Value ? FHint : QString());
}

void TControl::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    // A control without a parent only records the flag; InsertControl applies it when the widget
    // is parented.
    if (FWidget && FParent != nullptr)
        FWidget->setVisible(Value);
    RequestAlign();
}

void TControl::SetText(const QString& Value)
{
    FText = Value;
    Invalidate();
}

void TControl::Invalidate()
{
    if (FWidget)
        FWidget->update();
}

void TControl::Click()
{
    FOnClick(this);
}

void TControl::BringToFront()
{
    if (FWidget)
        FWidget->raise();
}

void TControl::Loaded()
{
    TComponent::Loaded();
}

bool TControl::eventFilter(QObject* Watched, QEvent* Event)
{
    // Events of other objects, and all events once destruction has begun, go to the widget
    // untouched.
    if (Watched != FWidget.data() || IsDestroying())
        return false;
    return DispatchWidgetEvent(Event);
}

bool TControl::DispatchWidgetEvent(QEvent* Event)
{
    bool Eaten = false;
    // If handling threw, geometry and show events still reach the widget so it stays consistent;
    // any other event is stopped.
    if (DispatchCall([&] { Eaten = WidgetEvent(Event); }))
        return Eaten;
    switch (Event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        return false;
    default:
        return true;
    }
}

namespace {
// The windowed control that takes files dropped on Control: itself or the nearest parent that
// accepts them.
TWinControl* FileDropTarget(TControl* Control)
{
    // A non-windowed control starts the search at its parent.
    TWinControl* W = qobject_cast<TWinControl*>(Control);
    if (W == nullptr)
        W = Control->Parent();
    while (W != nullptr && !W->AcceptFiles())
        W = W->Parent();
    return W;
}

QStringList LocalFiles(const QMimeData* Data)
{
    QStringList Names;
    if (Data == nullptr || !Data->hasUrls())
        return Names;
    // Only local files count, so a drop of web links alone is neither accepted nor delivered.
    for (const QUrl& Url : Data->urls())
        if (Url.isLocalFile()) {
            // The path's bytes as the desktop sent them, also when they are not UTF-8.
            const QByteArray Bytes = QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1());
            // Files with a host part keep Qt's own conversion; the others are rebuilt from the raw
            // path bytes through DecodeFileName.
            Names << (Url.host().isEmpty() ? QString::fromStdU16String(DecodeFileName(Bytes.toStdString()))
                                           : Url.toLocalFile());
        }
    return Names;
}
} // namespace

bool TControl::WidgetEvent(QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::Resize: {
        // Sizes set from outside (a window resized by the user, a page sized by its tab control).
        const QSize S = FWidget->size();
        // The stored size follows the widget when something outside SetBounds resized it, and
        // OnResize is raised for that change.
        if (S.width() != FWidth || S.height() != FHeight) {
            FWidth = S.width();
            FHeight = S.height();
            Resize();
        }
        return false;
    }
    case QEvent::Move:
        // Only windows follow their moves, since a child's place is always set through SetBounds.
        if (FWidget->isWindow()) {
            FLeft = FWidget->x();
            FTop = FWidget->y();
        }
        return false;
    case QEvent::MouseButtonRelease: {
        auto* M = static_cast<QMouseEvent*>(Event);
        // A click needs the left button released inside the widget while the control is enabled
        // and FMouseClicks is set.
        if (FMouseClicks && FEnabled && M->button() == Qt::LeftButton &&
            FWidget->rect().contains(M->position().toPoint()))
            Click();
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* D = static_cast<QDropEvent*>(Event);
        // The drag is accepted as a copy only when some control up the chain takes files and the
        // data holds local files.
        if (FileDropTarget(this) != nullptr && !LocalFiles(D->mimeData()).isEmpty()) {
            D->setDropAction(Qt::CopyAction);
            D->accept();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto* D = static_cast<QDropEvent*>(Event);
        TWinControl* Target = FileDropTarget(this);
        const QStringList Names = LocalFiles(D->mimeData());
        if (Target == nullptr || Names.isEmpty())
            return false;
        D->setDropAction(Qt::CopyAction);
        D->accept();
        // The names are wrapped in a drop handle and a message and handed to the target's
        // WMDropFiles.
        TDropHandle Handle(Names);
        TWMDropFiles Message{&Handle};
        Target->WMDropFiles(Message);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
TWinControl::TWinControl(TComponent* AOwner, QWidget* AWidget) : TControl(AOwner, AWidget) {}

TWinControl::~TWinControl()
{
    Destroying();
    // Each child's destructor removes it from FControls through RemoveControl, which ends the
    // loop.
    while (!FControls.empty())
        delete FControls.back();
}

void TWinControl::InsertControl(TControl* Control)
{
    FControls.push_back(Control);
    if (auto* W = qobject_cast<TWinControl*>(Control))
        FTabList.push_back(W);
    if (QWidget* CW = Control->Widget()) {
        CW->setParent(Widget());
        Control->ApplyGeometry();
        // The child's widget is placed and shown or hidden as the control's own state says.
        CW->setVisible(Control->Visible());
    }
    UpdateTabOrder();
}

void TWinControl::RemoveControl(TControl* Control)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), Control), FTabList.end());
    // A child that is being destroyed keeps its widget parented; its own destructor deletes it.
    if (QWidget* CW = Control->Widget(); CW != nullptr && !Control->IsDestroying())
        CW->setParent(nullptr);
    Realign();
}

int TWinControl::TabOrder() const
{
    if (FParent == nullptr)
        return -1;
    const auto& L = FParent->FTabList;
    const auto It = std::find(L.begin(), L.end(), this);
    return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

void TWinControl::SetTabOrder(int Value)
{
    if (FParent == nullptr)
        return;
    auto& L = FParent->FTabList;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
    // Clamped to the list without this control: with three others, 10 puts it at 3, last.
    const int Pos = std::clamp(Value, 0, static_cast<int>(L.size()));
    L.insert(L.begin() + Pos, this);
    FParent->UpdateTabOrder();
}

void TWinControl::UpdateTabOrder()
{
    QWidget* Previous = nullptr;
    for (TWinControl* C : FTabList) {
        QWidget* W = C->Widget();
        if (W == nullptr)
            continue;
        // Qt only chains widgets of the same window, so a child in another window starts a new
        // chain.
        if (Previous != nullptr && Previous->window() == W->window())
            QWidget::setTabOrder(Previous, W);
        Previous = W;
    }
}

void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
    // Turning the stop off keeps NoFocus when the widget had it and otherwise leaves focus by
    // click only.
    if (FWidget)
        FWidget->setFocusPolicy(Value ? Qt::StrongFocus
                                      : (FWidget->focusPolicy() == Qt::NoFocus ? Qt::NoFocus
                                                                               : Qt::ClickFocus));
}

void TWinControl::SetFocus()
{
    if (FWidget)
        FWidget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    return FWidget && FWidget->hasFocus();
}

void TWinControl::SetAcceptFiles(bool Value)
{
    FAcceptFiles = Value;
    if (FWidget)
        FWidget->setAcceptDrops(Value);
}

// The base takes no action with the files and only releases the handle.
void TWinControl::WMDropFiles(TWMDropFiles& Message)
{
    DragFinish(Message.Drop);
}

void TWinControl::SetBevelKind(TBevelKind Value)
{
    FBevelKind = Value;
    Invalidate();
}

QColor TWinControl::BevelColor() const
{
    return FWidget ? FWidget->palette().color(QPalette::Dark) : QColor(Qt::darkGray);
}

bool TWinControl::WidgetEvent(QEvent* Event)
{
    if (Event->type() == QEvent::Paint && FBevelKind == bkFlat) {
        // The widget paints itself first (QObject::event is public and reaches its own handler,
        // past this filter); the line goes on top.
        static_cast<QObject*>(FWidget.data())->event(Event);
        QPainter P(FWidget);
        P.setPen(QPen(BevelColor(), 1));
        P.setBrush(Qt::NoBrush);
        P.drawRect(QRect(0, 0, FWidget->width() - 1, FWidget->height() - 1));
        return true;
    }
    return TControl::WidgetEvent(Event);
}

void TWinControl::FontChanged()
{
    // Children with ParentFont take the new font, and pass it on to their own children in turn.
    TControl::FontChanged();
    for (TControl* C : FControls)
        if (C->ParentFont())
            C->ParentFontChanged();
}

void TWinControl::Resize()
{
    // Children are laid out before OnResize, so a handler sees them in their new places.
    Realign();
    TControl::Resize();
}

void TWinControl::DisableAlign()
{
    ++FAlignLevel;
}

void TWinControl::EnableAlign()
{
    // The nesting counter must come back to zero before a layout held back meanwhile is run: two
    // DisableAlign calls need two EnableAlign calls.
    if (FAlignLevel > 0 && --FAlignLevel == 0 && FAlignNeeded)
        Realign();
}

void TWinControl::Realign()
{
    // Nothing is laid out without a handle; while loading or disabled the request is only
    // remembered in FAlignNeeded.
    if (IsDestroying() || !HandleAllocated())
        return;
    if (FAlignLevel > 0 || IsLoading()) {
        FAlignNeeded = true;
        return;
    }
    // Child moves during the pass ask for another realign, and this flag turns those requests
    // away.
    if (FAligning)
        return;
    FAlignNeeded = false;
    FAligning = true;
    try {
        QRect R = ClientRect();
        AdjustClientRect(R);
        AlignControls(R);
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    // A layout runs after loading when one was held back or when alignment is not disabled.
    if (FAlignNeeded || FAlignLevel == 0)
        Realign();
}

void TWinControl::AlignControls(QRect& Rect)
{
    int L = Rect.left();
    int T = Rect.top();
    int R = Rect.left() + Rect.width();
    int B = Rect.top() + Rect.height();
    // Stretching and anchors measure against the full client area, not the rectangle left by
    // earlier children.
    const QSize Own = ClientRect().size();

    auto Place = [](TControl* C, int X, int Y, int W, int H) {
        C->SetBounds(X, Y, std::max(0, W), std::max(0, H));
    };
    // An aligned control that is also anchored to the opposite edge grows with its parent.
    auto StretchedHeight = [&](TControl* C) {
        if (C->Anchors().testFlags(TAnchors(akTop | akBottom)) && C->FAnchorParentSize.isValid())
            return C->FAnchorSize.height() + Own.height() - C->FAnchorParentSize.height();
        return C->Height();
    };
    auto StretchedWidth = [&](TControl* C) {
        if (C->Anchors().testFlags(TAnchors(akLeft | akRight)) && C->FAnchorParentSize.isValid())
            return C->FAnchorSize.width() + Own.width() - C->FAnchorParentSize.width();
        return C->Width();
    };

    // Top children take their strips first, then bottom, left and right from what remains, and
    // alClient children fill the rest, all of them the same rectangle.
    for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> List;
        for (TControl* C : FControls)
            if (C->Align() == A && C->Visible())
                List.push_back(C);
        // Stable, so children at the same place keep their order in the child list; bottom and
        // right children are sorted from the outer edge inwards.
        std::stable_sort(List.begin(), List.end(), [A](TControl* X, TControl* Y) {
            switch (A) {
            case alTop: return X->Top() < Y->Top();
            case alBottom: return X->Top() + X->Height() > Y->Top() + Y->Height();
            case alLeft: return X->Left() < Y->Left();
            case alRight: return X->Left() + X->Width() > Y->Left() + Y->Width();
            default: return false;
            }
        });
        for (TControl* C : List) {
            switch (A) {
            case alTop: {
                const int H = std::max(0, StretchedHeight(C));
                Place(C, L, T, R - L, H);
                T += C->Height();
                break;
            }
            case alBottom: {
                const int H = std::max(0, StretchedHeight(C));
                Place(C, L, B - H, R - L, H);
                B -= C->Height();
                break;
            }
            case alLeft: {
                const int W = std::max(0, StretchedWidth(C));
                Place(C, L, T, W, B - T);
                L += C->Width();
                break;
            }
            case alRight: {
                const int W = std::max(0, StretchedWidth(C));
                Place(C, R - W, T, W, B - T);
                R -= C->Width();
                break;
            }
            default:
                Place(C, L, T, R - L, B - T);
                break;
            }
        }
    }

    // Controls placed by hand keep the distances their right and bottom anchors ask for.
    for (TControl* C : FControls) {
        if (C->Align() != alNone || !C->Visible() || !C->FAnchorParentSize.isValid())
            continue;
        const TAnchors K = C->Anchors();
        int X = C->Left(), Y = C->Top(), W = C->Width(), H = C->Height();
        // Example: with left and right anchors, a parent 500 wide, 50 recorded from the right and
        // left 300, the width becomes 150; with the right anchor only, the control moves instead.
        if (K.testFlag(akRight)) {
            if (K.testFlag(akLeft))
                W = Own.width() - C->FAnchorRight - X;
            else
                X = Own.width() - C->FAnchorRight - W;
        }
        if (K.testFlag(akBottom)) {
            if (K.testFlag(akTop))
                H = Own.height() - C->FAnchorBottom - Y;
            else
                Y = Own.height() - C->FAnchorBottom - H;
        }
        Place(C, X, Y, W, H);
    }
    // The rectangle left over after aligned children goes back to the caller, for example for
    // laying out pages.
    Rect = QRect(L, T, std::max(0, R - L), std::max(0, B - T));
}

// ---------------------------------------------------------------------------------------------
TCustomControl::TCustomControl(TComponent* AOwner, QWidget* AWidget) : TWinControl(AOwner, AWidget)
{
}

bool TCustomControl::WidgetEvent(QEvent* Event)
{
    // Paint draws the whole widget and the event goes no further, so neither the widget's own
    // painting nor the base WidgetEvent runs.
    if (Event->type() == QEvent::Paint) {
        QPainter P(FWidget);
        Paint(P);
        return true;
    }
    return TWinControl::WidgetEvent(Event);
}
