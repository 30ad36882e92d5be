/*
 * Reads and writes teaching sequences, their ordered entries and the files attached to entries,
 * each call running its own statements on the shared connection. Entries are ordered by a
 * per-sequence position, and moving one swaps positions with its nearest neighbour through a free
 * parking position. Deleting a sequence or an entry first removes the rows that point at it, all
 * in one transaction. Absent texts are written as empty strings, never NULL.
 */
#include "store_sequences.h"
#include "db_rows.h"
#include <QFileInfo>

using namespace db_rows;

// ---------------------------------------------------------------- sequences

std::vector<SequenceRecord> SequenceStore::list_sequences(std::optional<qint64> subject_id) {
    std::vector<SequenceRecord> out;
    // Two statements because the subject filter is optional; the placeholder is bound at index 1
    // only when a subject is given.
    auto st = subject_id
                  ? con_.prepare("SELECT id, subject_id, title, description FROM sequences "
                                 "WHERE subject_id = ? ORDER BY title COLLATE NOCASE")
                  : con_.prepare("SELECT id, subject_id, title, description FROM sequences "
                                 "ORDER BY title COLLATE NOCASE");
    if (subject_id) st.bind(1, *subject_id);
    while (st.step()) out.push_back({st.int64(0), st.int64(1), st.text(2), st.text(3)});
    return out;
}

std::optional<SequenceRecord> SequenceStore::get_sequence(qint64 sequence_id) {
    auto st = con_.prepare("SELECT id, subject_id, title, description FROM sequences WHERE id = ?");
    st.bind_all(sequence_id);
    // An unknown id gives nullopt rather than an empty record.
    if (!st.step()) return std::nullopt;
    return SequenceRecord{st.int64(0), st.int64(1), st.text(2), st.text(3)};
}

qint64 SequenceStore::create_sequence(qint64 subject_id, const QString& title,
                                      const QString& description) {
    // Only the title is trimmed; a null description becomes "" while an empty or whitespace one is
    // kept as it is.
    con_.prepare("INSERT INTO sequences (subject_id, title, description) VALUES (?, ?, ?)")
        .bind_all(subject_id, title.trimmed(), description.isNull() ? QStringLiteral("") : description)
        .exec();
    return con_.last_insert_rowid();
}

void SequenceStore::update_sequence(qint64 sequence_id, qint64 subject_id, const QString& title,
                                    const QString& description) {
    // Every field is overwritten, subject included; an id with no row changes nothing and reports
    // nothing.
    con_.prepare("UPDATE sequences SET subject_id = ?, title = ?, description = ? WHERE id = ?")
        .bind_all(subject_id, title.trimmed(),
                  description.isNull() ? QStringLiteral("") : description, sequence_id)
        .exec();
}

void SequenceStore::delete_sequence(qint64 sequence_id) {
    // Attachments go first because they are found through the sequence's entries, which must still
    // exist for the subquery; then the entries, then the sequence, so the transaction leaves no
    // row pointing at a removed one.
    SqlTransaction tx(con_);
    con_.prepare(
            "DELETE FROM sequence_attachments WHERE entry_id IN "
            "(SELECT id FROM sequence_entries WHERE sequence_id = ?)")
        .bind_all(sequence_id)
        .exec();
    con_.prepare("DELETE FROM sequence_entries WHERE sequence_id = ?").bind_all(sequence_id).exec();
    con_.prepare("DELETE FROM sequences WHERE id = ?").bind_all(sequence_id).exec();
    tx.commit();
}

// ---------------------------------------------------------------- sequence entries

std::vector<EntryRecord> SequenceStore::list_sequence_entries(qint64 sequence_id) {
    std::vector<EntryRecord> out;
    auto st = con_.prepare(
        "SELECT id, sequence_id, position, title, notes, material, homework FROM sequence_entries "
        "WHERE sequence_id = ? ORDER BY position ASC");
    st.bind_all(sequence_id);
    while (st.step()) out.push_back(read_entry(st));
    return out;
}

std::optional<EntryRecord> SequenceStore::get_sequence_entry(qint64 entry_id) {
    auto st = con_.prepare(
        "SELECT id, sequence_id, position, title, notes, material, homework FROM sequence_entries "
        "WHERE id = ?");
    st.bind_all(entry_id);
    if (!st.step()) return std::nullopt;
    return read_entry(st);  // NULL texts read as ""
}

// The position comes from the caller as it stands; nothing here checks it against the sequence's
// other entries.
qint64 SequenceStore::create_sequence_entry(qint64 sequence_id, qint64 position,
                                            const LessonTexts& t) {
    // An absent (null) text is stored as "", never as NULL.
    auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    con_.prepare(
            "INSERT INTO sequence_entries (sequence_id, position, title, notes, material, homework) "
            "VALUES (?, ?, ?, ?, ?, ?)")
        .bind_all(sequence_id, position, text(t.title), text(t.notes), text(t.material),
                  text(t.homework))
        .exec();
    return con_.last_insert_rowid();
}

