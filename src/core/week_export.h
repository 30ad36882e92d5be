#pragma once

#include "core/db.h"

#include <QString>

// A name that is safe as one file or folder name: trimmed, NFKC, without
// / \ : * ? " < > |, white space folded to single blanks, at most 120
// characters, never empty.
QString safe_name(const QString& text);
// The path itself when nothing exists there, else the first free path with
// "_2", "_3", … appended to its name.
QString ensure_unique_dir(const QString& path);
// Like ensure_unique_dir, but the number goes between stem and suffix
// ("blatt.pdf" gives "blatt_2.pdf").
QString ensure_unique_file(const QString& path);

struct WeekExportResult {
    QString week_dir;
    int copied = 0;
    int skipped = 0;
};

// Copies every file attached to the class's plans of the calendar week into
// a new folder tree below target_root (KW_ww_yyyy / weekday / subject / file)
// with the index file EXPORT_INDEX.txt. Reads the store and the attachments
// folder only. Failing to create a folder or to read the store throws.
WeekExportResult export_week_attachments(Database& db, int year, int week, qint64 class_id,
                                         const QString& target_root);
