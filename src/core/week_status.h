#pragma once

// How much of a class's week is planned: the dashboard's "Woche geplant" and
// its hint about unplanned lessons both read this one count.

#include "db.h"

#include <QString>

struct WeekPlanCounts {
    // Cells of the weekly timetable holding a subject for the class.
    int total = 0;
    // Distinct slots with a plan of that week and class that has a text that
    // is not blank, or a file.
    int planned = 0;
    int open() const { return total > planned ? total - planned : 0; }
};

// Throws the store's error when a query fails.
WeekPlanCounts count_week_plans(Database& db, qint64 class_id, const QString& week_start);

// "4 / 10  (offen: 6)", "10 / 10", or "–" when the class has no lessons.
QString week_plan_text(const WeekPlanCounts& counts);
