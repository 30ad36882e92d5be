/*
 * Converts appointments between the store and iCalendar files in both directions, and words what
 * an import did for the teacher. Export runs appointments_to_ics, which gives each record a uid
 * built from its id and creation time and hands the events to write_icalendar;
 * export_appointments_file then writes the bytes. Import reads and size-checks the file in
 * read_appointments_file, turns its dates into rows with appointments_from_ics, and lets
 * AppointmentStore plan and count the actions as a preview; store_appointment_import then applies
 * the same rows. The uid and the place-first note are read back by the import, so an exported
 * appointment returns as the same one. appointment_file_notes and appointment_import_result_lines
 * turn the counts into German lines.
 */
#include "appointment_ics.h"
#include "store_appointments.h"

#include "appointment_times.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Ends every uid that appointment_uid builds; mark_own's pattern expects exactly this suffix.
const QString UID_DOMAIN = QStringLiteral("@kalvora");
// Prefix shared by both directions: note_of puts it before the place, and appointments_to_ics
// looks for it to take the place out again, so the two must stay equal.
const QString PLACE = QStringLiteral("Ort: ");

// Keeps only the digits, so a creation time in the form "YYYY-MM-DD hh:mm:ss" becomes the 14
// digits that mark_own later takes apart.
QString digits(const QString& s) {
    QString out;
    for (const QChar c : s) {
        if (c.isDigit()) out += c;
    }
    return out;
}

// The minute of a wall-clock time in our stored form; seconds are dropped.
QString stored_time(const QDateTime& wall) { return appointment_time_text(wall.date(), wall.time()); }

QString date_text(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// `many` must hold %1: n = 3 with "%1 Termine" gives "3 Termine". Zero also takes the `many` text,
// which gives "0 Termine …".
QString count_text(int n, const QString& one, const QString& many) {
    return n == 1 ? one : many.arg(n);
}

// The place first: it is what the list shows of a note on one line.
QString note_of(const IcsDate& d) {
    // simplified() also turns line breaks into single spaces, so the place stays on the note's
    // first line; the export reads the place only up to the first line break.
    const QString place = d.location.simplified();
    const QString text = d.description.trimmed();
    if (place.isEmpty()) return text;
    return PLACE + place + (text.isEmpty() ? QString() : QLatin1Char('\n') + text);
}

// Recognises a uid written by appointment_uid and recovers that appointment's id and creation time
// as "YYYY-MM-DD hh:mm:ss". Any other uid, including one whose creation time did not give 14
// digits, leaves the row unmarked.
void mark_own(ImportedAppointment& row) {
    static const QRegularExpression own_uid(
        QStringLiteral(R"(^kalvora-(\d{1,18})-(\d{14})@kalvora$)"));
    const auto m = own_uid.match(row.uid);
    if (!m.hasMatch()) return;
    // At most 18 digits always fit in a long long, so this conversion cannot overflow.
    row.own_id = m.captured(1).toLongLong();
    const QString d = m.captured(2);
    row.own_created_at = QStringLiteral("%1-%2-%3 %4:%5:%6")
                             .arg(d.mid(0, 4), d.mid(4, 2), d.mid(6, 2), d.mid(8, 2), d.mid(10, 2),
                                  d.mid(12, 2));
}

}  // namespace

// For id 7 the uid is "kalvora-7-" plus the creation time's digits plus "@kalvora". Without a
// creation time the digits are empty, and mark_own then does not treat the uid as its own.
QString appointment_uid(const AppointmentRecord& a) {
    return QStringLiteral("kalvora-%1-%2").arg(a.id).arg(digits(a.created_at.value_or(QString()))) +
           UID_DOMAIN;
}

