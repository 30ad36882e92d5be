#pragma once

// Lesson plans by calendar week, their files and the week's attachments.

#include "db.h"
#include "lesson_texts.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The initialisers let a call name only the fields it sets.
struct PlanRecord {
    QString week_start = {};
    std::optional<int> year = {};
    std::optional<int> week = {};
    int weekday = 0;
    int hour = 0;
    LessonTexts texts = {};
    QString updated_at = {};
    std::optional<qint64> class_id = {};
};

// A stored plan with its identity, as a week's list gives it.
struct WeekPlanRecord {
    qint64 rowid = 0;
    PlanRecord plan;
};

struct PlanAttachmentRecord {
    qint64 id = 0;
    qint64 plan_rowid = 0;
    QString stored_path;
    QString original_name;
    QString added_at;
};

// An attachment of a week's plan with the subject the plan's cell gives it.
struct WeekAttachmentRecord {
    int weekday = 0;
    int hour = 0;
    QString subject;  // "Unbekannt" when the cell gives no subject for the class
    QString stored_path;
    QString original_name;
};

// What writing a plan left behind.
struct StoredPlanRows {
    qint64 plan_rowid = 0;
    // Stored names of the removed attachment rows, whose files may go now.
    QStringList removed_paths;
};

// A chosen file already copied into the attachments folder.
struct NewAttachment {
    QString stored_path;
    QString original_name;
};

// How much of a class's week is planned: the dashboard's "Woche geplant"
// and its hint about unplanned lessons both read this one count.
struct WeekPlanCounts {
    // Cells of the week's timetable holding a subject for the class.
    int total = 0;
    // Distinct slots with a plan of that week and class that has a text that
    // is not blank, or a file.
    int planned = 0;
    int open() const { return total > planned ? total - planned : 0; }
};

// One lesson slot of one calendar week.
struct PlanSlot {
    int year = 0;
    int week = 0;
    int weekday = 0;
    int hour = 0;
};

// A plan is addressed by the slot of its week or by its row id, which it
// keeps when it moves and which its files name. A week the ISO year doesn't
// have is refused (InputError).
class PlanStore {
public:
    explicit PlanStore(Database& db) : db_(db), con_(db.con_) {}

    std::optional<PlanRecord> get_plan(const PlanSlot& slot);
    std::optional<PlanRecord> get_plan(qint64 rowid);
    // The plan's identity, or absent when the slot has no plan.
    std::optional<qint64> plan_rowid(const PlanSlot& slot);
    // Every plan of the week, whatever its class, by weekday and hour.
    std::vector<WeekPlanRecord> list_week_plans(int year, int week);
    // How much of a class's week is planned (the dashboard's count and hint).
    WeekPlanCounts count_week_plans(qint64 class_id, const QString& week_start);

    // One transaction: the slot's four texts (creating its plan where it has
    // none), then the removal of the attachment rows `remove_ids` that belong
    // to this plan (others are left alone), then the rows of the new files.
    // The plan belongs to the class of the week's cell: it gets that class
    // when the cell has a subject and a class, else `class_id` when given;
    // when neither gives one, a stored plan keeps its class.
    StoredPlanRows write_plan(const PlanSlot& slot, const LessonTexts& texts,
                              std::optional<qint64> class_id = std::nullopt,
                              const std::vector<qint64>& remove_ids = {},
                              const std::vector<NewAttachment>& added = {});
    // Puts a plan into another slot; it keeps its rowid and so its files.
    void move_plan(qint64 rowid, const PlanSlot& to);
    // One transaction: deletes the plan and all its attachment rows (SQLite
    // may hand a freed rowid to the next plan). Returns the stored names of
    // the removed rows, whose files may go now.
    QStringList delete_plan(const PlanSlot& slot);
    QStringList delete_plan(qint64 rowid);

    std::vector<PlanAttachmentRecord> list_attachments(qint64 plan_rowid);
    qint64 add_attachment(qint64 plan_rowid, const QString& stored_path,
                          const QString& original_name);
    void delete_attachment(qint64 attachment_id);
    // The attachments of a week's plans that belong to `class_id`: a plan
    // belongs to the class of its slot's cell in that week, else to its own. Ordered by
    // weekday, subject, hour and attachment.
    std::vector<WeekAttachmentRecord> list_week_attachments(int year, int week, qint64 class_id);

private:
    // The lessons of a week come from the timetable calendar.
    Database& db_;
    SqlConnection& con_;
};
