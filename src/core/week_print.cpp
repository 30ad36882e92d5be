// A print week read from the store: its days, hours and lessons. Laying it
// out is week_print_layout.cpp, painting it week_print_draw.cpp.
#include "core/week_print.h"

#include "core/cell_look.h"
#include "core/errors.h"
#include "core/hours.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/week_timetable.h"

#include <map>

namespace {

// Declared ahead because read_part, defined next, calls it.
void note_unread(PrintWeek& out, const QString& message);

// Runs one read for the page; a failure leaves its part out and is told
// with the page.
template <typename F>
void read_part(PrintWeek& out, F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are caught. Their message goes to the page's
        // unread list, and the caller carries on with whatever the step's variables held when it
        // threw.
        note_unread(out, error_text(e));
    }
}

void note_unread(PrintWeek& out, const QString& message) {
    // Empty messages and messages already listed are not added again, so a cell that fails the
    // same way in every hour is named only once.
    if (!message.isEmpty() && !out.unread.contains(message)) out.unread << message;
}


}  // namespace

// ---------------------------------------------------------------- reading

PrintWeek read_print_week(Database& db, const IsoWeek& week, std::optional<qint64> class_id,
                          std::optional<int> only_weekday) {
    PrintWeek out;
    out.week = week;
    out.scope = QStringLiteral("Alle Klassen");
    if (class_id) {
        QString name;
        read_part(out, [&] {
            if (const auto c = TimetableStore(db).get_class(*class_id)) name = c->name;
        });
        out.scope = QStringLiteral("Klasse ") + name.simplified();
    }

    const QDate monday = iso_week_monday(week.year, week.week);
    std::map<int, int> hours;
    // When the hours can't be read the map stays empty, and each day gets whatever drawn_hours
    // gives for an empty map.
    read_part(out, [&] { hours = TimetableStore(db).get_hours_per_day(); });
    std::map<QString, QString> free;
    read_part(out, [&] {
        // Free days are looked up only from Monday to Friday, the range this function can show.
        // They are keyed by the text iso_date gives for each date.
        for (const SchoolFreeDay& d : TimetableStore(db).list_school_free_days(
                 iso_date(monday), iso_date(monday.addDays(4)))) {
            free[d.date] = d.reason.trimmed();
        }
    });
    for (int wd = 0; wd < 5; ++wd) {
        // With only_weekday set, just that one day is kept, so days holds one entry and
        // single_day() is true.
        if (only_weekday && *only_weekday != wd) continue;
        PrintDay day;
        day.weekday = wd;
        day.date = monday.addDays(wd);
        day.hours = drawn_hours(hours, wd);
        const auto f = free.find(iso_date(day.date));
        day.school_free = f != free.end();
        if (day.school_free) day.reason = f->second;
        out.days.push_back(day);
    }

    std::map<std::pair<int, int>, const WeekPlanRecord*> plans;
    // This query is not wrapped in read_part, so its error leaves the function.
    const std::vector<WeekPlanRecord> plan_rows =
        PlanStore(db).list_week_plans(week.year, week.week);
    // The pointers into plan_rows stay valid because it lives to the end of the function. A second
    // plan in the same slot replaces the first in the map.
    for (const WeekPlanRecord& p : plan_rows) plans[{p.plan.weekday, p.plan.hour}] = &p;

    WeekTimetable lessons;
    read_part(out, [&] { lessons = TimetableCalendar(db).week(week); });
    out.ab_label = lessons.ab_label();
    CellLookCache cache;
    for (const PrintDay& day : out.days) {
        // No lesson is given on a free day: its plans stay in the program
        // and don't go on paper.
        if (day.school_free) continue;
        for (int hour = 1; hour <= day.hours; ++hour) {
            const CellRecord cell = lessons.cell(day.weekday, hour);
            const CellLook look = cell_look(db, cell, day.weekday, hour, std::nullopt, &cache);
            note_unread(out, look.unread);
            // A cell without a subject gives no class, so its plan alone decides the owner below.
            const std::optional<qint64> cell_class = look.has_subject ? cell.class_id : std::nullopt;
            const auto found = plans.find({day.weekday, hour});
            const PlanRecord* plan = found == plans.end() ? nullptr : &found->second->plan;
            if (!look.has_subject && !plan) continue;
            if (class_id) {
                // The cell's class decides; a plan in a cell without one goes by its own.
                const std::optional<qint64> owner =
                    cell_class ? cell_class : (plan ? plan->class_id : std::nullopt);
                // When a class is asked for, a slot whose owner is unknown is also left out, since
                // an empty optional never equals the class.
                if (owner != class_id) continue;
            }
            PrintLesson lesson;
            lesson.weekday = day.weekday;
            lesson.hour = hour;
            lesson.subject_line = look.subject_line;
            if (look.has_subject) {
                // fromString gives an invalid colour for text it can't parse, and the layout
                // treats an invalid colour as no colour.
                lesson.color = QColor::fromString(look.background);
                if (!look.background2.isEmpty()) lesson.color2 = QColor::fromString(look.background2);
            }
            if (plan) {
                lesson.has_plan = true;
                lesson.title = plan->texts.title;
                lesson.notes = plan->texts.notes;
                lesson.material = plan->texts.material;
                lesson.homework = plan->texts.homework;
                for (const PlanAttachmentRecord& a :
                     PlanStore(db).list_attachments(found->second->rowid)) {
                    lesson.files << (a.original_name.isEmpty() ? a.stored_path : a.original_name);
                }
            }
            out.lessons.push_back(lesson);
        }
    }
    return out;
}
