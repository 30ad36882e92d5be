#pragma once

// The entry names of a backup archive, the working names of a restore in the
// data folder, and the file moves both writing and restoring make.

#include "backup.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace backup_files {

inline const QString kDbEntry = QStringLiteral("kalvora.sqlite3");
inline const QString kAttachments = QStringLiteral("attachments");
inline const QString kMarker = QStringLiteral("restore.marker");
inline const QString kMarkerTmp = QStringLiteral("restore.marker.tmp");
inline const QString kStaging = QStringLiteral(".restore_new");
inline const QString kAside = QStringLiteral(".restore_old");

inline QString join(const QString& a, const QString& b) { return QDir(a).filePath(b); }

inline bool exists_nofollow(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline QString system_text(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

inline void move_path(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int e = errno;
        // The paths are the program's own working names: for support only.
        throw BackupError(QStringLiteral("Eine Datei im Datenordner konnte nicht verschoben werden."),
                          QStringLiteral("%1 → %2: %3").arg(from, to, system_text(e)));
    }
}

// Removes a file or a whole folder (links are removed, never followed).
inline bool remove_path(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return QDir(path).removeRecursively();
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

}  // namespace backup_files
