/*
 * Records whether each backup archive in a folder reads back intact, and runs those checks on a
 * low-priority background thread. check_archive_data verifies every entry through ZipReader.
 * Results go to a tab-separated record file in the same folder, one line per archive name, tied to
 * size, modification and change time in nanoseconds, and inode, so a result counts only while the
 * file stays unchanged. Every read-modify-write of that file holds one process-wide mutex, so the
 * checker thread and the window's thread do not lose each other's lines. check_unchecked_archives
 * verifies the newest archives that have no valid record; the BackgroundChecker singleton runs it,
 * and a start during a pass only asks for another pass with the latest folder.
 */
#include "archive_check.h"

#include "zip_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kRecordFile = QStringLiteral(".kalvora_checks");
// A record file whose first line differs is read as empty, and is replaced on the next write.
const QByteArray kRecordHeader = "kalvora-checks 1";

// What ties a result to the archive as it was read: a file written to since
// (even with its modification time put back) has a new change time.
struct Identity {
    qint64 size = -1;
    qint64 mtime_ns = 0;
    qint64 ctime_ns = 0;
    qint64 inode = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(const QString& path) {
    struct stat st;
    // A missing path or anything other than a regular file has no identity, so no result is read
    // or kept for it.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Seconds and nanoseconds are folded into one nanosecond count per time.
    return Identity{static_cast<qint64>(st.st_size),
                    qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
                    static_cast<qint64>(st.st_ino)};
}

struct Recorded {
    Identity id;
    ArchiveCheck check;
};

// The checker thread and the window's thread both keep results.
std::mutex& record_mutex() {
    static std::mutex m;
    return m;
}

// Percent-encoding keeps tabs and newlines in names and texts from breaking the one-line,
// tab-separated format.
QByteArray encode(const QString& text) { return QUrl::toPercentEncoding(text); }
QString decode(const QByteArray& text) { return QUrl::fromPercentEncoding(text); }

std::map<QString, Recorded> read_records(const QString& dir) {
    std::map<QString, Recorded> out;
    QFile f(QDir(dir).filePath(kRecordFile));
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kRecordHeader) return out;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        // Lines without exactly eight fields are skipped, including the empty piece after the
        // final newline, and so are lines with an unknown state.
        if (f.size() != 8) continue;
        Recorded r;
        // A number that does not parse reads as 0.
        r.id = {f[1].toLongLong(), f[2].toLongLong(), f[3].toLongLong(), f[4].toLongLong()};
        if (f[5] == "good") {
            r.check.state = ArchiveCheck::State::Good;
        } else if (f[5] == "damaged") {
            r.check.state = ArchiveCheck::State::Damaged;
            r.check.entry = decode(f[6]);
            r.check.detail = decode(f[7]);
        } else {
            continue;
        }
        // If a name occurs twice, the later line wins.
        out[decode(f[0])] = r;
    }
    return out;
}

void write_records(const QString& dir, const std::map<QString, Recorded>& records) {
    QByteArray data = kRecordHeader + '\n';
    for (const auto& [name, r] : records) {
        // Any state other than Good is written as "damaged". Unchecked never reaches here, because
        // record_archive_check erases it instead.
        const bool good = r.check.state == ArchiveCheck::State::Good;
        data += encode(name) + '\t' + QByteArray::number(r.id.size) + '\t' +
                QByteArray::number(r.id.mtime_ns) + '\t' + QByteArray::number(r.id.ctime_ns) + '\t' +
                QByteArray::number(r.id.inode) + '\t' + (good ? "good" : "damaged") + '\t' +
                encode(r.check.entry) + '\t' + encode(r.check.detail) + '\n';
    }
    // QSaveFile replaces the file only on commit, so a reader sees the old or the new content,
    // never half of it. A failed open or commit is ignored.
    QSaveFile out(QDir(dir).filePath(kRecordFile));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(data);
        out.commit();
    }
}

}  // namespace

