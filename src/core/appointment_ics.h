#pragma once

// Appointments to and from calendar files. The export writes every
// appointment as an event in Europe/Berlin time; the import maps the events
// of a file from any calendar program to appointments (series laid out into
// their dates, all-day events of a few days into one appointment per day,
// the place into the note) and stores them all or none, keeping what the
// teacher changed since the last import.

#include "store_appointments.h"
#include "icalendar.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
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

// All-day events of up to this many days become one appointment per day;
// longer ones (holidays) one appointment over all their days.
constexpr int APPOINTMENT_DAYS_SPLIT = 7;

struct AppointmentFile {
    std::vector<ImportedAppointment> rows;
    std::vector<int> row_series;  // per row: index into `calendar.series`, or -1
    IcsCalendar calendar;         // what the file held besides; its dates are moved out
    int split_events = 0;         // all-day events of several days, one appointment per day
    int spanning_events = 0;      // all-day events longer than a week, one appointment
};
// Throws IcsError with a German message.
AppointmentFile appointments_from_ics(const QByteArray& data,
                                      const QDate& today = QDate::currentDate());

// A file read and compared with the store, nothing written yet.
struct AppointmentImport {
    AppointmentFile file;
    std::vector<AppointmentImportAction> actions;  // per row
    AppointmentImportCounts counts;                // as the actions add up
};
// Reads the file; a file that cannot be opened or read throws a German message.
AppointmentImport read_appointments_file(Database& db, const QString& path,
                                         const QDate& today = QDate::currentDate());
// Stores the rows in one transaction and returns what was done.
AppointmentImportCounts store_appointment_import(Database& db, const AppointmentImport& import);
// Both at once.
AppointmentImportCounts import_appointments_file(Database& db, const QString& path,
                                                 const QDate& today = QDate::currentDate());

// What the teacher should know about the file beyond the counts: how many
// dates each series gave and where it was cut, multi-day events, and what
// was not taken. One sentence per line.
QStringList appointment_file_notes(const AppointmentFile& file);
// "14 Termine neu angelegt." and so on, for the final message.
QStringList appointment_import_result_lines(const AppointmentImportCounts& counts);

// Writes all appointments to the file, under a temporary name renamed when
// complete. Returns what was written.
AppointmentCalendar export_appointments_file(Database& db, const QString& path);
