// Restoring a backup archive into the data folder, and putting the folder
// back in order after a restore that a crash interrupted.
#include "backup.h"

#include "archive_check.h"
#include "backup_files.h"
#include "db.h"
#include "paths.h"
#include "zip_archive.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace backup_files;

namespace {

// What the marker file records: where the swap stands and which items of the
// data folder it moves. Written whole under another name and renamed, so it
// is either absent or complete.
struct SwapRecord {
    bool committed = false;
    QStringList managed;    // every item the swap may touch
    QStringList originals;  // those of them that existed before
};

QString marker_text(const SwapRecord& r) {
    QString t = QStringLiteral("kalvora-restore 1\nstate=%1\n")
                    .arg(r.committed ? QStringLiteral("committed") : QStringLiteral("swapping"));
    for (const QString& m : r.managed) t += QStringLiteral("managed=") + m + QLatin1Char('\n');
    for (const QString& o : r.originals) t += QStringLiteral("original=") + o + QLatin1Char('\n');
    return t;
}

void write_marker(const QString& root, const SwapRecord& r) {
    const QString path = join(root, kMarker);
    const QString tmp = join(root, kMarkerTmp);
    QFile f(tmp);
    const QByteArray data = marker_text(r).toUtf8();
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() &&
              f.flush() && ::fsync(f.handle()) == 0;
    const QString why = f.errorString();
    f.close();
    if (!ok) {
        QFile::remove(tmp);
        throw BackupError(QStringLiteral("Im Datenordner kann nicht geschrieben werden."), why);
    }
    move_path(tmp, path);
    sync_path(root);
}

std::optional<SwapRecord> read_marker(const QString& root) {
    QFile f(join(root, kMarker));
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        throw BackupError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(f.fileName()),
                          f.errorString());
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines[0] != QLatin1String("kalvora-restore 1")) {
        throw BackupError(QStringLiteral("Die Datei „%1“ ist unlesbar.").arg(f.fileName()));
    }
    SwapRecord r;
    for (const QString& l : lines) {
        if (l == QLatin1String("state=committed")) r.committed = true;
        // Only plain names inside the data folder are ever acted upon.
        const auto take = [&](const QString& key, QStringList& into) {
            if (!l.startsWith(key)) return;
            const QString name = l.mid(key.size());
            if (!name.isEmpty() && clean_entry_path(name) == name && !name.contains(QLatin1Char('/'))) {
                into << name;
            }
        };
        take(QStringLiteral("managed="), r.managed);
        take(QStringLiteral("original="), r.originals);
    }
    return r;
}

// Brings every managed item back to its state before the swap. Safe to run
// again after it was interrupted: each item is either still aside (then
// whatever stands in its place is new and goes) or back in place.
void roll_back(const QString& root, const SwapRecord& r) {
    const QString aside_dir = join(root, kAside);
    for (const QString& item : r.managed) {
        const QString here = join(root, item);
        const QString aside = join(aside_dir, item);
        if (exists_nofollow(aside)) {
            if (!remove_path(here)) {
                throw BackupError(QStringLiteral("„%1“ kann nicht entfernt werden.").arg(here));
            }
            move_path(aside, here);
        } else if (!r.originals.contains(item) && exists_nofollow(here)) {
            // Came with the restore (a new file, or the journal of the new
            // database, which must never meet the old one).
            if (!remove_path(here)) {
                throw BackupError(QStringLiteral("„%1“ kann nicht entfernt werden.").arg(here));
            }
        }
    }
    sync_path(root);
}

void finish(const QString& root) {
    remove_path(join(root, kAside));
    remove_path(join(root, kStaging));
    sync_path(root);
    QFile::remove(join(root, kMarker));
    QFile::remove(join(root, kMarkerTmp));
    sync_path(root);
}

template <class F>
void run_quietly(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

QString size_text(std::int64_t bytes) {
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / 1e6, 'f', 1));
}

// Room kept free beyond what a restore unpacks: the store's journal and the
// migrations of the restored file need some, and a disk filled to the last
// byte fails everything else the teacher does.
constexpr std::int64_t kFreeReserve = 16 * 1024 * 1024;

