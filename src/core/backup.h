#pragma once

// Backup archives of the data folder: "kalvora.sqlite3" first, then one
// entry "attachments/<path>" per regular file of the attachments folder.
// Writing, checking, restoring and rotating them. No widgets: long work
// reports to a callback that may cancel.

#include "errors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>

class Database;

// A backup or restore failed: a complete German sentence, and what a library
// or the system said, shown as a second line "Technische Angabe: …".
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& sentence, const QString& detail = QString())
        : std::runtime_error(with_technical_detail(sentence, detail).toStdString()),
          sentence_(sentence),
          detail_(detail) {}
    const QString& sentence() const { return sentence_; }
    const QString& detail() const { return detail_; }

private:
    QString sentence_;
    QString detail_;
};

// The teacher cancelled; nothing was changed.
class BackupCancelled : public std::runtime_error {
public:
    BackupCancelled() : std::runtime_error("Abgebrochen") {}
};

struct BackupProgress {
    enum class Stage {
        Writing,    // a backup archive is written
        Checking,   // a restore extracts and checks the archive
        Replacing,  // a restore has passed its checks; it can no longer stop
    };
    Stage stage = Stage::Writing;
    int files_done = 0;
    int files_total = 0;
    std::int64_t bytes_done = 0;
    std::int64_t bytes_total = 0;
};

// Returns false to cancel. Honoured while writing and while a restore
// checks; ignored once a restore replaces the data.
using BackupProgressFn = std::function<bool(const BackupProgress&)>;

enum class BackupKind { Manual, Automatic };

// "backup_" or "auto_backup_" + local time as %Y-%m-%d_%H-%M-%S + ".zip".
QString backup_file_name(BackupKind kind, const QDateTime& when);

// The folders of the data folder the store lives in.
struct DataFolder {
    QString root;
    QString db_file;
    QString attachments;
    QString backups;
    static DataFolder of(const Database& db);
};

struct BackupResult {
    QString path;
    int files = 0;   // attachment files in the archive
    int reused = 0;  // of these, taken over from an earlier archive unchanged
    bool database_reused = false;  // the database entry, likewise
};

// Writes a complete archive of the store's database and attachments into the
// backups folder: under a temporary name first, renamed only when complete
// and on the disk. An automatic backup takes the compressed data of files
// whose path, size and time are unchanged (the database: size and CRC-32)
// from the newest archive that was read back whole and found intact
// (archive_check.h); everything else is deflated from the files. Throws BackupError (nothing left behind) or
// BackupCancelled.
BackupResult create_backup(Database& db, BackupKind kind, const BackupProgressFn& progress = {});

// Keeps the `keep` newest "auto_backup_*.zip" by modification time; others
// in the folder are never touched. Failures to delete are skipped.
void rotate_auto_backups(const QString& backups_dir, int keep = 5);

// The automatic backup written when the window closes: stops a background
// check of the archives (it would only compete), creates, then rotates.
BackupResult create_auto_backup(Database& db, const BackupProgressFn& progress = {});

// The path inside the attachments folder for an archive entry name below
// "attachments/" (or the whole name): backslashes count as separators; a
// drive, empty, "." and ".." components are dropped. Empty: skip the entry.
QString clean_entry_path(const QString& name);

// Points of a restore at which a test may inject a failure (by throwing) or a
// crash. Some are reached once per moved item.
enum class RestoreStep {
    StoreClosed,
    MarkerWritten,
    OriginalMovedAside,
    NewMovedIn,
    StoreReopened,
    Committed,
};
using RestoreFault = std::function<void(RestoreStep)>;

// Replaces the store's database and attachments with those of `archive`.
// Everything is extracted and checked first (cancellable, nothing touched);
// then the store closes, the originals are moved aside within the data
// folder, the new ones moved in and the store reopened (and migrated). A
// failure from the close on moves the originals back and reopens the store.
// A marker file records the progress so that a crash is rolled back by
// recover_interrupted_restore at the next start. Throws BackupError or
// BackupCancelled.
void restore_backup(Database& db, const QString& archive, const BackupProgressFn& progress = {},
                    const RestoreFault& fault = {});

enum class RecoveryOutcome { Nothing, RolledBack, Completed };

// Run before the store opens: finishes or rolls back a restore that a crash
// interrupted in `data_dir`. Throws BackupError when the folder cannot be
// put back in order (the store must not open on a mix).
RecoveryOutcome recover_interrupted_restore(const QString& data_dir);

// What the start tells the teacher about a restore it finished or rolled
// back; empty for Nothing. The marker is gone once recovered, so it is said
// at one start only.
QString recovery_notice(RecoveryOutcome outcome);

// Removes Kalvora's own temporary folders ("mi_ka_*") in `temp_dir` that a
// killed backup left: only those older than a day whose lock file no running
// Kalvora holds. Never throws.
void remove_stale_temporary_folders(const QString& temp_dir, const QDateTime& now);
