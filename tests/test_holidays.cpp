/*
 * Tests the German public-holiday rules, the split of a school year into weekday, weekend and
 * partial holidays, the school-holiday import from iCalendar data, and the TimetableStore methods
 * that mark, list and remove school-free days. The helpers turn Holiday lists into joined strings
 * or look up one name, so each check compares a whole list in one assertion. Holiday results are
 * compared with fixed tables per Land and year. The store test works on a database file in a
 * temporary directory and uses an SQL trigger to make a batch fail partway through.
 */
#include "core/store_timetable.h"
#include "store_access.h"
#include "core/holidays.h"
#include "core/icalendar.h"
#include "test_support.h"

#include <QApplication>
#include <QtTest>

namespace {

// Keeps only month and day, so the expected strings in public_holidays_data stay short. Each row
// covers a single calendar year anyway.
QStringList dates_of(const std::vector<Holiday>& days) {
    QStringList out;
    for (const Holiday& h : days) out << h.date.toString(QStringLiteral("MM-dd"));
    return out;
}

// Keeps full ISO dates, because school-year and import lists cross the turn of the year.
QStringList iso_dates(const std::vector<Holiday>& days) {
    QStringList out;
    for (const Holiday& h : days) out << h.date.toString(Qt::ISODate);
    return out;
}

// Returns the name of the first holiday on the given date, or an empty string when none falls on
// it, so isEmpty() checks for absence.
QString name_on(const std::vector<Holiday>& days, const QDate& date) {
    for (const Holiday& h : days) {
        if (h.date == date) return h.name;
    }
    return {};
}

}  // namespace

class TestHolidays : public QObject {
    Q_OBJECT
private slots:
    void easter_sunday_data();
    void easter_sunday();
    void public_holidays_data();
    void public_holidays();
    void days_from_a_given_year();
    void buss_und_bettag_is_the_wednesday_before_23_november();
    void school_year_marks_weekdays_only_and_names_partial_days();
    void ics_marks_weekdays_with_exclusive_end();
    void ics_refuses_what_is_not_a_holiday_calendar();
    void marking_keeps_reasons_and_is_all_or_nothing();
};

// Each row is tagged with its own date. The rows include Easter on 22 March and on 25 April, the
// earliest and latest days it can fall on.
void TestHolidays::easter_sunday_data() {
    QTest::addColumn<QDate>("expected");
    for (const char* d : {"1818-03-22", "1954-04-18", "1981-04-19", "2000-04-23", "2008-03-23",
                          "2011-04-24", "2019-04-21", "2024-03-31", "2025-04-20", "2026-04-05",
                          "2027-03-28", "2038-04-25", "2285-03-22"}) {
        QTest::newRow(d) << QDate::fromString(QString::fromLatin1(d), Qt::ISODate);
    }
}

// Only the year is passed in; the function must reproduce the whole date.
void TestHolidays::easter_sunday() {
    QFETCH(QDate, expected);
    QCOMPARE(::easter_sunday(expected.year()), expected);
}

// The whole calendar year, weekends included, as the Länder publish it.
void TestHolidays::public_holidays_data() {
    QTest::addColumn<QString>("land");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("expected");
    QTest::newRow("BY 2026") << "BY" << 2026
                             << "01-01 01-06 04-03 04-06 05-01 05-14 05-25 06-04 10-03 11-01 "
                                "12-25 12-26";
    QTest::newRow("SN 2025") << "SN" << 2025
                             << "01-01 04-18 04-21 05-01 05-29 06-09 10-03 10-31 11-19 12-25 12-26";
    QTest::newRow("BE 2025") << "BE" << 2025
                             << "01-01 03-08 04-18 04-21 05-01 05-08 05-29 06-09 10-03 12-25 12-26";
    QTest::newRow("SL 2025") << "SL" << 2025
                             << "01-01 04-18 04-21 05-01 05-29 06-09 06-19 08-15 10-03 11-01 "
                                "12-25 12-26";
    QTest::newRow("MV 2026") << "MV" << 2026
                             << "01-01 03-08 04-03 04-06 05-01 05-14 05-25 10-03 10-31 12-25 12-26";
    QTest::newRow("HH 2026") << "HH" << 2026
                             << "01-01 04-03 04-06 05-01 05-14 05-25 10-03 10-31 12-25 12-26";
    QTest::newRow("HE 2026") << "HE" << 2026
                             << "01-01 04-03 04-06 05-01 05-14 05-25 06-04 10-03 12-25 12-26";
    QTest::newRow("TH 2027") << "TH" << 2027
                             << "01-01 03-26 03-29 05-01 05-06 05-17 09-20 10-03 10-31 12-25 12-26";
    QTest::newRow("NW 2027") << "NW" << 2027
                             << "01-01 03-26 03-29 05-01 05-06 05-17 05-27 10-03 11-01 12-25 12-26";
    QTest::newRow("ST 2027") << "ST" << 2027
                             << "01-01 01-06 03-26 03-29 05-01 05-06 05-17 10-03 10-31 12-25 12-26";
    QTest::newRow("BW 2027") << "BW" << 2027
                             << "01-01 01-06 03-26 03-29 05-01 05-06 05-17 05-27 10-03 11-01 "
                                "12-25 12-26";
}

