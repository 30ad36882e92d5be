#include "store_scheduling.h"
#include "db_rows.h"

using namespace db_rows;

namespace {

// A plan counts as holding something when a text is more than white space
// or a file is attached.
#define PLACEMENT_SELECT                                                                     \
    "SELECT p.rowid, p.week_start, p.weekday, p.hour, p.title, "                             \
    "(TRIM(p.title, ' ' || char(9, 10, 13)) <> '' OR TRIM(p.notes, ' ' || char(9, 10, 13)) <> '' " \
    "OR TRIM(p.material, ' ' || char(9, 10, 13)) <> '' "                                     \
    "OR TRIM(p.homework, ' ' || char(9, 10, 13)) <> '' "                                     \
    "OR EXISTS (SELECT 1 FROM lesson_plan_attachments a WHERE a.plan_rowid = p.rowid)) "     \
    "FROM lesson_plans p "

PlanPlacement read_placement(const SqlStatement& st) {
    return {st.int64(0), st.text(1), static_cast<int>(st.int64(2)), static_cast<int>(st.int64(3)),
            st.text(4), st.int64(5) != 0};
}

}  // namespace

std::vector<LessonCell> SchedulingStore::list_lesson_cells(qint64 subject_id,
                                                           std::optional<qint64> class_id) {
    std::vector<LessonCell> out;
    // As on the planning page: a cell counts by its main subject or its
    // second one, but only when its main subject exists.
    auto st = con_.prepare(
        "SELECT t.weekday, t.hour FROM timetable t "
        "JOIN subjects s ON s.id = t.subject_id "
        "LEFT JOIN timetable_splits sp ON sp.weekday = t.weekday AND sp.hour = t.hour "
        "WHERE (t.subject_id = ? OR sp.subject2_id = ?) AND t.class_id IS ? "
        "AND t.weekday BETWEEN 0 AND 4 AND t.hour >= 1 "
        "ORDER BY t.weekday, t.hour");
    st.bind_all(subject_id, subject_id, class_id);
    while (st.step()) {
        out.push_back({static_cast<int>(st.int64(0)), static_cast<int>(st.int64(1))});
    }
    return out;
}

std::vector<ClassRecord> SchedulingStore::list_classes_with_subject(qint64 subject_id) {
    std::vector<ClassRecord> out;
    auto st = con_.prepare(
        "SELECT c.id, c.name FROM classes c WHERE EXISTS ("
        "SELECT 1 FROM timetable t JOIN subjects s ON s.id = t.subject_id "
        "LEFT JOIN timetable_splits sp ON sp.weekday = t.weekday AND sp.hour = t.hour "
        "WHERE t.class_id = c.id AND (t.subject_id = ? OR sp.subject2_id = ?)) "
        "ORDER BY c.name COLLATE NOCASE");
    st.bind_all(subject_id, subject_id);
    while (st.step()) out.push_back({st.int64(0), st.text(1)});
    return out;
}

std::vector<QString> SchedulingStore::list_school_free_dates() {
    std::vector<QString> out;
    auto st = con_.prepare("SELECT date FROM school_free_days ORDER BY date");
    while (st.step()) out.push_back(st.text(0));
    return out;
}

std::vector<PlanPlacement> SchedulingStore::list_plan_placements_from(const QString& week_start) {
    std::vector<PlanPlacement> out;
    auto st = con_.prepare(PLACEMENT_SELECT
                           "WHERE p.week_start >= ? ORDER BY p.week_start, p.weekday, p.hour");
    st.bind_all(week_start);
    while (st.step()) out.push_back(read_placement(st));
    return out;
}

std::optional<PlanPlacement> SchedulingStore::get_plan_placement(const QString& week_start,
                                                                 int weekday, int hour) {
    auto st = con_.prepare(PLACEMENT_SELECT
                           "WHERE p.week_start = ? AND p.weekday = ? AND p.hour = ?");
    st.bind_all(week_start, weekday, hour);
    if (!st.step()) return std::nullopt;
    return read_placement(st);
}

qint64 SchedulingStore::add_sequence_scheduling(qint64 sequence_id, qint64 class_id) {
    con_.prepare("INSERT INTO sequence_schedulings (sequence_id, class_id) VALUES (?, ?)")
        .bind_all(sequence_id, class_id)
        .exec();
    return con_.last_insert_rowid();
}

void SchedulingStore::add_scheduled_plan(qint64 scheduling_id, qint64 entry_id, qint64 plan_rowid,
                                         const LessonTexts& t,
                                         const std::vector<qint64>& attachment_ids) {
    SqlTransaction tx(con_);
    con_.prepare(
            "INSERT INTO sequence_scheduled_plans (scheduling_id, entry_id, plan_rowid, title, "
            "notes, material, homework) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(scheduling_id, entry_id, plan_rowid, t.title, t.notes, t.material, t.homework)
        .exec();
    const qint64 id = con_.last_insert_rowid();
    for (qint64 attachment : attachment_ids) {
        con_.prepare(
                "INSERT INTO sequence_scheduled_files (scheduled_plan_id, attachment_id) "
                "VALUES (?, ?)")
            .bind_all(id, attachment)
            .exec();
    }
    tx.commit();
}

std::optional<SchedulingRecord> SchedulingStore::get_last_sequence_scheduling(qint64 sequence_id) {
    auto st = con_.prepare(
        "SELECT id, sequence_id, class_id, created_at FROM sequence_schedulings "
        "WHERE sequence_id = ? ORDER BY id DESC LIMIT 1");
    st.bind_all(sequence_id);
    if (!st.step()) return std::nullopt;
    return SchedulingRecord{st.int64(0), st.int64(1), st.int64(2), st.text(3)};
}

std::vector<ScheduledPlanRecord> SchedulingStore::list_scheduled_plans(qint64 scheduling_id) {
    std::vector<ScheduledPlanRecord> out;
    {
        auto st = con_.prepare(
            "SELECT id, scheduling_id, plan_rowid, title, notes, material, homework "
            "FROM sequence_scheduled_plans WHERE scheduling_id = ? ORDER BY id");
        st.bind_all(scheduling_id);
        while (st.step()) {
            out.push_back({st.int64(0), st.int64(1), st.int64(2),
                           {st.text(3), st.text(4), st.text(5), st.text(6)}, {}});
        }
    }
    for (ScheduledPlanRecord& plan : out) {
        auto st = con_.prepare(
            "SELECT attachment_id FROM sequence_scheduled_files WHERE scheduled_plan_id = ? "
            "ORDER BY attachment_id");
        st.bind_all(plan.id);
        while (st.step()) plan.attachment_ids.push_back(st.int64(0));
    }
    return out;
}

void SchedulingStore::delete_sequence_scheduling(qint64 scheduling_id) {
    SqlTransaction tx(con_);
    con_.prepare(
            "DELETE FROM sequence_scheduled_files WHERE scheduled_plan_id IN "
            "(SELECT id FROM sequence_scheduled_plans WHERE scheduling_id = ?)")
        .bind_all(scheduling_id)
        .exec();
    con_.prepare("DELETE FROM sequence_scheduled_plans WHERE scheduling_id = ?")
        .bind_all(scheduling_id)
        .exec();
    con_.prepare("DELETE FROM sequence_schedulings WHERE id = ?").bind_all(scheduling_id).exec();
    tx.commit();
}
