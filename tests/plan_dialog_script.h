#pragma once

// Plays the teacher at the lesson plan dialog for page tests: notes what the
// dialog opened with, types, picks and removes files, and presses a button.

#include "ui/dialogs/lesson_plan_dialog.h"
#include "scripted_modals.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <vector>

struct PlanAnswer {
    QString action = QStringLiteral("save");  // "save", "delete" or "cancel"
    std::optional<LessonTexts> typed;         // replaces all four fields when given
    QStringList add;                           // files picked with "+ Hinzufügen …"
    std::vector<qint64> remove;                // stored attachment ids to remove
    std::function<void()> before_button;       // e.g. a picked file vanishes
};

struct PlanSeen {
    int runs = 0;
    QString window_title;
    QString head;
    LessonTexts shown;
    std::vector<qint64> file_ids;  // stored files listed
    bool delete_enabled = false;
    // After the button: whether the dialog stayed open and what it still held.
    bool stayed_open = false;
    LessonTexts held;
    QStringList pending;
};

inline std::function<int(QDialog&)> answer_plan(PlanAnswer answer, PlanSeen* seen = nullptr) {
    return [answer, seen](QDialog& dialog) {
        auto& d = static_cast<LessonPlanDialog&>(dialog);
        auto* files = d.findChild<QListWidget*>(QStringLiteral("plan_files"));
        if (seen) {
            ++seen->runs;
            seen->window_title = d.windowTitle();
            seen->head = d.findChild<QLabel*>(QStringLiteral("plan_head"))->text();
            seen->shown = d.texts();
            seen->shown.notes = d.findChild<QPlainTextEdit*>(QStringLiteral("plan_notes"))->toPlainText();
            seen->file_ids.clear();
            for (int i = 0; i < files->count(); ++i) {
                if (files->item(i)->data(Qt::UserRole).toString() == QLatin1String("existing")) {
                    seen->file_ids.push_back(files->item(i)->data(Qt::UserRole + 1).toLongLong());
                }
            }
            seen->delete_enabled = d.findChild<QPushButton*>(QStringLiteral("plan_delete"))->isEnabled();
        }
        if (answer.typed) {
            d.findChild<QLineEdit*>(QStringLiteral("plan_title"))->setText(answer.typed->title);
            d.findChild<QPlainTextEdit*>(QStringLiteral("plan_notes"))->setPlainText(answer.typed->notes);
            d.findChild<QLineEdit*>(QStringLiteral("plan_material"))
                ->setText(answer.typed->material);
            d.findChild<QLineEdit*>(QStringLiteral("plan_homework"))->setText(answer.typed->homework);
        }
        for (qint64 id : answer.remove) {
            for (int i = 0; i < files->count(); ++i) {
                if (files->item(i)->data(Qt::UserRole + 1).toLongLong() == id) {
                    files->setCurrentRow(i);
                    d.findChild<QPushButton*>(QStringLiteral("plan_remove_file"))->click();
                    break;
                }
            }
        }
        if (!answer.add.isEmpty()) {
            modal::ScriptedModals picker;
            picker.answer_files(answer.add);
            d.findChild<QPushButton*>(QStringLiteral("plan_add_file"))->click();
        }
        if (answer.before_button) answer.before_button();
        // The dialog's own questions: deleting is meant, cancelling drops the input.
        auto* modals = dynamic_cast<modal::ScriptedModals*>(&modal::backend());
        if (answer.action == QLatin1String("save")) {
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        } else if (answer.action == QLatin1String("delete")) {
            if (modals) modals->answer(QMessageBox::Yes);
            d.findChild<QPushButton*>(QStringLiteral("plan_delete"))->click();
        } else {
            if (modals && d.edited()) modals->answer(QMessageBox::Discard);
            d.reject();
        }
        if (seen) {
            seen->stayed_open = d.result() != QDialog::Accepted && answer.action != QLatin1String("cancel");
            seen->held = d.texts();
            seen->pending = d.file_changes().add_paths;
        }
        return d.result();
    };
}
