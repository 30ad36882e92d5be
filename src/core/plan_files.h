#pragma once

#include "core/lesson_texts.h"
#include "core/store_plans.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What the lesson plan dialog asks to change in a plan's files.
struct PlanFileChanges {
    std::vector<qint64> remove_ids;  // attachment ids, ascending
    QStringList add_paths;           // absolute source paths, in the order chosen
};

struct PlanSaveResult {
    qint64 plan_rowid = 0;
    // Display names of chosen files that could not be stored.
    QStringList failed_files;
};

// Suffix of a file name from its last dot ("blatt.teil.pdf" gives ".pdf"),
// or empty when that dot is the first or last character or there is none.
QString attachment_suffix(const QString& file_name);
// 32 lowercase hex digits of a random UUID plus the source's suffix.
QString new_attachment_name(const QString& source_path);

// The absolute path of a stored attachment, or empty when stored_path would
// lead outside the attachments folder (an absolute path, "..", a link).
QString attachment_file_path(const QString& stored_path);
// Deletes an attachment's file, but only ever a file inside the attachments
// folder. Returns true when a file was removed.
bool delete_attachment_file(const QString& stored_path);

// Stores the plan texts of the slot (the row keeps its rowid) with the class
// of the slot's cell, else the class passed (see upsert_lesson_plan_for_week),
// then applies the file changes: removals first (row and file), then copies
// under new names with their rows. A failing
// save of the texts throws; a failing file is listed in failed_files.
PlanSaveResult save_plan_with_files(Database& db, const PlanSlot& slot, const LessonTexts& texts,
                                    std::optional<qint64> class_id, const PlanFileChanges& changes);

// Deletes the slot's plan with its attachment rows and their files. A
// missing file does not stop the others.
void delete_plan_with_files(Database& db, const PlanSlot& slot);

// A stored plan with its identity and its attachment rows: what the plan
// editor opens and what deleting a plan asks about.
struct StoredPlan {
    qint64 rowid = 0;
    PlanRecord plan = {};
    std::vector<PlanAttachmentRecord> attachments = {};
};
// The slot's plan as stored, whatever class it carries. A file list that
// can't be read stays empty: the plan itself still shows.
std::optional<StoredPlan> load_plan_with_files(Database& db, const PlanSlot& slot);

// Copies a file keeping its modification time and permission bits where the
// file system keeps them. Refuses to overwrite; a partial copy is removed.
// Returns false when the file could not be read or written.
bool copy_file_keeping_times(const QString& source, const QString& target);
// Tests play a file system that refuses permission bits and times (FAT,
// exFAT): while set, every attempt to keep them fails.
void refuse_file_metadata_for_tests(bool refuse);