void TestHolidays::public_holidays() {
    QFETCH(QString, land);
    QFETCH(int, year);
    QFETCH(QString, expected);
    // The result is compared as one space-joined string in the order public_holidays returns it,
    // so the function must return the holidays sorted by date.
    QCOMPARE(dates_of(::public_holidays(land, year)).join(QLatin1Char(' ')), expected);
}

// Each case says whether a date should appear in a Land's list for a given year, covering holidays
// that only apply from some year on.
void TestHolidays::days_from_a_given_year() {
    struct Case {
        const char* land;
        int year;
        QDate date;
        bool kept;
    };
    const Case cases[] = {
        {"BE", 2018, QDate(2018, 3, 8), false}, {"BE", 2019, QDate(2019, 3, 8), true},
        {"MV", 2022, QDate(2022, 3, 8), false}, {"MV", 2023, QDate(2023, 3, 8), true},
        {"TH", 2018, QDate(2018, 9, 20), false}, {"TH", 2019, QDate(2019, 9, 20), true},
        {"NI", 2016, QDate(2016, 10, 31), false}, {"NI", 2018, QDate(2018, 10, 31), true},
        {"BY", 2017, QDate(2017, 10, 31), true},  // the anniversary year, everywhere
        {"BY", 2018, QDate(2018, 10, 31), false}, {"BE", 2024, QDate(2024, 5, 8), false},
    };
    for (const Case& c : cases) {
        const auto days = ::public_holidays(QString::fromLatin1(c.land), c.year);
        // The message names the Land and the year, so a failing case in the loop can be
        // identified.
        QVERIFY2(dates_of(days).contains(c.date.toString(QStringLiteral("MM-dd"))) == c.kept,
                 qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(c.land)).arg(c.year)));
    }
    // The name of the holiday is checked as well, not just its date.
    QCOMPARE(name_on(::public_holidays(QStringLiteral("BE"), 2019), QDate(2019, 3, 8)),
             QStringLiteral("Internationaler Frauentag"));
}

void TestHolidays::buss_und_bettag_is_the_wednesday_before_23_november() {
    // 22 November itself when it is a Wednesday (2023, 2028).
    for (const char* d : {"2022-11-16", "2023-11-22", "2025-11-19", "2026-11-18", "2027-11-17",
                          "2028-11-22"}) {
        const QDate date = QDate::fromString(QString::fromLatin1(d), Qt::ISODate);
        QCOMPARE(name_on(::public_holidays(QStringLiteral("SN"), date.year()), date),
                 QStringLiteral("Buß- und Bettag"));
    }
    // The same date is no holiday in BY, so it appears only in SN's list.
    QVERIFY(name_on(::public_holidays(QStringLiteral("BY"), 2025), QDate(2025, 11, 19)).isEmpty());
}

void TestHolidays::school_year_marks_weekdays_only_and_names_partial_days() {
    // The expected lists run from autumn 2025 to summer 2026, so the year argument is the one in
    // which the school year starts.
    const SchoolYearHolidays by = holidays_for_school_year(QStringLiteral("BY"), 2025);
    QCOMPARE(iso_dates(by.weekdays),
             QStringList({"2025-10-03", "2025-12-25", "2025-12-26", "2026-01-01", "2026-01-06",
                          "2026-04-03", "2026-04-06", "2026-05-01", "2026-05-14", "2026-05-25",
                          "2026-06-04"}));
    // That day falls on a Saturday, so it moves to weekends and leaves weekdays.
    QCOMPARE(iso_dates(by.weekends), QStringList({"2025-11-01"}));
    // Days kept only in part of the Land go to partial, not to weekdays. That is why the 15 August
    // in partial is missing from the weekday list above.
    QCOMPARE(by.partial.size(), size_t(2));  // Friedensfest and Mariä Himmelfahrt 2025 only
    QCOMPARE(by.partial[0].name, QStringLiteral("Augsburger Friedensfest"));
    QCOMPARE(by.partial[1].date, QDate(2025, 8, 15));
    // SL yields no partial days that year, while SN's first partial day is Fronleichnam.
    QVERIFY(holidays_for_school_year(QStringLiteral("SL"), 2025).partial.empty());
    QCOMPARE(holidays_for_school_year(QStringLiteral("SN"), 2025).partial.at(0).name,
             QStringLiteral("Fronleichnam"));

    // No Land in no year ever marks a Saturday or Sunday, and nothing is lost.
    for (const Bundesland& land : bundeslaender()) {
        for (int year = 2016; year <= 2035; ++year) {
            const SchoolYearHolidays h = holidays_for_school_year(land.code, year);
            for (const Holiday& d : h.weekdays) QVERIFY(d.date.dayOfWeek() <= Qt::Friday);
            for (const Holiday& d : h.weekends) QVERIFY(d.date.dayOfWeek() >= Qt::Saturday);
            // Both lists are added together, so a holiday moved into weekends still counts towards
            // the floor.
            QVERIFY(h.weekdays.size() + h.weekends.size() >= 9);
        }
    }
}

