/*
 * Draws a small rounded preview of two colours. `paint_color_swatch` does the drawing for both the
 * widget and lists, and `set_colors` keeps the parsed colours along with a tooltip that names all
 * three texts.
 */
#include "color_swatch.h"

#include "ui/widgets/teacher_text.h"

#include <QPainter>

ColorSwatch::ColorSwatch(const QString& bg, const QString& border, const QString& text,
                         QWidget* parent)
    : QWidget(parent) {
    setFixedSize(56, 16);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The background is translucent so that the parent shows through at the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    set_colors(bg, border, text);
}

void ColorSwatch::set_colors(const QString& bg, const QString& border, const QString& text) {
    const QString tip = color_swatch_tooltip(bg, border, text);
    // The tooltip doubles as the change test: the same three texts give the same tip, and then
    // parsing and repainting are skipped.
    if (tip == toolTip()) return;
    bg_ = QColor::fromString(bg);
    border_ = QColor::fromString(border);
    setToolTip(tip);
    update();
}

void paint_color_swatch(QPainter& p, const QRectF& rect, const QColor& bg, const QColor& border) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(bg);
    p.setPen(QPen(border, 2));
    // The 1 px inset keeps the 2 px pen, which is centred on the outline, inside `rect`.
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 8, 8);
    p.restore();
}

QString color_swatch_tooltip(const QString& bg, const QString& border, const QString& text) {
    // Stored texts, possibly from a restored archive: shown as they are.
    return tooltip_text(QStringLiteral("Hintergrund: %1\nRahmen: %2\nText: %3").arg(bg, border, text));
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint_color_swatch(p, QRectF(rect()), bg_, border_);
}
