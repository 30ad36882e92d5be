#pragma once

#include "calendar.h"
#include "errors.h"
#include "search.h"
#include "sqlite_wrap.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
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

// The four texts of a lesson plan or a sequence entry. Designated
// initialisers name them at the call: {.title = "…", .homework = "…"}.
struct LessonTexts {
    // The initialisers keep -Wextra quiet about the texts a call leaves out.
    QString title = {};
    QString notes = {};
    QString material = {};
    QString homework = {};
};

struct PlanRecord {
    QString week_start;
    std::optional<int> year;
    std::optional<int> week;
    int weekday = 0;
    int hour = 0;
    QString title;
    QString notes;
    QString material;
    QString homework;
    QString updated_at;
    std::optional<qint64> class_id;
};

// A stored plan with its identity, as a week's list gives it.
struct WeekPlanRecord {
    qint64 rowid = 0;
    PlanRecord plan;
};

struct PlanAttachmentRecord {
    qint64 id = 0;
    qint64 plan_rowid = 0;
    QString stored_path;
    QString original_name;
    QString added_at;
};

// One lesson of the weekly timetable that holds a subject (as main or split
// subject) for a class.
struct SubjectLesson {
    int weekday = 0;
    int hour = 0;
    qint64 subject_id = 0;  // the subject asked for, also when the cell holds it as split
    QString subject_name;   // "Main" or "Main / Split"
};

// An attachment of a week's plan with the subject the plan's cell gives it.
struct WeekAttachmentRecord {
    int weekday = 0;
    int hour = 0;
    QString subject;  // "Unbekannt" when the cell gives no subject for the class
    QString stored_path;
    QString original_name;
};

// What storing a plan with its attachment changes left behind.
struct StoredPlanRows {
    qint64 plan_rowid = 0;
    // Stored names of the removed attachment rows, whose files may go now.
    QStringList removed_paths;
};

// A chosen file already copied into the attachments folder.
struct NewAttachment {
    QString stored_path;
    QString original_name;
};

struct SequenceRecord {
    qint64 id = 0;
    qint64 subject_id = 0;
    QString title;
    QString description;
};

struct EntryRecord {
    qint64 id = 0;
    qint64 sequence_id = 0;
    qint64 position = 0;
    QString title;
    QString notes;
    QString material;
    QString homework;
};

struct SequenceAttachmentRecord {
    qint64 id = 0;
    qint64 entry_id = 0;
    QString stored_path;
    std::optional<QString> original_name;
    std::optional<QString> added_at;
    // The stored file's name; absent in rows of the earliest layout.
    std::optional<QString> filename = {};
};

struct AppointmentRecord {
    qint64 id = 0;
    QString starts_at;
    std::optional<QString> ends_at;
    QString title;
    QString notes;
    // Absent in the upcoming list.
    std::optional<QString> created_at;
    std::optional<QString> updated_at;
};

// One appointment read from a calendar file. `uid` names it in that calendar
// (empty when it has none); `own_id` and `own_created_at` are set when the
// file is one of our own exports and name the appointment it came from.
struct ImportedAppointment {
    QString uid;
    // Another UID under which the same appointment may have been imported
    // before (the first date of a series once taken as a single event).
    QString alias;
    QString starts_at;
    QString ends_at;
    QString title;
    QString notes;
    std::optional<qint64> own_id;
    QString own_created_at;
};

// One marked school-free date.
struct SchoolFreeDay {
    QString date;  // YYYY-MM-DD
    QString reason;
};

struct AppointmentImportCounts {
    int added = 0;
    int updated = 0;
    int unchanged = 0;  // imported before and still the same
    int kept = 0;       // changed by the teacher since the last import: left as she made it
};

// What an import does with one appointment of the file.
enum class AppointmentImportAction { Add, Update, Unchanged, Keep };

// A timetable cell (weekday, hour) that holds a lesson of one class and subject.
struct LessonCell {
    int weekday = 0;
    int hour = 0;
};

