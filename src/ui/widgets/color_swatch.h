#pragma once

#include <QColor>
#include <QWidget>

// A small rounded preview of a subject's colours; the text colour is named
// only in the tooltip.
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
