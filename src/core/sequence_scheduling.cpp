/*
 * Places the entries of a lesson sequence into a class's coming lessons of the sequence's subject,
 * and takes the most recent such placement back. preview_sequence_schedule walks the class's
 * lesson calendar, passes over slots whose plan has content, and lists attachment files it cannot
 * find. schedule_sequence reruns that preview and refuses on any shortfall or missing file. It
 * then copies every attachment into the attachments folder and writes plans, attachment rows and a
 * scheduling record in one transaction. take_back_last_scheduling removes only those plans whose
 * texts and attachment ids still match what was recorded, and deletes their files after the
 * commit.
 */
#include "core/sequence_scheduling.h"
#include "store_plans.h"
#include "store_scheduling.h"
#include "store_sequences.h"
#include "store_timetable.h"

#include "core/paths.h"
#include "core/plan_files.h"
#include "core/sequence_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// One attachment copied for a placed entry: the generated name stored in the plan's attachment
// row, the name shown to the teacher, and the full path that remove_copies deletes on failure.
struct CopiedFile {
    QString stored_name;
    QString original_name;
    QString target;
};

// The entry's title, or "Stunde N" from its position when the title is blank; used only in
// messages.
QString entry_name(const EntryRecord& entry) {
    const QString title = entry.texts.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Stunde %1").arg(entry.position) : title;
}

// Falls back from the recorded original name to the filename and then to the name part of the
// stored path, skipping empty values.
QString original_name_of(const SequenceAttachmentRecord& row) {
    if (row.original_name && !row.original_name->isEmpty()) return *row.original_name;
    if (row.filename && !row.filename->isEmpty()) return *row.filename;
    return stored_file_name(row.stored_path);
}

bool same_texts(const PlanRecord& plan, const LessonTexts& t) {
    return plan.texts == t;
}

// Counts weekday as days after week_start, so weekday 2 gives the date two days after it; an
// unparsable week_start gives an invalid date.
QDate plan_date(const QString& week_start, int weekday) {
    const QDate monday = QDate::fromString(week_start, Qt::ISODate);
    return monday.isValid() ? monday.addDays(weekday) : QDate();
}

// The lesson label when the date parses, else the raw week start and hour, followed by " – title"
// when the plan has a title.
QString plan_label(const PlanRecord& plan) {
    const QDate date = plan_date(plan.week_start, plan.weekday);
    const QString where = date.isValid()
                              ? lesson_label(Lesson{date, plan.weekday, plan.hour})
                              : QStringLiteral("%1, %2. Std.").arg(plan.week_start).arg(plan.hour);
    const QString title = plan.texts.title.trimmed();
    return title.isEmpty() ? where : QStringLiteral("%1 – %2").arg(where, title);
}

// Deletes every copied file of every entry; the result of each remove is ignored, so one file
// already gone does not stop the rest.
void remove_copies(const std::vector<std::vector<CopiedFile>>& copies) {
    for (const auto& files : copies) {
        for (const CopiedFile& file : files) QFile::remove(file.target);
    }
}

}  // namespace

SchedulePreview preview_sequence_schedule(Database& db, qint64 sequence_id, qint64 class_id,
                                          const QDate& from) {
    SchedulePreview preview;
    const auto sequence = SequenceStore(db).get_sequence(sequence_id);
    if (!sequence) return preview;
    const std::vector<EntryRecord> entries = SequenceStore(db).list_sequence_entries(sequence_id);
    preview.entries = static_cast<int>(entries.size());
    const LessonCalendar calendar(db, sequence->subject_id, class_id);

    // nullopt when the class has no such lesson, which leaves rows empty and places no entry.
    std::optional<Lesson> lesson = calendar.first_from(from);
    for (const EntryRecord& entry : entries) {
        // Lessons whose plan has content are listed as occupied and skipped, so an entry never
        // lands on existing work, while a plan without content does not block. Example: for
        // lessons L1, L2 and L3 where L2 holds a plan, entries A and B give the rows L1–A, L2
        // occupied, L3–B.
        while (lesson) {
            const auto plan = SchedulingStore(db).get_plan_placement(lesson->week_start(),
                                                                     lesson->weekday, lesson->hour);
            if (!plan || !plan->has_content) break;
            preview.rows.push_back({*lesson, true, 0, plan->title});
            lesson = calendar.next_after(*lesson);
        }
        // When the calendar runs out, the remaining entries get no row; schedule_sequence notices
        // this by counting unoccupied rows against entries.
        if (!lesson) break;
        preview.rows.push_back({*lesson, false, entry.id, entry.texts.title});
        lesson = calendar.next_after(*lesson);
    }

    // The attachments of every entry are checked, including entries that got no lesson, so the
    // preview names all missing files at once.
    for (const EntryRecord& entry : entries) {
        for (const SequenceAttachmentRecord& row :
             SequenceStore(db).list_sequence_attachments(entry.id)) {
            const QString file = sequence_attachment_file(row);
            // An empty path from sequence_attachment_file and a path that is not a regular file
            // both count as missing.
            if (file.isEmpty() || !QFileInfo(file).isFile()) {
                preview.missing_files << QStringLiteral("%1: %2").arg(entry_name(entry),
                                                                     original_name_of(row));
            }
        }
    }
    return preview;
}

