#pragma once

// Appointments to and from iCalendar files: the export writes every
// appointment as a VEVENT with floating local times; the import reads the
// events of a file from any calendar program and stores them all or none.

#include "db.h"
#include "icalendar.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

// A stable UID from the appointment's id and creation time, so an exported
// appointment is recognised when the file comes back.
QString appointment_uid(const AppointmentRecord& a);

struct AppointmentCalendar {
    QByteArray data;
    int written = 0;
    int skipped = 0;  // appointments whose start cannot be read
};
AppointmentCalendar appointments_to_ics(const std::vector<AppointmentRecord>& rows,
                                        const QDateTime& now);

struct AppointmentEvents {
    std::vector<ImportedAppointment> rows;
    int recurring = 0;  // series taken with their first date only
    int overrides = 0;  // changed single dates of a series, left out
};
// Throws IcsError naming the line.
AppointmentEvents appointments_from_ics(const QByteArray& data);

struct AppointmentImportResult {
    int added = 0;
    int updated = 0;
    int recurring = 0;
    int overrides = 0;
};
// Reads the file and stores its events in one transaction. A file that
// cannot be read or parsed stores nothing and throws a German message.
AppointmentImportResult import_appointments_file(Database& db, const QString& path);

// Writes all appointments to the file, under a temporary name renamed when
// complete. Returns what was written.
AppointmentCalendar export_appointments_file(Database& db, const QString& path);