// A stored plan as the scheduling and moving of plans see it: its identity,
// where it lies and whether the teacher put any text or file into it.
struct PlanPlacement {
    qint64 rowid = 0;
    QString week_start;
    int weekday = 0;
    int hour = 0;
    QString title;
    bool has_content = false;
};

// One scheduling of a sequence into the lessons of a class.
struct SchedulingRecord {
    qint64 id = 0;
    qint64 sequence_id = 0;
    qint64 class_id = 0;
    QString created_at;
};

// A plan a scheduling created, with the texts and attachment rows it was
// created with: a plan that still has exactly these is unchanged.
struct ScheduledPlanRecord {
    qint64 id = 0;
    qint64 scheduling_id = 0;
    qint64 plan_rowid = 0;
    LessonTexts texts;
    std::vector<qint64> attachment_ids;
};

// How much of a class's week is planned: the dashboard's "Woche geplant"
// and its hint about unplanned lessons both read this one count.
struct WeekPlanCounts {
    // Cells of the weekly timetable holding a subject for the class.
    int total = 0;
    // Distinct slots with a plan of that week and class that has a text that
    // is not blank, or a file.
    int planned = 0;
    int open() const { return total > planned ? total - planned : 0; }
};

// The layout of the store's file that this program writes, kept in the
// file's user_version (0 in files of the earliest layouts). A file with a
// higher number comes from a newer Kalvora; a restore refuses it.
inline constexpr int STORE_FORMAT_VERSION = 1;

// The store: one SQLite file, opened (and migrated) on construction. Every
// write has committed when it returns; a write of several statements is one
// transaction. Refused input throws InputError with a German message,
// database failures throw DatabaseError with a German sentence (SQLite's
// text on a second line), a data folder that can't be made FileError.
class Database {
public:
    explicit Database(const QString& path);
    static std::unique_ptr<Database> open_default();

    const QString& path() const { return path_; }
    // The open connection. Callers take it anew at each use: a restore
    // replaces it.
    SqlConnection& con() { return con_; }
    // Many reads under one shared lock; see SqlReadSnapshot. Reads only.
    [[nodiscard]] SqlReadSnapshot read_snapshot() { return SqlReadSnapshot(con_); }

    void close();
    void reopen();

    // Tells whether anything was written since a list was read: equal
    // versions mean no row and no table changed in between. This program
    // is the store's only writer.
    struct Version {
        SqlConnection::WriteMark rows;
        qint64 schema = -1;
        friend bool operator==(const Version&, const Version&) = default;
    };
    Version version();

    QString current_week_start() const;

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

    // Lesson plans by calendar week
    std::optional<PlanRecord> get_lesson_plan_for_week(int year, int week, int weekday, int hour);
    // The plan of a slot belongs to the class of the slot's cell: it gets
    // that class when the cell has a subject and a class, else `class_id`
    // when given; when neither gives one, a stored plan keeps its class.
    void upsert_lesson_plan_for_week(int year, int week, int weekday, int hour,
                                     const LessonTexts& texts,
                                     std::optional<qint64> class_id = std::nullopt);
    void delete_lesson_plan_for_week(int year, int week, int weekday, int hour);
    // The plan's identity (its rowid), or absent when the slot has no plan.
    std::optional<qint64> get_lesson_plan_rowid_for_week(int year, int week, int weekday, int hour);

    // Every plan of the week, whatever its class, by weekday and hour.
    std::vector<WeekPlanRecord> list_week_plans(int year, int week);
    // How much of a class's week is planned (the dashboard's count and hint).
    WeekPlanCounts count_week_plans(qint64 class_id, const QString& week_start);

    // Lesson plans by week start (any date of the week; empty or unreadable
    // means the current week)
    std::optional<PlanRecord> get_lesson_plan(int weekday, int hour,
                                              const QString& week_start = QString());
    void upsert_lesson_plan(int weekday, int hour, const LessonTexts& texts,
                            const QString& week_start = QString());
    void delete_lesson_plan(int weekday, int hour, const QString& week_start = QString());

