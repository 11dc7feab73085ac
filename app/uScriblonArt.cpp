/*
 * Draws the tool bar pictures and the window icon with QPainter on transparent premultiplied-ARGB
 * images, so no picture file is read. Each tool bar picture paints shapes on a fixed 24-pixel
 * grid. Info and help share one badge routine and differ only in colour and character. The icon
 * scales every coordinate by its size, and ScriblonIcon gathers four sizes of it into one QIcon.
 */
#include "uScriblonArt.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Whatever the caller leaves unpainted stays see-through against the tool bar.
QImage Blank(int Size)
{
    QImage I(Size, Size, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    return I;
}

// A round badge with one bold character, for info and help.
QImage Badge(const QColor& Fill, const QString& Glyph)
{
    QImage I = Blank(24);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    // The gradient is centred up and to the left of the badge's middle (12, 12), so it is lightest
    // there and darkens outwards.
    QRadialGradient G(QPointF(9, 8), 14);
    G.setColorAt(0, Fill.lighter(150));
    G.setColorAt(1, Fill);
    P.setBrush(G);
    P.setPen(QPen(Fill.darker(160), 1));
    // The circle spans 1.5 to 22.5, so the badge and its one-pixel pen fit inside the 24-pixel
    // image.
    P.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    QFont F(QStringLiteral("DejaVu Sans"));
    F.setPixelSize(15);
    F.setBold(true);
    P.setFont(F);
    P.setPen(Qt::white);
    // The character is centred in the whole image, which is the badge's own square.
    P.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, Glyph);
    return I;
}
} // namespace

QImage DrawOpenPicture()
{
    QImage I = Blank(24);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    // The back of the folder, a sheet of a picture, then the front flap.
    P.setPen(QPen(QColor(150, 110, 20), 1));
    P.setBrush(QColor(232, 184, 60));
    QPainterPath Back;
    // The .5 coordinates put the one-pixel outlines on pixel centres, so each edge stays one pixel
    // wide instead of smearing over two.
    Back.moveTo(2.5, 6.5);
    Back.lineTo(8.5, 6.5);
    Back.lineTo(10.5, 8.5);
    Back.lineTo(19.5, 8.5);
    Back.lineTo(19.5, 20.5);
    Back.lineTo(2.5, 20.5);
    Back.closeSubpath();
    P.drawPath(Back);
    P.setBrush(Qt::white);
    P.setPen(QPen(QColor(90, 90, 90), 1));
    P.drawRect(QRectF(6.5, 3.5, 12, 11));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(60, 130, 200));
    P.drawPolygon(QPolygonF({QPointF(7.5, 13.5), QPointF(11.5, 8.5), QPointF(14, 11.5),
                             QPointF(15.5, 10), QPointF(17.5, 13.5)}));
    P.setBrush(QColor(250, 200, 40));
    P.drawEllipse(QPointF(15.5, 6.5), 1.5, 1.5);
    P.setPen(QPen(QColor(150, 110, 20), 1));
    QLinearGradient G(0, 11, 0, 21);
    G.setColorAt(0, QColor(255, 220, 110));
    G.setColorAt(1, QColor(236, 178, 48));
    P.setBrush(G);
    QPainterPath Front;
    Front.moveTo(5.5, 11.5);
    Front.lineTo(22.5, 11.5);
    Front.lineTo(19.5, 20.5);
    Front.lineTo(2.5, 20.5);
    Front.closeSubpath();
    // The flap is drawn last, so it covers the lower part of the sheet and the back.
    P.drawPath(Front);
    return I;
}

QImage DrawStopPicture()
{
    // A red octagon with a white bar: the sign for stopping.
    QImage I = Blank(24);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    QPolygonF Sign;
    for (int K = 0; K < 8; ++K) {
        // Corners start at 22.5 degrees and step 45, so the flat sides face right, down, left and
        // up. With radius 10.5 about (12, 12), the sign spans 1.5 to 22.5.
        const double A = (K * 45.0 + 22.5) * 3.14159265358979 / 180.0;
        Sign << QPointF(12 + 10.5 * std::cos(A), 12 + 10.5 * std::sin(A));
    }
    P.setPen(QPen(QColor(120, 20, 20), 1));
    P.setBrush(QColor(210, 40, 40));
    P.drawPolygon(Sign);
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    // The bar is 11 by 3 and centred on (12, 12): 6.5 + 5.5 = 12 and 10.5 + 1.5 = 12.
    P.drawRect(QRectF(6.5, 10.5, 11, 3));
    return I;
}