void SequenceStore::update_sequence_entry(qint64 entry_id, const LessonTexts& t) {
    auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    con_.prepare(
            "UPDATE sequence_entries SET title = ?, notes = ?, material = ?, homework = ? "
            "WHERE id = ?")
        .bind_all(text(t.title), text(t.notes), text(t.material), text(t.homework), entry_id)
        .exec();
}

void SequenceStore::delete_sequence_entry(qint64 entry_id) {
    SqlTransaction tx(con_);
    // Attachments before their entry, in one transaction, so no attachment is left pointing at a
    // removed entry.
    con_.prepare("DELETE FROM sequence_attachments WHERE entry_id = ?").bind_all(entry_id).exec();
    con_.prepare("DELETE FROM sequence_entries WHERE id = ?").bind_all(entry_id).exec();
    tx.commit();
}

void SequenceStore::move_sequence_entry(qint64 entry_id, const QString& direction) {
    SqlTransaction tx(con_);
    qint64 sequence_id = 0;
    qint64 position = 0;
    {
        auto st = con_.prepare("SELECT sequence_id, position FROM sequence_entries WHERE id = ?");
        st.bind_all(entry_id);
        // An unknown entry returns before any write, so nothing changes.
        if (!st.step()) return;
        sequence_id = st.int64(0);
        position = st.int64(1);
    }
    // Any direction other than "up" moves the entry down.
    const bool up = direction == QLatin1String("up");
    qint64 neighbour_id = 0;
    qint64 neighbour_pos = 0;
    {
        // The neighbour is the nearest position in that direction, not position ± 1, so gaps in
        // the numbering are passed over. No neighbour (the entry is already first or last) returns
        // without a write.
        auto st = up ? con_.prepare(
                           "SELECT id, position FROM sequence_entries WHERE sequence_id = ? AND "
                           "position < ? ORDER BY position DESC LIMIT 1")
                     : con_.prepare(
                           "SELECT id, position FROM sequence_entries WHERE sequence_id = ? AND "
                           "position > ? ORDER BY position ASC LIMIT 1");
        st.bind_all(sequence_id, position);
        if (!st.step()) return;
        neighbour_id = st.int64(0);
        neighbour_pos = st.int64(1);
    }
    // The entry waits on a free position while the neighbour takes its
    // place, so no two entries ever share one (UNIQUE). Ten million is free
    // in any sequence built by appending; should it be taken, one past the
    // largest position is.
    qint64 parking = 10000000;
    {
        auto st = con_.prepare(
            "SELECT 1 FROM sequence_entries WHERE sequence_id = ? AND position = ?");
        st.bind_all(sequence_id, parking);
        // With positions 1, 2 and 3 the parking position stays at ten million; with positions 1
        // and 10000000 it becomes 10000001.
        if (st.step()) {
            auto mx = con_.prepare(
                "SELECT MAX(position) + 1 FROM sequence_entries WHERE sequence_id = ?");
            mx.bind_all(sequence_id);
            mx.step();
            parking = mx.int64(0);
        }
    }
    auto set_pos = [&](qint64 id, qint64 pos) {
        con_.prepare("UPDATE sequence_entries SET position = ? WHERE id = ?").bind_all(pos, id).exec();
    };
    // The order matters: with the entry at 3 moving up past a neighbour at 1, the entry parks at
    // 10000000, the neighbour takes 3, then the entry takes 1. Setting the neighbour first would
    // put two entries on position 3.
    set_pos(entry_id, parking);
    set_pos(neighbour_id, position);
    set_pos(entry_id, neighbour_pos);
    tx.commit();
}

// ---------------------------------------------------------------- sequence attachments

void SequenceStore::add_sequence_attachment(qint64 entry_id, const QString& stored_path,
                                            const QString& original_name) {
    // Only the last path component is kept, so "a/b/x.pdf" is stored with the filename "x.pdf".
    const QString filename = QFileInfo(stored_path).fileName();
    con_.prepare(
            "INSERT INTO sequence_attachments (entry_id, stored_path, original_name, filename) "
            "VALUES (?, ?, ?, ?)")
        .bind_all(entry_id, stored_path, original_name, filename)
        .exec();
}

std::vector<SequenceAttachmentRecord> SequenceStore::list_sequence_attachments(qint64 entry_id) {
    std::vector<SequenceAttachmentRecord> out;
    // Rows with the same added_at keep a fixed order by id. The last three columns may be NULL and
    // are read as optional.
    auto st = con_.prepare(
        "SELECT id, entry_id, stored_path, original_name, added_at, filename "
        "FROM sequence_attachments WHERE entry_id = ? ORDER BY added_at ASC, id ASC");
    st.bind_all(entry_id);
    while (st.step()) {
        out.push_back({st.int64(0), st.int64(1), st.text(2), st.opt_text(3), st.opt_text(4),
                       st.opt_text(5)});
    }
    return out;
}

void SequenceStore::delete_sequence_attachment(qint64 attachment_id) {
    // Removes only the database row; the stored file at its path is not touched here.
    con_.prepare("DELETE FROM sequence_attachments WHERE id = ?").bind_all(attachment_id).exec();
}
