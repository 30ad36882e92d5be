/*
 * Reads and writes lesson plans, keyed by week start, weekday and hour, and the files attached to
 * them. A slot given as year and ISO week becomes the week's start date through iso_week_start
 * before every lookup. write_plan upserts a plan and changes its attachments in one transaction,
 * taking the class from the timetable cell where that cell has a subject. The delete methods hand
 * back the stored paths of the removed attachments. list_week_attachments and count_week_plans
 * compare plans with the TimetableCalendar view of the week.
 */
#include "store_plans.h"
#include "db_rows.h"
#include "week_timetable.h"

#include <algorithm>

using namespace db_rows;

// ---------------------------------------------------------------- lesson plans

std::optional<PlanRecord> PlanStore::get_plan(const PlanSlot& slot) {
    // read_plan reads PLAN_COLUMNS from index 0, so they must lead the SELECT.
    const QByteArray sql = QByteArray("SELECT ") + PLAN_COLUMNS +
                           " FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?";
    auto st = con_.prepare(sql.constData());
    st.bind_all(iso_week_start(slot.year, slot.week), slot.weekday, slot.hour);
    if (!st.step()) return std::nullopt;
    return read_plan(st);
}

std::optional<PlanRecord> PlanStore::get_plan(qint64 rowid) {
    const QByteArray sql =
        QByteArray("SELECT ") + PLAN_COLUMNS + " FROM lesson_plans WHERE rowid = ?";
    auto st = con_.prepare(sql.constData());
    st.bind_all(rowid);
    if (!st.step()) return std::nullopt;
    return read_plan(st);
}

std::optional<qint64> PlanStore::plan_rowid(const PlanSlot& slot) {
    auto st = con_.prepare(
        "SELECT rowid FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?");
    st.bind_all(iso_week_start(slot.year, slot.week), slot.weekday, slot.hour);
    if (!st.step()) return std::nullopt;
    return st.int64(0);
}

// rowid follows the eleven plan columns, hence index 11.
std::vector<WeekPlanRecord> PlanStore::list_week_plans(int year, int week) {
    const QByteArray sql = QByteArray("SELECT ") + PLAN_COLUMNS +
                           ", rowid FROM lesson_plans WHERE week_start = ? "
                           "ORDER BY weekday ASC, hour ASC";
    auto st = con_.prepare(sql.constData());
    st.bind_all(iso_week_start(year, week));
    std::vector<WeekPlanRecord> out;
    while (st.step()) out.push_back({st.int64(11), read_plan(st)});
    return out;
}

StoredPlanRows PlanStore::write_plan(const PlanSlot& slot, const LessonTexts& t,
                                     std::optional<qint64> class_id,
                                     const std::vector<qint64>& remove_ids,
                                     const std::vector<NewAttachment>& added) {
    const QString ws = iso_week_start(slot.year, slot.week);
    const CellRecord cell =
        TimetableCalendar(db_).lesson({slot.year, slot.week}, slot.weekday, slot.hour);
    // The cell's class is used only when the cell has a subject; otherwise the caller's class_id.
    // Example: a cell with a subject and class 3 gives 3 whatever class_id says.
    const std::optional<qint64> cell_class = cell.subject_id ? cell.class_id : std::nullopt;
    StoredPlanRows out;
    SqlTransaction tx(con_);
    // On conflict the row is updated in place and keeps its rowid, so its attachments stay linked;
    // a NULL class keeps the stored one through COALESCE, so a write never clears a class.
    con_.prepare(
            "INSERT INTO lesson_plans (week_start, year, week, weekday, hour, title, notes, "
            "material, homework, class_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(week_start, weekday, hour) DO UPDATE SET year = excluded.year, "
            "week = excluded.week, title = excluded.title, notes = excluded.notes, "
            "material = excluded.material, homework = excluded.homework, "
            "class_id = COALESCE(excluded.class_id, lesson_plans.class_id), "
            "updated_at = datetime('now')")
        .bind_all(ws, slot.year, slot.week, slot.weekday, slot.hour, t.title, t.notes, t.material,
                  t.homework, cell_class ? cell_class : class_id)
        .exec();
    // last_insert_rowid is not set by the update branch of an upsert, so the row is looked up
    // again by its slot.
    const auto rowid = plan_rowid(slot);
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
        // The path is collected only after a row of this plan was found and deleted, so
        // removed_paths lists exactly the removed attachments.
        delete_attachment(id);
        out.removed_paths << stored;
    }
    for (const NewAttachment& file : added) {
        add_attachment(*rowid, file.stored_path, file.original_name);
    }
    tx.commit();
    return out;
}

// Attachments follow the plan because they hang on its rowid; a target slot already taken breaks
// the unique key on week_start, weekday and hour and the statement fails.
void PlanStore::move_plan(qint64 rowid, const PlanSlot& to) {
    con_.prepare(
            "UPDATE lesson_plans SET week_start = ?, year = ?, week = ?, weekday = ?, hour = ? "
            "WHERE rowid = ?")
        .bind_all(iso_week_start(to.year, to.week), to.year, to.week, to.weekday, to.hour, rowid)
        .exec();
}

// Lookup and delete share one transaction so the plan cannot change between them; no plan at the
// slot gives an empty list.
QStringList PlanStore::delete_plan(const PlanSlot& slot) {
    SqlTransaction tx(con_);
    const auto rowid = plan_rowid(slot);
    const QStringList files = rowid ? delete_plan(*rowid) : QStringList();
    tx.commit();
    return files;
}

