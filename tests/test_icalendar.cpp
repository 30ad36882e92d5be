#include "core/appointment_ics.h"
#include "core/db.h"
#include "core/icalendar.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// Calendar files as three common programs write them (trimmed to what
// matters): UTC times and escaped, folded text; Windows zone names and a
// VTIMEZONE block; IANA zones, an all-day event and a duration.
const char* const GOOGLE_LIKE =
    "BEGIN:VCALENDAR\r\n"
    "PRODID:-//Google Inc//Google Calendar 70.9054//EN\r\n"
    "VERSION:2.0\r\n"
    "CALSCALE:GREGORIAN\r\n"
    "METHOD:PUBLISH\r\n"
    "X-WR-CALNAME:Schule\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART:20250314T070000Z\r\n"
    "DTEND:20250314T083000Z\r\n"
    "DTSTAMP:20250301T120000Z\r\n"
    "UID:3k4j5h6g7f8d9s@google.com\r\n"
    "DESCRIPTION:Raum 204\\, bitte Unterlagen mitbringen.\\nDanach Konferenz\\; Ende\r\n"
    "  offen.\r\n"
    "SUMMARY:Elternabend 7b\r\n"
    "STATUS:CONFIRMED\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

const char* const OUTLOOK_LIKE =
    "BEGIN:VCALENDAR\r\n"
    "PRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\r\n"
    "VERSION:2.0\r\n"
    "BEGIN:VTIMEZONE\r\n"
    "TZID:W. Europe Standard Time\r\n"
    "BEGIN:STANDARD\r\n"
    "DTSTART:16011028T030000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\n"
    "CLASS:PUBLIC\r\n"
    "DESCRIPTION:\\n\r\n"
    "DTEND;TZID=\"W. Europe Standard Time\":20250702T150000\r\n"
    "DTSTART;TZID=\"W. Europe Standard Time\":20250702T133000\r\n"
    "SUMMARY;LANGUAGE=de-de:Fachkonferenz Mathematik\r\n"
    "UID:040000008200E00074C5B7101A82E00800000000\r\n"
    "X-MICROSOFT-CDO-BUSYSTATUS:BUSY\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Thunderbird and Apple Calendar write LF-only files now and then.
const char* const THUNDERBIRD_LIKE =
    "BEGIN:VCALENDAR\n"
    "PRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN\n"
    "VERSION:2.0\n"
    "BEGIN:VEVENT\n"
    "UID:a1b2c3\n"
    "SUMMARY:Zeugniskonferenz\n"
    "DTSTART;TZID=/mozilla.org/20050126_1/Europe/Berlin:20251203T140000\n"
    "DURATION:PT1H30M\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:d4e5f6\n"
    "SUMMARY:Wandertag\n"
    "DTSTART;VALUE=DATE:20251010\n"
    "DTEND;VALUE=DATE:20251011\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:g7h8\n"
    "SUMMARY:Sprechstunde\n"
    "DTSTART;TZID=Europe/Berlin:20251006T100000\n"
    "RRULE:FREQ=WEEKLY;COUNT=10\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:g7h8\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20251013T100000\n"
    "SUMMARY:Sprechstunde (verschoben)\n"
    "DTSTART;TZID=Europe/Berlin:20251014T100000\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

QByteArray event_file(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\n" + events + "END:VCALENDAR\r\n";
}

struct Row {
    QString starts_at, ends_at, title, notes;
    friend bool operator==(const Row&, const Row&) = default;
};

QList<Row> rows_of(Database& db) {
    QList<Row> out;
    for (const AppointmentRecord& a : db.list_appointments()) {
        out << Row{a.starts_at, a.ends_at.value_or(QString()), a.title, a.notes};
    }
    return out;
}

// Found by QTest through argument-dependent lookup when a comparison fails.
char* toString(const Row& r) {
    return qstrdup((r.starts_at + "|" + r.ends_at + "|" + r.title + "|" + r.notes).toUtf8().constData());
}

}  // namespace

