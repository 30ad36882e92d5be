#pragma once

#include <QColor>
#include <QWidget>

// A small rounded preview of a subject's colours; the text colour is named
// only in the tooltip.
class QPainter;

// The swatch's look in `rect` (56 × 16 for one swatch), shared with lists
// that paint many swatches without a widget each.
void paint_color_swatch(QPainter& painter, const QRectF& rect, const QColor& bg, const QColor& border);
// The tooltip naming the three stored colour texts, shown as they are.
QString color_swatch_tooltip(const QString& bg, const QString& border, const QString& text);

class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    ColorSwatch(const QString& bg, const QString& border, const QString& text,
                QWidget* parent = nullptr);
    QSize sizeHint() const override { return {56, 16}; }
    // Shows other colours (a table row reused for another subject).
    void set_colors(const QString& bg, const QString& border, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor bg_;
    QColor border_;
};