ScheduleResult schedule_sequence(Database& db, qint64 sequence_id, qint64 class_id,
                                 const QDate& from) {
    const auto sequence = SequenceStore(db).get_sequence(sequence_id);
    if (!sequence) throw InputError(QStringLiteral("Diese Sequenz gibt es nicht mehr."));
    // The placement comes from the same preview the teacher saw, so the lessons written below are
    // those it showed if nothing changed in between.
    const SchedulePreview preview = preview_sequence_schedule(db, sequence_id, class_id, from);
    if (preview.entries == 0) {
        throw InputError(QStringLiteral("Die Sequenz hat noch keine Stunden."));
    }
    // Pointers into preview.rows, which stays unchanged until the function returns. They are in
    // entry order, and placed[i] pairs with copies[i] below.
    std::vector<const ScheduleRow*> placed;
    for (const ScheduleRow& row : preview.rows) {
        if (!row.occupied) placed.push_back(&row);
    }
    // Fewer free lessons than entries means the calendar ended before the last entry; nothing is
    // copied or written then.
    if (static_cast<int>(placed.size()) < preview.entries) {
        throw InputError(QStringLiteral(
            "Die Klasse hat im Stundenplan keine Stunden dieses Fachs, in die sich die Sequenz "
            "einplanen ließe."));
    }
    if (!preview.missing_files.isEmpty()) {
        throw InputError(QStringLiteral("Die Sequenz wurde nicht eingeplant: Diese Dateien "
                                        "fehlen im Anhang-Ordner:\n") +
                         preview.missing_files.join(QLatin1Char('\n')));
    }

    // Every copy is complete before the transaction starts; on any failure the
    // copies go again, so the attachments folder is left as it was.
    std::vector<std::vector<CopiedFile>> copies;
    try {
        const QString dir = ensure_dir(attachments_dir());
        for (const ScheduleRow* row : placed) {
            // The vector for a row is added before its files are copied, so copies[i] stays
            // aligned with placed[i] and remove_copies also finds the copies of an entry that
            // failed halfway.
            std::vector<CopiedFile>& files = copies.emplace_back();
            const EntryRecord entry =
                SequenceStore(db).get_sequence_entry(row->entry_id).value_or(EntryRecord{});
            for (const SequenceAttachmentRecord& att :
                 SequenceStore(db).list_sequence_attachments(row->entry_id)) {
                const QString source = sequence_attachment_file(att);
                bool copied = false;
                // At most three fresh names are tried. A name that already exists is passed over
                // rather than overwritten, while a failed copy stops at once; in both cases copied
                // stays false and the scheduling is abandoned.
                for (int attempt = 0; attempt < 3 && !copied; ++attempt) {
                    const QString name = new_attachment_name(original_name_of(att));
                    const QString target = QDir(dir).filePath(name);
                    if (QFileInfo::exists(target)) continue;
                    if (!copy_file_keeping_times(source, target)) break;
                    files.push_back({name, original_name_of(att), target});
                    copied = true;
                }
                if (!copied) {
                    throw InputError(
                        QStringLiteral("Die Sequenz wurde nicht eingeplant: Die Datei „%1“ der "
                                       "Stunde „%2“ konnte nicht in den Anhang-Ordner kopiert "
                                       "werden.")
                            .arg(original_name_of(att), entry_name(entry)));
                }
            }
        }

        // The database work starts only once every file exists. The file copies cannot be rolled
        // back, so the catch blocks remove them instead.
        SqlTransaction tx = db.transaction();
        const qint64 scheduling =
            SchedulingStore(db).add_sequence_scheduling(sequence_id, class_id);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Lesson& lesson = placed[i]->lesson;
            const EntryRecord entry =
                SequenceStore(db).get_sequence_entry(placed[i]->entry_id).value_or(EntryRecord{});
            const LessonTexts& texts = entry.texts;
            const IsoWeek week = lesson.week();
            const qint64 rowid =
                PlanStore(db)
                    .write_plan({week.year, week.week, lesson.weekday, lesson.hour}, texts,
                                class_id)
                    .plan_rowid;
            std::vector<qint64> attachment_ids;
            for (const CopiedFile& file : copies[i]) {
                attachment_ids.push_back(
                    PlanStore(db).add_attachment(rowid, file.stored_name, file.original_name));
            }
            // Sorted so that take_back_last_scheduling, which sorts the current ids the same way,
            // can compare them with ==.
            std::sort(attachment_ids.begin(), attachment_ids.end());
            // Records the texts and attachment ids as written; take-back compares them to tell
            // whether the teacher changed the plan since.
            SchedulingStore(db).add_scheduled_plan(scheduling, entry.id, rowid, texts,
                                                   attachment_ids);
        }
        tx.commit();
    } catch (const InputError&) {
        remove_copies(copies);
        throw;
    } catch (const std::exception& e) {
        remove_copies(copies);
        throw InputError(QStringLiteral("Die Sequenz konnte nicht eingeplant werden; es wurde "
                                        "nichts gespeichert.\n(%1)")
                             .arg(error_text(e)));
    }
    // placed cannot be empty here, since entries > 0 and placed holds at least that many rows;
    // rows are in calendar order, so front and back hold the first and last dates.
    return {static_cast<int>(placed.size()), placed.front()->lesson.date,
            placed.back()->lesson.date};
}

