#include "ui/plan_editing.h"

#include "core/db.h"
#include "ui/widgets/lesson_plan_dialog.h"
#include "ui/widgets/modal.h"

bool edit_plan(QWidget* parent, Database& db, const PlanSlot& slot, const QString& subject_name,
               std::optional<qint64> class_id) {
    const std::optional<ExistingPlan> existing = load_existing_plan(db, slot);
    LessonPlanDialog dialog(slot.weekday, slot.hour, subject_name, existing, parent);
    QStringList failed_files;
    dialog.set_save_handler([&](LessonPlanDialog& d) {
        if (d.action() == QLatin1String("delete")) {
            delete_plan_with_files(db, slot);
        } else {
            failed_files =
                save_plan_with_files(db, slot, d.texts(), class_id, d.file_changes()).failed_files;
        }
    });
    if (modal::exec_dialog(dialog) != QDialog::Accepted) return false;
    warn_unstored_files(parent, failed_files);
    return true;
}

void warn_unstored_files(QWidget* parent, const QStringList& failed_files) {
    if (failed_files.isEmpty()) return;
    modal::warning(parent, QStringLiteral("Hinweis"),
                   QStringLiteral("Die Planung wurde gespeichert, aber diese Dateien "
                                  "konnten nicht übernommen werden:\n") +
                       failed_files.join(QLatin1Char('\n')));
}
