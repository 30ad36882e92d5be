/*
 * Stores what scheduling needs: school-free dates, where plans sit and whether they hold anything,
 * and a record of each sequence placed for a class with the plans and files it produced.
 * PLACEMENT_SELECT is the shared head of both placement queries, read by read_placement.
 * place_plans moves many plans in one transaction. A scheduling is written by
 * add_sequence_scheduling, then add_scheduled_plan once per plan, and deleted together with its
 * children by delete_sequence_scheduling.
 */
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

// Column 5 is the truth value of the OR in PLACEMENT_SELECT. Its TRIM drops a wider set of
// characters than the plain TRIM in PlanStore::count_week_plans, so the two can judge a
// blank-looking plan differently.
PlanPlacement read_placement(const SqlStatement& st) {
    return {st.int64(0), st.text(1), static_cast<int>(st.int64(2)), static_cast<int>(st.int64(3)),
            st.text(4), st.int64(5) != 0};
}

}  // namespace

std::vector<QString> SchedulingStore::list_school_free_dates() {
    std::vector<QString> out;
    auto st = con_.prepare("SELECT date FROM school_free_days ORDER BY date");
    while (st.step()) out.push_back(st.text(0));
    return out;
}

// week_start is compared as text and includes the given week itself.
std::vector<PlanPlacement> SchedulingStore::list_plan_placements_from(const QString& week_start) {
    std::vector<PlanPlacement> out;
    auto st = con_.prepare(PLACEMENT_SELECT
                           "WHERE p.week_start >= ? ORDER BY p.week_start, p.weekday, p.hour");
    st.bind_all(week_start);
    while (st.step()) out.push_back(read_placement(st));
    return out;
}

void SchedulingStore::place_plans(const std::vector<PlanPlace>& moves) {
    SqlTransaction tx(con_);
    // Each moving plan first leaves its slot for a place no slot has (a
    // negative hour of its own), so that no two of them meet on the way.
    for (const PlanPlace& m : moves) {
        // Rowids are distinct and positive, so every parked hour is distinct and negative.
        // Example: swapping plan 7 at hour 2 and plan 9 at hour 3 parks them at -7 and -9, then
        // sets 7 to 3 and 9 to 2 without a clash on the way.
        con_.prepare("UPDATE lesson_plans SET hour = ? WHERE rowid = ?")
            .bind_all(-m.rowid, m.rowid)
            .exec();
    }
    for (const PlanPlace& m : moves) {
        con_.prepare(
                "UPDATE lesson_plans SET week_start = ?, year = ?, week = ?, weekday = ?, hour = ? "
                "WHERE rowid = ?")
            .bind_all(iso_week_start(m.week.year, m.week.week), m.week.year, m.week.week, m.weekday,
                      m.hour, m.rowid)
            .exec();
    }
    tx.commit();
}

std::optional<PlanPlacement> SchedulingStore::get_plan_placement(const QString& week_start,
                                                                 int weekday, int hour) {
    auto st = con_.prepare(PLACEMENT_SELECT
                           "WHERE p.week_start = ? AND p.weekday = ? AND p.hour = ?");
    st.bind_all(week_start, weekday, hour);
    if (!st.step()) return std::nullopt;
    return read_placement(st);
}

// The returned id is the scheduling_id for add_scheduled_plan.
qint64 SchedulingStore::add_sequence_scheduling(qint64 sequence_id, qint64 class_id) {
    con_.prepare("INSERT INTO sequence_schedulings (sequence_id, class_id) VALUES (?, ?)")
        .bind_all(sequence_id, class_id)
        .exec();
    return con_.last_insert_rowid();
}

// The plan's texts at scheduling time and its attachment ids are stored together in one
// transaction, so a scheduled plan is never written without its files.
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

// The highest id is the most recently inserted scheduling of that sequence.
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

// Children go first, files through their plans, then plans, then the scheduling, so at no step
// does a row name a removed parent; the lesson plans themselves are not touched.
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
