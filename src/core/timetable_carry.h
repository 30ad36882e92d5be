#pragma once

// Plans and a new timetable: the plans of the weeks a later timetable holds
// lie in slots whose lesson may now be another subject or class. Carrying
// them along lays each class-and-subject's plans, in order, into that
// class-and-subject's lessons of the new timetable.

#include "core/db.h"
#include "core/plan_moves.h"

#include <QString>
#include <vector>

// A plan that finds no lesson and stays where it is.
struct CarryLeftOver {
    qint64 rowid = 0;
    QString title;
    Lesson at;
    // The class and subject it belongs to, e.g. "Mathe 5a".
    QString lesson_name;
};

struct CarryPreview {
    qint64 timetable_id = 0;
    IsoWeek first;  // the timetable's first week
    // Plans from that week on (until the next timetable starts) whose lesson
    // changes subject or class under the timetable.
    int affected = 0;
    // What carrying them along does: the plans of the classes and subjects
    // concerned that change their lesson (each keeps its rowid and files).
    std::vector<PlanMove> moves;
    std::vector<CarryLeftOver> left_over;
};

// Compares the weeks of a later timetable with what they would have without
// it. Nothing to carry for the first timetable. Throws a German message for
// a timetable that does not exist.
CarryPreview preview_carry(Database& db, qint64 timetable_id);
// Works the moves out afresh and carries them out in one transaction.
// Returns what was done (the undo needs it). A failure changes nothing and
// throws a German message.
CarryPreview carry_plans(Database& db, qint64 timetable_id);
// Puts the carried plans back where they were, in one transaction; refuses
// (German message, nothing changed) when a plan has moved since or its old
// slot holds another plan now.
void undo_carry(Database& db, const CarryPreview& done);
