/*
 * Paints a header and a list of rows itself. Each row has a Name column that takes the width the
 * fixed-width columns leave free, an optional colour swatch and a group of icon buttons. A button
 * is addressed by a flat index row × n + which, with n buttons per row. hovered_, pressed_ and
 * focused_ hold such indices, with −1 for none. The mouse, the keys and Tab change them, and only
 * the affected button rectangles are repainted; activating a button emits button_clicked with the
 * button's position in its row and the row's id. The icons are cached pixmaps, and tooltips cover
 * buttons, swatches and names cut short.
 */
#include "ui/widgets/row_list.h"

#include "ui/widgets/color_swatch.h"
#include "ui/widgets/teacher_text.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// The name's inset from its column, and the header text's.
constexpr int NAME_PADDING = 12;
// The header title starts 10 pixels into its column.
constexpr int HEADER_PADDING = 10;
// Every swatch has this size and sits centred in its cell.
constexpr QSize SWATCH_SIZE(56, 16);

// Over the dark theme, raised things are lit with translucent white.
QColor white(int alpha) { return QColor(255, 255, 255, alpha); }

// Takes the colour by value, so the caller's colour is left as it is.
QColor with_alpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

}  // namespace

// fixed_width_ sums the widths of all non-Name columns; a Name column's own width is ignored.
// Example: Name, a swatch of 80 and buttons of 100 give 180. WA_Hover is off because hover is
// tracked by the widget itself through mouse tracking.
RowList::RowList(std::vector<Column> columns, std::vector<Button> buttons, Look look, QWidget* parent)
    : QWidget(parent), columns_(std::move(columns)), buttons_(std::move(buttons)), look_(look) {
    for (const Column& c : columns_) fixed_width_ += c.kind == Column::Name ? 0 : c.width;
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    // Tab reaches the buttons, as it reached the tool buttons this list replaces;
    // a click on a row does not take the focus from the field being typed in.
    setFocusPolicy(Qt::NoFocus);
    // Vertically Minimum: the list is never squeezed below its hint, so every row stays visible.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

// Equal rows change nothing. Otherwise a press in progress is dropped, and the focused index is
// clamped to the new last button, which is −1 when there are none.
void RowList::set_rows(std::vector<Row> rows) {
    if (rows == rows_) return;
    const bool resized = rows.size() != rows_.size();
    rows_ = std::move(rows);
    const int count = button_count();
    pressed_ = -1;
    if (focused_ >= count) focused_ = count - 1;
    setFocusPolicy(count > 0 ? Qt::TabFocus : Qt::NoFocus);
    // With no buttons left, the focus is passed on rather than kept on a widget with nothing to
    // focus.
    if (count == 0 && hasFocus()) focusNextPrevChild(true);
    // The pointer may now be over another row's button.
    set_hovered(rect().contains(last_mouse_) ? button_at(last_mouse_) : -1);
    // Only a change in the number of rows changes the height, so only then is the layout told.
    if (resized) updateGeometry();
    update();
}

QSize RowList::sizeHint() const {
    // 240 pixels are asked for the Name column on top of the fixed columns.
    return {fixed_width_ + 240, HEADER_HEIGHT + row_count() * look_.row_height};
}

QSize RowList::minimumSizeHint() const {
    // A name column of a few letters at least; every row always shows.
    return {fixed_width_ + 2 * NAME_PADDING + fontMetrics().horizontalAdvance(QStringLiteral("Wo…")),
            HEADER_HEIGHT + row_count() * look_.row_height};
}

// The Name column gets the remaining width, never below 0. Example: width 500 with fixed_width_
// 180 gives 320.
int RowList::column_width(int column) const {
    const Column& c = columns_[static_cast<size_t>(column)];
    return c.kind == Column::Name ? std::max(0, width() - fixed_width_) : c.width;
}

// Sums the widths of all earlier columns, so it always agrees with column_width.
int RowList::column_x(int column) const {
    int x = 0;
    for (int c = 0; c < column; ++c) x += column_width(c);
    return x;
}

// The first column of that kind, or −1; the rectangle helpers return an empty rectangle for −1.
int RowList::column_of(Column::Kind kind) const {
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (columns_[c].kind == kind) return static_cast<int>(c);
    }
    return -1;
}