// The tables every file of the store has had since its earliest layout, with
// the columns that rows are found by; and the tables added later, with
// theirs, checked where present. A file that lacks one of these is not
// Kalvora's, or the store would misread it.
struct TableShape {
    const char* table;
    std::vector<const char*> columns;
    bool required;
};
const std::vector<TableShape>& store_tables() {
    static const std::vector<TableShape> shapes{
        {"classes", {"id", "name"}, true},
        {"subjects", {"id", "name", "bg", "border", "text"}, true},
        {"timetable", {"weekday", "hour", "subject_id"}, true},
        {"lesson_plans", {"week_start", "weekday", "hour", "title", "notes", "material", "homework"}, true},
        {"timetable_splits", {"weekday", "hour", "subject2_id"}, false},
        {"timetable_weeks", {"year", "week", "weekday", "hour", "subject_id"}, false},
        {"timetable_weeks_splits", {"year", "week", "weekday", "hour", "subject2_id"}, false},
        {"settings", {"key", "value"}, false},
        {"appointments", {"id", "starts_at", "title"}, false},
        {"school_free_days", {"date"}, false},
        {"lesson_plan_attachments", {"id", "plan_rowid", "stored_path"}, false},
        {"sequences", {"id", "subject_id", "title"}, false},
        {"sequence_entries", {"id", "sequence_id", "position"}, false},
        {"sequence_attachments", {"id", "entry_id", "stored_path"}, false},
    };
    return shapes;
}

const QString kForeignDatabase =
    QStringLiteral("Die Datenbank im Backup ist keine Kalvora-Datenbank. Das Backup stammt von "
                   "einem anderen Programm oder ist beschädigt; es wurde nichts ersetzt.");

// The archive's database, extracted to `path`, is one the store can take:
// SQLite, intact, Kalvora's tables and not from a newer Kalvora. Then it is
// opened as the store opens it (and brought up to date), so that nothing
// that fails there fails only after the data was replaced.
void check_database(const QString& path) {
    try {
        SqlConnection con(path);
        {
            auto check = con.prepare("PRAGMA quick_check");
            if (!check.step() || check.text(0) != QLatin1String("ok")) {
                throw BackupError(
                    QStringLiteral("Die Datenbank im Backup ist beschädigt; es wurde nichts ersetzt."),
                    check.text(0));
            }
        }
        {
            auto tables = con.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
            if (!tables.step() || tables.int64(0) == 0) {
                throw BackupError(QStringLiteral("Die Datenbank im Backup ist leer; es wurde nichts ersetzt."));
            }
        }
        for (const TableShape& shape : store_tables()) {
            const QString table = QString::fromLatin1(shape.table);
            if (!con.table_exists(table)) {
                if (shape.required) {
                    throw BackupError(kForeignDatabase,
                                      QStringLiteral("Tabelle %1 fehlt").arg(table));
                }
                continue;
            }
            for (const char* column : shape.columns) {
                if (!con.table_has_column(table, QString::fromLatin1(column))) {
                    throw BackupError(kForeignDatabase, QStringLiteral("Spalte %1.%2 fehlt")
                                                            .arg(table, QString::fromLatin1(column)));
                }
            }
        }
        auto version = con.prepare("PRAGMA user_version");
        const qint64 format = version.step() ? version.int64(0) : 0;
        if (format > STORE_FORMAT_VERSION) {
            throw BackupError(
                QStringLiteral("Das Backup stammt von einer neueren Kalvora-Version, die ihre Daten "
                               "anders ablegt. Diese Version kann es nicht einspielen; bitte "
                               "aktualisiere Kalvora und spiele es dann ein. Es wurde nichts ersetzt."),
                QStringLiteral("Datenformat %1, bekannt bis %2").arg(format).arg(STORE_FORMAT_VERSION));
        }
    } catch (const DatabaseError& e) {
        throw BackupError(QStringLiteral("Die Datei „kalvora.sqlite3“ im Backup ist keine lesbare "
                                         "Datenbank; das Backup ist beschädigt oder stammt nicht von "
                                         "Kalvora. Es wurde nichts ersetzt."),
                          QString::fromStdString(e.sqlite_text()));
    }
    try {
        Database staged(path);
    } catch (const DatabaseError& e) {
        throw BackupError(QStringLiteral("Die Datenbank im Backup lässt sich nicht öffnen; es wurde "
                                         "nichts ersetzt."),
                          QString::fromStdString(e.sqlite_text()));
    }
}

