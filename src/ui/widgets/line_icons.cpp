/*
 * Paints small line icons (a trash can, a painter's palette and a cross) with one stroke style,
 * onto any painter or into a pixmap. Each painting function opens a Grid and draws in its units.
 * The Grid maps a 16-unit square onto the largest centred square of the rect and sets the pen.
 * When the function returns, the Grid's destructor restores the painter's state. paint_line_icon
 * picks the function by kind, and line_icon_pixmap renders an icon at a device pixel ratio.
 */
#include "ui/widgets/line_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Maps the 16-unit grid onto the rect and sets a round pen of ~1.3 units,
// never thinner than a pixel.
class Grid {
public:
    Grid(QPainter& painter, const QRectF& rect, const QColor& color) : p_(painter) {
        const qreal side = std::min(rect.width(), rect.height());
        unit_ = side / 16.0;
        // The square is centred in the rect. Example: a 24×16 rect gives side 16, unit 1, origin
        // (4, 0) and pen width 1.3.
        origin_ = QPointF(rect.center().x() - side / 2, rect.center().y() - side / 2);
        // The state saved here is restored in the destructor, so the pen, brush and antialiasing
        // don't outlive the icon.
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, std::max(1.0, 1.3 * unit_));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
    }
    ~Grid() { p_.restore(); }
    // A copy would restore the painter twice.
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    QPointF at(qreal x, qreal y) const { return origin_ + QPointF(x * unit_, y * unit_); }
    qreal len(qreal units) const { return units * unit_; }
    QPainter& painter() { return p_; }

private:
    QPainter& p_;
    QPointF origin_;
    qreal unit_ = 1;
};

}  // namespace

void paint_trash_icon(QPainter& painter, const QRectF& rect, const QColor& color) {
    Grid g(painter, rect, color);
    QPainter& p = g.painter();
    p.drawLine(g.at(2.5, 4.5), g.at(13.5, 4.5));  // lid
    QPainterPath handle;
    handle.moveTo(g.at(6, 4.5));
    handle.lineTo(g.at(6.5, 2.5));
    handle.lineTo(g.at(9.5, 2.5));
    handle.lineTo(g.at(10, 4.5));
    p.drawPath(handle);
    QPainterPath can;
    can.moveTo(g.at(4, 4.5));
    can.lineTo(g.at(4.8, 13.5));
    can.lineTo(g.at(11.2, 13.5));
    can.lineTo(g.at(12, 4.5));
    p.drawPath(can);
    p.drawLine(g.at(6.8, 7), g.at(6.8, 11.2));
    p.drawLine(g.at(9.2, 7), g.at(9.2, 11.2));
}

void paint_palette_icon(QPainter& painter, const QRectF& rect, const QColor& color) {
    Grid g(painter, rect, color);
    QPainter& p = g.painter();
    // A painter's palette: a round board with a thumb hole and three dabs.
    QPainterPath board;
    board.moveTo(g.at(8, 2));
    board.cubicTo(g.at(3.6, 2), g.at(1.8, 5.4), g.at(2, 8.4));
    board.cubicTo(g.at(2.2, 11.8), g.at(5, 14), g.at(8.2, 14));
    board.cubicTo(g.at(10, 14), g.at(10.2, 12.6), g.at(9.6, 11.6));
    board.cubicTo(g.at(9, 10.6), g.at(9.6, 9.4), g.at(11, 9.6));
    board.cubicTo(g.at(13, 9.8), g.at(14.2, 9), g.at(14, 7));
    board.cubicTo(g.at(13.6, 4), g.at(11.2, 2), g.at(8, 2));
    p.drawPath(board);
    // The dabs are filled without an outline, and the Grid restores the pen and brush afterwards.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal r = g.len(1.05);
    for (const QPointF c : {g.at(5.2, 8.6), g.at(6, 5.4), g.at(9.2, 4.6)}) p.drawEllipse(c, r, r);
}

void paint_clear_icon(QPainter& painter, const QRectF& rect, const QColor& color) {
    Grid g(painter, rect, color);
    QPainter& p = g.painter();
    p.drawLine(g.at(4.5, 4.5), g.at(11.5, 11.5));
    p.drawLine(g.at(11.5, 4.5), g.at(4.5, 11.5));
}

void paint_line_icon(QPainter& painter, LineIcon kind, const QRectF& rect, const QColor& color) {
    // A kind not listed paints nothing.
    switch (kind) {
    case LineIcon::Trash: paint_trash_icon(painter, rect, color); return;
    case LineIcon::Palette: paint_palette_icon(painter, rect, color); return;
    case LineIcon::Clear: paint_clear_icon(painter, rect, color); return;
    }
}

QPixmap line_icon_pixmap(LineIcon kind, const QColor& color, int size, qreal dpr) {
    // The pixmap has size×dpr device pixels but is painted in logical units: size 16 at dpr 2
    // gives 32×32 pixels and a grid unit of 1.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // The transparent fill leaves only the strokes visible.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint_line_icon(p, kind, QRectF(0, 0, size, size), color);
    return pixmap;
}

QIcon line_icon(LineIcon kind, const QColor& color, int size) {
    // Without an application object, one device pixel per logical pixel is used.
    return QIcon(line_icon_pixmap(kind, color, size, qApp ? qApp->devicePixelRatio() : 1.0));
}