QImage DrawSettingsPicture()
{
    // Three sliders, each with its knob at another place.
    QImage I = Blank(24);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    const double Knobs[3] = {8, 16, 11};
    for (int K = 0; K < 3; ++K) {
        // The rows lie at Y 5.5, 12 and 18.5, with their knobs at x 8, 16 and 11.
        const double Y = 5.5 + 6.5 * K;
        P.setPen(QPen(QColor(90, 90, 90), 2));
        P.drawLine(QPointF(3, Y), QPointF(21, Y));
        P.setPen(QPen(QColor(30, 80, 140), 1));
        P.setBrush(QColor(80, 150, 220));
        P.drawEllipse(QPointF(Knobs[K], Y), 2.8, 2.8);
    }
    return I;
}

QImage DrawTranslatePicture()
{
    QImage I = Blank(24);
    QPainter P(&I);
    // A small black-and-white picture on the left turning into letters on a sheet on the right.
    P.setPen(QPen(QColor(70, 70, 70), 1));
    P.setBrush(Qt::white);
    // Antialiasing is still off here, so the little picture's squares sit on whole pixels; it is
    // turned on only for the arrow below.
    P.drawRect(1, 3, 9, 9);
    P.fillRect(2, 8, 8, 4, Qt::black);
    P.fillRect(4, 5, 3, 3, Qt::black);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(30, 120, 40), 2));
    P.drawLine(QPointF(5, 15), QPointF(5, 19));
    P.drawLine(QPointF(5, 19), QPointF(10, 19));
    P.setBrush(QColor(30, 120, 40));
    P.setPen(Qt::NoPen);
    P.drawPolygon(QPolygonF({QPointF(10, 16), QPointF(13.5, 19), QPointF(10, 22)}));
    // Off again, so the sheet and its tiny letters have hard edges at this size.
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(QPen(QColor(70, 70, 70), 1));
    P.setBrush(QColor(255, 255, 240));
    P.drawRect(13, 1, 10, 14);
    QFont F(QStringLiteral("DejaVu Sans Mono"));
    F.setPixelSize(6);
    // At 6 pixels, smoothed glyphs would blur into grey, so plain pixels are asked for.
    F.setStyleStrategy(QFont::NoAntialias);
    P.setFont(F);
    P.setPen(Qt::black);
    P.drawText(QRect(14, 2, 9, 6), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("@#"));
    P.drawText(QRect(14, 8, 9, 6), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("%:"));
    return I;
}

QImage DrawInfoPicture()
{
    return Badge(QColor(40, 100, 200), QStringLiteral("i"));
}

QImage DrawHelpPicture()
{
    return Badge(QColor(40, 150, 70), QStringLiteral("?"));
}

QImage DrawScriblonIcon(int Size)
{
    QImage I = Blank(Size);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    // A qreal, so fractions of the size such as 0.06 are not cut to whole pixels.
    const qreal S = Size;
    // The frame's pen grows with the size: 0.5 pixel at 16, 2 at 64.
    P.setPen(QPen(QColor(40, 40, 40), S / 32));
    P.setBrush(Qt::white);
    P.drawRoundedRect(QRectF(S * 0.06, S * 0.06, S * 0.88, S * 0.88), S * 0.12, S * 0.12);
    // Rows of characters that darken towards a shape, the program's own trade.
    QFont F(QStringLiteral("DejaVu Sans Mono"));
    // A quarter of the size, but never under 5 pixels: 16 gives 5 rather than 4, and 64 gives 16.
    F.setPixelSize(std::max(5, Size / 4));
    F.setBold(true);
    P.setFont(F);
    const QStringList Rows = {QStringLiteral(".:o"), QStringLiteral(":@#"),
                              QStringLiteral("o#@")};
    for (int R = 0; R < 3; ++R) {
        // Row 0 gets (100, 100, 110), row 1 (60, 60, 70) and row 2 (20, 20, 30), so the rows
        // darken downwards.
        P.setPen(QColor(20 + 40 * (2 - R), 20 + 40 * (2 - R), 30 + 40 * (2 - R)));
        // The rows start at 0.14, 0.39 and 0.64 of the size and are each 0.25 high, so the last
        // ends at 0.89, inside the frame that ends at 0.94.
        P.drawText(QRectF(S * 0.12, S * (0.14 + 0.25 * R), S * 0.76, S * 0.25),
                   Qt::AlignCenter, Rows[R]);
    }
    return I;
}

QIcon ScriblonIcon()
{
    QIcon Icon;
    // QIcon picks among these four when a size is asked for, so each size is drawn sharp, not
    // scaled from another.
    for (int Size : {16, 32, 48, 64})
        Icon.addPixmap(QPixmap::fromImage(DrawScriblonIcon(Size)));
    return Icon;
}
