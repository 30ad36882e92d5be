/*
 * Tests for saving, loading and deleting lesson plans together with their attachment files. Before
 * each test, init closes the database, deletes its file, empties the attachments folder and opens
 * a fresh default store. The tests write source files into one temporary folder and drive
 * save_plan_with_files, delete_plan_with_files and load_plan_with_files. They then check both the
 * store rows, through PlanStore and raw SQL, and the files actually present in attachments_dir().
 * Failure cases break the store on purpose and require rows, files and transaction state to stay
 * exactly as before.
 */
#include "core/lesson_texts.h"
#include "store_access.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "core/plan_files.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A set, so the comparisons ignore listing order. System is included so that entries which are not
// plain files are listed too.
QSet<QString> attachment_files() {
    const auto list = QDir(attachments_dir()).entryList(QDir::Files | QDir::System);
    return QSet<QString>(list.begin(), list.end());
}

// Removes every entry that attachment_files() would list; subfolders are left alone.
void clear_attachments() {
    QDir dir(attachments_dir());
    for (const QString& name : dir.entryList(QDir::Files | QDir::System)) dir.remove(name);
}

// Builds LessonTexts in the order title, notes, material, homework; any text not given stays
// empty.
LessonTexts texts(const QString& title, const QString& notes = {}, const QString& material = {},
                  const QString& homework = {}) {
    return LessonTexts{title, notes, material, homework};
}

}  // namespace

class TestPlanFiles : public QObject {
    Q_OBJECT

private:
    // Held by pointer so init can close the connection before the database file is deleted and a
    // new one is opened.
    std::unique_ptr<Database> db_;
    // Source files for every test of this class are made here; the store only ever holds copies of
    // them.
    QTemporaryDir src_;
    // The slot all tests write to unless they name another one.
    const PlanSlot slot_{2026, 51, 1, 3};

    // Counts plan rows directly in SQL, so every plan counts whatever its class.
    int plan_count() {
        auto st = raw_sql(*db_).prepare("SELECT COUNT(*) FROM lesson_plans");
        st.step();
        return int(st.int64(0));
    }
    // Gives nullopt both when there is no plan and when the plan has no class; tests that must
    // tell these apart also read the plan itself.
    std::optional<qint64> plan_class(const PlanSlot& s) {
        const auto p = PlanStore(*db_).get_plan(s);
        return p ? p->class_id : std::nullopt;
    }

private slots:
    void init() {
        // The old connection is dropped first, so nothing holds the file while it is removed and
        // open_default starts from an empty store.
        db_.reset();
        QFile::remove(db_path());
        clear_attachments();
        db_ = Database::open_default();
    }