void TestHolidays::ics_marks_weekdays_with_exclusive_end() {
    // As published: CRLF, a folded SUMMARY, a holiday across the turn of the
    // year, a single day without DTEND, a timed event that is no holiday.
    const QByteArray ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\n"
        "BEGIN:VEVENT\r\nUID:1\r\nDTSTART;VALUE=DATE:20251222\r\nDTEND;VALUE=DATE:20260106\r\n"
        "SUMMARY:Weihnachtsferien Bay\r\n ern 2025\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20251119\r\nSUMMARY:Buß- und Bettag\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:3\r\nDTSTART;VALUE=DATE:20251121\r\nDTEND;VALUE=DATE:20251121\r\n"
        "SUMMARY:Beweglicher Ferientag\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:4\r\nDTSTART:20251120T080000\r\nDTEND:20251120T090000\r\n"
        "SUMMARY:Konferenz\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    // The holiday block is cut at an exclusive DTEND, so it stops on 2026-01-05 and drops its
    // Saturdays and Sundays. A DTEND equal to DTSTART, like the one with no DTEND, still gives its
    // single day.
    const SchoolHolidayImport got = school_holidays_from_ics(ics);
    QCOMPARE(iso_dates(got.weekdays),
             QStringList({"2025-11-19", "2025-11-21", "2025-12-22", "2025-12-23", "2025-12-24",
                          "2025-12-25", "2025-12-26", "2025-12-29", "2025-12-30", "2025-12-31",
                          "2026-01-01", "2026-01-02", "2026-01-05"}));
    // The folded SUMMARY is joined again: the continuation line loses its leading space, so "Bay"
    // and "ern" form one word.
    QCOMPARE(name_on(got.weekdays, QDate(2026, 1, 5)), QStringLiteral("Weihnachtsferien Bayern 2025"));
    QCOMPARE(name_on(got.weekdays, QDate(2025, 11, 19)), QStringLiteral("Buß- und Bettag"));
    // Three all-day events are counted. The timed event goes only into timed_skipped and
    // contributes no days.
    QCOMPARE(got.events, 3);
    QCOMPARE(got.timed_skipped, 1);

    // A series gives all its days, not only its first; a task is counted.
    const QByteArray series =
        "BEGIN:VCALENDAR\nVERSION:2.0\n"
        "BEGIN:VEVENT\nUID:s\nDTSTART;VALUE=DATE:20251030\nDTEND;VALUE=DATE:20251101\n"
        "RRULE:FREQ=YEARLY;COUNT=2\nEXDATE;VALUE=DATE:20261030\nSUMMARY:Herbsttage\nEND:VEVENT\n"
        "BEGIN:VTODO\nUID:t\nSUMMARY:Zeugnisse\nEND:VTODO\nEND:VCALENDAR\n";
    // The second argument is the reference day for laying out series. COUNT=2 gives the 2025 and
    // 2026 occurrences, and EXDATE removes the 2026 one, leaving two days.
    const SchoolHolidayImport yearly = school_holidays_from_ics(series, QDate(2025, 9, 1));
    QCOMPARE(iso_dates(yearly.weekdays), QStringList({"2025-10-30", "2025-10-31"}));
    QCOMPARE(yearly.series, 1);
    // series_until is reported even though COUNT ends this series much earlier.
    QCOMPARE(yearly.series_until, QDate(2027, 7, 31));
    // The VTODO is not an event, so it is counted in other_left_out.
    QCOMPARE(yearly.other_left_out, 1);
    const SchoolHolidayImport both =
        school_holidays_from_ics(QByteArray(series).replace("EXDATE;VALUE=DATE:20261030\n", ""),
                                 QDate(2025, 9, 1));
    QCOMPARE(iso_dates(both.weekdays),
             QStringList({"2025-10-30", "2025-10-31", "2026-10-30"}));  // 31 October 2026 is a Saturday
}

