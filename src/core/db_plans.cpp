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

std::vector<WeekPlanRecord> Database::list_week_plans(int year, int week) {
    const QByteArray sql = QByteArray("SELECT ") + PLAN_COLUMNS +
                           ", rowid FROM lesson_plans WHERE week_start = ? "
                           "ORDER BY weekday ASC, hour ASC";
    auto st = con_.prepare(sql.constData());
    st.bind_all(iso_week_start(year, week));
    std::vector<WeekPlanRecord> out;
    while (st.step()) out.push_back({st.int64(11), read_plan(st)});
    return out;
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

StoredPlanRows Database::store_plan_with_attachments(int year, int week, int weekday, int hour,
                                                     const LessonTexts& texts,
                                                     std::optional<qint64> class_id,
                                                     const std::vector<qint64>& remove_ids,
                                                     const std::vector<NewAttachment>& added) {
    StoredPlanRows out;
    SqlTransaction tx(con_);
    upsert_lesson_plan_for_week(year, week, weekday, hour, texts, class_id);
    const auto rowid = get_lesson_plan_rowid_for_week(year, week, weekday, hour);
    if (!rowid) {
        throw DatabaseError("Die Planung wurde nicht gespeichert.", 0,
                            "plan row missing after upsert");
    }
    out.plan_rowid = *rowid;
    for (qint64 id : remove_ids) {
        // Only rows of this plan: an id from elsewhere is left alone.
        auto st = con_.prepare(
            "SELECT stored_path FROM lesson_plan_attachments WHERE id = ? AND plan_rowid = ?");
        st.bind_all(id, *rowid);
        if (!st.step()) continue;
        const QString stored = st.text(0);
        delete_attachment(id);
        out.removed_paths << stored;
    }
    for (const NewAttachment& file : added) {
        add_attachment(*rowid, file.stored_path, file.original_name);
    }
    tx.commit();
    return out;
}

QStringList Database::delete_plan_with_attachments(int year, int week, int weekday, int hour) {
    QStringList files;
    SqlTransaction tx(con_);
    const auto rowid = get_lesson_plan_rowid_for_week(year, week, weekday, hour);
    delete_lesson_plan_for_week(year, week, weekday, hour);
    if (rowid) {
        // SQLite may hand this rowid to the next plan: no row may outlive the plan.
        auto st = con_.prepare("SELECT stored_path FROM lesson_plan_attachments WHERE plan_rowid = ?");
        st.bind_all(*rowid);
        while (st.step()) files << st.text(0);
        con_.prepare("DELETE FROM lesson_plan_attachments WHERE plan_rowid = ?")
            .bind_all(*rowid)
            .exec();
    }
    tx.commit();
    return files;
}

std::vector<SubjectLesson> Database::list_subject_lessons(qint64 subject_id, qint64 class_id) {
    std::vector<SubjectLesson> out;
    auto st = con_.prepare(
        "SELECT t.weekday, t.hour, s1.name, s2.name FROM timetable t "
        "JOIN subjects s1 ON s1.id = t.subject_id "
        "LEFT JOIN timetable_splits sp ON sp.weekday = t.weekday AND sp.hour = t.hour "
        "LEFT JOIN subjects s2 ON s2.id = sp.subject2_id "
        "WHERE (t.subject_id = ? OR sp.subject2_id = ?) AND t.class_id = ? "
        "ORDER BY t.weekday ASC, t.hour ASC");
    st.bind_all(subject_id, subject_id, class_id);
    while (st.step()) {
        QString name = st.text(2);
        const QString split = st.text(3);
        if (!split.isEmpty()) name += QStringLiteral(" / ") + split;
        out.push_back({int(st.int64(0)), int(st.int64(1)), subject_id, name});
    }
    return out;
}

std::vector<WeekAttachmentRecord> Database::list_week_attachments(int year, int week,
                                                                  qint64 class_id) {
    const QString week_start = iso_week_start(year, week);
    std::vector<WeekAttachmentRecord> out;
    auto st = con_.prepare(
        "SELECT lp.weekday, lp.hour, COALESCE(s.name, 'Unbekannt'), a.stored_path, "
        "a.original_name FROM lesson_plan_attachments a "
        "JOIN lesson_plans lp ON lp.rowid = a.plan_rowid "
        "LEFT JOIN timetable t ON t.weekday = lp.weekday AND t.hour = lp.hour "
        "AND t.subject_id IS NOT NULL "
        "LEFT JOIN subjects s ON s.id = t.subject_id AND t.class_id = ? "
        "WHERE lp.week_start = ? AND lp.year = ? AND lp.week = ? "
        "AND COALESCE(t.class_id, lp.class_id) = ? "
        "ORDER BY lp.weekday ASC, s.name ASC, lp.hour ASC, a.id ASC");
    // The plan of a slot belongs to the class of the slot's cell, as on the
    // planning page, whatever class the plan row carries; only a plan whose
    // cell gives no class goes by its own (its files land in "Unbekannt").
    st.bind_all(class_id, week_start, year, week, class_id);
    while (st.step()) {
        out.push_back({int(st.int64(0)), int(st.int64(1)), st.text(2), st.text(3), st.text(4)});
    }
    return out;
}

WeekPlanCounts Database::count_week_plans(qint64 class_id, const QString& week_start) {
    WeekPlanCounts counts;
    {
        auto st = con_.prepare(
            "SELECT COUNT(*) FROM timetable WHERE class_id = ? AND subject_id IS NOT NULL");
        st.bind_all(class_id);
        if (st.step()) counts.total = static_cast<int>(st.int64(0));
    }
    {
        // The week's few plans by the key, then their class ("+": the class
        // index would walk every plan the class ever had, ten years of them).
        // TRIM without a second argument removes blanks only: a note that
        // is a line break still counts as written. A file alone also counts,
        // hence the left join.
        auto st = con_.prepare(
            "SELECT COUNT(DISTINCT CAST(lp.weekday AS TEXT) || ':' || CAST(lp.hour AS TEXT)) "
            "FROM lesson_plans lp "
            "LEFT JOIN lesson_plan_attachments a ON a.plan_rowid = lp.rowid "
            "WHERE lp.week_start = ? AND +lp.class_id = ? AND ("
            "  TRIM(COALESCE(lp.title, '')) <> '' OR TRIM(COALESCE(lp.notes, '')) <> '' OR "
            "  TRIM(COALESCE(lp.material, '')) <> '' OR TRIM(COALESCE(lp.homework, '')) <> '' OR "
            "  a.id IS NOT NULL)");
        st.bind_all(week_start, class_id);
        if (st.step()) counts.planned = static_cast<int>(st.int64(0));
    }
    return counts;
}
