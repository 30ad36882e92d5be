#include "surface.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Rows of device pixels filled in one call. The raster engine splits a fill
// of 96 rows or more over its thread pool.
constexpr int BAND_DEVICE_ROWS = 64;

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The whole shape at once, antialiased: the reference for the pieces below.
void paint_plain(QPainter& p, const QRect& rect, const SurfaceLook& look, int radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF outer(rect);
    const QPainterPath shape = rounded(outer, radius);
    p.fillPath(shape, look.fill);
    const int e = look.edge_width;
    if (look.edge.alpha() > 0 && e > 0) {
        const QPainterPath inner = rounded(outer.adjusted(e, e, -e, -e), std::max(0, radius - e));
        p.fillPath(shape.subtracted(inner), look.edge);
    }
    p.restore();
}

struct TileKey {
    QRgb fill;
    QRgb edge;
    int radius;
    int edge_width;
    int ratio;
    friend bool operator==(const TileKey&, const TileKey&) = default;
};

size_t qHash(const TileKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.fill, k.edge, k.radius, k.edge_width, k.ratio);
}

// The shape at its smallest whole size, 2 × radius + 1 square: its four
// corners are the surface's corners.
const QImage& corner_tile(const SurfaceLook& look, int radius, int ratio) {
    static QHash<TileKey, QImage> tiles;
    const TileKey key{look.fill.rgba(), look.edge.rgba(), radius, look.edge_width, ratio};
    auto it = tiles.constFind(key);
    if (it != tiles.constEnd()) return *it;
    // A theme has a handful of looks; anything beyond is a sign of churn.
    if (tiles.size() > 64) tiles.clear();
    const int side = 2 * radius + 1;
    QImage tile(side * ratio, side * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    {
        QPainter p(&tile);
        paint_plain(p, QRect(0, 0, side, side), look, radius);
    }
    return *tiles.insert(key, tile);
}

// A straight piece, top to bottom in bands.
void fill_banded(QPainter& p, const QRect& rect, const QColor& color, int band_rows) {
    for (int y = rect.top(); y <= rect.bottom(); y += band_rows) {
        p.fillRect(QRect(rect.left(), y, rect.width(), std::min(band_rows, rect.bottom() + 1 - y)),
                   color);
    }
}

}  // namespace

void paint_surface(QPainter& p, const QRect& rect, const SurfaceLook& given) {
    // A colour the sheets never gave is none (an invalid QColor paints black).
    SurfaceLook look = given;
    if (!look.fill.isValid()) look.fill = Qt::transparent;
    if (!look.edge.isValid()) look.edge = Qt::transparent;
    if (rect.isEmpty() || (look.fill.alpha() == 0 && look.edge.alpha() == 0)) return;
    const int radius = std::clamp(look.radius, 0, std::min(rect.width(), rect.height()) / 2);
    look.edge_width = std::clamp(look.edge_width, 0, std::min(rect.width(), rect.height()) / 2);
    const int e = look.edge.alpha() > 0 ? look.edge_width : 0;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform& t = p.worldTransform();
    const bool whole_pixels = dpr >= 1.0 && dpr == std::floor(dpr) &&
                              t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
                              t.dy() == std::floor(t.dy());
    // An edge wider than the corners would not fit the strips between them.
    if (!whole_pixels || (radius > 0 && radius < e)) {
        paint_plain(p, rect, look, radius);
        return;
    }
    const int ratio = int(dpr);
    const int band = std::max(1, BAND_DEVICE_ROWS / ratio);
    const int x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height(), r = radius;

    if (r > 0) {
        const QImage& tile = corner_tile(look, r, ratio);
        const int far = (r + 1) * ratio;  // the tile's far corners start here
        const int size = r * ratio;
        p.drawImage(QRect(x, y, r, r), tile, QRect(0, 0, size, size));
        p.drawImage(QRect(x + w - r, y, r, r), tile, QRect(far, 0, size, size));
        p.drawImage(QRect(x, y + h - r, r, r), tile, QRect(0, far, size, size));
        p.drawImage(QRect(x + w - r, y + h - r, r, r), tile, QRect(far, far, size, size));
        // The strips between the corners, along the top and bottom.
        if (w > 2 * r) {
            for (const int top : {y, y + h - r}) {
                const QRect strip(x + r, top, w - 2 * r, r);
                p.fillRect(strip, look.fill);
                const int line = top == y ? top : y + h - e;
                if (e > 0) p.fillRect(QRect(x + r, line, w - 2 * r, e), look.edge);
            }
        }
    }
    // The straight middle, with the left and right edges.
    const QRect middle(x, y + r, w, h - 2 * r);
    if (middle.isEmpty()) return;
    fill_banded(p, middle, look.fill, band);
    if (e > 0) {
        fill_banded(p, QRect(x, middle.y(), e, middle.height()), look.edge, band);
        fill_banded(p, QRect(x + w - e, middle.y(), e, middle.height()), look.edge, band);
        if (r == 0) {
            p.fillRect(QRect(x + e, y, w - 2 * e, e), look.edge);
            p.fillRect(QRect(x + e, y + h - e, w - 2 * e, e), look.edge);
        }
    }
}

Surface::Surface(QWidget* parent) : QFrame(parent) {}

void Surface::set_fill(const QColor& color) {
    look_.fill = color;
    update();
}

void Surface::set_edge(const QColor& color) {
    look_.edge = color;
    update();
}

void Surface::set_radius(int radius) {
    look_.radius = radius;
    update();
}

void Surface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_surface(p, rect(), look_);
}
