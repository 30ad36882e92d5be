/*
 * Carries out the timetable page's commands on single grid cells and opens its toolbar dialogs. A
 * click writes the selected subject and class into the grid being edited. The context menu offers
 * planning, moving plans, changes for one week, clearing and splitting. Each write to the grid
 * first passes may_edit_grid, which asks once per timetable before changing one that covers only
 * past weeks. Cells on school-free weekdays show a locked notice instead of acting. After a
 * command the cell is redrawn from the store, and moving plans reloads the page, since other weeks
 * change too.
 */
#include "timetable_page.h"

#include "core/calendar.h"
#include "core/cell_look.h"
#include "core/store_timetable.h"
#include "core/plan_files.h"
#include "core/store_plans.h"
#include "ui/guard.h"
#include "core/hours.h"
#include "ui/plan_editing.h"
#include "ui/dialogs/day_view_dialog.h"
#include "ui/dialogs/timetable_dialogs.h"
#include "ui/dialogs/timetables_dialog.h"
#include "ui/dialogs/week_change_dialog.h"
#include "ui/widgets/carry_plans.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/pill_button.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/layout_changes.h"
#include "ui/modal.h"
#include "ui/widgets/move_plans.h"
#include "ui/widgets/print_week.h"
#include "ui/dialogs/school_free_dialog.h"
#include "ui/widgets/teacher_text.h"
#include "ui/dialogs/split_timetable_dialog.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/timetable_cell.h"
#include "ui/widgets/wrap_label.h"
#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

// The commands on one cell of the grid (a click, its menu, the changes of one
// week) and the toolbar's dialogs.

namespace {

// Two free cells count as equal whatever their class or second subject hold; otherwise subject,
// class and second subject must all match. For example, a free cell with a class equals a free
// cell without one.
bool same_cell(const CellRecord& a, const CellRecord& b) {
    if (!a.subject_id && !b.subject_id) return true;  // both free
    return a.subject_id == b.subject_id && a.class_id == b.class_id &&
           a.subject2_id == b.subject2_id;
}

}  // namespace

void TimetablePage::show_locked_info(const QString& reason) {
    // A blank reason leaves just "Schulfrei – Bearbeitung ist gesperrt."
    const QString r = reason.trimmed();
    QString text = QStringLiteral("Schulfrei");
    if (!r.isEmpty()) text += QStringLiteral(": ") + r;
    text += QStringLiteral(" – Bearbeitung ist gesperrt.");
    show_non_modal_info(QStringLiteral("Schulfrei"), text);
}

// ---------------------------------------------------------------- cell commands

bool TimetablePage::may_edit_grid() {
    const TimetableGrid grid = edit_grid();
    // Once the teacher has agreed for a timetable, its id in past_confirmed_ skips the question
    // for it from then on.
    if (past_confirmed_.count(grid.timetable_id) ||
        !timetable_is_past(timetables_, grid.timetable_id, current_iso_week())) {
        return true;
    }
    const std::optional<IsoWeek> end = next_first_week(timetables_, grid.timetable_id);
    QString title = QStringLiteral("Stundenplan");
    for (const TimetableInfo& t : timetables_) {
        if (t.id == grid.timetable_id) title = timetable_title(t);
    }
    // The last week the past timetable covers is the week before the next timetable begins.
    const QString text =
        QStringLiteral("„%1“ gilt nur für vergangene Wochen (bis %2). Eine Änderung gilt für alle "
                       "diese Wochen: So werden sie dann auch gezeigt, gedruckt und gezählt.\n\n"
                       "Trotzdem ändern?")
            .arg(title, timetable_week(shift_iso_week(*end, -1)));
    if (modal::question(this, QStringLiteral("Vergangener Stundenplan"), text) != QMessageBox::Yes) {
        return false;
    }
    // Remembered only on Yes; a No asks again at the next change.
    past_confirmed_.insert(grid.timetable_id);
    return true;
}

void TimetablePage::set_grid_cell(int weekday, int hour, const CellRecord& cell) {
    // Every write to the grid goes to the grid returned by edit_grid, the one being edited.
    TimetableStore(db_).set_grid_cell(edit_grid(), weekday, hour, cell);
}

void TimetablePage::on_cell_clicked(int weekday, int hour) {
    QPushButton* button = cell_button(weekday, hour);
    // A missing or disabled cell button ignores the click.
    if (!button || !button->isEnabled()) return;
    const auto [is_free, reason] = is_school_free_weekday(weekday);
    if (is_free) {
        show_locked_info(reason);
        return;
    }
    // Checked after the school-free test, so a locked day shows its notice and asks no question.
    if (!may_edit_grid()) return;
    // With no subject selected the cell stays a default record, so the click clears it.
    CellRecord cell;
    if (selected_subject_id) {
        // Subject and class are replaced; the second subject of a split stays.
        cell = TimetableStore(db_).grid_cell(edit_grid(), weekday, hour);
        cell.subject_id = selected_subject_id;
        cell.class_id = selected_class_id;
    }
    set_grid_cell(weekday, hour, cell);
    draw_cell(weekday, hour);
}