QRect RowList::row_rect(int row) const {
    return {0, HEADER_HEIGHT + row * look_.row_height, width(), look_.row_height};
}

QRect RowList::name_rect(int row) const {
    const int c = column_of(Column::Name);
    if (c < 0) return {};
    const QRect r = row_rect(row);
    return QRect(column_x(c), r.y(), column_width(c), r.height())
        .adjusted(NAME_PADDING, 0, -NAME_PADDING, 0);
}

QRect RowList::swatch_rect(int row) const {
    const int c = column_of(Column::Swatch);
    if (c < 0) return {};
    const QRect r = row_rect(row);
    return {column_x(c) + (column_width(c) - SWATCH_SIZE.width()) / 2,
            r.y() + (r.height() - SWATCH_SIZE.height()) / 2, SWATCH_SIZE.width(), SWATCH_SIZE.height()};
}

// The group is n buttons with gaps between them, centred in the column. Example: n = 2, size 28,
// gap 4 give a group of 60; in a column 100 wide the first button starts 20 pixels in and the
// second 32 pixels after it. Any index out of range gives an empty rectangle, which update()
// ignores and contains() never matches.
QRect RowList::button_rect(int row, int which) const {
    const int c = column_of(Column::Buttons);
    const int n = static_cast<int>(buttons_.size());
    if (c < 0 || row < 0 || row >= row_count() || which < 0 || which >= n) return {};
    const int size = look_.button_size;
    const int group = n * size + (n - 1) * look_.button_gap;
    const QRect r = row_rect(row);
    const int x = column_x(c) + (column_width(c) - group) / 2 + which * (size + look_.button_gap);
    return {x, r.y() + (r.height() - size) / 2, size, size};
}

// Example: with n = 2, flat 5 is row 2, button 1. A flat index of −1 gives an empty rectangle.
QRect RowList::flat_button_rect(int flat) const {
    if (flat < 0 || buttons_.empty()) return {};
    const int n = static_cast<int>(buttons_.size());
    return button_rect(flat / n, flat % n);
}

// Elided to fit the padded name rectangle; tooltip_at compares the result with the full name.
QString RowList::shown_name(int row) const {
    return fontMetrics().elidedText(rows_[static_cast<size_t>(row)].name, Qt::ElideRight,
                                    name_rect(row).width());
}

// Tries every button in turn; −1 when the point is on none.
int RowList::button_at(const QPoint& pos) const {
    for (int flat = 0; flat < button_count(); ++flat) {
        if (flat_button_rect(flat).contains(pos)) return flat;
    }
    return -1;
}

// Buttons come first, then nothing for the header or below the last row, then the swatch, and last
// the name, which gets a tooltip only when it was cut short.
QString RowList::tooltip_at(const QPoint& pos) const {
    const int flat = button_at(pos);
    if (flat >= 0) return buttons_[static_cast<size_t>(flat) % buttons_.size()].tooltip;
    if (pos.y() < HEADER_HEIGHT) return {};
    const int row = (pos.y() - HEADER_HEIGHT) / look_.row_height;
    if (row >= row_count()) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    if (swatch_rect(row).contains(pos)) return color_swatch_tooltip(r.bg, r.border, r.text);
    const int c = column_of(Column::Name);
    const bool in_name = c >= 0 && pos.x() >= column_x(c) && pos.x() < column_x(c) + column_width(c);
    if (in_name && shown_name(row) != r.name) return tooltip_text(r.name);
    return {};
}

