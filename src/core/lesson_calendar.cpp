#include "core/lesson_calendar.h"
#include "store_scheduling.h"
#include "store_timetable.h"

#include <algorithm>

namespace {

const char* const SHORT_DAYS[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

}  // namespace

QString Lesson::week_start() const {
    const IsoWeek w = week();
    return iso_week_start(w.year, w.week);
}

QString short_date_label(const QDate& date) {
    return QStringLiteral("%1 %2")
        .arg(QString::fromUtf8(SHORT_DAYS[date.dayOfWeek() - 1]),
             date.toString(QStringLiteral("dd.MM.yyyy")));
}

QString lesson_label(const Lesson& lesson) {
    return QStringLiteral("%1, %2. Std.").arg(short_date_label(lesson.date)).arg(lesson.hour);
}

QDate next_school_day(Database& db, const QDate& after) {
    QSet<QString> free_days;
    for (const QString& date : SchedulingStore(db).list_school_free_dates()) free_days.insert(date);
    QDate date = after.addDays(1);
    // Every school-free day can push the answer on by a day, no further.
    for (qsizetype i = 0; i <= free_days.size() + 7; ++i, date = date.addDays(1)) {
        if (date.dayOfWeek() <= 5 && !free_days.contains(iso_date(date))) return date;
    }
    return after.addDays(1);
}

LessonCalendar::LessonCalendar(Database& db, qint64 subject_id, std::optional<qint64> class_id) {
    const std::map<int, int> hours = TimetableStore(db).get_hours_per_day();
    // A weekday without its own count has as many hours as the grid has rows.
    int rows = 6;
    if (!hours.empty()) {
        rows = std::max_element(hours.begin(), hours.end(), [](const auto& a, const auto& b) {
                   return a.second < b.second;
               })->second;
    }
    rows = std::max(rows, 1);
    for (const LessonCell& cell : SchedulingStore(db).list_lesson_cells(subject_id, class_id)) {
        const auto own = hours.find(cell.weekday);
        const int day_hours = own == hours.end() ? rows : own->second;
        if (cell.hour <= day_hours) cells_.push_back(cell);
    }
    for (const QString& date : SchedulingStore(db).list_school_free_dates())
        free_days_.insert(date);
}

bool LessonCalendar::is_school_day(const QDate& date) const {
    return date.dayOfWeek() <= 5 && !free_days_.contains(iso_date(date));
}

std::optional<Lesson> LessonCalendar::search(const QDate& start, int min_hour) const {
    if (cells_.empty() || !start.isValid()) return std::nullopt;
    // Some weekday has a cell, and every school-free day can hide at most one
    // of its dates, so a lesson turns up within this many days.
    const qint64 horizon = 7 * (static_cast<qint64>(free_days_.size()) + 2);
    QDate date = start;
    for (qint64 day = 0; day <= horizon; ++day, date = date.addDays(1), min_hour = 0) {
        if (!is_school_day(date)) continue;
        const int weekday = date.dayOfWeek() - 1;
        // Cells come in weekday and hour order.
        for (const LessonCell& cell : cells_) {
            if (cell.weekday == weekday && cell.hour > min_hour) {
                return Lesson{date, weekday, cell.hour};
            }
        }
    }
    return std::nullopt;
}

std::optional<Lesson> LessonCalendar::first_from(const QDate& date) const { return search(date, 0); }

std::optional<Lesson> LessonCalendar::next_after(const Lesson& lesson) const {
    return search(lesson.date, lesson.hour);
}

bool LessonCalendar::is_lesson(const QDate& date, int hour) const {
    if (!date.isValid() || !is_school_day(date)) return false;
    const int weekday = date.dayOfWeek() - 1;
    return std::any_of(cells_.begin(), cells_.end(), [&](const LessonCell& c) {
        return c.weekday == weekday && c.hour == hour;
    });
}

std::optional<Lesson> LessonCalendar::lesson_at(int year, int week, int weekday, int hour) const {
    if (weekday < 0 || weekday > 4) return std::nullopt;
    const QDate date = iso_week_monday(year, week).addDays(weekday);
    if (!is_lesson(date, hour)) return std::nullopt;
    return Lesson{date, weekday, hour};
}