class TestIcalendar : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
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
    void initTestCase() {
        // Calendar times are converted to the teacher's local time; the
        // expectations below are those of a German school.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void reads_files_of_common_programs() {
        const auto google = appointments_from_ics(GOOGLE_LIKE);
        QCOMPARE(google.rows.size(), size_t(1));
        const ImportedAppointment& g = google.rows.front();
        QCOMPARE(g.starts_at, QStringLiteral("2025-03-14T08:00"));  // 07:00 UTC in CET
        QCOMPARE(g.ends_at, QStringLiteral("2025-03-14T09:30"));
        QCOMPARE(g.title, QStringLiteral("Elternabend 7b"));
        QCOMPARE(g.notes,
                 QStringLiteral("Raum 204, bitte Unterlagen mitbringen.\nDanach Konferenz; Ende offen."));
        QCOMPARE(g.uid, QStringLiteral("3k4j5h6g7f8d9s@google.com"));

        const auto outlook = appointments_from_ics(OUTLOOK_LIKE);
        QCOMPARE(outlook.rows.size(), size_t(1));
        QCOMPARE(outlook.rows.front().starts_at, QStringLiteral("2025-07-02T13:30"));
        QCOMPARE(outlook.rows.front().ends_at, QStringLiteral("2025-07-02T15:00"));
        QCOMPARE(outlook.rows.front().title, QStringLiteral("Fachkonferenz Mathematik"));
        QCOMPARE(outlook.rows.front().notes, QString());  // a lone line break

        const auto tb = appointments_from_ics(THUNDERBIRD_LIKE);
        QCOMPARE(tb.rows.size(), size_t(3));
        QCOMPARE(tb.recurring, 1);
        QCOMPARE(tb.overrides, 1);
        QCOMPARE(tb.rows[0].starts_at, QStringLiteral("2025-12-03T14:00"));
        QCOMPARE(tb.rows[0].ends_at, QStringLiteral("2025-12-03T15:30"));
        // All day: from 00:00, no end.
        QCOMPARE(tb.rows[1].starts_at, QStringLiteral("2025-10-10T00:00"));
        QCOMPARE(tb.rows[1].ends_at, QString());
        QCOMPARE(tb.rows[2].title, QStringLiteral("Sprechstunde"));

        // Older programs wrote Latin-1 and lower-case names; a byte-order
        // mark is no content.
        const QByteArray latin1 = "\xEF\xBB\xBF" + event_file("begin:vevent\r\ndtstart:20250314\r\n"
                                                          "Summary:Pr\xFC" "fung\r\nend:vevent\r\n")
                                                   .replace("BEGIN:VCALENDAR", "begin:vcalendar");
        QCOMPARE(appointments_from_ics(latin1).rows.front().title, QStringLiteral("Prüfung"));
    }

    void zones_convert_to_local_time() {
        // Summer time in Berlin; New York is six hours behind it.
        IcsProperty p;
        p.name = QStringLiteral("DTSTART");
        p.value = QStringLiteral("20250702T080000");
        p.parameters.push_back({QStringLiteral("TZID"), {QStringLiteral("America/New_York")}});
        QCOMPARE(parse_ics_time(p).local, QDateTime(QDate(2025, 7, 2), QTime(14, 0)));
        // An unknown zone is taken as local time rather than refused.
        p.parameters.front().values = {QStringLiteral("Mars/Olympus")};
        QCOMPARE(parse_ics_time(p).local, QDateTime(QDate(2025, 7, 2), QTime(8, 0)));
        p.parameters.clear();
        p.value = QStringLiteral("20251231T233000Z");
        QCOMPARE(parse_ics_time(p).local, QDateTime(QDate(2026, 1, 1), QTime(0, 30)));
    }

    void hostile_files_are_refused_with_the_line() {
        QFETCH(QByteArray, data);
        QFETCH(int, line);
        QFETCH(QString, says);
        try {
            read_ics_events(data);
            QFAIL("accepted");
        } catch (const IcsError& e) {
            QCOMPARE(e.line(), line);
            const QString text = QString::fromUtf8(e.what());
            if (line > 0) QVERIFY2(text.startsWith(QStringLiteral("Zeile %1: ").arg(line)), qPrintable(text));
            QVERIFY2(text.contains(says), qPrintable(text));
        }
    }
    void hostile_files_are_refused_with_the_line_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("says");
        const QByteArray ev = "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20250314T080000\r\nEND:VEVENT\r\n";
        QTest::newRow("empty") << QByteArray() << 0 << "leer";
        QTest::newRow("html") << QByteArray("<html><body>Kalender</body></html>\n") << 1
                              << "keine iCalendar-Datei";
        QTest::newRow("vcard") << QByteArray("BEGIN:VCARD\r\nFN:Anna\r\nEND:VCARD\r\n") << 1
                               << "BEGIN:VCALENDAR";
        QTest::newRow("no END:VCALENDAR")
            << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + ev) << 1 << "END:VCALENDAR fehlt";
        QTest::newRow("unclosed event")
            << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20250314\r\n") << 2
            << "END:VEVENT fehlt";
        QTest::newRow("crossed END")
            << QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\n") << 3
            << "passt nicht zu BEGIN:VEVENT aus Zeile 2";
        QTest::newRow("10 MB line")
            << event_file("BEGIN:VEVENT\r\nDTSTART:20250314T080000\r\nDESCRIPTION:" +
                          QByteArray(10 * 1024 * 1024, 'a') + "\r\nEND:VEVENT\r\n")
            << 6 << "länger als";
        QTest::newRow("10 MB folded")
            << event_file("BEGIN:VEVENT\r\nSUMMARY:x\r\n" +
                          QByteArray(" aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n")
                              .repeated(140000) +
                          "END:VEVENT\r\n")
            << 5 << "länger als";
        QTest::newRow("no DTSTART")
            << event_file(ev + "BEGIN:VEVENT\r\nUID:y\r\nSUMMARY:Ohne Beginn\r\nEND:VEVENT\r\n") << 8
            << "DTSTART fehlt";
        QTest::newRow("30 February")
            << event_file("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250230\r\nEND:VEVENT\r\n") << 5
            << "„20250230“";
        QTest::newRow("25 o'clock")
            << event_file("BEGIN:VEVENT\r\nDTSTART:20250314T250000\r\nEND:VEVENT\r\n") << 5
            << "Uhrzeit";
        QTest::newRow("bad duration")
            << event_file("BEGIN:VEVENT\r\nDTSTART:20250314T080000\r\nDURATION:1 Stunde\r\nEND:VEVENT\r\n")
            << 6 << "Dauer";
        QTest::newRow("open quote")
            << event_file("BEGIN:VEVENT\r\nDTSTART;TZID=\"Europe/Berlin:20250314T080000\r\nEND:VEVENT\r\n")
            << 5 << "Anführungszeichen";
        QTest::newRow("line without colon")
            << event_file("BEGIN:VEVENT\r\nDTSTART:20250314T080000\r\nSUMMARY Test\r\nEND:VEVENT\r\n")
            << 6 << "Doppelpunkt";
    }

    void failed_import_stores_nothing() {
        auto db = fresh_db();
        db->add_appointment(QStringLiteral("2025-01-10T10:00"), {}, QStringLiteral("Vorher"), {});
        const QList<Row> before = rows_of(*db);
        // Two good events before the bad one: none of them may stay.
        const QString path = write(event_file(
            "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20250314T080000\r\nSUMMARY:A\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:b\r\nDTSTART:20250315T080000\r\nSUMMARY:B\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:c\r\nDTSTART:20250230T080000\r\nSUMMARY:C\r\nEND:VEVENT\r\n"));
        QVERIFY_THROWS_EXCEPTION(IcsError, import_appointments_file(*db, path));
        QCOMPARE(rows_of(*db), before);
        auto st = db->con().prepare("SELECT COUNT(*) FROM appointment_imports");
        QVERIFY(st.step());
        QCOMPARE(st.int64(0), qint64(0));

        QVERIFY_THROWS_EXCEPTION(InputError,
                                 import_appointments_file(*db, dir_.filePath("missing.ics")));
    }

    void writer_folds_at_75_octets_between_characters() {
        // Umlauts are two octets each: a naive cut at 75 octets would split one.
        const QString text = QStringLiteral("Ä").repeated(50) + QStringLiteral("ö, ;\\ \n") +
                             QStringLiteral("x").repeated(200);
        IcsWriter w;
        w.text(QStringLiteral("DESCRIPTION"), text);
        const QList<QByteArray> lines = w.data().split('\n');
        QVERIFY(w.data().endsWith("\r\n"));
        QVERIFY(lines.size() > 4);
        for (const QByteArray& l : lines) {
            if (l.isEmpty()) continue;
            QVERIFY(l.endsWith('\r'));
            QVERIFY2(l.size() - 1 <= 75, l.constData());
            // Every physical line is valid UTF-8 on its own.
            QCOMPARE(QString::fromUtf8(l).toUtf8(), l);
        }
        const auto calendars =
            parse_icalendar("BEGIN:VCALENDAR\r\n" + w.data() + "END:VCALENDAR\r\n");
        QCOMPARE(ics_unescape_text(calendars.front().properties.front().value), text);
    }

    void export_and_import_give_the_same_appointments() {
        auto source = fresh_db();
        const QString long_title = QStringLiteral("Fortbildung „Digitale Medien“, Teil 2; ") +
                                   QStringLiteral("x").repeated(61);
        QCOMPARE(long_title.size(), 100);
        source->add_appointment("2025-03-14T08:00", "2025-03-14T09:30", "Elternabend 7b",
                                "Raum 204,\nbitte Unterlagen\\Mappen; mitbringen");
        source->add_appointment("2025-03-14T08:00", {}, long_title, {});
        source->add_appointment("2025-12-24T00:00", "2025-12-24T13:00", "Ferienbeginn", "Ö Ü ß 😀");
        source->add_appointment("2025-06-01T10:00", "2025-06-03T12:00", "Klassenfahrt", {});
        // Unreadable: skipped and counted.
        source->add_appointment("irgendwann", {}, "Kaputt", {});

        const QString path = dir_.filePath("export.ics");
        const AppointmentCalendar written = export_appointments_file(*source, path);
        QCOMPARE(written.written, 4);
        QCOMPARE(written.skipped, 1);
        QVERIFY(written.data.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"));
        QVERIFY(written.data.contains("DTSTART:20250314T080000\r\n"));
        QVERIFY(!QFile::exists(path + ".tmp"));

        auto target = fresh_db();
        const AppointmentImportResult first = import_appointments_file(*target, path);
        QCOMPARE(first.added, 4);
        QList<Row> expected = rows_of(*source);
        expected.removeIf([](const Row& r) { return r.title == "Kaputt"; });
        QCOMPARE(rows_of(*target), expected);

        // Importing again, here or into the store it came from, adds nothing.
        const AppointmentImportResult again = import_appointments_file(*target, path);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.updated, 4);
        QCOMPARE(rows_of(*target), expected);
        const QList<Row> source_rows = rows_of(*source);
        const AppointmentImportResult home = import_appointments_file(*source, path);
        QCOMPARE(home.added, 0);
        QCOMPARE(rows_of(*source), source_rows);
    }

    void reimport_updates_instead_of_duplicating() {
        auto db = fresh_db();
        const QByteArray v1 = event_file(
            "BEGIN:VEVENT\r\nUID:abc@example.org\r\nDTSTART:20250314T080000\r\nSUMMARY:Alt\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nDTSTART:20250320T080000\r\nSUMMARY:Ohne UID\r\nEND:VEVENT\r\n");
        const QByteArray v2 = event_file(
            "BEGIN:VEVENT\r\nUID:abc@example.org\r\nDTSTART:20250314T090000\r\nSUMMARY:Neu\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nDTSTART:20250320T080000\r\nSUMMARY:Ohne UID\r\nEND:VEVENT\r\n");
        QCOMPARE(import_appointments_file(*db, write(v1)).added, 2);
        const AppointmentImportResult second = import_appointments_file(*db, write(v2));
        QCOMPARE(second.added, 0);
        QCOMPARE(second.updated, 2);
        QCOMPARE(rows_of(*db), (QList<Row>{{"2025-03-14T09:00", "", "Neu", ""},
                                           {"2025-03-20T08:00", "", "Ohne UID", ""}}));

        // Deleted by the teacher since: the next import brings it back once.
        db->delete_appointment(db->list_appointments().front().id);
        QCOMPARE(import_appointments_file(*db, write(v2)).added, 1);
        QCOMPARE(db->list_appointments().size(), size_t(2));
    }
};

KALVORA_TEST_MAIN(TestIcalendar)
#include "test_icalendar.moc"
