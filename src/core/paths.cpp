#include "paths.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The folders of the data folder that the program makes and needs.
const QStringList& data_subfolders() {
    static const QStringList names{QStringLiteral("backups"), QStringLiteral("attachments"),
                                   QStringLiteral("exports")};
    return names;
}

// Something other than a folder where a folder must be (a link to a folder
// is a folder).
bool blocked_by_non_folder(const QString& path) {
    const QFileInfo info(path);
    return (info.exists() || info.isSymLink()) && !info.isDir();
}

}  // namespace

namespace {

// One of the data folder's own folders: named so in its folder, which is the
// data folder in use or one that holds a store.
bool is_data_subfolder(const QString& path) {
    const QFileInfo info(path);
    const QString parent = QDir::cleanPath(info.absolutePath());
    return data_subfolders().contains(info.fileName()) &&
           (parent == QDir::cleanPath(data_dir_path()) ||
            QFileInfo::exists(QDir(parent).filePath(QStringLiteral("kalvora.sqlite3"))));
}

// `blocked` stands in the way of `wanted` (the same folder, or one on its way).
QString blocked_folder_text(const QString& wanted, const QString& blocked) {
    if (is_data_subfolder(blocked)) return folder_blocked_text(blocked);
    return QStringLiteral("Ordner konnte nicht angelegt werden: %1. Im Weg liegt die Datei „%2“; bitte "
                          "benenne sie um oder verschiebe sie an einen anderen Ort.")
        .arg(QDir::toNativeSeparators(wanted), QDir::toNativeSeparators(blocked));
}

}  // namespace

QString folder_blocked_text(const QString& path) {
    if (is_data_subfolder(path)) {
        const QFileInfo info(path);
        return QStringLiteral("Im Datenordner liegt eine Datei „%1“, wo ein Ordner sein muss. Bitte "
                              "benenne die Datei um oder verschiebe sie an einen anderen Ort; "
                              "Kalvora legt den Ordner dann selbst an. (Datenordner: „%2“)")
            .arg(info.fileName(), QDir::toNativeSeparators(QDir::cleanPath(info.absolutePath())));
    }
    return QStringLiteral("An der Stelle des Ordners „%1“ liegt eine Datei. Bitte benenne die Datei "
                          "um oder verschiebe sie an einen anderen Ort.")
        .arg(QDir::toNativeSeparators(path));
}

QString ensure_dir(const QString& path) {
    // The folder itself or one on its way may be a file: named, not guessed at.
    for (QString p = QDir::cleanPath(QDir(path).absolutePath());;) {
        const QFileInfo info(p);
        if (info.isDir()) break;
        if (info.exists() || info.isSymLink()) throw FileError(blocked_folder_text(path, p));
        const QString parent = info.absolutePath();
        if (parent == p) break;
        p = parent;
    }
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
    // A file in the way of one of these must not lock the teacher out: the
    // start names it (data_folder_problems), and what needs the folder says
    // the same when it runs.
    for (const QString& sub : {QStringLiteral("backups"), QStringLiteral("exports")}) {
        try {
            ensure_dir(QDir(base).filePath(sub));
        } catch (const FileError&) {
        }
    }
    return base;
}

QStringList data_folder_problems(const QString& root) {
    QStringList out;
    for (const QString& sub : data_subfolders()) {
        const QString path = QDir(root).filePath(sub);
        if (blocked_by_non_folder(path)) out << folder_blocked_text(path);
    }
    return out;
}

void prepare_data_folder() {
    const QString base = app_support_dir();
    try {
        ensure_dir(QDir(base).filePath(QStringLiteral("attachments")));
    } catch (const FileError&) {
    }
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