AppointmentCalendar appointments_to_ics(const std::vector<AppointmentRecord>& rows,
                                        const QDateTime& now) {
    AppointmentCalendar out;
    std::vector<IcsEventOut> events;
    events.reserve(rows.size());
    for (const AppointmentRecord& a : rows) {
        const auto start = parse_appointment_time(a.starts_at);
        // A start that cannot be parsed is counted in `skipped` and written to no event; `written`
        // counts the rest.
        if (!start) {
            ++out.skipped;
            continue;
        }
        IcsEventOut e;
        e.uid = appointment_uid(a);
        e.start = *start;
        const QString end_text = a.ends_at.value_or(QString()).trimmed();
        // An end that does not parse is treated like a missing end, except that all_day still sees
        // the end text as present.
        const auto end = end_text.isEmpty() ? std::nullopt : parse_appointment_time(end_text);
        // A start of 00:00 without end is a day without time: an all-day
        // event for other programs, and the same appointment when it comes back.
        e.all_day = start->time() == QTime(0, 0) && end_text.isEmpty();
        // iCalendar requires an end after the start; an end the teacher set
        // before it is left out rather than making the file unreadable.
        if (end && *end > *start) e.end = *end;
        e.summary = a.title;
        e.description = a.notes;
        // A place that the import put first into the note goes back into
        // LOCATION, where the next import takes it from again.
        if (a.notes.startsWith(PLACE)) {
            const qsizetype eol = a.notes.indexOf(QLatin1Char('\n'));
            // The length runs from after the prefix up to the line break. For "Ort: Aula\nText",
            // eol is 9 and the prefix is 5 long, so the place is "Aula" and the rest is "Text".
            const QString place = a.notes.mid(PLACE.size(), eol < 0 ? -1 : eol - PLACE.size());
            const QString rest = eol < 0 ? QString() : a.notes.mid(eol + 1);
            // The note is split only when note_of would rebuild exactly this text on import. Any
            // other note stays whole in the description.
            if (!place.isEmpty() && place == place.simplified() && rest == rest.trimmed()) {
                e.location = place;
                e.description = rest;
            }
        }
        events.push_back(std::move(e));
        ++out.written;
    }
    out.data = write_icalendar(events, now);
    return out;
}

AppointmentFile appointments_from_ics(const QByteArray& data, const QDate& today) {
    AppointmentFile out;
    out.calendar = read_icalendar(data, today);
    // The dates are moved out, so the calendar kept in `out` holds only the counts and series that
    // appointment_file_notes reads. The clear() makes the moved-from vector certainly empty.
    std::vector<IcsDate> dates = std::move(out.calendar.dates);
    out.calendar.dates.clear();
    // rows and row_series grow together, so both stay the same length and the same index names the
    // same date.
    const auto push = [&](ImportedAppointment row, int series) {
        mark_own(row);
        out.rows.push_back(std::move(row));
        out.row_series.push_back(series);
    };
    for (const IcsDate& d : dates) {
        ImportedAppointment row;
        row.uid = d.key;
        row.alias = d.alias;
        row.title = d.summary.trimmed();
        row.notes = note_of(d);
        row.starts_at = stored_time(d.start);
        if (!d.all_day) {
            // The end is kept only if it lies after the start and differs at the minute. For
            // example, 10:00:00 to 10:00:30 gives the same stored text, so the row gets no end.
            if (d.end && *d.end > d.start) {
                const QString end = stored_time(*d.end);
                if (end != row.starts_at) row.ends_at = end;
            }
            push(std::move(row), d.series);
            continue;
        }
        // All-day ends are exclusive: a start on Monday with an end on Wednesday gives 2 days, the
        // first on Monday.
        const int days = static_cast<int>(d.start.date().daysTo(d.end->date()));
        if (days <= 1) {
            push(std::move(row), d.series);
        } else if (days > APPOINTMENT_DAYS_SPLIT) {
            // Holidays and the like: one entry from the first morning to
            // the last evening, which the list shows with both dates.
            ++out.spanning_events;
            // The exclusive end date minus one day at 23:59 is the last evening the event covers.
            row.ends_at = appointment_time_text(d.end->date().addDays(-1), QTime(23, 59));
            push(std::move(row), d.series);
        } else {
            // A split event counts once here, however many day rows it yields.
            ++out.split_events;
            for (int i = 0; i < days; ++i) {
                ImportedAppointment day = row;
                const QDate date = d.start.date().addDays(i);
                day.starts_at = appointment_time_text(date, QTime(0, 0));
                // For 3 days the titles run "X (Tag 1 von 3)" through "X (Tag 3 von 3)".
                day.title = QStringLiteral("%1 (Tag %2 von %3)").arg(row.title).arg(i + 1).arg(days);
                // The first day keeps the event's uid and alias, so a later import matches it to
                // the same row. The other days get the uid plus "/yyyyMMdd" as a key of their own,
                // and no alias, so that only one row carries it.
                if (i > 0) {
                    day.uid = d.key + QLatin1Char('/') + date.toString(QStringLiteral("yyyyMMdd"));
                    day.alias.clear();
                }
                push(std::move(day), d.series);
            }
        }
    }
    return out;
}