// The German sentence and the technical text of a failure during a restore.
std::pair<QString, QString> sentence_and_detail(const std::exception& e) {
    if (const auto* b = dynamic_cast<const BackupError*>(&e)) return {b->sentence(), b->detail()};
    if (const auto* a = dynamic_cast<const ArchiveError*>(&e)) return {a->sentence(), a->detail()};
    if (const auto* d = dynamic_cast<const DatabaseError*>(&e)) {
        // Its own sentence speaks of the live file and of renaming it, which
        // is not what the teacher should do after a restore.
        return {QStringLiteral("Die Datenbank aus dem Backup lässt sich nicht öffnen."),
                QString::fromStdString(d->sqlite_text())};
    }
    return {QString::fromUtf8(e.what()), QString()};
}

}  // namespace

void restore_backup(Database& db, const QString& archive, const BackupProgressFn& progress,
                    const RestoreFault& fault) {
    const DataFolder folder = DataFolder::of(db);
    const QString root = folder.root;
    const QString staging = join(root, kStaging);
    if (exists_nofollow(join(root, kMarker)) || exists_nofollow(join(root, kAside))) {
        throw BackupError(QStringLiteral(
            "Ein früheres Einspielen ist nicht abgeschlossen. Bitte Kalvora neu starten."));
    }

    // 1. Extract and check everything; nothing of the data folder changes.
    if (!remove_path(staging)) {
        throw BackupError(QStringLiteral("„%1“ kann nicht entfernt werden.").arg(staging));
    }
    struct StagingGuard {
        QString path;
        bool keep = false;
        ~StagingGuard() {
            if (!keep) remove_path(path);
        }
    } guard{staging};
    ensure_dir(join(staging, kAttachments));

    const std::unique_ptr<ZipReader> reader = [&] {
        try {
            return std::make_unique<ZipReader>(archive, true);
        } catch (const ArchiveError& e) {
            throw BackupError(e.sentence(), e.detail());
        }
    }();
    ZipReader& zip = *reader;
    const std::optional<ZipEntryInfo> db_entry = zip.find(kDbEntry);
    if (!db_entry || db_entry->is_dir || db_entry->is_special) {
        throw BackupError(QStringLiteral("ZIP enthält keine 'kalvora.sqlite3'."));
    }
    std::vector<std::pair<ZipEntryInfo, QString>> files;  // entry, path below attachments
    BackupProgress report;
    report.stage = BackupProgress::Stage::Checking;
    report.bytes_total = static_cast<std::int64_t>(db_entry->size);
    for (const ZipEntryInfo& e : zip.entries()) {
        if (e.is_dir || e.is_special) continue;
        const QString clean = clean_entry_path(e.name);
        if (!clean.startsWith(kAttachments + QLatin1Char('/'))) continue;
        files.emplace_back(e, clean.mid(kAttachments.size() + 1));
        report.bytes_total += static_cast<std::int64_t>(e.size);
    }
    report.files_total = 1 + static_cast<int>(files.size());

    const QStorageInfo storage(root);
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < report.bytes_total + kFreeReserve) {
        throw BackupError(QStringLiteral("Für das Einspielen ist nicht genug Platz frei: benötigt "
                                         "werden %1 für die Daten und %2 als Reserve, frei sind %3.")
                              .arg(size_text(report.bytes_total), size_text(kFreeReserve),
                                   size_text(storage.bytesAvailable())));
    }

    QString unpacking;  // the entry being unpacked
    const auto on_bytes = [&](std::int64_t n) {
        report.bytes_done += n;
        return !progress || progress(report);
    };
    try {
        if (progress && !progress(report)) throw ArchiveCancelled();
        unpacking = db_entry->name;
        zip.extract_to(*db_entry, join(staging, kDbEntry), on_bytes);
        report.files_done = 1;
        const QString att_root = join(staging, kAttachments);
        for (const auto& [entry, rel] : files) {
            const QString target = join(att_root, rel);
            try {
                ensure_dir(QFileInfo(target).absolutePath());
            } catch (const FileError&) {
                // Her data folder is not at fault: the archive's folders are named.
                throw BackupError(QStringLiteral("Der Ordner für „%1“ aus dem Backup kann nicht "
                                                 "angelegt werden.")
                                      .arg(entry.name));
            }
            unpacking = entry.name;
            zip.extract_to(entry, target, on_bytes);
            ++report.files_done;
        }
    } catch (const ArchiveCancelled&) {
        throw BackupCancelled();
    } catch (const ArchiveError& e) {
        // One of her own archives: named on the backups page from now on,
        // and never a source of an automatic backup.
        if (e.cause() == ArchiveError::Cause::DamagedEntry &&
            QFileInfo(archive).absolutePath() == QFileInfo(folder.backups).absoluteFilePath()) {
            record_archive_check(archive, {ArchiveCheck::State::Damaged, unpacking, e.detail()});
        }
        throw BackupError(e.sentence(), e.detail());
    } catch (const FileError& e) {
        throw BackupError(QString::fromUtf8(e.what()));
    } catch (const InputError& e) {
        throw BackupError(QString::fromUtf8(e.what()));
    }
    check_database(join(staging, kDbEntry));

    // 2. Swap: move the originals aside and the new ones in, by renames
    // within the data folder; the marker lets the next start undo a crash.
    report.stage = BackupProgress::Stage::Replacing;
    if (progress) progress(report);

    const QString db_name = QFileInfo(folder.db_file).fileName();
    SwapRecord record;
    record.managed = {db_name,
                      db_name + QStringLiteral("-journal"),
                      db_name + QStringLiteral("-wal"),
                      db_name + QStringLiteral("-shm"),
                      kAttachments};
    const auto hit = [&](RestoreStep step) {
        if (fault) fault(step);
    };

    db.close();
    bool marker_written = false;
    try {
        hit(RestoreStep::StoreClosed);
        for (const QString& item : record.managed) {
            if (exists_nofollow(join(root, item))) record.originals << item;
        }
        write_marker(root, record);
        marker_written = true;
        hit(RestoreStep::MarkerWritten);
        ensure_dir(join(root, kAside));
        for (const QString& item : record.originals) {
            move_path(join(root, item), join(join(root, kAside), item));
            hit(RestoreStep::OriginalMovedAside);
        }
        for (const QString& item : {db_name, kAttachments}) {
            move_path(join(staging, item == db_name ? kDbEntry : item), join(root, item));
            hit(RestoreStep::NewMovedIn);
        }
        db.reopen();
        hit(RestoreStep::StoreReopened);
        // The new data must be on the disk before the originals may go.
        const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
        record.committed = true;
        write_marker(root, record);
    } catch (const std::exception& e) {
        const auto [reason, detail] = sentence_and_detail(e);
        db.close();
        bool restored = true;
        try {
            if (marker_written) {
                roll_back(root, record);
                finish(root);
            }
        } catch (const std::exception&) {
            restored = false;
        }
        try {
            db.reopen();
        } catch (const std::exception&) {
            restored = false;
        }
        if (!restored) {
            guard.keep = true;
            throw BackupError(
                QStringLiteral("%1\nDer bisherige Stand konnte nicht vollständig zurückgeholt "
                               "werden. Bitte Kalvora neu starten; beim Start wird er "
                               "wiederhergestellt.")
                    .arg(reason),
                detail);
        }
        throw BackupError(QStringLiteral("%1\nDer bisherige Stand ist unverändert erhalten.").arg(reason),
                          detail);
    }
    // Committed: what follows only tidies up; the next start finishes it if
    // this does not.
    run_quietly([&] { hit(RestoreStep::Committed); });
    run_quietly([&] { finish(root); });
}

RecoveryOutcome recover_interrupted_restore(const QString& data_dir) {
    const std::optional<SwapRecord> record = read_marker(data_dir);
    if (!record) {
        // Extracted but never swapped: nothing of the teacher's is in there;
        // nor in a marker that was never completed.
        remove_path(join(data_dir, kStaging));
        QFile::remove(join(data_dir, kMarkerTmp));
        return RecoveryOutcome::Nothing;
    }
    if (!record->committed) roll_back(data_dir, *record);
    finish(data_dir);
    return record->committed ? RecoveryOutcome::Completed : RecoveryOutcome::RolledBack;
}

QString recovery_notice(RecoveryOutcome outcome) {
    switch (outcome) {
    case RecoveryOutcome::Nothing:
        return {};
    case RecoveryOutcome::RolledBack:
        return QStringLiteral("Das letzte Einspielen eines Backups wurde unterbrochen. Der Stand "
                              "davor wurde wiederhergestellt.");
    case RecoveryOutcome::Completed:
        return QStringLiteral("Das letzte Einspielen eines Backups wurde kurz vor seinem Ende "
                              "unterbrochen und ist jetzt abgeschlossen. Du siehst den Stand aus "
                              "dem Backup.");
    }
    return {};
}
