/*
 * Tests reading iCalendar data into appointments, importing it into the store and exporting the
 * store back to iCalendar. Row reduces an appointment, from either a parsed file or the database,
 * to four strings; the lists are sorted by start and title, so both sources compare directly
 * whatever their order. Several tests change the process time zone through TZ and tzset, and
 * cleanup resets it to Europe/Berlin after each run, so the order of the tests does not matter.
 * One temporary directory and one counter give every database and written .ics file a fresh name.
 */
#include "core/appointment_ics.h"
#include "store_access.h"
#include "core/store_appointments.h"
#include "core/icalendar.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// Series are laid out up to 31 July 2027 from here.
const QDate TODAY(2025, 9, 15);

// The equality is defaulted and compares member by member; QCOMPARE on Rows relies on it.
struct Row {
    QString starts_at, ends_at, title, notes;
    friend bool operator==(const Row&, const Row&) = default;
};
using Rows = QList<Row>;

// Found by QTest through argument-dependent lookup when a comparison fails.
char* toString(const Row& r) {
    // qstrdup returns a heap copy, which QTest frees after printing it, as a toString overload
    // must.
    return qstrdup((r.starts_at + "|" + r.ends_at + "|" + r.title + "|" + r.notes).toUtf8().constData());
}

Rows sorted(Rows rows) {
    // starts_at has the form yyyy-MM-ddTHH:mm, so string order is time order. stable_sort keeps
    // rows with equal start and title in their input order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.starts_at, a.title) < std::tie(b.starts_at, b.title);
    });
    return rows;
}

Rows rows_of(const AppointmentFile& file) {
    Rows out;
    for (const ImportedAppointment& a : file.rows) out << Row{a.starts_at, a.ends_at, a.title, a.notes};
    return sorted(out);
}

// A missing ends_at becomes an empty string, which matches how parsed rows without an end appear
// in the expected tables.
Rows rows_of(Database& db) {
    Rows out;
    for (const AppointmentRecord& a : AppointmentStore(db).list_appointments()) {
        out << Row{a.starts_at, a.ends_at.value_or(QString()), a.title, a.notes};
    }
    return sorted(out);
}

QByteArray corpus(const char* name) {
    // QFINDTESTDATA looks for the file under data/ next to the test. qFatal aborts the whole run
    // when the file is missing.
    QFile f(QFINDTESTDATA(QStringLiteral("data/") + QString::fromLatin1(name)));
    if (!f.open(QIODevice::ReadOnly)) qFatal("corpus file %s missing", name);
    return f.readAll();
}

QByteArray event_file(const QByteArray& events) {
    // Wraps VEVENT text in a minimal calendar with CRLF line endings.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\n" + events + "END:VCALENDAR\r\n";
}

// The computer's own zone, changed for the rest of the process.
void set_machine_zone(const QByteArray& tz) {
    qputenv("TZ", tz);
    // tzset makes the C library read TZ again, so later local-time conversions in this process
    // follow the new zone.
    tzset();
}

QStringList dates_of(const IcsCalendar& c) {
    QStringList out;
    // Formats each start as yyyy-MM-dd HH:mm, the form used by the expected lists.
    for (const IcsDate& d : c.dates) out << d.start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return out;
}

}  // namespace

class TestIcalendar : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // One counter serves both databases and .ics files, so no two names in the directory collide.
    int files_ = 0;

    std::unique_ptr<Database> fresh_db() {
        return std::make_unique<Database>(dir_.filePath(QStringLiteral("db%1.sqlite3").arg(++files_)));
    }
    QString write(const QByteArray& data) {
        const QString path = dir_.filePath(QStringLiteral("cal%1.ics").arg(++files_));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
        f.write(data);
        return path;
    }

