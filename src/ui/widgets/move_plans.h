#pragma once

class Database;
class QWidget;

// The commands behind "Stunde fällt aus – Planung verschieben" and "Planung
// zurückziehen" for one timetable slot of one calendar week: they take the
// slot's class and subject, show the preview and, when the teacher agrees,
// move the plans in one transaction. Every failure is shown in German.
// Return true when plans were moved (the caller then redraws).
bool run_move_plans_on(QWidget* parent, Database& db, int year, int week, int weekday, int hour);
bool run_move_plans_back(QWidget* parent, Database& db, int year, int week, int weekday, int hour);
