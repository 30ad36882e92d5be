// kalvora_backup_run <home-dir> backup|close|check|restore [archive]
//
// One backup step on the data folder below <home-dir> (as kalvora_datagen
// writes it), as a whole process, so that it can be timed from outside side
// by side with zip and unzip on the same folder:
//   backup   a manual backup (earlier "backup_*.zip" of the folder are
//            removed first, so that runs do not fill the disk)
//   close    the automatic backup of closing the window, with its rotation
//   check    reads back the archives not checked yet, as the background
//            check does while she works (so that a close may take from them)
//   restore  restores the archive (the data folder's state is replaced)

#include "core/archive_check.h"
#include "core/backup.h"
#include "core/db.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || (args[1] == QLatin1String("restore") && args.size() < 3)) {
        std::fprintf(stderr, "usage: kalvora_backup_run <home-dir> backup|close|check|restore [archive]\n");
        return 2;
    }
    qputenv("HOME", QFile::encodeName(QDir(args[0]).absolutePath()));
    try {
        Database db(QDir(default_data_dir()).filePath(QStringLiteral("kalvora.sqlite3")));
        const DataFolder folder = DataFolder::of(db);
        if (args[1] == QLatin1String("backup")) {
            for (const QString& n : QDir(folder.backups).entryList({QStringLiteral("backup_*.zip")})) {
                QFile::remove(QDir(folder.backups).filePath(n));
            }
            const BackupResult r = create_backup(db, BackupKind::Manual);
            std::printf("%s\n", qPrintable(r.path));
        } else if (args[1] == QLatin1String("check")) {
            std::atomic<bool> cancel{false};
            check_unchecked_archives(folder.backups, cancel);
        } else if (args[1] == QLatin1String("close")) {
            QElapsedTimer timer;
            timer.start();
            const BackupResult r = create_auto_backup(db);
            std::printf("%s: %d of %d files taken over, database %s, %.3f s\n", qPrintable(r.path),
                        r.reused, r.files, r.database_reused ? "taken over" : "deflated",
                        timer.nsecsElapsed() / 1e9);
        } else if (args[1] == QLatin1String("restore")) {
            restore_backup(db, QDir(args[2]).absolutePath());
        } else {
            std::fprintf(stderr, "unknown step %s\n", qPrintable(args[1]));
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvora_backup_run: %s\n", e.what());
        return 1;
    }
    return 0;
}
