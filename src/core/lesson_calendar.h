#pragma once

#include "core/store_scheduling.h"
#include "core/week_timetable.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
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

// Whether a week's cell is a lesson of the subject and class: its main or
// second subject is the subject (the main one must exist) and its class is
// the class (absent: cells without a class).
bool is_lesson_of(const CellRecord& cell, qint64 subject_id, std::optional<qint64> class_id,
                  const QSet<qint64>& subjects);

// The lessons of the class and subject in one week (its timetable and its
// changes), by weekday and hour, named "Main" or "Main / Split".
std::vector<SubjectLesson> week_subject_lessons(Database& db, const IsoWeek& week,
                                                qint64 subject_id, qint64 class_id);

// The classes that have a lesson of the subject in a week from `from` on
// (in any timetable in force then, either A/B week, or a change for one
// week), by name.
std::vector<ClassRecord> classes_with_subject(Database& db, qint64 subject_id, const IsoWeek& from);

// The lessons of one class and subject as they fall in the calendar: every
// cell of each week's timetable (TimetableCalendar) that is a lesson of the
// class and subject, week by week in date and hour order, leaving out
// weekends, school-free days and hours beyond the weekday's hour count. The
// hour counts and the school-free days are read on construction, a week's
// lessons when first asked for.
class LessonCalendar {
public:
    // An absent class stands for the cells without a class.
    LessonCalendar(Database& db, qint64 subject_id, std::optional<qint64> class_id);
    // The same on the weeks of a given calendar (e.g. one that leaves a
    // timetable out).
    LessonCalendar(Database& db, qint64 subject_id, std::optional<qint64> class_id,
                   std::shared_ptr<TimetableCalendar> timetables);

    // True when the class has no lesson of the subject in any week.
    bool empty() const;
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
    // The week's lesson cells within their weekday's hour count, by weekday
    // and hour.
    const std::vector<LessonCell>& cells_of(const IsoWeek& week) const;
    std::vector<LessonCell> cells_in(const CellMap& cells) const;

    qint64 subject_id_;
    std::optional<qint64> class_id_;
    std::shared_ptr<TimetableCalendar> timetables_;
    QSet<qint64> subjects_;
    std::map<int, int> hours_;
    int rows_ = 6;
    mutable std::map<std::pair<int, int>, std::vector<LessonCell>> weeks_;
    Database& db_;
    // Read when first asked for: it reads every grid.
    mutable std::optional<bool> empty_;
    std::vector<IsoWeek> irregular_;
    // From this Monday on the weeks repeat (with A/B weeks every second one).
    QDate settled_;
    QSet<QString> free_days_;
};
