#pragma once

#include "core/db.h"
#include "core/lesson_calendar.h"

#include <QString>
#include <optional>
#include <vector>

// The lesson chain a timetable slot belongs to: its class and one of its
// subjects (the main one, or the second one of a split cell).
struct MoveChain {
    qint64 subject_id = 0;
    std::optional<qint64> class_id;
};

// One plan that changes its lesson; it keeps its rowid and so its files.
struct PlanMove {
    qint64 rowid = 0;
    QString title;
    Lesson from;
    Lesson to;
};

struct MovePreview {
    Lesson start;                // the lesson that falls out or is gained
    std::vector<PlanMove> moves; // in the order they are carried out
    // The empty plan row in the gained lesson, removed before moving back.
    std::optional<qint64> emptied_rowid;
};

// A lesson falls out: every plan of the chain from this lesson (in this
// week) on goes to the next lesson, the last one into the lesson after it.
// Throws a German message when the slot is no lesson of the chain.
MovePreview preview_move_on(Database& db, const MoveChain& chain, int year, int week, int weekday,
                            int hour);
// A lesson is gained: this lesson holds no plan with text or file, and
// every later plan of the chain goes back by one lesson.
MovePreview preview_move_back(Database& db, const MoveChain& chain, int year, int week,
                              int weekday, int hour);

// Work out the moves afresh and carry them out in one transaction (the last
// plan first when moving on, the first when moving back, so no two plans
// ever share a slot). A failure changes nothing and throws a German message.
MovePreview move_plans_on(Database& db, const MoveChain& chain, int year, int week, int weekday,
                          int hour);
MovePreview move_plans_back(Database& db, const MoveChain& chain, int year, int week,
                            int weekday, int hour);
