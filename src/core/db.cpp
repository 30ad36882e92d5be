#include "db.h"

#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace {

const char* const SEQUENCE_ATTACHMENTS_TABLE = R"(
CREATE TABLE IF NOT EXISTS sequence_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_id INTEGER NOT NULL,
    stored_path TEXT NOT NULL,
    original_name TEXT,
    filename TEXT,
    added_at TEXT DEFAULT (datetime('now'))
))";

const char* const SCHEMA = R"(
CREATE TABLE IF NOT EXISTS classes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS subjects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    bg TEXT NOT NULL,
    border TEXT NOT NULL,
    text TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS timetable (
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    subject_id INTEGER,
    class_id INTEGER,
    PRIMARY KEY (weekday, hour)
);
CREATE TABLE IF NOT EXISTS timetable_weeks (
    year INTEGER NOT NULL,
    week INTEGER NOT NULL,
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    subject_id INTEGER,
    class_id INTEGER,
    PRIMARY KEY (year, week, weekday, hour)
);
CREATE TABLE IF NOT EXISTS timetable_splits (
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    subject2_id INTEGER,
    PRIMARY KEY (weekday, hour)
);
CREATE TABLE IF NOT EXISTS timetable_weeks_splits (
    year INTEGER NOT NULL,
    week INTEGER NOT NULL,
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    subject2_id INTEGER,
    PRIMARY KEY (year, week, weekday, hour)
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS appointments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    starts_at TEXT NOT NULL,
    ends_at TEXT,
    title TEXT NOT NULL,
    notes TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_appointments_starts_at ON appointments(starts_at);
CREATE TABLE IF NOT EXISTS school_free_days (
    date TEXT PRIMARY KEY,
    reason TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS lesson_plans (
    week_start TEXT NOT NULL,
    year INTEGER,
    week INTEGER,
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    material TEXT NOT NULL DEFAULT '',
    homework TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (week_start, weekday, hour)
);
)";

const char* const ATTACHMENTS_SCHEMA = R"(
CREATE TABLE IF NOT EXISTS lesson_plan_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    plan_rowid INTEGER NOT NULL,
    stored_path TEXT NOT NULL,
    original_name TEXT NOT NULL,
    added_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_lesson_plan_attachments_plan ON lesson_plan_attachments(plan_rowid);
)";

const char* const SEQUENCES_SCHEMA = R"(
CREATE TABLE IF NOT EXISTS sequences (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    subject_id INTEGER NOT NULL,
    title TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS sequence_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sequence_id INTEGER NOT NULL,
    position INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    material TEXT NOT NULL DEFAULT '',
    homework TEXT NOT NULL DEFAULT '',
    UNIQUE (sequence_id, position)
);
CREATE TABLE IF NOT EXISTS sequence_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_id INTEGER NOT NULL,
    stored_path TEXT NOT NULL,
    original_name TEXT,
    filename TEXT,
    added_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_sequences_subject ON sequences(subject_id);
CREATE INDEX IF NOT EXISTS idx_sequence_entries_seqpos ON sequence_entries(sequence_id, position);
CREATE INDEX IF NOT EXISTS idx_sequence_attachments_entry ON sequence_attachments(entry_id);
)";

const char* const PLAN_COLUMNS =
    "week_start, year, week, weekday, hour, title, notes, material, homework, updated_at, class_id";

PlanRecord read_plan(const SqlStatement& st) {
    PlanRecord p;
    p.week_start = st.text(0);
    if (!st.is_null(1)) p.year = static_cast<int>(st.int64(1));
    if (!st.is_null(2)) p.week = static_cast<int>(st.int64(2));
    p.weekday = static_cast<int>(st.int64(3));
    p.hour = static_cast<int>(st.int64(4));
    p.title = st.text(5);
    p.notes = st.text(6);
    p.material = st.text(7);
    p.homework = st.text(8);
    p.updated_at = st.text(9);
    p.class_id = st.opt_int64(10);
    return p;
}

SubjectRecord read_subject(const SqlStatement& st) {
    return {st.int64(0), st.text(1), st.text(2), st.text(3), st.text(4)};
}

EntryRecord read_entry(const SqlStatement& st) {
    return {st.int64(0), st.int64(1), st.int64(2), st.text(3), st.text(4), st.text(5), st.text(6)};
}

