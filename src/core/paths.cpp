#include "paths.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>

QString ensure_dir(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw FileError(QStringLiteral("Ordner konnte nicht angelegt werden: %1").arg(path));
    }
    return path;
}

QString app_support_dir() {
    const QString base = QDir(QDir::homePath())
                             .filePath(QStringLiteral("Library/Application Support/Mirelda/Kalvora"));
    ensure_dir(base);
    ensure_dir(QDir(base).filePath(QStringLiteral("backups")));
    ensure_dir(QDir(base).filePath(QStringLiteral("exports")));
    return base;
}

QString db_path() { return QDir(app_support_dir()).filePath(QStringLiteral("kalvora.sqlite3")); }

QString attachments_dir() {
    return ensure_dir(QDir(app_support_dir()).filePath(QStringLiteral("attachments")));
}

QString backups_dir() { return QDir(app_support_dir()).filePath(QStringLiteral("backups")); }

QString instance_lock_path() {
    return QDir(app_support_dir()).filePath(QStringLiteral("kalvora.lock"));
}

bool is_write_protected(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return false;
    const auto any_write =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !info.isWritable() || !(info.permissions() & any_write);
}
