#pragma once

#include "core/lesson_texts.h"
#include "core/store_sequences.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// A file the teacher chose for an entry: (source path, its file name).
using ChosenFile = std::pair<QString, QString>;

// The name under which a file is stored in dir: its own name while free,
// else its stem, "_", a counter from 1 and its extension (the part from the
// last dot; a name whose only dot comes first has none). So archiv.tar.gz
// becomes archiv.tar_1.gz when archiv.tar.gz is taken.
QString free_sequence_attachment_name(const QString& dir, const QString& file_name);

// The last component of a stored path, whichever separator it was written with.
QString stored_file_name(const QString& stored_path);

// The file behind a sequence attachment row. A relative stored path lies in
// the attachments folder of this data folder. An absolute one (written by
// earlier versions) is looked up in this attachments folder first, by its
// path below "attachments/" and then by its file name (`filename`, else the
// path's last component); the absolute path itself is the last resort. Empty
// when the row names no file.
QString sequence_attachment_file(const QString& stored_path, const QString& filename = QString());
QString sequence_attachment_file(const SequenceAttachmentRecord& row);

// Highest position of the sequence plus 1, or 1 for an empty sequence.
qint64 next_sequence_position(Database& db, qint64 sequence_id);

struct SequenceEntrySaveResult {
    // Names of chosen files that could not be stored.
    QStringList failed_files;
};

// Stores an entry's texts and file changes: each chosen file is copied into
// the attachments folder under a free name (keeping its modification time)
// and recorded with that name, relative to the attachments folder (so that
// the row holds in any data folder the data is restored into); the rows whose stored path is among
// remove_paths are deleted, the stored copies stay (another entry may share
// them). The texts and the new rows are one transaction: when it fails, the
// fresh copies are removed again and the error is thrown. A file that
// cannot be copied is named in failed_files; a failing removal is skipped.
SequenceEntrySaveResult save_sequence_entry(Database& db, qint64 entry_id, const LessonTexts& texts,
                                            const std::vector<ChosenFile>& add_files,
                                            const QStringList& remove_paths);

// Copies an entry to the end of its sequence with the same texts and rows
// pointing at the same stored files (no file is copied). Returns the copy's id.
qint64 duplicate_sequence_entry(Database& db, qint64 sequence_id, qint64 entry_id);
