/*
 * Lays out and paints panels, splitters, images and bevels on the TControl widget layer. Every
 * setter stores its value and calls Invalidate; the panel's bevel setters also call Realign,
 * because the bevels change the client area that children are aligned in. DrawBevel draws the
 * one-pixel light and dark edges for the panel rings, the beveled splitter and the box bevel. The
 * splitter finds the visible control that shares its alignment and touches its near edge, then
 * resizes that control as the mouse drags. TImage owns a TImageSource, and its paint handler draws
 * into the rectangle that DestRect computes.
 */
#include "ExtCtrls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

// Draws a one-pixel bevel around R: light on the top and left when raised, dark when lowered.
static void DrawBevel(QPainter& P, QRect R, bool Raised, const QPalette& Pal)
{
    const QColor Light = Pal.color(QPalette::Light);
    const QColor Dark = Pal.color(QPalette::Dark);
    P.setPen(Raised ? Light : Dark);
    P.drawLine(R.topLeft(), R.topRight());
    P.drawLine(R.topLeft(), R.bottomLeft());
    P.setPen(Raised ? Dark : Light);
    P.drawLine(R.bottomLeft(), R.bottomRight());
    P.drawLine(R.topRight(), R.bottomRight());
}

// ---------------------------------------------------------------------------------------------
TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TPanel::SetBevelInner(TPanelBevel Value)
{
    FBevelInner = Value;
    Realign();
    Invalidate();
}

void TPanel::SetBevelOuter(TPanelBevel Value)
{
    FBevelOuter = Value;
    Realign();
    Invalidate();
}

void TPanel::SetBevelWidth(int Value)
{
    // Widths below one are raised to one, so 0 or -5 both become 1. Realign follows because
    // AdjustClientRect depends on this width.
    FBevelWidth = std::max(1, Value);
    Realign();
    Invalidate();
}

// Each bevel that is not bvNone takes BevelWidth pixels from every side, and bvSpace counts as
// well. For example, an outer raised and inner lowered bevel of width 2 give Border 4, so a 185x41
// panel leaves 177x33 for its children.
void TPanel::AdjustClientRect(QRect& Rect) const
{
    int Border = 0;
    if (FBevelOuter != bvNone)
        Border += FBevelWidth;
    if (FBevelInner != bvNone)
        Border += FBevelWidth;
    Rect.adjust(Border, Border, -Border, -Border);
}

void TPanel::Paint(QPainter& Canvas)
{
    QRect R(0, 0, Width(), Height());
    const QPalette Pal = FWidget->palette();
    // The outer ring is drawn first and the inner one inside it. Each pixel of width shrinks R by
    // one on every side, so after the loop R equals the client area that AdjustClientRect reports.
    for (TPanelBevel B : {FBevelOuter, FBevelInner}) {
        if (B == bvNone)
            continue;
        for (int I = 0; I < FBevelWidth; ++I) {
            // bvSpace takes up room without drawing, which leaves the panel colour showing as a
            // gap.
            if (B != bvSpace)
                DrawBevel(Canvas, R.adjusted(0, 0, -1, -1), B == bvRaised, Pal);
            R.adjust(1, 1, -1, -1);
        }
    }
    // The caption is centred in what remains inside the bevels. TextShowMnemonic shows an '&'
    // mnemonic as an underline instead of printing it.
    if (!Caption().isEmpty()) {
        Canvas.setPen(Pal.color(QPalette::WindowText));
        Canvas.setFont(FWidget->font());
        Canvas.drawText(R, Qt::AlignCenter | Qt::TextShowMnemonic, Caption());
    }
}

// ---------------------------------------------------------------------------------------------
TSplitter::TSplitter(TComponent* AOwner) : TControl(AOwner)
{
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
    FMouseClicks = false;
}

void TSplitter::SetBeveled(bool Value)
{
    FBeveled = Value;
    Invalidate();
}

TControl* TSplitter::FindControl() const
{
    if (Parent() == nullptr)
        return nullptr;
    // The first match wins. The splitter itself, hidden controls and controls with a different
    // alignment are skipped. For example, a left-aligned splitter at Left 100 matches a
    // left-aligned panel at Left 0 with Width 100, because 0 + 100 == 100.
    for (int I = 0; I < Parent()->ControlCount(); ++I) {
        TControl* C = Parent()->Controls(I);
        if (C == this || !C->Visible() || C->Align() != Align())
            continue;
        switch (Align()) {
        case alLeft:
            if (C->Left() + C->Width() == Left())
                return C;
            break;
        case alRight:
            if (C->Left() == Left() + Width())
                return C;
            break;
        case alTop:
            if (C->Top() + C->Height() == Top())
                return C;
            break;
        case alBottom:
            if (C->Top() == Top() + Height())
                return C;
            break;
        // Splitters with any other alignment never find a control, so MoveBy does nothing for
        // them.
        default: break;
        }
    }
    return nullptr;
}

