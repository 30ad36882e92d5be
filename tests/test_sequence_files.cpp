// Copying an entry's files, positions, duplicates and finding stored files
// again after a restore elsewhere.
#include "core/store_sequences.h"
#include "store_access.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "core/sequence_files.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Deletes every file, hidden ones included, from the attachments folder and leaves subfolders
// untouched, so each test starts with no stored copies.
void clear_attachments() {
    QDir dir(attachments_dir());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
}

// Lists an entry's stored paths in the order the store returns its rows.
QStringList stored_paths(Database& db, qint64 entry) {
    QStringList out;
    for (const auto& a : SequenceStore(db).list_sequence_attachments(entry)) out << a.stored_path;
    return out;
}

}  // namespace

// Each test gets a fresh store from init, holding one subject and one sequence whose id seq_
// keeps.
class TestSequenceFiles : public QObject {
    Q_OBJECT
    QTemporaryDir src_;
    std::unique_ptr<Database> db_;
    qint64 seq_ = 0;

    Database& db() { return *db_; }

private slots:
    void init() {
        // The database file is removed before opening and the attachments folder is cleared, so no
        // row or copy from an earlier test is seen.
        QFile::remove(db_path());
        clear_attachments();
        db_ = Database::open_default();
        const qint64 subject = TimetableStore(db()).add_subject("Mathe", "#000", "#111", "#fff");
        seq_ = SequenceStore(db()).create_sequence(subject, "Brüche");
    }
    // Releases the store before the next init removes its file.
    void cleanup() { db_.reset(); }

