/*
 * Edits one slot's plan and asks or warns around it. edit_plan loads the stored plan and fills the
 * dialog's head with date and class. It hands the dialog a save handler that stores or deletes
 * while the dialog is still open. File names that failed in that handler are warned about only
 * after the dialog was accepted.
 */
#include "ui/plan_editing.h"

#include "core/calendar.h"
#include "core/store_timetable.h"
#include "core/week_timetable.h"
#include "ui/guard.h"
#include "ui/dialogs/lesson_plan_dialog.h"
#include "ui/modal.h"

bool edit_plan(QWidget* parent, Database& db, const PlanSlot& slot, const QString& subject_name,
               std::optional<qint64> class_id) {
    const std::optional<StoredPlan> existing = load_plan_with_files(db, slot);
    LessonPlanDialog dialog(slot.weekday, slot.hour, subject_name, existing, parent);
    // The head names the day and the class: an unreadable class is left out.
    QString class_name;
    // An explicit class_id wins over the calendar's lesson for that slot. A failing lookup leaves
    // the class name empty instead of stopping the edit.
    run_silently([&] {
        const std::optional<qint64> id =
            class_id ? class_id
                     : TimetableCalendar(db)
                           .lesson({slot.year, slot.week}, slot.weekday, slot.hour)
                           .class_id;
        if (!id) return;
        if (const auto c = TimetableStore(db).get_class(*id)) class_name = c->name;
    });
    QDate day;
    // The weekday is added as days to the ISO week's Monday, so weekday 0 is that Monday.
    run_silently([&] { day = iso_week_monday(slot.year, slot.week).addDays(slot.weekday); });
    dialog.set_date_and_class(day, class_name);
    QStringList failed_files;
    dialog.set_save_handler([&](LessonPlanDialog& d) {
        if (d.action() == QLatin1String("delete")) {
            delete_plan_with_files(db, slot);
        } else {
            failed_files =
                save_plan_with_files(db, slot, d.texts(), class_id, d.file_changes()).failed_files;
        }
    });
    // A dialog that is not accepted returns false and shows no warning.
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

bool confirm_plan_deletion(QWidget* parent, const QString& plan_title, int files) {
    const QString title = plan_title.trimmed();
    QString text = title.isEmpty() ? QStringLiteral("Diese Planung wirklich löschen?")
                                   : QStringLiteral("Die Planung „%1“ wirklich löschen?").arg(title);
    // Zero or a negative count adds no sentence about files; exactly one takes the singular text.
    if (files == 1) {
        text += QStringLiteral("\nDie Datei der Planung wird mit gelöscht.");
    } else if (files > 1) {
        text += QStringLiteral("\nDie %1 Dateien der Planung werden mit gelöscht.").arg(files);
    }
    return modal::question(parent, QStringLiteral("Planung löschen"), text, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) == QMessageBox::Yes;
}
