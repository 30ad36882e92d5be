#pragma once

// Appointments and their import from calendar files.

#include "db.h"

#include <QString>
#include <optional>
#include <vector>

struct AppointmentRecord {
    qint64 id = 0;
    QString starts_at;
    std::optional<QString> ends_at;
    QString title;
    QString notes;
    // Absent in the upcoming list.
    std::optional<QString> created_at;
    std::optional<QString> updated_at;
};

// One appointment read from a calendar file. `uid` names it in that calendar
// (empty when it has none); `own_id` and `own_created_at` are set when the
// file is one of our own exports and name the appointment it came from.
struct ImportedAppointment {
    QString uid;
    // Another UID under which the same appointment may have been imported
    // before (the first date of a series once taken as a single event).
    QString alias;
    QString starts_at;
    QString ends_at;
    QString title;
    QString notes;
    std::optional<qint64> own_id;
    QString own_created_at;
};

struct AppointmentImportCounts {
    int added = 0;
    int updated = 0;
    int unchanged = 0;  // imported before and still the same
    int kept = 0;       // changed by the teacher since the last import: left as she made it
};

// What an import does with one appointment of the file.
enum class AppointmentImportAction { Add, Update, Unchanged, Keep };

// Times as YYYY-MM-DDTHH:MM; an empty end is stored as NULL.
class AppointmentStore {
public:
    explicit AppointmentStore(Database& db) : con_(db.con_) {}

    qint64 add_appointment(const QString& starts_at, const QString& ends_at, const QString& title,
                           const QString& notes);
    void update_appointment(qint64 appointment_id, const QString& starts_at, const QString& ends_at,
                            const QString& title, const QString& notes);
    void delete_appointment(qint64 appointment_id);
    std::vector<AppointmentRecord> list_appointments();
    std::vector<AppointmentRecord> list_upcoming_appointments(
        int limit = 5, const QString& from_date_iso = QString());
    // One transaction: all appointments are stored or none. An appointment
    // whose calendar UID was imported before (or that came from our own
    // export) is updated in place instead of added again.
    // An appointment that the teacher changed since it was imported keeps
    // her version.
    AppointmentImportCounts import_appointments(const std::vector<ImportedAppointment>& rows);
    // What import_appointments would do with each row, without writing.
    std::vector<AppointmentImportAction> plan_appointment_import(
        const std::vector<ImportedAppointment>& rows);

private:
    SqlConnection& con_;
};
