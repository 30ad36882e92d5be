/*
 * Checks the dashboard: planned against scheduled lessons for a week, the state of the newest
 * backup archive, backup age in whole days, the one-line form of upcoming appointments, and
 * DashboardPage inside MainWindow. Store builds a database in a temporary folder with a fixed
 * timetable and inserts lesson_plans rows straight through SQL, so rows with blank or odd fields
 * are stored as they are. write_zip() and set_age() make archives with a chosen entry and
 * modification time. Page labels are found by object name and addressed by index.
 */
#include "core/appointment_times.h"
#include "store_access.h"
#include "core/store_appointments.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/last_backup.h"
#include "core/paths.h"
#include "core/week_status.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/pages/dashboard_page.h"
#include "ui/pages/planen_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QtTest>

#include <zip.h>

#include <memory>

namespace {

const QString WEEK = QStringLiteral("2026-02-09");  // KW 7 · 2026

// One lesson_plans row. The defaults plan Monday hour 1 of WEEK for the first class, with no text
// and no attachments, and each case sets only the fields it changes.
struct Plan {
    QString week_start = WEEK;
    // true writes the row for Store::other instead of Store::cls.
    bool other_class = false;
    int weekday = 0;
    int hour = 1;
    QString title = {};
    QString notes = {};
    QString material = {};
    // Number of attachments add() puts on the row.
    int files = 0;
};

// A class with ten lessons (Monday to Friday, hours 1 and 2) and a second
// class whose plans must never count for the first.
struct Store {
    // Members initialise in declaration order: the folder before the database file inside it, and
    // the database before the class lookups that query it.
    QTemporaryDir dir;
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("dash.sqlite3"));
    // The first class the store lists, present before anything here adds one.
    qint64 cls = TimetableStore(*db).list_classes().front().id;
    qint64 other = TimetableStore(*db).add_class(QStringLiteral("9z"));

    // Mathe in hours 1 and 2 of weekdays 0 to 4 gives the class its ten lessons.
    Store() {
        const qint64 subject =
            TimetableStore(*db).add_subject("Mathe", "#1976D2", "#0D47A1", "#FFFFFF");
        for (int day = 0; day < 5; ++day) {
            for (int hour = 1; hour <= 2; ++hour)
                TimetableStore(*db).set_timetable_cell(day, hour, subject, cls);
        }
        // A cell of the other class and an empty cell do not count.
        TimetableStore(*db).set_timetable_cell(0, 5, subject, other);
        TimetableStore(*db).set_timetable_cell(0, 6, std::nullopt, cls);
    }

    // Year 2026 and week 7 are fixed in the SQL, so rows of another week differ only in
    // week_start. Homework stays empty, and the new row id gets p.files attachments.
    void add(const Plan& p) {
        raw_sql(*db)
            .prepare(
                "INSERT INTO lesson_plans (week_start, year, week, weekday, hour, title, notes, "
                "material, homework, class_id) VALUES (?, 2026, 7, ?, ?, ?, ?, ?, '', ?)")
            .bind_all(p.week_start, p.weekday, p.hour, p.title, p.notes, p.material,
                      p.other_class ? other : cls)
            .exec();
        const qint64 rowid = raw_sql(*db).last_insert_rowid();
        for (int i = 0; i < p.files; ++i)
            PlanStore(*db).add_attachment(rowid, "f.pdf", "Blatt.pdf");
    }
    // The first n lessons planned with a title.
    void plan_lessons(int n) {
        // Lesson i falls on weekday i / 2 at hour 1 + i % 2. For example, i = 0 is Monday hour 1,
        // i = 3 is Tuesday hour 2 and i = 4 is Wednesday hour 1.
        for (int i = 0; i < n; ++i) add({.weekday = i / 2, .hour = 1 + i % 2, .title = "Thema"});
    }
};

// Writes a ZIP with a single entry whose name decides whether it looks like a database backup. A
// failed check returns from this helper only.
void write_zip(const QString& path, const char* entry) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    // static because libzip reads a buffer source only when the archive is closed, and with freep
    // 0 it does not free it. sizeof includes the terminating NUL.
    static const char content[] = "SQLite format 3";
    zip_source_t* src = zip_source_buffer(z, content, sizeof content, 0);
    QVERIFY(zip_file_add(z, entry, src, ZIP_FL_OVERWRITE) >= 0);
    QCOMPARE(zip_close(z), 0);
}

// Backdates the file's modification time by the given number of seconds.
void set_age(const QString& path, qint64 seconds) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                          QFileDevice::FileModificationTime));
}

