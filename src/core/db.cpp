#include "db.h"

#include "db_rows.h"
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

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
    class_id INTEGER,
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

// Which appointment each imported calendar event became, so that importing
// the same calendar again updates instead of duplicating.
const char* const APPOINTMENT_IMPORTS_SCHEMA = R"(
CREATE TABLE IF NOT EXISTS appointment_imports (
    uid TEXT PRIMARY KEY,
    appointment_id INTEGER NOT NULL,
    imported_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)";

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

Database::Version Database::version() {
    auto st = con_.prepare("PRAGMA schema_version");
    return {con_.write_mark(), st.step() ? st.int64(0) : -1};
}

QString Database::current_week_start() const {
    const IsoWeek w = current_iso_week();
    return iso_week_start(w.year, w.week);
}

void Database::open_steps() {
    // A file or folder the teacher protected is refused before anything is
    // written, even where the system would allow it (an administrator).
    const QString folder = QFileInfo(path_).absolutePath();
    if (is_write_protected(folder)) {
        throw sqlite_error(SQLITE_READONLY_DIRECTORY, "the folder of the database is read-only",
                           path_);
    }
    if (is_write_protected(path_)) {
        throw sqlite_error(SQLITE_READONLY, "the database file is read-only", path_);
    }
    // A file in the way of a folder is named at the start, not fatal here.
    prepare_data_folder();
    con_.open(path_);
    if (con_.is_read_only()) {
        con_.close();
        throw sqlite_error(SQLITE_READONLY, "the database file is read-only", path_);
    }
    // A migration raises the page cache; the memory goes back when the
    // opening ends, also when it fails.
    struct RestoreCache {
        SqlConnection& con;
        QByteArray pragma;
        ~RestoreCache() {
            if (con.is_open()) sqlite3_exec(con.handle(), pragma.constData(), nullptr, nullptr, nullptr);
        }
    } restore_cache{con_, [this] {
                        auto st = con_.prepare("PRAGMA cache_size");
                        st.step();
                        return "PRAGMA cache_size = " + QByteArray::number(st.int64(0));
                    }()};
    // All steps in one transaction: an opening that fails halfway (a locked
    // or damaged file) leaves the file exactly as it was.
    SqlTransaction tx(con_);
    migrate_sequence_attachments_columns();
    init_schema();
    migrate_lesson_plans_add_year_week();
    migrate_lesson_plans_add_class_id();
    migrate_timetable_add_class_id();
    migrate_timetable_weeks_add_class_id();
    init_attachments_schema();
    init_sequences_schema();
    con_.exec_script(APPOINTMENT_IMPORTS_SCHEMA);
    // The values an appointment was imported with: a later import sees
    // whether the teacher changed it since.
    add_column_if_missing(QStringLiteral("appointment_imports"), QStringLiteral("imported_as"),
                          "ALTER TABLE appointment_imports ADD COLUMN imported_as TEXT");
    init_scheduling_schema();
    init_search_index();
    stamp_format_version();
    tx.commit();
}

void Database::stamp_format_version() {
    qint64 stamped = 0;
    {
        auto st = con_.prepare("PRAGMA user_version");
        if (st.step()) stamped = st.int64(0);
    }
    if (stamped < STORE_FORMAT_VERSION) {
        con_.exec_script(
            QByteArray("PRAGMA user_version = ").append(QByteArray::number(STORE_FORMAT_VERSION)).constData());
    }
}

bool Database::index_exists(const QString& name) {
    auto st = con_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    st.bind(1, name);
    return st.step();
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
    // The rows are filled together with their class (next step): one pass
    // over the table instead of two.
}

