#pragma once

#include <QtGlobal>

class Database;
class QWidget;

// After a timetable starts in a week (or its lessons change), the plans of
// its weeks that now lie in lessons of another subject or class: says how
// many and, when the teacher agrees, carries each class-and-subject's plans
// in order into that class-and-subject's lessons of the timetable (one
// transaction, nothing deleted). Then lists what found no lesson and offers
// to undo it. When no plan would move it says so only with `tell_nothing`
// (for a command the teacher chose; after creating a timetable it stays
// quiet). Every failure is shown in German. Returns true when plans were
// moved (the caller then redraws).
bool offer_carry_plans(QWidget* parent, Database& db, qint64 timetable_id,
                       bool tell_nothing = false);
