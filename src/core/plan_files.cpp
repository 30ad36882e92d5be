#include "core/plan_files.h"
#include "store_plans.h"

#include "core/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>

QString attachment_suffix(const QString& file_name) {
    const QString name = QFileInfo(file_name).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot >= name.size() - 1) return {};
    return name.mid(dot);
}

QString new_attachment_name(const QString& source_path) {
    return QUuid::createUuid().toString(QUuid::Id128) + attachment_suffix(source_path);
}

namespace {

bool is_inside(const QString& canonical, const QString& canonical_base) {
    return canonical.startsWith(canonical_base + QLatin1Char('/'));
}

}  // namespace

QString attachment_file_path(const QString& stored_path) {
    if (stored_path.isEmpty()) return {};
    // A stored name comes from the database, which may be a restored backup
    // from elsewhere: it must never point the program at other files.
    if (QDir::isAbsolutePath(stored_path) || stored_path.startsWith(QLatin1Char('/')) ||
        stored_path.startsWith(QLatin1Char('\\')) || stored_path.contains(QLatin1Char(':'))) {
        return {};
    }
    const QStringList parts =
        stored_path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral(".."))) return {};

    const QString base = attachments_dir();
    const QString base_canonical = QFileInfo(base).canonicalFilePath();
    if (base_canonical.isEmpty()) return {};
    const QString path = QDir(base).filePath(stored_path);
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        // Links are followed: one that leads out (or nowhere) is refused.
        if (!is_inside(info.canonicalFilePath(), base_canonical)) return {};
    } else {
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!parent.isEmpty() && parent != base_canonical && !is_inside(parent, base_canonical)) {
            return {};
        }
    }
    return path;
}

bool delete_attachment_file(const QString& stored_path) {
    const QString path = attachment_file_path(stored_path);
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    return QFile::remove(path);
}

namespace {

bool metadata_refused_for_tests = false;

}  // namespace

void refuse_file_metadata_for_tests(bool refuse) { metadata_refused_for_tests = refuse; }

bool copy_file_keeping_times(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QFileInfo src_info(source);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    bool ok = true;
    char buffer[64 * 1024];
    while (ok) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (out.write(buffer, n) != n) ok = false;
    }
    ok = ok && out.flush();
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok) {
        QFile::remove(target);
        return false;
    }
    // Time and permission bits are kept where the file system can keep them.
    // FAT and exFAT (a USB stick) refuse permission bits and may refuse
    // times: the copy holds the data all the same.
    struct stat st;
    if (!metadata_refused_for_tests && ::stat(QFile::encodeName(source).constData(), &st) == 0) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
    }
    if (!metadata_refused_for_tests) QFile::setPermissions(target, src_info.permissions());
    return true;
}

namespace {

struct CopiedFile {
    QString stored_name;
    QString original_name;
    QString target;
};

// Copies one chosen file into the attachments folder under a fresh random
// name; empty when it could not be stored.
std::optional<CopiedFile> copy_in(const QString& dir, const QString& source) {
    const QFileInfo info(source);
    if (!info.isFile()) return std::nullopt;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString name = new_attachment_name(source);
        const QString target = QDir(dir).filePath(name);
        if (QFileInfo::exists(target)) continue;
        if (!copy_file_keeping_times(source, target)) return std::nullopt;
        return CopiedFile{name, info.fileName(), target};
    }
    return std::nullopt;
}

}  // namespace

PlanSaveResult save_plan_with_files(Database& db, const PlanSlot& slot, const LessonTexts& texts,
                                    std::optional<qint64> class_id,
                                    const PlanFileChanges& changes) {
    // A week that doesn't exist is refused before any file is copied.
    (void)iso_week_start(slot.year, slot.week);
    PlanSaveResult result;

    // Files are copied first and their rows written with the texts in one
    // transaction: a failed save then leaves neither rows without files nor
    // (after the clean-up below) files without rows.
    std::vector<CopiedFile> copied;
    if (!changes.add_paths.isEmpty()) {
        // A folder that cannot be made (a file of that name, a read-only
        // parent) costs the files, never the typed texts.
        QString dir;
        try {
            dir = attachments_dir();
        } catch (const std::exception&) {
        }
        for (const QString& source : changes.add_paths) {
            if (dir.isEmpty()) {
                result.failed_files << QFileInfo(source).fileName();
            } else if (auto file = copy_in(dir, source)) {
                copied.push_back(*file);
            } else {
                result.failed_files << QFileInfo(source).fileName();
            }
        }
    }

    std::vector<qint64> remove_ids = changes.remove_ids;
    std::sort(remove_ids.begin(), remove_ids.end());
    remove_ids.erase(std::unique(remove_ids.begin(), remove_ids.end()), remove_ids.end());
    std::vector<NewAttachment> added;
    for (const CopiedFile& file : copied) added.push_back({file.stored_name, file.original_name});

    StoredPlanRows rows;
    try {
        rows = PlanStore(db).write_plan(slot, texts, class_id, remove_ids, added);
    } catch (...) {
        for (const CopiedFile& file : copied) QFile::remove(file.target);
        throw;
    }
    result.plan_rowid = rows.plan_rowid;

    // The rows are gone for good only now, so only now may their files go.
    for (const QString& stored : rows.removed_paths) delete_attachment_file(stored);
    return result;
}

void delete_plan_with_files(Database& db, const PlanSlot& slot) {
    for (const QString& stored : PlanStore(db).delete_plan(slot)) delete_attachment_file(stored);
}

std::optional<StoredPlan> load_plan_with_files(Database& db, const PlanSlot& slot) {
    const auto plan = PlanStore(db).get_plan(slot);
    if (!plan) return std::nullopt;
    const auto rowid = PlanStore(db).plan_rowid(slot);
    if (!rowid) return std::nullopt;
    StoredPlan out{*rowid, *plan, {}};
    try {
        out.attachments = PlanStore(db).list_attachments(*rowid);
    } catch (const std::exception&) {
        // The plan itself still shows; its file list stays empty.
    }
    return out;
}
