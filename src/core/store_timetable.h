#pragma once

// The weekly timetable: classes, subjects, lesson hours, cells and the
// school-free days.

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

private:
    std::optional<qint64> find_class_nocase(const QString& name);

    SqlConnection& con_;
};