AppointmentRecord read_appointment(const SqlStatement& st, bool with_stamps) {
    AppointmentRecord a;
    a.id = st.int64(0);
    a.starts_at = st.text(1);
    a.ends_at = st.opt_text(2);
    a.title = st.text(3);
    a.notes = st.text(4);
    if (with_stamps) {
        a.created_at = st.opt_text(5);
        a.updated_at = st.opt_text(6);
    }
    return a;
}

// The week a week-start argument stands for: empty means this week, any
// date its week, unreadable text this week.
IsoWeek week_of_start(const QString& week_start) {
    if (week_start.trimmed().isEmpty()) return current_iso_week();
    return iso_from_week_start(week_start);
}

std::optional<QString> blank_to_null(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}

}  // namespace

Database::Database(const QString& path) : path_(path) { open_steps(); }

std::unique_ptr<Database> Database::open_default() {
    const QString path = db_path();
    ensure_dir(QFileInfo(path).absolutePath());
    return std::make_unique<Database>(path);
}

void Database::close() {
    try {
        if (con_.in_transaction()) con_.exec_script("COMMIT");
    } catch (...) {
    }
    con_.close();
}

void Database::reopen() { open_steps(); }

QString Database::current_week_start() const {
    const IsoWeek w = current_iso_week();
    return iso_week_start(w.year, w.week);
}

void Database::open_steps() {
    attachments_dir();
    con_.open(path_);
    migrate_sequence_attachments_columns();
    init_schema();
    migrate_lesson_plans_add_year_week();
    migrate_lesson_plans_add_class_id();
    migrate_timetable_add_class_id();
    migrate_timetable_weeks_add_class_id();
    init_attachments_schema();
    init_sequences_schema();
}

bool Database::table_has_column(const QString& table, const QString& column) {
    return con_.table_has_column(table, column);
}

void Database::add_column_if_missing(const QString& table, const QString& column,
                                     const char* alter_sql) {
    if (!table_has_column(table, column)) con_.exec_script(alter_sql);
}

void Database::migrate_sequence_attachments_columns() {
    if (!con_.table_exists(QStringLiteral("sequence_attachments"))) {
        con_.exec_script(SEQUENCE_ATTACHMENTS_TABLE);
    }
    const QString t = QStringLiteral("sequence_attachments");
    add_column_if_missing(t, QStringLiteral("original_name"),
                          "ALTER TABLE sequence_attachments ADD COLUMN original_name TEXT");
    add_column_if_missing(t, QStringLiteral("added_at"),
                          "ALTER TABLE sequence_attachments ADD COLUMN added_at TEXT");
    add_column_if_missing(t, QStringLiteral("filename"),
                          "ALTER TABLE sequence_attachments ADD COLUMN filename TEXT");
}

void Database::init_schema() { con_.exec_script(SCHEMA); }

void Database::migrate_lesson_plans_add_year_week() {
    const QString t = QStringLiteral("lesson_plans");
    add_column_if_missing(t, QStringLiteral("year"), "ALTER TABLE lesson_plans ADD COLUMN year INTEGER");
    add_column_if_missing(t, QStringLiteral("week"), "ALTER TABLE lesson_plans ADD COLUMN week INTEGER");

    std::vector<std::pair<qint64, QString>> missing;
    {
        auto st = con_.prepare(
            "SELECT rowid, week_start FROM lesson_plans WHERE year IS NULL OR week IS NULL");
        while (st.step()) missing.emplace_back(st.int64(0), st.text(1));
    }
    if (!missing.empty()) {
        SqlTransaction tx(con_);
        auto up = con_.prepare("UPDATE lesson_plans SET year = ?, week = ? WHERE rowid = ?");
        for (const auto& [rowid, week_start] : missing) {
            const IsoWeek w = iso_from_week_start(week_start);
            up.reset();
            up.bind_all(w.year, w.week, rowid).exec();
        }
        tx.commit();
    }
    con_.exec_script(
        "CREATE INDEX IF NOT EXISTS idx_lesson_plans_year_week "
        "ON lesson_plans(year, week, weekday, hour)");
}

void Database::migrate_lesson_plans_add_class_id() {
    add_column_if_missing(QStringLiteral("lesson_plans"), QStringLiteral("class_id"),
                          "ALTER TABLE lesson_plans ADD COLUMN class_id INTEGER");
    const qint64 default_class = get_default_class_id();
    con_.prepare("UPDATE lesson_plans SET class_id = ? WHERE class_id IS NULL")
        .bind_all(default_class)
        .exec();
    con_.exec_script(
        "CREATE INDEX IF NOT EXISTS idx_lesson_plans_class_week "
        "ON lesson_plans(class_id, year, week, weekday, hour)");
}

