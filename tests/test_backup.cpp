// Backup archives: their format, writing under a temporary name, reuse of
// unchanged entries, rotation, and restores that either complete or leave the
// data folder exactly as it was, also after a failure or a crash at any step.

#include "core/archive_check.h"
#include "core/backup.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/instance_lock.h"
#include "core/last_backup.h"
#include "core/parallel_deflate.h"
#include "core/paths.h"
#include "core/zip_archive.h"
#include "test_support.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace {

// A data folder of its own per test: the store's file, attachments, backups.
struct Fixture {
    // The temporary folder is declared before the store, so members are destroyed in reverse order
    // and the database closes before its folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    Fixture() { open(); }
    // Replacing the pointer closes any earlier store first and then opens the file, creating it
    // when the folder is new; tests call this again after a reset to reopen the same data folder.
    void open() { db = std::make_unique<Database>(path(QStringLiteral("kalvora.sqlite3"))); }
    QString path(const QString& rel) const { return QDir(dir.path()).filePath(rel); }
    QString att(const QString& rel) const { return path(QStringLiteral("attachments/") + rel); }
    QString backups() const { return path(QStringLiteral("backups")); }
};

// Creates any missing parent folders first, so a path such as "attachments/sub/deeper/x" can be
// written at once; an mtime of 0 keeps the time the write itself gave the file.
void write_file(const QString& path, const QByteArray& data, qint64 mtime = 0) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(data);
    f.flush();
    // The time is set after flush so that the pending write cannot move it again; tests that
    // compare folder states rely on these exact seconds.
    if (mtime > 0) f.setFileTime(QDateTime::fromSecsSinceEpoch(mtime), QFileDevice::FileModificationTime);
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    // An unreadable or absent file yields the marker "<missing>" instead of an empty array, so a
    // comparison with expected empty content still fails when the file is gone.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Everything in the data folder except the backups, with contents and
// times: two equal states are byte for byte the same folder.
std::map<QString, QByteArray> folder_state(const QString& root) {
    // Keys are paths relative to root; a folder maps to its path plus "/" and an empty value, so
    // an empty folder still counts as part of the state.
    std::map<QString, QByteArray> out;
    // Hidden and system entries are included so that leftovers such as ".restore_old" or dot files
    // show up as differences.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = base.relativeFilePath(p);
        // The backups folder, or a file standing in its place, is left out, since creating or
        // refusing an archive may change it while the data must stay as it was.
        if (rel == QLatin1String("backups") || rel.startsWith(QLatin1String("backups/"))) continue;
        const QFileInfo fi(p);
        if (fi.isDir()) {
            out[rel + QLatin1Char('/')] = {};
        } else {
            // A file's value is its SHA-256 in hex, a space and its modification time in whole
            // seconds: equal values mean equal bytes and equal time, though permissions are not
            // compared.
            out[rel] = QCryptographicHash::hash(read_file(p), QCryptographicHash::Sha256).toHex() + ' ' +
                       QByteArray::number(fi.lastModified().toSecsSinceEpoch());
        }
    }
    return out;
}

// Builds a readable list of differences for failure messages: keys missing from b, keys whose
// values differ, then keys only in b, joined with "; ".
QString describe(const std::map<QString, QByteArray>& a, const std::map<QString, QByteArray>& b) {
    QStringList diff;
    for (const auto& [k, v] : a) {
        const auto it = b.find(k);
        if (it == b.end()) diff << QStringLiteral("only before: ") + k;
        else if (it->second != v) diff << QStringLiteral("changed: ") + k;
    }
    for (const auto& [k, v] : b) {
        if (!a.count(k)) diff << QStringLiteral("only after: ") + k;
    }
    return diff.join(QLatin1String("; "));
}

QStringList class_names(Database& db) {
    QStringList out;
    // Names come in the order list_classes returns them; tests that compare whole lists depend on
    // that order.
    for (const ClassRecord& c : TimetableStore(db).list_classes()) out << c.name;
    return out;
}

struct RawEntry {
    QByteArray name;
    QByteArray data;
    // The mode is shifted into the upper 16 bits of the external attributes, where Unix modes are
    // kept in a ZIP entry.
    quint32 unix_mode = 0;  // 0: libzip's default (a regular file)
};

// An archive written entry by entry, names exactly as given.
void write_zip(const QString& path, const std::vector<RawEntry>& entries) {
    // Removing first together with ZIP_TRUNCATE makes the archive hold exactly the given entries
    // and nothing from an earlier file of that name.
    QFile::remove(path);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(za);
    for (const RawEntry& e : entries) {
        // The buffer is not freed by libzip (last argument 0), and it must stay valid until
        // zip_close, which is where libzip reads it; the entries vector outlives that call.
        zip_source_t* src = zip_source_buffer(za, e.data.constData(), e.data.size(), 0);
        // ZIP_FL_ENC_RAW stores the name bytes untouched, so hostile names like "../x" or
        // backslash paths reach the archive exactly as written.
        const zip_int64_t idx = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
        QVERIFY(idx >= 0);
        if (e.unix_mode) {
            // Only set when a mode was given; for example 0120777 marks a symbolic link and
            // 0010644 a FIFO, which a restore must not create.
            zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
        }
    }
    // Nothing is written to disk until zip_close succeeds, so a non-zero result means the archive
    // is missing or incomplete.
    QCOMPARE(zip_close(za), 0);
}

// Builds a genuine store in a scratch file with one class, so archives under test can carry a
// database that passes every check except the one a case breaks.
QByteArray valid_db_bytes(const QString& scratch, const QString& class_name) {
    {
        // The inner scope closes the store before its file is read, so the returned bytes are
        // those of a closed database file.
        Database other(scratch);
        TimetableStore(other).add_class(class_name);
    }
    return read_file(scratch);
}

QStringList entry_names(const QString& archive) {
    QStringList out;
    ZipReader r(archive);
    for (const ZipEntryInfo& e : r.entries()) out << e.name;
    return out;
}

// Returns the time as ZipReader reports it, which can differ from libzip's zip_stat time; the
// first test compares the two.
qint64 reader_mtime(const QString& archive, const QString& name) {
    return ZipReader(archive).find(name)->mtime;
}

QStringList zips_in(const QString& dir) {
    // Every file is listed, hidden ones too, sorted by name; the pattern is "*" and not "*.zip",
    // so leftover ".part" files also appear and make comparisons fail.
    return QDir(dir).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Sets only the modification time, to now minus secs_ago; rotation orders archives by this time,
// not by the date in their names.
void age(const QString& path, qint64 secs_ago) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(-secs_ago), QFileDevice::FileModificationTime);
}

// Flips bytes inside the compressed data of one entry, as a failing disk
// would, and puts the file's modification time back.
void damage_entry(const QString& archive, const QByteArray& name) {
    // The time is read before opening for writing, so that restoring it makes the archive look
    // untouched by size and modification time.
    const QDateTime mtime = QFileInfo(archive).lastModified();
    QFile f(archive);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    const qsizetype at = all.indexOf(name);  // the local header's copy of the name comes first
    // A local header is 30 bytes and sits right before the name, so the name cannot be found
    // earlier than offset 30.
    QVERIFY(at >= 30);
    // Reads a little-endian 16-bit value, as all ZIP header fields are stored.
    const auto le16 = [&](qsizetype i) { return int(quint8(all[i])) | int(quint8(all[i + 1])) << 8; };
    // The local header's extra-field length is at offset 28; the compressed data starts after the
    // 30-byte header, the name and the extra field.
    const qsizetype data = at + name.size() + le16(at - 30 + 28);
    // Inverts eight bytes a few bytes into the compressed stream, leaving the headers intact so
    // only reading the data back can detect the damage.
    for (int i = 4; i < 12; ++i) all[data + i] = char(~all[data + i]);
    f.seek(0);
    f.write(all);
    QVERIFY(f.setFileTime(mtime, QFileDevice::FileModificationTime));
}

