/*
 * Lays out widgets in rows, left to right, and wraps when the next one would pass the right edge;
 * each widget gets its size hint. A single pass, do_layout, serves both setGeometry, which places
 * the items, and heightForWidth, which only measures.
 */
#include "flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int spacing) : QLayout(parent) {
    setContentsMargins(margin, margin, margin, margin);
    setSpacing(spacing);
}

// The layout owns its items and deletes each one it still holds.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return do_layout(QRect(0, 0, width, 0), true); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    // This is the widest and the tallest minimum of any one item, not of a row, since wrapping can
    // put each item on a row of its own.
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    do_layout(rect, false);
}

int FlowLayout::do_layout(const QRect& rect, bool dry_run) const {
    // The contents margins are honoured: a toolbar that asks for inner
    // margins gets its buttons inset, and the height used includes them.
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    const int gap = spacing();
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    for (QLayoutItem* item : items_) {
        if (!item->widget()) continue;
        const QSize hint = item->sizeHint();
        int next_x = x + hint.width() + gap;
        // An item that starts a row stays there even if it is wider than the area. Example: with
        // an area of 0–99, a gap of 8 and items of 60×30, the first goes to x 0. The second would
        // end at 128, so it wraps to (0, 38), and the height returned is 68.
        if (next_x - gap > area.right() && row_height > 0) {
            x = area.x();
            y = y + row_height + gap;
            next_x = x + hint.width() + gap;
            row_height = 0;
        }
        if (!dry_run) item->setGeometry(QRect(QPoint(x, y), hint));
        x = next_x;
        row_height = qMax(row_height, hint.height());
    }
    return y + row_height - rect.y() + m.bottom();
}