const qint64 HOUR = 3600;
const qint64 DAY = 24 * HOUR;

}  // namespace

class TestDashboard : public QObject {
    Q_OBJECT

private slots:
    void week_counts() {
        // Each case starts from a fresh Store: the first lessons_planned lessons get a title, then
        // the extra plans are added. planned and text are the expected count and label.
        struct Case {
            const char* name;
            std::vector<Plan> plans;
            int lessons_planned;  // plus the first n lessons with a title
            int planned;
            QString text;
        };
        // Rows outside the ten lessons still add to planned (12 / 10), and an attachment alone
        // plans a slot while two on one row count once. Spaces alone do not plan, but a lone line
        // break or tab does. Rows of another class or week_start are ignored. "(offen: n)", with n
        // = total − planned, appears only while n is positive.
        const std::vector<Case> cases = {
            {"4 of 10", {}, 4, 4, "4 / 10  (offen: 6)"},
            {"all 10", {}, 10, 10, "10 / 10"},
            {"12 against 10", {{.hour = 3, .title = "x"}, {.weekday = 1, .hour = 4, .notes = "y"}}, 10, 12,
             "12 / 10"},
            {"a file alone", {{.files = 1}}, 0, 1, "1 / 10  (offen: 9)"},
            {"two files, one slot", {{.files = 2}}, 0, 1, "1 / 10  (offen: 9)"},
            {"blanks only", {{.title = "   ", .notes = "  "}}, 0, 0, "0 / 10  (offen: 10)"},
            {"a line break", {{.notes = "\n"}}, 0, 1, "1 / 10  (offen: 9)"},
            {"a tab", {{.material = "\t"}}, 0, 1, "1 / 10  (offen: 9)"},
            {"another class", {{.other_class = true, .title = "x"}}, 0, 0, "0 / 10  (offen: 10)"},
            {"another week", {{.week_start = "2026-02-02", .title = "x"}}, 0, 0, "0 / 10  (offen: 10)"},
        };
        for (const Case& c : cases) {
            Store s;
            s.plan_lessons(c.lessons_planned);
            for (const Plan& p : c.plans) s.add(p);
            const WeekPlanCounts counts = PlanStore(*s.db).count_week_plans(s.cls, WEEK);
            // total counts the timetable lessons of cls only, so it stays 10 in every case.
            QVERIFY2(counts.total == 10, c.name);
            QVERIFY2(counts.planned == c.planned, c.name);
            // The message carries the actual label, so a failing case shows it.
            QVERIFY2(week_plan_text(counts) == c.text, qPrintable(c.name + (": " + week_plan_text(counts))));
        }
    }

    void newest_archive_decides_the_last_backup() {
        QTemporaryDir dir;
        // An empty folder and a missing one both give None, shown as "–".
        QCOMPARE(find_last_backup(dir.path()).state, LastBackup::State::None);
        QCOMPARE(last_backup_text(find_last_backup(dir.path())), QStringLiteral("–"));
        QCOMPARE(find_last_backup(dir.filePath("fehlt")).state, LastBackup::State::None);

        const QString good = dir.filePath("backup_20260201_100000.zip");
        write_zip(good, "kalvora.sqlite3");
        set_age(good, 3 * DAY);
        QFile notes(dir.filePath("notizen.txt"));  // not an archive
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        LastBackup b = find_last_backup(dir.path());
        QCOMPARE(b.state, LastBackup::State::Ok);
        // A readable ZIP with a kalvora.sqlite3 entry is Ok and is shown as its modification time.
        QCOMPARE(last_backup_text(b), b.modified.toString("dd.MM.yyyy HH:mm"));

        const QString broken = dir.filePath("auto_backup_20260205_100000.zip");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Starts with the ZIP local header signature but breaks off. It is the newest file yet not
        // a readable archive, and the text names it.
        f.write("PK\x03\x04 abgebrochen");
        f.close();
        set_age(broken, 1 * DAY);
        b = find_last_backup(dir.path());
        QCOMPARE(b.state, LastBackup::State::NotZip);
        QVERIFY2(last_backup_text(b).contains("kein lesbares ZIP-Archiv"), qPrintable(last_backup_text(b)));
        QVERIFY(last_backup_text(b).contains("auto_backup_20260205_100000.zip"));

        const QString empty = dir.filePath("backup_20260206_100000.zip");
        // A valid ZIP without a kalvora.sqlite3 entry, now the newest, gives NoDatabase although
        // an older good archive is present.
        write_zip(empty, "attachments/blatt.pdf");
        set_age(empty, HOUR);
        b = find_last_backup(dir.path());
        QCOMPARE(b.state, LastBackup::State::NoDatabase);
        QVERIFY(last_backup_text(b).contains("kalvora.sqlite3"));
    }

