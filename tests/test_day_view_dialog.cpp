/*
 * Checks the day view dialog against a fresh database per test. Fixture opens the database in a
 * temporary directory, and each test fills it through TimetableStore, PlanStore or raw SQL before
 * building a DayViewDialog and inspecting its widgets. Cards are found by their "role" property,
 * and chips and plan lines by object name, so renaming either in the dialog breaks these lookups.
 * Rich-text lines are turned into plain text before they are compared, so the assertions see what
 * the user reads rather than the markup.
 */
#include "core/calendar.h"
#include "store_access.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "test_support.h"
#include "ui/theme.h"
#include "ui/dialogs/day_view_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

struct Fixture {
    QTemporaryDir dir;
    // This member is declared after dir, so the temporary directory exists when the database
    // opens. Members are destroyed in reverse order, so the directory also outlives the database.
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("day.sqlite3"));

    // Collects every QFrame under the dialog's content widget whose "role" property is "card", in
    // findChildren order. The tests treat cards[0] as the first hour of the day.
    QList<QFrame*> cards(DayViewDialog& d) {
        QList<QFrame*> out;
        for (auto* f : d.content()->findChildren<QFrame*>()) {
            if (f->property("role").toString() == QStringLiteral("card")) out << f;
        }
        return out;
    }
    // The card of an hour: its chip and the plain text of its plan lines.
    static QLabel* chip(QFrame* card) { return card->findChild<QLabel*>(QStringLiteral("DayViewChip")); }
    // A RichText label is parsed by a QTextDocument, which drops tags such as <b> and turns
    // entities back into characters like '<'. Other labels are taken as they stand. A new document
    // for each label keeps one label's HTML out of the next.
    static QStringList lines(QFrame* card) {
        QStringList out;
        for (auto* l : card->findChildren<QLabel*>(QStringLiteral("DayViewPlanLine"))) {
            QTextDocument doc;
            if (l->textFormat() == Qt::RichText) {
                doc.setHtml(l->text());
                out << doc.toPlainText();
            } else {
                out << l->text();
            }
        }
        return out;
    }
};

}  // namespace

