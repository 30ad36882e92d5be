// The backup page and the backup on close: what the teacher clicks, what she
// is asked and told, and that the window always closes.

#include "core/archive_check.h"
#include "core/backup.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/pages/backup_page.h"
#include "scripted_modals.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// Returns bare file names, not paths, of the files in the backups folder that match a glob such as
// backup_*.zip. Callers count them or join a name with backups_dir() themselves.
QStringList archives(const QString& pattern) {
    return QDir(backups_dir()).entryList({pattern}, QDir::Files);
}

// Deletes everything under the data folder. The second call's result is dropped, so it is made
// only for what app_support_dir() does on the way to returning the path. init() runs this before
// every slot.
void clear_data_folder() {
    QDir(app_support_dir()).removeRecursively();
    app_support_dir();
}

// Creates missing parent folders, then replaces any earlier content. A failed open records a test
// failure and returns from this helper, not from the calling slot.
void write_file(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A file that cannot be opened reads as an empty array, so missing and empty files compare alike.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList class_names(Database& db) {
    QStringList out;
    for (const ClassRecord& c : TimetableStore(db).list_classes()) out << c.name;
    return out;
}

}  // namespace

class TestBackupPage : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() before each test function, so every slot starts without database,
    // attachments or archives.
    void init() { clear_data_folder(); }

    void page_shows_folder_and_writes_a_backup() {
        auto db = Database::open_default();
        BackupPage page(*db);
        QCOMPARE(page.backup_button()->text(), QStringLiteral("Backup erstellen"));
        QCOMPARE(page.restore_button()->text(), QStringLiteral("Backup einspielen…"));
        QCOMPARE(page.backup_button()->height(), 34);
        QCOMPARE(page.status_label()->text(), QStringLiteral("Backup-Ordner: ") + backups_dir());

        // Created before the click so any dialog the click would raise lands in modals.calls. The
        // empty list at the end shows that a successful backup reports only through the status
        // line.
        modal::ScriptedModals modals;
        QTest::mouseClick(page.backup_button(), Qt::LeftButton);
        const QStringList written = archives(QStringLiteral("backup_*.zip"));
        QCOMPARE(written.size(), 1);
        QCOMPARE(page.status_label()->text(),
                 QStringLiteral("Backup erstellt: ") + QDir(backups_dir()).filePath(written.first()));
        QVERIFY(modals.calls.empty());
    }

    void failed_backup_says_why_and_returns_to_the_folder_line() {
        auto db = Database::open_default();
        BackupPage page(*db);
        const QString backups = backups_dir();
        // A plain file at the backups folder's path leaves create_backup() no folder to write
        // into.
        QDir(backups).removeRecursively();
        write_file(backups, "a file where the folder belongs");
        modal::ScriptedModals modals;
        QVERIFY(!page.create_backup());
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QCOMPARE(modals.last().title, QStringLiteral("Backup fehlgeschlagen"));
        QVERIFY(modals.last().text.startsWith(QStringLiteral("Backup konnte nicht erstellt werden:\n")));
        QVERIFY(page.status_label()->text().startsWith(QStringLiteral("Backup-Ordner: ")));
        QFile::remove(backups);
    }

    void restore_asks_writes_a_safety_backup_and_replaces() {
        auto db = Database::open_default();
        TimetableStore(*db).add_class(QStringLiteral("theirs"));
        const QString archive = create_backup(*db, BackupKind::Manual).path;
        const QString kept = QDir(app_support_dir()).filePath(QStringLiteral("chosen.zip"));
        // Moving the archive out of the backups folder leaves that folder empty, so later counts
        // see only archives that restore_backup() writes itself. "mine" is added afterwards, so it
        // lives in the database but not in chosen.zip.
        QVERIFY(QFile::rename(archive, kept));
        TimetableStore(*db).add_class(QStringLiteral("mine"));
        BackupPage page(*db);

        {  // Said no: nothing happens.
            modal::ScriptedModals modals;
            // The file dialog is answered with chosen.zip and the question that follows with No.
            modals.answer_file(kept).answer(QMessageBox::No);
            page.restore_backup();
            QCOMPARE(modals.last().kind, modal::Kind::Question);
            QCOMPARE(modals.last().text,
                     QStringLiteral("Dieses Restore überschreibt den aktuellen Stand (Datenbank + Anhänge).\n"
                                    "Vorher wird automatisch ein Sicherheits-Backup erstellt.\n\n"
                                    "Möchtest du fortfahren?"));
            // Refusing writes not even the pre-restore backup, and the live data keeps "mine".
            QVERIFY(archives(QStringLiteral("*.zip")).isEmpty());
            QVERIFY(class_names(*db).contains(QStringLiteral("mine")));
        }
        {
            modal::ScriptedModals modals;
            // On Yes, the one backup_*.zip written is the backup made before restoring, and the
            // open database now reads the archive's classes.
            modals.answer_file(kept).answer(QMessageBox::Yes);
            page.restore_backup();
            QCOMPARE(modals.count(modal::Kind::Critical), 0);
            QCOMPARE(archives(QStringLiteral("backup_*.zip")).size(), 1);  // the safety backup
            QCOMPARE(page.status_label()->text(), QStringLiteral("Backup eingespielt: ") + kept);
            QVERIFY(class_names(*db).contains(QStringLiteral("theirs")));
            QVERIFY(!class_names(*db).contains(QStringLiteral("mine")));
        }
    }

    void damaged_archive_is_reported_and_changes_nothing() {
        auto db = Database::open_default();
        TimetableStore(*db).add_class(QStringLiteral("mine"));
        const QString bad = QDir(app_support_dir()).filePath(QStringLiteral("bad.zip"));
        write_file(bad, "no zip");
        BackupPage page(*db);
        modal::ScriptedModals modals;
        // Yes is scripted, so a refusal can only come from the archive itself.
        modals.answer_file(bad).answer(QMessageBox::Yes);
        page.restore_backup();
        QCOMPARE(modals.last().title, QStringLiteral("Restore fehlgeschlagen"));
        QVERIFY(modals.last().text.startsWith(QStringLiteral("Backup konnte nicht eingespielt werden:\n")));
        QVERIFY(page.status_label()->text().startsWith(QStringLiteral("Backup-Ordner: ")));
        QVERIFY(class_names(*db).contains(QStringLiteral("mine")));
    }

    // An archive whose check found damage is named on the page until it is gone.
    void damaged_archives_are_named_on_the_page() {
        auto db = Database::open_default();
        const QString archive = create_backup(*db, BackupKind::Manual).path;
        BackupPage page(*db);
        QVERIFY(page.damage_label()->isHidden());
        // A Damaged result naming the member attachments/a.pdf with the detail "CRC error";
        // refresh() reads it into the page.
        record_archive_check(archive, {ArchiveCheck::State::Damaged, QStringLiteral("attachments/a.pdf"),
                                       QStringLiteral("CRC error")});
        page.refresh();
        QVERIFY(!page.damage_label()->isHidden());
        const QString text = page.damage_label()->text();
        QVERIFY2(text.startsWith(QStringLiteral("Das Backup „%1“ ist beschädigt (Datei „attachments/a.pdf“)")
                                     .arg(QFileInfo(archive).fileName())),
                 qPrintable(text));
        // The damage line names archive and member but keeps the technical detail off the page.
        QVERIFY2(!text.contains(QStringLiteral("CRC")), qPrintable(text));
        QVERIFY(QFile::remove(archive));
        page.refresh();
        QVERIFY(page.damage_label()->isHidden());
    }

    // In the window at its smallest, after a backup with a long path: both
    // buttons whole, the status line wrapped. KALVORA_SHOT_DIR keeps a picture.
    void page_fits_the_smallest_window() {
        // Loads the application theme before the window is built, so the sizes compared below are
        // those of styled widgets.
        load_theme(*qApp);
        auto db = Database::open_default();
        MainWindow window(*db);
        window.resize(window.minimumSize());
        window.show();
        window.set_page(QStringLiteral("backups"));
        auto* page = qobject_cast<BackupPage*>(window.page(QStringLiteral("backups")));
        QVERIFY(page);
        QVERIFY(page->create_backup());
        // Lets pending layout work run, so the widths reflect the long status text before they are
        // read.
        QApplication::processEvents();
        for (QPushButton* b : {page->backup_button(), page->restore_button()}) {
            QVERIFY(b->width() >= b->sizeHint().width());
            QVERIFY(b->isVisible());
        }
        QVERIFY(page->status_label()->wordWrap());
        // Replaces the window's close hook with one that does nothing, before the window is
        // destroyed at the end of the slot.
        window.set_close_hook([] {});
    }

    void closing_the_window_writes_an_automatic_backup() {
        auto db = Database::open_default();
        write_file(QDir(attachments_dir()).filePath(QStringLiteral("a.txt")), "a");
        {
            // The window lives in its own scope, so it is destroyed before the archives are
            // counted.
            MainWindow window(*db);
            window.show();
            QVERIFY(window.close());
        }
        // Closing wrote exactly one archive named auto_backup_*.zip, apart from the backup_*.zip
        // names of manual backups.
        const QStringList autos = archives(QStringLiteral("auto_backup_*.zip"));
        QCOMPARE(autos.size(), 1);

        // An unwritable backups folder: no archive, a warning, closed anyway.
        const QString backups = backups_dir();
        QDir(backups).removeRecursively();
        write_file(backups, "in the way");
        modal::ScriptedModals modals;
        MainWindow window(*db);
        window.show();
        // close() still returns true and the window is hidden although no archive could be
        // written. The single warning is the only notice.
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QCOMPARE(modals.count(modal::Kind::Warning), 1);
        // The blocking file is unchanged, so nothing was written over it.
        QCOMPARE(read_file(backups), QByteArray("in the way"));
        QFile::remove(backups);
    }
};

KALVORA_TEST_MAIN(TestBackupPage)
#include "test_backup_page.moc"
