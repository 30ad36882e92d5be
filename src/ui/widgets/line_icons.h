#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// Small, calm line icons painted in one colour (the theme's text colour),
// for buttons that lie flat on a card. Painting them costs next to nothing,
// where the style's standard icons first read the desktop's icon theme.
// Each painter fills the square it is given, drawn on a 16-unit grid.

enum class LineIcon {
    Trash,    // delete
    Palette,  // edit colours
    Clear,    // empty a field
};

void paint_trash_icon(QPainter& painter, const QRectF& rect, const QColor& color);
void paint_palette_icon(QPainter& painter, const QRectF& rect, const QColor& color);
void paint_clear_icon(QPainter& painter, const QRectF& rect, const QColor& color);
void paint_line_icon(QPainter& painter, LineIcon kind, const QRectF& rect, const QColor& color);

// The icon painted once into a pixmap of `size` logical pixels at this
// device pixel ratio, for painting it many times (a pixmap is copied far
// faster than the antialiased strokes are drawn).
QPixmap line_icon_pixmap(LineIcon kind, const QColor& color, int size, qreal dpr);

// The icon as a pixmap of `size` logical pixels, painted at the
// application's device pixel ratio so it stays sharp on a high-density screen.
QIcon line_icon(LineIcon kind, const QColor& color, int size = 16);