class TestDayViewDialog : public QObject {
    Q_OBJECT

private slots:
    // Weekdays map to 0..4 counting from Monday. Saturday and Sunday both fall back to 0 rather
    // than getting indexes of their own.
    void default_weekday_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("weekday");
        QTest::newRow("Montag") << QDate(2026, 2, 16) << 0;
        QTest::newRow("Freitag") << QDate(2026, 2, 20) << 4;
        QTest::newRow("Samstag") << QDate(2026, 2, 21) << 0;
        QTest::newRow("Sonntag") << QDate(2026, 2, 22) << 0;
    }
    void default_weekday() {
        QFETCH(QDate, today);
        QFETCH(int, weekday);
        QCOMPARE(DayViewDialog::default_weekday(today), weekday);
    }

    // Out-of-range requests are clamped: 7 becomes 4 and -1 becomes 0, while 2 passes through
    // unchanged.
    void set_weekday_clamps_and_refreshes_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shown");
        QTest::newRow("7") << 7 << 4;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("2") << 2 << 2;
    }
    void set_weekday_clamps_and_refreshes() {
        QFETCH(int, asked);
        QFETCH(int, shown);
        Fixture f;
        // Each day gets a different hour count (3, 5 and 7), so the number of cards shows which
        // weekday was actually redrawn, not only which one the combo displays.
        TimetableStore(*f.db).set_hours_for_day(0, 3);
        TimetableStore(*f.db).set_hours_for_day(2, 5);
        TimetableStore(*f.db).set_hours_for_day(4, 7);
        // The dialog opens on weekday 1, which has no hours set here, so only set_weekday can
        // produce the counts checked below.
        DayViewDialog d(*f.db, 1);
        QCOMPARE(d.windowTitle(), QStringLiteral("Tagesansicht"));
        d.set_weekday(asked);
        QCOMPARE(d.weekday_combo()->currentText(), WEEKDAYS[shown]);
        QCOMPARE(f.cards(d).size(), shown == 0 ? 3 : shown == 2 ? 5 : 7);
        // The expected label is the weekday name, a middle dot and a date. The date is the Monday
        // of the current ISO week plus the weekday index in days, e.g. index 2 gives Monday plus 2
        // days.
        const IsoWeek now = current_iso_week();
        QCOMPARE(d.date_label()->text(),
                 WEEKDAYS[shown] + QStringLiteral(" · ") +
                     iso_week_monday(now.year, now.week).addDays(shown).toString(QStringLiteral("dd.MM.yyyy")));
    }

    // Each weekday under its own date in the week asked for, with that
    // week's plans; a huge note is shown cut; a damaged hour count is drawn
    // as at most 12 hours.
    void week_dates_long_notes_and_damaged_hours() {
        Fixture f;
        Database& db = *f.db;
        // The key is year 2026, week 10, weekday 2, hour 1. Hours are numbered from 1, so this
        // plan lands on cards[0]. The million-character note must be shortened by the dialog.
        PlanStore(db).write_plan({2026, 10, 2, 1},
                                 {.title = "Lang", .notes = QString(1'000'000, QLatin1Char('x'))});
        // Writes the hours-per-day JSON directly, without TimetableStore, storing 100000 hours for
        // weekday index 4.
        raw_sql(db).exec_script(
            "INSERT OR REPLACE INTO settings (key, value) VALUES ('hours_per_day', '{\"4\": "
            "100000}')");
        // The fourth argument pins the week, so the expected dates do not depend on the day the
        // test runs.
        DayViewDialog d(db, 2, nullptr, IsoWeek{2026, 10});
        QCOMPARE(d.date_label()->text(), QStringLiteral("Mittwoch · 04.03.2026"));
        const QStringList lines = Fixture::lines(f.cards(d)[0]);
        // Only two lines appear, the title and the notes; material and homework were never
        // written, so they produce no line.
        QCOMPARE(lines.size(), 2);
        const QString notes = QString(lines[1]).remove(QChar(0x200B));  // break points
        QVERIFY(notes.startsWith(QStringLiteral("Notizen: xxx")));
        QVERIFY(notes.endsWith(QStringLiteral("x…")));
        // Only an upper bound is checked. It leaves room for the "Notizen: " prefix and the
        // ellipsis on top of the limit.
        QVERIFY(notes.size() < DayViewDialog::SHOWN_TEXT_LIMIT + 20);
        d.set_weekday(0);
        QCOMPARE(d.date_label()->text(), QStringLiteral("Montag · 02.03.2026"));
        QCOMPARE(Fixture::lines(f.cards(d)[0]), QStringList{QStringLiteral("Keine Planung.")});
        d.set_weekday(4);
        // The stored 100000 hours are drawn as 12 cards.
        QCOMPARE(f.cards(d).size(), 12);
        auto stored = raw_sql(db).prepare("SELECT value FROM settings WHERE key = 'hours_per_day'");
        QVERIFY(stored.step());
        QCOMPARE(stored.text(0), QStringLiteral(R"({"4": 100000})"));  // drawn clamped, kept as stored

        // A screenshot is taken only when this variable names a directory; otherwise the test ends
        // here with all checks done.
        const QString out = qEnvironmentVariable("KALVORA_SCREENSHOT_DIR");
        if (out.isEmpty()) return;
        load_theme(*qApp);
        d.set_weekday(2);
        d.resize(860, 640);
        d.show();
        // grab() needs an exposed window with the theme loaded, so that the saved image shows the
        // themed colours.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.grab().save(QDir(out).filePath(QStringLiteral("day_view.png"))));
    }

    void zero_hours_show_no_card() {
        Fixture f;
        // Zero hours on weekday 3 gives no cards, yet the combo still selects that day.
        TimetableStore(*f.db).set_hours_for_day(3, 0);
        DayViewDialog d(*f.db, 3);
        QCOMPARE(f.cards(d).size(), 0);
        QCOMPARE(d.weekday_combo()->currentText(), QStringLiteral("Donnerstag"));
    }

    void chips_and_plans() {
        Fixture f;
        Database& db = *f.db;
        // add_subject takes a name and three colours. The pixel checks below find each subject's
        // first colour on its half of the split chip.
        const qint64 deutsch =
            TimetableStore(db).add_subject("Deutsch", "#D32F2F", "#B71C1C", "#FFFFFF");
        const qint64 kunst =
            TimetableStore(db).add_subject("Kunst", "#214a72", "#3f86c9", "#ffffff");
        const qint64 c3a = TimetableStore(db).add_class("3a");
        // Day 1, hour 2 gets Deutsch for class 3a with Kunst as its split half, which gives the
        // chip text "Deutsch / Kunst 3a". Hour 3 gets Kunst alone with no class.
        TimetableStore(db).set_timetable_cell(1, 2, deutsch, c3a);
        TimetableStore(db).set_timetable_split(1, 2, kunst);
        TimetableStore(db).set_timetable_cell(1, 3, kunst);
        const IsoWeek now = current_iso_week();
        // The title contains a literal '<' and the homework contains '<' and a newline, to check
        // escaping. Notes are empty and material is only spaces, to check that blank fields
        // produce no line.
        PlanStore(db).write_plan({now.year, now.week, 1, 2}, {.title = "Terme a<b",
                                                              .notes = "",
                                                              .material = "  ",
                                                              .homework = "S. 12 <Nr. 3>\nund 4"});
        const IsoWeek next = shift_iso_week(now, 1);
        // This plan has the same weekday and hour as the one above but falls in the next ISO week;
        // it must not show in this week's view.
        PlanStore(db).write_plan({next.year, next.week, 1, 3}, {.title = "später"});

        DayViewDialog d(db, 1);
        const QList<QFrame*> cards = f.cards(d);
        // No hour count was set for day 1 in this test, so the six cards come from what the store
        // gives for an unset day.
        QCOMPARE(cards.size(), 6);

        // Hour 1 has no timetable cell, so its chip shows a dash in fixed neutral colours.
        QLabel* empty = Fixture::chip(cards[0]);
        QCOMPARE(empty->text(), QStringLiteral("—"));
        QVERIFY(empty->styleSheet().contains(QStringLiteral("background: #1f2430;")));
        QVERIFY(empty->styleSheet().contains(QStringLiteral("border: 2px solid #30384a;")));
        QVERIFY(empty->styleSheet().contains(QStringLiteral("color: #d7deea;")));
        QCOMPARE(Fixture::lines(cards[0]), QStringList{QStringLiteral("Keine Planung.")});

        QLabel* split = Fixture::chip(cards[1]);
        QCOMPARE(split->text(), QStringLiteral("Deutsch / Kunst 3a"));
        // Each half in its own colour, up to the middle: no blend.
        d.resize(860, 640);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The chip's row 4 is sampled at 3, 48, 52 and 97 percent of its width. Both halves are
        // checked close to the centre, so a hard edge passes while any blend would fail.
        const QImage chip = split->grab().toImage();
        const int w = chip.width();
        QCOMPARE(chip.pixelColor(w * 3 / 100, 4).name(), QStringLiteral("#d32f2f"));
        QCOMPARE(chip.pixelColor(w * 48 / 100, 4).name(), QStringLiteral("#d32f2f"));
        QCOMPARE(chip.pixelColor(w * 52 / 100, 4).name(), QStringLiteral("#214a72"));
        QCOMPARE(chip.pixelColor(w * 97 / 100, 4).name(), QStringLiteral("#214a72"));
        // The teacher's text shows as typed; blank lines are left out.
        QCOMPARE(Fixture::lines(cards[1]),
                 (QStringList{QStringLiteral("Titel: Terme a<b"),
                              QStringLiteral("Hausaufgabe: S. 12 <Nr. 3>\nund 4")}));
        // Every plan line begins with "<b>", so each one is rich text. The teacher's '<' only
        // survives because it is escaped, and lines() strips the markup back to what was typed.
        for (auto* l : cards[1]->findChildren<QLabel*>(QStringLiteral("DayViewPlanLine"))) {
            QVERIFY(l->text().startsWith(QStringLiteral("<b>")));
        }

        // A plan of next week is not this week's.
        QCOMPARE(Fixture::chip(cards[2])->text(), QStringLiteral("Kunst"));
        // The following week's plan for hour 3 is absent, so this card falls back to the no-plan
        // text.
        QCOMPARE(Fixture::lines(cards[2]), QStringList{QStringLiteral("Keine Planung.")});
    }
};

KALVORA_TEST_MAIN(TestDayViewDialog)
#include "test_day_view_dialog.moc"
