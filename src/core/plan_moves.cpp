/*
 * Shifts the stored lesson plans of one subject's lesson chain when a lesson falls out or is
 * gained. A LessonCalendar built for the chain's subject and class supplies the start lesson and
 * its successors. plans_from collects the plans lying in chain lessons from the start on, keyed by
 * day and hour, and chain_lessons lists the lessons up to the last planned one plus one more. The
 * preview functions pair each plan with its new lesson in an order where no two plans ever share a
 * slot. The move functions recompute that preview and apply it in one transaction, turning any
 * failure into an InputError.
 */
#include "core/plan_moves.h"
#include "store_plans.h"
#include "store_scheduling.h"

#include <map>
#include <utility>

namespace {

using SlotKey = std::pair<QDate, int>;

// An empty calendar (the subject has no timetable hours) and a slot that holds no lesson are
// refused with different messages, before any plan is read.
Lesson start_lesson(const LessonCalendar& calendar, int year, int week, int weekday, int hour) {
    if (calendar.empty()) {
        throw InputError(QStringLiteral("Für diese Klasse und dieses Fach gibt es keine Stunden "
                                        "im Stundenplan."));
    }
    const auto lesson = calendar.lesson_at(year, week, weekday, hour);
    if (!lesson) {
        throw InputError(QStringLiteral("Diese Stunde findet nicht statt (schulfrei oder "
                                        "außerhalb der Stundenzahl des Tages)."));
    }
    return *lesson;
}

// The plans lying in lessons of the chain from the start lesson on.
std::map<SlotKey, PlanPlacement> plans_from(Database& db, const LessonCalendar& calendar,
                                            const Lesson& start) {
    // SlotKey orders by date, then by hour, so the map's order is the chain's order and rbegin()
    // is the latest planned lesson.
    std::map<SlotKey, PlanPlacement> out;
    for (const PlanPlacement& plan :
         SchedulingStore(db).list_plan_placements_from(start.week_start())) {
        const QDate monday = QDate::fromString(plan.week_start, Qt::ISODate);
        if (!monday.isValid()) continue;
        // The weekday is a day offset from the stored Monday: weekday 0 is Monday and weekday 2 is
        // Wednesday.
        const QDate date = monday.addDays(plan.weekday);
        // The store lists plans from the start's week on, so earlier slots of that same week
        // arrive here and are skipped. Plans in slots that are no longer lessons of the chain are
        // also left out.
        if (SlotKey{date, plan.hour} < SlotKey{start.date, start.hour}) continue;
        if (!calendar.is_lesson(date, plan.hour)) continue;
        out.emplace(SlotKey{date, plan.hour}, plan);
    }
    return out;
}

// The lessons from the start on up to (and including) the last one that
// holds a plan, plus the one after it.
std::vector<Lesson> chain_lessons(const LessonCalendar& calendar, const Lesson& start,
                                  const std::map<SlotKey, PlanPlacement>& plans) {
    std::vector<Lesson> lessons{start};
    if (plans.empty()) return lessons;
    const SlotKey last = plans.rbegin()->first;
    // The loop continues while the newest lesson is at or before the last plan, so it stops one
    // lesson past it. With the start at A and plans at A and C, the list is A, B, C, D. If
    // next_after runs out, the list ends early.
    while (SlotKey{lessons.back().date, lessons.back().hour} <= last) {
        const auto next = calendar.next_after(lessons.back());
        if (!next) break;
        lessons.push_back(*next);
    }
    return lessons;
}

QString failure(const std::exception& e) {
    return QStringLiteral("Die Planungen konnten nicht verschoben werden; es wurde nichts "
                          "geändert.\n(%1)")
        .arg(error_text(e));
}

void apply(Database& db, const MovePreview& preview) {
    try {
        SqlTransaction tx = db.transaction();
        // The empty row is removed first, so the start lesson is free before the first plan moves
        // back into it.
        if (preview.emptied_rowid) PlanStore(db).delete_plan(*preview.emptied_rowid);
        for (const PlanMove& move : preview.moves) {
            const IsoWeek week = move.to.week();
            PlanStore(db).move_plan(move.rowid,
                                    {week.year, week.week, move.to.weekday, move.to.hour});
        }
        // Nothing is committed until every delete and move has succeeded.
        tx.commit();
    } catch (const std::exception& e) {
        throw InputError(failure(e));
    }
}

}  // namespace

MovePreview preview_move_on(Database& db, const MoveChain& chain, int year, int week, int weekday,
                            int hour) {
    const LessonCalendar calendar(db, chain.subject_id, chain.class_id);
    MovePreview preview{start_lesson(calendar, year, week, weekday, hour), {}, {}};
    const auto plans = plans_from(db, calendar, preview.start);
    const std::vector<Lesson> lessons = chain_lessons(calendar, preview.start, plans);
    // Last first: each plan moves into a lesson its successor has just left.
    for (std::size_t i = lessons.size(); i-- > 0;) {
        const auto plan = plans.find(SlotKey{lessons[i].date, lessons[i].hour});
        if (plan == plans.end()) continue;
        // This only happens when the calendar ran out, so the last plan has no lesson to move
        // into.
        if (i + 1 >= lessons.size()) {
            throw InputError(QStringLiteral("Nach der letzten Planung gibt es keine weitere "
                                            "Stunde dieses Fachs."));
        }
        preview.moves.push_back({plan->second.rowid, plan->second.title, lessons[i], lessons[i + 1]});
    }
    return preview;
}

MovePreview preview_move_back(Database& db, const MoveChain& chain, int year, int week,
                              int weekday, int hour) {
    const LessonCalendar calendar(db, chain.subject_id, chain.class_id);
    MovePreview preview{start_lesson(calendar, year, week, weekday, hour), {}, {}};
    const auto plans = plans_from(db, calendar, preview.start);
    const auto own = plans.find(SlotKey{preview.start.date, preview.start.hour});
    // A row with text or files blocks the move, but an empty row is removed and not overwritten.
    if (own != plans.end()) {
        if (own->second.has_content) {
            throw InputError(QStringLiteral("Diese Stunde ist schon geplant. Zurückziehen geht "
                                            "nur in eine Stunde ohne Planung."));
        }
        preview.emptied_rowid = own->second.rowid;
    }
    const std::vector<Lesson> lessons = chain_lessons(calendar, preview.start, plans);
    // First first: each plan moves into a lesson its predecessor has just left.
    for (std::size_t i = 1; i < lessons.size(); ++i) {
        const auto plan = plans.find(SlotKey{lessons[i].date, lessons[i].hour});
        if (plan == plans.end()) continue;
        preview.moves.push_back({plan->second.rowid, plan->second.title, lessons[i], lessons[i - 1]});
    }
    return preview;
}

MovePreview move_plans_on(Database& db, const MoveChain& chain, int year, int week, int weekday,
                          int hour) {
    // The preview is worked out afresh from the database, so the moves match the stored plans at
    // the moment of applying them.
    const MovePreview preview = preview_move_on(db, chain, year, week, weekday, hour);
    apply(db, preview);
    return preview;
}

MovePreview move_plans_back(Database& db, const MoveChain& chain, int year, int week,
                            int weekday, int hour) {
    const MovePreview preview = preview_move_back(db, chain, year, week, weekday, hour);
    apply(db, preview);
    return preview;
}
