/*
 * Declares teaching sequences, their ordered entries and the files attached to entries, along with
 * SequenceStore, which reads and writes them. Each sequence names a subject, each entry names its
 * sequence and carries lesson texts, and each attachment names its entry. SequenceStore keeps a
 * reference to the connection of the Database it was built from, so that Database must outlive the
 * store.
 */
#pragma once

// Teaching sequences, their entries and the entries' files.

#include "db.h"
#include "lesson_texts.h"

#include <QString>
#include <optional>
#include <vector>

struct SequenceRecord {
    qint64 id = 0;
    qint64 subject_id = 0;
    QString title;
    QString description;
};

struct EntryRecord {
    qint64 id = 0;
    qint64 sequence_id = 0;
    // The entry's place within its sequence, as given to create_sequence_entry.
    qint64 position = 0;
    LessonTexts texts = {};
};

struct SequenceAttachmentRecord {
    qint64 id = 0;
    qint64 entry_id = 0;
    QString stored_path;
    // Unlike plan attachments, the name and date may be absent, so readers must handle rows
    // without them.
    std::optional<QString> original_name;
    std::optional<QString> added_at;
    // The stored file's name; absent in rows of the earliest layout.
    std::optional<QString> filename = {};
};

class SequenceStore {
public:
    explicit SequenceStore(Database& db) : con_(db.con_) {}

    std::vector<SequenceRecord> list_sequences(std::optional<qint64> subject_id = std::nullopt);
    std::optional<SequenceRecord> get_sequence(qint64 sequence_id);
    qint64 create_sequence(qint64 subject_id, const QString& title,
                           const QString& description = QString());
    void update_sequence(qint64 sequence_id, qint64 subject_id, const QString& title,
                         const QString& description = QString());
    void delete_sequence(qint64 sequence_id);

    std::vector<EntryRecord> list_sequence_entries(qint64 sequence_id);
    std::optional<EntryRecord> get_sequence_entry(qint64 entry_id);
    qint64 create_sequence_entry(qint64 sequence_id, qint64 position,
                                 const LessonTexts& texts = {});
    void update_sequence_entry(qint64 entry_id, const LessonTexts& texts = {});
    void delete_sequence_entry(qint64 entry_id);
    // "up" swaps with the entry above; any other direction with the one below.
    void move_sequence_entry(qint64 entry_id, const QString& direction);

    // Returns no id, unlike PlanStore::add_attachment; a new row's id is only found through
    // list_sequence_attachments.
    void add_sequence_attachment(qint64 entry_id, const QString& stored_path,
                                 const QString& original_name);
    std::vector<SequenceAttachmentRecord> list_sequence_attachments(qint64 entry_id);
    void delete_sequence_attachment(qint64 attachment_id);

private:
    SqlConnection& con_;
};