AppointmentImport read_appointments_file(Database& db, const QString& path, const QDate& today) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InputError(QStringLiteral("Die Datei „%1“ lässt sich nicht öffnen: %2")
                             .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    const IcsLimits limits;
    // Checked before readAll(), so an oversized file is never loaded into memory.
    if (file.size() > limits.max_file_bytes) {
        throw IcsError(QStringLiteral("Die Datei ist %1 MB groß – Kalenderdateien sind viel "
                                      "kleiner. Ist das die richtige Datei?")
                           .arg(file.size() / (1024 * 1024)));
    }
    AppointmentImport import;
    import.file = appointments_from_ics(file.readAll(), today);
    import.actions = AppointmentStore(db).plan_appointment_import(import.file.rows);
    // These counts come from the plan and only preview what the import would do;
    // store_appointment_import returns the counts of the actual import.
    for (const AppointmentImportAction a : import.actions) {
        switch (a) {
        case AppointmentImportAction::Add: ++import.counts.added; break;
        case AppointmentImportAction::Update: ++import.counts.updated; break;
        case AppointmentImportAction::Unchanged: ++import.counts.unchanged; break;
        case AppointmentImportAction::Keep: ++import.counts.kept; break;
        }
    }
    return import;
}

AppointmentImportCounts store_appointment_import(Database& db, const AppointmentImport& import) {
    // Only the rows go to the store, which decides again for each row; the planned actions are not
    // passed on.
    return AppointmentStore(db).import_appointments(import.file.rows);
}

AppointmentImportCounts import_appointments_file(Database& db, const QString& path,
                                                 const QDate& today) {
    return store_appointment_import(db, read_appointments_file(db, path, today));
}

QStringList appointment_file_notes(const AppointmentFile& file) {
    const IcsCalendar& c = file.calendar;
    QStringList lines;
    // Every series by name, up to a screenful; the rest in one line.
    const int shown = 12;
    int rest_series = 0;
    int rest_dates = 0;
    for (size_t i = 0; i < c.series.size(); ++i) {
        const IcsSeries& s = c.series[i];
        if (static_cast<int>(i) >= shown) {
            ++rest_series;
            rest_dates += s.dates;
            continue;
        }
        const QString name = QStringLiteral("„%1“")
                                 .arg(s.summary.isEmpty() ? QStringLiteral("(ohne Titel)") : s.summary);
        QString line;
        if (s.dates == 0) {
            line = QStringLiteral("Serie %1: keine Termine bis zum %2.").arg(name, date_text(s.until));
        } else if (s.dates == 1) {
            line = QStringLiteral("Serie %1: 1 Termin am %2.").arg(name, date_text(s.first));
        } else {
            line = QStringLiteral("Serie %1: %2 Termine vom %3 bis %4.")
                       .arg(name)
                       .arg(s.dates)
                       .arg(date_text(s.first), date_text(s.last));
        }
        // The limit named to the teacher comes from a default IcsLimits.
        const int limit = IcsLimits{}.max_series_dates;
        if (s.left_out_before > 0) {
            line += s.left_out_before == 1
                        ? QStringLiteral(" Der früheste Termin davor fehlt (höchstens %1 je Serie).")
                              .arg(limit)
                        : QStringLiteral(" Die %1 früheren Termine davor fehlen (höchstens %2 je "
                                         "Serie).")
                              .arg(s.left_out_before)
                              .arg(limit);
        }
        if (s.left_out_after > 0) {
            line += s.left_out_after == 1
                        ? QStringLiteral(" 1 späterer Termin bis zum %1 fehlt (höchstens %2 je Serie).")
                              .arg(date_text(s.until))
                              .arg(limit)
                        : QStringLiteral(" %1 spätere Termine bis zum %2 fehlen (höchstens %3 je "
                                         "Serie).")
                              .arg(s.left_out_after)
                              .arg(date_text(s.until))
                              .arg(limit);
        }
        if (s.runs_on) {
            line += QStringLiteral(" Die Serie läuft weiter; übernommen ist sie bis zum %1 (Ende des "
                                   "nächsten Schuljahres).")
                        .arg(date_text(s.until));
        }
        lines << line;
    }
    if (rest_series > 0) {
        // The plural is in the dative after "mit zusammen": "3 Terminen".
        lines << QStringLiteral("Dazu %1 mit zusammen %2.")
                     .arg(count_text(rest_series, QStringLiteral("1 weitere Serie"),
                                     QStringLiteral("%1 weitere Serien")),
                          count_text(rest_dates, QStringLiteral("1 Termin"),
                                     QStringLiteral("%1 Terminen")));
    }
    if (file.split_events > 0) {
        lines << count_text(file.split_events,
                            QStringLiteral("1 ganztägiger Eintrag über mehrere Tage steht als ein "
                                           "Termin je Tag in der Liste („Tag 1 von …“)."),
                            QStringLiteral("%1 ganztägige Einträge über mehrere Tage stehen als ein "
                                           "Termin je Tag in der Liste („Tag 1 von …“)."));
    }
    if (file.spanning_events > 0) {
        lines << count_text(file.spanning_events,
                            QStringLiteral("1 ganztägiger Eintrag über mehr als eine Woche steht als "
                                           "ein Termin über alle seine Tage in der Liste."),
                            QStringLiteral("%1 ganztägige Einträge über mehr als eine Woche stehen "
                                           "als je ein Termin über alle ihre Tage in der Liste."));
    }
    if (c.cancelled > 0) {
        lines << count_text(c.cancelled,
                            QStringLiteral("1 abgesagter Termin ist nicht übernommen."),
                            QStringLiteral("%1 abgesagte Termine sind nicht übernommen."));
    }
    for (const QString& zone : c.unknown_zones) {
        lines << QStringLiteral("Die Zeitzone „%1“ ist unbekannt: ihre Termine stehen mit der "
                                "Uhrzeit der Datei in der Liste.")
                     .arg(zone);
    }
    // Everything the import did not take over goes into one comma-joined "Nicht übernommen:" line.
    QStringList left;
    if (c.todos > 0) {
        left << count_text(c.todos, QStringLiteral("1 Aufgabe (VTODO)"),
                           QStringLiteral("%1 Aufgaben (VTODO)"));
    }
    if (c.journals > 0) {
        left << count_text(c.journals, QStringLiteral("1 Journaleintrag (VJOURNAL)"),
                           QStringLiteral("%1 Journaleinträge (VJOURNAL)"));
    }
    if (c.other_components > 0) {
        left << count_text(c.other_components, QStringLiteral("1 anderer Eintrag"),
                           QStringLiteral("%1 andere Einträge"));
    }
    if (c.alarms > 0) {
        left << count_text(c.alarms, QStringLiteral("die Erinnerungen von 1 Termin"),
                           QStringLiteral("die Erinnerungen von %1 Terminen"));
    }
    if (c.attendees > 0) {
        left << count_text(c.attendees, QStringLiteral("die Teilnehmer von 1 Termin"),
                           QStringLiteral("die Teilnehmer von %1 Terminen"));
    }
    if (c.attachments > 0) {
        left << count_text(c.attachments, QStringLiteral("die Anhänge von 1 Termin"),
                           QStringLiteral("die Anhänge von %1 Terminen"));
    }
    if (c.unreadable_lines > 0) {
        left << count_text(c.unreadable_lines, QStringLiteral("1 unlesbare Zeile"),
                           QStringLiteral("%1 unlesbare Zeilen"));
    }
    if (!left.isEmpty()) {
        lines << QStringLiteral("Nicht übernommen: %1.").arg(left.join(QStringLiteral(", ")));
    }
    return lines;
}

