#pragma once

#include <QDateEdit>
#include <QLineEdit>
#include <QTime>
#include <optional>

// The one field for a time of day. She types it as she would write it
// ("8", "800", "8:00", "8.00"); leaving the field shows it as "08:00". An
// empty field is no time, shown by the placeholder only, never by a text
// in the field. Tab moves on like in any text field.
class TimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit TimeField(QWidget* parent = nullptr);

    // The time typed; absent when the field is empty or unreadable.
    std::optional<QTime> time() const;
    bool is_empty() const { return text().trimmed().isEmpty(); }
    // Empty or a time: what can be stored as it is.
    bool is_readable() const { return is_empty() || time().has_value(); }
    void set_time(const std::optional<QTime>& time);

private:
    void tidy();
};

// The one field for a date: typed section by section ("14", "03", "2025")
// or picked from the calendar. Tab leaves the field instead of walking
// through day, month and year; "." or an arrow key goes to the next part.
QDateEdit* new_date_field(QWidget* parent);
