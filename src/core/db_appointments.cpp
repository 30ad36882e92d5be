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

AppointmentImportCounts Database::import_appointments(
    const std::vector<ImportedAppointment>& rows) {
    AppointmentImportCounts counts;
    SqlTransaction tx(con_);
    // Only an appointment that was there before this import can be the
    // origin of an exported one; ids made here are new.
    qint64 last_before = 0;
    {
        auto st = con_.prepare("SELECT COALESCE(MAX(id), 0) FROM appointments");
        if (st.step()) last_before = st.int64(0);
    }
    const auto exists = [this](qint64 id) {
        auto st = con_.prepare("SELECT 1 FROM appointments WHERE id = ?");
        st.bind_all(id);
        return st.step();
    };
    for (const ImportedAppointment& row : rows) {
        std::optional<qint64> target;
        if (!row.uid.isEmpty()) {
            auto st = con_.prepare("SELECT appointment_id FROM appointment_imports WHERE uid = ?");
            st.bind_all(row.uid);
            if (st.step()) target = st.int64(0);
        }
        // An appointment deleted since the last import comes back as a new one.
        if (target && !exists(*target)) target.reset();
        if (!target && row.own_id && *row.own_id <= last_before) {
            auto st = con_.prepare("SELECT created_at FROM appointments WHERE id = ?");
            st.bind_all(*row.own_id);
            if (st.step() && st.text(0) == row.own_created_at) target = row.own_id;
        }
        if (target) {
            update_appointment(*target, row.starts_at, row.ends_at, row.title, row.notes);
            ++counts.updated;
        } else {
            target = add_appointment(row.starts_at, row.ends_at, row.title, row.notes);
            ++counts.added;
        }
        if (!row.uid.isEmpty()) {
            con_.prepare(
                    "INSERT INTO appointment_imports (uid, appointment_id) VALUES (?, ?) "
                    "ON CONFLICT (uid) DO UPDATE SET appointment_id = excluded.appointment_id, "
                    "imported_at = datetime('now')")
                .bind_all(row.uid, *target)
                .exec();
        }
    }
    tx.commit();
    return counts;
}