    void backup_age_is_rounded_down_to_days() {
        const QDateTime now(QDate(2026, 2, 12), QTime(10, 0));
        // 6 days 23 hours rounds down to 6 and 59 seconds to 0. A time one hour after now gives a
        // negative age.
        QCOMPARE(backup_age_days(now.addSecs(-(6 * DAY + 23 * HOUR)), now), qint64(6));
        QCOMPARE(backup_age_days(now.addSecs(-(7 * DAY + 2 * HOUR)), now), qint64(7));
        QCOMPARE(backup_age_days(now.addSecs(-59), now), qint64(0));
        QVERIFY(backup_age_days(now.addSecs(HOUR), now) < 0);
    }

    void upcoming_lines() {
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        QFETCH(QString, title);
        QFETCH(QString, line);
        AppointmentRecord a;
        a.starts_at = starts;
        // The text NULL leaves ends_at unset, while the blank row sets it to spaces.
        if (ends != "NULL") a.ends_at = ends;
        a.title = title;
        QCOMPARE(upcoming_appointment_line(a), line);
    }
    void upcoming_lines_data() {
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        // A line is the date as dd.MM., the trimmed title, then the time, with two spaces between
        // parts. The time is a span only when the end is on the same day, the start alone without
        // an end, and "ganztägig" for a 00:00 start without an end.
        QTest::newRow("same day") << "2026-12-14T08:00" << "2026-12-14T09:30" << " Konferenz "
                                  << "14.12.  Konferenz  08:00–09:30";
        QTest::newRow("next day") << "2026-12-14T08:00" << "2026-12-15T12:00" << "Fahrt" << "14.12.  Fahrt";
        QTest::newRow("no end") << "2026-12-14T08:00" << "NULL" << "Sprechstunde" << "14.12.  Sprechstunde  08:00";
        QTest::newRow("all day") << "2026-12-14T00:00" << "NULL" << "Wandertag" << "14.12.  Wandertag  ganztägig";
        QTest::newRow("blank end") << "2026-12-14T08:00" << "  " << "Sprechstunde" << "14.12.  Sprechstunde  08:00";
        // A blank title becomes "(ohne Titel)". A start that does not parse is shown as stored,
        // and an end that does not parse leaves the time out.
        QTest::newRow("no title") << "2026-12-14T08:00" << "NULL" << "  " << "14.12.  (ohne Titel)  08:00";
        QTest::newRow("unreadable start") << "2026-12-14 früh" << "NULL" << "Ausflug" << "2026-12-14 früh  Ausflug";
        QTest::newRow("unreadable end") << "2026-12-14T08:00" << "später" << "Ausflug" << "2026-12-14T08:00  Ausflug";
    }