void RowList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect();
    const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::WindowText);

    if (dirty.top() < HEADER_HEIGHT) {
        QFont header_font = font();
        header_font.setPixelSize(12);
        header_font.setWeight(QFont::DemiBold);
        p.setFont(header_font);
        // Header text takes 185/255 of the text colour's alpha: an opaque text colour of 255 gives
        // 185.
        p.setPen(with_alpha(text, 185 * text.alpha() / 255));
        const QFontMetrics fm(header_font);
        for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
            // A title may use the right padding too, as a header section's does.
            const QRect r(column_x(c) + HEADER_PADDING, 0, column_width(c) - HEADER_PADDING, HEADER_HEIGHT);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       fm.elidedText(columns_[static_cast<size_t>(c)].title, Qt::ElideRight, r.width()));
        }
        p.setFont(font());
    }

    // Only the rows the dirty rectangle touches are painted. With no rows, last is −1 and the loop
    // does not run.
    const int first = std::max(0, (dirty.top() - HEADER_HEIGHT) / look_.row_height);
    const int last = std::min(row_count() - 1, (dirty.bottom() - HEADER_HEIGHT) / look_.row_height);
    const QColor accent = palette().color(QPalette::Link);
    const int n = static_cast<int>(buttons_.size());
    for (int row = first; row <= last; ++row) {
        const Row& r = rows_[static_cast<size_t>(row)];
        // Drawn as text: a name that looks like markup shows as typed.
        p.setPen(text);
        p.drawText(name_rect(row), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown_name(row));
        if (const QRect s = swatch_rect(row); !s.isEmpty()) {
            paint_color_swatch(p, QRectF(s), QColor::fromString(r.bg), QColor::fromString(r.border));
        }
        for (int which = 0; which < n; ++which) {
            const int flat = row * n + which;
            // The half-pixel inset puts the 1-pixel antialiased outline on whole pixels.
            const QRectF b = QRectF(button_rect(row, which)).adjusted(0.5, 0.5, -0.5, -0.5);
            // A pressed button stays lit even after the pointer has left it. It is drawn darker as
            // down (alpha 10) only while the pointer is still on it; otherwise it gets alpha 20.
            const bool lit = flat == hovered_ || flat == pressed_;
            const bool focus = flat == focused_ && hasFocus();
            if (lit || focus) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                const bool down = flat == pressed_ && flat == hovered_;
                // A button with focus but neither hovered nor pressed gets no fill, only the
                // accent outline.
                p.setBrush(lit ? white(down ? 10 : 20) : QColor(Qt::transparent));
                p.setPen(QPen(focus ? with_alpha(accent, 95) : white(30), 1));
                p.drawRoundedRect(b, 8, 8);
                p.restore();
            }
            const int icon = look_.icon_size;
            const QRect box = button_rect(row, which);
            // The icon is centred in the button's square; the same pixmap serves that button
            // position in every row.
            p.drawPixmap(box.x() + (box.width() - icon) / 2, box.y() + (box.height() - icon) / 2,
                         icon_pixmap(which, text));
        }
    }
}

// One pixmap per button position, shared by all rows. The cache is rebuilt when the text colour
// changes, for example when the widget is disabled, or when the device pixel ratio changes, for
// example on another screen. The reference stays valid until the next rebuild.
const QPixmap& RowList::icon_pixmap(int which, const QColor& color) {
    const qreal dpr = devicePixelRatioF();
    if (color != icon_color_ || icons_.empty() || icons_.front().devicePixelRatio() != dpr) {
        icons_.clear();
        for (const Button& b : buttons_) icons_.push_back(line_icon_pixmap(b.icon, color, look_.icon_size, dpr));
        icon_color_ = color;
    }
    return icons_[static_cast<size_t>(which)];
}

// Repaints both the old and the new button, so the highlight moves without repainting the list.
void RowList::set_hovered(int flat) {
    if (flat == hovered_) return;
    update(flat_button_rect(hovered_));
    hovered_ = flat;
    update(flat_button_rect(hovered_));
    if (flat >= 0) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void RowList::set_focused(int flat) {
    if (flat == focused_) return;
    update(flat_button_rect(focused_));
    focused_ = flat;
    update(flat_button_rect(focused_));
    if (flat < 0) return;
    // What a screen reader says for the button now focused.
    const size_t n = buttons_.size();
    // The accessible name is the button's tooltip, a colon and the row's name.
    setAccessibleName(buttons_[static_cast<size_t>(flat) % n].tooltip + QStringLiteral(": ") +
                      rows_[static_cast<size_t>(flat) / n].name);
    // Announced only while the list has the focus and an assistive technology is listening.
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent e(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&e);
    }
}

