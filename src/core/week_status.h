#pragma once

// How much of a class's week is planned: the dashboard's "Woche geplant" and
// its hint about unplanned lessons both read this one count.

#include "db.h"

#include <QString>

// "4 / 10  (offen: 6)", "10 / 10", or "–" when the class has no lessons.
QString week_plan_text(const WeekPlanCounts& counts);