void TSplitter::MoveBy(int Delta)
{
    TControl* C = FindControl();
    if (C == nullptr || Delta == 0)
        return;
    const bool Horizontal = Align() == alLeft || Align() == alRight;
    // A control aligned right or bottom lies past the splitter, so moving the border right or down
    // shrinks it. The sign turns Delta into a change of that control's size.
    const int Sign = (Align() == alLeft || Align() == alTop) ? 1 : -1;
    const int Size = Horizontal ? C->Width() : C->Height();
    // What the other side has left: the parent's extent less everything aligned to the edges.
    int Free = 0;
    // Only visible controls with the splitter's own alignment are counted, the splitter included.
    // Controls aligned to other edges are not subtracted.
    if (Parent() != nullptr) {
        int Used = 0;
        for (int I = 0; I < Parent()->ControlCount(); ++I) {
            TControl* O = Parent()->Controls(I);
            if (O->Visible() && O->Align() == Align())
                Used += Horizontal ? O->Width() : O->Height();
        }
        Free = (Horizontal ? Parent()->ClientWidth() : Parent()->ClientHeight()) - Used;
    }
    int NewSize = Size + Sign * Delta;
    // The upper bound keeps at least MinSize of free extent. For example, with ClientWidth 400, a
    // 100-wide panel and a 3-wide splitter, Used is 103 and Free is 297; with MinSize 30 the panel
    // can grow to 100 + 297 - 30 = 367.
    NewSize = std::min(NewSize, Size + Free - FMinSize);
    // This bound is applied last, so MinSize wins when both limits conflict. For example, Delta
    // -90 on a 100-wide panel gives 10, which is raised to 30.
    NewSize = std::max(NewSize, FMinSize);
    if (NewSize == Size)
        return;
    if (Horizontal)
        C->SetWidth(NewSize);
    else
        C->SetHeight(NewSize);
}

