/*
 * Checks how a timetable cell becomes its on-screen look: display text, subject line, colours and
 * the background rule of split cells. It also checks normalized_color(), which decides whether a
 * stored colour may enter a style sheet. look_of() reads the lesson for a week through
 * TimetableCalendar and hands it to cell_look(), optionally with a cache. The last checks drop
 * database tables to show that a part that cannot be read is left out and reported in unread.
 */
#include "core/calendar.h"
#include "store_access.h"
#include "core/cell_look.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/week_timetable.h"
#include "test_support.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A cell as the pages read it: the week's lesson, then its look.
CellLook look_of(Database& db, int weekday, int hour, std::optional<IsoWeek> week,
                 CellLookCache* cache = nullptr) {
    // Without a week the lesson is still read for week 10 of 2026, while cell_look() gets no week,
    // and the plan marker then disappears.
    const CellRecord cell = TimetableCalendar(db).lesson(week.value_or(IsoWeek{2026, 10}), weekday, hour);
    return cell_look(db, cell, weekday, hour, week, cache);
}

}  // namespace

class TestCellLook : public QObject {
    Q_OBJECT

private slots:
    void colours_reach_a_style_sheet_only_when_valid_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const QString fallback = QStringLiteral("#1f2430");
        QTest::newRow("hex kept as spelled") << "#D32F2F" << "#D32F2F";
        QTest::newRow("blanks around") << " #214a72 " << "#214a72";
        QTest::newRow("short hex") << "#abc" << "#aabbcc";
        QTest::newRow("colour name") << "red" << "#ff0000";
        // Any extra character, a five-digit or alpha hex, empty text or transparent yields the
        // fallback. Text that would close the rule or add another therefore never reaches a style
        // sheet.
        QTest::newRow("rule ended early") << "#214a72}" << fallback;
        QTest::newRow("another rule smuggled in") << "red; } QWidget { color: red" << fallback;
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("five digits") << "#12345" << fallback;
        QTest::newRow("with alpha") << "#80ff0000" << fallback;
        QTest::newRow("transparent") << "transparent" << fallback;
    }
    void colours_reach_a_style_sheet_only_when_valid() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(normalized_color(stored, QStringLiteral("#1f2430")), shown);
    }

    void a_cell_reads_as_one_look() {
        QTemporaryDir dir;
        Database db(dir.filePath("look.sqlite3"));
        const qint64 deutsch =
            TimetableStore(db).add_subject("Deutsch", "#D32F2F", "#B71C1C", "#FFFFFF");
        const qint64 kunst =
            TimetableStore(db).add_subject("Kunst", "#214a72}", "#3f86c9", "#ffffff");
        const qint64 c3a = TimetableStore(db).add_class("3a");
        const IsoWeek week{2026, 10};
        TimetableStore(db).set_timetable_cell(0, 1, deutsch, c3a);
        TimetableStore(db).set_timetable_split(0, 1, kunst);
        PlanStore(db).write_plan({week.year, week.week, 0, 1}, {.title = "Gedicht"});
        TimetableStore(db).set_timetable_cell(0, 2, kunst);
        // Hour 4 is left unset, so the loop below compares a missing subject with an empty cell.
        TimetableStore(db).set_timetable_cell(0, 3, 9999);  // a subject that no longer exists

        const CellLook split = look_of(db, 0, 1, week);
        QVERIFY(split.has_subject && split.has_plan);
        QVERIFY(split.unread.isEmpty());
        // Subject names are joined by " / ", the class follows, and " •" marks a plan for the
        // week. subject_line is the same without the marker.
        QCOMPARE(split.text, QStringLiteral("Deutsch / Kunst 3a •"));
        QCOMPARE(split.subject_line, QStringLiteral("Deutsch / Kunst 3a"));
        QCOMPARE(split.subject_name, QStringLiteral("Deutsch"));
        // The second subject's broken colour gives no second half.
        QCOMPARE(split.background_rule(0.49, 0.51), QStringLiteral("#D32F2F"));
        QCOMPARE(look_of(db, 0, 1, std::nullopt).text, QStringLiteral("Deutsch / Kunst 3a"));

        const CellLook hostile = look_of(db, 0, 2, week);
        // Kunst's background "#214a72}" is refused, so the neutral background is used while its
        // valid border colour is kept. Each colour is judged on its own.
        QCOMPARE(hostile.background, NEUTRAL_BACKGROUND);
        QCOMPARE(hostile.border, QStringLiteral("#3f86c9"));

        for (int hour : {3, 4}) {
            const CellLook none = look_of(db, 0, hour, week);
            QVERIFY(!none.has_subject);
            QCOMPARE(none.text, QString());
            QCOMPARE(none.subject_line, QStringLiteral("—"));
            QCOMPARE(none.background, NEUTRAL_BACKGROUND);
        }

        TimetableStore(db).set_timetable_split(0, 2, deutsch);
        // With Kunst first and Deutsch as the split, the two arguments become the inner stops.
        // Kunst's half shows #1f2430 up to 0.5, and Deutsch's colour starts at 0.5001.
        QCOMPARE(look_of(db, 0, 2, week).background_rule(0.5, 0.5001),
                 QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f2430, "
                                "stop:0.5 #1f2430, stop:0.5001 #D32F2F, stop:1 #D32F2F)"));

        // An unreadable part costs only that part, and the look says why,
        // also for every further cell that names the part.
        raw_sql(db).exec_script("DROP TABLE classes");
        CellLookCache cache;
        for (int i = 0; i < 2; ++i) {
            // Both passes share one cache. The class name drops out of the text, and the
            // missing-table message stays in unread on the second pass too.
            const CellLook partial = look_of(db, 0, 1, week, &cache);
            QCOMPARE(partial.text, QStringLiteral("Deutsch / Kunst •"));
            QVERIFY2(partial.unread.contains(QStringLiteral("no such table: classes")),
                     qPrintable(partial.unread));
        }
        raw_sql(db).exec_script("DROP TABLE lesson_plans");
        const CellLook no_plans = look_of(db, 0, 2, week);
        // Hour 2 has no class, so the dropped classes table does not touch it. With lesson_plans
        // gone the plan marker is missing and unread says why.
        QCOMPARE(no_plans.text, QStringLiteral("Kunst / Deutsch"));
        QVERIFY2(no_plans.unread.contains(QStringLiteral("no such table: lesson_plans")),
                 qPrintable(no_plans.unread));
    }
};

KALVORA_TEST_MAIN(TestCellLook)
#include "test_cell_look.moc"