QStringList appointment_import_result_lines(const AppointmentImportCounts& c) {
    QStringList lines;
    // A file without any rows gives this single line. Otherwise the line for new appointments
    // always appears, even as "0 Termine neu angelegt.", while the other lines appear only when
    // their count is above zero.
    if (c.added + c.updated + c.unchanged + c.kept == 0) {
        lines << QStringLiteral("Die Datei enthält keine Termine.");
        return lines;
    }
    lines << count_text(c.added, QStringLiteral("1 Termin neu angelegt."),
                        QStringLiteral("%1 Termine neu angelegt."));
    if (c.updated > 0) {
        lines << count_text(c.updated,
                            QStringLiteral("1 Termin aktualisiert (schon früher importiert)."),
                            QStringLiteral("%1 Termine aktualisiert (schon früher importiert)."));
    }
    if (c.unchanged > 0) {
        lines << count_text(c.unchanged, QStringLiteral("1 Termin war schon so vorhanden."),
                            QStringLiteral("%1 Termine waren schon so vorhanden."));
    }
    if (c.kept > 0) {
        lines << count_text(c.kept,
                            QStringLiteral("1 Termin, den du seit dem letzten Import geändert hast, "
                                           "blieb so, wie du ihn geändert hast."),
                            QStringLiteral("%1 Termine, die du seit dem letzten Import geändert "
                                           "hast, blieben so, wie du sie geändert hast."));
    }
    return lines;
}

AppointmentCalendar export_appointments_file(Database& db, const QString& path) {
    AppointmentCalendar calendar = appointments_to_ics(AppointmentStore(db).list_appointments(),
                                                       QDateTime::currentDateTimeUtc());
    QSaveFile file(path);
    // A short write also counts as a failure. QSaveFile replaces the target only on commit(), so a
    // failed export leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(calendar.data) != calendar.data.size() ||
        !file.commit()) {
        throw InputError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2")
                             .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    return calendar;
}
