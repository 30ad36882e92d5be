#pragma once

// The weekly timetable: classes, subjects, lesson hours, cells and the
// school-free days.

#include "calendar.h"
#include "db.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct ClassRecord {
    qint64 id = 0;
    QString name;
};

// How many lessons of the weekly timetable and how many lesson plans carry
// a class.
struct ClassUse {
    int lessons = 0;
    int plans = 0;
};

struct SubjectRecord {
    qint64 id = 0;
    QString name;
    QString bg;
    QString border;
    QString text;
};

// One timetable cell: main subject, class and the second subject of a split.
struct CellRecord {
    std::optional<qint64> subject_id;
    std::optional<qint64> class_id;
    std::optional<qint64> subject2_id;
};

// One lesson of the weekly timetable that holds a subject (as main or split
// subject) for a class.
struct SubjectLesson {
    int weekday = 0;
    int hour = 0;
    qint64 subject_id = 0;  // the subject asked for, also when the cell holds it as split
    QString subject_name;   // "Main" or "Main / Split"
};

// One timetable and the weeks it holds for. The first one (id 0) holds from
// the start; each later one from its first week until the next one starts.
struct TimetableInfo {
    qint64 id = 0;
    QString name;
    std::optional<IsoWeek> first_week;  // absent for the first timetable
    // A/B weeks: the timetable has a second set of lessons for B weeks.
    bool ab_weeks = false;
    // A week that is an A week; the weeks alternate from it.
    std::optional<IsoWeek> ab_anchor;
    // Weeks whose five weekdays are all school-free don't count in the
    // rhythm, which then goes on across the holidays.
    bool ab_skip_free_weeks = false;
};

// The set of lessons of a timetable that an edit goes to: its only one, or
// with A/B weeks the A (0) or B (1) week's.
struct TimetableGrid {
    qint64 timetable_id = 0;
    int variant = 0;
    friend bool operator==(const TimetableGrid&, const TimetableGrid&) = default;
};

using CellMap = std::map<std::pair<int, int>, CellRecord>;  // (weekday, hour) → cell

// One marked school-free date.
struct SchoolFreeDay {
    QString date;  // YYYY-MM-DD
    QString reason;
};

class TimetableStore {
public:
    explicit TimetableStore(Database& db) : con_(db.con_) {}

    // Classes
    std::vector<ClassRecord> list_classes();
    std::optional<ClassRecord> get_class(qint64 class_id);
    qint64 add_class(const QString& name);
    void delete_class(qint64 class_id);
    ClassUse count_class_use(qint64 class_id);

    // Subjects
    std::vector<SubjectRecord> list_subjects();
    std::optional<SubjectRecord> get_subject(qint64 sid);
    qint64 add_subject(const QString& name, const QString& bg, const QString& border,
                       const QString& text);
    void update_subject_colors(qint64 sid, const QString& bg, const QString& border,
                               const QString& text);
    bool is_subject_used(qint64 sid);
    void delete_subject(qint64 sid);

    // Lesson hours per weekday
    std::map<int, int> get_hours_per_day();
    void set_hours_for_day(int weekday, int hours);

    // Timetable cells
    void set_timetable_cell(int weekday, int hour, std::optional<qint64> subject_id,
                            std::optional<qint64> class_id = std::nullopt);
    std::optional<qint64> get_timetable_cell(int weekday, int hour);
    CellRecord get_timetable_cell_full(int weekday, int hour);
    std::optional<qint64> get_timetable_split(int weekday, int hour);
    void set_timetable_split(int weekday, int hour, std::optional<qint64> subject2_id);

    // School-free days
    std::pair<bool, QString> is_school_free(const QString& day_iso);
    void set_school_free(const QString& day_iso, bool is_free, const QString& reason = QString());
    // Marks all days in one transaction: all are stored or none. A day that
    // is already school-free keeps its reason. Returns how many were new.
    // Refuses a date that is not YYYY-MM-DD.
    int mark_school_free_days(const std::vector<SchoolFreeDay>& days);
    // The marked days from `from_iso` to `to_iso` (both included), by date.
    std::vector<SchoolFreeDay> list_school_free_days(const QString& from_iso,
                                                     const QString& to_iso);
    // Unmarks all given dates in one transaction.
    void remove_school_free_days(const QStringList& dates);
    // The Land whose public holidays apply ("BY"); empty when none is chosen.
    QString get_bundesland();
    void set_bundesland(const QString& code);

    // The lessons of the timetable that hold `subject_id` (as main or split
    // subject) for `class_id`, by weekday and hour.
    std::vector<SubjectLesson> list_subject_lessons(qint64 subject_id, qint64 class_id);

    // Timetables over time (db_timetables.cpp). Reading which lesson a week
    // has goes through TimetableCalendar (week_timetable.h), not these.
    // All timetables, the first one first, then by first week.
    std::vector<TimetableInfo> list_timetables();
    // A timetable from `first` on, as a copy of the one in force in that
    // week (its lessons and A/B weeks) or empty. Refuses a week in which a
    // timetable starts already.
    qint64 add_timetable(const IsoWeek& first, const QString& name, bool copy_in_force);
    void rename_timetable(qint64 id, const QString& name);
    // Refuses the first timetable and a week outside the two neighbours'.
    void move_timetable(qint64 id, const IsoWeek& first);
    // Its weeks fall back to the timetable before it. Refuses the first one.
    void delete_timetable(qint64 id);
    // Turns A/B weeks on or off. `anchor` (an A week) must not be wholly
    // school-free. Turning them on for the first time starts the B week as a
    // copy of the A week.
    void set_ab_weeks(qint64 id, bool on, const IsoWeek& anchor, bool skip_free_weeks);
    // Gives one week the other letter, or takes that back.
    void set_week_flipped(const IsoWeek& week, bool flipped);
    std::vector<IsoWeek> list_flipped_weeks();

    // The lessons of one grid, and writing one cell of it (main subject,
    // class and second subject in one transaction).
    CellMap grid_cells(const TimetableGrid& grid);
    CellRecord grid_cell(const TimetableGrid& grid, int weekday, int hour);
    void set_grid_cell(const TimetableGrid& grid, int weekday, int hour, const CellRecord& cell);

    // Changes for one week only: the cell of that week instead of the
    // timetable's (no subject: the lesson falls out). Refuses a school-free
    // day.
    CellMap week_changes(const IsoWeek& week);
    void set_week_change(const IsoWeek& week, int weekday, int hour, const CellRecord& cell);
    void remove_week_change(const IsoWeek& week, int weekday, int hour);
    // The weeks that have a change, in order.
    std::vector<IsoWeek> list_changed_weeks();

private:
    friend class TimetableCalendar;
    std::optional<qint64> find_class_nocase(const QString& name);

    SqlConnection& con_;
};
