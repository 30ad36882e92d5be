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

namespace {

// Set once by start-up, before anything reads the folder.
QString& chosen_data_dir() {
    static QString dir;
    return dir;
}

}  // namespace

QString default_data_dir() {
    return QDir(QDir::homePath()).filePath(QStringLiteral("Library/Application Support/Mirelda/Kalvora"));
}

void set_data_dir(const QString& path) {
    chosen_data_dir() = path.isEmpty() ? QString() : QDir::cleanPath(QDir(path).absolutePath());
}

QString data_dir_path() {
    return chosen_data_dir().isEmpty() ? default_data_dir() : chosen_data_dir();
}

QString app_support_dir() {
    const QString base = data_dir_path();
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