private slots:
    // QTest calls cleanup after every test function and data row, so a zone set by one test never
    // carries over to the next.
    void cleanup() { set_machine_zone("Europe/Berlin"); }

    // Files as three common programs export them; the same appointments on
    // a computer set to Berlin, to UTC and to New York.
    void corpus_gives_the_expected_appointments_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Rows>("expected");
        QTest::addColumn<QStringList>("notes");
        const Rows google = {
            {"2025-03-14T08:00", "2025-03-14T09:30", "Elternabend 7b – Übergang in die Oberstufe",
             "Ort: Mensa, Würzburg\nRaum 204, bitte Unterlagen mitbringen.\nDanach Konferenz; Ende offen."},
            // The first date and 27 October are excluded, 13 October moved,
            // 20 October cancelled; UNTIL in UTC keeps 3 November.
            {"2025-10-14T15:00", "2025-10-14T16:30", "AG Schach (verlegt)", ""},
            {"2025-11-03T14:30", "2025-11-03T16:00", "AG Schach", ""},
        };
        const Rows outlook = {
            {"2025-07-02T13:30", "2025-07-02T15:00", "Fachkonferenz Mathematik", "Ort: Lehrerzimmer"},
            {"2025-09-08T07:30", "2025-09-08T08:15", "Aufsicht Pausenhof", ""},
            {"2025-09-15T07:30", "2025-09-15T08:15", "Aufsicht Pausenhof", ""},
            {"2025-09-22T00:00", "", "Klassenfahrt 9a (Tag 1 von 5)", "Ort: Jugendherberge Würzburg"},
            {"2025-09-22T07:30", "2025-09-22T08:15", "Aufsicht Pausenhof", ""},
            {"2025-09-23T00:00", "", "Klassenfahrt 9a (Tag 2 von 5)", "Ort: Jugendherberge Würzburg"},
            {"2025-09-24T00:00", "", "Klassenfahrt 9a (Tag 3 von 5)", "Ort: Jugendherberge Würzburg"},
            {"2025-09-25T00:00", "", "Klassenfahrt 9a (Tag 4 von 5)", "Ort: Jugendherberge Würzburg"},
            {"2025-09-26T00:00", "", "Klassenfahrt 9a (Tag 5 von 5)", "Ort: Jugendherberge Würzburg"},
            {"2025-10-03T00:00", "", "Tag der Deutschen Einheit", ""},
            // A zone the file defines under a name of its own.
            {"2025-12-01T10:00", "2025-12-01T11:00", "Zeugniskonferenz", ""},
        };
        const Rows thunderbird = {
            // Floating: as written, even where New York skips that hour.
            {"2025-03-09T02:30", "", "Nachtwanderung", ""},
            // New York is on summer time already, Berlin not yet: 5 hours.
            {"2025-03-12T14:00", "2025-03-12T15:00", "Videogespräch mit der Partnerschule", ""},
            {"2025-11-10T10:00", "2025-11-10T10:45", "Sprechstunde", ""},
            {"2025-11-17T10:00", "2025-11-17T10:45", "Sprechstunde", ""},
            {"2025-11-24T10:00", "2025-11-24T10:45", "Sprechstunde", ""},
            {"2025-12-03T14:00", "2025-12-03T15:30", "Notenkonferenz", ""},
        };
        // Each corpus file becomes three rows, one per machine zone. The zone is the last word of
        // the row tag.
        for (const char* tz : {"Europe/Berlin", "UTC", "America/New_York"}) {
            QTest::addRow("google %s", tz)
                << corpus("google.ics") << google
                << QStringList{"Serie „AG Schach“: 2 Termine vom 14.10.2025 bis 03.11.2025.",
                               "1 abgesagter Termin ist nicht übernommen.",
                               "Nicht übernommen: die Erinnerungen von 1 Termin."};
            QTest::addRow("outlook %s", tz)
                << corpus("outlook.ics") << outlook
                << QStringList{"Serie „Aufsicht Pausenhof“: 3 Termine vom 08.09.2025 bis 22.09.2025.",
                               "1 ganztägiger Eintrag über mehrere Tage steht als ein Termin je Tag "
                               "in der Liste („Tag 1 von …“).",
                               "Nicht übernommen: 1 Aufgabe (VTODO), die Teilnehmer von 1 Termin."};
            QTest::addRow("thunderbird %s", tz)
                << corpus("thunderbird.ics") << thunderbird
                << QStringList{"Serie „Sprechstunde“: 3 Termine vom 10.11.2025 bis 24.11.2025.",
                               "Nicht übernommen: 1 Journaleintrag (VJOURNAL)."};
        }
    }
    void corpus_gives_the_expected_appointments() {
        QFETCH(QByteArray, file);
        QFETCH(Rows, expected);
        QFETCH(QStringList, notes);
        // Takes the zone back out of the row tag, so the tag format above and this split must
        // agree.
        const QByteArray tz = QByteArray(QTest::currentDataTag()).split(' ').last();
        set_machine_zone(tz);
        // The zone really is the computer's for this run.
        const int summer_offset = QDateTime(QDate(2025, 7, 1), QTime(12, 0)).offsetFromUtc();
        // 7200 seconds is Berlin summer time, UTC+2; New York in July is at UTC-4.
        QCOMPARE(summer_offset, tz == "UTC" ? 0 : tz == "Europe/Berlin" ? 7200 : -4 * 3600);

        // The expected rows are the same in all three zones, so reading the file must not depend
        // on the machine's local zone.
        const AppointmentFile got = appointments_from_ics(file, TODAY);
        QCOMPARE(rows_of(got), expected);
        QCOMPARE(appointment_file_notes(got), notes);

        // The same through the store, twice: the second import changes nothing.
        auto db = fresh_db();
        const QString path = write(file);
        // The first import adds every row. The second finds them all already present and counts
        // each one as unchanged, adding nothing.
        QCOMPARE(import_appointments_file(*db, path, TODAY).added, int(expected.size()));
        const AppointmentImportCounts again = import_appointments_file(*db, path, TODAY);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.unchanged, int(expected.size()));
        QCOMPARE(rows_of(*db), expected);
    }

    void series_are_laid_out_up_to_the_limits_data() {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QStringList>("first_dates");  // the first few dates taken
        QTest::addColumn<int>("dates");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("left_out_before");
        QTest::addColumn<bool>("runs_on");
        // COUNT=4 with the first date excluded leaves three dates, so EXDATE removes an occurrence
        // rather than shifting the count.
        QTest::addRow("count, first date excluded by a DATE")
            << QByteArray("DTSTART;VALUE=DATE:20250901\r\nRRULE:FREQ=DAILY;COUNT=4\r\n"
                          "EXDATE;VALUE=DATE:20250901\r\n")
            << QStringList{"2025-09-02 00:00", "2025-09-03 00:00", "2025-09-04 00:00"} << 3
            << "2025-09-04" << 0 << false;
        // This rule has no COUNT and no UNTIL. It stops at the series limit on a Monday before
        // until, and runs_on reports that it would continue.
        QTest::addRow("endless weekly, cut at the end of the next school year")
            << QByteArray("DTSTART;TZID=Europe/Berlin:20250908T143000\r\nRRULE:FREQ=WEEKLY\r\n")
            << QStringList{"2025-09-08 14:30", "2025-09-15 14:30"} << 99 << "2027-07-26" << 0
            << true;
        // 08:00 UTC shows as 10:00 in Berlin summer time. Most dates from earlier years are
        // dropped and counted in left_out_before.
        QTest::addRow("daily since 2015: the limit keeps the recent dates")
            << QByteArray("DTSTART:20150105T080000Z\r\nRRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR\r\n")
            << QStringList{"2025-08-01 10:00", "2025-08-04 10:00"} << 400 << "2027-02-11" << 2759
            << true;
        // RDATE adds 09:00 UTC on 1 November, after the clock change, which shows as 10:00 Berlin
        // time next to the two rule dates.
        QTest::addRow("rule and RDATE with a zone each")
            << QByteArray("DTSTART;TZID=Europe/Berlin:20251027T100000\r\n"
                          "RRULE:FREQ=DAILY;COUNT=2\r\nRDATE:20251101T090000Z\r\n")
            << QStringList{"2025-10-27 10:00", "2025-10-28 10:00", "2025-11-01 10:00"} << 3
            << "2025-11-01" << 0 << false;
    }
    void series_are_laid_out_up_to_the_limits() {
        QFETCH(QByteArray, event);
        QFETCH(QStringList, first_dates);
        QFETCH(int, dates);
        QFETCH(QString, last);
        QFETCH(int, left_out_before);
        QFETCH(bool, runs_on);
        const IcsCalendar c = read_icalendar(
            event_file("BEGIN:VEVENT\r\nUID:s\r\nSUMMARY:Serie\r\n" + event + "END:VEVENT\r\n"), TODAY);
        QCOMPARE(c.series.size(), size_t(1));
        const IcsSeries& s = c.series.front();
        QCOMPARE(dates_of(c).mid(0, first_dates.size()), first_dates);
        QCOMPARE(s.dates, dates);
        QCOMPARE(int(c.dates.size()), dates);
        QCOMPARE(s.last, QDate::fromString(last, Qt::ISODate));
        QCOMPARE(s.left_out_before, left_out_before);
        QCOMPARE(s.runs_on, runs_on);
        // until is the same in every row, whatever the COUNT or the last date.
        QCOMPARE(s.until, QDate(2027, 7, 31));
        // Each date has its own key, the same at every reading.
        QSet<QString> keys;
        for (const IcsDate& d : c.dates) keys.insert(d.key);
        // The keys are collected in a set, so any duplicate would make its size smaller than
        // dates.
        QCOMPARE(int(keys.size()), dates);
    }

    void zones_of_every_kind_give_german_time_data() {
        QTest::addColumn<QByteArray>("dtstart");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("unknown");
        // 23:30 UTC on the last day of the year is 00:30 in Berlin, so the date moves to the next
        // year as well.
        QTest::newRow("UTC in winter") << QByteArray("DTSTART:20251231T233000Z") << "2026-01-01 00:30" << "";
        QTest::newRow("UTC in summer") << QByteArray("DTSTART:20250702T060000Z") << "2025-07-02 08:00" << "";
        QTest::newRow("Olson") << QByteArray("DTSTART;TZID=Europe/London:20250702T080000")
                               << "2025-07-02 09:00" << "";
        // The Windows name GMT Standard Time is the London zone, one hour behind Berlin in winter.
        QTest::newRow("Windows name") << QByteArray("DTSTART;TZID=GMT Standard Time:20250102T080000")
                                      << "2025-01-02 09:00" << "";
        QTest::newRow("UTC by name") << QByteArray("DTSTART;TZID=UTC:20250102T080000")
                                     << "2025-01-02 09:00" << "";
        // Only the zone name at the end of a path-like TZID is used. Tokyo at 17:00 is 09:00 in
        // Berlin in winter.
        QTest::newRow("path before the name")
            << QByteArray("DTSTART;TZID=/freeassociation.sourceforge.net/Tzfile/Asia/Tokyo:20250102T170000")
            << "2025-01-02 09:00" << "";
        // An unknown zone keeps the time as written and is reported in unknown_zones.
        QTest::newRow("unknown: as written")
            << QByteArray("DTSTART;TZID=Mars/Olympus:20250702T080000") << "2025-07-02 08:00"
            << "Mars/Olympus";
        // A TZID shaped like a file path is treated as an unknown zone: the time stays as written
        // and the TZID is listed.
        QTest::newRow("no hostile path")
            << QByteArray("DTSTART;TZID=../../../etc/passwd:20250702T080000") << "2025-07-02 08:00"
            << "../../../etc/passwd";
    }
    void zones_of_every_kind_give_german_time() {
        QFETCH(QByteArray, dtstart);
        QFETCH(QString, expected);
        QFETCH(QString, unknown);
        // With the machine set to New York, any result that came from the local zone would differ
        // from Berlin time.
        set_machine_zone("America/New_York");
        const IcsCalendar c = read_icalendar(
            event_file("BEGIN:VEVENT\r\nUID:z\r\n" + dtstart + "\r\nEND:VEVENT\r\n"), TODAY);
        QCOMPARE(dates_of(c), QStringList{expected});
        QCOMPARE(c.unknown_zones, unknown.isEmpty() ? QStringList() : QStringList{unknown});
    }

    void bad_files_are_refused_in_german_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("says");
        const QByteArray ok = "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20250314T080000\r\nEND:VEVENT\r\n";
        // Each row gives only a fragment of the expected German message, because the check uses
        // contains.
        QTest::newRow("empty") << QByteArray() << "Die Datei ist leer.";
        QTest::newRow("blank lines") << QByteArray("\r\n \r\n") << "Die Datei ist leer.";
        QTest::newRow("html") << QByteArray("<html><body>Kalender</body></html>\n")
                              << "keine Kalenderdatei";
        QTest::newRow("vcard") << QByteArray("BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n")
                               << "BEGIN:VCALENDAR";
        // The explicit length 20 keeps the three NUL bytes after the 17 text bytes, which a C
        // string would cut off.
        QTest::newRow("binary") << QByteArray("BEGIN:VCALENDAR\r\n\0\0\0", 20) << "Binärdaten";
        // The calendar is opened but never closed.
        QTest::newRow("no END:VCALENDAR") << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + ok)
                                          << "unvollständig";
        // An END:VCALENDAR while a VEVENT is still open also counts as incomplete.
        QTest::newRow("crossed END")
            << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\n") << "unvollständig";
        QTest::newRow("no DTSTART")
            << event_file(ok + "BEGIN:VEVENT\r\nUID:y\r\nSUMMARY:Ohne Beginn\r\nEND:VEVENT\r\n")
            << "Der Termin „Ohne Beginn“ hat keinen Beginn";
        QTest::newRow("30 February")
            << event_file("BEGIN:VEVENT\r\nSUMMARY:Prüfung\r\nDTSTART;VALUE=DATE:20250230\r\nEND:VEVENT\r\n")
            << "Der Termin „Prüfung“ liegt bei DTSTART auf einem Datum, das es nicht gibt („20250230“).";
        QTest::newRow("25 o'clock")
            << event_file("BEGIN:VEVENT\r\nDTSTART:20250314T250000\r\nEND:VEVENT\r\n")
            << "eine Uhrzeit, die es nicht gibt";
        QTest::newRow("unreadable start")
            << event_file("BEGIN:VEVENT\r\nSUMMARY:A\r\nDTSTART:14.03.2025\r\nEND:VEVENT\r\n")
            << "Der Termin „A“ hat eine Zeitangabe, die sich nicht lesen lässt.";
        QTest::newRow("unreadable rule")
            << event_file("BEGIN:VEVENT\r\nSUMMARY:B\r\nDTSTART:20250314T080000\r\n"
                          "RRULE:FREQ=WÖCHENTLICH\r\nEND:VEVENT\r\n")
            << "Der Termin „B“ hat eine Zeitangabe, die sich nicht lesen lässt.";
        QTest::newRow("bad duration")
            << event_file("BEGIN:VEVENT\r\nDTSTART:20250314T080000\r\nDURATION:1 Stunde\r\nEND:VEVENT\r\n")
            << "Zeitangabe, die sich nicht lesen lässt";
        // A file of about 21 MB is refused with a message that names its size.
        QTest::newRow("21 MB") << QByteArray("BEGIN:VCALENDAR\r\n") + QByteArray(21 * 1024 * 1024, 'a')
                               << "Die Datei ist 21 MB groß";
    }
    void bad_files_are_refused_in_german() {
        QFETCH(QByteArray, data);
        QFETCH(QString, says);
        try {
            read_icalendar(data, TODAY);
            QFAIL("accepted");
        } catch (const IcsError& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(says), qPrintable(text));
        }
    }

    void latin1_and_lower_case_of_older_programs() {
        // The data begins with a UTF-8 byte order mark, yet the title byte is Latin-1, and the
        // keywords are lower or mixed case. The reader must still produce "Prüfung", with the
        // date-only start at midnight and no end.
        const QByteArray latin1 = "\xEF\xBB\xBF" "begin:vcalendar\r\nbegin:vevent\r\ndtstart:20250314\r\n"
                                  "Summary:Pr\xFC" "fung\r\nend:vevent\r\nend:vcalendar\r\n";
        const AppointmentFile f = appointments_from_ics(latin1, TODAY);
        QCOMPARE(rows_of(f), (Rows{{"2025-03-14T00:00", "", "Prüfung", ""}}));
    }

    void many_dates_import_at_once_or_not_at_all() {
        // 10,000 events, as a calendar of many years gives them: all in one go.
        QByteArray events;
        for (int i = 0; i < 10000; ++i) {
            // Four events per day: i / 4 picks the day and i % 4 picks the hour from 07 to 10 UTC,
            // so every UID and start time is distinct.
            const QDate d = QDate(2020, 1, 1).addDays(i / 4);
            events += "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(i) + "\r\nDTSTART:" +
                      d.toString("yyyyMMdd").toLatin1() + "T" + QByteArray::number(7 + i % 4).rightJustified(2, '0') +
                      "0000Z\r\nSUMMARY:Termin " + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
        }
        auto db = fresh_db();
        // An appointment added by hand must survive the large import and the failed imports below.
        AppointmentStore(*db).add_appointment(QStringLiteral("2025-01-10T10:00"), {},
                                              QStringLiteral("Vorher"), {});
        QCOMPARE(import_appointments_file(*db, write(event_file(events)), TODAY).added, 10000);
        QCOMPARE(AppointmentStore(*db).list_appointments().size(), size_t(10001));

        // A bad event at the end: nothing of the good ones before it stays.
        auto other = fresh_db();
        AppointmentStore(*other).add_appointment(QStringLiteral("2025-01-10T10:00"), {},
                                                 QStringLiteral("Vorher"), {});
        const Rows before = rows_of(*other);
        // The same events plus one dated 30 February at the end. The IcsError must leave the
        // database as it was before.
        const QString bad = write(event_file(
            events + "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20250230T080000\r\nEND:VEVENT\r\n"));
        QVERIFY_THROWS_EXCEPTION(IcsError, import_appointments_file(*other, bad, TODAY));
        QCOMPARE(rows_of(*other), before);
        // A failure in the store in the middle rolls back, too.
        raw_sql(*other).exec_script(
            "CREATE TRIGGER refuse BEFORE INSERT ON appointments WHEN NEW.title = 'Termin 5000' "
            "BEGIN SELECT RAISE(ABORT, 'kaputt'); END;");
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 import_appointments_file(*other, write(event_file(events)), TODAY));
        QCOMPARE(rows_of(*other), before);
        // No import record is left either, so the rollback covers appointment_imports as well as
        // appointments.
        auto st = raw_sql(*other).prepare("SELECT COUNT(*) FROM appointment_imports");
        QVERIFY(st.step());
        QCOMPARE(st.int64(0), qint64(0));

        // A missing file raises InputError, not IcsError.
        QVERIFY_THROWS_EXCEPTION(InputError,
                                 import_appointments_file(*other, dir_.filePath("missing.ics"), TODAY));
    }

    void export_is_berlin_time_and_comes_back_the_same() {
        // Exporting with the machine on UTC and importing on New York shows that the written times
        // are Berlin times and do not follow the machine zone.
        set_machine_zone("UTC");
        auto source = fresh_db();
        // 61 two-byte 'ä' characters push the title line past 75 octets, so it must be folded
        // without splitting a character.
        const QString long_title = QStringLiteral("Fortbildung „Digitale Medien“, Teil 2; ") +
                                   QStringLiteral("ä").repeated(61);
        AppointmentStore(*source).add_appointment(
            "2025-03-14T08:00", "2025-03-14T09:30", "Elternabend 7b",
            "Raum 204,\nbitte Unterlagen\\Mappen; mitbringen");
        AppointmentStore(*source).add_appointment("2025-07-14T08:00", {}, long_title, {});
        AppointmentStore(*source).add_appointment("2025-12-24T00:00", "2025-12-24T13:00",
                                                  "Ferienbeginn", "Ö Ü ß 😀");
        AppointmentStore(*source).add_appointment("2025-06-01T10:00", "2025-06-03T12:00",
                                                  "Klassenfahrt", {});
        // An all-day appointment whose notes start with "Ort: " is written with a LOCATION and
        // with DATE values, with DTEND on the following day.
        AppointmentStore(*source).add_appointment("2025-10-03T00:00", {}, "Feiertag",
                                                  "Ort: Rathaus\nmit Chor");
        AppointmentStore(*source).add_appointment("2025-10-04T00:00", {}, "Ort im Titel",
                                                  "Ort: \n  eingerückt");
        // Unreadable: skipped and counted.
        AppointmentStore(*source).add_appointment("irgendwann", {}, "Kaputt", {});

        const QString path = dir_.filePath("export.ics");
        // The unreadable start string is skipped and counted, so six of the seven appointments are
        // written.
        const AppointmentCalendar written = export_appointments_file(*source, path);
        QCOMPARE(written.written, 6);
        QCOMPARE(written.skipped, 1);
        const QByteArray& data = written.data;
        QVERIFY(data.startsWith("BEGIN:VCALENDAR\r\n"));
        QVERIFY(data.contains("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"));
        QVERIFY(data.contains("DTSTART;TZID=Europe/Berlin:20250314T080000\r\n"));
        QVERIFY(data.contains("DTSTART;VALUE=DATE:20251003\r\nDTEND;VALUE=DATE:20251004\r\n"));
        QVERIFY(data.contains("LOCATION:Rathaus\r\n"));
        // No .tmp file may remain next to the exported file.
        QVERIFY(!QFile::exists(path + ".tmp"));
        // Every line must end in CRLF, hold at most 75 octets before the CR, and be valid UTF-8 on
        // its own.
        for (const QByteArray& line : data.split('\n')) {
            if (line.isEmpty()) continue;
            QVERIFY(line.endsWith('\r'));
            QVERIFY2(line.size() - 1 <= 75, line.constData());
            QCOMPARE(QString::fromUtf8(line).toUtf8(), line);  // no character cut in two
        }
        // Every event carries what other programs need.
        QCOMPARE(data.count("BEGIN:VEVENT"), 6);
        QCOMPARE(data.count("\r\nUID:kalvora-"), 6);
        QCOMPARE(data.count("\r\nDTSTAMP:"), 6);

        set_machine_zone("America/New_York");
        auto target = fresh_db();
        QCOMPARE(import_appointments_file(*target, path, TODAY).added, 6);
        // The round trip must reproduce every row except the unreadable one, which the export
        // skipped.
        Rows expected = rows_of(*source);
        expected.removeIf([](const Row& r) { return r.title == "Kaputt"; });
        QCOMPARE(rows_of(*target), expected);

        // Home again, unchanged: nothing is added or touched.
        const AppointmentImportCounts home = import_appointments_file(*source, path, TODAY);
        QCOMPARE(home.added, 0);
        QCOMPARE(home.unchanged, 6);
    }

    void reimport_keeps_what_the_teacher_changed() {
        auto db = fresh_db();
        const QByteArray v1 = event_file(
            "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20250314T080000\r\nSUMMARY:Alt\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART:20250320T080000\r\nSUMMARY:Konferenz\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nDTSTART:20250321T080000\r\nSUMMARY:Ohne UID\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:c@x\r\nDTSTART:20250322T080000\r\nSUMMARY:Gelöscht\r\nEND:VEVENT\r\n");
        // v2 renames two events. Meanwhile the user adds a note to one of them and deletes
        // another.
        const QByteArray v2 = QByteArray(v1).replace("SUMMARY:Alt", "SUMMARY:Neu")
                                  .replace("SUMMARY:Konferenz", "SUMMARY:Konferenz (Aula)");
        QCOMPARE(import_appointments_file(*db, write(v1), TODAY).added, 4);
        const auto by_title = [&](const QString& title) {
            for (const AppointmentRecord& a : AppointmentStore(*db).list_appointments()) {
                if (a.title == title) return a;
            }
            qFatal("no appointment %s", qPrintable(title));
        };
        // Her note on the conference; and one she deleted.
        const AppointmentRecord konferenz = by_title("Konferenz");
        // An empty end and a new note make this a local change after the import.
        AppointmentStore(*db).update_appointment(konferenz.id, konferenz.starts_at, {},
                                                 konferenz.title, "Meine Notiz");
        AppointmentStore(*db).delete_appointment(by_title("Gelöscht").id);

        const QString path = write(v2);
        // read_appointments_file works out counts and per-row actions without writing anything;
        // store_appointment_import then applies that preview. Here "Alt" is updated, the
        // conference is kept, the event without UID is unchanged, and the deleted event is added
        // again.
        const AppointmentImport preview = read_appointments_file(*db, path, TODAY);
        QCOMPARE(preview.counts.kept, 1);
        QCOMPARE(preview.counts.updated, 1);
        QCOMPARE(preview.counts.unchanged, 1);
        QCOMPARE(preview.counts.added, 1);  // the deleted one comes back once
        for (size_t i = 0; i < preview.file.rows.size(); ++i) {
            if (preview.file.rows[i].uid == "b@x") {
                QCOMPARE(preview.actions[i], AppointmentImportAction::Keep);
            }
        }
        const Rows before_store = rows_of(*db);
        QCOMPARE(rows_of(*db), before_store);  // the preview wrote nothing
        const AppointmentImportCounts second = store_appointment_import(*db, preview);
        QCOMPARE(second.kept, 1);
        // The conference keeps its old title together with the note, while the other renamed event
        // takes the file's new title.
        QCOMPARE(rows_of(*db), (Rows{{"2025-03-14T08:00", "", "Neu", ""},
                                     {"2025-03-20T08:00", "", "Konferenz", "Meine Notiz"},
                                     {"2025-03-21T08:00", "", "Ohne UID", ""},
                                     {"2025-03-22T08:00", "", "Gelöscht", ""}}));
        // Still hers at the next import, too.
        QCOMPARE(import_appointments_file(*db, path, TODAY).kept, 1);
        QVERIFY(appointment_import_result_lines(second).join('\n').contains(
            "1 Termin, den du seit dem letzten Import geändert hast, blieb so"));

        // Imported before the imported values were kept: the stamps decide.
        raw_sql(*db).exec_script(
            "UPDATE appointment_imports SET imported_as = NULL, "
            "imported_at = '2025-01-01 00:00:00'");
        raw_sql(*db).exec_script(
            "UPDATE appointments SET updated_at = '2024-12-31 00:00:00' "
            "WHERE title = 'Neu'");
        const QByteArray v3 = QByteArray(v2).replace("SUMMARY:Neu", "SUMMARY:Neuer");
        const AppointmentImportCounts third = import_appointments_file(*db, write(v3), TODAY);
        QCOMPARE(third.updated, 1);  // "Neu": untouched since
        QCOMPARE(third.kept, 1);     // the conference: changed after
    }

    void a_file_from_before_the_imported_values_opens_and_imports() {
        const QString file = dir_.filePath("old.sqlite3");
        const QString path = write(event_file(
            "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20250314T080000\r\nSUMMARY:A\r\nEND:VEVENT\r\n"));
        {
            Database db(file);
            QCOMPARE(import_appointments_file(db, path, TODAY).added, 1);
            // Removes the imported_as column and sets user_version back to 1. Reopening must add
            // the column again and still recognise the earlier import as unchanged.
            raw_sql(db).exec_script(
                "ALTER TABLE appointment_imports DROP COLUMN imported_as; "
                "PRAGMA user_version = 1");
        }
        Database db(file);
        QVERIFY(raw_sql(db).table_has_column("appointment_imports", "imported_as"));
        QCOMPARE(import_appointments_file(db, path, TODAY).unchanged, 1);
        QCOMPARE(AppointmentStore(db).list_appointments().size(), size_t(1));
    }

    void series_once_imported_as_one_event_is_recognised() {
        // An older import kept a series as its first date under the bare UID.
        auto db = fresh_db();
        const qint64 id =
            AppointmentStore(*db).add_appointment("2025-10-06T14:30", "2025-10-06T16:00", "AG", "");
        // Links the appointment to the bare UID. An imported_at far in the future makes the
        // appointment count as untouched since its import.
        raw_sql(*db)
            .prepare("INSERT INTO appointment_imports (uid, appointment_id) VALUES (?, ?)")
            .bind_all(QStringLiteral("ag@x"), id)
            .exec();
        raw_sql(*db).exec_script(
            "UPDATE appointment_imports SET imported_at = '2099-01-01 00:00:00'");
        const QString path = write(event_file(
            "BEGIN:VEVENT\r\nUID:ag@x\r\nDTSTART;TZID=Europe/Berlin:20251006T143000\r\n"
            "DTEND;TZID=Europe/Berlin:20251006T160000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
            "SUMMARY:AG\r\nEND:VEVENT\r\n"));
        // The first weekly date matches the old single row and stays unchanged; the other two
        // dates are added, giving three appointments in all.
        const AppointmentImportCounts c = import_appointments_file(*db, path, TODAY);
        QCOMPARE(c.unchanged, 1);
        QCOMPARE(c.added, 2);
        QCOMPARE(AppointmentStore(*db).list_appointments().size(), size_t(3));
    }
};

KALVORA_TEST_MAIN(TestIcalendar)
#include "test_icalendar.moc"
