#include "ui/widgets/time_field.h"

#include "core/typed_time.h"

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
    if (const auto t = time()) setText(t->toString(QStringLiteral("HH:mm")));
    const bool invalid = !is_readable();
    if (property("invalid").toBool() != invalid) {
        setProperty("invalid", invalid);
        style()->unpolish(this);
        style()->polish(this);
    }
}

DateField::DateField(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
}

bool DateField::focusNextPrevChild(bool next) {
    // QDateTimeEdit would step through its sections first.
    return QWidget::focusNextPrevChild(next);
}