ArchiveCheck check_archive_data(const QString& archive, const std::function<bool()>& keep_going) {
    ArchiveCheck result;
    std::unique_ptr<ZipReader> reader;
    try {
        reader = std::make_unique<ZipReader>(archive, true);
    } catch (const ArchiveError& e) {
        // A file rotated away meanwhile is no damage.
        if (!QFileInfo::exists(archive)) return result;
        result.state = ArchiveCheck::State::Damaged;
        result.detail = e.detail();
        return result;
    }
    for (const ZipEntryInfo& entry : reader->entries()) {
        // Directories and special entries have no data to verify.
        if (entry.is_dir || entry.is_special) continue;
        try {
            // Without keep_going the callback always continues. When it returns false,
            // verification stops and ArchiveCancelled is caught below.
            reader->verify(entry, [&](std::int64_t) { return !keep_going || keep_going(); });
        } catch (const ArchiveCancelled&) {
            // Stopped: the result stays Unchecked, so nothing gets recorded.
            return result;
        } catch (const ArchiveError& e) {
            if (!QFileInfo::exists(archive)) return result;
            result.state = ArchiveCheck::State::Damaged;
            result.entry = entry.name;
            // The library's short sentence is used when it gave no detail.
            result.detail = e.detail().isEmpty() ? e.sentence() : e.detail();
            return result;
        }
    }
    // Reached only after every entry has been verified.
    result.state = ArchiveCheck::State::Good;
    return result;
}

ArchiveCheck recorded_archive_check(const QString& archive) {
    const QFileInfo info(archive);
    const std::optional<Identity> now = identity_of(archive);
    if (!now) return {};
    // The lock is held while reading, so the record file is never read while the other thread
    // rewrites it.
    std::lock_guard<std::mutex> lock(record_mutex());
    const auto records = read_records(info.absolutePath());
    const auto it = records.find(info.fileName());
    // If the identity does not match, the result is Unchecked, so check_unchecked_archives reads
    // the archive again.
    if (it == records.end() || !(it->second.id == *now)) return {};
    return it->second.check;
}

void record_archive_check(const QString& archive, const ArchiveCheck& result) {
    const QFileInfo info(archive);
    const QString dir = info.absolutePath();
    std::lock_guard<std::mutex> lock(record_mutex());
    auto records = read_records(dir);
    // Lines for names that no longer exist in the folder are dropped.
    for (auto it = records.begin(); it != records.end();) {
        it = QFileInfo::exists(QDir(dir).filePath(it->first)) ? std::next(it) : records.erase(it);
    }
    const std::optional<Identity> id = identity_of(archive);
    // An Unchecked result, or an archive that is gone, removes its line instead of storing it.
    if (!id || result.state == ArchiveCheck::State::Unchecked) {
        records.erase(info.fileName());
    } else {
        records[info.fileName()] = {*id, result};
    }
    write_records(dir, records);
}

QStringList backup_archives_newest_first(const QString& backups_dir) {
    // Named by prefix and suffix, not by a name filter: the check runs after
    // every start, and a filter is a pattern compiled for it.
    QFileInfoList list;
    for (QDirIterator it(backups_dir, QDir::Files); it.hasNext();) {
        QFileInfo info = it.nextFileInfo();
        const QString name = info.fileName();
        if ((name.startsWith(QLatin1String("backup_"), Qt::CaseInsensitive) ||
             name.startsWith(QLatin1String("auto_backup_"), Qt::CaseInsensitive)) &&
            name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            list << std::move(info);
        }
    }
    // Equal modification times are ordered by descending file name, compared case-sensitively.
    std::stable_sort(list.begin(), list.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified()) return a.lastModified() > b.lastModified();
        return a.fileName() > b.fileName();
    });
    QStringList out;
    for (const QFileInfo& info : list) out << info.absoluteFilePath();
    return out;
}

QString newest_good_archive(const QString& backups_dir) {
    for (const QString& path : backup_archives_newest_first(backups_dir)) {
        // Each call reads the record file again, once per archive, until a Good one is found.
        if (recorded_archive_check(path).state == ArchiveCheck::State::Good) return path;
    }
    return {};
}

