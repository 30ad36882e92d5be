// Writing backup archives and rotating them, and tidying what a killed
// backup left behind.
#include "backup.h"

#include "archive_check.h"
#include "backup_files.h"
#include "db.h"
#include "instance_lock.h"
#include "paths.h"
#include "zip_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace backup_files;

namespace {

// Written only while the name ends like this, so no unfinished archive ever
// looks like a backup to the rotation, the dashboard or the teacher.
const QString kPartSuffix = QStringLiteral(".part");

std::time_t mtime_of(const struct stat& st) { return st.st_mtim.tv_sec; }

struct FileItem {
    QString rel;
    QString abs;
    std::uint64_t size = 0;
    std::time_t mtime = 0;
};

// Every regular file below `dir`; links (and what they point to), devices
// and pipes are left out, and linked folders are not entered.
std::vector<FileItem> walk_files(const QString& dir) {
    std::vector<FileItem> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(dir);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({base.relativeFilePath(path), path, static_cast<std::uint64_t>(st.st_size),
                       mtime_of(st)});
    }
    std::sort(out.begin(), out.end(), [](const FileItem& a, const FileItem& b) { return a.rel < b.rel; });
    return out;
}

// Leftovers of a backup that was killed while writing (ours and libzip's).
void remove_stale_temporaries(const QString& backups) {
    const QStringList names = QDir(backups).entryList(
        {QStringLiteral("*.zip") + kPartSuffix, QStringLiteral("*.zip") + kPartSuffix + QStringLiteral(".*")},
        QDir::Files | QDir::Hidden);
    for (const QString& n : names) QFile::remove(join(backups, n));
}

void snapshot_db(Database& db, const QString& target) {
    try {
        db.copy_to(target);
        return;
    } catch (const std::exception&) {
        QFile::remove(target);
    }
    // The online copy failed (the connection may be closed): a plain copy of
    // the file is consistent too, since nothing writes while we run.
    QFile src(db.path());
    if (!src.copy(target)) {
        throw BackupError(QStringLiteral("Die Datenbank konnte nicht gesichert werden."),
                          src.errorString());
    }
    QFile copy(target);
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(QFileInfo(db.path()).lastModified(), QFileDevice::FileModificationTime);
    }
}

// The CRC-32 of a file's bytes (as ZIP records it); nullopt when it cannot
// be read.
std::optional<std::uint32_t> file_crc32(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    uLong crc = crc32(0, nullptr, 0);
    std::vector<char> buffer(1024 * 1024);
    for (;;) {
        const qint64 n = f.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

const QString kTempPrefix = QStringLiteral("mi_ka_");
const QString kTempLock = QStringLiteral("kalvora.lock");

// A temporary folder of Kalvora's with a lock file that says it is in use:
// the start of another copy removes only such folders that nobody holds.
struct LockedTempDir {
    QTemporaryDir dir;
    std::unique_ptr<InstanceLock> lock;

    explicit LockedTempDir(const QString& name_template) : dir(QDir::temp().filePath(name_template)) {
        if (!dir.isValid()) {
            throw BackupError(QStringLiteral("Es kann kein temporärer Ordner angelegt werden."),
                              dir.errorString());
        }
        lock = InstanceLock::acquire(dir.filePath(kTempLock)).lock;
    }
    ~LockedTempDir() {
        dir.remove();
        lock.reset();
    }
    QString filePath(const QString& name) const { return dir.filePath(name); }
};

// The archive whose compressed data an automatic backup takes over, with its
// entries by name.
struct ReuseSource {
    QString path;
    std::unique_ptr<ZipReader> reader;
    std::map<QString, ZipEntryInfo> entries;
};

ReuseSource open_reuse_source(const QString& backups) {
    ReuseSource source;
    source.path = newest_good_archive(backups);
    if (source.path.isEmpty()) return source;
    try {
        source.reader = std::make_unique<ZipReader>(source.path);
        for (const ZipEntryInfo& e : source.reader->entries()) {
            if (!e.is_dir && !e.is_special) source.entries.emplace(e.name, e);
        }
    } catch (const std::exception&) {
        source.reader.reset();
        source.entries.clear();
    }
    return source;
}

}  // namespace

QString backup_file_name(BackupKind kind, const QDateTime& when) {
    const QString prefix =
        kind == BackupKind::Automatic ? QStringLiteral("auto_backup_") : QStringLiteral("backup_");
    return prefix + when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".zip");
}

