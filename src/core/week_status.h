#pragma once

// How much of a class's week is planned: the dashboard's "Woche geplant" and
// its hint about unplanned lessons both read this one count.

#include "store_plans.h"

#include <QString>
#include <optional>
#include <vector>

// "4 / 10  (offen: 6)", "10 / 10", or "–" when the class has no lessons.
QString week_plan_text(const WeekPlanCounts& counts);

// The lessons of one class and subject that are still open in the week.
struct OpenLessons {
    std::optional<qint64> class_id;  // absent: cells without a class
    qint64 subject_id = 0;
    int open = 0;
};

// The week's lessons as the timetable holds them on the week's school days
// (the days marked school-free do not count, nor hours beyond a day's
// number of lessons), and which of them have a plan.
struct WeekOverview {
    WeekPlanCounts counts;
    // Where lessons are open, in the order of their first open lesson.
    std::vector<OpenLessons> open;
};

// Over every class, or the one class given. A lesson is planned when its
// slot has a plan of the week, of its class (or of none), that holds a text
// or a file. Throws what the store throws.
WeekOverview week_overview(Database& db, int year, int week, std::optional<qint64> class_id);
