/*
 * Exports one week's attached files into a newly created folder tree and builds the file and
 * folder names for it. export_week_attachments creates the week folder, asks the store for the
 * week's attachment rows, and resolves each row's file in the attachments folder. It copies each
 * file below a weekday and subject folder, under a name made by safe_name and ensure_unique_file.
 * It also writes one tab-separated line per row to EXPORT_INDEX.txt. safe_name works on whole code
 * points, so trimming and folding treat characters outside the basic plane as single characters.
 */
#include "core/week_export.h"
#include "store_plans.h"

#include "core/paths.h"
#include "core/plan_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const int MAX_NAME_LENGTH = 120;

// Python-like white space: QChar's own plus the four information separators.
bool is_white(char32_t c) {
    return QChar::isSpace(c) || (c >= 0x1c && c <= 0x1f);
}

std::u32string trim(const std::u32string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && is_white(s[begin])) ++begin;
    while (end > begin && is_white(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

std::u32string to_u32(const QString& s) {
    const QList<uint> ucs4 = s.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

QString from_u32(const std::u32string& s) {
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

bool exists_entry(const QString& path) {
    const QFileInfo info(path);
    // A dangling symbolic link counts as taken too, because exists() follows the link and reports
    // false while isSymLink does not.
    return info.exists() || info.isSymLink();
}

QString export_weekday_name(int weekday) {
    static const QStringList names = {
        QStringLiteral("Montag"),  QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
        QStringLiteral("Donnerstag"), QStringLiteral("Freitag"), QStringLiteral("Samstag"),
        QStringLiteral("Sonntag"),
    };
    if (weekday >= 0 && weekday < names.size()) return names.at(weekday);
    // Weekdays out of range still get a folder name, such as "Tag_9" for 9, instead of failing.
    return QStringLiteral("Tag_%1").arg(weekday);
}

void make_dir(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw FileError(QStringLiteral("Ordner konnte nicht angelegt werden: %1")
                             .arg(QDir::toNativeSeparators(path)));
    }
}

QString two_digits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QString safe_name(const QString& text) {
    std::u32string s = trim(to_u32(text));
    if (s.empty()) return QStringLiteral("_");
    // Normalising after the trim can turn characters such as a no-break space into plain white
    // space, which the folding loop below then collapses.
    s = to_u32(from_u32(s).normalized(QString::NormalizationForm_KC));
    for (char32_t& c : s) {
        switch (c) {
        case U'/': case U'\\': case U':': case U'*': case U'?':
        case U'"': case U'<': case U'>': case U'|':
            c = U'_';
            break;
        default:
            break;
        }
    }
    std::u32string folded;
    bool in_white = false;
    for (char32_t c : s) {
        if (is_white(c)) {
            in_white = true;
            continue;
        }
        // A blank is written only before a following character and never at the start, so "  a \t
        // b  " becomes "a b".
        if (in_white && !folded.empty()) folded.push_back(U' ');
        in_white = false;
        folded.push_back(c);
    }
    // Leading runs are dropped above; the cut may leave trailing blanks.
    if (folded.size() > size_t(MAX_NAME_LENGTH)) folded = trim(folded.substr(0, MAX_NAME_LENGTH));
    if (folded.empty()) return QStringLiteral("_");
    // "." and ".." name the folder itself or its parent: a subject or file
    // so named would otherwise land one level up in the tree.
    if (folded == U"." || folded == U"..") return QString(qsizetype(folded.size()), QLatin1Char('_'));
    return from_u32(folded);
}

QString ensure_unique_dir(const QString& path) {
    if (!exists_entry(path)) return path;
    for (int n = 2;; ++n) {
        // Counting starts at 2 and has no upper bound: "KW_07_2026" is followed by "KW_07_2026_2",
        // then "KW_07_2026_3", and so on.
        const QString candidate = QStringLiteral("%1_%2").arg(path).arg(n);
        if (!exists_entry(candidate)) return candidate;
    }
}

QString ensure_unique_file(const QString& path) {
    if (!exists_entry(path)) return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString suffix = attachment_suffix(name);
    // The stem is the name less whatever attachment_suffix reports, so the number lands before
    // that suffix.
    const QString stem = name.left(name.size() - suffix.size());
    const QDir dir = info.dir();
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
        if (!exists_entry(candidate)) return candidate;
    }
}

WeekExportResult export_week_attachments(Database& db, int year, int week, qint64 class_id,
                                         const QString& target_root) {
    const QString week_start = iso_week_start(year, week);
    WeekExportResult result;

    // The name is zero-padded, so week 7 of 2026 gives "KW_07_2026". ensure_unique_dir moves on to
    // a numbered name when that one exists.
    const QString wanted =
        QDir(target_root).filePath(QStringLiteral("KW_%1_%2").arg(two_digits(week)).arg(year));
    result.week_dir = ensure_unique_dir(wanted);
    // The parents are created with mkpath; only the week folder itself must be new.
    make_dir(QFileInfo(result.week_dir).absolutePath());
    // mkdir (not mkpath) fails when the folder appeared meanwhile: an export
    // never writes into a folder it did not create.
    if (!QDir().mkdir(result.week_dir)) {
        throw FileError(QStringLiteral("Ordner konnte nicht angelegt werden: %1")
                             .arg(QDir::toNativeSeparators(result.week_dir)));
    }

    const std::vector<WeekAttachmentRecord> rows =
        PlanStore(db).list_week_attachments(year, week, class_id);

    const QString source_dir = attachments_dir();
    const QDir week_dir(result.week_dir);
    QStringList lines;
    for (const WeekAttachmentRecord& row : rows) {
        // A row without a stored name is counted as skipped and gets no index line.
        if (row.stored_path.isEmpty()) {
            ++result.skipped;
            continue;
        }
        // These fields follow the status word on every index line: week start, weekday number,
        // hour, subject and stored name.
        const QStringList head = {week_start, QString::number(row.weekday),
                                  QString::number(row.hour), row.subject, row.stored_path};
        // A stored name leading out of the attachments folder counts as missing:
        // the export copies only the program's own files.
        const QString source = attachment_file_path(row.stored_path);
        if (source.isEmpty() || !QFileInfo(source).isFile()) {
            ++result.skipped;
            lines << (QStringList{QStringLiteral("MISSING")} + head + QStringList{row.original_name})
                         .join(QLatin1Char('\t'));
            continue;
        }
        // Without an original name, the stored name is used for the copy's name and in the index.
        const QString name_used = row.original_name.isEmpty() ? row.stored_path : row.original_name;
        const QString day_folder = safe_name(export_weekday_name(row.weekday));
        const QString subject_folder = safe_name(row.subject);
        const QString folder = week_dir.filePath(day_folder + QLatin1Char('/') + subject_folder);
        make_dir(folder);
        // The copy is named by the zero-padded hour and the cleaned name, so hour 3 and "Blatt
        // 1.pdf" give "03_Blatt 1.pdf". It is numbered further when that file exists.
        const QString target = ensure_unique_file(
            QDir(folder).filePath(two_digits(row.hour) + QLatin1Char('_') + safe_name(name_used)));
        if (copy_file_keeping_times(source, target)) {
            ++result.copied;
            // The index gets the relative path built from the same folder names as the copy,
            // together with the file name actually chosen.
            const QString relative = day_folder + QLatin1Char('/') + subject_folder +
                                     QLatin1Char('/') + QFileInfo(target).fileName();
            lines << (QStringList{QStringLiteral("OK")} + head + QStringList{name_used, relative})
                         .join(QLatin1Char('\t'));
        } else {
            ++result.skipped;
            lines << (QStringList{QStringLiteral("ERROR")} + head + QStringList{name_used})
                         .join(QLatin1Char('\t'));
        }
    }

    // The index is written after all copies, with one line per row in the order the store returned
    // them and a final newline.
    QFile index(week_dir.filePath(QStringLiteral("EXPORT_INDEX.txt")));
    if (index.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // A failed index leaves the copies as they are; the counts still stand.
        index.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        index.close();
    }
    return result;
}
