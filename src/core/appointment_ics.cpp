#include "appointment_ics.h"

#include "appointment_times.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString UID_DOMAIN = QStringLiteral("@kalvora");

QString digits(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c.isDigit()) out += c;
    }
    return out;
}

// The minute of a local time in our stored form; seconds are dropped.
QString stored_time(const QDateTime& local) {
    return appointment_time_text(local.date(), local.time());
}

}  // namespace

QString appointment_uid(const AppointmentRecord& a) {
    return QStringLiteral("kalvora-%1-%2").arg(a.id).arg(digits(a.created_at.value_or(QString()))) +
           UID_DOMAIN;
}

AppointmentCalendar appointments_to_ics(const std::vector<AppointmentRecord>& rows,
                                        const QDateTime& now) {
    AppointmentCalendar out;
    IcsWriter w;
    w.begin("VCALENDAR");
    w.raw(QStringLiteral("VERSION"), QStringLiteral("2.0"));
    w.raw(QStringLiteral("PRODID"), QStringLiteral("-//Mirelda//Kalvora//DE"));
    w.raw(QStringLiteral("CALSCALE"), QStringLiteral("GREGORIAN"));
    const QString stamp = ics_utc_time(now);
    for (const AppointmentRecord& a : rows) {
        const auto start = parse_appointment_time(a.starts_at);
        if (!start) {
            ++out.skipped;
            continue;
        }
        w.begin("VEVENT");
        w.text(QStringLiteral("UID"), appointment_uid(a));
        w.raw(QStringLiteral("DTSTAMP"), stamp);
        w.raw(QStringLiteral("DTSTART"), ics_floating_time(*start));
        const auto end = a.ends_at ? parse_appointment_time(*a.ends_at) : std::nullopt;
        // iCalendar requires an end after the start; an end the teacher set
        // before it is left out rather than making the file unreadable.
        if (end && *end > *start) w.raw(QStringLiteral("DTEND"), ics_floating_time(*end));
        w.text(QStringLiteral("SUMMARY"), a.title);
        if (!a.notes.isEmpty()) w.text(QStringLiteral("DESCRIPTION"), a.notes);
        w.end("VEVENT");
        ++out.written;
    }
    w.end("VCALENDAR");
    out.data = w.data();
    return out;
}

AppointmentEvents appointments_from_ics(const QByteArray& data) {
    static const QRegularExpression own_uid(
        QStringLiteral(R"(^kalvora-(\d{1,18})-(\d{14})@kalvora$)"));
    AppointmentEvents out;
    for (const IcsEvent& e : read_ics_events(data)) {
        // A changed single date of a series shares the series' UID; taking
        // it would overwrite the series' own entry.
        if (e.is_override) {
            ++out.overrides;
            continue;
        }
        if (e.recurring) ++out.recurring;
        ImportedAppointment row;
        row.title = e.summary.trimmed();
        row.notes = e.description.trimmed();
        row.starts_at = stored_time(e.start.local);
        // An all-day event begins at 00:00 and has no end.
        if (!e.start.all_day && e.end) {
            const QString end = stored_time(*e.end);
            if (end != row.starts_at) row.ends_at = end;
        }
        row.uid = e.uid;
        if (row.uid.isEmpty()) {
            // Without a UID, the same event is known by what it says, so a
            // second import of the file still adds nothing twice.
            const QByteArray key =
                (row.starts_at + QLatin1Char('\n') + row.title + QLatin1Char('\n') + row.notes)
                    .toUtf8();
            row.uid = QStringLiteral("kalvora-import-") +
                      QString::fromLatin1(
                          QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
        }
        if (const auto m = own_uid.match(row.uid); m.hasMatch()) {
            row.own_id = m.captured(1).toLongLong();
            const QString d = m.captured(2);
            row.own_created_at = QStringLiteral("%1-%2-%3 %4:%5:%6")
                                     .arg(d.mid(0, 4), d.mid(4, 2), d.mid(6, 2), d.mid(8, 2),
                                          d.mid(10, 2), d.mid(12, 2));
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

AppointmentImportResult import_appointments_file(Database& db, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InputError(QStringLiteral("Die Datei „%1“ lässt sich nicht öffnen: %2")
                             .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    const IcsLimits limits;
    if (file.size() > limits.max_file_bytes) {
        throw IcsError(0, QStringLiteral("Die Datei ist zu groß für eine Kalenderdatei."));
    }
    const AppointmentEvents events = appointments_from_ics(file.readAll());
    const AppointmentImportCounts counts = db.import_appointments(events.rows);
    return {counts.added, counts.updated, events.recurring, events.overrides};
}

AppointmentCalendar export_appointments_file(Database& db, const QString& path) {
    AppointmentCalendar calendar = appointments_to_ics(db.list_appointments(),
                                                       QDateTime::currentDateTimeUtc());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(calendar.data) != calendar.data.size() ||
        !file.commit()) {
        throw InputError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2")
                             .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    return calendar;
}