    // Plan attachments
    std::vector<PlanAttachmentRecord> list_attachments(qint64 plan_rowid);
    qint64 add_attachment(qint64 plan_rowid, const QString& stored_path,
                          const QString& original_name);
    void delete_attachment(qint64 attachment_id);

    // One transaction: the plan texts of the slot (see
    // upsert_lesson_plan_for_week), then the removal of the attachment rows
    // `remove_ids` that belong to this plan (others are left alone), then
    // the rows of the new files.
    StoredPlanRows store_plan_with_attachments(int year, int week, int weekday, int hour,
                                               const LessonTexts& texts,
                                               std::optional<qint64> class_id,
                                               const std::vector<qint64>& remove_ids,
                                               const std::vector<NewAttachment>& added);
    // One transaction: deletes the slot's plan and all its attachment rows.
    // Returns the stored names of the removed rows.
    QStringList delete_plan_with_attachments(int year, int week, int weekday, int hour);

    // The lessons of the timetable that hold `subject_id` (as main or split
    // subject) for `class_id`, by weekday and hour.
    std::vector<SubjectLesson> list_subject_lessons(qint64 subject_id, qint64 class_id);
    // The attachments of a week's plans that belong to `class_id`: a plan
    // belongs to the class of its slot's cell, else to its own. Ordered by
    // weekday, subject, hour and attachment.
    std::vector<WeekAttachmentRecord> list_week_attachments(int year, int week, qint64 class_id);

    // Sequences
    std::vector<SequenceRecord> list_sequences(std::optional<qint64> subject_id = std::nullopt);
    std::optional<SequenceRecord> get_sequence(qint64 sequence_id);
    qint64 create_sequence(qint64 subject_id, const QString& title,
                           const QString& description = QString());
    void update_sequence(qint64 sequence_id, qint64 subject_id, const QString& title,
                         const QString& description = QString());
    void delete_sequence(qint64 sequence_id);

    // Sequence entries
    std::vector<EntryRecord> list_sequence_entries(qint64 sequence_id);
    std::optional<EntryRecord> get_sequence_entry(qint64 entry_id);
    qint64 create_sequence_entry(qint64 sequence_id, qint64 position,
                                 const LessonTexts& texts = {});
    void update_sequence_entry(qint64 entry_id, const LessonTexts& texts = {});
    void delete_sequence_entry(qint64 entry_id);
    // "up" swaps with the entry above; any other direction with the one below.
    void move_sequence_entry(qint64 entry_id, const QString& direction);

    // Sequence attachments
    void add_sequence_attachment(qint64 entry_id, const QString& stored_path,
                                 const QString& original_name);
    std::vector<SequenceAttachmentRecord> list_sequence_attachments(qint64 entry_id);
    void delete_sequence_attachment(qint64 attachment_id);

    // Appointments (times as YYYY-MM-DDTHH:MM; an empty end is stored as NULL)
    qint64 add_appointment(const QString& starts_at, const QString& ends_at, const QString& title,
                           const QString& notes);
    void update_appointment(qint64 appointment_id, const QString& starts_at,
                            const QString& ends_at, const QString& title, const QString& notes);
    void delete_appointment(qint64 appointment_id);
    std::vector<AppointmentRecord> list_appointments();
    std::vector<AppointmentRecord> list_upcoming_appointments(
        int limit = 5, const QString& from_date_iso = QString());
    // One transaction: all appointments are stored or none. An appointment
    // whose calendar UID was imported before (or that came from our own
    // export) is updated in place instead of added again.
    // An appointment that the teacher changed since it was imported keeps
    // her version.
    AppointmentImportCounts import_appointments(const std::vector<ImportedAppointment>& rows);
    // What import_appointments would do with each row, without writing.
    std::vector<AppointmentImportAction> plan_appointment_import(
        const std::vector<ImportedAppointment>& rows);