std::optional<SchedulingSummary> last_sequence_scheduling(Database& db, qint64 sequence_id) {
    const auto record = SchedulingStore(db).get_last_sequence_scheduling(sequence_id);
    if (!record) return std::nullopt;
    // The class name, plan count and dates start empty and are filled only from what still exists.
    SchedulingSummary summary{*record, {}, 0, {}, {}};
    if (const auto c = TimetableStore(db).get_class(record->class_id)) summary.class_name = c->name;
    for (const ScheduledPlanRecord& scheduled :
         SchedulingStore(db).list_scheduled_plans(record->id)) {
        const auto plan = PlanStore(db).get_plan(scheduled.plan_rowid);
        // Plans deleted since the scheduling are not counted.
        if (!plan) continue;
        ++summary.plans;
        const QDate date = plan_date(plan->week_start, plan->weekday);
        if (!date.isValid()) continue;
        // The earliest and latest date among the plans whose date parses.
        if (!summary.first || date < *summary.first) summary.first = date;
        if (!summary.last || date > *summary.last) summary.last = date;
    }
    return summary;
}

TakeBackResult take_back_last_scheduling(Database& db, qint64 sequence_id) {
    const auto record = SchedulingStore(db).get_last_sequence_scheduling(sequence_id);
    if (!record) {
        throw InputError(QStringLiteral(
            "Für diese Sequenz gibt es keine Einplanung, die sich zurücknehmen ließe."));
    }
    TakeBackResult result;
    QStringList files;
    try {
        SqlTransaction tx = db.transaction();
        for (const ScheduledPlanRecord& scheduled :
             SchedulingStore(db).list_scheduled_plans(record->id)) {
            const auto plan = PlanStore(db).get_plan(scheduled.plan_rowid);
            if (!plan) continue;  // deleted by the teacher meanwhile
            const std::vector<PlanAttachmentRecord> attachments =
                PlanStore(db).list_attachments(scheduled.plan_rowid);
            std::vector<qint64> ids;
            for (const PlanAttachmentRecord& a : attachments) ids.push_back(a.id);
            // Sorted like the recorded ids, so the comparison below does not depend on list order.
            std::sort(ids.begin(), ids.end());
            // A plan whose texts or set of attachments differ from the record counts as changed
            // and is kept, named by plan_label.
            if (!same_texts(*plan, scheduled.texts) || ids != scheduled.attachment_ids) {
                result.kept << plan_label(*plan);
                continue;
            }
            // delete_plan returns the stored file names. They are collected rather than deleted
            // here, since a rollback would otherwise leave rows whose files are gone.
            files << PlanStore(db).delete_plan(scheduled.plan_rowid);
            ++result.removed;
        }
        // The record goes even when some plans were kept, so the same scheduling cannot be taken
        // back twice.
        SchedulingStore(db).delete_sequence_scheduling(record->id);
        tx.commit();
    } catch (const std::exception& e) {
        throw InputError(QStringLiteral("Die Einplanung konnte nicht zurückgenommen werden; es "
                                        "wurde nichts geändert.\n(%1)")
                             .arg(error_text(e)));
    }
    // Runs only after a successful commit; whether each deletion succeeds is not checked.
    for (const QString& stored : files) delete_attachment_file(stored);
    return result;
}
