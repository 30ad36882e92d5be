/*
 * Implements the time field and the date field factory. TimeField reads its text through
 * parse_typed_time and rewrites it as HH:mm when editing finishes or a time is set. It flags
 * unreadable text with a dynamic "invalid" property, repolishing so the style sheet reapplies, and
 * the next edit clears the flag. The date field gets a calendar popup, a fixed display format and
 * a filter that sends Tab past its sections.
 */
#include "ui/widgets/time_field.h"

#include "core/typed_time.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>

TimeField::TimeField(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("hh:mm"));
    setToolTip(QStringLiteral("Uhrzeit, z. B. 8, 800, 8:00 oder 14.30; leer für keine"));
    setMaxLength(12);
    // Only what a time can be written with; anything else is not typed at all.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9:.,h ]*(U(h(r)?)?|u(h(r)?)?)?")), this));
    connect(this, &QLineEdit::editingFinished, this, &TimeField::tidy);
    // Clearing the flag on the first edit lets the field look normal while she corrects it; tidy
    // sets it again when editing ends.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (property("invalid").toBool()) {
            setProperty("invalid", false);
            style()->unpolish(this);
            style()->polish(this);
        }
    });
}

std::optional<QTime> TimeField::time() const { return parse_typed_time(text()); }

void TimeField::set_time(const std::optional<QTime>& time) {
    setText(time ? time->toString(QStringLiteral("HH:mm")) : QString());
    tidy();
}

void TimeField::tidy() {
    // An unreadable text is left as typed so it can be corrected; a readable one such as "800"
    // becomes "08:00".
    if (const auto t = time()) setText(t->toString(QStringLiteral("HH:mm")));
    const bool invalid = !is_readable();
    if (property("invalid").toBool() != invalid) {
        setProperty("invalid", invalid);
        style()->unpolish(this);
        style()->polish(this);
    }
}

namespace {

// QDateTimeEdit steps through its sections on Tab; a form wants the next field.
class TabLeavesField : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if ((!forward && !back) || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            return false;
        }
        // Walks the focus chain from the field, skipping its own children and anything hidden,
        // disabled, untabbable or proxied. A full circle back to the field leaves the key to the
        // date edit.
        auto* field = static_cast<QWidget*>(watched);
        QWidget* w = field;
        for (;;) {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == field) return false;
            if (field->isAncestorOf(w)) continue;
            if (w->window() == field->window() && w->isVisibleTo(field->window()) &&
                w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
                w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
    }
};

}  // namespace

QDateEdit* new_date_field(QWidget* parent) {
    auto* field = new QDateEdit(parent);
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    field->installEventFilter(new TabLeavesField(field));
    return field;
}