DataFolder DataFolder::of(const Database& db) {
    DataFolder f;
    f.db_file = QFileInfo(db.path()).absoluteFilePath();
    f.root = QFileInfo(f.db_file).absolutePath();
    f.attachments = join(f.root, kAttachments);
    f.backups = join(f.root, QStringLiteral("backups"));
    return f;
}

QString clean_entry_path(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList kept;
    const QStringList parts = n.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) continue;
        // A drive ("C:") in front of the name.
        if (kept.isEmpty() && p.size() == 2 && p[1] == QLatin1Char(':') && p[0].isLetter()) continue;
        kept << p;
    }
    return kept.join(QLatin1Char('/'));
}

BackupResult create_backup(Database& db, BackupKind kind, const BackupProgressFn& progress) {
    const DataFolder folder = DataFolder::of(db);
    ensure_dir(folder.backups);
    ensure_dir(folder.attachments);
    remove_stale_temporaries(folder.backups);

    BackupResult result;
    result.path = join(folder.backups, backup_file_name(kind, QDateTime::currentDateTime()));
    const QString part = result.path + kPartSuffix;

    LockedTempDir tmp(kind == BackupKind::Automatic ? QStringLiteral("mi_ka_auto_backup_XXXXXX")
                                                    : QStringLiteral("mi_ka_backup_XXXXXX"));
    const QString snapshot = tmp.filePath(kDbEntry);
    snapshot_db(db, snapshot);
    struct stat snap_st;
    if (::stat(QFile::encodeName(snapshot).constData(), &snap_st) != 0) {
        throw BackupError(QStringLiteral("Die Datenbank konnte nicht gesichert werden."));
    }

    const std::vector<FileItem> files = walk_files(folder.attachments);
    result.files = static_cast<int>(files.size());

    // Unchanged files (same path, size and time) are taken over as they are
    // stored in the newest archive that was read back whole and found
    // intact. Attachments are written once and never edited in place, so
    // this is safe; a file copied in anew gets a new name.
    ReuseSource source;
    if (kind == BackupKind::Automatic) source = open_reuse_source(folder.backups);

    // Worked out once, and only when an archive holds a database of the
    // same length to compare with.
    bool crc_known = false;
    std::optional<std::uint32_t> crc;
    const auto snapshot_crc = [&] {
        if (!crc_known) crc = file_crc32(snapshot);
        crc_known = true;
        return crc;
    };

    const auto write = [&](bool reuse) {
        result.reused = 0;
        result.database_reused = false;
        BackupProgress report;
        report.stage = BackupProgress::Stage::Writing;
        report.files_total = 1 + result.files;
        report.bytes_total = 0;
        // The snapshot is written anew at every backup, so its time says
        // nothing: the same length and checksum say it is the same.
        const auto db_it = reuse ? source.entries.find(kDbEntry) : source.entries.end();
        result.database_reused = db_it != source.entries.end() &&
                                 db_it->second.size == static_cast<std::uint64_t>(snap_st.st_size) &&
                                 snapshot_crc() == db_it->second.crc;
        std::vector<const ZipEntryInfo*> taken_over(files.size(), nullptr);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileItem& f = files[i];
            const auto it = reuse ? source.entries.find(kAttachments + QLatin1Char('/') + f.rel)
                                  : source.entries.end();
            const bool unchanged =
                it != source.entries.end() && it->second.size == f.size &&
                (it->second.exact_mtime ? f.mtime == it->second.mtime
                                        : f.mtime >= it->second.mtime && f.mtime - it->second.mtime < 2);
            if (unchanged) {
                taken_over[i] = &it->second;
                ++result.reused;
            }
        }
        // Nothing changed since the newest archive, which holds just these
        // entries: it is this backup already, and a copy of the file is what
        // writing every entry over again would give.
        if (result.database_reused && result.reused == result.files &&
            source.entries.size() == files.size() + 1) {
            copy_archive(source.path, part, [&](std::int64_t) { return !progress || progress(report); });
            if (progress) {
                report.files_done = report.files_total;
                progress(report);
            }
            return;
        }
        ZipWriter writer(part);
        if (result.database_reused) {
            writer.add_copy(kDbEntry, *source.reader, db_it->second);
        } else {
            writer.add_file(kDbEntry, snapshot, static_cast<std::uint64_t>(snap_st.st_size),
                            mtime_of(snap_st));
            report.bytes_total += snap_st.st_size;
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileItem& f = files[i];
            const QString name = kAttachments + QLatin1Char('/') + f.rel;
            if (taken_over[i]) {
                writer.add_copy(name, *source.reader, *taken_over[i]);
            } else {
                writer.add_file(name, f.abs, f.size, f.mtime);
                report.bytes_total += static_cast<std::int64_t>(f.size);
            }
        }
        if (progress) {
            writer.set_progress([&](int entry, std::int64_t bytes) {
                report.files_done = entry - 1;
                report.bytes_done = bytes;
                return progress(report);
            });
        }
        writer.close();
        if (progress) {
            report.files_done = report.files_total;
            report.bytes_done = report.bytes_total;
            progress(report);
        }
    };

    try {
        try {
            write(source.reader != nullptr);
        } catch (const ArchiveError& e) {
            // The archive taken from may have failed to read after all
            // (changed or damaged since its check): it is no source any
            // more, and the files are deflated afresh.
            if (!source.reader || e.cause() != ArchiveError::Cause::Other) throw;
            source.reader.reset();
            record_archive_check(source.path, {});
            write(false);
        }
        source.reader.reset();
        move_path(part, result.path);
    } catch (const ArchiveCancelled&) {
        QFile::remove(part);
        throw BackupCancelled();
    } catch (const ArchiveError& e) {
        QFile::remove(part);
        throw BackupError(e.sentence(), e.detail());
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    sync_path(folder.backups);
    return result;
}