// Each bad input must throw IcsError with a message that begins with a fixed German sentence.
// Reaching QFAIL means the input was accepted.
void TestHolidays::ics_refuses_what_is_not_a_holiday_calendar() {
    const struct {
        const char* name;
        QByteArray data;
        const char* message_start;
    } cases[] = {
        {"not iCalendar", "Ferien;Beginn;Ende\n22.12.2025;05.01.2026\n",
         "Die Datei ist keine Kalenderdatei"},
        {"empty", "", "Die Datei ist leer"},
        {"a whole year", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART;VALUE=DATE:20250101\n"
                         "DTEND;VALUE=DATE:20260101\nSUMMARY:Jahr\nEND:VEVENT\nEND:VCALENDAR\n",
         "Der Eintrag „Jahr“ dauert 365 Tage"},
    };
    for (const auto& c : cases) {
        try {
            school_holidays_from_ics(c.data);
            QFAIL(c.name);
        } catch (const IcsError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(c.message_start)),
                     e.what());
        }
    }
}

// Marking a day that already has a reason keeps that reason. The call returns 2 because only the
// two newly marked days count.
void TestHolidays::marking_keeps_reasons_and_is_all_or_nothing() {
    QTemporaryDir dir;
    Database db(dir.filePath("h.sqlite3"));
    TimetableStore(db).set_school_free(QStringLiteral("2025-12-22"), true,
                                       QStringLiteral("Brückentag"));

    const std::vector<SchoolFreeDay> batch = {{"2025-12-22", "Weihnachtsferien"},
                                              {"2025-12-23", "Weihnachtsferien"},
                                              {"2026-01-05", "Weihnachtsferien"}};
    QCOMPARE(TimetableStore(db).mark_school_free_days(batch), 2);
    QCOMPARE(TimetableStore(db).is_school_free(QStringLiteral("2025-12-22")).second,
             QStringLiteral("Brückentag"));
    QCOMPARE(TimetableStore(db).is_school_free(QStringLiteral("2025-12-23")).second,
             QStringLiteral("Weihnachtsferien"));
    // Running the same batch again marks nothing new and returns 0, so duplicates are not counted.
    QCOMPARE(TimetableStore(db).mark_school_free_days(batch), 0);

    // A failure in the middle of a batch leaves the store as it was.
    raw_sql(db).exec_script(
        "CREATE TRIGGER refuse BEFORE INSERT ON school_free_days WHEN NEW.date = '2026-02-18' "
        "BEGIN SELECT RAISE(ABORT, 'kaputt'); END;");
    const std::vector<SchoolFreeDay> failing = {
        {"2026-02-16", "Winterferien"}, {"2026-02-17", "Winterferien"},
        {"2026-02-18", "Winterferien"}, {"2026-02-19", "Winterferien"}};
    // The trigger aborts the third insert. The DatabaseError must also undo the two inserts before
    // it, which the empty February list below proves.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, TimetableStore(db).mark_school_free_days(failing));
    // A date that is not in yyyy-MM-dd form raises InputError, and the valid first entry must not
    // be kept either.
    QVERIFY_THROWS_EXCEPTION(InputError, TimetableStore(db).mark_school_free_days(
                                             {{"2026-02-16", "x"}, {"16.02.2026", "x"}}));
    QVERIFY(TimetableStore(db)
                .list_school_free_days(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28"))
                .empty());

    // The range includes both ends, so both boundary days are returned. The day before the range
    // is left out although it is marked.
    const auto listed = TimetableStore(db).list_school_free_days(QStringLiteral("2025-12-23"),
                                                                 QStringLiteral("2026-01-05"));
    QCOMPARE(listed.size(), size_t(2));
    QCOMPARE(listed.front().date, QStringLiteral("2025-12-23"));
    QCOMPARE(listed.back().date, QStringLiteral("2026-01-05"));

    // Two of the three marked days are removed, leaving one day in the whole span.
    TimetableStore(db).remove_school_free_days(
        {QStringLiteral("2025-12-22"), QStringLiteral("2026-01-05")});
    QCOMPARE(TimetableStore(db)
                 .list_school_free_days(QStringLiteral("2025-01-01"), QStringLiteral("2026-12-31"))
                 .size(),
             size_t(1));

    TimetableStore(db).set_bundesland(QStringLiteral("SN"));
    // A second Database on the same file sees the Land, so set_bundesland writes it to the file
    // rather than keeping it in memory only.
    Database again(dir.filePath("h.sqlite3"));
    QCOMPARE(TimetableStore(again).get_bundesland(), QStringLiteral("SN"));
}

KALVORA_TEST_MAIN(TestHolidays)
#include "test_holidays.moc"