    // Rows: only the last dot of the file name counts; a dot in a folder name ("/tmp/a.b/datei"),
    // a leading-dot-only name and a trailing dot give no suffix; the case of the suffix is kept.
    void suffix_rules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "blatt.pdf" << ".pdf";
        QTest::newRow("several dots") << "blatt.teil.pdf" << ".pdf";
        QTest::newRow("no dot") << "README" << "";
        QTest::newRow("leading dot only") << ".bashrc" << "";
        QTest::newRow("trailing dot") << "blatt." << "";
        QTest::newRow("with folder") << "/tmp/a.b/datei" << "";
        QTest::newRow("path and suffix") << "/tmp/x/Bild.PNG" << ".PNG";
    }
    void suffix_rules() {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QCOMPARE(attachment_suffix(name), suffix);
        // A fresh name is 32 lowercase hex characters followed by the same suffix; for example
        // "/tmp/x/Bild.PNG" gives 32 hex characters plus ".PNG".
        const QString fresh = new_attachment_name(name);
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                     .match(fresh.left(32))
                     .hasMatch(),
                 qPrintable(fresh));
        QCOMPARE(fresh.mid(32), suffix);
    }

    void save_new_plan_with_two_files_and_class() {
        // a has two dots and is given an old modification time; b has no suffix and the unusual
        // permission set below; neither matches what a plain copy would give.
        const QString a = make_test_file(src_.path(), "Arbeitsblatt.teil.pdf", "AAAA");
        const QString b = make_test_file(src_.path(), "README", "BB");
        const QDateTime old_time = QDateTime::fromString("2024-03-01T10:20:30", Qt::ISODate);
        {
            QFile f(a);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old_time, QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::setPermissions(b, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup));
        // `gone` is never created, so copying it must fail.
        const QString gone = QDir(src_.path()).filePath("weg.pdf");

        const qint64 cls = TimetableStore(*db_).add_class("7a");
        // The second list holds the files to add, in order a, gone, b; the first, empty here,
        // holds attachment ids to remove.
        const auto result = save_plan_with_files(*db_, slot_, texts("Brüche", {}, "AB"),
                                                 cls, {{}, {a, gone, b}});
        // The missing file is reported by its file name only, and it does not stop the plan, its
        // class or the other two files from being saved.
        QCOMPARE(result.failed_files, QStringList{"weg.pdf"});
        QCOMPARE(plan_count(), 1);
        QCOMPARE(plan_class(slot_), std::optional<qint64>(cls));
        const auto rows = PlanStore(*db_).list_attachments(result.plan_rowid);
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].original_name, QString("Arbeitsblatt.teil.pdf"));
        QCOMPARE(rows[1].original_name, QString("README"));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}\\.pdf$").match(rows[0].stored_path).hasMatch());
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(rows[1].stored_path).hasMatch());
        // Exactly the two stored files exist in the attachments folder; the failed copy left
        // nothing behind.
        QCOMPARE(attachment_files(), (QSet<QString>{rows[0].stored_path, rows[1].stored_path}));

        const QFileInfo copy_a(QDir(attachments_dir()).filePath(rows[0].stored_path));
        const QFileInfo copy_b(QDir(attachments_dir()).filePath(rows[1].stored_path));
        // The copy keeps the source's modification time.
        QCOMPARE(copy_a.lastModified(), old_time);
        // The copy keeps the source's permission bits, compared under the same mask on both sides.
        QCOMPARE(copy_b.permissions() & 0x0FFF, QFileInfo(b).permissions() & 0x0FFF);
        QFile fa(copy_a.filePath());
        QVERIFY(fa.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), QByteArray("AAAA"));
    }

    void save_existing_plan_keeps_rowid_and_applies_changes() {
        // A plan first written elsewhere, without class.
        PlanStore(*db_).write_plan(slot_, texts("alt"));
        const qint64 cls = TimetableStore(*db_).add_class("7a");
        const QString a = make_test_file(src_.path(), "a.txt", "a");
        const QString b = make_test_file(src_.path(), "b.txt", "b");
        // The existing plan is updated; a class of nullopt leaves it without class.
        const auto first = save_plan_with_files(*db_, slot_, texts("eins"), std::nullopt,
                                                {{}, {a, b}});
        QCOMPARE(plan_class(slot_), std::nullopt);
        const auto rows = PlanStore(*db_).list_attachments(first.plan_rowid);
        QCOMPARE(int(rows.size()), 2);

        // Another plan's attachment must not be touched through this one.
        const PlanSlot other{2026, 51, 2, 1};
        // A second plan in another slot gets its own copy of a; its attachment id is then offered
        // for removal through the first plan.
        const auto other_saved =
            save_plan_with_files(*db_, other, texts("x"), std::nullopt, {{}, {a}});
        const auto other_rows = PlanStore(*db_).list_attachments(other_saved.plan_rowid);

        // The removal list holds the other plan's attachment id and this plan's first one; only
        // the one belonging to this plan may go.
        const auto second = save_plan_with_files(
            *db_, slot_, texts("zwei", {}, {}, "S. 4"), cls,
            {{other_rows[0].id, rows[0].id}, {}});
        // Saving over an existing plan keeps its rowid.
        QCOMPARE(second.plan_rowid, first.plan_rowid);
        QVERIFY(second.failed_files.isEmpty());
        const auto plan = PlanStore(*db_).get_plan({2026, 51, 1, 3});
        QCOMPARE(plan->texts.title, QString("zwei"));
        QCOMPARE(plan->texts.homework, QString("S. 4"));
        QCOMPARE(plan->class_id, std::optional<qint64>(cls));
        const auto left = PlanStore(*db_).list_attachments(first.plan_rowid);
        QCOMPARE(int(left.size()), 1);
        QCOMPARE(left[0].id, rows[1].id);
        QVERIFY(!attachment_files().contains(rows[0].stored_path));
        QVERIFY(attachment_files().contains(rows[1].stored_path));
        QCOMPARE(int(PlanStore(*db_).list_attachments(other_saved.plan_rowid).size()), 1);
        QVERIFY(attachment_files().contains(other_rows[0].stored_path));

        // Saving without a class leaves the class the plan has.
        save_plan_with_files(*db_, slot_, texts("drei"), std::nullopt, {});
        // Saved with nullopt class and no file changes, the plan still has class cls.
        QCOMPARE(plan_class(slot_), std::optional<qint64>(cls));
    }

    void failed_save_leaves_nothing_behind() {
        const QString a = make_test_file(src_.path(), "a.txt", "a");
        // Without the attachments table, adding the file's row fails after the plan row could have
        // been written.
        raw_sql(*db_).exec_script("DROP TABLE lesson_plan_attachments");
        // The DatabaseError reaches the caller.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, save_plan_with_files(*db_, slot_, texts("t"),
                                                                     std::nullopt, {{}, {a}}));
        // No plan row and no copied file remain: the plan write and the copy are both undone.
        QCOMPARE(plan_count(), 0);
        QVERIFY(attachment_files().isEmpty());
        // A slot the store refuses throws InputError, even with nothing to save.
        QVERIFY_THROWS_EXCEPTION(InputError, save_plan_with_files(*db_, {2025, 53, 0, 1}, {},
                                                                  std::nullopt, {}));
    }

    // The attachments folder cannot be made: the texts are saved all the
    // same and every chosen file is named.
    // A data folder on a FAT or exFAT stick: the file system refuses
    // permission bits (and may refuse times). The copy holds the data, so
    // it counts; only a failed read or write fails it.
    void copies_hold_where_permissions_and_times_are_refused() {
        // While metadata is refused, setting times and permissions on a copy fails, but the data
        // still arrives.
        const QString a = make_test_file(src_.path(), "a.pdf", "AAAA");
        refuse_file_metadata_for_tests(true);
        const QString direct = QDir(src_.path()).filePath("copy.pdf");
        const bool copied = copy_file_keeping_times(a, direct);
        const auto result = save_plan_with_files(*db_, slot_, texts("Brüche"), std::nullopt, {{}, {a}});
        // Switched back on right after the save, so the checks and later tests run with normal
        // file handling.
        refuse_file_metadata_for_tests(false);
        QVERIFY(copied);
        QFile f(direct);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("AAAA"));
        // The save counts the copy as a success, because only the metadata failed.
        QCOMPARE(result.failed_files, QStringList{});
        QCOMPARE(int(PlanStore(*db_).list_attachments(result.plan_rowid).size()), 1);
        // A failed read still fails, and leaves no copy.
        QVERIFY(!copy_file_keeping_times(QDir(src_.path()).filePath("weg.pdf"),
                                         QDir(src_.path()).filePath("copy2.pdf")));
        // A missing source gives false, and no empty destination file is left behind.
        QVERIFY(!QFileInfo::exists(QDir(src_.path()).filePath("copy2.pdf")));
    }

    void unmakeable_attachments_folder_keeps_the_texts() {
        const QString a = make_test_file(src_.path(), "a.txt", "a");
        const QString b = make_test_file(src_.path(), "b.pdf", "b");
        // The attachments folder is replaced by a plain file of the same name, so the folder
        // cannot be created again.
        QVERIFY(QDir(attachments_dir()).removeRecursively());
        const QString folder = QDir(app_support_dir()).filePath(QStringLiteral("attachments"));
        QFile file(folder);  // a file where the folder should be
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        PlanSaveResult r;
        // The blocking file is removed on both paths. A throw is turned into a test failure with
        // its message, and without the removal every later test would find its attachments folder
        // blocked.
        try {
            r = save_plan_with_files(*db_, slot_, texts("Brüche", "Ablauf"), std::nullopt, {{}, {a, b}});
        } catch (const std::exception& e) {
            QFile::remove(folder);
            QFAIL(e.what());
        }
        QFile::remove(folder);
        // Every chosen file is named in the order given, while the plan's texts are still stored
        // and no attachment row was added.
        QCOMPARE(r.failed_files, (QStringList{"a.txt", "b.pdf"}));
        const auto p = PlanStore(*db_).get_plan(slot_);
        QVERIFY(p);
        QCOMPARE(p->texts.title, QStringLiteral("Brüche"));
        QCOMPARE(p->texts.notes, QStringLiteral("Ablauf"));
        QVERIFY(PlanStore(*db_).list_attachments(r.plan_rowid).empty());
    }

    // A save or delete that fails in the store (a refused statement, or a
    // COMMIT another program's read blocks) changes nothing: the plan, its
    // rows and their files stay, no copy is left behind, no transaction
    // stays open, and the next write goes through.
    void failing_store_keeps_plan_rows_and_files_data() {
        // Two operations times two ways to fail in the store.
        QTest::addColumn<QString>("operation");  // "save" or "delete"
        QTest::addColumn<QString>("failure");    // "trigger" or "reader"
        QTest::newRow("save removing a file, refused") << "save" << "trigger";
        QTest::newRow("delete, refused") << "delete" << "trigger";
        QTest::newRow("save, COMMIT blocked by a reader") << "save" << "reader";
        QTest::newRow("delete, COMMIT blocked by a reader") << "delete" << "reader";
    }
    void failing_store_keeps_plan_rows_and_files() {
        QFETCH(QString, operation);
        QFETCH(QString, failure);
        const QString a = make_test_file(src_.path(), "a.txt", "a");
        const QString b = make_test_file(src_.path(), "b.txt", "b");
        const QString c = make_test_file(src_.path(), "c.txt", "c");
        const auto saved =
            save_plan_with_files(*db_, slot_, texts("alt"), std::nullopt, {{}, {a, b}});
        const auto rows = PlanStore(*db_).list_attachments(saved.plan_rowid);
        const QSet<QString> files_before = attachment_files();
        QCOMPARE(files_before.size(), 2);

        std::unique_ptr<SqlConnection> reader;
        // The trigger aborts any delete of attachment rows, so the save (which removes rows[0])
        // and the plan deletion both fail inside the store.
        if (failure == QLatin1String("trigger")) {
            raw_sql(*db_).exec_script(
                "CREATE TRIGGER keep_rows BEFORE DELETE ON lesson_plan_attachments "
                "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        } else {
            // The COMMIT fails once the wait for the reader is over.
            db_->set_busy_timeout(50);
            // A second connection begins a transaction and steps a read, so it is still reading
            // the database while the save or delete tries to commit; the 50 ms busy timeout makes
            // that COMMIT give up quickly.
            reader = std::make_unique<SqlConnection>(db_path());
            reader->exec_script("BEGIN");
            auto st = reader->prepare("SELECT COUNT(*) FROM lesson_plans");
            QVERIFY(st.step());
        }

        // The save asks to remove rows[0] and add c, so both a file deletion and a new copy are at
        // stake when the store fails.
        if (operation == QLatin1String("save")) {
            QVERIFY_THROWS_EXCEPTION(
                DatabaseError, save_plan_with_files(*db_, slot_, texts("neu"), std::nullopt,
                                                    {{rows[0].id}, {c}}));
        } else {
            QVERIFY_THROWS_EXCEPTION(DatabaseError, delete_plan_with_files(*db_, slot_));
        }
        // No transaction may remain open on the main connection; this is checked before the reader
        // is released.
        QVERIFY(!raw_sql(*db_).in_transaction());
        // Closing the reader ends its read, so the write at the end can commit.
        reader.reset();

        const auto plan = PlanStore(*db_).get_plan(slot_);
        QVERIFY(plan);
        QCOMPARE(plan->texts.title, QStringLiteral("alt"));
        QCOMPARE(int(PlanStore(*db_).list_attachments(saved.plan_rowid).size()), 2);
        // The set of files is unchanged: rows[0]'s file was not deleted, and no copy of c was
        // left.
        QCOMPARE(attachment_files(), files_before);

        // The next write goes through.
        raw_sql(*db_).exec_script("DROP TRIGGER IF EXISTS keep_rows");
        // The trigger is dropped with IF EXISTS, so this works for both kinds of failure; the same
        // removal now succeeds.
        save_plan_with_files(*db_, slot_, texts("neu"), std::nullopt, {{rows[0].id}, {}});
        QCOMPARE(PlanStore(*db_).get_plan(slot_)->texts.title, QStringLiteral("neu"));
        // Once the removal is committed, its file is gone as well.
        QVERIFY(!attachment_files().contains(rows[0].stored_path));
    }

    void delete_plan_removes_rows_and_files_even_with_one_missing() {
        const QString a = make_test_file(src_.path(), "a.txt", "a");
        const QString b = make_test_file(src_.path(), "b.txt", "b");
        const QString c = make_test_file(src_.path(), "c.txt", "c");
        const auto saved = save_plan_with_files(*db_, slot_, texts("t"), std::nullopt,
                                                {{}, {a, b, c}});
        const auto rows = PlanStore(*db_).list_attachments(saved.plan_rowid);
        // One stored file is deleted by hand; the plan deletion must still go through.
        QVERIFY(QFile::remove(QDir(attachments_dir()).filePath(rows[0].stored_path)));

        // Rows and all remaining files go; the file that is already missing does not stop the
        // deletion.
        delete_plan_with_files(*db_, slot_);
        QCOMPARE(plan_count(), 0);
        QVERIFY(PlanStore(*db_).list_attachments(saved.plan_rowid).empty());
        QVERIFY(attachment_files().isEmpty());
        // Deleting a slot without plan is no error.
        delete_plan_with_files(*db_, slot_);
    }

    void load_finds_plan_of_any_class() {
        // An empty slot gives an empty result rather than an error.
        QVERIFY(!load_plan_with_files(*db_, slot_));
        const qint64 cls = TimetableStore(*db_).add_class("8b");
        const QString a = make_test_file(src_.path(), "a.txt", "a");
        const auto saved =
            save_plan_with_files(*db_, slot_, texts("T", "N"), cls, {{}, {a}});
        const auto loaded = load_plan_with_files(*db_, slot_);
        QVERIFY(loaded);
        QCOMPARE(loaded->rowid, saved.plan_rowid);
        QCOMPARE(loaded->plan.texts.title, QString("T"));
        QCOMPARE(loaded->plan.class_id, std::optional<qint64>(cls));
        QCOMPARE(int(loaded->attachments.size()), 1);
    }

    void stored_paths_leading_out_are_never_deleted_data() {
        QTest::addColumn<QString>("stored");
        // Each stored path would reach outside the attachments folder: an absolute path, ".."
        // steps, a symlink to a file outside, a path through a symlinked folder, or an empty path.
        // "ABS" is replaced by the victim's absolute path below.
        QTest::newRow("absolute") << "ABS";
        QTest::newRow("dot dot") << "../victim.txt";
        QTest::newRow("nested dot dot") << "sub/../../victim.txt";
        QTest::newRow("link out") << "link.txt";
        QTest::newRow("linked folder") << "linkdir/victim.txt";
        QTest::newRow("empty") << "";
    }
    void stored_paths_leading_out_are_never_deleted() {
        QFETCH(QString, stored);
        QTemporaryDir outside;
        const QString victim = make_test_file(outside.path(), "victim.txt", "keep");
        // A victim.txt next to the attachments folder, which "../victim.txt" and
        // "sub/../../victim.txt" would reach.
        const QString sibling =
            make_test_file(QFileInfo(attachments_dir()).absolutePath(), "victim.txt", "keep");
        // Made in every row; link.txt points to the outside victim, and linkdir to the whole
        // outside folder.
        QFile::link(victim, QDir(attachments_dir()).filePath("link.txt"));
        QFile::link(outside.path(), QDir(attachments_dir()).filePath("linkdir"));
        if (stored == "ABS") stored = victim;

        // The path is not resolved and nothing is deleted for any of these rows.
        QVERIFY(attachment_file_path(stored).isEmpty());
        QVERIFY(!delete_attachment_file(stored));
        QVERIFY(QFile::exists(victim));
        QVERIFY(QFile::exists(sibling));

        // The same through a plan's removal and a plan's deletion.
        const auto saved = save_plan_with_files(*db_, slot_, texts("t"), std::nullopt, {});
        // The bad path is stored straight through add_attachment, without a copy, so that removal
        // through a save can be tried on it.
        const qint64 id = PlanStore(*db_).add_attachment(saved.plan_rowid, stored, "x");
        // The row is removed, but the file it names is not.
        save_plan_with_files(*db_, slot_, texts("t"), std::nullopt, {{id}, {}});
        QVERIFY(PlanStore(*db_).list_attachments(saved.plan_rowid).empty());
        // Planted again, then the whole plan is deleted, which also must not reach the victims.
        PlanStore(*db_).add_attachment(saved.plan_rowid, stored, "x");
        delete_plan_with_files(*db_, slot_);
        QVERIFY(QFile::exists(victim));
        QVERIFY(QFile::exists(sibling));

        // Removing the links deletes the links themselves, not their targets; the sibling is
        // removed so it cannot affect later tests.
        QFile::remove(QDir(attachments_dir()).filePath("link.txt"));
        QFile::remove(QDir(attachments_dir()).filePath("linkdir"));
        QFile::remove(sibling);
    }

    void file_inside_is_deleted() {
        // A file placed directly in the attachments folder resolves to its path there and is
        // deleted.
        make_test_file(attachments_dir(), "inside.pdf", "x");
        QCOMPARE(attachment_file_path("inside.pdf"),
                 QDir(attachments_dir()).filePath("inside.pdf"));
        QVERIFY(delete_attachment_file("inside.pdf"));
        QVERIFY(!QFile::exists(QDir(attachments_dir()).filePath("inside.pdf")));
        // A second delete returns false because the file is already gone.
        QVERIFY(!delete_attachment_file("inside.pdf"));
    }
};

KALVORA_TEST_MAIN(TestPlanFiles)
#include "test_plan_files.moc"
