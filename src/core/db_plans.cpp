#include "db.h"
#include "db_rows.h"

using namespace db_rows;

// ---------------------------------------------------------------- lesson plans

std::optional<PlanRecord> Database::get_lesson_plan_for_week(int year, int week, int weekday,
                                                             int hour) {
    const QString ws = iso_week_start(year, week);
    const QByteArray sql = QByteArray("SELECT ") + PLAN_COLUMNS +
                           " FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?";
    auto st = con_.prepare(sql.constData());
    st.bind_all(ws, weekday, hour);
    if (!st.step()) return std::nullopt;
    return read_plan(st);
}

void Database::upsert_lesson_plan_for_week(int year, int week, int weekday, int hour,
                                           const LessonTexts& t, std::optional<qint64> class_id) {
    const QString ws = iso_week_start(year, week);
    con_.prepare(
            "INSERT INTO lesson_plans (week_start, year, week, weekday, hour, title, notes, "
            "material, homework, class_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "COALESCE((SELECT class_id FROM timetable WHERE weekday = ? AND hour = ? "
            "AND subject_id IS NOT NULL), ?)) "
            "ON CONFLICT(week_start, weekday, hour) DO UPDATE SET year = excluded.year, "
            "week = excluded.week, title = excluded.title, notes = excluded.notes, "
            "material = excluded.material, homework = excluded.homework, "
            "class_id = COALESCE(excluded.class_id, lesson_plans.class_id), "
            "updated_at = datetime('now')")
        .bind_all(ws, year, week, weekday, hour, t.title, t.notes, t.material, t.homework,
                  weekday, hour, class_id)
        .exec();
}

void Database::delete_lesson_plan_for_week(int year, int week, int weekday, int hour) {
    const QString ws = iso_week_start(year, week);
    con_.prepare("DELETE FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?")
        .bind_all(ws, weekday, hour)
        .exec();
}

std::optional<qint64> Database::get_lesson_plan_rowid_for_week(int year, int week, int weekday,
                                                               int hour) {
    const QString ws = iso_week_start(year, week);
    auto st = con_.prepare(
        "SELECT rowid FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?");
    st.bind_all(ws, weekday, hour);
    if (!st.step()) return std::nullopt;
    return st.int64(0);
}

std::optional<PlanRecord> Database::get_lesson_plan(int weekday, int hour,
                                                    const QString& week_start) {
    const IsoWeek w = week_of_start(week_start);
    return get_lesson_plan_for_week(w.year, w.week, weekday, hour);
}

void Database::upsert_lesson_plan(int weekday, int hour, const LessonTexts& texts,
                                  const QString& week_start) {
    const IsoWeek w = week_of_start(week_start);
    upsert_lesson_plan_for_week(w.year, w.week, weekday, hour, texts);
}

void Database::delete_lesson_plan(int weekday, int hour, const QString& week_start) {
    const IsoWeek w = week_of_start(week_start);
    delete_lesson_plan_for_week(w.year, w.week, weekday, hour);
}

// ---------------------------------------------------------------- plan attachments

std::vector<PlanAttachmentRecord> Database::list_attachments(qint64 plan_rowid) {
    std::vector<PlanAttachmentRecord> out;
    auto st = con_.prepare(
        "SELECT id, plan_rowid, stored_path, original_name, added_at FROM lesson_plan_attachments "
        "WHERE plan_rowid = ? ORDER BY added_at ASC, id ASC");
    st.bind_all(plan_rowid);
    while (st.step()) {
        out.push_back({st.int64(0), st.int64(1), st.text(2), st.text(3), st.text(4)});
    }
    return out;
}

qint64 Database::add_attachment(qint64 plan_rowid, const QString& stored_path,
                                const QString& original_name) {
    con_.prepare(
            "INSERT INTO lesson_plan_attachments (plan_rowid, stored_path, original_name) "
            "VALUES (?, ?, ?)")
        .bind_all(plan_rowid, stored_path, original_name)
        .exec();
    return con_.last_insert_rowid();
}

void Database::delete_attachment(qint64 attachment_id) {
    con_.prepare("DELETE FROM lesson_plan_attachments WHERE id = ?").bind_all(attachment_id).exec();
}
