/*
 * Paints a timetable cell button itself. paint_surface draws the rounded background; its edge
 * comes from the subject colours, then from the pressed, keyboard-focus or hover state. The
 * setters repaint only on a change. shown_text elides the button text to the padded width, keeping
 * the class and plan mark, and the tooltip gathers the full text, note and unread message.
 */
#include "ui/widgets/timetable_cell.h"

#include "core/cell_look.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/teacher_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// The grid's base look; a subject's colours replace the fill, the edge (two
// pixels wide then) and the text. Hover, pressed and keyboard focus show
// on the edge of every cell, coloured or not.
constexpr int RADIUS = 14;
// The text rect is inset by PAD_X plus COLORED_EDGE, so its width stays the same whether the edge
// is one or two pixels.
constexpr int PAD_X = 12;  // beside the widest edge
constexpr int PAD_Y = 10;
constexpr int COLORED_EDGE = 2;
const QColor BASE_FILL(255, 255, 255, 10);
const QColor BASE_EDGE(255, 255, 255, 20);
const QColor BASE_TEXT(0xd7, 0xde, 0xea);
const QColor HOVER_EDGE(255, 255, 255, 36);
const QColor PRESSED_EDGE(255, 255, 255, 46);
const QColor FOCUS_EDGE(255, 196, 46, 150);
const QColor DISABLED_EDGE(255, 255, 255, 26);
const QColor DISABLED_TEXT(210, 220, 235, 89);
const QColor NOTE_MARK(0xff, 0xc4, 0x2e);
constexpr int NOTE_RADIUS = 4;

// Undoes the doubling of "&", so widths are measured on the text as painted, not as the button
// stores it.
QString plain_text(QString button_text) {
    return button_text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace

TimetableCell::TimetableCell(QWidget* parent) : QPushButton(parent) {
    setMinimumHeight(MIN_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setAutoDefault(false);
    setFocusPolicy(Qt::TabFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TimetableCell::set_cell_text(const QString& text, const QString& class_name) {
    // A button would take "&" as a mnemonic marker and swallow it.
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QString cls = class_name;
    cls.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (cls != class_name_) {
        class_name_ = cls;
        update();
    }
    if (shown != this->text()) setText(shown);
}

void TimetableCell::set_note(const QString& note) {
    if (note == note_) return;
    note_ = note;
    update();
}

void TimetableCell::set_colors(const CellColors& colors) {
    if (colors == colors_) return;
    colors_ = colors;
    update();
}

QSize TimetableCell::sizeHint() const {
    // For example, a 17-pixel line gives 17 + 2 × 12 = 41, so MIN_HEIGHT 44 wins.
    return {120, std::max(MIN_HEIGHT, fontMetrics().height() + 2 * (PAD_Y + COLORED_EDGE))};
}

QSize TimetableCell::minimumSizeHint() const { return {72, sizeHint().height()}; }

QRect TimetableCell::text_rect() const {
    return rect().adjusted(PAD_X + COLORED_EDGE, 0, -(PAD_X + COLORED_EDGE), 0);
}

QString TimetableCell::shown_text() const {
    const QString full = text();  // "&" doubled, as the button takes it
    const int room = text_rect().width();
    const QFontMetrics fm = fontMetrics();
    // Text that fits comes back unchanged, ampersands still doubled, so event() can compare it
    // with text() to learn whether it was cut.
    if (full.isEmpty() || fm.horizontalAdvance(plain_text(full)) <= room) return full;
    const bool marked = full.endsWith(PLAN_MARK);
    QString body = marked ? full.chopped(PLAN_MARK.size()) : full;
    QString tail = marked ? PLAN_MARK : QString();
    // The class stays whole while a few letters of the subjects still fit.
    const QString cls = QLatin1Char(' ') + class_name_;
    // The class joins the kept tail only if it, the mark and a three-letter sample with an
    // ellipsis still fit; otherwise the whole body is elided from the right.
    if (!class_name_.isEmpty() && body.endsWith(cls) &&
        fm.horizontalAdvance(plain_text(cls + tail) + QStringLiteral("Mat…")) <= room) {
        body.chop(cls.size());
        tail.prepend(cls);
    }
    return fm.elidedText(body, Qt::ElideRight, room - fm.horizontalAdvance(plain_text(tail)),
                         Qt::TextShowMnemonic) +
           tail;
}

void TimetableCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    if (!isEnabled()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DISABLED_EDGE, 1, Qt::DashLine));
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS - 0.5, RADIUS - 0.5);
    } else {
        SurfaceLook look{colors_.fill.isValid() ? colors_.fill : BASE_FILL, BASE_EDGE, RADIUS, 1};
        if (colors_.edge.isValid()) {
            look.edge = colors_.edge;
            look.edge_width = COLORED_EDGE;
        }
        // Focus lights the edge only after the window saw a keyboard focus change, so focusing the
        // cell with a click leaves its edge alone.
        const bool keyboard_focus =
            hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
        // Pressed outranks focus and focus outranks hover; each replaces the subject's edge.
        if (isDown()) {
            look.edge = PRESSED_EDGE;
            look.edge_width = 1;
        } else if (keyboard_focus) {
            look.edge = FOCUS_EDGE;
            look.edge_width = COLORED_EDGE;
        } else if (underMouse()) {
            look.edge = HOVER_EDGE;
            look.edge_width = 1;
        }
        if (colors_.fill2.isValid()) {
            // Split between two subjects: each half in its own colour.
            const int half = r.width() / 2;
            p.setClipRect(QRect(r.x(), r.y(), half, r.height()));
            paint_surface(p, r, look);
            look.fill = colors_.fill2;
            p.setClipRect(QRect(r.x() + half, r.y(), r.width() - half, r.height()));
            paint_surface(p, r, look);
            p.setClipping(false);
        } else {
            paint_surface(p, r, look);
        }
    }
    if (!note_.isEmpty() && isEnabled()) {
        // In the corner, clear of the centred text and of the rounded edge.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(20, 25, 34, 160), 1));
        p.setBrush(NOTE_MARK);
        p.drawEllipse(QPointF(r.right() - RADIUS + 1.5, r.top() + RADIUS - 1.5), NOTE_RADIUS,
                      NOTE_RADIUS);
    }
    const QString shown = shown_text();
    if (shown.isEmpty()) return;
    p.setPen(!isEnabled() ? DISABLED_TEXT : colors_.text.isValid() ? colors_.text : BASE_TEXT);
    p.drawText(text_rect(), Qt::AlignCenter | Qt::TextShowMnemonic, shown);
}

bool TimetableCell::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const QString full = plain_text(text());
        QStringList parts;
        // The full text is listed only when shown_text elided it; the note and the unread message
        // always join, separated by blank lines.
        if (!full.isEmpty() && shown_text() != text()) parts << full;
        if (!note_.isEmpty()) parts << note_;
        if (!unread_.isEmpty()) {
            parts << QStringLiteral("Diese Stunde konnte nicht ganz gelesen werden:\n") + unread_;
        }
        if (!parts.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(),
                               tooltip_text(parts.join(QStringLiteral("\n\n"))), this);
        } else {
            // With nothing to show, any open tooltip is hidden and the event ignored. Returning
            // true still keeps QPushButton's own handling from running.
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QPushButton::event(e);
}
