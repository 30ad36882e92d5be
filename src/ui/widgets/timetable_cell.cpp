#include "ui/widgets/timetable_cell.h"

#include "core/cell_look.h"
#include "ui/widgets/teacher_text.h"

#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

namespace {

// Base look of every cell, by class. A coloured cell is named after its
// look and selected by that name, which Qt finds in an index instead of
// reading a property of every button. The state rules name the grid frame
// too: they outweigh a colour rule, so hover, pressed and disabled keep
// applying on top of a cell's colours.
const char* const CELL_BASE = R"(
TimetableCell {
  background: rgba(255, 255, 255, 10); border: 1px solid rgba(255, 255, 255, 20);
  color: #d7deea; border-radius: 14px; padding: 10px 12px; font-weight: 600;
}
)";
const char* const CELL_STATES = R"(
#%1 TimetableCell:hover { border: 1px solid rgba(255, 255, 255, 36); }
#%1 TimetableCell:pressed { border: 1px solid rgba(255, 255, 255, 46); }
#%1 TimetableCell:disabled {
  background: transparent; border: 1px dashed rgba(255, 255, 255, 26);
  color: rgba(210, 220, 235, 89);
}
)";

QString plain_text(QString button_text) {
    return button_text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace

TimetableCell::TimetableCell(QWidget* parent) : QPushButton(parent) {
    setMinimumHeight(MIN_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("role", "timetablecell");
    setAutoDefault(false);
    setFocusPolicy(Qt::TabFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void TimetableCell::set_cell_text(const QString& text) {
    // A button would take "&" as a mnemonic marker and swallow it.
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (shown != this->text()) setText(shown);
}

QSize TimetableCell::sizeHint() const { return {120, QPushButton::sizeHint().height()}; }

QSize TimetableCell::minimumSizeHint() const { return {72, QPushButton::sizeHint().height()}; }

QString TimetableCell::shown_text() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return fitted(opt);
}

void TimetableCell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = fitted(opt);
    painter.drawControl(QStyle::CE_PushButton, opt);
}

bool TimetableCell::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const QString full = plain_text(text());
        if (!full.isEmpty() && shown_text() != text()) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tooltip_text(full), this);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QPushButton::event(e);
}

QString TimetableCell::fitted(const QStyleOptionButton& opt) const {
    const QString full = opt.text;  // "&" doubled, as the button takes it
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).width();
    const QFontMetrics fm = fontMetrics();
    if (full.isEmpty() || fm.horizontalAdvance(plain_text(full)) <= room) return full;
    const bool marked = full.endsWith(PLAN_MARK);
    const QString body = marked ? full.chopped(PLAN_MARK.size()) : full;
    const QString tail = marked ? PLAN_MARK : QString();
    return fm.elidedText(body, Qt::ElideRight, room - fm.horizontalAdvance(tail),
                         Qt::TextShowMnemonic) +
           tail;
}

// ---------------------------------------------------------------- sheet

QString CellSheet::id_for(const QString& rule) {
    auto it = ids_.find(rule);
    if (it == ids_.end()) {
        it = ids_.insert(rule, QStringLiteral("TimetableLook%1").arg(ids_.size()));
        dirty_ = true;
    }
    return it.value();
}

void CellSheet::apply(TimetableCell* cell, const QString& rule) {
    const QString id = rule.isEmpty() ? QString() : id_for(rule);
    if (cell->objectName() == id) return;
    cell->setObjectName(id);
    // A new look rule restyles the whole grid anyway when the sheet is set.
    if (!dirty_ && cell->testAttribute(Qt::WA_WState_Polished)) {
        cell->style()->unpolish(cell);
        cell->style()->polish(cell);
        cell->update();
    }
}

void CellSheet::flush() {
    if (!dirty_) return;
    QString sheet = QString::fromUtf8(CELL_BASE);
    for (auto it = ids_.cbegin(); it != ids_.cend(); ++it) {
        sheet += QStringLiteral("TimetableCell#%1 { %2 }\n").arg(it.value(), it.key());
    }
    sheet += QString::fromUtf8(CELL_STATES).arg(frame_->objectName());
    frame_->setStyleSheet(sheet);
    dirty_ = false;
}

void CellSheet::clear() {
    ids_.clear();
    dirty_ = true;
}
