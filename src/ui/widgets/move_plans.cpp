/*
 * Carries out "move plans on" or "move plans back" for one timetable slot. The lesson at the slot
 * gives the class and the main and second subjects. Without a main subject the command stops with
 * a notice; otherwise MovePlansDialog is shown in a loop until a move succeeds or the teacher
 * cancels. All of this runs inside run_guarded, and the result tells whether plans were moved.
 */
#include "ui/widgets/move_plans.h"

#include "core/store_timetable.h"
#include "core/week_timetable.h"
#include "core/plan_moves.h"
#include "ui/guard.h"
#include "ui/modal.h"
#include "ui/dialogs/move_plans_dialog.h"

namespace {

bool run_move(QWidget* parent, Database& db, MovePlansDialog::Direction direction, int year,
              int week, int weekday, int hour) {
    // Set only after move_plans_on or move_plans_back returned without throwing.
    bool moved = false;
    run_guarded(parent, [&] {
        const CellRecord cell = TimetableCalendar(db).lesson({year, week}, weekday, hour);
        std::vector<MovePlansDialog::SubjectChoice> subjects;
        // The main subject comes first. Absent ids, subjects the store does not know and a second
        // subject equal to the main one are skipped.
        for (const auto& id : {cell.subject_id, cell.subject2_id}) {
            if (!id) continue;
            const auto subject = TimetableStore(db).get_subject(*id);
            if (!subject) continue;
            if (!subjects.empty() && subjects.front().id == subject->id) continue;
            subjects.push_back({subject->id, subject->name});
        }
        // A second subject alone does not make a lesson: the main one counts.
        if (subjects.empty() || !cell.subject_id || subjects.front().id != *cell.subject_id) {
            modal::information(parent, QStringLiteral("Hinweis"),
                               QStringLiteral("In dieser Stunde steht kein Fach im Stundenplan."));
            // Leaves the lambda only, so `moved` stays false.
            return;
        }
        QString class_name;
        // The class name stays empty when the slot has no class or the store no longer has it.
        if (cell.class_id) {
            if (const auto c = TimetableStore(db).get_class(*cell.class_id)) class_name = c->name;
        }
        MovePlansDialog dialog(db, direction, year, week, weekday, hour, subjects, cell.class_id,
                               class_name, parent);
        // A failure keeps the dialog open, so the teacher can try again or cancel.
        while (modal::exec_dialog(dialog) == QDialog::Accepted) {
            try {
                if (direction == MovePlansDialog::Direction::On) {
                    move_plans_on(db, dialog.chain(), year, week, weekday, hour);
                } else {
                    move_plans_back(db, dialog.chain(), year, week, weekday, hour);
                }
                moved = true;
                // Leaves the lambda, and with it the loop, after the first successful move.
                return;
            } catch (const std::exception& e) {
                modal::critical(parent, QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
                // The preview is rebuilt before the dialog is shown again, so it shows the store
                // as the failure left it.
                dialog.update_preview();
            }
        }
    });
    return moved;
}

}  // namespace

bool run_move_plans_on(QWidget* parent, Database& db, int year, int week, int weekday, int hour) {
    return run_move(parent, db, MovePlansDialog::Direction::On, year, week, weekday, hour);
}

bool run_move_plans_back(QWidget* parent, Database& db, int year, int week, int weekday, int hour) {
    return run_move(parent, db, MovePlansDialog::Direction::Back, year, week, weekday, hour);
}