void Database::migrate_timetable_add_class_id() {
    add_column_if_missing(QStringLiteral("timetable"), QStringLiteral("class_id"),
                          "ALTER TABLE timetable ADD COLUMN class_id INTEGER");
}

void Database::migrate_timetable_weeks_add_class_id() {
    add_column_if_missing(QStringLiteral("timetable_weeks"), QStringLiteral("class_id"),
                          "ALTER TABLE timetable_weeks ADD COLUMN class_id INTEGER");
}

void Database::init_attachments_schema() { con_.exec_script(ATTACHMENTS_SCHEMA); }

void Database::init_sequences_schema() { con_.exec_script(SEQUENCES_SCHEMA); }

qint64 Database::get_default_class_id() {
    {
        auto st = con_.prepare("SELECT id FROM classes ORDER BY id LIMIT 1");
        if (st.step()) return st.int64(0);
    }
    con_.prepare("INSERT INTO classes (name) VALUES (?)").bind_all(QStringLiteral("1a")).exec();
    return con_.last_insert_rowid();
}

// ---------------------------------------------------------------- classes

std::vector<ClassRecord> Database::list_classes() {
    std::vector<ClassRecord> out;
    auto st = con_.prepare("SELECT id, name FROM classes ORDER BY name COLLATE NOCASE");
    while (st.step()) out.push_back({st.int64(0), st.text(1)});
    return out;
}

std::optional<ClassRecord> Database::get_class(qint64 class_id) {
    auto st = con_.prepare("SELECT id, name FROM classes WHERE id = ?");
    st.bind_all(class_id);
    if (!st.step()) return std::nullopt;
    return ClassRecord{st.int64(0), st.text(1)};
}

std::optional<qint64> Database::find_class_nocase(const QString& name) {
    auto st = con_.prepare("SELECT id FROM classes WHERE name = ? COLLATE NOCASE LIMIT 1");
    st.bind_all(name);
    if (!st.step()) return std::nullopt;
    return st.int64(0);
}

qint64 Database::add_class(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) throw InputError(QStringLiteral("Klassenname fehlt"));
    if (auto existing = find_class_nocase(n)) return *existing;
    try {
        con_.prepare("INSERT INTO classes (name) VALUES (?)").bind_all(n).exec();
        return con_.last_insert_rowid();
    } catch (const DatabaseError&) {
        if (auto existing = find_class_nocase(n)) return *existing;
        throw;
    }
}

void Database::delete_class(qint64 class_id) {
    con_.prepare("DELETE FROM classes WHERE id = ?").bind_all(class_id).exec();
}

// ---------------------------------------------------------------- subjects

std::vector<SubjectRecord> Database::list_subjects() {
    std::vector<SubjectRecord> out;
    auto st = con_.prepare(
        "SELECT id, name, bg, border, text FROM subjects ORDER BY name COLLATE NOCASE");
    while (st.step()) out.push_back(read_subject(st));
    return out;
}

std::optional<SubjectRecord> Database::get_subject(qint64 sid) {
    auto st = con_.prepare("SELECT id, name, bg, border, text FROM subjects WHERE id = ?");
    st.bind_all(sid);
    if (!st.step()) return std::nullopt;
    return read_subject(st);
}

qint64 Database::add_subject(const QString& name, const QString& bg, const QString& border,
                             const QString& text) {
    con_.prepare("INSERT INTO subjects (name, bg, border, text) VALUES (?, ?, ?, ?)")
        .bind_all(name, bg, border, text)
        .exec();
    return con_.last_insert_rowid();
}

void Database::update_subject_colors(qint64 sid, const QString& bg, const QString& border,
                                     const QString& text) {
    con_.prepare("UPDATE subjects SET bg = ?, border = ?, text = ? WHERE id = ?")
        .bind_all(bg, border, text, sid)
        .exec();
}

