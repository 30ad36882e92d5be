/*
 * Keeps appointments and brings imported ones in without overwriting what was changed here since.
 * The add, update, delete and list methods each run one statement on the shared connection. For
 * every imported row, decide_import first looks for an earlier import record by uid, then by
 * alias. Without one, it tries the row's own id as an appointment exported from this store. It
 * then compares the stored values with the incoming ones and with what was last imported.
 * plan_appointment_import only reports these decisions under one read snapshot, while
 * import_appointments applies them in one transaction and records every row that has a uid.
 */
#include "store_appointments.h"
#include "db_rows.h"

using namespace db_rows;

// ---------------------------------------------------------------- appointments

qint64 AppointmentStore::add_appointment(const QString& starts_at, const QString& ends_at,
                                         const QString& title, const QString& notes) {
    // An empty end is stored as NULL and a null notes text is bound as an empty one.
    con_.prepare(
            "INSERT INTO appointments (starts_at, ends_at, title, notes, updated_at) "
            "VALUES (?, ?, ?, ?, datetime('now'))")
        .bind_all(starts_at, blank_to_null(ends_at), title,
                  notes.isNull() ? QStringLiteral("") : notes)
        .exec();
    return con_.last_insert_rowid();
}

// Refreshing updated_at here matters to decide_import, which compares it with imported_at for
// import records that kept no values; an id that matches no row updates nothing.
void AppointmentStore::update_appointment(qint64 appointment_id, const QString& starts_at,
                                          const QString& ends_at, const QString& title,
                                          const QString& notes) {
    con_.prepare(
            "UPDATE appointments SET starts_at = ?, ends_at = ?, title = ?, notes = ?, "
            "updated_at = datetime('now') WHERE id = ?")
        .bind_all(starts_at, blank_to_null(ends_at), title,
                  notes.isNull() ? QStringLiteral("") : notes, appointment_id)
        .exec();
}

// If an import record still names this id, decide_import finds no appointment and the next import
// adds the row anew.
void AppointmentStore::delete_appointment(qint64 appointment_id) {
    con_.prepare("DELETE FROM appointments WHERE id = ?").bind_all(appointment_id).exec();
}

std::vector<AppointmentRecord> AppointmentStore::list_appointments() {
    std::vector<AppointmentRecord> out;
    auto st = con_.prepare(
        "SELECT id, starts_at, ends_at, title, notes, created_at, updated_at FROM appointments "
        "ORDER BY starts_at ASC, id ASC");
    while (st.step()) out.push_back(read_appointment(st, true));
    return out;
}

