/*
 * Checks the weekly attachment export from three sides. The first is how safe_name turns any text
 * into a folder or file name. The second is how ensure_unique_dir and ensure_unique_file pick the
 * next free "_N" name. The third is what export_week_attachments writes: a week folder holding
 * weekday and subject subfolders with hour-prefixed copies, plus a tab-separated EXPORT_INDEX.txt.
 * Each export case opens a fresh default database, builds classes, subjects and cells through
 * TimetableStore, and saves plans with files through save_plan_with_files. It then reads the
 * exported tree back byte by byte, together with the returned copied and skipped counts.
 */
#include "core/store_plans.h"
#include "store_access.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "core/plan_files.h"
#include "core/week_export.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that can't be opened yields the marker "<missing>" rather than empty bytes, so a missing
// copy never compares equal to an expected empty content and the failure output shows what
// happened.
QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

}  // namespace

class TestWeekExport : public QObject {
    Q_OBJECT

private slots:
    void safe_name_rules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Mathe" << "Mathe";
        QTest::newRow("nine characters") << "a/b\\c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("runs of white space") << "  Arbeits  blatt\t\n neu  " << "Arbeits blatt neu";
        QTest::newRow("only blanks") << "   " << "_";
        QTest::newRow("empty") << "" << "_";
        // Under NFKC the ligature "ﬁ" becomes "fi", the superscript two becomes "2" and the
        // full-width M becomes a plain "M".
        QTest::newRow("NFKC") << QString::fromUtf8("ﬁle² Ｍathe") << "file2 Mathe";
        // The no-break space and the em space count as white space, so both fold into the single
        // blank between a and b.
        QTest::newRow("no-break space folds") << QString::fromUtf8("a\u00a0\u2003b") << "a b";
        // The cut at 120 characters falls before the extension, so the ".pdf" is lost rather than
        // kept.
        QTest::newRow("130 characters") << QString(125, 'x') + ".pdf" << QString(120, 'x');
        // After the collapse the text is 119 y, one blank, then "zz", which is 122 characters;
        // cutting to 120 leaves a trailing blank, and that blank is trimmed, giving 119 y.
        QTest::newRow("cut before a blank") << QString(119, 'y') + "  zz" << QString(119, 'y');
        // Each dot of ".." is replaced, giving one underscore per character.
        QTest::newRow("parent folder") << ".." << "__";
        // Trimming leaves ".", which becomes a single underscore.
        QTest::newRow("this folder") << " . " << "_";
        // Only "." and ".." are replaced; three dots are an ordinary name.
        QTest::newRow("three dots stay") << "..." << "...";
    }
    void safe_name_rules() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(safe_name(text), expected);
    }

    // A free path comes back unchanged; a taken path gets the lowest free "_N" from 2 upward. For
    // files, the suffix goes before the last extension.
    void unique_names() {
        QTemporaryDir tmp;
        const QString d = QDir(tmp.path()).filePath("KW_07_2025");
        QCOMPARE(ensure_unique_dir(d), d);
        QDir().mkdir(d);
        QDir().mkdir(d + "_2");
        // With d and d_2 both taken, the search continues to _3.
        QCOMPARE(ensure_unique_dir(d), d + "_3");

        const auto file_in = [&](const QString& name) { return QDir(tmp.path()).filePath(name); };
        make_test_file(tmp.path(), "blatt.pdf", "x");
        make_test_file(tmp.path(), ".hidden", "x");
        make_test_file(tmp.path(), "noext", "x");
        make_test_file(tmp.path(), "a.tar.gz", "x");
        QCOMPARE(ensure_unique_file(file_in("neu.pdf")), file_in("neu.pdf"));
        QCOMPARE(ensure_unique_file(file_in("blatt.pdf")), file_in("blatt_2.pdf"));
        // A name that starts with its only dot has no extension here, so the suffix is appended to
        // the end.
        QCOMPARE(ensure_unique_file(file_in(".hidden")), file_in(".hidden_2"));
        QCOMPARE(ensure_unique_file(file_in("noext")), file_in("noext_2"));
        // Only the last extension is split off, so the suffix lands between "tar" and "gz".
        QCOMPARE(ensure_unique_file(file_in("a.tar.gz")), file_in("a.tar_2.gz"));
    }

    // A class with no lessons still gets a week folder. Each repeated export of the same week
    // takes the next free folder name instead of writing into the earlier one.
    void week_without_attachments() {
        auto db = Database::open_default();
        const qint64 cls = TimetableStore(*db).add_class("Leer");
        QTemporaryDir target;
        for (const char* expected : {"KW_07_2025", "KW_07_2025_2", "KW_07_2025_3"}) {
            const auto r = export_week_attachments(*db, 2025, 7, cls, target.path());
            QCOMPARE(r.week_dir, QDir(target.path()).filePath(expected));
            QCOMPARE(r.copied, 0);
            QCOMPARE(r.skipped, 0);
            QCOMPARE(QDir(r.week_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"EXPORT_INDEX.txt"});
            // The index is its lines joined by newlines plus one final newline, so an export with
            // no lines is exactly "\n".
            QCOMPARE(read_file(QDir(r.week_dir).filePath("EXPORT_INDEX.txt")), QByteArray("\n"));
        }
        // A week folder that can't be created ends the export.
        const QString blocker = make_test_file(target.path(), "datei", "x");
        // The target is a regular file, so no week folder can be made beneath it;
        // export_week_attachments throws FileError instead of returning counts.
        QVERIFY_THROWS_EXCEPTION(FileError, export_week_attachments(*db, 2025, 7, cls, blocker));
    }

    void tree_and_index() {
        auto db = Database::open_default();
        QTemporaryDir src;
        const qint64 c7 = TimetableStore(*db).add_class("7a");
        const qint64 c8 = TimetableStore(*db).add_class("8b");
        const qint64 mathe =
            TimetableStore(*db).add_subject("Mathe", "#111111", "#222222", "#333333");
        const qint64 odd =
            TimetableStore(*db).add_subject("Deu/tsch: A", "#111111", "#222222", "#333333");
        // Hours are written with two digits in the file prefix: hour 3 becomes "03_" and hour 10
        // becomes "10_".
        TimetableStore(*db).set_timetable_cell(0, 3, mathe, c7);
        TimetableStore(*db).set_timetable_cell(0, 4, mathe, c7);
        TimetableStore(*db).set_timetable_cell(0, 10, mathe, c7);
        TimetableStore(*db).set_timetable_cell(1, 1, odd, c7);
        TimetableStore(*db).set_timetable_cell(1, 2, mathe, c7);  // emptied after planning, below
        TimetableStore(*db).set_timetable_cell(1, 3, mathe,
                                               c7);  // given to 8b after planning, below
        TimetableStore(*db).set_timetable_cell(2, 1, mathe, c7);
        // The split subject doesn't change the folder: the Wednesday plan is still filed under the
        // cell's main subject, Mathe.
        TimetableStore(*db).set_timetable_split(2, 1, odd);

        const QString blatt = make_test_file(src.path(), "blatt.pdf", "B1");
        // Two different files with the same name attached to one slot: the second copy becomes
        // 03_blatt_2.pdf.
        const QString blatt2 = make_test_file(src.path() + "/other", "blatt.pdf", "B2");
        // The copied file name goes through safe_name and becomes "a b c.txt"; the index keeps the
        // original name, tab included.
        const QString spaced = make_test_file(src.path(), "a  b\t c.txt", "S");
        const QString gone = make_test_file(src.path(), "weg.pdf", "W");
        const QString misc = make_test_file(src.path(), "m.txt", "M");
        // The exported copy must carry this modification time, so the time has to survive both the
        // save into the store and the copy out of it.
        const QDateTime old_time = QDateTime::fromString("2024-01-02T03:04:05", Qt::ISODate);
        {
            QFile f(blatt);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old_time, QFileDevice::FileModificationTime));
        }

        // Saves a plan at the given slot of 2025 with empty plan fields and the listed files
        // attached, and returns its rowid; the week defaults to 7.
        const auto save = [&](int wd, int h, qint64 cls, const QStringList& files, int week = 7) {
            return save_plan_with_files(*db, {2025, week, wd, h}, {}, cls, {{}, files})
                .plan_rowid;
        };
        save(0, 10, c7, {spaced});
        save(0, 3, c7, {blatt, blatt2});
        const qint64 missing_plan = save(0, 4, c7, {gone});
        save(1, 1, c7, {misc});
        save(1, 2, c7, {misc});
        save(1, 3, c7, {misc});
        // The slot's cell decides the class: an emptied cell leaves the plan
        // with its own class, a cell of another class takes the plan along.
        TimetableStore(*db).set_timetable_cell(1, 2, std::nullopt);
        // The plan at Tuesday hour 3 now follows the cell to 8b, so it is left out of the 7a
        // export.
        TimetableStore(*db).set_timetable_cell(1, 3, mathe, c8);
        save(2, 1, c7, {misc});
        save(3, 1, c8, {misc});           // another class
        // Saved without class (timetable page): exported with its cell's class.
        TimetableStore(*db).set_timetable_cell(4, 2, mathe, c8);
        save_plan_with_files(*db, {2025, 7, 4, 2}, {}, std::nullopt, {{}, {misc}});
        // Clears the class of the Wednesday plan; because its cell belongs to 7a, it is still
        // exported there.
        raw_sql(*db).exec_script("UPDATE lesson_plans SET class_id = NULL WHERE weekday = 2");
        save(0, 3, c7, {misc}, 8);        // another week
        const auto missing_rows = PlanStore(*db).list_attachments(missing_plan);
        // Deleting the stored copy makes the "weg.pdf" attachment appear as a MISSING line with no
        // target path.
        QVERIFY(QFile::remove(QDir(attachments_dir()).filePath(missing_rows[0].stored_path)));
        PlanStore(*db).add_attachment(missing_plan, "", "leer.pdf");  // no stored name: no line
        PlanStore(*db).add_attachment(missing_plan, "../../escape.txt",
                                      "x");  // never read from outside

        QTemporaryDir target;
        const auto r = export_week_attachments(*db, 2025, 7, c7, target.path());
        QCOMPARE(r.week_dir, QDir(target.path()).filePath("KW_07_2025"));
        // The six copies are the two blatt files, the spaced file and the three m.txt plans on
        // Tuesday and Wednesday.
        QCOMPARE(r.copied, 6);
        QCOMPARE(r.skipped, 3);

        const QDir week(r.week_dir);
        QCOMPARE(read_file(week.filePath("Montag/Mathe/03_blatt.pdf")), QByteArray("B1"));
        QCOMPARE(read_file(week.filePath("Montag/Mathe/03_blatt_2.pdf")), QByteArray("B2"));
        QCOMPARE(QFileInfo(week.filePath("Montag/Mathe/03_blatt.pdf")).lastModified(), old_time);
        QCOMPARE(read_file(week.filePath("Montag/Mathe/10_a b c.txt")), QByteArray("S"));
        QCOMPARE(read_file(week.filePath("Dienstag/Deu_tsch_ A/01_m.txt")), QByteArray("M"));
        QCOMPARE(read_file(week.filePath("Dienstag/Unbekannt/02_m.txt")), QByteArray("M"));
        QCOMPARE(read_file(week.filePath("Mittwoch/Mathe/01_m.txt")), QByteArray("M"));
        // Only weekdays with copied files get a folder. entryList sorts by name, which puts
        // Dienstag before Mittwoch and Montag.
        QCOMPARE(week.entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{"Dienstag", "Mittwoch", "Montag"}));

        // The store chooses the stored names, so the expected index lines are built from the
        // attachment rows of each week 7 slot, in list order.
        const auto stored = [&](int wd, int h) {
            const auto rowid = PlanStore(*db).plan_rowid({2025, 7, wd, h});
            QStringList out;
            for (const auto& a : PlanStore(*db).list_attachments(*rowid)) out << a.stored_path;
            return out;
        };
        // The Monday that starts ISO week 7 of 2025.
        const QString ws = "2025-02-10";
        // Each line holds status, week start, weekday, hour, the unchanged subject name, stored
        // path and original name, separated by tabs. OK lines add the path relative to the week
        // folder.
        const QStringList expected = {
            "OK\t" + ws + "\t0\t3\tMathe\t" + stored(0, 3)[0] + "\tblatt.pdf\tMontag/Mathe/03_blatt.pdf",
            "OK\t" + ws + "\t0\t3\tMathe\t" + stored(0, 3)[1] + "\tblatt.pdf\tMontag/Mathe/03_blatt_2.pdf",
            "MISSING\t" + ws + "\t0\t4\tMathe\t" + missing_rows[0].stored_path + "\tweg.pdf",
            "MISSING\t" + ws + "\t0\t4\tMathe\t../../escape.txt\tx",
            "OK\t" + ws + "\t0\t10\tMathe\t" + stored(0, 10)[0] + "\ta  b\t c.txt\tMontag/Mathe/10_a b c.txt",
            "OK\t" + ws + "\t1\t2\tUnbekannt\t" + stored(1, 2)[0] + "\tm.txt\tDienstag/Unbekannt/02_m.txt",
            "OK\t" + ws + "\t1\t1\tDeu/tsch: A\t" + stored(1, 1)[0] + "\tm.txt\tDienstag/Deu_tsch_ A/01_m.txt",
            "OK\t" + ws + "\t2\t1\tMathe\t" + stored(2, 1)[0] + "\tm.txt\tMittwoch/Mathe/01_m.txt",
        };
        QCOMPARE(QString::fromUtf8(read_file(week.filePath("EXPORT_INDEX.txt"))),
                 expected.join('\n') + '\n');
    }

    // A plan written on the timetable page (no class of its own), the store
    // opened again, and the export of the cell's class: the files are there.
    void a_plan_from_the_grid_is_exported_with_its_cell_class() {
        auto db = Database::open_default();
        QTemporaryDir src;
        const qint64 c7 = TimetableStore(*db).add_class("7b");
        const qint64 physik =
            TimetableStore(*db).add_subject("Physik", "#111111", "#222222", "#333333");
        TimetableStore(*db).set_timetable_cell(2, 4, physik, c7);
        const QString blatt = make_test_file(src.path(), "blatt.pdf", "B");
        // The plan is saved without a class. After the close and reopen, its class_id reads back
        // as the class of cell (2, 4).
        save_plan_with_files(*db, {2025, 7, 2, 4}, {.title = "Raster"}, std::nullopt, {{}, {blatt}});
        db->close();
        db->reopen();
        QCOMPARE(PlanStore(*db).get_plan({2025, 7, 2, 4})->class_id, std::optional<qint64>(c7));

        QTemporaryDir target;
        const auto r = export_week_attachments(*db, 2025, 7, c7, target.path());
        QCOMPARE(r.copied, 1);
        QCOMPARE(r.skipped, 0);
        // Wednesday, hour 4, under the subject name, from a plan that had no class of its own when
        // saved.
        QCOMPARE(read_file(QDir(r.week_dir).filePath("Mittwoch/Physik/04_blatt.pdf")), QByteArray("B"));
        // The default class, which the plan was moved to before, exports nothing.
        const qint64 first = TimetableStore(*db).list_classes().front().id;
        // The first listed class differs from 7b, so an empty result for it shows that the plan is
        // no longer counted there.
        QVERIFY(first != c7);
        QCOMPARE(export_week_attachments(*db, 2025, 7, first, target.path()).copied, 0);
    }
};

KALVORA_TEST_MAIN(TestWeekExport)
#include "test_week_export.moc"