bool TSplitter::WidgetEvent(QEvent* Event)
{
    const bool Horizontal = Align() == alLeft || Align() == alRight;
    switch (Event->type()) {
    case QEvent::Paint: {
        // The event is consumed whether or not Beveled is set; the splitter paints nothing else.
        QPainter P(FWidget);
        if (FBeveled)
            DrawBevel(P, QRect(0, 0, Width() - 1, Height() - 1), true, FWidget->palette());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* M = static_cast<QMouseEvent*>(Event);
        // Only the left button starts a drag, but every press is consumed.
        if (M->button() == Qt::LeftButton) {
            FDragging = true;
            // Global coordinates are used because the splitter widget itself moves under the
            // pointer during the drag, so local positions would shift.
            const QPointF G = M->globalPosition();
            FDragStart = Horizontal ? qRound(G.x()) : qRound(G.y());
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* M = static_cast<QMouseEvent*>(Event);
        if (FDragging) {
            const QPointF G = M->globalPosition();
            const int Now = Horizontal ? qRound(G.x()) : qRound(G.y());
            const int Before = Horizontal ? Left() : Top();
            MoveBy(Now - FDragStart);
            // The start advances only by how far the splitter actually moved, read back after
            // MoveBy. When a limit stops the border, the extra pointer travel stays pending, and
            // the pointer must come back before the border follows again.
            FDragStart += (Horizontal ? Left() : Top()) - Before;
        }
        return true;
    }
    // A release of any button ends the drag.
    case QEvent::MouseButtonRelease:
        FDragging = false;
        return true;
    default:
        return TControl::WidgetEvent(Event);
    }
}

// ---------------------------------------------------------------------------------------------
namespace {
class TPlainImage : public TImageSource {
public:
    explicit TPlainImage(QImage AImage) : FImage(std::move(AImage)) {}
    QImage Image() const override { return FImage; }

private:
    QImage FImage;
};
} // namespace

TImage::TImage(TComponent* AOwner) : TControl(AOwner)
{
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

void TImage::SetStretch(bool Value)
{
    FStretch = Value;
    Invalidate();
}

void TImage::SetCenter(bool Value)
{
    FCenter = Value;
    Invalidate();
}

void TImage::SetProportional(bool Value)
{
    FProportional = Value;
    Invalidate();
}

void TImage::SetSource(std::unique_ptr<TImageSource> Value)
{
    FSource = std::move(Value);
    Invalidate();
}

void TImage::SetPicture(const QImage& Picture)
{
    // The picture is wrapped in a TPlainImage, which becomes the new owned source and replaces the
    // previous one.
    SetSource(std::make_unique<TPlainImage>(Picture));
}

QImage TImage::Picture() const
{
    return FSource ? FSource->Image() : QImage();
}

QRect TImage::DestRect() const
{
    // With no source, or a null picture, the result is an empty rectangle.
    const QImage Img = Picture();
    if (Img.isNull())
        return QRect();
    QSize S = Img.size();
    // Without Stretch the picture keeps its natural size. Stretch fills the control, and
    // Proportional then fits the picture inside while keeping its aspect ratio. For example, a
    // 200x100 picture in a 100x100 control becomes 100x50.
    if (FStretch) {
        S = QSize(Width(), Height());
        if (FProportional)
            S = Img.size().scaled(S, Qt::KeepAspectRatio);
    }
    QPoint Origin(0, 0);
    // The offset is half the leftover space. It is negative when the picture is larger than the
    // control, so the picture's middle shows; the 100x50 example gets origin (0, 25).
    if (FCenter)
        Origin = QPoint((Width() - S.width()) / 2, (Height() - S.height()) / 2);
    return QRect(Origin, S);
}

bool TImage::WidgetEvent(QEvent* Event)
{
    if (Event->type() != QEvent::Paint)
        return TControl::WidgetEvent(Event);
    const QImage Img = Picture();
    if (Img.isNull())
        return true;
    QPainter P(FWidget);
    const QRect Dest = DestRect();
    if (FStretch) {
        P.setRenderHint(QPainter::SmoothPixmapTransform, true);
        P.drawImage(Dest, Img);
        return true;
    }
    // Only the visible part is converted for painting: pictures may be far larger than the view.
    const QRect Visible = QRect(-Dest.topLeft(), FWidget->size()).intersected(Img.rect());
    // Visible is the widget's area translated into picture coordinates and clipped to the picture.
    // For example, Dest at (-50, -20) in a 100x60 widget gives the picture rectangle (50, 20, 100,
    // 60), drawn at widget point (0, 0).
    if (!Visible.isEmpty())
        P.drawImage(Dest.topLeft() + Visible.topLeft(), Img.copy(Visible));
    return true;
}

// ---------------------------------------------------------------------------------------------
TBevel::TBevel(TComponent* AOwner) : TControl(AOwner)
{
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value)
{
    FShape = Value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value)
{
    FStyle = Value;
    Invalidate();
}

bool TBevel::WidgetEvent(QEvent* Event)
{
    if (Event->type() != QEvent::Paint)
        return TControl::WidgetEvent(Event);
    QPainter P(FWidget);
    const QPalette Pal = FWidget->palette();
    const bool Raised = FStyle == bsRaised;
    const QColor First = Pal.color(Raised ? QPalette::Light : QPalette::Dark);
    const QColor Second = Pal.color(Raised ? QPalette::Dark : QPalette::Light);
    // W and H are the coordinates of the last column and row, not the extents.
    const int W = Width() - 1, H = Height() - 1;
    switch (FShape) {
    case bsBox: DrawBevel(P, QRect(0, 0, W, H), Raised, Pal); break;
    // The two rectangles are offset by one pixel in opposite colours, which gives an etched frame.
    case bsFrame:
        P.setPen(First);
        P.drawRect(0, 0, W - 1, H - 1);
        P.setPen(Second);
        P.drawRect(1, 1, W - 1, H - 1);
        break;
    case bsTopLine:
        P.setPen(First);
        P.drawLine(0, 0, W, 0);
        P.setPen(Second);
        P.drawLine(0, 1, W, 1);
        break;
    case bsBottomLine:
        P.setPen(First);
        P.drawLine(0, H - 1, W, H - 1);
        P.setPen(Second);
        P.drawLine(0, H, W, H);
        break;
    case bsLeftLine:
        P.setPen(First);
        P.drawLine(0, 0, 0, H);
        P.setPen(Second);
        P.drawLine(1, 0, 1, H);
        break;
    case bsRightLine:
        P.setPen(First);
        P.drawLine(W - 1, 0, W - 1, H);
        P.setPen(Second);
        P.drawLine(W, 0, W, H);
        break;
    // The spacer draws nothing, but it still consumes the paint event.
    case bsSpacer: break;
    }
    return true;
}