void TimetablePage::show_cell_menu(int weekday, int hour, QPushButton* button) {
    if (!button || !button->isEnabled()) return;
    const auto [is_free, reason] = is_school_free_weekday(weekday);
    if (is_free) {
        show_locked_info(reason);
        return;
    }

    const PlanSlot slot{week_.year, week_.week, weekday, hour};
    std::optional<StoredPlan> stored;
    // A failed load leaves stored empty, and the menu then offers no deletion.
    run_silently([&] { stored = load_plan_with_files(db_, slot); });
    // The other letter's grid is not this week's lessons: what belongs to
    // the week (its plans, its changes) waits for the week's own grid.
    const bool own_week = shows_week();
    // Week changes count only when the week's own grid is shown.
    const bool changed = own_week && shown_ && shown_->changed(weekday, hour);

    QMenu menu(this);
    QAction* plan = menu.addAction(QStringLiteral("Stunde planen…"));
    QAction* move_on = menu.addAction(QStringLiteral("Stunde fällt aus – Planung verschieben"));
    QAction* move_back = menu.addAction(QStringLiteral("Planung zurückziehen"));
    menu.addSeparator();
    // Offered only where there is a plan, apart from the entries that keep
    // it, and never without a question: a slip must not cost a plan.
    QAction* unplan = nullptr;
    if (stored) {
        unplan = menu.addAction(QStringLiteral("Planung löschen…"));
        menu.addSeparator();
    }
    QAction* week_change = menu.addAction(QStringLiteral("Nur in dieser Woche ändern…"));
    QAction* undo_change = menu.addAction(QStringLiteral("Änderung dieser Woche zurücknehmen"));
    undo_change->setEnabled(changed);
    menu.addSeparator();
    QAction* clear = menu.addAction(QStringLiteral("Fach aus dieser Stunde löschen"));
    menu.addSeparator();
    QAction* split = menu.addAction(QStringLiteral("Stunde teilen…"));
    QAction* unsplit = menu.addAction(QStringLiteral("Teilung entfernen"));
    CellRecord grid_cell;
    run_silently([&] { grid_cell = TimetableStore(db_).grid_cell(edit_grid(), weekday, hour); });
    // Removing a split needs both a first and a second subject.
    unsplit->setEnabled(grid_cell.subject_id && grid_cell.subject2_id);
    if (!own_week) {
        // Undoing a change is already disabled here, since changed is false off the week's own
        // grid.
        for (QAction* a : {plan, move_on, move_back, week_change}) a->setEnabled(false);
    }

    // The menu opens below the cell's button; closing it without a choice does nothing.
    QAction* chosen = modal::exec_menu(menu, button->mapToGlobal(button->rect().bottomLeft()));
    if (!chosen) return;
    if (chosen == plan) {
        plan_lesson(weekday, hour);  // draws the cell itself
        return;
    }
    if (chosen == move_on || chosen == move_back) {
        // Plans of other weeks move too; the grid shows only this week's marks.
        const bool moved =
            chosen == move_on
                ? run_move_plans_on(this, db_, week_.year, week_.week, weekday, hour)
                : run_move_plans_back(this, db_, week_.year, week_.week, weekday, hour);
        // The whole page reloads, because plans in other weeks moved as well.
        if (moved) reload();
        return;
    }
    if (chosen == unplan) {
        // stored is set whenever this entry exists; the question names the plan's title and its
        // number of attachments.
        if (!confirm_plan_deletion(this, stored->plan.texts.title,
                                   int(stored->attachments.size()))) {
            return;
        }
        delete_plan(weekday, hour);
    } else if (chosen == week_change) {
        change_for_week(weekday, hour);
    } else if (chosen == undo_change) {
        undo_week_change(weekday, hour);
    } else if (chosen == clear) {
        // Clearing and removing a split change the timetable itself, so they pass the same check
        // as a click.
        if (!may_edit_grid()) return;
        set_grid_cell(weekday, hour, CellRecord{});
    } else if (chosen == split) {
        split_cell(weekday, hour);
    } else if (chosen == unsplit) {
        if (!may_edit_grid()) return;
        grid_cell.subject2_id.reset();
        set_grid_cell(weekday, hour, grid_cell);
    }
    // Every remaining entry ends by redrawing the cell from the store.
    draw_cell(weekday, hour);
}

void TimetablePage::plan_lesson(int weekday, int hour) {
    // The lesson of this week, one-week changes included.
    const QString subject_name =
        cell_look(db_, shown_cell(weekday, hour), weekday, hour, std::nullopt).subject_name;

    const PlanSlot slot{week_.year, week_.week, weekday, hour};
    // The cell is redrawn only when edit_plan reports that something was saved.
    if (edit_plan(this, db_, slot, subject_name)) draw_cell(weekday, hour);
}

void TimetablePage::delete_plan(int weekday, int hour) {
    delete_plan_with_files(db_, PlanSlot{week_.year, week_.week, weekday, hour});
}

