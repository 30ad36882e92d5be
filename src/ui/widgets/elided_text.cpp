/*
 * Paints text cut with a trailing "…" to the width at hand, while the widgets keep the whole text.
 * shown_text() recomputes the cut from the current font and geometry, and each tooltip handler
 * compares it with the whole text, so a tooltip appears only while the text is cut. The combo box
 * lets the style draw its frame and arrow, then draws the label with the fitted text.
 */
#include "ui/widgets/elided_text.h"

#include "ui/widgets/teacher_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStylePainter>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    // The Ignored width lets the layout make the label narrower than its text; the cut happens in
    // paint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    // The margins plus about two letters and the ellipsis are the narrowest the label gets.
    return {m.left() + m.right() + fontMetrics().horizontalAdvance(QStringLiteral("Wo…")),
            QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    // The preferred width is never more than 240 pixels, so a long name doesn't widen the layout.
    return {std::min(QLabel::sizeHint().width(), 240), QLabel::sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shown_text(), foregroundRole());
}

bool ElidedLabel::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // When the text is uncut, any open tooltip is hidden and the event ignored, but true is
        // still returned.
        if (shown_text() != text()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tooltip_text(text()), this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QLabel::event(e);
}

ElidedComboBox::ElidedComboBox(int max_width, QWidget* parent) : QComboBox(parent) {
    // The size hint follows a few letters, not the longest entry: a name of
    // a hundred letters must not push the arrow out of sight.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setMaximumWidth(max_width);
}

bool ElidedComboBox::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // The whole name of the chosen entry, as typed, when it was cut.
        if (!currentText().isEmpty() && shown_text() != currentText()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                               tooltip_text(currentText()), this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QComboBox::event(e);
}

void ElidedComboBox::add_entry(const QString& text, const QVariant& data) {
    addItem(text, data);
    setItemData(count() - 1, tooltip_text(text), Qt::ToolTipRole);
}

QString ElidedComboBox::fitted(const QStyleOptionComboBox& opt) const {
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                QStyle::SC_ComboBoxEditField, this);
    // The style's edit area leaves out the arrow, and the text gets four pixels less than that
    // area.
    return fontMetrics().elidedText(opt.currentText, Qt::ElideRight, field.width() - 4);
}

QString ElidedComboBox::shown_text() const {
    QStyleOptionComboBox opt;
    // The option is built as in paintEvent, so the tooltip test and the painted text agree.
    initStyleOption(&opt);
    return fitted(opt);
}

void ElidedComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // The frame and arrow are drawn with the full text, then the label is drawn again with the
    // fitted one.
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.currentText = fitted(opt);
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
