/*
 * Paints toolbar icons by name with QPainter, using shapes laid out on a 24-unit square scaled to
 * the requested size. Each pixmap has twice the requested pixels and a device pixel ratio of 2, so
 * it lays out at the requested size and draws sharply on high-density screens. Names are compared
 * case-insensitively, and an unknown name gives a small grey dot. frameIcon wraps the single
 * pixmap in a QIcon.
 */
#include "ui/base/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace horalog::ui {

namespace {

// Draws the shaft, then two head strokes of length head starting at the tip. They are turned 35
// degrees either way from the reversed direction (tip to tail), so the head opens back along the
// shaft.
void arrow(QPainter& p, QPointF from, QPointF to, qreal head)
{
    p.drawLine(from, to);
    const QLineF l(to, from);
    QLineF a = l;
    a.setLength(head);
    a.setAngle(l.angle() + 35);
    QLineF b = l;
    b.setLength(head);
    b.setAngle(l.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

QPixmap draw(const QString& n, int s)
{
    // For a size of 16 the pixmap is 32×32, and the scale 32/24 makes the 24 units fill it.
    QPixmap pm(s * 2, s * 2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2.0 * s / 24.0, 2.0 * s / 24.0); // draw on a 24-unit square
    // Round caps and joins, 2.2 units wide by default, so the strokes keep soft ends at any scale.
    auto pen = [&](QColor c, qreal w = 2.2) {
        QPen pe(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pe);
    };
    const QColor green(0x2e, 0x9d, 0x4f), blue(0x2f, 0x6f, 0xc0), red(0xd0, 0x3b, 0x3b), orange(0xe0, 0x8a, 0x1e),
        grey(0x5a, 0x63, 0x70), teal(0x1f, 0x8f, 0x9a);
    // Upper-cased once, so "addbtn" and "AddBtn" pick the same drawing.
    const QString k = n.toUpper();
    if (k == QLatin1String("CHART")) {
        // Three bars on a base line.
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRect(QRectF(4, 11, 4, 9));
        p.setBrush(green);
        p.drawRect(QRectF(10, 5, 4, 15));
        p.setBrush(orange);
        p.drawRect(QRectF(16, 14, 4, 6));
        pen(grey, 1.6);
        p.drawLine(QPointF(2, 21), QPointF(22, 21));
    } else if (k == QLatin1String("ADDBTN")) {
        p.setBrush(green);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        pen(Qt::white, 2.8);
        p.drawLine(QPointF(12, 7), QPointF(12, 17));
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
    } else if (k == QLatin1String("UPDATEBTN")) {
        pen(blue, 2.0);
        p.setBrush(QColor(0xd8, 0xe6, 0xf7));
        QPainterPath pp;
        pp.moveTo(5, 19);
        pp.lineTo(6, 14);
        pp.lineTo(16, 4);
        pp.lineTo(20, 8);
        pp.lineTo(10, 18);
        pp.closeSubpath();
        p.drawPath(pp);
        p.drawLine(QPointF(4, 21), QPointF(20, 21));
    } else if (k == QLatin1String("DELBTN")) {
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        pen(Qt::white, 2.8);
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
    } else if (k == QLatin1String("CANCELBTN")) {
        pen(orange, 2.6);
        QPainterPath pp;
        pp.moveTo(7, 9);
        pp.lineTo(15, 9);
        pp.cubicTo(22, 9, 22, 20, 15, 20);
        pp.lineTo(9, 20);
        p.drawPath(pp);
        arrow(p, QPointF(11, 9), QPointF(5, 9), 5);
    } else if (k == QLatin1String("SAVEBTN")) {
        pen(blue, 1.8);
        p.setBrush(QColor(0xdc, 0xe9, 0xf8));
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(blue);
        p.drawRect(QRectF(7, 3, 10, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 13, 12, 8));
    } else if (k == QLatin1String("REFRESHBTN")) {
        pen(teal, 2.6);
        // Qt arc angles are in sixteenths of a degree: the arc starts at 60 degrees and runs 280,
        // leaving an 80-degree gap at the upper right where the arrowhead sits.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
        arrow(p, QPointF(13, 4.5), QPointF(17.5, 5.5), 4.5);
    } else if (k == QLatin1String("FINDBTN")) {
        pen(grey, 2.6);
        p.setBrush(QColor(0xe8, 0xf1, 0xfb));
        p.drawEllipse(QRectF(3, 3, 12, 12));
        pen(grey, 3.4);
        p.drawLine(QPointF(14, 14), QPointF(20.5, 20.5));
    } else if (k == QLatin1String("PRINTBTN")) {
        pen(grey, 1.8);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 3, 10, 6));
        p.setBrush(QColor(0x9a, 0xa5, 0xb1));
        p.drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 14, 10, 7));
    } else if (k == QLatin1String("EXPORTBTN") || k == QLatin1String("IMPORTBTN")) {
        pen(green, 1.8);
        p.setBrush(QColor(0xe3, 0xf4, 0xe8));
        p.drawRect(QRectF(3, 5, 12, 15));
        pen(green, 1.2);
        for (int y = 9; y <= 17; y += 4)
            p.drawLine(QPointF(5, y), QPointF(13, y));
        pen(k == QLatin1String("EXPORTBTN") ? blue : orange, 2.4);
        if (k == QLatin1String("EXPORTBTN"))
            arrow(p, QPointF(12, 12), QPointF(21, 12), 4);
        else
            arrow(p, QPointF(21, 12), QPointF(12, 12), 4);
    } else if (k == QLatin1String("COPYBTN")) {
        pen(blue, 1.8);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 4, 11, 13));
        p.setBrush(QColor(0xdc, 0xe9, 0xf8));
        p.drawRect(QRectF(9, 8, 11, 13));
    } else if (k == QLatin1String("CLOSEBTN")) {
        pen(grey, 1.8);
        p.setBrush(QColor(0xee, 0xee, 0xee));
        p.drawRect(QRectF(4, 3, 11, 18));
        pen(red, 2.4);
        arrow(p, QPointF(10, 12), QPointF(21, 12), 4);
    } else if (k == QLatin1String("FIRST") || k == QLatin1String("PRIOR") || k == QLatin1String("NEXT")
        || k == QLatin1String("LAST")) {
        p.setBrush(blue);
        p.setPen(Qt::NoPen);
        const bool left = k == QLatin1String("FIRST") || k == QLatin1String("PRIOR");
        QPolygonF tri;
        if (left)
            tri << QPointF(17, 5) << QPointF(17, 19) << QPointF(8, 12);
        else
            tri << QPointF(7, 5) << QPointF(7, 19) << QPointF(16, 12);
        p.drawPolygon(tri);
        if (k == QLatin1String("FIRST"))
            p.drawRect(QRectF(5, 5, 2.5, 14));
        if (k == QLatin1String("LAST"))
            p.drawRect(QRectF(16.5, 5, 2.5, 14));
    } else if (k == QLatin1String("RUN")) {
        p.setBrush(green);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF() << QPointF(9.5, 7) << QPointF(9.5, 17) << QPointF(17.5, 12));
    } else if (k == QLatin1String("LOG")) {
        pen(grey, 1.8);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 1.5, 1.5);
        pen(blue, 1.6);
        for (int y = 8; y <= 17; y += 3)
            p.drawLine(QPointF(8, y), QPointF(16, y));
    } else if (k == QLatin1String("KEY")) {
        pen(orange, 2.4);
        p.drawEllipse(QRectF(3, 8, 9, 9));
        p.drawLine(QPointF(12, 12.5), QPointF(21, 12.5));
        p.drawLine(QPointF(18, 12.5), QPointF(18, 16));
    } else if (k == QLatin1String("CLOCK")) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(QRectF(1, 1, 22, 22));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4, 4, 16, 16));
        pen(blue, 2.2);
        p.drawLine(QPointF(12, 12), QPointF(12, 6.5));
        p.drawLine(QPointF(12, 12), QPointF(16, 14));
    } else if (k == QLatin1String("USER")) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(QRectF(8, 3, 8, 8));
        p.drawRoundedRect(QRectF(4, 13, 16, 8), 4, 4);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(grey);
        p.drawEllipse(QRectF(8, 8, 8, 8));
    }
    // Painting is ended before the ratio is set and the pixmap is returned.
    p.end();
    pm.setDevicePixelRatio(2.0);
    return pm;
}

} // namespace

QIcon frameIcon(const QString& name, int size)
{
    // One pixmap only; QIcon scales it when another size is asked for.
    QIcon icon;
    icon.addPixmap(draw(name, size));
    return icon;
}

} // namespace horalog::ui
