#include "db.h"

#include "db_rows.h"
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <iterator>
#include <sqlite3.h>

namespace {

// Every table of the current layout, once. A table that an older file
// lacks is made here; the columns older files lack are added by the steps of
// open_steps().
const char* const TABLES = R"(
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
-- Timetables over time. The first timetable holds from the start and keeps
-- its lessons in `timetable` and `timetable_splits`, where a Kalvora that
-- knows only one timetable finds them; it has id 0 here, and a row only once
-- it has a name or A/B weeks. Every later one holds from its first week
-- until the next one starts.
CREATE TABLE IF NOT EXISTS timetables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL DEFAULT '',
    first_year INTEGER,
    first_week INTEGER,
    ab_weeks INTEGER NOT NULL DEFAULT 0,
    ab_anchor_year INTEGER,
    ab_anchor_week INTEGER,
    ab_skip_free_weeks INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_timetables_first_week ON timetables(first_year, first_week);
-- The lessons of every timetable but the first one's A week; variant 0 is
-- the A week (or the only one), 1 the B week.
CREATE TABLE IF NOT EXISTS timetable_cells (
    timetable_id INTEGER NOT NULL,
    variant INTEGER NOT NULL,
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    subject_id INTEGER,
    class_id INTEGER,
    subject2_id INTEGER,
    PRIMARY KEY (timetable_id, variant, weekday, hour)
);
-- Weeks whose A/B letter is the other one than the rhythm gives.
CREATE TABLE IF NOT EXISTS timetable_week_flips (
    year INTEGER NOT NULL,
    week INTEGER NOT NULL,
    PRIMARY KEY (year, week)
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
CREATE TABLE IF NOT EXISTS lesson_plan_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    plan_rowid INTEGER NOT NULL,
    stored_path TEXT NOT NULL,
    original_name TEXT NOT NULL,
    added_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_lesson_plan_attachments_plan ON lesson_plan_attachments(plan_rowid);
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
-- Which appointment each imported calendar event became, so that importing
-- the same calendar again updates instead of duplicating; imported_as keeps
-- the values it was imported with, so a later import sees whether the
-- teacher changed it since.
CREATE TABLE IF NOT EXISTS appointment_imports (
    uid TEXT PRIMARY KEY,
    appointment_id INTEGER NOT NULL,
    imported_at TEXT NOT NULL DEFAULT (datetime('now')),
    imported_as TEXT
);
-- What a scheduling of a sequence created, so that it can be taken back.
CREATE TABLE IF NOT EXISTS sequence_schedulings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sequence_id INTEGER NOT NULL,
    class_id INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_sequence_schedulings_sequence ON sequence_schedulings(sequence_id);
CREATE TABLE IF NOT EXISTS sequence_scheduled_plans (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    scheduling_id INTEGER NOT NULL,
    entry_id INTEGER,
    plan_rowid INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    material TEXT NOT NULL DEFAULT '',
    homework TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_sequence_scheduled_plans_scheduling
    ON sequence_scheduled_plans(scheduling_id);
CREATE TABLE IF NOT EXISTS sequence_scheduled_files (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    scheduled_plan_id INTEGER NOT NULL,
    attachment_id INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_sequence_scheduled_files_plan
    ON sequence_scheduled_files(scheduled_plan_id);
)";

int stored_format_version(SqlConnection& con) {
    auto st = con.prepare("PRAGMA user_version");
    return st.step() ? static_cast<int>(st.int64(0)) : 0;
}

void add_column_if_missing(SqlConnection& con, const char* table, const char* column,
                           const char* type) {
    if (con.table_has_column(QString::fromLatin1(table), QString::fromLatin1(column))) return;
    con.exec_script(QByteArray("ALTER TABLE ")
                        .append(table)
                        .append(" ADD COLUMN ")
                        .append(column)
                        .append(' ')
                        .append(type)
                        .constData());
}

// Files of the layouts before the numbered ones (user_version 0) lack some
// of these columns, each file others.
void add_columns_of_earliest_layouts(SqlConnection& con) {
    add_column_if_missing(con, "sequence_attachments", "original_name", "TEXT");
    add_column_if_missing(con, "sequence_attachments", "added_at", "TEXT");
    add_column_if_missing(con, "sequence_attachments", "filename", "TEXT");
    // The plans' rows are filled in afterwards, weeks and class in one pass.
    add_column_if_missing(con, "lesson_plans", "year", "INTEGER");
    add_column_if_missing(con, "lesson_plans", "week", "INTEGER");
    add_column_if_missing(con, "lesson_plans", "class_id", "INTEGER");
    add_column_if_missing(con, "timetable", "class_id", "INTEGER");
    add_column_if_missing(con, "timetable_weeks", "class_id", "INTEGER");
}

// Some files of the first number were written before the values of an
// imported appointment were kept.
void add_imported_values(SqlConnection& con) {
    add_column_if_missing(con, "appointment_imports", "imported_as", "TEXT");
}

// The steps from every older layout, in order: a file stamped with a number
// has taken every step up to it.
struct SchemaStep {
    int version;
    void (*run)(SqlConnection&);
};
const SchemaStep SCHEMA_STEPS[] = {
    {1, add_columns_of_earliest_layouts},
    {2, add_imported_values},
};
static_assert(std::size(SCHEMA_STEPS) == STORE_FORMAT_VERSION);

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

void Database::copy_to(const QString& target) {
    try {
        if (con_.in_transaction()) con_.exec_script("COMMIT");
    } catch (...) {
    }
    con_.backup_to(target);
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
    const int found = stored_format_version(con_);
    con_.exec_script(TABLES);
    for (const SchemaStep& step : SCHEMA_STEPS) {
        if (found < step.version) step.run(con_);
    }
    fill_unfilled_plans();
    init_search_index();
    if (found < STORE_FORMAT_VERSION) {
        con_.exec_script(QByteArray("PRAGMA user_version = ")
                             .append(QByteArray::number(STORE_FORMAT_VERSION))
                             .constData());
    }
    tx.commit();
}

bool Database::index_exists(const QString& name) {
    auto st = con_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    st.bind(1, name);
    return st.step();
}

namespace {

// The plans that the opening has to fill in: weeks missing (a file of an
// older layout, a foreign writer) or no class (a plan written where neither
// its cell nor the writer gave one). The partial index of these rows is
// empty as a rule, so the check at every opening reads that index instead of
// every plan. The update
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

void Database::fill_unfilled_plans() {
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
        con_.table_has_column(QStringLiteral("timetable"), QStringLiteral("class_id"))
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

qint64 Database::get_default_class_id() {
    {
        auto st = con_.prepare("SELECT id FROM classes ORDER BY id LIMIT 1");
        if (st.step()) return st.int64(0);
    }
    con_.prepare("INSERT INTO classes (name) VALUES (?)").bind_all(QStringLiteral("1a")).exec();
    return con_.last_insert_rowid();
}