void TimetablePage::split_cell(int weekday, int hour) {
    if (!may_edit_grid()) return;
    const TimetableGrid grid = edit_grid();
    CellRecord cell;
    run_silently([&] { cell = TimetableStore(db_).grid_cell(grid, weekday, hour); });

    SplitTimetableDialog dialog(this, db_, weekday, hour, cell.subject_id, cell.subject2_id);
    dialog.set_save_handler([&](const SplitResult& result) {
        TimetableStore store(db_);
        if (result.remove) {
            // Removing the split keeps subject and class and drops the second subject; a free cell
            // is left untouched.
            if (cell.subject_id) store.set_grid_cell(grid, weekday, hour, {cell.subject_id, cell.class_id, std::nullopt});
            return true;
        }
        if (!result.subject1_id) {
            modal::information(&dialog, QStringLiteral("Hinweis"),
                               QStringLiteral("Bitte wähle mindestens ein Fach für „Fach 1“."));
            // Reports false after the hint, so nothing is stored.
            return false;
        }
        // The cell's own class wins; a cell without one takes the class selected in the page.
        const std::optional<qint64> class_id = cell.class_id ? cell.class_id : selected_class_id;
        // A class that is gone must not cost the teacher her subjects.
        if (!run_silently([&] {
                store.set_grid_cell(grid, weekday, hour,
                                    {result.subject1_id, class_id, result.subject2_id});
            })) {
            store.set_grid_cell(grid, weekday, hour,
                                {result.subject1_id, std::nullopt, result.subject2_id});
        }
        return true;
    });
    modal::exec_dialog(dialog);
}

void TimetablePage::change_for_week(int weekday, int hour) {
    if (!shown_ || !shows_week()) return;
    // regular() has a value only when this week differs from the timetable; regular is then the
    // timetable's lesson, else the current one.
    const CellRecord now = shown_->cell(weekday, hour);
    const std::optional<CellRecord> changed = shown_->regular(weekday, hour);
    const CellRecord regular = changed.value_or(now);
    // A change that leaves the hour free cancels the lesson. For example, the timetable has a
    // subject but this week is free: cancelled is true and the dialog starts from the regular
    // lesson.
    const bool cancelled = changed && !now.subject_id;
    const QString regular_line =
        regular.subject_id ? cell_look(db_, regular, weekday, hour, std::nullopt).subject_line
                           : QStringLiteral("frei");
    // weekday is an offset from Monday, so 0 gives Monday's date.
    const QDate day = iso_week_monday(week_.year, week_.week).addDays(weekday);
    const QString about = QStringLiteral("%1, %2 (KW %3), %4. Stunde\nIm Stundenplan: %5")
                              .arg(WEEKDAYS.at(weekday), day.toString(QStringLiteral("dd.MM.yyyy")))
                              .arg(week_.week)
                              .arg(hour)
                              .arg(regular_line);

    WeekChangeDialog dialog(this, db_, about, cancelled ? regular : now, cancelled);
    // The handler uses the week the dialog was opened for.
    const IsoWeek week = week_;
    dialog.set_save_handler([&](const CellRecord& cell) {
        // The timetable's own lesson is no change.
        if (same_cell(cell, regular)) {
            TimetableStore(db_).remove_week_change(week, weekday, hour);
        } else {
            TimetableStore(db_).set_week_change(week, weekday, hour, cell);
        }
        return true;
    });
    modal::exec_dialog(dialog);
}

void TimetablePage::undo_week_change(int weekday, int hour) {
    TimetableStore(db_).remove_week_change(week_, weekday, hour);
}

// ---------------------------------------------------------------- toolbar

void TimetablePage::open_school_free_dialog() {
    // The dialog reads each weekday's state through the first callback and stores changes through
    // the second, which reports false when storing fails.
    SchoolFreeDialog dialog(
        window(), [this](int weekday) { return is_school_free_weekday(weekday); },
        [this](int weekday, bool is_free, const QString& reason) {
            try {
                TimetableStore(db_).set_school_free(iso_date_for_weekday(weekday), is_free, reason);
            } catch (const std::exception&) {
                show_non_modal_info(QStringLiteral("Schulfrei"),
                                    QStringLiteral("Konnte Schulfrei nicht speichern."));
                return false;
            }
            // Runs inside the dialog's event loop: nothing may escape from here.
            run_guarded(this, [&] {
                update_weekday_headers();
                draw_all_cells();
            });
            return true;
        });
    modal::exec_dialog(dialog);
}

void TimetablePage::open_day_view() {
    // Opens the day view for the week shown, with no day chosen.
    DayViewDialog dialog(db_, std::nullopt, this, week_);
    modal::exec_dialog(dialog);
}

// The global qualifier calls the free print function rather than this member of the same name.
void TimetablePage::print_week() { ::print_week(this, db_, week_); }

void TimetablePage::show_export_notice() {
    modal::information(this, QStringLiteral("Hinweis"),
                       QStringLiteral("Export ist in dieser Version noch nicht verfügbar."));
}

void TimetablePage::show_import_notice() {
    modal::information(this, QStringLiteral("Hinweis"),
                       QStringLiteral("Import ist in dieser Version noch nicht verfügbar."));
}