// Paths are read before the rows go, and attachments are deleted before their plan so that no file
// row is left naming a removed plan; called from the slot overload, this transaction joins that
// one.
QStringList PlanStore::delete_plan(qint64 rowid) {
    QStringList files;
    SqlTransaction tx(con_);
    {
        auto st = con_.prepare("SELECT stored_path FROM lesson_plan_attachments WHERE plan_rowid = ?");
        st.bind_all(rowid);
        while (st.step()) files << st.text(0);
    }
    con_.prepare("DELETE FROM lesson_plan_attachments WHERE plan_rowid = ?").bind_all(rowid).exec();
    con_.prepare("DELETE FROM lesson_plans WHERE rowid = ?").bind_all(rowid).exec();
    tx.commit();
    return files;
}

// ---------------------------------------------------------------- plan attachments

std::vector<PlanAttachmentRecord> PlanStore::list_attachments(qint64 plan_rowid) {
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

qint64 PlanStore::add_attachment(qint64 plan_rowid, const QString& stored_path,
                                 const QString& original_name) {
    con_.prepare(
            "INSERT INTO lesson_plan_attachments (plan_rowid, stored_path, original_name) "
            "VALUES (?, ?, ?)")
        .bind_all(plan_rowid, stored_path, original_name)
        .exec();
    return con_.last_insert_rowid();
}

void PlanStore::delete_attachment(qint64 attachment_id) {
    con_.prepare("DELETE FROM lesson_plan_attachments WHERE id = ?").bind_all(attachment_id).exec();
}

// A file row is kept only when the plan's owning class equals class_id; a plan whose owner is NULL
// never matches.
std::vector<WeekAttachmentRecord> PlanStore::list_week_attachments(int year, int week,
                                                                   qint64 class_id) {
    const WeekTimetable lessons = TimetableCalendar(db_).week({year, week});
    struct Row {
        WeekAttachmentRecord record;
        bool known = false;  // files without a known subject come first
        qint64 id = 0;
    };
    std::vector<Row> rows;
    // One name query per subject and call; a missing subject row is cached as no name and shows as
    // "Unbekannt".
    std::map<qint64, std::optional<QString>> subject_names;
    auto st = con_.prepare(
        "SELECT lp.weekday, lp.hour, lp.class_id, a.stored_path, a.original_name, a.id "
        "FROM lesson_plan_attachments a JOIN lesson_plans lp ON lp.rowid = a.plan_rowid "
        "WHERE lp.week_start = ? AND lp.year = ? AND lp.week = ?");
    // A plan must match both its week_start and its year and week columns.
    st.bind_all(iso_week_start(year, week), year, week);
    while (st.step()) {
        const int weekday = static_cast<int>(st.int64(0));
        const int hour = static_cast<int>(st.int64(1));
        // The plan of a slot belongs to the class of the slot's cell, as on
        // the planning page, whatever class the plan row carries; only a plan
        // whose cell gives no class goes by its own (its files land in
        // "Unbekannt").
        const CellRecord cell = lessons.cell(weekday, hour);
        const bool cell_has_class = cell.subject_id && cell.class_id;
        const std::optional<qint64> owner = cell_has_class ? cell.class_id : st.opt_int64(2);
        if (owner != class_id) continue;
        std::optional<QString> subject;
        if (cell_has_class) {
            auto name = subject_names.find(*cell.subject_id);
            if (name == subject_names.end()) {
                auto sub = con_.prepare("SELECT name FROM subjects WHERE id = ?");
                sub.bind_all(*cell.subject_id);
                name = subject_names.emplace(*cell.subject_id, sub.step() ? sub.opt_text(0) : std::nullopt).first;
            }
            subject = name->second;
        }
        rows.push_back({{weekday, hour, subject.value_or(QStringLiteral("Unbekannt")), st.text(3),
                         st.text(4)},
                        subject.has_value(),
                        st.int64(5)});
    }
    // Within a weekday, unknown subjects come first, then known ones by name, then hour, then id.
    // Example for one Monday: Unbekannt hour 3, Deutsch hour 5, Mathe hour 1, in that order.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.record.weekday != b.record.weekday) return a.record.weekday < b.record.weekday;
        if (a.known != b.known) return b.known;
        if (a.known && a.record.subject != b.record.subject)
            return a.record.subject < b.record.subject;
        if (a.record.hour != b.record.hour) return a.record.hour < b.record.hour;
        return a.id < b.id;
    });
    std::vector<WeekAttachmentRecord> out;
    for (Row& r : rows) out.push_back(std::move(r.record));
    return out;
}

// total counts the timetable cells of the class in the week; an unreadable week_start leaves it at
// 0, while planned still runs on the raw text.
WeekPlanCounts PlanStore::count_week_plans(qint64 class_id, const QString& week_start) {
    WeekPlanCounts counts;
    const QDate monday = QDate::fromString(week_start, Qt::ISODate);
    if (monday.isValid()) {
        for (const auto& [slot, cell] : TimetableCalendar(db_).week(iso_week_of(monday)).cells) {
            if (cell.subject_id && cell.class_id == class_id) ++counts.total;
        }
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
        // The join gives one row per attachment, so a plan with three files yields three rows;
        // counting distinct weekday and hour counts it once.
        st.bind_all(week_start, class_id);
        if (st.step()) counts.planned = static_cast<int>(st.int64(0));
    }
    return counts;
}