// Checks the archives of the folder as the background check does.
void check_archives(const QString& backups) {
    // The flag is never set here, so the check runs over every unchecked archive before returning.
    std::atomic<bool> cancel{false};
    // The results are recorded per archive and later read through recorded_archive_check,
    // find_last_backup and damaged_archives.
    check_unchecked_archives(backups, cancel);
}

// Gives the newest archive an older name of its own, so that the next one
// written within the same second does not replace it.
QString keep_as(const QString& archive, const QString& name) {
    // The new name lives in the same folder, so the rename never moves the file across file
    // systems.
    const QString kept = QFileInfo(archive).dir().filePath(name);
    // An empty string signals that the rename failed; callers can test for it with isEmpty.
    if (!QFile::rename(archive, kept)) return {};
    return kept;
}

}  // namespace

// Each private slot is one QtTest case with its own Fixture and temporary folders; the slots
// ending in "_data" supply the rows for the slot of the same name without that suffix.
class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void archive_holds_database_first_then_every_regular_file() {
        // A temporary location of its own: other tests run beside this one.
        QTemporaryDir temp;
        // The old value is kept so it can be put back before the last check, letting later tests
        // use the usual temporary location again.
        const QByteArray old_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        Fixture fx;
        TimetableStore(*fx.db).add_class(QStringLiteral("7b"));
        // An odd second and 70000 identical bytes: the time checks the two-second rounding of the
        // ZIP header, and the data checks that deflate is used.
        write_file(fx.att(QStringLiteral("plan.pdf")), QByteArray(70000, 'p'), 1700000001);
        write_file(fx.att(QStringLiteral("sub/deeper/Übung 1.txt")), "text", 1700000100);
        write_file(fx.att(QStringLiteral(".hidden")), "h", 1700000200);
        // An empty folder and a symbolic link are set up to show that neither becomes an entry of
        // the archive.
        QDir().mkpath(fx.att(QStringLiteral("empty/folder")));
        QFile::link(QStringLiteral("/etc/hostname"), fx.att(QStringLiteral("link")));

        const BackupResult r = create_backup(*fx.db, BackupKind::Manual);
        // Manual archives are named "backup_" plus date and time down to the second, with dashes
        // and an underscore, e.g. "backup_2026-01-01_10-00-00.zip" as used in the rotation test.
        QVERIFY(QRegularExpression(QStringLiteral("/backup_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.zip$"))
                    .match(r.path)
                    .hasMatch());
        QCOMPARE(zips_in(fx.backups()), QStringList{QFileInfo(r.path).fileName()});
        // The database entry comes first, then the attachments in name order; the empty folder and
        // the link are absent.
        QCOMPARE(entry_names(r.path),
                 (QStringList{"kalvora.sqlite3", "attachments/.hidden", "attachments/plan.pdf",
                              "attachments/sub/deeper/Übung 1.txt"}));

        zip_t* za = zip_open(QFile::encodeName(r.path).constData(), ZIP_RDONLY, nullptr);
        QVERIFY(za);
        for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
            zip_stat_t st;
            QCOMPARE(zip_stat_index(za, i, 0, &st), 0);
            QCOMPARE(st.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            QCOMPARE(zip_file_get_external_attributes(za, i, 0, &opsys, &attributes), 0);
            QCOMPARE(int(opsys), ZIP_OPSYS_UNIX);
            // Every entry is marked as a Unix regular file with mode 0644, whatever the original
            // file's permissions were.
            QCOMPARE(attributes >> 16, zip_uint32_t(S_IFREG | 0644));
            if (QByteArray(st.name) == "attachments/plan.pdf") {
                QCOMPARE(qint64(st.mtime), qint64(1700000000));  // the header's two-second steps
                // ZipReader reports the exact second 1700000001 while the header field rounds down
                // to 1700000000, so the archive carries the time in a finer form as well.
                QCOMPARE(reader_mtime(r.path, "attachments/plan.pdf"), qint64(1700000001));
                // 70000 repeated bytes must shrink to under 1000, which only holds if the entry
                // was really deflated.
                QVERIFY(st.comp_size < 1000);
            }
        }
        zip_discard(za);

        // The snapshot is the live database, readable on its own.
        QTemporaryDir out;
        ZipReader reader(r.path);
        // Extracting to a plain file and opening it as a Database shows the entry is a complete
        // store, not one needing the live file beside it.
        reader.extract_to(*reader.find(QStringLiteral("kalvora.sqlite3")), out.filePath("db"));
        Database copy(out.filePath("db"));
        QVERIFY(class_names(copy).contains(QStringLiteral("7b")));