// Indices out of range are ignored, so a stale index from a key or a release does nothing.
void RowList::activate(int flat) {
    if (flat < 0 || flat >= button_count()) return;
    const size_t n = buttons_.size();
    // Read before emitting: the receiver may show other rows at once.
    const int which = static_cast<int>(static_cast<size_t>(flat) % n);
    const qint64 id = rows_[static_cast<size_t>(flat) / n].id;
    emit button_clicked(which, id);
}

void RowList::mouseMoveEvent(QMouseEvent* event) {
    last_mouse_ = event->position().toPoint();
    set_hovered(button_at(last_mouse_));
    QWidget::mouseMoveEvent(event);
}

void RowList::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class, so a right click is not taken as a press.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    last_mouse_ = event->position().toPoint();
    pressed_ = button_at(last_mouse_);
    set_hovered(pressed_);
    update(flat_button_rect(pressed_));
    // A press beside the buttons is ignored, so it passes on to the parent.
    if (pressed_ < 0) event->ignore();
}

void RowList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    last_mouse_ = event->position().toPoint();
    // The press is copied and cleared before activate, so a receiver that calls set_rows finds no
    // press left.
    const int pressed = pressed_;
    pressed_ = -1;
    update(flat_button_rect(pressed));
    // Like a button: released off the button it was pressed on, nothing happens.
    if (pressed >= 0 && button_at(last_mouse_) == pressed) activate(pressed);
}

void RowList::leaveEvent(QEvent* event) {
    // A point outside the widget, so set_rows finds nothing under the pointer after it has left.
    last_mouse_ = QPoint(-1, -1);
    set_hovered(-1);
    QWidget::leaveEvent(event);
}

// Left and Right step through the flat index across row ends; Up and Down jump by n. Example: with
// n = 2, Up from 3 gives 1. Keys that change nothing are ignored and passed to the parent.
void RowList::keyPressEvent(QKeyEvent* event) {
    const int n = static_cast<int>(buttons_.size());
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focused_ >= 0) return activate(focused_);
        break;
    case Qt::Key_Left:
        if (focused_ > 0) return set_focused(focused_ - 1);
        break;
    case Qt::Key_Right:
        if (focused_ + 1 < button_count()) return set_focused(focused_ + 1);
        break;
    case Qt::Key_Up:
        if (focused_ - n >= 0) return set_focused(focused_ - n);
        break;
    case Qt::Key_Down:
        if (focused_ + n < button_count()) return set_focused(focused_ + n);
        break;
    default:
        break;
    }
    event->ignore();
}

// Backtab focuses the last button, Tab the first; focus for any other reason keeps the button
// focused before, or takes the first when there was none.
void RowList::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::BacktabFocusReason) {
        set_focused(button_count() - 1);
    } else if (event->reason() == Qt::TabFocusReason || focused_ < 0) {
        set_focused(button_count() > 0 ? 0 : -1);
    }
    update(flat_button_rect(focused_));
    QWidget::focusInEvent(event);
}

void RowList::focusOutEvent(QFocusEvent* event) {
    update(flat_button_rect(focused_));
    QWidget::focusOutEvent(event);
}

// Returning true keeps Tab inside the list until it has passed the last button, or Backtab the
// first.
bool RowList::focusNextPrevChild(bool next) {
    // Tab walks through the buttons first and leaves the list after the last.
    if (hasFocus() && focused_ >= 0) {
        const int to = focused_ + (next ? 1 : -1);
        if (to >= 0 && to < button_count()) {
            set_focused(to);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Tooltips are answered here and never by the base class; with no tip, any tooltip still showing
// is hidden.
bool RowList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltip_at(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The tip goes when the pointer leaves what it belongs to.
            const int flat = button_at(help->pos());
            // The tooltip closes once the pointer leaves this area: the button, the swatch or else
            // the whole row.
            QRect area = flat >= 0 ? flat_button_rect(flat) : QRect();
            if (area.isEmpty()) {
                // The header and the space below the rows already gave no tip, so this row is a
                // real one.
                const int row = (help->pos().y() - HEADER_HEIGHT) / look_.row_height;
                area = swatch_rect(row).contains(help->pos()) ? swatch_rect(row) : row_rect(row);
            }
            QToolTip::showText(help->globalPos(), tip, this, area);
        }
        return true;
    }
    return QWidget::event(event);
}
