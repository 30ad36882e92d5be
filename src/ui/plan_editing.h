#pragma once

#include "core/plan_files.h"

#include <QString>
#include <QStringList>
#include <optional>

class Database;
class QWidget;

// The one flow of editing a slot's plan, shared by every page: loads the
// slot's plan with its files, runs the lesson plan dialog, stores the plan
// (with `class_id` when given) or deletes it while the dialog is open, then
// names the files that could not be stored. Returns true when the stored
// plan changed. A plan that can't be read throws before the dialog opens:
// an empty dialog would overwrite it unseen.
bool edit_plan(QWidget* parent, Database& db, const PlanSlot& slot, const QString& subject_name,
               std::optional<qint64> class_id = std::nullopt);

// Asks before a plan and its files are deleted, naming both; No is the
// default. True when the teacher said Yes.
bool confirm_plan_deletion(QWidget* parent, const QString& plan_title, int files);

// After a plan was saved: names the chosen files that could not be stored,
// so no file goes missing without a word. Does nothing when all were stored.
void warn_unstored_files(QWidget* parent, const QStringList& failed_files);