namespace {

// The plans that the opening has to fill in: weeks missing (a file of an
// older layout, a foreign writer) or no class (the week family of the store
// writes none). The partial index of these rows is empty as a rule, so the
// check at every opening reads that index instead of every plan. The update
// must use the very same expression for SQLite to prove that the index
// covers it.
const char* const UNFILLED_PLANS = "(year IS NULL OR week IS NULL) OR class_id IS NULL";

// year and week of a plan row: given whole, the row keeps them; else both
// from its own week start.
const char* const FILL_WEEKS =
    "year = CASE WHEN year IS NULL OR week IS NULL THEN kalvora_iso_week(week_start, 0) "
    "ELSE year END, "
    "week = CASE WHEN year IS NULL OR week IS NULL THEN kalvora_iso_week(week_start, 1) "
    "ELSE week END";

// kalvora_iso_week(text, part): part 0 the ISO year, 1 the ISO week of the
// week that contains the date, by the same rule as everywhere else (an
// unreadable date gives the current week). Plans come in runs of the same
// week start, so the last answer is kept.
struct IsoWeekCache {
    QByteArray text;
    IsoWeek week{};
    bool valid = false;
};

void iso_week_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* cache = static_cast<IsoWeekCache*>(sqlite3_user_data(ctx));
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray text = p ? QByteArray(p, sqlite3_value_bytes(argv[0])) : QByteArray();
    if (!cache->valid || cache->text != text) {
        cache->week = iso_from_week_start(QString::fromUtf8(text));
        cache->text = text;
        cache->valid = true;
    }
    sqlite3_result_int(ctx, sqlite3_value_int(argv[1]) == 0 ? cache->week.year : cache->week.week);
}

void register_iso_week_function(SqlConnection& con) {
    // Direct only: a crafted file can't call it from its own triggers or views.
    const int rc = sqlite3_create_function_v2(
        con.handle(), "kalvora_iso_week", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, new IsoWeekCache,
        iso_week_function, nullptr, nullptr, [](void* p) { delete static_cast<IsoWeekCache*>(p); });
    if (rc != SQLITE_OK) throw sqlite_error(rc, con.last_error(), con.path());
}

// While a file of an older layout is brought up to date, every plan page is
// read and written; the default cache of 2 MB would read many of them twice
// and spill the index sorts to temporary files. Pages are only taken as
// needed, and the opening gives the memory back when it is done.
const char* const MIGRATION_CACHE = "PRAGMA cache_size = -65536";

}  // namespace

void Database::migrate_lesson_plans_add_class_id() {
    add_column_if_missing(QStringLiteral("lesson_plans"), QStringLiteral("class_id"),
                          "ALTER TABLE lesson_plans ADD COLUMN class_id INTEGER");
    const qint64 default_class = get_default_class_id();

    // Without the index of unfilled plans this is the first opening by this
    // version: every plan is read once, and the indexes are built after the
    // rows have their final values rather than kept up to date row by row.
    const bool first_time = !index_exists(QStringLiteral("idx_lesson_plans_unfilled"));
    if (first_time) con_.exec_script(MIGRATION_CACHE);
    register_iso_week_function(con_);
    // A plan belongs to the class of its slot's cell; only a plan whose cell
    // gives none falls back to the default class. (A file of an older layout
    // has no class in its timetable yet.)
    const char* const cell_class =
        table_has_column(QStringLiteral("timetable"), QStringLiteral("class_id"))
            ? "(SELECT t.class_id FROM timetable t WHERE t.weekday = lesson_plans.weekday "
              "AND t.hour = lesson_plans.hour AND t.subject_id IS NOT NULL)"
            : "NULL";
    const QByteArray update =
        QByteArray("UPDATE lesson_plans") +
        (first_time ? "" : " INDEXED BY idx_lesson_plans_unfilled") + " SET " + FILL_WEEKS +
        ", class_id = CASE WHEN class_id IS NULL THEN COALESCE(" + cell_class +
        ", ?) ELSE class_id END WHERE " + UNFILLED_PLANS;
    con_.prepare(update.constData()).bind_all(default_class).exec();

    const QByteArray indexes =
        QByteArray(
            "CREATE INDEX IF NOT EXISTS idx_lesson_plans_year_week "
            "ON lesson_plans(year, week, weekday, hour);"
            "CREATE INDEX IF NOT EXISTS idx_lesson_plans_class_week "
            "ON lesson_plans(class_id, year, week, weekday, hour);"
            "CREATE INDEX IF NOT EXISTS idx_lesson_plans_unfilled ON lesson_plans(weekday, hour) "
            "WHERE ") +
        UNFILLED_PLANS;
    con_.exec_script(indexes.constData());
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
