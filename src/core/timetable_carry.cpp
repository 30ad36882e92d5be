/*
 * Moves lesson plans when a timetable starting at some week changes which class and subject a slot
 * holds. preview_carry compares the calendar built without that timetable with the current one and
 * lays each affected class-and-subject run of plans, in order, into that run's free lessons from
 * the timetable's first week on. carry_plans applies the preview's moves through
 * SchedulingStore::place_plans and returns the preview, so undo_carry can later put the plans back
 * if they have not moved since.
 */
#include "core/timetable_carry.h"

#include "core/store_plans.h"
#include "core/store_scheduling.h"
#include "core/store_timetable.h"

#include <map>
#include <memory>
#include <set>

namespace {

using Chain = std::pair<qint64, std::optional<qint64>>;  // subject, class
using SlotKey = std::pair<QDate, int>;

// The weekday is left out because the date already fixes it.
SlotKey key_of(const Lesson& l) { return {l.date, l.hour}; }

// A plan together with the lesson it lies in before carrying.
struct Placed {
    PlanPlacement plan;
    Lesson at;
};

// Subject name, then class name, for the left-over list; either is left out when it no longer
// exists.
QString chain_name(Database& db, const Chain& chain) {
    TimetableStore store(db);
    QString name;
    if (const auto s = store.get_subject(chain.first)) name = s->name;
    if (chain.second) {
        if (const auto c = store.get_class(*chain.second)) name += QLatin1Char(' ') + c->name;
    }
    return name.trimmed();
}

QString failure(const std::exception& e) {
    return QStringLiteral("Die Planungen konnten nicht mitgenommen werden; es wurde nichts "
                          "geändert.\n(%1)")
        .arg(error_text(e));
}

// With back set, each plan's target is the slot it came from, which is how undo reuses the same
// moves.
std::vector<PlanPlace> places_of(const std::vector<PlanMove>& moves, bool back) {
    std::vector<PlanPlace> out;
    for (const PlanMove& m : moves) {
        const Lesson& to = back ? m.from : m.to;
        out.push_back({m.rowid, to.week(), to.weekday, to.hour});
    }
    return out;
}

}  // namespace