        // Nothing temporary stays behind.
        const QStringList left = QDir(temp.path()).entryList({QStringLiteral("mi_ka_*")}, QDir::AllEntries);
        qputenv("TMPDIR", old_tmpdir);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }

    // Files are deflated in pieces on several threads and joined into one
    // stream per entry: every size around a piece's edge reads back byte for
    // byte, text still shrinks as one stream would, and data that does not
    // compress is stored in deflate blocks, never grown by more than their
    // headers.
    void files_of_every_size_read_back_exactly() {
        Fixture fx;
        // The piece size of the parallel compressor decides the edge cases: exactly one piece, one
        // byte past it, and several pieces.
        const qint64 piece = ParallelDeflate::kPieceSize;
        QByteArray text;
        // Lines with varying numbers give realistic, compressible text just longer than three
        // pieces.
        for (int i = 0; text.size() < 3 * piece + 77; ++i) {
            text += "Zeile " + QByteArray::number(i) + " Unterricht " + QByteArray::number(i * 7919 % 1000) + "\n";
        }
        QByteArray noise(2 * piece + 5, Qt::Uninitialized);
        // A fixed xorshift seed makes the noise the same on every run, so sizes and failures
        // repeat.
        quint64 x = 88172645463325252ull;
        for (char& c : noise) {
            // Shifts of 13, 7 and 17 form a 64-bit xorshift step; its output barely compresses,
            // which tests the stored-block path.
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = char(x);
        }
        // std::map keeps the files in name order, so extraction runs in a fixed order and a
        // failure names the file.
        const std::map<QString, QByteArray> files{
            {"empty.txt", {}},
            {"one.txt", "x"},
            {"piece.txt", text.left(piece)},
            {"piece_and_one.txt", text.left(piece + 1)},
            {"long.txt", text},
            {"photo.jpg", noise},
            // Text after noise: the later pieces still compress.
            {"mixed.pdf", noise.left(piece) + text.left(2 * piece)},
        };
        for (const auto& [name, data] : files) write_file(fx.att(name), data, 1700000000);

        const BackupResult r = create_backup(*fx.db, BackupKind::Manual);
        // Reads every entry back in full against its checksum, so any flaw in joining the pieces
        // shows up before the byte comparison below.
        QCOMPARE(check_archive_data(r.path).state, ArchiveCheck::State::Good);
        QTemporaryDir out;
        ZipReader reader(r.path);
        for (const auto& [name, data] : files) {
            const auto e = reader.find(QStringLiteral("attachments/") + name);
            QVERIFY2(e, qPrintable(name));
            reader.extract_to(*e, out.filePath(name));
            // The extracted bytes must equal the source exactly; empty.txt and one.txt cover
            // entries with no piece and a partial piece.
            QVERIFY2(read_file(out.filePath(name)) == data, qPrintable(name));
        }
        zip_t* za = zip_open(QFile::encodeName(r.path).constData(), ZIP_RDONLY, nullptr);
        QVERIFY(za);
        const auto compressed = [&](const char* name) {
            zip_stat_t st;
            zip_stat(za, name, 0, &st);
            return qint64(st.comp_size);
        };
        // Joined text pieces must still compress well: under a fifth of the original.
        QVERIFY(compressed("attachments/long.txt") < text.size() / 5);
        // Noise may grow by less than 0.1 percent, the room left for stored-block headers.
        QVERIFY(compressed("attachments/photo.jpg") < noise.size() + noise.size() / 1000);
        // mixed.pdf is three pieces long: the noise piece stays about one piece, so the two text
        // pieces must together come to under a third of a piece.
        QVERIFY(compressed("attachments/mixed.pdf") < piece + piece / 3);
        zip_discard(za);
    }

    void backup_of_empty_attachments_holds_only_the_database() {
        Fixture fx;
        // With no attachment files the archive has a single entry; no "attachments/" folder entry
        // is written.
        QCOMPARE(entry_names(create_backup(*fx.db, BackupKind::Manual).path),
                 QStringList{"kalvora.sqlite3"});
    }

    void failed_or_cancelled_backup_leaves_no_archive() {
        {  // The backups folder cannot be written (a file stands in its place).
            Fixture fx;
            // A file named "backups" stands where the folder must be, so the archive cannot be
            // created.
            write_file(fx.backups(), "not a folder");
            const auto before = folder_state(fx.dir.path());
            QVERIFY_THROWS_EXCEPTION(std::exception, create_backup(*fx.db, BackupKind::Manual));
            QCOMPARE(read_file(fx.backups()), QByteArray("not a folder"));
            // The comparison skips the backups path, so it shows that nothing else in the data
            // folder changed either.
            QCOMPARE(folder_state(fx.dir.path()), before);
        }
        {  // An attachment vanishes while the archive is written.
            Fixture fx;
            write_file(fx.att(QStringLiteral("a.txt")), "a");
            write_file(fx.att(QStringLiteral("b.txt")), "b");
            bool removed = false;
            try {
                // The callback runs during writing; the first time, it deletes b.txt, which was
                // already listed but not yet read.
                create_backup(*fx.db, BackupKind::Manual, [&](const BackupProgress&) {
                    if (!removed) removed = QFile::remove(fx.att(QStringLiteral("b.txt")));
                    return true;
                });
                QFAIL("a vanished file must fail the backup");
            } catch (const BackupError& e) {
                // The error must name the missing entry by its path in the archive.
                QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("attachments/b.txt")), e.what());
            }
            // A failed backup leaves no finished archive and no ".part" file.
            QCOMPARE(zips_in(fx.backups()), QStringList{});
        }
        {  // Cancelled from the progress.
            Fixture fx;
            write_file(fx.att(QStringLiteral("a.txt")), QByteArray(300000, 'a'));
            QVERIFY_THROWS_EXCEPTION(BackupCancelled,
                                     create_backup(*fx.db, BackupKind::Manual,
                                                   [](const BackupProgress& p) { return p.files_done < 1; }));
            QCOMPARE(zips_in(fx.backups()), QStringList{});
        }
        {  // Cancelled while an unchanged automatic backup copies the newest archive.
            Fixture fx;
            write_file(fx.att(QStringLiteral("a.txt")), QByteArray(300000, 'a'), 1700000000);
            // The first automatic archive is renamed to an older name and checked, so it becomes a
            // source the next unchanged backup can copy.
            const QString kept =
                keep_as(create_backup(*fx.db, BackupKind::Automatic).path, "auto_backup_2000-01-01_00-00-00.zip");
            check_archives(fx.backups());
            QVERIFY_THROWS_EXCEPTION(BackupCancelled,
                                     create_backup(*fx.db, BackupKind::Automatic,
                                                   [](const BackupProgress&) { return false; }));
            // The "*.zip*" pattern also matches temporary ".zip.part" files, so this shows the
            // cancelled copy left nothing, only the kept archive.
            QCOMPARE(QDir(fx.backups()).entryList({QStringLiteral("*.zip*")}, QDir::Files | QDir::Hidden),
                     QStringList{QFileInfo(kept).fileName()});
        }
        {  // A file grows after it was listed: never silently cut short.
            Fixture fx;
            write_file(fx.att(QStringLiteral("grows.txt")), "short");
            bool grown = false;
            QVERIFY_THROWS_EXCEPTION(BackupError,
                                     create_backup(*fx.db, BackupKind::Manual, [&](const BackupProgress&) {
                                         if (!grown) {
                                             grown = true;
                                             write_file(fx.att(QStringLiteral("grows.txt")), "much longer now");
                                         }
                                         return true;
                                     }));
            QCOMPARE(zips_in(fx.backups()), QStringList{});
        }
    }

    void leftovers_of_a_killed_backup_are_cleared_and_never_count() {
        Fixture fx;
        QDir().mkpath(fx.backups());
        // Leftovers of a killed automatic run: a ".part" file and one with an extra suffix after
        // ".part".
        write_file(fx.backups() + QStringLiteral("/auto_backup_2026-01-01_10-00-00.zip.part"), "half");
        write_file(fx.backups() + QStringLiteral("/auto_backup_2026-01-01_10-00-00.zip.part.Ab12Cd"), "half");
        const BackupResult r = create_backup(*fx.db, BackupKind::Automatic);
        // Only the new archive is left, so both leftovers were removed and were not counted as
        // archives.
        QCOMPARE(zips_in(fx.backups()), QStringList{QFileInfo(r.path).fileName()});
    }

    void two_backups_in_one_second_leave_the_later_one() {
        Fixture fx;
        // Names have one-second resolution; up to five tries are made to get two backups within
        // the same second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QDir(fx.backups()).removeRecursively();
            write_file(fx.att(QStringLiteral("a.txt")), "first");
            const BackupResult first = create_backup(*fx.db, BackupKind::Manual);
            write_file(fx.att(QStringLiteral("a.txt")), "second");
            const BackupResult second = create_backup(*fx.db, BackupKind::Manual);
            // Different paths mean a second boundary fell between the two runs, so the case under
            // test did not occur; try again.
            if (first.path != second.path) continue;  // crossed a second
            QCOMPARE(zips_in(fx.backups()), QStringList{QFileInfo(second.path).fileName()});
            QTemporaryDir out;
            ZipReader r(second.path);
            r.extract_to(*r.find(QStringLiteral("attachments/a.txt")), out.filePath("a"));
            // The second backup replaced the first under the same name and carries the later
            // content.
            QCOMPARE(read_file(out.filePath("a")), QByteArray("second"));
            return;
        }
        QFAIL("never managed two backups within one second");
    }

    void rotation_keeps_the_five_newest_automatic_archives() {
        QTemporaryDir dir;
        QStringList autos;
        for (int i = 0; i < 8; ++i) {
            // Names run against age: the time of the file decides, not the name.
            const QString p = dir.filePath(QStringLiteral("auto_backup_2026-01-0%1_10-00-00.zip").arg(i + 1));
            write_file(p, "z");
            age(p, 100 * i);
            autos << p;
        }
        for (int i = 0; i < 3; ++i) {
            const QString p = dir.filePath(QStringLiteral("backup_2020-01-0%1_10-00-00.zip").arg(i + 1));
            write_file(p, "m");
            // Manual archives, older than all automatic ones, must survive rotation, which counts
            // only automatic archives.
            age(p, 100000);
        }
        // A ".part" file is not a finished archive and is neither counted nor removed by rotation.
        write_file(dir.filePath("auto_backup_x.zip.part"), "p");
        // With 5 kept, the files aged 0 to 400 seconds (names day 1 to 5) stay and those aged 500
        // to 700 (days 6 to 8) go.
        rotate_auto_backups(dir.path(), 5);
        QCOMPARE(zips_in(dir.path()),
                 (QStringList{"auto_backup_2026-01-01_10-00-00.zip", "auto_backup_2026-01-02_10-00-00.zip",
                              "auto_backup_2026-01-03_10-00-00.zip", "auto_backup_2026-01-04_10-00-00.zip",
                              "auto_backup_2026-01-05_10-00-00.zip", "auto_backup_x.zip.part",
                              "backup_2020-01-01_10-00-00.zip", "backup_2020-01-02_10-00-00.zip",
                              "backup_2020-01-03_10-00-00.zip"}));
    }

    void automatic_backup_takes_over_unchanged_entries_without_recompressing() {
        Fixture fx;
        write_file(fx.att(QStringLiteral("same.pdf")), QByteArray(200000, 's'), 1700000000);
        write_file(fx.att(QStringLiteral("sub/touched.txt")), QByteArray(5000, 't'), 1700000000);
        write_file(fx.att(QStringLiteral("resized.txt")), "12345", 1700000000);
        QDir().mkpath(fx.backups());
        const BackupResult first = create_backup(*fx.db, BackupKind::Automatic);
        // With no earlier archive there is nothing to take entries from.
        QCOMPARE(first.reused, 0);
        const QString older = fx.backups() + QStringLiteral("/auto_backup_2000-01-01_00-00-00.zip");
        // Both archives would otherwise share a name if written within one second.
        QVERIFY(QFile::rename(first.path, older));  // so the next one gets a new name
        // Not read back yet: nothing is taken from it.
        const BackupResult unchecked = create_backup(*fx.db, BackupKind::Automatic);
        // An archive that was never checked is not used as a source, even though every file still
        // matches it.
        QCOMPARE(unchecked.reused, 0);
        // Removed so that the checked older archive is again the newest one.
        QVERIFY(QFile::remove(unchecked.path));
        check_archives(fx.backups());
        QCOMPARE(recorded_archive_check(older).state, ArchiveCheck::State::Good);

        // Same size, but the time moves by 4 seconds, beyond the two-second rounding, so the entry
        // must be deflated again.
        write_file(fx.att(QStringLiteral("sub/touched.txt")), QByteArray(5000, 'T'), 1700000004);
        // Same time but one byte longer, so the size alone shows the change.
        write_file(fx.att(QStringLiteral("resized.txt")), "123456", 1700000000);
        write_file(fx.att(QStringLiteral("new.txt")), "new");
        const BackupResult second = create_backup(*fx.db, BackupKind::Automatic);
        // files counts attachments; only same.pdf matches the earlier archive in both size and
        // time, so reused is 1.
        QCOMPARE(second.files, 4);
        QCOMPARE(second.reused, 1);
        // Nothing was written to the store: its snapshot is the same.
        QVERIFY(second.database_reused);

        // Every entry of the new archive reads back as the file is now.
        QTemporaryDir out;
        ZipReader r(second.path);
        for (const QString rel : {"same.pdf", "sub/touched.txt", "resized.txt", "new.txt"}) {
            const auto e = r.find(QStringLiteral("attachments/") + rel);
            QVERIFY2(e, qPrintable(rel));
            r.extract_to(*e, out.filePath("x"));
            QCOMPARE(read_file(out.filePath("x")), read_file(fx.att(rel)));
        }
        // A taken-over entry keeps the file's exact time, not only the two-second header value.
        QCOMPARE(qint64(r.find(QStringLiteral("attachments/same.pdf"))->mtime), qint64(1700000000));

        // A change in the store: its snapshot is deflated afresh.
        const QString kept = keep_as(second.path, "auto_backup_2000-01-02_00-00-00.zip");
        check_archives(fx.backups());
        QCOMPARE(recorded_archive_check(kept).state, ArchiveCheck::State::Good);
        TimetableStore(*fx.db).add_class(QStringLiteral("neu"));
        const BackupResult third = create_backup(*fx.db, BackupKind::Automatic);
        QVERIFY(!third.database_reused);
        // All four attachments match the checked second archive, while the database is deflated
        // again after the new class.
        QCOMPARE(third.reused, 4);
        ZipReader r3(third.path);
        r3.extract_to(*r3.find(QStringLiteral("kalvora.sqlite3")), out.filePath("db"));
        Database copy(out.filePath("db"));
        QVERIFY(class_names(copy).contains(QStringLiteral("neu")));

        // Nothing changed since an archive that was read back: the new one is
        // that archive's bytes, and reads back whole.
        const QString checked = keep_as(third.path, "auto_backup_2000-01-03_00-00-00.zip");
        check_archives(fx.backups());
        const BackupResult fourth = create_backup(*fx.db, BackupKind::Automatic);
        QVERIFY(fourth.database_reused);
        QCOMPARE(fourth.reused, 4);
        // With the database and every attachment unchanged since a checked archive, the new
        // archive is a copy of that archive's bytes.
        QCOMPARE(read_file(fourth.path), read_file(checked));
        QCOMPARE(check_archive_data(fourth.path).state, ArchiveCheck::State::Good);
        // The copy goes through a ".part" name and is renamed when done, so no temporary file
        // stays beside the result.
        QVERIFY(!QFileInfo::exists(fourth.path + QStringLiteral(".part")));
    }

    // One damaged byte in the newest archive: it is found by the check, named
    // on the dashboard, never taken from again, and the next archive holds
    // every file intact, deflated afresh from the live files.
    void a_damaged_entry_is_never_copied_forward() {
        Fixture fx;
        write_file(fx.att(QStringLiteral("a.txt")), QByteArray(200000, 'a'), 1700000000);
        write_file(fx.att(QStringLiteral("b.txt")), QByteArray(100000, 'b'), 1700000000);
        // Two attachments, so the later third backup can show that both are taken from the new
        // intact source.
        const QString first =
            keep_as(create_backup(*fx.db, BackupKind::Automatic).path, "auto_backup_2000-01-01_00-00-00.zip");
        check_archives(fx.backups());
        QCOMPARE(recorded_archive_check(first).state, ArchiveCheck::State::Good);

        // Damaged after its check: the change time gives it away, so it is
        // no source even before it is read again.
        damage_entry(first, "attachments/a.txt");
        // damage_entry restored the modification time, yet the record no longer counts as checked,
        // so the damaged archive cannot be used as a source in between.
        QCOMPARE(recorded_archive_check(first).state, ArchiveCheck::State::Unchecked);
        check_archives(fx.backups());
        const ArchiveCheck found = recorded_archive_check(first);
        QCOMPARE(found.state, ArchiveCheck::State::Damaged);
        // The check names the first entry whose data fails, here the damaged a.txt.
        QCOMPARE(found.entry, QStringLiteral("attachments/a.txt"));
        const LastBackup last = find_last_backup(fx.backups());
        QCOMPARE(last.state, LastBackup::State::Damaged);
        // The dashboard text for the newest archive must contain "beschädigt".
        QVERIFY2(last_backup_text(last).contains(QStringLiteral("beschädigt")), qPrintable(last_backup_text(last)));
        QCOMPARE(damaged_archives(fx.backups()), QStringList{first});

        // create_auto_backup must not take a.txt from the damaged archive; the comparisons below
        // show it was written from the live files.
        const QString second = keep_as(create_auto_backup(*fx.db).path, "auto_backup_2000-01-02_00-00-00.zip");
        QVERIFY(!second.isEmpty());
        QCOMPARE(check_archive_data(second).state, ArchiveCheck::State::Good);
        {
            QTemporaryDir out;
            ZipReader r(second);
            r.extract_to(*r.find(QStringLiteral("attachments/a.txt")), out.filePath("a"));
            QCOMPARE(read_file(out.filePath("a")), read_file(fx.att(QStringLiteral("a.txt"))));
        }
        check_archives(fx.backups());
        // Once the newer archive is checked and good, the last backup reads as Ok again.
        QCOMPARE(find_last_backup(fx.backups()).state, LastBackup::State::Ok);
        QCOMPARE(damaged_archives(fx.backups()), QStringList{first});  // still named on the page

        // The intact new archive is the source from now on.
        const BackupResult third = create_auto_backup(*fx.db);
        // Both attachments are now taken from the intact second archive.
        QCOMPARE(third.reused, 2);
        QCOMPARE(check_archive_data(third.path).state, ArchiveCheck::State::Good);

        // A restore that meets damage before any check did keeps it for the page.
        damage_entry(third.path, "attachments/b.txt");
        // The restore reads b.txt, finds the damage and fails.
        QVERIFY_THROWS_EXCEPTION(BackupError, restore_backup(*fx.db, third.path));
        // The restore records the damage itself, though no background check ran since the archive
        // was damaged.
        QCOMPARE(recorded_archive_check(third.path).state, ArchiveCheck::State::Damaged);
        QCOMPARE(recorded_archive_check(third.path).entry, QStringLiteral("attachments/b.txt"));
    }

    void entry_names_stay_inside_the_folder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("clean");
        // Parts ".." are dropped, not resolved: "a/../../x" becomes "a/x".
        QTest::newRow("parent") << "../x" << "x";
        QTest::newRow("absolute") << "/abs/x" << "abs/x";
        // A leading drive such as "C:" is dropped along with its separator; a colon in a later
        // part, as in "attachments/a:b", stays.
        QTest::newRow("drive") << "C:\\x" << "x";
        QTest::newRow("drive slash") << "c:/Windows/x" << "Windows/x";
        QTest::newRow("climbing") << "a/../../x" << "a/x";
        QTest::newRow("backslashes") << "attachments\\sub\\f.pdf" << "attachments/sub/f.pdf";
        QTest::newRow("dots and empties") << "attachments/./sub//f" << "attachments/sub/f";
        // A name made only of "..", "." and empty parts cleans to an empty path.
        QTest::newRow("nothing left") << "../.././" << "";
        QTest::newRow("colon later") << "attachments/a:b" << "attachments/a:b";
    }
    void entry_names_stay_inside_the_folder() {
        QFETCH(QString, name);
        QFETCH(QString, clean);
        // Each row's name must clean to exactly the expected string.
        QCOMPARE(clean_entry_path(name), clean);
    }

    void restore_brings_back_database_and_attachments() {
        Fixture fx;
        TimetableStore(*fx.db).add_class(QStringLiteral("5a"));
        write_file(fx.att(QStringLiteral("keep.pdf")), QByteArray(100000, 'k'), 1700000000);
        write_file(fx.att(QStringLiteral("sub/notes.txt")), "notes", 1700000010);
        const BackupResult backup = create_backup(*fx.db, BackupKind::Manual);
        // The state is taken after the backup, so it is what the restore must bring back.
        const auto saved = folder_state(fx.dir.path());

        TimetableStore(*fx.db).add_class(QStringLiteral("9z"));
        QFile::remove(fx.att(QStringLiteral("keep.pdf")));
        // One class, one removed and one added attachment: the restore must undo all three.
        write_file(fx.att(QStringLiteral("later.txt")), "later");

        std::vector<BackupProgress::Stage> stages;
        restore_backup(*fx.db, backup.path, [&](const BackupProgress& p) {
            // Only changes of stage are recorded, so the list shows the order of stages, not how
            // often each was reported.
            if (stages.empty() || stages.back() != p.stage) stages.push_back(p.stage);
            return true;
        });
        // "1a" is in every new store as created here; "9z" is gone, so the database was replaced,
        // not merged.
        QCOMPARE(class_names(*fx.db), (QStringList{"1a", "5a"}));
        // Attachments to the byte and the second; the database is a snapshot
        // (same data, its own header).
        auto now = folder_state(fx.dir.path());
        auto then = saved;
        // The restored database is a snapshot with the same data but its own header bytes, so only
        // attachments are compared byte for byte and by time.
        now.erase(QStringLiteral("kalvora.sqlite3"));
        then.erase(QStringLiteral("kalvora.sqlite3"));
        QCOMPARE(now, then);
        // A restore begins with checking the archive and ends by replacing the data.
        QCOMPARE(stages.front(), BackupProgress::Stage::Checking);
        QCOMPARE(stages.back(), BackupProgress::Stage::Replacing);
        // Writing after the restore shows the open store now uses the replaced file.
        TimetableStore(*fx.db).add_class(
            QStringLiteral("after"));  // the store works on the new file
    }

    void damaged_archives_are_refused_before_anything_changes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // Each row gives a kind of damage, built in the test below, and a part of the German
        // message it must cause.
        QTest::newRow("truncated") << 0 << "kein vollständiges ZIP-Archiv";
        QTest::newRow("not a zip") << 1 << "kein vollständiges ZIP-Archiv";
        QTest::newRow("database in a folder") << 2 << "ZIP enthält keine 'kalvora.sqlite3'.";
        QTest::newRow("database not sqlite") << 3 << "keine lesbare Datenbank";
        QTest::newRow("empty database") << 4 << "leer";
        QTest::newRow("attachment cannot be written") << 5 << "kann nicht angelegt werden";
        QTest::newRow("corrupted attachment data") << 6 << "beschädigt";
        QTest::newRow("another program's database") << 7 << "keine Kalvora-Datenbank";
        QTest::newRow("a key column missing") << 8 << "keine Kalvora-Datenbank";
        QTest::newRow("from a newer Kalvora") << 9 << "neueren Kalvora-Version";
        QTest::newRow("entry inflating beyond its size") << 10 << "beschädigt";
    }
    void damaged_archives_are_refused_before_anything_changes() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        Fixture fx;
        TimetableStore(*fx.db).add_class(QStringLiteral("mine"));
        write_file(fx.att(QStringLiteral("mine.txt")), "mine", 1700000000);
        QTemporaryDir scratch;
        // A real store with the class "theirs" lets each case break only one thing.
        const QByteArray good_db = valid_db_bytes(scratch.filePath("db"), QStringLiteral("theirs"));
        const QString archive = scratch.filePath("archive.zip");
        switch (kind) {
        case 0: {
            write_zip(archive, {{"kalvora.sqlite3", good_db}, {"attachments/a.txt", QByteArray(50000, 'a')}});
            QFile f(archive);
            // Half the file cuts off the central directory at the end, so it is no complete ZIP.
            QVERIFY(f.resize(f.size() / 2));
            break;
        }
        case 1:
            write_file(archive, "PK but not really a zip file at all");
            break;
        case 2:
            // The database exists, but only inside a folder, not at the archive's top level.
            write_zip(archive, {{"backup/kalvora.sqlite3", good_db}});
            break;
        case 3:
            // 8192 bytes that are not an SQLite file.
            write_zip(archive, {{"kalvora.sqlite3", QByteArray(8192, 'x')}});
            break;
        case 4:
            write_zip(archive, {{"kalvora.sqlite3", QByteArray()}});
            break;
        case 5:
            write_zip(archive, {{"kalvora.sqlite3", good_db},
                                {"attachments/" + QByteArray(300, 'n') + ".txt", "too long a name"}});
            break;
        case 6: {
            write_zip(archive, {{"kalvora.sqlite3", good_db}, {"attachments/a.txt", QByteArray(50000, 'a')}});
            // Flip bytes inside the compressed data of the attachment.
            QFile f(archive);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray all = f.readAll();
            // 17 is the length of the name; the flipped bytes lie 20 bytes after it, inside the
            // entry's compressed data.
            const qsizetype at = all.indexOf("attachments/a.txt") + 17 + 20;
            for (int i = 0; i < 8; ++i) all[at + i] = char(~all[at + i]);
            f.seek(0);
            f.write(all);
            break;
        }
        case 7:
        case 8:
        case 9: {
            const QString other = scratch.filePath("other.sqlite3");
            {
                SqlConnection con(other);
                if (kind == 7) {
                    // A valid SQLite file whose tables are another program's.
                    con.exec_script("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
                                    "INSERT INTO moz_places (url) VALUES ('https://example.org');");
                } else if (kind == 8) {
                    // The classes table has "title" where the store's own layout, as in the
                    // migration test, has "name".
                    con.exec_script("CREATE TABLE classes (id INTEGER PRIMARY KEY, title TEXT);"
                                    "CREATE TABLE subjects (id INTEGER PRIMARY KEY, name TEXT, bg TEXT,"
                                    " border TEXT, text TEXT);"
                                    "CREATE TABLE timetable (weekday INTEGER, hour INTEGER, subject_id INTEGER);"
                                    "CREATE TABLE lesson_plans (week_start TEXT, weekday INTEGER, hour INTEGER,"
                                    " title TEXT, notes TEXT, material TEXT, homework TEXT);");
                }
            }
            if (kind == 9) {
                QFile::remove(other);
                QVERIFY(QFile::copy(scratch.filePath("db"), other));
                SqlConnection con(other);
                // A copy of the valid store marked with user_version 99, a layout later than this
                // program knows.
                con.exec_script("PRAGMA user_version = 99");
            }
            write_zip(archive, {{"kalvora.sqlite3", read_file(other)}});
            break;
        }
        case 10: {
            // A million bytes that declare a thousand, in the local header
            // and the directory alike.
            write_zip(archive, {{"kalvora.sqlite3", good_db}, {"attachments/big.bin", QByteArray(1000000, 0)}});
            QFile f(archive);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray all = f.readAll();
            const auto set32 = [&](qsizetype i, quint32 v) {
                for (int b = 0; b < 4; ++b) all[i + b] = char((v >> (8 * b)) & 0xff);
            };
            // The local header is 30 bytes before the name; its uncompressed size field is at
            // offset 22.
            const qsizetype local = all.indexOf("attachments/big.bin") - 30;
            QVERIFY(local > 0 && all.mid(local, 4) == QByteArray("PK\x03\x04", 4));
            set32(local + 22, 1000);
            // The central directory copy of the name comes last; its 46-byte header keeps the
            // uncompressed size at offset 24.
            const qsizetype central = all.lastIndexOf("attachments/big.bin") - 46;
            QVERIFY(central > local && all.mid(central, 4) == QByteArray("PK\x01\x02", 4));
            // Both copies now declare 1000 bytes while the data inflates to a million, so the
            // reader must stop at the declared size.
            set32(central + 24, 1000);
            f.seek(0);
            f.write(all);
            break;
        }
        }
        const auto before = folder_state(fx.dir.path());
        std::int64_t most_unpacked = 0;
        std::int64_t declared = 0;
        try {
            restore_backup(*fx.db, archive, [&](const BackupProgress& p) {
                // Records the most bytes ever reported as unpacked and the declared total, to
                // check below that unpacking never ran beyond the sizes the archive states.
                most_unpacked = std::max(most_unpacked, p.bytes_done);
                declared = p.bytes_total;
                return true;
            });
            QFAIL("the archive must be refused");
        } catch (const BackupError& e) {
            const QString text = QString::fromUtf8(e.what());
            // Each row's German phrase must appear in the message.
            QVERIFY2(text.contains(message), e.what());
            // German first; a library's words only on the technical line. The
            // archive is at fault, never her files.
            QVERIFY2(!e.sentence().contains(QStringLiteral("CRC")) &&
                         !e.sentence().contains(QStringLiteral("Zip archive")),
                     e.what());
            // The message must not tell the user to rename or look into ".restore" files, since
            // nothing in her folder was touched.
            QVERIFY2(!text.contains(QStringLiteral("benenne")) && !text.contains(QStringLiteral(".restore")),
                     e.what());
            if (!e.detail().isEmpty()) {
                // When a technical detail exists it is the message's last line, after "Technische
                // Angabe: ".
                QVERIFY2(text.endsWith(QStringLiteral("\nTechnische Angabe: ") + e.detail().trimmed()), e.what());
            }
        }
        // Nothing beyond the declared sizes was ever unpacked.
        QVERIFY2(most_unpacked <= declared, qPrintable(QStringLiteral("%1 > %2").arg(most_unpacked).arg(declared)));
        // The refusal happens before anything changes: the data folder is as it was and the store
        // still has "mine".
        QCOMPARE(folder_state(fx.dir.path()), before);
        QVERIFY(class_names(*fx.db).contains(QStringLiteral("mine")));
    }

    void hostile_entry_names_never_leave_the_attachments_folder() {
        Fixture fx;
        QTemporaryDir scratch;
        const QByteArray good_db = valid_db_bytes(scratch.filePath("db"), QStringLiteral("theirs"));
        const QString archive = scratch.filePath("evil.zip");
        // The temporary folder's own name makes any escaped file easy to find in the parent
        // folder.
        const QByteArray tag = QFileInfo(fx.dir.path()).fileName().toUtf8();
        write_zip(archive, {
                               {"kalvora.sqlite3", good_db},
                               {"../" + tag + "-x", "up"},
                               {"attachments/../../../" + tag + "-y", "climb"},
                               {"/tmp/" + tag + "-abs", "abs"},
                               {"C:\\attachments\\win.txt", "win"},
                               {"attachments\\sub\\f.txt", "backslashes"},
                               {"attachments/link", "/etc/passwd", 0120777},
                               {"attachments/fifo", "", 0010644},
                               {"attachments/../", "dir"},
                           });
        restore_backup(*fx.db, archive);
        QCOMPARE(class_names(*fx.db), (QStringList{"1a", "theirs"}));
        // Backslashes become folders under attachments.
        QCOMPARE(read_file(fx.att(QStringLiteral("sub/f.txt"))), QByteArray("backslashes"));
        QCOMPARE(read_file(fx.att(QStringLiteral("win.txt"))), QByteArray("win"));
        // The climbing name loses its ".." parts and lands inside attachments.
        QCOMPARE(read_file(fx.att(tag + "-y")), QByteArray("climb"));
        QVERIFY(!QFileInfo::exists(fx.att(QStringLiteral("link"))));
        // exists() follows links, so a dangling link would also report false; isSymLink shows no
        // link was created at all.
        QVERIFY(!QFileInfo(fx.att(QStringLiteral("link"))).isSymLink());
        QVERIFY(!QFileInfo::exists(fx.att(QStringLiteral("fifo"))));
        const QDir parent = QFileInfo(fx.dir.path()).dir();
        // Nothing named after the temporary folder appeared beside it, so "../tag-x" and the
        // climbing name stayed inside.
        QVERIFY(parent.entryList({QString::fromUtf8(tag) + "-*"}).isEmpty());
        // The absolute name was not written to the real /tmp.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/") + tag + "-abs"));
    }

    // A file where one of the data folder's folders must be never keeps the
    // store from opening: the start names it, and a backup that needs the
    // folder fails with the same sentence.
    void a_stray_file_is_named_and_never_locks_out_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("backup_needs_it");
        // Rows say whether a backup needs that folder: backups and attachments yes, exports no.
        QTest::newRow("backups") << "backups" << true;
        QTest::newRow("attachments") << "attachments" << true;
        QTest::newRow("exports") << "exports" << false;
    }
    void a_stray_file_is_named_and_never_locks_out() {
        QFETCH(QString, folder);
        QFETCH(bool, backup_needs_it);
        Fixture fx;
        set_data_dir(fx.dir.path());
        // The guard puts the data folder back to the default even when a check fails and the slot
        // returns early.
        const auto back_to_default = qScopeGuard([] { set_data_dir(QString()); });
        // The store is closed before its folder's contents are changed.
        fx.db.reset();
        // removeRecursively also returns true when the folder does not exist, so this holds
        // whether the fixture created it or not.
        QVERIFY(QDir(fx.path(folder)).removeRecursively());
        write_file(fx.path(folder), "in the way");

        QCOMPARE(app_support_dir(), QDir::cleanPath(fx.dir.path()));
        // The store must open from the default location despite the file in the way.
        fx.db = Database::open_default();
        TimetableStore(*fx.db).add_class(QStringLiteral("works"));
        const QStringList problems = data_folder_problems(fx.dir.path());
        // Exactly one problem is reported, for the one stray file.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().startsWith(
                     QStringLiteral("Im Datenordner liegt eine Datei „%1“, wo ein Ordner sein muss").arg(folder)),
                 qPrintable(problems.first()));
        try {
            create_backup(*fx.db, BackupKind::Manual);
            QVERIFY(!backup_needs_it);
        } catch (const std::exception& e) {
            QVERIFY(backup_needs_it);
            // The backup error is word for word the sentence the start reported.
            QCOMPARE(QString::fromUtf8(e.what()), problems.first());
        }
        // Neither the start nor the backup removes or replaces the stray file.
        QCOMPARE(read_file(fx.path(folder)), QByteArray("in the way"));
    }

    void archive_without_attachments_leaves_an_empty_folder() {
        Fixture fx;
        write_file(fx.att(QStringLiteral("old.txt")), "old");
        QTemporaryDir scratch;
        const QString archive = scratch.filePath("a.zip");
        write_zip(archive, {{"kalvora.sqlite3", valid_db_bytes(scratch.filePath("db"), "x")},
                            {"attachments/", ""}});
        restore_backup(*fx.db, archive);
        QVERIFY(QFileInfo(fx.att(QString())).isDir());
        // old.txt is gone and the folder exists, empty, with no hidden entries either.
        QVERIFY(QDir(fx.att(QString())).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void archive_of_an_older_layout_is_migrated() {
        Fixture fx;
        QTemporaryDir scratch;
        const QString old = scratch.filePath("old.sqlite3");
        {
            SqlConnection con(old);
            // The tables of the earliest layout; plans and timetable without
            // the columns added later.
            con.exec_script(
                "CREATE TABLE classes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);"
                "CREATE TABLE subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,"
                " bg TEXT NOT NULL, border TEXT NOT NULL, text TEXT NOT NULL);"
                "CREATE TABLE timetable (weekday INTEGER NOT NULL, hour INTEGER NOT NULL,"
                " subject_id INTEGER, PRIMARY KEY (weekday, hour));"
                "CREATE TABLE lesson_plans (week_start TEXT NOT NULL, weekday INTEGER NOT NULL,"
                " hour INTEGER NOT NULL, title TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',"
                " material TEXT NOT NULL DEFAULT '', homework TEXT NOT NULL DEFAULT '',"
                " updated_at TEXT NOT NULL DEFAULT (datetime('now')), PRIMARY KEY (week_start, weekday, hour));"
                "INSERT INTO lesson_plans (week_start, weekday, hour, title) VALUES ('2024-12-30', 0, 1, 'Alt');");
        }
        const QString archive = scratch.filePath("old.zip");
        write_zip(archive, {{"kalvora.sqlite3", read_file(old)}});
        restore_backup(*fx.db, archive);
        // Looked up by year, week, weekday and hour after the restore migrated the old layout.
        const auto plan = PlanStore(*fx.db).get_plan({2025, 1, 0, 1});
        QVERIFY(plan);
        QCOMPARE(plan->texts.title, QStringLiteral("Alt"));
        // The migrated plan has a class id, a column the earliest layout did not have.
        QVERIFY(plan->class_id.has_value());
    }

    // A failure at any point of the swap puts everything back and reopens.
    void failure_at_every_step_of_a_restore_changes_nothing() {
        Fixture fx;
        TimetableStore(*fx.db).add_class(QStringLiteral("theirs"));
        write_file(fx.att(QStringLiteral("theirs.txt")), "theirs", 1700000000);
        const QString archive = create_backup(*fx.db, BackupKind::Manual).path;
        TimetableStore(*fx.db).add_class(QStringLiteral("mine"));
        QFile::remove(fx.att(QStringLiteral("theirs.txt")));
        write_file(fx.att(QStringLiteral("mine/a.txt")), "mine", 1700000000);
        // The state before any restore, with "mine" data, is what every failed attempt must leave.
        const auto before = folder_state(fx.dir.path());

        int step = 0;
        // Each round fails one more hook call: round 1 the first step, round 2 the second, until
        // the restore finishes.
        for (int fail_at = 1;; ++fail_at) {
            int hits = 0;
            RestoreStep failed_step{};
            try {
                restore_backup(*fx.db, archive, {}, [&](RestoreStep s) {
                    if (++hits == fail_at) {
                        failed_step = s;
                        // The exception thrown from the hook comes out of restore_backup as a
                        // BackupError, as the catch below expects.
                        throw std::runtime_error("injected");
                    }
                });
            } catch (const BackupError& e) {
                // The message must say the data stayed unchanged ("unverändert").
                QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("unverändert")), e.what());
                QVERIFY2(folder_state(fx.dir.path()) == before,
                         qPrintable(QStringLiteral("step %1: %2")
                                        .arg(fail_at)
                                        .arg(describe(before, folder_state(fx.dir.path())))));
                // The open store still reads the old data after the rollback.
                QVERIFY(class_names(*fx.db).contains(QStringLiteral("mine")));
                continue;
            }
            // The commit was reached (its own failure is only tidying up) or
            // no step was left to fail: the new state stands.
            QVERIFY(hits < fail_at || failed_step == RestoreStep::Committed);
            QVERIFY(class_names(*fx.db).contains(QStringLiteral("theirs")));
            QVERIFY(!class_names(*fx.db).contains(QStringLiteral("mine")));
            QCOMPARE(read_file(fx.att(QStringLiteral("theirs.txt"))), QByteArray("theirs"));
            // A finished restore removes its marker and the folder holding the old data.
            QVERIFY(!QFileInfo::exists(fx.path(QStringLiteral("restore.marker"))));
            QVERIFY(!QFileInfo::exists(fx.path(QStringLiteral(".restore_old"))));
            step = fail_at;
            break;
        }
        // The restore went through no earlier than round eight, so at least seven steps were each
        // failed in turn.
        QVERIFY2(step >= 8, "every step must have been tried");
    }

    // The process dies at any point of the swap; the next start (before the
    // store opens) finds either the old state or the new one, never a mix.
    void crash_at_every_step_of_a_restore_is_undone_at_the_next_start() {
        Fixture fx;
        TimetableStore(*fx.db).add_class(QStringLiteral("theirs"));
        write_file(fx.att(QStringLiteral("theirs.txt")), "theirs", 1700000000);
        const QString archive = create_backup(*fx.db, BackupKind::Manual).path;
        TimetableStore(*fx.db).add_class(QStringLiteral("mine"));
        QFile::remove(fx.att(QStringLiteral("theirs.txt")));
        write_file(fx.att(QStringLiteral("mine/a.txt")), "mine", 1700000000);
        // The parent closes its store so only the child holds the database during the swap.
        fx.db.reset();
        const auto before = folder_state(fx.dir.path());

        bool reached_commit = false;
        for (int crash_at = 1; crash_at < 20 && !reached_commit; ++crash_at) {
            // The restore runs in a child process so it can die at a chosen step without
            // unwinding.
            const pid_t pid = fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                int hits = 0;
                try {
                    Database db(fx.path(QStringLiteral("kalvora.sqlite3")));
                    restore_backup(db, archive, {}, [&](RestoreStep s) {
                        // _exit skips destructors and cleanup, as a crash would; 3 means the crash
                        // came at the commit, 2 before it.
                        if (++hits == crash_at) _exit(s == RestoreStep::Committed ? 3 : 2);
                    });
                } catch (...) {
                    // Exit 1 means the restore threw by itself, which the parent treats as a test
                    // failure.
                    _exit(1);
                }
                _exit(0);  // finished without reaching the crash
            }
            int status = 0;
            waitpid(pid, &status, 0);
            QVERIFY(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            QVERIFY2(code != 1, "the restore failed on its own");
            // Codes 0 and 3 both mean the commit was reached, which ends the loop after this
            // round.
            reached_commit = code != 2;

            // Recovery runs before the store opens, as at a real start.
            const RecoveryOutcome outcome = recover_interrupted_restore(fx.dir.path());
            // Said at this start, and at no later one.
            QCOMPARE(recovery_notice(outcome).isEmpty(), outcome == RecoveryOutcome::Nothing);
            QCOMPARE(recover_interrupted_restore(fx.dir.path()), RecoveryOutcome::Nothing);
            Database db(fx.path(QStringLiteral("kalvora.sqlite3")));
            if (code == 2) {
                // Nothing to undo when the crash came before the first move.
                QVERIFY(outcome == RecoveryOutcome::RolledBack || crash_at == 1);
                QVERIFY2(folder_state(fx.dir.path()) == before,
                         qPrintable(QStringLiteral("crash %1: %2")
                                        .arg(crash_at)
                                        .arg(describe(before, folder_state(fx.dir.path())))));
                QVERIFY(class_names(db).contains(QStringLiteral("mine")));
            } else {
                // A crash at the commit is completed by recovery; a run that finished by itself
                // needs nothing.
                QCOMPARE(outcome, code == 3 ? RecoveryOutcome::Completed : RecoveryOutcome::Nothing);
                QVERIFY(class_names(db).contains(QStringLiteral("theirs")));
                QVERIFY(!class_names(db).contains(QStringLiteral("mine")));
                QCOMPARE(read_file(fx.att(QStringLiteral("theirs.txt"))), QByteArray("theirs"));
            }
            // Neither the new nor the old state may leave ".restore" folders or marker files
            // behind.
            const QStringList leftovers = QDir(fx.dir.path()).entryList(
                {QStringLiteral(".restore*"), QStringLiteral("restore.marker*")},
                QDir::AllEntries | QDir::Hidden);
            QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(", ")));
        }
        QVERIFY(reached_commit);
        // A crash while the marker was being written leaves its temporary file.
        write_file(fx.path(QStringLiteral("restore.marker.tmp")), "kalvora-restore 1\nstate=swa");
        QCOMPARE(recover_interrupted_restore(fx.dir.path()), RecoveryOutcome::Nothing);
        // The half-written marker is deleted and nothing else is done.
        QVERIFY(!QFileInfo::exists(fx.path(QStringLiteral("restore.marker.tmp"))));
    }

    // Temporary folders of a killed backup go at the next start: only
    // Kalvora's, only older than a day, and never one a running copy holds.
    void stale_temporary_folders_are_removed_at_start() {
        QTemporaryDir temp;
        const QDateTime now = QDateTime::currentDateTime();
        // Builds a folder with a database copy, optionally a lock file, and sets the folder's time
        // to age_secs ago.
        const auto folder = [&](const QString& name, bool with_lock, qint64 age_secs) {
            const QString path = temp.filePath(name);
            QDir().mkpath(path);
            write_file(QDir(path).filePath(QStringLiteral("kalvora.sqlite3")), "copy of her data");
            if (with_lock) write_file(QDir(path).filePath(QStringLiteral("kalvora.lock")), "");
            // UTIME_OMIT leaves the access time alone; the folder's time is set after its files
            // are written, since writing into it would change it again.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {now.toSecsSinceEpoch() - age_secs, 0}};
            utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
            return path;
        };
        folder(QStringLiteral("mi_ka_backup_old"), false, 2 * 86400);
        folder(QStringLiteral("mi_ka_auto_backup_unheld"), true, 2 * 86400);
        const QString held = folder(QStringLiteral("mi_ka_backup_held"), true, 2 * 86400);
        folder(QStringLiteral("mi_ka_backup_recent"), false, 3600);
        folder(QStringLiteral("someone_else_old"), false, 2 * 86400);
        // Holding the lock makes this folder look in use by a running copy.
        auto lock = InstanceLock::acquire(QDir(held).filePath(QStringLiteral("kalvora.lock")));
        QCOMPARE(lock.outcome, InstanceLock::Outcome::Locked);

        // The given time decides the age, so folders 2 days old are stale and one an hour old is
        // not.
        remove_stale_temporary_folders(temp.path(), now);
        // Only the unheld "mi_ka_" folders older than a day are gone, including one whose lock
        // file no one holds; the other name stays whatever its age.
        QCOMPARE(QDir(temp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"mi_ka_backup_held", "mi_ka_backup_recent", "someone_else_old"}));
    }
};

KALVORA_TEST_MAIN(TestBackup)
#include "test_backup.moc"