QStringList damaged_archives(const QString& backups_dir) {
    QStringList out;
    for (const QString& path : backup_archives_newest_first(backups_dir)) {
        if (recorded_archive_check(path).state == ArchiveCheck::State::Damaged) out << path;
    }
    return out;
}

void check_unchecked_archives(const QString& backups_dir, const std::atomic<bool>& cancel, int limit) {
    const QStringList archives = backup_archives_newest_first(backups_dir);
    // limit counts every archive visited, checked or not, so with the default of 8 only the eight
    // newest archives are considered at all.
    for (qsizetype i = 0; i < archives.size() && i < limit && !cancel; ++i) {
        const QString& path = archives[i];
        if (recorded_archive_check(path).state != ArchiveCheck::State::Unchecked) continue;
        const std::optional<Identity> before = identity_of(path);
        const ArchiveCheck result = check_archive_data(path, [&] { return !cancel.load(); });
        // A result counts only for the file that was read from start to end.
        if (result.state != ArchiveCheck::State::Unchecked && identity_of(path) == before) {
            record_archive_check(path, result);
        }
    }
}

// ---- Background ------------------------------------------------------------

namespace {

struct BackgroundChecker {
    // Made first, so that it outlives this at the end of the process.
    BackgroundChecker() { record_mutex(); }

    std::mutex m;
    std::thread thread;
    // running stays true from start until run returns; again asks run for one more pass.
    bool running = false;
    bool again = false;
    QString dir;
    std::atomic<bool> cancel{false};

    void run() {
        // Reading and inflating a whole archive must never slow what the
        // teacher does meanwhile.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
        for (;;) {
            QString folder;
            {
                std::lock_guard<std::mutex> lock(m);
                // The folder is copied under the lock because start may change dir during a pass.
                folder = dir;
            }
            try {
                check_unchecked_archives(folder, cancel);
            } catch (...) {
                // Optional work: an archive that cannot be checked stays unchecked.
            }
            std::lock_guard<std::mutex> lock(m);
            // This check and running = false happen under the same lock start uses, so a start
            // either sets again in time for another pass or sees running false and starts a new
            // thread.
            if (again && !cancel) {
                again = false;
                continue;
            }
            running = false;
            return;
        }
    }

    void start(const QString& folder) {
        std::lock_guard<std::mutex> lock(m);
        dir = folder;
        if (running) {
            again = true;
            return;
        }
        // A finished thread must still be joined before a new std::thread is assigned, because
        // assigning over a joinable one terminates the process.
        if (thread.joinable()) thread.join();
        cancel = false;
        again = false;
        running = true;
        try {
            thread = std::thread([this] { run(); });
        } catch (...) {
            // If the thread cannot be created, the checks simply do not run this time.
            running = false;
        }
    }

    void join(bool cancelling) {
        std::thread t;
        {
            std::lock_guard<std::mutex> lock(m);
            if (cancelling) {
                cancel = true;
                again = false;
            }
            // The thread is joined without the lock held, because run takes m before it can
            // return.
            t = std::move(thread);
        }
        if (t.joinable()) t.join();
        // Reset after the join, so the next start runs with the flag cleared.
        cancel = false;
    }

    ~BackgroundChecker() { join(true); }
};

BackgroundChecker& checker() {
    static BackgroundChecker c;
    return c;
}

}  // namespace

void start_archive_checks(const QString& backups_dir) { checker().start(backups_dir); }

void stop_archive_checks() { checker().join(true); }

QString damaged_archive_text(const QString& file_name, const ArchiveCheck& check) {
    QString sentence = QStringLiteral("Das Backup „%1“ ist beschädigt").arg(file_name);
    // An empty entry means the archive failed as a whole.
    if (!check.entry.isEmpty()) sentence += QStringLiteral(" (Datei „%1“)").arg(check.entry);
    return sentence + QStringLiteral(" und lässt sich nicht vollständig wiederherstellen.");
}
