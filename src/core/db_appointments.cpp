#include "db.h"
#include "db_rows.h"

using namespace db_rows;

// ---------------------------------------------------------------- appointments

qint64 Database::add_appointment(const QString& starts_at, const QString& ends_at,
                                 const QString& title, const QString& notes) {
    con_.prepare(
            "INSERT INTO appointments (starts_at, ends_at, title, notes, updated_at) "
            "VALUES (?, ?, ?, ?, datetime('now'))")
        .bind_all(starts_at, blank_to_null(ends_at), title,
                  notes.isNull() ? QStringLiteral("") : notes)
        .exec();
    return con_.last_insert_rowid();
}

void Database::update_appointment(qint64 appointment_id, const QString& starts_at,
                                  const QString& ends_at, const QString& title,
                                  const QString& notes) {
    con_.prepare(
            "UPDATE appointments SET starts_at = ?, ends_at = ?, title = ?, notes = ?, "
            "updated_at = datetime('now') WHERE id = ?")
        .bind_all(starts_at, blank_to_null(ends_at), title,
                  notes.isNull() ? QStringLiteral("") : notes, appointment_id)
        .exec();
}

void Database::delete_appointment(qint64 appointment_id) {
    con_.prepare("DELETE FROM appointments WHERE id = ?").bind_all(appointment_id).exec();
}

std::vector<AppointmentRecord> Database::list_appointments() {
    std::vector<AppointmentRecord> out;
    auto st = con_.prepare(
        "SELECT id, starts_at, ends_at, title, notes, created_at, updated_at FROM appointments "
        "ORDER BY starts_at ASC, id ASC");
    while (st.step()) out.push_back(read_appointment(st, true));
    return out;
}

std::vector<AppointmentRecord> Database::list_upcoming_appointments(int limit,
                                                                    const QString& from_date_iso) {
    const QString from =
        from_date_iso.isEmpty() ? iso_date(QDate::currentDate()) : from_date_iso;
    std::vector<AppointmentRecord> out;
    auto st = con_.prepare(
        "SELECT id, starts_at, ends_at, title, notes FROM appointments WHERE starts_at >= ? "
        "ORDER BY starts_at ASC, id ASC LIMIT ?");
    st.bind_all(from, limit);
    while (st.step()) out.push_back(read_appointment(st, false));
    return out;
}