    // Lessons of a class and subject; laying sequences into them and moving
    // plans along them (db_scheduling.cpp)
    // Cells whose main or second subject is the subject and whose class is
    // the class (absent: cells without class), by weekday and hour.
    std::vector<LessonCell> list_lesson_cells(qint64 subject_id, std::optional<qint64> class_id);
    // Classes that have a cell of the subject, by name.
    std::vector<ClassRecord> list_classes_with_subject(qint64 subject_id);
    std::vector<QString> list_school_free_dates();
    // Plans whose week starts on or after the date, in week, weekday and hour order.
    std::vector<PlanPlacement> list_plan_placements_from(const QString& week_start);
    std::optional<PlanPlacement> get_plan_placement(const QString& week_start, int weekday, int hour);
    std::optional<PlanRecord> get_lesson_plan_by_rowid(qint64 rowid);
    // Creates or fills the slot's plan with the texts and the class; returns its rowid.
    qint64 upsert_lesson_plan_with_class(int year, int week, int weekday, int hour,
                                         qint64 class_id, const LessonTexts& texts);
    // Puts a plan into another slot; it keeps its rowid and so its files.
    void move_lesson_plan(qint64 rowid, int year, int week, int weekday, int hour);
    void delete_lesson_plan_by_rowid(qint64 rowid);
    qint64 add_sequence_scheduling(qint64 sequence_id, qint64 class_id);
    void add_scheduled_plan(qint64 scheduling_id, qint64 entry_id, qint64 plan_rowid,
                            const LessonTexts& texts, const std::vector<qint64>& attachment_ids);
    std::optional<SchedulingRecord> get_last_sequence_scheduling(qint64 sequence_id);
    std::vector<ScheduledPlanRecord> list_scheduled_plans(qint64 scheduling_id);
    void delete_sequence_scheduling(qint64 scheduling_id);

    // Full-text search (db_search.cpp): the plans, sequences with their
    // entries, and appointments that hold every word of `query` as the start
    // of a word, case and umlauts aside; at most `per_group` of each. Any
    // text is a valid query; one without a word finds nothing.
    SearchResults search(const QString& query, int per_group = SEARCH_HITS_PER_GROUP);
    // Indexes everything anew (one transaction).
    void rebuild_search_index();
    // Whether the index still has to be filled: a file opened without it
    // (written before the search, a restored archive) gets its tables at
    // opening and its contents later; a new file gets all of it later.
    bool search_index_pending();
    // Fills the index where it is pending (one transaction; on failure it
    // stays pending and the error is thrown); does nothing otherwise.
    // Returns whether it filled it.
    bool ensure_search_index_built();

private:
    void open_steps();
    void migrate_sequence_attachments_columns();
    void init_schema();
    void migrate_lesson_plans_add_year_week();
    void migrate_lesson_plans_add_class_id();
    void migrate_timetable_add_class_id();
    void migrate_timetable_weeks_add_class_id();
    void init_attachments_schema();
    void init_sequences_schema();
    void init_scheduling_schema();
    bool has_search_index();
    std::vector<qint64> newest_plan_hits(const QString& match, int limit);
    std::vector<qint64> first_entry_hits(const QString& match, int limit);
    enum class SearchObjects { Tables, Triggers, AnyTable, AnyTrigger };
    // The mark an opening sets where the index is to be filled later.
    bool search_index_marked();
    bool has_search_objects(SearchObjects which);
    // Where any part of the index is missing: makes its tables and marks it
    // to be filled (at once where the store is empty but has part of an
    // index; a new file waits for the filling).
    void init_search_index();
    // Makes every part of the index and fills it from the rows; clears the mark.
    void fill_search_index();
    qint64 get_default_class_id();
    bool table_has_column(const QString& table, const QString& column);
    void stamp_format_version();
    bool index_exists(const QString& name);
    void add_column_if_missing(const QString& table, const QString& column, const char* alter_sql);
    std::optional<qint64> find_class_nocase(const QString& name);

    QString path_;
    SqlConnection con_;
};
