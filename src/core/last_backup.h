#pragma once

// The newest backup archive in the backups folder, as the dashboard reports
// it. An archive that cannot be restored is not counted as a backup: one that
// is no ZIP archive, has no database, or whose check found damage.

#include <QDateTime>
#include <QString>

struct LastBackup {
    enum class State {
        None,        // no archive (or the folder could not be read)
        Ok,          // a ZIP archive holding the database
        NotZip,      // cannot be opened as a ZIP archive
        NoDatabase,  // a ZIP archive without "kalvora.sqlite3"
        Damaged,     // read back whole, an entry failed its check (archive_check.h)
    };
    State state = State::None;
    QString file_name;
    QString damaged_entry;  // Damaged: the entry that failed, when known
    QDateTime modified;  // local time

    bool usable() const { return state == State::Ok; }
};

// Looks at every file ending in ".zip" in the folder and checks the newest.
LastBackup find_last_backup(const QString& backups_folder);

// Whole days from the archive's time to now, rounded down.
qint64 backup_age_days(const QDateTime& modified, const QDateTime& now);

// "14.03.2026 10:15", "–" without archive, or a German sentence on what is
// wrong with the newest one.
QString last_backup_text(const LastBackup& backup);
