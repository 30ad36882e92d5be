#pragma once

// The text form of appointment times (YYYY-MM-DDTHH:MM, local, no zone) and
// the short texts the appointments page and the dashboard make of them.

#include "store_appointments.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>
#include <vector>

// "2025-03-14T08:00"
QString appointment_time_text(const QDate& date, const QTime& time);

// Reads a stored start or end: an ISO 8601 date with an optional time
// ("2025-03-14", "2025-03-14T08:00", "2025-03-14 08:00:30"), white space at
// both ends ignored. A date alone reads as midnight. Absent when unreadable.
std::optional<QDateTime> parse_appointment_time(const QString& text);

// What the dialog hands back: exactly the arguments of add_appointment and
// update_appointment. An end of 00:00 means no end (an empty text).
struct AppointmentInput {
    QString title;
    QString notes;
    QString starts_at;
    QString ends_at;
};
AppointmentInput appointment_input(const QString& title, const QString& notes, const QDate& date,
                                   const QTime& start, const QTime& end);

// The two pills of a list entry: "14.03.2025" and "08:00–09:30"; "mehrtägig"
// with both date-times in the first pill for an end on another day; "—" for
// an unreadable start.
struct AppointmentPills {
    QString date;
    QString time;
};
AppointmentPills appointment_pills(const QString& starts_at, const std::optional<QString>& ends_at);

// The note on one line: white space runs folded to one blank, and beyond 120
// characters cut to 117 plus "…".
QString one_line_note(const QString& notes);

// "(ohne Titel)" for a blank title, else the trimmed title.
QString appointment_title(const QString& title);

// Time order for the list: the trimmed start, then the lower-case title;
// stable, so rows equal in both keep the store's order.
void sort_appointments(std::vector<AppointmentRecord>& rows);

// One line of the dashboard's next appointments ("14.12.  Elternabend  08:00–09:30").
QString upcoming_appointment_line(const AppointmentRecord& a);

// For word-wrapped labels: a run of more than 40 characters without a blank
// gets invisible break chances (U+200B), so that a word of hundreds of
// letters wraps instead of widening its label beyond the window.
QString breakable_text(const QString& text);