bool Database::is_subject_used(qint64 sid) {
    {
        auto st = con_.prepare("SELECT 1 FROM timetable WHERE subject_id = ? LIMIT 1");
        st.bind_all(sid);
        if (st.step()) return true;
    }
    for (const char* sql : {
             "SELECT 1 FROM timetable_splits WHERE subject2_id = ? LIMIT 1",
             "SELECT 1 FROM timetable_weeks WHERE subject_id = ? LIMIT 1",
             "SELECT 1 FROM timetable_weeks_splits WHERE subject2_id = ? LIMIT 1",
         }) {
        try {
            auto st = con_.prepare(sql);
            st.bind_all(sid);
            if (st.step()) return true;
        } catch (const DatabaseError&) {
            // A table of an older file may be missing: that finds nothing.
        }
    }
    return false;
}

void Database::delete_subject(qint64 sid) {
    if (is_subject_used(sid)) throw InputError(QStringLiteral("Fach wird im Stundenplan verwendet"));
    con_.prepare("DELETE FROM subjects WHERE id = ?").bind_all(sid).exec();
}

// ---------------------------------------------------------------- hours per weekday

std::map<int, int> Database::get_hours_per_day() {
    std::optional<QString> stored;
    {
        auto st = con_.prepare("SELECT value FROM settings WHERE key = 'hours_per_day'");
        if (st.step()) stored = st.text(0);
    }
    std::map<int, int> hours;
    if (!stored) {
        for (int d = 0; d < 5; ++d) hours[d] = 6;
        return hours;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        throw InputError(QStringLiteral("Gespeicherte Stundenzahl ist ungültig: %1").arg(*stored));
    }
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool key_ok = false;
        const int day = it.key().trimmed().toInt(&key_ok);
        const double value = it.value().toDouble(std::nan(""));
        if (!key_ok || !it.value().isDouble() || std::floor(value) != value ||
            std::fabs(value) > 1e9) {
            throw InputError(QStringLiteral("Gespeicherte Stundenzahl ist ungültig: %1").arg(*stored));
        }
        hours[day] = static_cast<int>(value);
    }
    return hours;
}

