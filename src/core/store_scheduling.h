#pragma once

// Lessons of a class and subject: laying sequences into them and moving
// plans along them.

#include "db.h"
#include "lesson_texts.h"
#include "store_timetable.h"

#include <QString>
#include <optional>
#include <vector>

// A timetable cell (weekday, hour) that holds a lesson of one class and subject.
struct LessonCell {
    int weekday = 0;
    int hour = 0;
};

// A stored plan as the scheduling and moving of plans see it: its identity,
// where it lies and whether the teacher put any text or file into it.
struct PlanPlacement {
    qint64 rowid = 0;
    QString week_start;
    int weekday = 0;
    int hour = 0;
    QString title;
    bool has_content = false;
};

// Where a plan goes: its rowid and its new slot.
struct PlanPlace {
    qint64 rowid = 0;
    IsoWeek week;
    int weekday = 0;
    int hour = 0;
};

// One scheduling of a sequence into the lessons of a class.
struct SchedulingRecord {
    qint64 id = 0;
    qint64 sequence_id = 0;
    qint64 class_id = 0;
    QString created_at;
};

// A plan a scheduling created, with the texts and attachment rows it was
// created with: a plan that still has exactly these is unchanged.
struct ScheduledPlanRecord {
    qint64 id = 0;
    qint64 scheduling_id = 0;
    qint64 plan_rowid = 0;
    LessonTexts texts;
    std::vector<qint64> attachment_ids;
};

class SchedulingStore {
public:
    explicit SchedulingStore(Database& db) : con_(db.con_) {}

    std::vector<QString> list_school_free_dates();
    // Plans whose week starts on or after the date, in week, weekday and hour order.
    std::vector<PlanPlacement> list_plan_placements_from(const QString& week_start);
    // Puts plans into other slots of their weeks' calendar at once (one
    // transaction): any of them may go to a slot another one leaves, as when
    // two lessons swap. A slot held by a plan that does not move is refused.
    void place_plans(const std::vector<PlanPlace>& moves);
    std::optional<PlanPlacement> get_plan_placement(const QString& week_start, int weekday,
                                                    int hour);
    qint64 add_sequence_scheduling(qint64 sequence_id, qint64 class_id);
    void add_scheduled_plan(qint64 scheduling_id, qint64 entry_id, qint64 plan_rowid,
                            const LessonTexts& texts, const std::vector<qint64>& attachment_ids);
    std::optional<SchedulingRecord> get_last_sequence_scheduling(qint64 sequence_id);
    std::vector<ScheduledPlanRecord> list_scheduled_plans(qint64 scheduling_id);
    void delete_sequence_scheduling(qint64 scheduling_id);

private:
    SqlConnection& con_;
};