// An empty from_date_iso means today; starts_at is compared as text, so a start that begins with
// the bound date sorts after the bare date and is included. Only the first five columns are
// selected, hence read_appointment without stamps.
std::vector<AppointmentRecord> AppointmentStore::list_upcoming_appointments(
    int limit, const QString& from_date_iso) {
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

namespace {

// The four values an appointment was imported with, in one text.
QString imported_as(const QString& starts_at, const QString& ends_at, const QString& title,
                    const QString& notes) {
    // The separator keeps field borders apart: title "ab" with notes "c" and title "a" with notes
    // "bc" give different texts as long as no field holds the separator.
    const QChar sep(0x1f);
    return starts_at + sep + ends_at + sep + title + sep + notes;
}

struct ImportDecision {
    AppointmentImportAction action = AppointmentImportAction::Add;
    std::optional<qint64> target;
};

// What to do with one imported row, from what the store holds now.
// `last_before` is the highest id before this import began: only an
// appointment that was there then can be the origin of an exported one.
ImportDecision decide_import(SqlConnection& con, const ImportedAppointment& row,
                             qint64 last_before) {
    struct Record {
        qint64 id = 0;
        std::optional<QString> imported_as;
        QString imported_at;
    };
    std::optional<Record> record;
    // The uid is tried first, then the alias, and the first record found wins; an empty id is
    // skipped.
    for (const QString& uid : {row.uid, row.alias}) {
        if (uid.isEmpty() || record) continue;
        auto st = con.prepare(
            "SELECT appointment_id, imported_as, imported_at FROM appointment_imports WHERE uid = ?");
        st.bind_all(uid);
        if (st.step()) record = Record{st.int64(0), st.opt_text(1), st.text(2)};
    }
    ImportDecision d;
    std::optional<qint64> id = record ? std::optional<qint64>(record->id) : std::nullopt;
    // last_before keeps rows added by this same import from being matched: with last_before 40, an
    // own_id of 41 could otherwise hit an appointment added for an earlier row.
    if (!id && row.own_id && *row.own_id <= last_before) {
        auto st = con.prepare("SELECT created_at FROM appointments WHERE id = ?");
        st.bind_all(*row.own_id);
        if (st.step() && st.text(0) == row.own_created_at) id = row.own_id;
    }
    if (!id) return d;
    // COALESCE makes a NULL end equal to an incoming empty end, the same value add_appointment
    // turns into NULL.
    auto st = con.prepare(
        "SELECT starts_at, COALESCE(ends_at, ''), title, notes, updated_at FROM appointments "
        "WHERE id = ?");
    st.bind_all(*id);
    // Deleted by the teacher since the last import: it comes back as a new one.
    if (!st.step()) return d;
    d.target = id;
    const QString now = imported_as(st.text(0), st.text(1), st.text(2), st.text(3));
    if (now == imported_as(row.starts_at, row.ends_at, row.title, row.notes)) {
        d.action = AppointmentImportAction::Unchanged;
        return d;
    }
    // Example with kept values: last imported title A, changed here to B, incoming C gives B != A,
    // so Keep; had the store still held A, it would be Update.
    bool edited = true;  // our own export coming home: the store holds her later work
    if (record && record->imported_as) {
        edited = now != *record->imported_as;
    } else if (record) {
        // Imported before the values were kept: both stamps come from
        // datetime('now'), and the import wrote both at once.
        edited = st.text(4) > record->imported_at;
    }
    d.action = edited ? AppointmentImportAction::Keep : AppointmentImportAction::Update;
    return d;
}

// An empty table gives 0, so no own_id of 1 or more passes the check against last_before.
qint64 last_appointment_id(SqlConnection& con) {
    auto st = con.prepare("SELECT COALESCE(MAX(id), 0) FROM appointments");
    return st.step() ? st.int64(0) : 0;
}

}  // namespace

// Earlier rows leave no trace here, so two rows with the same uid are both planned as Add, while
// import_appointments adds the first and then decides the second against it.
std::vector<AppointmentImportAction> AppointmentStore::plan_appointment_import(
    const std::vector<ImportedAppointment>& rows) {
    std::vector<AppointmentImportAction> out;
    out.reserve(rows.size());
    SqlReadSnapshot read(con_);
    const qint64 last_before = last_appointment_id(con_);
    for (const ImportedAppointment& row : rows) {
        out.push_back(decide_import(con_, row, last_before).action);
    }
    return out;
}

AppointmentImportCounts AppointmentStore::import_appointments(
    const std::vector<ImportedAppointment>& rows) {
    AppointmentImportCounts counts;
    SqlTransaction tx(con_);
    const qint64 last_before = last_appointment_id(con_);
    for (const ImportedAppointment& row : rows) {
        const ImportDecision d = decide_import(con_, row, last_before);
        qint64 target = 0;
        switch (d.action) {
        case AppointmentImportAction::Keep:
            // The record keeps the values of the import she changed, so
            // the next import knows it is hers, too.
            ++counts.kept;
            continue;
        // An unchanged row still gets its import record refreshed below, which also stores the
        // values for records that had none.
        case AppointmentImportAction::Unchanged:
            ++counts.unchanged;
            target = *d.target;
            break;
        case AppointmentImportAction::Update:
            update_appointment(*d.target, row.starts_at, row.ends_at, row.title, row.notes);
            ++counts.updated;
            target = *d.target;
            break;
        case AppointmentImportAction::Add:
            target = add_appointment(row.starts_at, row.ends_at, row.title, row.notes);
            ++counts.added;
            break;
        }
        // A row without uid leaves no record and can only be matched again through its own id.
        if (row.uid.isEmpty()) continue;
        con_.prepare(
                "INSERT INTO appointment_imports (uid, appointment_id, imported_as) VALUES (?, ?, ?) "
                "ON CONFLICT (uid) DO UPDATE SET appointment_id = excluded.appointment_id, "
                "imported_as = excluded.imported_as, imported_at = datetime('now')")
            .bind_all(row.uid, target, imported_as(row.starts_at, row.ends_at, row.title, row.notes))
            .exec();
    }
    tx.commit();
    return counts;
}