CarryPreview preview_carry(Database& db, qint64 timetable_id) {
    auto after = std::make_shared<TimetableCalendar>(db);
    const std::vector<TimetableInfo>& timetables = after->timetables();
    std::size_t index = timetables.size();
    for (std::size_t i = 0; i < timetables.size(); ++i) {
        if (timetables[i].id == timetable_id) index = i;
    }
    // The id may be stale when another window deleted the timetable meanwhile.
    if (index == timetables.size()) {
        throw InputError(QStringLiteral("Diesen Stundenplan gibt es nicht mehr."));
    }
    CarryPreview preview;
    preview.timetable_id = timetable_id;
    // The first timetable has nothing before it, so the preview stays empty.
    if (!timetables[index].first_week) return preview;
    preview.first = *timetables[index].first_week;
    const QDate start = iso_week_monday(preview.first.year, preview.first.week);
    // The plans of the next timetable's weeks lie in its lessons: they stay,
    // and what is carried may only fill its free lessons.
    QDate end;
    // For the last timetable, end stays a null date and no plan is held because of its week.
    if (index + 1 < timetables.size()) {
        end = iso_week_monday(timetables[index + 1].first_week->year,
                              timetables[index + 1].first_week->week);
    }
    auto before = std::make_shared<TimetableCalendar>(db, timetable_id);

    // A cell naming a subject that is no longer listed counts as holding no lesson, so its plan
    // stays.
    QSet<qint64> subjects;
    for (const SubjectRecord& s : TimetableStore(db).list_subjects()) subjects.insert(s.id);
    std::map<Chain, std::unique_ptr<LessonCalendar>> before_lessons;
    auto before_calendar = [&](const Chain& chain) -> const LessonCalendar& {
        auto& cal = before_lessons[chain];
        if (!cal) cal = std::make_unique<LessonCalendar>(db, chain.first, chain.second, before);
        return *cal;
    };

    // Each plan in a lesson before the timetable, by that lesson's class and
    // subject; the other plans of these weeks stay where they are.
    std::map<Chain, std::vector<Placed>> chains;
    std::set<Chain> concerned;
    std::set<SlotKey> held;
    for (const PlanPlacement& plan :
         SchedulingStore(db).list_plan_placements_from(iso_date(start))) {
        const QDate monday = QDate::fromString(plan.week_start, Qt::ISODate);
        // Plans with an unreadable week or a weekday outside Monday to Friday are skipped and do
        // not block a slot.
        if (!monday.isValid() || plan.weekday < 0 || plan.weekday > 4) continue;
        const Lesson at{monday.addDays(plan.weekday), plan.weekday, plan.hour};
        if (end.isValid() && monday >= end) {
            held.insert(key_of(at));
            continue;
        }
        const IsoWeek week = at.week();
        const CellRecord was = before->lesson(week, plan.weekday, plan.hour);
        if (!was.subject_id || !subjects.contains(*was.subject_id)) {
            held.insert(key_of(at));
            continue;
        }
        const Chain chain{*was.subject_id, was.class_id};
        if (!before_calendar(chain).is_lesson(at.date, at.hour)) {
            held.insert(key_of(at));
            continue;
        }
        chains[chain].push_back({plan, at});
        const CellRecord now = after->lesson(week, plan.weekday, plan.hour);
        // Once any plan of a chain sits in a changed cell, the whole chain is laid out again so
        // its order survives.
        if (now.subject_id != was.subject_id || now.class_id != was.class_id) {
            ++preview.affected;
            concerned.insert(chain);
        }
    }
    if (preview.affected == 0) return preview;
    // Plans of chains that are not affected stay put and block their slots.
    for (const auto& [chain, plans] : chains) {
        if (concerned.count(chain)) continue;
        for (const Placed& p : plans) held.insert(key_of(p.at));
    }

    std::map<Chain, std::unique_ptr<LessonCalendar>> after_lessons;
    // A plan that finds no free lesson (its class no longer has the subject)
    // stays in its slot; when another plan was
    // given that slot, it is held and the laying starts again (each round
    // holds one more slot, so this ends).
    for (;;) {
        preview.moves.clear();
        preview.left_over.clear();
        std::set<SlotKey> taken = held;
        for (const Chain& chain : concerned) {
            auto& cal = after_lessons[chain];
            if (!cal) cal = std::make_unique<LessonCalendar>(db, chain.first, chain.second, after);
            // For example, plans at Monday hour 1 and Wednesday hour 2, with the chain's new
            // lessons on Tuesday hour 3 and Thursday hour 1, move to Tuesday hour 3 and Thursday
            // hour 1, in that order.
            std::optional<Lesson> lesson = cal->first_from(start);
            for (const Placed& p : chains[chain]) {
                while (lesson && taken.count(key_of(*lesson))) lesson = cal->next_after(*lesson);
                if (!lesson) {
                    preview.left_over.push_back(
                        {p.plan.rowid, p.plan.title, p.at, chain_name(db, chain)});
                    continue;
                }
                taken.insert(key_of(*lesson));
                // A plan that lands in its own slot is not listed as a move.
                if (!(*lesson == p.at)) preview.moves.push_back({p.plan.rowid, p.plan.title, p.at, *lesson});
                lesson = cal->next_after(*lesson);
            }
        }
        bool again = false;
        for (const CarryLeftOver& left : preview.left_over) {
            for (const PlanMove& m : preview.moves) {
                if (key_of(m.to) == key_of(left.at)) {
                    held.insert(key_of(left.at));
                    again = true;
                }
            }
        }
        if (!again) break;
    }
    return preview;
}

// A failure leaves the store unchanged because place_plans writes all moves in one transaction.
CarryPreview carry_plans(Database& db, qint64 timetable_id) {
    CarryPreview done = preview_carry(db, timetable_id);
    if (done.moves.empty()) return done;
    try {
        SchedulingStore(db).place_plans(places_of(done.moves, false));
    } catch (const std::exception& e) {
        throw InputError(failure(e));
    }
    return done;
}

void undo_carry(Database& db, const CarryPreview& done) {
    if (done.moves.empty()) return;
    for (const PlanMove& m : done.moves) {
        // Every moved plan must still lie exactly where the carry put it; otherwise nothing is
        // moved back.
        const auto plan = PlanStore(db).get_plan(m.rowid);
        if (!plan || plan->week_start != m.to.week_start() || plan->weekday != m.to.weekday ||
            plan->hour != m.to.hour) {
            throw InputError(QStringLiteral(
                "Das Mitnehmen lässt sich nicht mehr rückgängig machen: Eine der Planungen "
                "wurde inzwischen geändert oder verschoben."));
        }
    }
    try {
        SchedulingStore(db).place_plans(places_of(done.moves, true));
    } catch (const std::exception& e) {
        throw InputError(
            QStringLiteral("Das Mitnehmen wurde nicht rückgängig gemacht; es wurde nichts "
                           "geändert.\n(%1)")
                .arg(error_text(e)));
    }
}
