#pragma once

#include "core/store_scheduling.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// One lesson: a timetable cell on a real date.
struct Lesson {
    QDate date;
    int weekday = 0;  // 0 = Montag … 4 = Freitag
    int hour = 0;

    IsoWeek week() const { return iso_week_of(date); }
    QString week_start() const;
    friend bool operator==(const Lesson&, const Lesson&) = default;
};

// "Mo 12.01.2027, 3. Std."
QString lesson_label(const Lesson& lesson);
// "Mo 12.01.2027"
QString short_date_label(const QDate& date);

// The first weekday after the date that is not school-free.
QDate next_school_day(Database& db, const QDate& after);

// The lessons of one class and subject as they fall in the calendar: every
// timetable cell whose main or second subject is the subject and whose class
// is the class, week by week in date and hour order, leaving out weekends,
// school-free days and hours beyond the weekday's hour count. The timetable,
// the hour counts and the school-free days are read once, on construction.
class LessonCalendar {
public:
    // An absent class stands for the cells without a class.
    LessonCalendar(Database& db, qint64 subject_id, std::optional<qint64> class_id);

    // True when the class has no lesson of the subject at all.
    bool empty() const { return cells_.empty(); }
    // The first lesson on or after the date.
    std::optional<Lesson> first_from(const QDate& date) const;
    // The lesson that follows the given one.
    std::optional<Lesson> next_after(const Lesson& lesson) const;
    // Whether this date and hour is one of the lessons.
    bool is_lesson(const QDate& date, int hour) const;
    // The lesson of a week's slot, when that slot is one.
    std::optional<Lesson> lesson_at(int year, int week, int weekday, int hour) const;

private:
    // The first lesson on the date whose hour is above min_hour, then on the
    // following days.
    std::optional<Lesson> search(const QDate& date, int min_hour) const;
    bool is_school_day(const QDate& date) const;

    std::vector<LessonCell> cells_;  // only hours within their weekday's count
    QSet<QString> free_days_;
};