    // Each row gives a wanted name, the names already in the folder and the name expected back.
    // The counter starts at _1, goes past taken ones and sits before the last suffix, so
    // "archiv.tar.gz" becomes "archiv.tar_1.gz". A name whose only dot is its first character
    // counts as having no suffix.
    void free_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("stored");
        QTest::newRow("free") << "Blatt.pdf" << QStringList{} << "Blatt.pdf";
        QTest::newRow("taken once") << "Blatt.pdf" << QStringList{"Blatt.pdf"} << "Blatt_1.pdf";
        QTest::newRow("taken twice") << "Blatt.pdf" << QStringList{"Blatt.pdf", "Blatt_1.pdf"}
                                     << "Blatt_2.pdf";
        QTest::newRow("counter before the last suffix")
            << "archiv.tar.gz" << QStringList{"archiv.tar.gz"} << "archiv.tar_1.gz";
        QTest::newRow("only dot first: no suffix") << ".notizen" << QStringList{".notizen"}
                                                   << ".notizen_1";
        QTest::newRow("no suffix") << "README" << QStringList{"README"} << "README_1";
    }
    void free_names() {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, stored);
        // Each row gets its own empty folder, so only the listed names are taken.
        QTemporaryDir dir;
        for (const QString& t : taken) make_test_file(dir.path(), t);
        QCOMPARE(free_sequence_attachment_name(dir.path(), name), stored);
    }

    void positions_append_after_the_highest() {
        QCOMPARE(next_sequence_position(db(), seq_), qint64(1));
        std::vector<qint64> ids;
        for (qint64 p = 1; p <= 3; ++p)
            ids.push_back(SequenceStore(db()).create_sequence_entry(seq_, p));
        // Entries at 1, 2 and 3 lose the middle one. The highest is still 3, so the next position
        // is 4, while an empty sequence started at 1.
        SequenceStore(db()).delete_sequence_entry(ids[1]);
        // The gap stays; the next entry goes after the highest.
        QCOMPARE(next_sequence_position(db(), seq_), qint64(4));
    }

    void saving_copies_files_under_free_names() {
        const QString blatt = make_test_file(src_.path(), "Blatt.pdf", "neu");
        // The source file's modification time is moved 30 days back so the copy can be shown to
        // keep it.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
        {
            QFile f(blatt);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // With Blatt.pdf and Blatt_1.pdf already taken, the copy must land at Blatt_2.pdf.
        make_test_file(attachments_dir(), "Blatt.pdf", "alt");
        make_test_file(attachments_dir(), "Blatt_1.pdf", "alt");
        // weg.docx is never created, so its copy fails.
        const QString gone = QDir(src_.path()).filePath("weg.docx");
        const QString other = make_test_file(src_.path(), "Folie.png");
        const qint64 entry = SequenceStore(db()).create_sequence_entry(seq_, 1);

        const auto result = save_sequence_entry(
            db(), entry, {.title = "Einstieg", .notes = "Ablauf"},
            {{blatt, "Blatt.pdf"}, {gone, "weg.docx"}, {other, "Folie.png"}}, {});

        // The vanished file is named; the others are stored all the same.
        QCOMPARE(result.failed_files, QStringList{"weg.docx"});
        QCOMPARE(SequenceStore(db()).get_sequence_entry(entry)->texts.title,
                 QStringLiteral("Einstieg"));
        const auto rows = SequenceStore(db()).list_sequence_attachments(entry);
        // Three files were given and one is missing, which leaves two rows in the given order.
        QCOMPARE(rows.size(), size_t(2));
        const QString target = QDir(attachments_dir()).filePath("Blatt_2.pdf");
        // Relative to the attachments folder: the row holds in any data
        // folder the data is restored into.
        QCOMPARE(rows[0].stored_path, QStringLiteral("Blatt_2.pdf"));
        QCOMPARE(QFileInfo(sequence_attachment_file(rows[0])).absoluteFilePath(),
                 QFileInfo(target).absoluteFilePath());
        // The original name keeps what was given, while filename holds the name actually stored.
        QCOMPARE(rows[0].original_name.value_or(""), QStringLiteral("Blatt.pdf"));
        QCOMPARE(rows[0].filename.value_or(""), QStringLiteral("Blatt_2.pdf"));
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("neu"));
        // The times are compared in whole seconds.
        QCOMPARE(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        QCOMPARE(rows[1].original_name.value_or(""), QStringLiteral("Folie.png"));
    }

    void removing_paths_removes_rows_only() {
        // Two rows point at the same file and a third at another. The removal list also holds a
        // path no row has, which is passed over.
        const QString shared = make_test_file(attachments_dir(), "Blatt.pdf");
        const QString kept = make_test_file(attachments_dir(), "Lösung.pdf");
        const qint64 entry = SequenceStore(db()).create_sequence_entry(seq_, 1);
        SequenceStore(db()).add_sequence_attachment(entry, shared, "Blatt.pdf");
        SequenceStore(db()).add_sequence_attachment(
            entry, shared, "Blatt.pdf");  // a duplicate row of the same file
        SequenceStore(db()).add_sequence_attachment(entry, kept, "Lösung.pdf");

        save_sequence_entry(db(), entry, {}, {}, {shared, "/gibt/es/nicht.pdf"});

        // Every row of the removed path goes, and the other row stays.
        QCOMPARE(stored_paths(db(), entry), QStringList{kept});
        QVERIFY(QFileInfo::exists(shared));  // other entries may still point at it
    }

    void failed_save_keeps_no_copy() {
        const QString blatt = make_test_file(src_.path(), "Blatt.pdf");
        const qint64 entry = SequenceStore(db()).create_sequence_entry(seq_, 1);
        // The trigger aborts any update of sequence_entries, so the save throws. Afterwards
        // neither an attachment row nor a copy in the attachments folder may remain.
        raw_sql(db()).exec_script(
            "CREATE TRIGGER refuse BEFORE UPDATE ON sequence_entries "
            "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 save_sequence_entry(db(), entry, {.title = "x"},
                                                     {{blatt, "Blatt.pdf"}}, {}));
        QVERIFY(SequenceStore(db()).list_sequence_attachments(entry).empty());
        QVERIFY(QDir(attachments_dir()).entryList(QDir::Files).isEmpty());
    }

    void duplicate_shares_stored_files() {
        const QString file = make_test_file(attachments_dir(), "Blatt_1.pdf");
        // Positions 1, 2 and 5 exist, so the copy goes to 6.
        const qint64 first = SequenceStore(db()).create_sequence_entry(
            seq_, 1, {.title = "Eins", .notes = "N", .material = "M", .homework = "H"});
        SequenceStore(db()).create_sequence_entry(seq_, 2);
        SequenceStore(db()).create_sequence_entry(seq_, 5);
        SequenceStore(db()).add_sequence_attachment(first, file, "Blatt.pdf");

        // The copy's row shares the stored file, so no new file appears in the folder.
        const qint64 copy = duplicate_sequence_entry(db(), seq_, first);

        const auto e = *SequenceStore(db()).get_sequence_entry(copy);
        QCOMPARE(e.position, qint64(6));  // at the end, not beside its source
        QCOMPARE(e.texts.title, QStringLiteral("Eins"));
        QCOMPARE(e.texts.homework, QStringLiteral("H"));
        const auto rows = SequenceStore(db()).list_sequence_attachments(copy);
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].stored_path, file);
        // The copy's original name is the stored file's name, Blatt_1.pdf, not the source row's
        // Blatt.pdf.
        QCOMPARE(rows[0].original_name.value_or(""), QStringLiteral("Blatt_1.pdf"));
        QCOMPARE(QDir(attachments_dir()).entryList(QDir::Files).size(), 1);

        // Removing the file from the copy leaves the source and the file alone.
        save_sequence_entry(db(), copy, {.title = "Eins"}, {}, {file});
        QVERIFY(SequenceStore(db()).list_sequence_attachments(copy).empty());
        QCOMPARE(stored_paths(db(), first), QStringList{file});
        QVERIFY(QFileInfo::exists(file));
    }

    void stored_files_are_found_after_a_restore_elsewhere() {
        // local is the file most cases should find by name in this attachments folder, while here
        // exists only outside it.
        const QString local = make_test_file(attachments_dir(), "Blatt_1.pdf");
        const QString here = make_test_file(src_.path(), "hier.pdf");
        // The same data restored into a second data folder on this computer:
        // the first folder's copy still exists at the stored path.
        const QString first_folder =
            make_test_file(QDir(src_.path()).filePath("Stick/attachments"), "Blatt_1.pdf");
        const QString elsewhere = "/Users/frau.alt/Library/Application Support/Mirelda/Kalvora/"
                                  "attachments/Blatt_1.pdf";
        // stored and filename are the row's two fields, and expected is the path the lookup must
        // give, with empty meaning none.
        struct Case {
            QString stored;
            QString filename;
            QString expected;
        };
        // The cases fix the lookup order. A name inside this attachments folder, taken from
        // filename or else from the stored path's last part (Windows separators included), wins
        // over the stored path even where that path exists. An existing absolute path comes next,
        // and otherwise the stored path is returned unchanged. A filename with "../" is not
        // followed out of the folder, a relative stored path is read inside it, and an empty
        // stored path gives an empty result even with a filename.
        const QList<Case> cases = {
            {elsewhere, "Blatt_1.pdf", local},
            {elsewhere, "", local},  // a row without filename: the path's last part
            {"C:\\Users\\alt\\attachments\\Blatt_1.pdf", "", local},
            {"/nirgends/anders.pdf", "Blatt_1.pdf", local},  // filename wins
            {first_folder, "Blatt_1.pdf", local},  // this data folder's copy comes first
            {first_folder, "", local},
            {here, "", here},  // the absolute path as the last resort
            {"/nirgends/fehlt.pdf", "", "/nirgends/fehlt.pdf"},
            // A stored name leads nowhere outside the attachments folder.
            {"/nirgends/x.pdf", "../../" + QFileInfo(here).fileName(), "/nirgends/x.pdf"},
            {"Blatt_1.pdf", "", local},  // relative: inside the attachments folder
            {"", "Blatt_1.pdf", ""},
        };
        for (const Case& c : cases) {
            const QString found = sequence_attachment_file(c.stored, c.filename);
            // Both sides go through absoluteFilePath so normalized paths are compared, and an
            // empty side is kept empty instead of being passed through QFileInfo.
            QCOMPARE(found.isEmpty() ? QString() : QFileInfo(found).absoluteFilePath(),
                     c.expected.isEmpty() ? QString() : QFileInfo(c.expected).absoluteFilePath());
        }
    }
};

KALVORA_TEST_MAIN(TestSequenceFiles)
#include "test_sequence_files.moc"