    void page_shows_the_week_of_the_window() {
        // The default class "1a" comes first by name; the ten lessons are its.
        Store s;
        s.plan_lessons(4);
        const QString backups = backups_dir();
        const QString archive = QDir(backups).filePath("backup_20260202_080000.zip");
        write_zip(archive, "kalvora.sqlite3");
        // 7 days 2 hours old, so the hint below rounds to 7 days. The archive lies in the real
        // backups folder, not in the Store's temporary folder.
        set_age(archive, 7 * DAY + 2 * HOUR);

        const QDate today = QDate::currentDate();
        // Turns a day offset from today and an HH:mm time into the stored appointment text.
        const auto at = [&](int days, const char* time) {
            return appointment_time_text(today.addDays(days), QTime::fromString(time, "HH:mm"));
        };
        AppointmentStore(*s.db).add_appointment(at(-1, "09:00"), {}, "Gestern", {});
        AppointmentStore(*s.db).add_appointment(at(0, "00:05"), at(0, "00:30"), "Heute früh", {});
        for (int d = 1; d <= 6; ++d)
            AppointmentStore(*s.db).add_appointment(at(d, "10:00"), {}, QString("Tag %1").arg(d),
                                                    {});

        MainWindow window(*s.db);
        window.set_active_week({2026, 7});
        window.set_page("dashboard");
        auto* page = static_cast<DashboardPage*>(window.page("dashboard"));
        // Counted for the first class, chosen on the page.
        auto* classes = page->findChild<QComboBox*>("DashClass");
        // Under "Alle Klassen" 9z's Monday hour 5 lesson would add to the total; picking 1a keeps
        // it at ten.
        classes->setCurrentIndex(classes->findText("1a"));
        QCOMPARE(page->counted_class(), std::optional<qint64>(s.cls));
        const QList<QLabel*> values = page->findChildren<QLabel*>("Value");
        const QList<QLabel*> lines = page->findChildren<QLabel*>("ListLine");
        QCOMPARE(page->findChildren<QLabel*>("Muted").front()->text(), QStringLiteral("KW 7 · 2026"));
        // values[0] shows the last backup and values[1] the week count.
        QCOMPARE(values[0]->text(), QFileInfo(archive).lastModified().toString("dd.MM.yyyy HH:mm"));
        QCOMPARE(values[1]->text(), QStringLiteral("4 / 10  (offen: 6)"));
        QVERIFY(!page->findChild<QFrame*>("HintCard")->isHidden());
        // 6 open lessons and a 7-day-old backup give the two hints, and the third hint line stays
        // hidden.
        QCOMPARE(lines[0]->text(), QStringLiteral("Es gibt 6 ungeplante Stunden in dieser Woche."));
        QCOMPARE(lines[1]->text(), QStringLiteral("Letztes Backup liegt 7 Tage zurück."));
        QVERIFY(lines[2]->isHidden());
        // Five of the seven upcoming, today's early one first; yesterday's not.
        QCOMPARE(lines[3]->text(), today.toString("dd.MM.") + "  Heute früh  00:05–00:30");
        QCOMPARE(lines[7]->text(), today.addDays(4).toString("dd.MM.") + "  Tag 4  10:00");
        for (int i = 3; i < 8; ++i) QVERIFY(!lines[i]->isHidden());

        // A week step while shown: the week's count and hint follow, the
        // backup hint read at the last refresh stays, the appointments too.
        window.set_active_week({2026, 8});
        QCOMPARE(page->findChildren<QLabel*>("Muted").front()->text(), QStringLiteral("KW 8 · 2026"));
        QCOMPARE(values[1]->text(), QStringLiteral("0 / 10  (offen: 10)"));
        QCOMPARE(lines[0]->text(), QStringLiteral("Es gibt 10 ungeplante Stunden in dieser Woche."));
        QCOMPARE(lines[1]->text(), QStringLiteral("Letztes Backup liegt 7 Tage zurück."));
        QCOMPARE(lines[3]->text(), today.toString("dd.MM.") + "  Heute früh  00:05–00:30");
        window.set_active_week({2026, 7});
        QCOMPARE(values[1]->text(), QStringLiteral("4 / 10  (offen: 6)"));

        // A click on the planning count opens the planning page.
        window.set_page("dashboard");
        QTest::mouseClick(values[1], Qt::LeftButton);
        QCOMPARE(window.current_page_key(), QStringLiteral("plan"));

        // The newest archive is damaged: said so, and no age hint.
        QFile damaged(QDir(backups).filePath("backup_20260210_080000.zip"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("kein zip");
        damaged.close();
        // The rest of the week planned, so only the backup hint remains.
        for (int i = 4; i < 10; ++i) s.add({.weekday = i / 2, .hour = 1 + i % 2, .title = "Thema"});
        page->refresh();
        QVERIFY2(values[0]->text().contains("kein lesbares ZIP-Archiv"), qPrintable(values[0]->text()));
        QCOMPARE(values[1]->text(), QStringLiteral("10 / 10"));
        // With the week fully planned, the damage hint takes the first hint line and the age hint
        // is gone.
        QVERIFY(lines[0]->text().contains("lässt sich nicht wiederherstellen"));
        QVERIFY(lines[1]->isHidden());
        // Both archives sit in the shared backups folder, and page_without_class_or_data expects
        // "–" for the last backup.
        QFile::remove(damaged.fileName());
        QFile::remove(archive);
    }

    // The week counts every class's lessons on school days; a click on the
    // count or the hint opens the planning where lessons are open, one on
    // an appointment opens it on Termine.
    void counts_cover_every_class_and_clicks_lead_there() {
        Store s;
        const qint64 deutsch =
            TimetableStore(*s.db).add_subject("Deutsch", "#D32F2F", "#B71C1C", "#FFFFFF");
        const qint64 c5b = TimetableStore(*s.db).add_class("5b");
        TimetableStore(*s.db).set_timetable_cell(2, 3, deutsch, c5b);
        TimetableStore(*s.db).set_timetable_cell(3, 3, deutsch, c5b);
        // Wednesday 2026-02-11 is marked free, so its lessons leave both total and planned.
        TimetableStore(*s.db).set_school_free("2026-02-11", true,
                                              "Brückentag");  // Wednesday: no lessons
        s.plan_lessons(5);  // the fifth lies on Wednesday
        const qint64 appointment = AppointmentStore(*s.db).add_appointment(
            appointment_time_text(QDate::currentDate().addDays(1), QTime(8, 0)), {}, "Konferenz",
            {});

        MainWindow window(*s.db);
        window.set_active_week({2026, 7});
        window.set_page("dashboard");
        auto* page = static_cast<DashboardPage*>(window.page("dashboard"));
        auto* classes = page->findChild<QComboBox*>("DashClass");
        QLabel* count = page->findChildren<QLabel*>("Value")[1];
        const QList<QLabel*> lines = page->findChildren<QLabel*>("ListLine");
        // A fresh window starts the class choice on "Alle Klassen".
        QCOMPARE(classes->currentText(), QStringLiteral("Alle Klassen"));
        // 1a: 8 lessons off Wednesday, 9z: 1, 5b: 1 off Wednesday.
        QCOMPARE(count->text(), QStringLiteral("4 / 10  (offen: 6)"));
        QCOMPARE(lines[0]->text(), QStringLiteral("Es gibt 6 ungeplante Stunden in dieser Woche."));

        auto* planen = static_cast<PlanenPage*>(window.page("plan"));
        // Class and subject ids the planning page has selected.
        const auto chosen = [&] {
            return std::pair(planen->class_list()->currentData().toLongLong(),
                             planen->subject_list()->currentData().toLongLong());
        };
        // The first open lesson is 9z's Mathe on Monday, 5th hour.
        QTest::mouseClick(count, Qt::LeftButton);
        QCOMPARE(window.current_page_key(), QStringLiteral("plan"));
        QCOMPARE(chosen(), std::pair(s.other, TimetableStore(*s.db).list_subjects().back().id));

        window.set_page("dashboard");
        // 5b's only counted lesson is Thursday hour 3, since Wednesday is free, giving 0 / 1.
        classes->setCurrentIndex(classes->findText("5b"));
        QCOMPARE(count->text(), QStringLiteral("0 / 1  (offen: 1)"));
        QTest::mouseClick(lines[0], Qt::LeftButton);  // the hint leads there too
        QCOMPARE(window.current_page_key(), QStringLiteral("plan"));
        QCOMPARE(chosen(), std::pair(c5b, deutsch));

        window.set_page("dashboard");
        QCOMPARE(classes->currentText(), QStringLiteral("5b"));  // kept across visits
        // lines[3] is the first upcoming appointment, tomorrow's Konferenz.
        QLabel* next = lines[3];
        QVERIFY(next->text().contains("Konferenz"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(window.current_page_key(), QStringLiteral("termine"));
        auto* termine = window.page("termine");
        auto* list = termine->findChild<QAbstractItemView*>("AppointmentsList");
        // The Termine list selects the clicked appointment, whose id is stored under Qt::UserRole
        // + 1.
        QCOMPARE(list->currentIndex().data(Qt::UserRole + 1).toLongLong(), appointment);
    }

    void page_without_class_or_data() {
        Store s;
        // With every class deleted the page has no class to count for.
        for (const ClassRecord& c : TimetableStore(*s.db).list_classes())
            TimetableStore(*s.db).delete_class(c.id);
        MainWindow window(*s.db);
        auto* page = window.page("dashboard");
        page->refresh();
        const QList<QLabel*> values = page->findChildren<QLabel*>("Value");
        QCOMPARE(values[0]->text(), QStringLiteral("–"));
        QCOMPARE(values[1]->text(), QStringLiteral("–"));
        QVERIFY(page->findChild<QFrame*>("HintCard")->isHidden());
        // The last Muted label is the note for an empty appointment list.
        QVERIFY(!page->findChildren<QLabel*>("Muted").back()->isHidden());
        QCOMPARE(page->findChildren<QLabel*>("Muted").back()->text(), QStringLiteral("Keine kommenden Termine."));

        // A store that cannot be read leaves every line in its quiet state.
        raw_sql(*s.db).exec_script("DROP TABLE appointments; DROP TABLE timetable;");
        // A class exists again, so the "–" below comes from the failed read of the dropped tables,
        // not from a missing class.
        TimetableStore(*s.db).add_class("5a");
        page->refresh();
        QCOMPARE(values[1]->text(), QStringLiteral("–"));
        QVERIFY(page->findChild<QFrame*>("HintCard")->isHidden());
        QVERIFY(!page->findChildren<QLabel*>("Muted").back()->isHidden());
    }
};

KALVORA_TEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
