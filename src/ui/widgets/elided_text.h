#pragma once

#include <QComboBox>
#include <QLabel>

// Widgets that show a teacher's name of any length in a fixed room: the
// text is cut with "…" where it doesn't fit, and the whole text shows as
// tooltip when it was cut. Neither widget grows with its text.

// A one-line label; text() stays the whole text.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as painted.
    QString shown_text() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
};

// A combo box at most `max_width` wide whose shown entry is cut to fit; the
// list entries carry the whole names as tooltips.
class ElidedComboBox : public QComboBox {
public:
    explicit ElidedComboBox(int max_width, QWidget* parent = nullptr);

    // Adds an entry with its whole text as tooltip.
    void add_entry(const QString& text, const QVariant& data);
    // The current entry as painted.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString fitted(const QStyleOptionComboBox& opt) const;
};
