/*
 * Counts the lessons of one ISO week that a plan covers and formats that count. week_overview
 * reads the week's school-free days, the week's plans grouped by slot, each day's number of hours
 * and the week's timetable as TimetableCalendar::week resolves it. It then walks Monday to Friday
 * and hours 1 up to each day's drawn hours. Each cell with a subject adds to the total. A cell
 * either counts as planned or adds to the open tally of its class and subject.
 */
#include "week_status.h"
#include "store_plans.h"
#include "store_timetable.h"
#include "week_timetable.h"

QString week_plan_text(const WeekPlanCounts& counts) {
    if (counts.total == 0) return QStringLiteral("–");
    QString text = QStringLiteral("%1 / %2").arg(counts.planned).arg(counts.total);
    if (counts.open() > 0) text += QStringLiteral("  (offen: %1)").arg(counts.open());
    return text;
}

#include "calendar.h"
#include "hours.h"

#include <map>
#include <algorithm>
#include <set>

namespace {

// Blank as the store's count reads it: empty once blanks (U+0020) are gone;
// a line break or a tab is writing.
bool blank(const QString& text) {
    for (const QChar c : text) {
        if (c != QLatin1Char(' ')) return false;
    }
    return true;
}

bool has_text(const PlanRecord& p) {
    return !blank(p.texts.title) || !blank(p.texts.notes) || !blank(p.texts.material) ||
           !blank(p.texts.homework);
}

}  // namespace

WeekOverview week_overview(Database& db, int year, int week, std::optional<qint64> class_id) {
    WeekOverview out;
    const QDate monday = iso_week_monday(year, week);
    std::set<QString> free_days;
    // Only Monday to Friday are fetched, which matches the five weekdays walked below.
    const QString friday = iso_date(monday.addDays(4));
    for (const SchoolFreeDay& d :
         TimetableStore(db).list_school_free_days(iso_date(monday), friday)) {
        free_days.insert(d.date);
    }
    // A slot can hold several plans, for example one per class, so each slot keeps a list.
    std::map<std::pair<int, int>, std::vector<WeekPlanRecord>> plans;
    for (WeekPlanRecord& p : PlanStore(db).list_week_plans(year, week)) {
        plans[{p.plan.weekday, p.plan.hour}].push_back(std::move(p));
    }
    const auto planned = [&](int weekday, int hour, const std::optional<qint64>& cell_class) {
        const auto found = plans.find({weekday, hour});
        if (found == plans.end()) return false;
        for (const WeekPlanRecord& p : found->second) {
            // A plan without a class fits every cell, and a cell without a class takes every plan.
            // Otherwise the ids must match: a class 3 plan does not cover a class 4 cell.
            const bool ours = !p.plan.class_id || !cell_class || p.plan.class_id == cell_class;
            // Attachments are only queried for plans with no text, once per such plan.
            if (ours && (has_text(p.plan) || !PlanStore(db).list_attachments(p.rowid).empty()))
                return true;
        }
        return false;
    };
    const std::map<int, int> hours = TimetableStore(db).get_hours_per_day();
    const WeekTimetable lessons = TimetableCalendar(db).week({year, week});
    for (int weekday = 0; weekday < 5; ++weekday) {
        // A school-free day adds nothing to the total or to the open lessons.
        if (free_days.count(iso_date(monday.addDays(weekday)))) continue;
        const int last = drawn_hours(hours, weekday);
        for (int hour = 1; hour <= last; ++hour) {
            const CellRecord cell = lessons.cell(weekday, hour);
            if (!cell.subject_id) continue;
            // With a class given, cells without a class drop out too, because an absent id never
            // equals a present one.
            if (class_id && cell.class_id != class_id) continue;
            ++out.counts.total;
            if (planned(weekday, hour, cell.class_id)) {
                ++out.counts.planned;
                continue;
            }
            // A linear search keeps the entries in the order of their first open lesson.
            const auto same = std::find_if(out.open.begin(), out.open.end(), [&](const OpenLessons& o) {
                return o.class_id == cell.class_id && o.subject_id == *cell.subject_id;
            });
            if (same != out.open.end()) {
                ++same->open;
            } else {
                out.open.push_back({cell.class_id, *cell.subject_id, 1});
            }
        }
    }
    return out;
}
