/*
 * Checks the ISO 8601 week helpers with QtTest data tables: each *_data slot adds rows that the
 * slot of the same name reads back with QFETCH. Covered are the Monday date of a year and week and
 * the way back, weeks a year does not have, dates read from text with a fallback to the current
 * week, shifting by n weeks across year ends, and the German weekday names.
 */
#include "core/calendar.h"
#include "core/errors.h"
#include "test_support.h"

#include <QApplication>
#include <QtTest>

class TestCalendar : public QObject {
    Q_OBJECT

private slots:
    void week_start_of_week_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("week");
        QTest::addColumn<QString>("monday");
        // Week 1 beginning in the old year, week 53 of a long year, and
        // ordinary weeks on both sides of the turn of the year.
        QTest::newRow("2026 week 1 starts in 2025") << 2026 << 1 << "2025-12-29";
        // 1 January 2026 is a Thursday. So 2026 has 53 weeks, and its week 1 begins on the Monday
        // before, 29 December 2025.
        QTest::newRow("2026 has a week 53") << 2026 << 53 << "2026-12-28";
        QTest::newRow("2025 week 1") << 2025 << 1 << "2024-12-30";
        // 2020 is a leap year starting on a Wednesday, which also gives 53 weeks. 1 January 2021
        // is a Friday, so that year's week 1 waits for 4 January.
        QTest::newRow("2020 week 53") << 2020 << 53 << "2020-12-28";
        QTest::newRow("2021 week 1 starts in January") << 2021 << 1 << "2021-01-04";
        QTest::newRow("2026 week 51") << 2026 << 51 << "2026-12-14";
        QTest::newRow("2024 week 52 (leap year)") << 2024 << 52 << "2024-12-23";
    }
    void week_start_of_week() {
        QFETCH(int, year);
        QFETCH(int, week);
        QFETCH(QString, monday);
        QCOMPARE(iso_week_start(year, week), monday);
        // And back: the Monday lies in the week it starts.
        QCOMPARE(iso_from_week_start(monday), (IsoWeek{year, week}));
    }

    void weeks_a_year_lacks_are_refused_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("week");
        // 2025 starts on a Wednesday and 2021 on a Friday, neither a leap year. So both end with
        // week 52, and week 53 must throw InputError.
        QTest::newRow("week 53 of 2025") << 2025 << 53;
        QTest::newRow("week 53 of 2021") << 2021 << 53;
        QTest::newRow("week 0") << 2026 << 0;
        QTest::newRow("week 54") << 2026 << 54;
        QTest::newRow("negative week") << 2026 << -1;
    }
    void weeks_a_year_lacks_are_refused() {
        QFETCH(int, year);
        QFETCH(int, week);
        QVERIFY_THROWS_EXCEPTION(InputError, iso_week_start(year, week));
    }

    void week_of_a_date_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("week");
        QTest::newRow("Monday 2024-12-30 is in 2025") << "2024-12-30" << 2025 << 1;
        QTest::newRow("Friday 2027-01-01 is in 2026") << "2027-01-01" << 2026 << 53;
        QTest::newRow("Sunday 2021-01-03 belongs to the Monday before") << "2021-01-03" << 2020 << 53;
        QTest::newRow("Wednesday mid-December") << "2026-12-16" << 2026 << 51;
        QTest::newRow("Sunday ends its week") << "2026-12-20" << 2026 << 51;
        QTest::newRow("29 February") << "2024-02-29" << 2024 << 9;
    }
    void week_of_a_date() {
        QFETCH(QString, date);
        QFETCH(int, year);
        QFETCH(int, week);
        // The braces sit in extra parentheses so the comma inside IsoWeek{...} is not taken as a
        // macro argument separator.
        QCOMPARE(iso_from_week_start(date), (IsoWeek{year, week}));
    }

    void unreadable_dates_give_the_current_week_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "kein Datum";
        QTest::newRow("impossible day") << "2026-02-30";
        QTest::newRow("German order") << "16.12.2026";
        // Only an exact zero-padded yyyy-MM-dd date is read. Trailing text, a time part or
        // single-digit fields all fall back to current_iso_week().
        QTest::newRow("date with trailing text") << "2024-12-30xyz";
        QTest::newRow("date and time") << "2024-12-30T10:00";
        QTest::newRow("unpadded") << "2024-1-3";
    }
    void unreadable_dates_give_the_current_week() {
        QFETCH(QString, text);
        QCOMPARE(iso_from_week_start(text), current_iso_week());
    }

    void current_week_is_todays() {
        const QDate today = QDate::currentDate();
        const IsoWeek w = current_iso_week();
        const QDate monday = QDate::fromString(iso_week_start(w.year, w.week), Qt::ISODate);
        // The Monday of today's week lies at most six days before today.
        QVERIFY(monday <= today && today < monday.addDays(7));
        QCOMPARE(monday.dayOfWeek(), 1);
    }

    void shifting_crosses_years_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("week");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("to_year");
        QTest::addColumn<int>("to_week");
        QTest::newRow("week 53 forward") << 2026 << 53 << 1 << 2027 << 1;
        QTest::newRow("into week 53") << 2027 << 1 << -1 << 2026 << 53;
        QTest::newRow("back over a 52-week year") << 2025 << 1 << -1 << 2024 << 52;
        QTest::newRow("no move") << 2026 << 10 << 0 << 2026 << 10;
        // 2026 has 53 weeks, so week 10 plus 52 gives week 62, which is week 9 of 2027.
        QTest::newRow("a year ahead") << 2026 << 10 << 52 << 2027 << 9;
    }
    void shifting_crosses_years() {
        QFETCH(int, year);
        QFETCH(int, week);
        QFETCH(int, n);
        QFETCH(int, to_year);
        QFETCH(int, to_week);
        QCOMPARE(shift_iso_week({year, week}, n), (IsoWeek{to_year, to_week}));
    }

    void weekday_names() {
        // Five school days, Monday to Friday, with no weekend names.
        QCOMPARE(WEEKDAYS, (QStringList{"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag"}));
    }
};

KALVORA_TEST_MAIN(TestCalendar)
#include "test_calendar.moc"