void rotate_auto_backups(const QString& backups_dir, int keep) {
    QFileInfoList list = QDir(backups_dir).entryInfoList({QStringLiteral("auto_backup_*.zip")},
                                                         QDir::Files | QDir::Hidden);
    std::stable_sort(list.begin(), list.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified()) return a.lastModified() > b.lastModified();
        return a.fileName() > b.fileName();
    });
    for (qsizetype i = keep; i < list.size(); ++i) QFile::remove(list[i].absoluteFilePath());
}

BackupResult create_auto_backup(Database& db, const BackupProgressFn& progress) {
    stop_archive_checks();
    BackupResult r = create_backup(db, BackupKind::Automatic, progress);
    rotate_auto_backups(DataFolder::of(db).backups, 5);
    return r;
}

void remove_stale_temporary_folders(const QString& temp_dir, const QDateTime& now) {
    try {
        // A prefix test rather than a name filter: a filter is a pattern the
        // toolkit compiles, on every start, for a folder of strangers' files.
        QDirIterator entries(temp_dir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        while (entries.hasNext()) {
            const QFileInfo info = entries.nextFileInfo();
            if (!info.fileName().startsWith(kTempPrefix)) continue;
            // Only our own real folders, never through a link.
            struct stat st;
            if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0 ||
                !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
                continue;
            }
            if (info.lastModified().secsTo(now) < 24 * 60 * 60) continue;
            // Held by a running Kalvora (on another data folder): in use.
            const QString lock_path = QDir(info.absoluteFilePath()).filePath(kTempLock);
            if (QFileInfo::exists(lock_path)) {
                InstanceLock::Result taken = InstanceLock::acquire(lock_path);
                if (taken.outcome == InstanceLock::Outcome::Held) continue;
                taken.lock.reset();
            }
            QDir(info.absoluteFilePath()).removeRecursively();
        }
    } catch (...) {
        // Tidying up only: the start goes on regardless.
    }
}
