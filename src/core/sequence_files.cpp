#include "core/sequence_files.h"
#include "store_sequences.h"

#include "core/paths.h"
#include "core/plan_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString free_sequence_attachment_name(const QString& dir, const QString& file_name) {
    const QDir folder(dir);
    if (!QFileInfo::exists(folder.filePath(file_name))) return file_name;
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const bool has_ext = dot > 0;
    const QString stem = has_ext ? file_name.left(dot) : file_name;
    const QString ext = has_ext ? file_name.mid(dot) : QString();
    for (qint64 counter = 1;; ++counter) {
        const QString name = QStringLiteral("%1_%2%3").arg(stem).arg(counter).arg(ext);
        if (!QFileInfo::exists(folder.filePath(name))) return name;
    }
}

QString stored_file_name(const QString& stored_path) {
    const QStringList parts =
        stored_path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

namespace {

// The file in this data folder's attachments folder that a relative path
// names, when it is there.
QString local_file(const QString& relative) {
    try {
        const QString path = attachment_file_path(relative);
        return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
    } catch (const std::exception&) {
        return {};  // no attachments folder (a file in its way)
    }
}

}  // namespace

QString sequence_attachment_file(const QString& stored_path, const QString& filename) {
    if (stored_path.isEmpty()) return {};
    // A path written on Windows counts as absolute as well, wherever it is read.
    static const QRegularExpression windows_absolute(QStringLiteral(R"(^([A-Za-z]:)?[\\/])"));
    if (!QDir::isAbsolutePath(stored_path) && !windows_absolute.match(stored_path).hasMatch()) {
        try {
            return attachment_file_path(stored_path);
        } catch (const std::exception&) {
            return {};
        }
    }
    // An absolute path names the attachments folder of the data folder it
    // was written in. The copy in this data folder comes first: after a
    // restore into a second data folder on the same computer, the path still
    // leads to the first one's file. First by the path below the last
    // "attachments" folder, then by the bare file name.
    const QString normal = QDir::fromNativeSeparators(stored_path);
    const qsizetype below = normal.lastIndexOf(QLatin1String("/attachments/"));
    if (below >= 0) {
        const QString found = local_file(normal.mid(below + 13));
        if (!found.isEmpty()) return found;
    }
    QString name = stored_file_name(filename);
    if (name.isEmpty()) name = stored_file_name(stored_path);
    if (!name.isEmpty() && !name.contains(QLatin1Char(':'))) {
        const QString found = local_file(name);
        if (!found.isEmpty()) return found;
    }
    return stored_path;
}

QString sequence_attachment_file(const SequenceAttachmentRecord& row) {
    return sequence_attachment_file(row.stored_path, row.filename.value_or(QString()));
}

qint64 next_sequence_position(Database& db, qint64 sequence_id) {
    qint64 highest = 0;
    bool any = false;
    for (const EntryRecord& e : SequenceStore(db).list_sequence_entries(sequence_id)) {
        highest = any ? std::max(highest, e.position) : e.position;
        any = true;
    }
    return any ? highest + 1 : 1;
}

SequenceEntrySaveResult save_sequence_entry(Database& db, qint64 entry_id, const LessonTexts& texts,
                                            const std::vector<ChosenFile>& add_files,
                                            const QStringList& remove_paths) {
    SequenceEntrySaveResult result;
    struct Copied {
        QString target;
        QString stored;  // relative to the attachments folder
        QString original_name;
    };
    std::vector<Copied> copied;
    if (!add_files.empty()) {
        const QString dir = ensure_dir(attachments_dir());
        for (const auto& [source, name] : add_files) {
            const QString original = name.isEmpty() ? QFileInfo(source).fileName() : name;
            const QString base = stored_file_name(original);
            bool ok = QFileInfo(source).isFile() && !base.isEmpty() &&
                      base != QLatin1String(".") && base != QLatin1String("..");
            if (ok) {
                const QString stored = free_sequence_attachment_name(dir, base);
                const QString target = QFileInfo(QDir(dir).filePath(stored)).absoluteFilePath();
                ok = copy_file_keeping_times(source, target);
                if (ok) copied.push_back({target, stored, original});
            }
            if (!ok) result.failed_files << (original.isEmpty() ? source : original);
        }
    }

    try {
        SqlTransaction tx = db.transaction();
        SequenceStore(db).update_sequence_entry(entry_id, texts);
        for (const Copied& file : copied) {
            SequenceStore(db).add_sequence_attachment(entry_id, file.stored, file.original_name);
        }
        tx.commit();
    } catch (...) {
        for (const Copied& file : copied) QFile::remove(file.target);
        throw;
    }

    for (const QString& path : remove_paths) {
        try {
            for (const SequenceAttachmentRecord& row :
                 SequenceStore(db).list_sequence_attachments(entry_id)) {
                if (row.stored_path == path) SequenceStore(db).delete_sequence_attachment(row.id);
            }
        } catch (const std::exception&) {
            // One path that cannot be removed does not keep the others.
        }
    }
    return result;
}

qint64 duplicate_sequence_entry(Database& db, qint64 sequence_id, qint64 entry_id) {
    const EntryRecord source =
        SequenceStore(db).get_sequence_entry(entry_id).value_or(EntryRecord{});
    const qint64 copy = SequenceStore(db).create_sequence_entry(
        sequence_id, next_sequence_position(db, sequence_id), source.texts);
    try {
        for (const SequenceAttachmentRecord& row :
             SequenceStore(db).list_sequence_attachments(entry_id)) {
            if (row.stored_path.isEmpty()) continue;
            QString name = stored_file_name(row.stored_path);
            if (name.isEmpty()) name = QStringLiteral("Datei");
            SequenceStore(db).add_sequence_attachment(copy, row.stored_path, name);
        }
    } catch (const std::exception&) {
        // The copy keeps the rows added so far; its texts are what matters.
    }
    return copy;
}
