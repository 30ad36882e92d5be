/*
 * Carries the lesson plan dialog's results and builds, from a stored plan and its files, the
 * record the dialog opens with.
 */
#include "ui/widgets/lesson_plan_dialog.h"

// Stand-in until the dialog is written.
LessonPlanDialog::LessonPlanDialog(int, int, const QString&, const std::optional<ExistingPlan>&,
                                   QWidget* parent)
    : QDialog(parent) {}

LessonPlanData LessonPlanDialog::data() const { return {}; }

std::vector<qint64> LessonPlanDialog::attachment_ids_to_remove() const { return pending_remove_; }

ExistingPlan LessonPlanDialog::record_for(const PlanRecord& plan, std::optional<qint64> plan_rowid,
                                          const std::vector<PlanAttachmentRecord>& attachments) {
    // The stored column material goes into the record's materials.
    return {plan.title, plan.notes, plan.material, plan.homework, plan_rowid, attachments};
}
