#include "core/plan_files.h"

// Stand-ins until the file operations are written.
QString attachment_suffix(const QString&) { return {}; }
QString new_attachment_name(const QString&) { return {}; }
QString attachment_file_path(const QString&) { return {}; }
bool delete_attachment_file(const QString&) { return false; }
PlanSaveResult save_plan_with_files(Database&, const PlanSlot&, const LessonTexts&,
                                    std::optional<qint64>, const PlanFileChanges&) {
    throw InputError(QStringLiteral("Noch nicht verfügbar"));
}
void delete_plan_with_files(Database&, const PlanSlot&) {
    throw InputError(QStringLiteral("Noch nicht verfügbar"));
}
