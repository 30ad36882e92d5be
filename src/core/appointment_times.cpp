/*
 * Converts between the stored "YYYY-MM-DDTHH:MM" text of appointment times and QDateTime, and
 * turns stored starts and ends into the short texts of list pills and dashboard lines. Every
 * display function reads times through parse_appointment_time. An unreadable start gives "—" or
 * the raw text rather than failing. sort_appointments compares the trimmed start texts as plain
 * strings, which follows time order because the format is fixed-width and zero-padded, as long as
 * all values use the same separator.
 */
#include "appointment_times.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Used for both pills when the start cannot be read.
const QString NO_TIME = QStringLiteral("—");
// A start of 00:00 without end is a day without time ("—" in the dialog),
// as calendar files give all-day events.
const QString ALL_DAY = QStringLiteral("ganztägig");
// A start at MIDNIGHT with an end at LAST_MINUTE on a later day is shown as a span of whole days.
const QTime MIDNIGHT(0, 0);
const QTime LAST_MINUTE(23, 59);

QString date_text(const QDateTime& dt) { return dt.date().toString(QStringLiteral("dd.MM.yyyy")); }
QString time_text(const QDateTime& dt) { return dt.time().toString(QStringLiteral("HH:mm")); }

}  // namespace

// Only hours and minutes are written, so 08:00:30 on 14 March 2025 gives "2025-03-14T08:00".
QString appointment_time_text(const QDate& date, const QTime& time) {
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
           time.toString(QStringLiteral("HH:mm"));
}

std::optional<QDateTime> parse_appointment_time(const QString& raw) {
    QString text = raw.trimmed();
    // Fewer than ten characters cannot hold a full yyyy-MM-dd date.
    if (text.size() < 10) return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) return std::nullopt;
    if (text.size() == 10) return QDateTime(date, QTime(0, 0));
    // Date and time are joined by a T or, as some writers do, a blank.
    const QChar sep = text.at(10);
    if (sep != QLatin1Char('T') && sep != QLatin1Char(' ')) return std::nullopt;
    // Hours and minutes are required and seconds are optional; fractional seconds are accepted but
    // dropped, so "08:00:30.5" reads as 08:00:30. The static pattern is compiled only once.
    static const QRegularExpression time_re(
        QStringLiteral(R"(^(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?$)"));
    const auto m = time_re.match(text.mid(11));
    if (!m.hasMatch()) return std::nullopt;
    const int seconds = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), seconds);
    // The pattern accepts any two digits; QTime rejects values such as "25:00" or "08:61".
    if (!time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

AppointmentInput appointment_input(const QString& title, const QString& notes, const QDate& date,
                                   const QTime& start, const QTime& end) {
    AppointmentInput in;
    in.title = title.trimmed();
    in.notes = notes.trimmed();
    in.starts_at = appointment_time_text(date, start);
    const QTime midnight(0, 0);
    // Only hours and minutes are compared, so an end of 00:00:30 also leaves ends_at empty, and no
    // appointment can end at midnight through this input.
    if (QTime(end.hour(), end.minute()) != midnight) in.ends_at = appointment_time_text(date, end);
    return in;
}

AppointmentPills appointment_pills(const QString& starts_at, const std::optional<QString>& ends_at) {
    const auto start = parse_appointment_time(starts_at);
    if (!start) return {NO_TIME, NO_TIME};
    AppointmentPills pills{date_text(*start), time_text(*start)};
    // Without an end, a start at midnight shows "ganztägig" instead of "00:00".
    if (!ends_at || ends_at->trimmed().isEmpty()) {
        if (start->time() == MIDNIGHT) pills.time = ALL_DAY;
        return pills;
    }
    const auto end = parse_appointment_time(*ends_at);
    // An unreadable end leaves the date and start-time pills, without the midnight substitution.
    if (!end) return pills;
    // Example: start "2025-07-24T00:00" and end "2025-09-03T23:59" give "24.07.2025 → 03.09.2025"
    // and "ganztägig". 00:00 to 23:59 on the same day falls to the next branch instead and shows
    // "00:00–23:59".
    if (start->time() == MIDNIGHT && end->time() == LAST_MINUTE && end->date() > start->date()) {
        // Whole days from the first to the last (holidays from a calendar file).
        pills.date = date_text(*start) + QStringLiteral(" → ") + date_text(*end);
        pills.time = ALL_DAY;
    } else if (end->date() == start->date()) {
        pills.time = time_text(*start) + QStringLiteral("–") + time_text(*end);
    } else {
        pills.date = date_text(*start) + QLatin1Char(' ') + time_text(*start) +
                     QStringLiteral(" → ") + date_text(*end) + QLatin1Char(' ') + time_text(*end);
        pills.time = QStringLiteral("mehrtägig");
    }
    return pills;
}

QString one_line_note(const QString& notes) {
    QString line = notes.simplified();
    // Example: a 130-character line keeps its first 117 characters, loses any trailing blanks and
    // gains "…", so the result is at most 118 characters.
    if (line.size() > 120) {
        line.truncate(117);
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        line += QStringLiteral("…");
    }
    return line;
}

QString appointment_title(const QString& title) {
    const QString t = title.trimmed();
    return t.isEmpty() ? QStringLiteral("(ohne Titel)") : t;
}

void sort_appointments(std::vector<AppointmentRecord>& rows) {
    // The start keys are made once per row, not in every comparison: the
    // list is sorted at every visit of its page, a thousand rows and more.
    // Titles are compared only between rows of the same start, which are few.
    struct Key {
        QString start;
        size_t row;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    // The start is trimmed for the key, so leading blanks do not move a row.
    for (size_t i = 0; i < rows.size(); ++i) keys.push_back({rows[i].starts_at.trimmed(), i});
    const auto before = [&rows](const Key& a, const Key& b) {
        if (a.start != b.start) return a.start < b.start;
        return rows[a.row].title.toLower() < rows[b.row].title.toLower();
    };
    // The store reads them in start order already.
    if (std::is_sorted(keys.begin(), keys.end(), before)) return;
    std::stable_sort(keys.begin(), keys.end(), before);
    std::vector<AppointmentRecord> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in keys, so each record is moved out of rows exactly once before rows
    // is replaced.
    for (const Key& k : keys) sorted.push_back(std::move(rows[k.row]));
    rows = std::move(sorted);
}

QString upcoming_appointment_line(const AppointmentRecord& a) {
    const QString title = appointment_title(a.title);
    const QString start_raw = a.starts_at.trimmed();
    if (start_raw.isEmpty()) return title;
    const QString two = QStringLiteral("  ");
    const auto start = parse_appointment_time(start_raw);
    // An unreadable start is shown as its raw text before the title.
    if (!start) return start_raw + two + title;
    const QString day = start->date().toString(QStringLiteral("dd.MM."));
    const QString end_raw = a.ends_at ? a.ends_at->trimmed() : QString();
    if (end_raw.isEmpty()) {
        return day + two + title + two + (start->time() == MIDNIGHT ? ALL_DAY : time_text(*start));
    }
    const auto end = parse_appointment_time(end_raw);
    if (!end) return start_raw + two + title;
    // An end on another day shows only the day and title, with no times.
    if (end->date() != start->date()) return day + two + title;
    return day + two + title + two + time_text(*start) + QStringLiteral("–") + time_text(*end);
}

QString breakable_text(const QString& text) {
    const int longest_unbroken = 40;
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        // Example: the 41st character in a row without white space gets U+200B before it, and the
        // run restarts at 1 counting that character, so further breaks come before the 81st, 121st
        // and so on.
        if (run > longest_unbroken) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}
