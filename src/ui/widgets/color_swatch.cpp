#include "color_swatch.h"

#include "ui/widgets/teacher_text.h"

#include <QPainter>

ColorSwatch::ColorSwatch(const QString& bg, const QString& border, const QString& text,
                         QWidget* parent)
    : QWidget(parent), bg_(QColor::fromString(bg)), border_(QColor::fromString(border)) {
    setFixedSize(56, 16);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // Stored texts, possibly from a restored archive: shown as they are.
    setToolTip(tooltip_text(QStringLiteral("Hintergrund: %1\nRahmen: %2\nText: %3").arg(bg, border, text)));
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(bg_);
    p.setPen(QPen(border_, 2));
    p.drawRoundedRect(QRectF(rect().adjusted(1, 1, -1, -1)), 8, 8);
}
