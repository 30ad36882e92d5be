#pragma once

// Whether a backup archive reads back intact: every entry inflates to its
// declared size and checksum. An automatic backup takes over compressed data
// only from an archive that passed this check, so one damaged byte is never
// carried into later archives. The check reads a whole archive, so it runs
// on a thread of its own while the teacher works, never while the window
// closes; each archive is read once, and its result kept in a small file in
// the backups folder, tied to the archive's size, times and file number (an
// archive written to since is checked again).

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

struct ArchiveCheck {
    enum class State {
        Unchecked,  // no result, or the archive changed since it was checked
        Good,
        Damaged,
    };
    State state = State::Unchecked;
    QString entry;   // Damaged: the first entry that failed (empty: the archive as a whole)
    QString detail;  // Damaged: the library's text, for support
};

// Reads every entry of the archive. Returns Unchecked when `keep_going`
// asked to stop or the file is gone.
ArchiveCheck check_archive_data(const QString& archive, const std::function<bool()>& keep_going = {});

// The kept result for the archive as it is now on the disk.
ArchiveCheck recorded_archive_check(const QString& archive);
// Keeps the result (Unchecked removes it). Results of archives that are gone
// are dropped at the same time. Failures to write are ignored: the archive
// is then only checked again.
void record_archive_check(const QString& archive, const ArchiveCheck& result);

// The archives of the folder ("backup_*.zip", "auto_backup_*.zip"), newest
// first by modification time.
QStringList backup_archives_newest_first(const QString& backups_dir);

// The newest archive that passed its check and has not changed since: the
// only kind an automatic backup takes data from. Empty when there is none.
QString newest_good_archive(const QString& backups_dir);

// The archives of the folder whose check found damage, newest first.
QStringList damaged_archives(const QString& backups_dir);

// Checks the newest archives without a result, newest first, at most
// `limit` of them, and keeps each result. Stops early when `cancel` is set.
void check_unchecked_archives(const QString& backups_dir, const std::atomic<bool>& cancel,
                              int limit = 8);

// The same on a background thread of low priority: one at a time per
// process; a second call while one runs waits for it to finish first.
void start_archive_checks(const QString& backups_dir);
// Stops a running background check and waits for it (quickly: it looks at
// the flag after every chunk). Safe to call when none runs.
void stop_archive_checks();

// A German sentence for a damaged archive: "Das Backup „…“ ist beschädigt …".
QString damaged_archive_text(const QString& file_name, const ArchiveCheck& check);
