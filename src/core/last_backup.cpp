/*
 * Finds the newest backup archive and decides whether it can be restored, then turns the result
 * into dashboard text. The newest ".zip" file is chosen by modification time. That file is opened
 * as a ZIP archive and searched for the database entry. Only when it passes is the recorded
 * archive check consulted, which can mark it as damaged. backup_age_days and last_backup_text then
 * work on the LastBackup that results.
 */
#include "last_backup.h"

#include "archive_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace {

// This only opens the archive read-only and looks up the entry name. No entry is read, so damage
// inside the database is left to the recorded check.
LastBackup::State check_archive(const QString& path) {
    int error = 0;
    const QByteArray native = QFile::encodeName(path);
    zip_t* archive = zip_open(native.constData(), ZIP_RDONLY, &error);
    if (!archive) return LastBackup::State::NotZip;
    const bool has_db = zip_name_locate(archive, "kalvora.sqlite3", 0) >= 0;
    zip_discard(archive);
    return has_db ? LastBackup::State::Ok : LastBackup::State::NoDatabase;
}

}  // namespace

LastBackup find_last_backup(const QString& backups_folder) {
    LastBackup result;
    const QDir dir(backups_folder);
    if (!dir.exists()) return result;
    QFileInfo newest;
    // Hidden files are listed as well. The suffix test ignores case, so ".ZIP" counts. Because the
    // comparison is strict, the first file in listing order wins when two have the same time.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& info : files) {
        if (!info.fileName().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) continue;
        if (!newest.exists() || info.lastModified() > newest.lastModified()) newest = info;
    }
    // Without any zip file the result keeps the None state and an empty name.
    if (!newest.exists()) return result;
    result.file_name = newest.fileName();
    result.modified = newest.lastModified().toLocalTime();
    // Only the Damaged answer of the recorded check changes the state; any other answer leaves Ok.
    result.state = check_archive(newest.absoluteFilePath());
    if (result.state == LastBackup::State::Ok) {
        const ArchiveCheck check = recorded_archive_check(newest.absoluteFilePath());
        if (check.state == ArchiveCheck::State::Damaged) {
            result.state = LastBackup::State::Damaged;
            result.damaged_entry = check.entry;
        }
    }
    return result;
}

// This rounds toward earlier days in both directions. 90000 s gives 1. -1 s gives -((1 + 86399) /
// 86400) = -1. -86401 s gives -2.
qint64 backup_age_days(const QDateTime& modified, const QDateTime& now) {
    const qint64 seconds = modified.secsTo(now);
    // Rounded down, also for a clock set back: an archive from the future is
    // not a week old.
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

QString last_backup_text(const LastBackup& backup) {
    const QString when = backup.modified.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QString name = QStringLiteral("„") + backup.file_name + QStringLiteral("“");
    switch (backup.state) {
    case LastBackup::State::None:
        return QStringLiteral("–");
    case LastBackup::State::Ok:
        return when;
    case LastBackup::State::NotZip:
        return QStringLiteral("Unbrauchbar: %1 vom %2 ist kein lesbares ZIP-Archiv").arg(name, when);
    case LastBackup::State::NoDatabase:
        return QStringLiteral("Unbrauchbar: %1 vom %2 enthält keine Datenbank (kalvora.sqlite3)")
            .arg(name, when);
    case LastBackup::State::Damaged:
        // The entry name is known only for some damage, so the sentence without a file name is
        // used otherwise.
        if (backup.damaged_entry.isEmpty()) {
            return QStringLiteral("Unbrauchbar: %1 vom %2 ist beschädigt").arg(name, when);
        }
        return QStringLiteral("Unbrauchbar: %1 vom %2 ist beschädigt (Datei „%3“)")
            .arg(name, when, backup.damaged_entry);
    }
    return QStringLiteral("–");
}