void Database::set_hours_for_day(int weekday, int hours) {
    std::map<int, int> map = get_hours_per_day();
    map[weekday] = hours;
    QStringList members;
    for (const auto& [day, n] : map) members << QStringLiteral("\"%1\": %2").arg(day).arg(n);
    const QString json = QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
    con_.prepare(
            "INSERT INTO settings (key, value) VALUES ('hours_per_day', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind_all(json)
        .exec();
}

// ---------------------------------------------------------------- timetable

void Database::set_timetable_cell(int weekday, int hour, std::optional<qint64> subject_id,
                                  std::optional<qint64> class_id) {
    // One transaction: a cleared cell never keeps its subject while losing
    // its second subject. Removing the split stays optional.
    SqlTransaction tx(con_);
    if (!subject_id) {
        try {
            con_.prepare("DELETE FROM timetable_splits WHERE weekday = ? AND hour = ?")
                .bind_all(weekday, hour)
                .exec();
        } catch (const DatabaseError&) {
        }
    }
    con_.prepare(
            "INSERT INTO timetable (weekday, hour, subject_id, class_id) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(weekday, hour) DO UPDATE SET subject_id = excluded.subject_id, "
            "class_id = excluded.class_id")
        .bind_all(weekday, hour, subject_id, class_id)
        .exec();
    tx.commit();
}

std::optional<qint64> Database::get_timetable_cell(int weekday, int hour) {
    auto st = con_.prepare("SELECT subject_id FROM timetable WHERE weekday = ? AND hour = ?");
    st.bind_all(weekday, hour);
    if (!st.step()) return std::nullopt;
    return st.opt_int64(0);
}

CellRecord Database::get_timetable_cell_full(int weekday, int hour) {
    CellRecord cell;
    {
        auto st = con_.prepare(
            "SELECT subject_id, class_id FROM timetable WHERE weekday = ? AND hour = ?");
        st.bind_all(weekday, hour);
        if (!st.step()) return cell;
        cell.subject_id = st.opt_int64(0);
        cell.class_id = st.opt_int64(1);
    }
    cell.subject2_id = get_timetable_split(weekday, hour);
    return cell;
}

std::optional<qint64> Database::get_timetable_split(int weekday, int hour) {
    try {
        auto st = con_.prepare(
            "SELECT subject2_id FROM timetable_splits WHERE weekday = ? AND hour = ?");
        st.bind_all(weekday, hour);
        if (!st.step()) return std::nullopt;
        return st.opt_int64(0);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

void Database::set_timetable_split(int weekday, int hour, std::optional<qint64> subject2_id) {
    if (!subject2_id) {
        try {
            con_.prepare("DELETE FROM timetable_splits WHERE weekday = ? AND hour = ?")
                .bind_all(weekday, hour)
                .exec();
        } catch (const DatabaseError&) {
        }
        return;
    }
    con_.prepare(
            "INSERT INTO timetable_splits (weekday, hour, subject2_id) VALUES (?, ?, ?) "
            "ON CONFLICT(weekday, hour) DO UPDATE SET subject2_id = excluded.subject2_id")
        .bind_all(weekday, hour, *subject2_id)
        .exec();
}

// ---------------------------------------------------------------- school-free days

std::pair<bool, QString> Database::is_school_free(const QString& day_iso) {
    auto st = con_.prepare("SELECT reason FROM school_free_days WHERE date = ?");
    st.bind_all(day_iso);
    if (!st.step()) return {false, QString()};
    return {true, st.text(0)};
}

void Database::set_school_free(const QString& day_iso, bool is_free, const QString& reason) {
    if (is_free) {
        con_.prepare("INSERT OR REPLACE INTO school_free_days (date, reason) VALUES (?, ?)")
            .bind_all(day_iso, reason.trimmed())
            .exec();
    } else {
        con_.prepare("DELETE FROM school_free_days WHERE date = ?").bind_all(day_iso).exec();
    }
}

// ---------------------------------------------------------------- lesson plans

std::optional<PlanRecord> Database::get_lesson_plan_for_week(int year, int week, int weekday,
                                                             int hour) {
    const QString ws = iso_week_start(year, week);
    const QByteArray sql = QByteArray("SELECT ") + PLAN_COLUMNS +
                           " FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?";
    auto st = con_.prepare(sql.constData());
    st.bind_all(ws, weekday, hour);
    if (!st.step()) return std::nullopt;
    return read_plan(st);
}

void Database::upsert_lesson_plan_for_week(int year, int week, int weekday, int hour,
                                           const LessonTexts& t) {
    const QString ws = iso_week_start(year, week);
    con_.prepare(
            "INSERT INTO lesson_plans (week_start, year, week, weekday, hour, title, notes, "
            "material, homework) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(week_start, weekday, hour) DO UPDATE SET year = excluded.year, "
            "week = excluded.week, title = excluded.title, notes = excluded.notes, "
            "material = excluded.material, homework = excluded.homework, "
            "updated_at = datetime('now')")
        .bind_all(ws, year, week, weekday, hour, t.title, t.notes, t.material, t.homework)
        .exec();
}

void Database::delete_lesson_plan_for_week(int year, int week, int weekday, int hour) {
    const QString ws = iso_week_start(year, week);
    con_.prepare("DELETE FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?")
        .bind_all(ws, weekday, hour)
        .exec();
}

std::optional<qint64> Database::get_lesson_plan_rowid_for_week(int year, int week, int weekday,
                                                               int hour) {
    const QString ws = iso_week_start(year, week);
    auto st = con_.prepare(
        "SELECT rowid FROM lesson_plans WHERE week_start = ? AND weekday = ? AND hour = ?");
    st.bind_all(ws, weekday, hour);
    if (!st.step()) return std::nullopt;
    return st.int64(0);
}

std::optional<PlanRecord> Database::get_lesson_plan(int weekday, int hour,
                                                    const QString& week_start) {
    const IsoWeek w = week_of_start(week_start);
    return get_lesson_plan_for_week(w.year, w.week, weekday, hour);
}

void Database::upsert_lesson_plan(int weekday, int hour, const LessonTexts& texts,
                                  const QString& week_start) {
    const IsoWeek w = week_of_start(week_start);
    upsert_lesson_plan_for_week(w.year, w.week, weekday, hour, texts);
}

void Database::delete_lesson_plan(int weekday, int hour, const QString& week_start) {
    const IsoWeek w = week_of_start(week_start);
    delete_lesson_plan_for_week(w.year, w.week, weekday, hour);
}

// ---------------------------------------------------------------- plan attachments

std::vector<PlanAttachmentRecord> Database::list_attachments(qint64 plan_rowid) {
    std::vector<PlanAttachmentRecord> out;
    auto st = con_.prepare(
        "SELECT id, plan_rowid, stored_path, original_name, added_at FROM lesson_plan_attachments "
        "WHERE plan_rowid = ? ORDER BY added_at ASC, id ASC");
    st.bind_all(plan_rowid);
    while (st.step()) {
        out.push_back({st.int64(0), st.int64(1), st.text(2), st.text(3), st.text(4)});
    }
    return out;
}

qint64 Database::add_attachment(qint64 plan_rowid, const QString& stored_path,
                                const QString& original_name) {
    con_.prepare(
            "INSERT INTO lesson_plan_attachments (plan_rowid, stored_path, original_name) "
            "VALUES (?, ?, ?)")
        .bind_all(plan_rowid, stored_path, original_name)
        .exec();
    return con_.last_insert_rowid();
}

void Database::delete_attachment(qint64 attachment_id) {
    con_.prepare("DELETE FROM lesson_plan_attachments WHERE id = ?").bind_all(attachment_id).exec();
}

// ---------------------------------------------------------------- sequences

std::vector<SequenceRecord> Database::list_sequences(std::optional<qint64> subject_id) {
    std::vector<SequenceRecord> out;
    auto st = subject_id
                  ? con_.prepare("SELECT id, subject_id, title, description FROM sequences "
                                 "WHERE subject_id = ? ORDER BY title COLLATE NOCASE")
                  : con_.prepare("SELECT id, subject_id, title, description FROM sequences "
                                 "ORDER BY title COLLATE NOCASE");
    if (subject_id) st.bind(1, *subject_id);
    while (st.step()) out.push_back({st.int64(0), st.int64(1), st.text(2), st.text(3)});
    return out;
}

std::optional<SequenceRecord> Database::get_sequence(qint64 sequence_id) {
    auto st = con_.prepare("SELECT id, subject_id, title, description FROM sequences WHERE id = ?");
    st.bind_all(sequence_id);
    if (!st.step()) return std::nullopt;
    return SequenceRecord{st.int64(0), st.int64(1), st.text(2), st.text(3)};
}

qint64 Database::create_sequence(qint64 subject_id, const QString& title,
                                 const QString& description) {
    con_.prepare("INSERT INTO sequences (subject_id, title, description) VALUES (?, ?, ?)")
        .bind_all(subject_id, title.trimmed(), description.isNull() ? QStringLiteral("") : description)
        .exec();
    return con_.last_insert_rowid();
}

void Database::update_sequence(qint64 sequence_id, qint64 subject_id, const QString& title,
                               const QString& description) {
    con_.prepare("UPDATE sequences SET subject_id = ?, title = ?, description = ? WHERE id = ?")
        .bind_all(subject_id, title.trimmed(),
                  description.isNull() ? QStringLiteral("") : description, sequence_id)
        .exec();
}

void Database::delete_sequence(qint64 sequence_id) {
    SqlTransaction tx(con_);
    con_.prepare(
            "DELETE FROM sequence_attachments WHERE entry_id IN "
            "(SELECT id FROM sequence_entries WHERE sequence_id = ?)")
        .bind_all(sequence_id)
        .exec();
    con_.prepare("DELETE FROM sequence_entries WHERE sequence_id = ?").bind_all(sequence_id).exec();
    con_.prepare("DELETE FROM sequences WHERE id = ?").bind_all(sequence_id).exec();
    tx.commit();
}

// ---------------------------------------------------------------- sequence entries

std::vector<EntryRecord> Database::list_sequence_entries(qint64 sequence_id) {
    std::vector<EntryRecord> out;
    auto st = con_.prepare(
        "SELECT id, sequence_id, position, title, notes, material, homework FROM sequence_entries "
        "WHERE sequence_id = ? ORDER BY position ASC");
    st.bind_all(sequence_id);
    while (st.step()) out.push_back(read_entry(st));
    return out;
}

std::optional<EntryRecord> Database::get_sequence_entry(qint64 entry_id) {
    auto st = con_.prepare(
        "SELECT id, sequence_id, position, title, notes, material, homework FROM sequence_entries "
        "WHERE id = ?");
    st.bind_all(entry_id);
    if (!st.step()) return std::nullopt;
    return read_entry(st);  // NULL texts read as ""
}

qint64 Database::create_sequence_entry(qint64 sequence_id, qint64 position,
                                       const LessonTexts& t) {
    // An absent (null) text is stored as "", never as NULL.
    auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    con_.prepare(
            "INSERT INTO sequence_entries (sequence_id, position, title, notes, material, homework) "
            "VALUES (?, ?, ?, ?, ?, ?)")
        .bind_all(sequence_id, position, text(t.title), text(t.notes), text(t.material),
                  text(t.homework))
        .exec();
    return con_.last_insert_rowid();
}

void Database::update_sequence_entry(qint64 entry_id, const LessonTexts& t) {
    auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    con_.prepare(
            "UPDATE sequence_entries SET title = ?, notes = ?, material = ?, homework = ? "
            "WHERE id = ?")
        .bind_all(text(t.title), text(t.notes), text(t.material), text(t.homework), entry_id)
        .exec();
}

void Database::delete_sequence_entry(qint64 entry_id) {
    SqlTransaction tx(con_);
    con_.prepare("DELETE FROM sequence_attachments WHERE entry_id = ?").bind_all(entry_id).exec();
    con_.prepare("DELETE FROM sequence_entries WHERE id = ?").bind_all(entry_id).exec();
    tx.commit();
}

void Database::move_sequence_entry(qint64 entry_id, const QString& direction) {
    SqlTransaction tx(con_);
    qint64 sequence_id = 0;
    qint64 position = 0;
    {
        auto st = con_.prepare("SELECT sequence_id, position FROM sequence_entries WHERE id = ?");
        st.bind_all(entry_id);
        if (!st.step()) return;
        sequence_id = st.int64(0);
        position = st.int64(1);
    }
    const bool up = direction == QLatin1String("up");
    qint64 neighbour_id = 0;
    qint64 neighbour_pos = 0;
    {
        auto st = up ? con_.prepare(
                           "SELECT id, position FROM sequence_entries WHERE sequence_id = ? AND "
                           "position < ? ORDER BY position DESC LIMIT 1")
                     : con_.prepare(
                           "SELECT id, position FROM sequence_entries WHERE sequence_id = ? AND "
                           "position > ? ORDER BY position ASC LIMIT 1");
        st.bind_all(sequence_id, position);
        if (!st.step()) return;
        neighbour_id = st.int64(0);
        neighbour_pos = st.int64(1);
    }
    // The entry waits on a free position while the neighbour takes its
    // place, so no two entries ever share one (UNIQUE). Ten million is free
    // in any sequence built by appending; should it be taken, one past the
    // largest position is.
    qint64 parking = 10000000;
    {
        auto st = con_.prepare(
            "SELECT 1 FROM sequence_entries WHERE sequence_id = ? AND position = ?");
        st.bind_all(sequence_id, parking);
        if (st.step()) {
            auto mx = con_.prepare(
                "SELECT MAX(position) + 1 FROM sequence_entries WHERE sequence_id = ?");
            mx.bind_all(sequence_id);
            mx.step();
            parking = mx.int64(0);
        }
    }
    auto set_pos = [&](qint64 id, qint64 pos) {
        con_.prepare("UPDATE sequence_entries SET position = ? WHERE id = ?").bind_all(pos, id).exec();
    };
    set_pos(entry_id, parking);
    set_pos(neighbour_id, position);
    set_pos(entry_id, neighbour_pos);
    tx.commit();
}

// ---------------------------------------------------------------- sequence attachments

void Database::add_sequence_attachment(qint64 entry_id, const QString& stored_path,
                                       const QString& original_name) {
    const QString filename = QFileInfo(stored_path).fileName();
    con_.prepare(
            "INSERT INTO sequence_attachments (entry_id, stored_path, original_name, filename) "
            "VALUES (?, ?, ?, ?)")
        .bind_all(entry_id, stored_path, original_name, filename)
        .exec();
}

std::vector<SequenceAttachmentRecord> Database::list_sequence_attachments(qint64 entry_id) {
    std::vector<SequenceAttachmentRecord> out;
    auto st = con_.prepare(
        "SELECT id, entry_id, stored_path, original_name, added_at FROM sequence_attachments "
        "WHERE entry_id = ? ORDER BY added_at ASC, id ASC");
    st.bind_all(entry_id);
    while (st.step()) {
        out.push_back({st.int64(0), st.int64(1), st.text(2), st.opt_text(3), st.opt_text(4)});
    }
    return out;
}

void Database::delete_sequence_attachment(qint64 attachment_id) {
    con_.prepare("DELETE FROM sequence_attachments WHERE id = ?").bind_all(attachment_id).exec();
}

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
