// Opening the store: the data folder, a new file's schema, and the additive
// migrations that bring files of earlier layouts up to date.

#include "core/store_plans.h"
#include "store_access.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks that opening a store file, whether new, already current or of an older layout, always
// ends in one schema: the same data tables, named indexes and columns, with old rows kept and
// plans given a year, week and class. The helpers read the file's catalogue, column layouts, full
// contents and SQLite's header change counter, so a test can compare a file before and after an
// opening. Old layouts are written through a raw connection that runs no migrations, and are then
// opened through Database. Each test uses its own numbered file in a temporary folder, except the
// first, which uses the default data folder under the home directory.
const QStringList ALL_TABLES = {
    "appointment_imports", "appointments", "classes", "lesson_plan_attachments", "lesson_plans",
    "school_free_days", "sequence_attachments", "sequence_entries", "sequence_scheduled_files",
    "sequence_scheduled_plans", "sequence_schedulings", "sequences", "settings", "subjects", "timetable",
    "timetable_cells", "timetable_splits", "timetable_week_flips", "timetable_weeks",
    "timetable_weeks_splits", "timetables",
};
// Both lists are in the byte order that names() returns, so they can be compared to its result
// directly. For example, "appointment_imports" sorts before "appointments" because '_' is lower
// than 's'.
const QStringList NAMED_INDEXES = {
    "idx_appointments_starts_at", "idx_lesson_plan_attachments_plan", "idx_lesson_plans_class_week",
    "idx_lesson_plans_unfilled", "idx_lesson_plans_year_week", "idx_sequence_attachments_entry", "idx_sequence_entries_seqpos",
    "idx_sequence_scheduled_files_plan", "idx_sequence_scheduled_plans_scheduling",
    "idx_sequence_schedulings_sequence", "idx_sequences_subject", "idx_timetables_first_week",
};

// Returns the catalogue names of one kind ("table" or "index"), sorted. SQLite's own internal
// entries are dropped, such as sqlite_sequence (which AUTOINCREMENT creates) and the automatic
// indexes behind UNIQUE and PRIMARY KEY.
QStringList names(SqlConnection& con, const char* type) {
    QStringList out;
    auto st = con.prepare(
        "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name");
    st.bind_all(type);
    while (st.step()) out << st.text(0);
    return out;
}

// The tables that hold data, without the search index and its own tables.
QStringList data_tables(SqlConnection& con) {
    QStringList out;
    for (const QString& t : names(con, "table")) {
        if (!t.startsWith("search_")) out << t;
    }
    return out;
}

// Lists each column in declaration order, with " NOT NULL" added where that flag is set. Defaults
// and types are not shown, so a comparison only sees names, order and nullability. An INTEGER
// PRIMARY KEY column appears bare, as "id".
QStringList columns(SqlConnection& con, const QString& table) {
    QStringList out;
    auto st = con.prepare("SELECT name, \"notnull\" FROM pragma_table_info(?) ORDER BY cid");
    st.bind_all(table);
    while (st.step()) out << st.text(0) + (st.int64(1) ? " NOT NULL" : "");
    return out;
}

// The whole file as text: every schema entry and every row of every table.
QStringList snapshot(const QString& path) {
    SqlConnection con(path);
    QStringList out;
    QStringList tables;
    {
        auto st = con.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
        while (st.step()) {
            out << st.text(0) + " " + st.text(1) + ": " + st.text(2);
            // The text after '|' becomes the ORDER BY term below. Ordinary tables sort by rowid.
            // WITHOUT ROWID tables have no rowid, so they sort by the first result column.
            if (st.text(0) == "table") tables << st.text(1) + (st.text(2).contains("WITHOUT ROWID") ? "|1" : "|rowid");
        }
    }
    for (const QString& entry : tables) {
        // Table names come from the file's own catalogue, quoted as identifiers.
        // Tables without rowid (the search index's own) go by their key.
        const QString t = entry.section('|', 0, 0);
        const QByteArray sql = "SELECT * FROM \"" + t.toUtf8() + "\" ORDER BY " + entry.section('|', 1).toUtf8();
        auto st = con.prepare(sql.constData());
        while (st.step()) {
            QStringList row;
            // NULL and the empty string print differently, so a column turning from one into the
            // other shows up as a changed snapshot.
            for (int c = 0; c < st.column_count(); ++c) row << (st.is_null(c) ? "NULL" : st.text(c));
            out << t + "| " + row.join(" | ");
        }
    }
    return out;
}

// SQLite counts every committed write transaction in the file's header.
quint32 change_counter(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray header = f.read(28);
    if (header.size() < 28) return 0;
    return qFromBigEndian<quint32>(header.constData() + 24);
}

// Every column of every plan, in rowid order.
QStringList plan_rows(SqlConnection& con) {
    QStringList out;
    auto st = con.prepare(
        "SELECT rowid, week_start, year, week, weekday, hour, title, notes, material, homework, "
        "updated_at, class_id FROM lesson_plans ORDER BY rowid");
    while (st.step()) {
        QStringList row;
        for (int c = 0; c < st.column_count(); ++c) row << (st.is_null(c) ? "NULL" : st.text(c));
        out << row.join(" | ");
    }
    return out;
}

// Uses a bare connection, not Database, so the script runs exactly as given and no migration or
// default class is added. The connection lives only for this call.
void write_file(const QString& path, const char* script) {
    SqlConnection con(path);
    con.exec_script(script);
}

// The oldest layout in the field: plans without year, week and class; no
// class at all; sequence attachments with a required original name and no
// file name; timetable tables without class; none of the newer tables.
const char* const OLDEST_LAYOUT = R"(
CREATE TABLE classes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
CREATE TABLE subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
    bg TEXT NOT NULL, border TEXT NOT NULL, text TEXT NOT NULL);
CREATE TABLE timetable (weekday INTEGER NOT NULL, hour INTEGER NOT NULL, subject_id INTEGER,
    PRIMARY KEY (weekday, hour));
CREATE TABLE timetable_weeks (year INTEGER NOT NULL, week INTEGER NOT NULL,
    weekday INTEGER NOT NULL, hour INTEGER NOT NULL, subject_id INTEGER,
    PRIMARY KEY (year, week, weekday, hour));
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE lesson_plans (
    week_start TEXT NOT NULL,
    weekday INTEGER NOT NULL,
    hour INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    notes TEXT NOT NULL DEFAULT '',
    material TEXT NOT NULL DEFAULT '',
    homework TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (week_start, weekday, hour));
CREATE TABLE sequences (id INTEGER PRIMARY KEY AUTOINCREMENT, subject_id INTEGER NOT NULL,
    title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '');
CREATE TABLE sequence_entries (id INTEGER PRIMARY KEY AUTOINCREMENT,
    sequence_id INTEGER NOT NULL, position INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',
    material TEXT NOT NULL DEFAULT '', homework TEXT NOT NULL DEFAULT '',
    UNIQUE (sequence_id, position));
CREATE TABLE sequence_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_id INTEGER NOT NULL,
    stored_path TEXT NOT NULL,
    original_name TEXT NOT NULL,
    added_at TEXT NOT NULL DEFAULT (datetime('now')));

INSERT INTO subjects (name, bg, border, text) VALUES ('Mathe', '#214a72', '#2f6aa3', '#e8f1fb');
INSERT INTO timetable VALUES (0, 1, 1), (4, 6, NULL);
INSERT INTO timetable_weeks VALUES (2024, 3, 0, 1, 1);
INSERT INTO settings VALUES ('hours_per_day', '{"0": 5, "1": 7}');
INSERT INTO lesson_plans (week_start, weekday, hour, title, updated_at) VALUES
    ('2024-12-30', 0, 1, 'Jahreswechsel', '2024-12-20 10:00:00'),
    ('2027-01-01', 1, 2, 'Freitag in KW 53', '2026-12-20 10:00:00'),
    ('kaputt', 2, 3, 'unlesbar', '2020-01-01 00:00:00'),
    ('2021-01-03', 3, 4, 'Sonntag', '2021-01-01 00:00:00');
INSERT INTO sequences (subject_id, title) VALUES (1, 'Brüche');
INSERT INTO sequence_entries (sequence_id, position, title) VALUES (1, 1, 'Einstieg'), (1, 4, 'Übung');
INSERT INTO sequence_attachments (entry_id, stored_path, original_name, added_at) VALUES
    (1, '/alt/Blatt.pdf', 'Blatt.pdf', '2020-05-05 05:05:05');
)";

}  // namespace

// QtTest runs the private slots in declaration order. The first one depends on the default data
// folder not existing yet, so it must stay first.
class TestMigrations : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts the files handed out so far. Each call to fresh_path bumps it first, giving
    // db1.sqlite3, db2.sqlite3, and so on, all in dir_.
    int files_ = 0;
    QString fresh_path() { return dir_.filePath(QString("db%1.sqlite3").arg(++files_)); }

private slots:
    // Opening the default store must create the folder, the three subfolders, the file, the full
    // schema and exactly one class, named 1a.
    void a_new_home_gets_folders_schema_and_the_class_1a() {
        const QString data = QDir::home().filePath("Library/Application Support/Mirelda/Kalvora");
        QVERIFY(!QDir(data).exists());
        auto db = Database::open_default();
        QCOMPARE(db->path(), data + "/kalvora.sqlite3");
        QVERIFY(QFile::exists(db->path()));
        for (const char* sub : {"backups", "exports", "attachments"}) {
            QVERIFY2(QDir(data).exists(sub), sub);
        }
        QCOMPARE(attachments_dir(), data + "/attachments");

        QCOMPARE(data_tables(raw_sql(*db)), ALL_TABLES);
        // Only indexes named with the idx_ prefix are compared, so indexes of other names, like
        // those of the search tables, can change without failing this check.
        QCOMPARE(names(raw_sql(*db), "index").filter(QRegularExpression("^idx_")), NAMED_INDEXES);
        const auto classes = TimetableStore(*db).list_classes();
        QCOMPARE(classes.size(), size_t(1));
        QCOMPARE(classes.front().name, QString("1a"));

        // In a new file, year, week and class_id are nullable. Older files' rows without them get
        // filled at opening, as the later tests show.
        QCOMPARE(
            columns(raw_sql(*db), "lesson_plans"),
            (QStringList{"week_start NOT NULL", "year", "week", "weekday NOT NULL", "hour NOT NULL",
                         "title NOT NULL", "notes NOT NULL", "material NOT NULL",
                         "homework NOT NULL", "updated_at NOT NULL", "class_id"}));
        // A new file puts filename before added_at, and neither original_name nor added_at is
        // required. This differs from a migrated file, where filename is appended last.
        QCOMPARE(columns(raw_sql(*db), "sequence_attachments"),
                 (QStringList{"id", "entry_id NOT NULL", "stored_path NOT NULL", "original_name",
                              "filename", "added_at"}));
        QCOMPARE(columns(raw_sql(*db), "timetable"),
                 (QStringList{"weekday NOT NULL", "hour NOT NULL", "subject_id", "class_id"}));
    }

    void opening_again_changes_nothing() {
        const QString path = fresh_path();
        {
            Database db(path);
            TimetableStore(db).add_subject("Mathe", "#1", "#2", "#3");
            // The plan gets no class here. The second opening below fills it in, so the snapshot
            // must be taken only after that opening.
            PlanStore(db).write_plan({2026, 51, 0, 1}, {.title = "x"});
        }
        // The plan written without a class got it at the second opening;
        // from then on every opening leaves the file as it is.
        { Database db(path); }
        const QStringList before = snapshot(path);
        { Database db(path); }
        // Closing and reopening the same Database object must change nothing either, and must not
        // add a second default class.
        Database db(path);
        db.close();
        db.reopen();
        QCOMPARE(snapshot(path), before);
        QCOMPARE(TimetableStore(db).list_classes().size(), size_t(1));
    }

    void the_oldest_layout_is_brought_up_to_date() {
        const QString path = fresh_path();
        write_file(path, OLDEST_LAYOUT);
        Database db(path);

        QCOMPARE(data_tables(raw_sql(db)), ALL_TABLES);
        QCOMPARE(names(raw_sql(db), "index").filter(QRegularExpression("^idx_")), NAMED_INDEXES);
        const auto classes = TimetableStore(db).list_classes();
        QCOMPARE(classes.size(), size_t(1));
        QCOMPARE(classes.front().name, QString("1a"));
        // Every migrated plan must point to this one class. No old plan had a class column to
        // keep.
        const qint64 c1a = classes.front().id;

        // Every plan survives, with the weeks of its own date and the class 1a.
        const IsoWeek now = current_iso_week();
        struct Expect { const char* week_start; int weekday, hour; const char* title; int year, week; };
        // Year and week are the ISO week of week_start, not its calendar year. The Monday at the
        // very end of a year lands in week 1 of the next year. The Friday and the Sunday at the
        // start of a year land in week 53 of the year before.
        const Expect plans[] = {
            {"2024-12-30", 0, 1, "Jahreswechsel", 2025, 1},
            {"2027-01-01", 1, 2, "Freitag in KW 53", 2026, 53},
            {"kaputt", 2, 3, "unlesbar", now.year, now.week},
            {"2021-01-03", 3, 4, "Sonntag", 2020, 53},
        };
        auto st = raw_sql(db).prepare(
            "SELECT week_start, weekday, hour, title, year, week, class_id, updated_at FROM "
            "lesson_plans "
            "ORDER BY rowid");
        for (const Expect& e : plans) {
            QVERIFY(st.step());
            QCOMPARE(st.text(0), QString(e.week_start));
            QCOMPARE(st.int64(1), qint64(e.weekday));
            QCOMPARE(st.int64(2), qint64(e.hour));
            QCOMPARE(st.text(3), QString(e.title));
            QCOMPARE(st.int64(4), qint64(e.year));
            QCOMPARE(st.int64(5), qint64(e.week));
            QCOMPARE(st.int64(6), c1a);
            // Only a loose check that a timestamp is still present. The four old values all start
            // with "20".
            QVERIFY(st.text(7).startsWith("20"));  // untouched
        }
        QVERIFY(!st.step());

        // The other tables keep their rows and gain their new columns.
        QCOMPARE(TimetableStore(db).get_timetable_cell(0, 1), std::optional<qint64>(1));
        QVERIFY(!TimetableStore(db).get_timetable_cell_full(0, 1).class_id);
        QVERIFY(TimetableStore(db).is_subject_used(1));
        // The setting stored as a JSON text with string keys is read back as a map from weekday to
        // hours.
        QCOMPARE(TimetableStore(db).get_hours_per_day(), (std::map<int, int>{{0, 5}, {1, 7}}));
        QCOMPARE(columns(raw_sql(db), "timetable_weeks").last(), QString("class_id"));
        QCOMPARE(SequenceStore(db).list_sequence_entries(1).size(), size_t(2));

        // The earlier sequence attachments layout: filename added at the
        // end, the rest as it was, and the store reads and writes it.
        QCOMPARE(columns(raw_sql(db), "sequence_attachments"),
                 (QStringList{"id", "entry_id NOT NULL", "stored_path NOT NULL",
                              "original_name NOT NULL", "added_at NOT NULL", "filename"}));
        auto old = SequenceStore(db).list_sequence_attachments(1);
        QCOMPARE(old.size(), size_t(1));
        QCOMPARE(old[0].original_name, std::optional<QString>("Blatt.pdf"));
        QCOMPARE(old[0].added_at, std::optional<QString>("2020-05-05 05:05:05"));
        // Adding to the old layout works even though added_at is required: the old table's
        // datetime('now') default supplies it.
        SequenceStore(db).add_sequence_attachment(1, "/neu/Blatt_2.pdf", "Blatt.pdf");
        const auto both = SequenceStore(db).list_sequence_attachments(1);
        QCOMPARE(both.size(), size_t(2));
        QCOMPARE(both[1].stored_path, QString("/neu/Blatt_2.pdf"));
        QVERIFY(both[1].added_at.has_value());  // the old layout's default fills it

        // A second opening changes nothing.
        db.close();
        const QStringList before = snapshot(path);
        { Database again(path); }
        QCOMPARE(snapshot(path), before);
    }

    void a_later_layout_keeps_its_classes_and_weeks() {
        // Weeks present but no class column yet; classes exist with gaps in
        // their ids, the lowest not first by name.
        const QString path = fresh_path();
        // The classes have ids 5 ('7b') and 3 ('Zz'). Id 3 is the lowest but not first by name, so
        // every plan getting 3 shows the choice follows the id. Because classes already exist, no
        // 1a is added and the count stays 2.
        write_file(path, R"(
            CREATE TABLE classes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
            INSERT INTO classes (id, name) VALUES (5, '7b'), (3, 'Zz');
            CREATE TABLE lesson_plans (week_start TEXT NOT NULL, year INTEGER, week INTEGER,
                weekday INTEGER NOT NULL, hour INTEGER NOT NULL,
                title TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',
                material TEXT NOT NULL DEFAULT '', homework TEXT NOT NULL DEFAULT '',
                updated_at TEXT NOT NULL DEFAULT (datetime('now')),
                PRIMARY KEY (week_start, weekday, hour));
            INSERT INTO lesson_plans (week_start, year, week, weekday, hour) VALUES
                ('2026-12-14', 2026, 51, 0, 1),
                ('2026-12-14', 1999, 7, 0, 2),
                ('2026-12-14', NULL, 51, 0, 3);
        )");
        Database db(path);
        QCOMPARE(TimetableStore(db).list_classes().size(), size_t(2));
        auto st =
            raw_sql(db).prepare("SELECT year, week, class_id FROM lesson_plans ORDER BY hour");
        // The second row's 1999 and week 7 don't match its date, yet they stay because both are
        // set. The third row lacks a year, so both values come from its date: a Monday in week 51
        // of 2026.
        const int expect[][3] = {{2026, 51, 3}, {1999, 7, 3}, {2026, 51, 3}};
        for (const auto& e : expect) {
            QVERIFY(st.step());
            QCOMPARE(st.int64(0), qint64(e[0]));  // a row with both weeks set is left alone
            QCOMPARE(st.int64(1), qint64(e[1]));
            QCOMPARE(st.int64(2), qint64(e[2]));
        }
    }

    // Rows without weeks or class in a file that is already up to date (an
    // older version or another program wrote them) are filled at the next
    // opening exactly as the first opening of an old file fills them, and
    // nothing else of any plan changes.
    void unfilled_plans_are_filled_alike_in_old_and_current_files() {
        // The current ISO week, formatted the way plan_rows joins the year and week columns, for
        // the row whose date can't be read.
        const QString now = [] {
            const IsoWeek w = current_iso_week();
            return QString("%1 | %2").arg(w.year).arg(w.week);
        }();
        // The classes are 4 and 2. The timetable cell at weekday 0, hour 1 belongs to class 4, the
        // one at hour 3 has no class, and there is no cell for weekday 1. The rowids are out of
        // order so the result is checked in rowid order rather than insertion order.
        const QString fill = R"(
            INSERT INTO classes (id, name) VALUES (4, '7b'), (2, 'Zz');
            INSERT INTO subjects (id, name, bg, border, text) VALUES (1, 'Mathe', '#1', '#2', '#3');
            INSERT INTO timetable (weekday, hour, subject_id, class_id) VALUES
                (0, 1, 1, 4), (0, 2, NULL, 4), (0, 3, 1, NULL);
            INSERT INTO lesson_plans (rowid, week_start, year, week, weekday, hour, title, notes,
                                      material, homework, updated_at, class_id) VALUES
                (7, '2024-12-30', NULL, NULL, 0, 1, 'a', 'n', 'm', 'h', '2020-01-01 00:00:00', NULL),
                (3, '2027-01-01', 2026, NULL, 0, 2, 'b', '', '', '', '2020-01-02 00:00:00', 2),
                (9, '2021-01-03', NULL, 20, 0, 3, 'c', '', '', '', '2020-01-03 00:00:00', 4),
                (12, 'kaputt', NULL, NULL, 1, 1, 'd', '', '', '', '2020-01-04 00:00:00', NULL),
                (15, ' 2026-12-14 ', 1999, 7, 0, 1, 'e', '', '', '', '2020-01-05 00:00:00', NULL),
                (20, '2026-12-14', 2026, 51, 0, 2, 'f', '', '', '', '2020-01-06 00:00:00', 4);
        )";
        // Rows 7 and 15 sit at the cell of class 4 and get 4. Row 12 has no cell and gets 2, the
        // lowest id. Rows 3 and 9 keep their class. Row 3 lacks only its week and row 9 only its
        // year, yet both get year and week from their dates, so row 9's given 20 becomes 53. Row
        // 15's date has spaces but both values are set, so it is left as it is. Titles, texts and
        // timestamps stay unchanged.
        const QStringList expected = {
            "3 | 2027-01-01 | 2026 | 53 | 0 | 2 | b |  |  |  | 2020-01-02 00:00:00 | 2",
            "7 | 2024-12-30 | 2025 | 1 | 0 | 1 | a | n | m | h | 2020-01-01 00:00:00 | 4",
            "9 | 2021-01-03 | 2020 | 53 | 0 | 3 | c |  |  |  | 2020-01-03 00:00:00 | 4",
            "12 | kaputt | " + now + " | 1 | 1 | d |  |  |  | 2020-01-04 00:00:00 | 2",
            "15 |  2026-12-14  | 1999 | 7 | 0 | 1 | e |  |  |  | 2020-01-05 00:00:00 | 4",
            "20 | 2026-12-14 | 2026 | 51 | 0 | 2 | f |  |  |  | 2020-01-06 00:00:00 | 4",
        };
        // An up-to-date file: the rows go in after its first opening.
        const QString current = fresh_path();
        { Database db(current); }
        // Removes the 1a class that the first opening added, so both files start with exactly the
        // classes 4 and 2.
        write_file(current, ("DELETE FROM classes;" + fill).toUtf8().constData());
        // The same rows in a file of the layout before the class column.
        const QString old = fresh_path();
        // This file has only four tables and class_id added by ALTER. Opening it runs the
        // migrations before the rows are filled, while the current file needs only the filling.
        write_file(old, (R"(
            CREATE TABLE classes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE);
            CREATE TABLE subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
                bg TEXT NOT NULL, border TEXT NOT NULL, text TEXT NOT NULL);
            CREATE TABLE timetable (weekday INTEGER NOT NULL, hour INTEGER NOT NULL,
                subject_id INTEGER, class_id INTEGER, PRIMARY KEY (weekday, hour));
            CREATE TABLE lesson_plans (week_start TEXT NOT NULL, year INTEGER, week INTEGER,
                weekday INTEGER NOT NULL, hour INTEGER NOT NULL,
                title TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',
                material TEXT NOT NULL DEFAULT '', homework TEXT NOT NULL DEFAULT '',
                updated_at TEXT NOT NULL DEFAULT (datetime('now')),
                PRIMARY KEY (week_start, weekday, hour));
            ALTER TABLE lesson_plans ADD COLUMN class_id INTEGER;
        )" + fill).toUtf8().constData());

        for (const QString& path : {current, old}) {
            Database db(path);
            QCOMPARE(plan_rows(raw_sql(db)), expected);
            // Filled for good: the next opening writes nothing.
            db.close();
            // Read after close so the header holds the last commit. An equal count after another
            // opening proves that opening committed no write.
            const quint32 commits = change_counter(path);
            { Database again(path); }
            QCOMPARE(change_counter(path), commits);
        }
    }

    void a_new_file_is_written_in_one_transaction() {
        const QString path = fresh_path();
        { Database db(path); }
        // A new SQLite file starts with the counter at 0, so 1 means the schema, the indexes and
        // the default class went in with a single commit.
        QCOMPARE(change_counter(path), quint32(1));
    }

    void a_very_old_sequence_attachments_table_gains_its_columns() {
        const QString path = fresh_path();
        // Only three columns and no original_name, added_at or filename.
        write_file(path, R"(
            CREATE TABLE sequence_attachments (id INTEGER PRIMARY KEY AUTOINCREMENT,
                entry_id INTEGER NOT NULL, stored_path TEXT NOT NULL);
            INSERT INTO sequence_attachments (entry_id, stored_path) VALUES (4, 'alt.pdf');
        )");
        Database db(path);
        // The added original_name and added_at columns carry no NOT NULL, so the old row can keep
        // them empty.
        QCOMPARE(columns(raw_sql(db), "sequence_attachments"),
                 (QStringList{"id", "entry_id NOT NULL", "stored_path NOT NULL", "original_name",
                              "added_at", "filename"}));
        const auto list = SequenceStore(db).list_sequence_attachments(4);
        QCOMPARE(list.size(), size_t(1));
        QVERIFY(!list[0].original_name && !list[0].added_at);
        SequenceStore(db).add_sequence_attachment(4, "sub/neu.pdf", "neu.pdf");
        const auto both = SequenceStore(db).list_sequence_attachments(4);
        QCOMPARE(both.size(), size_t(2));
        QCOMPARE(both[1].stored_path, QString("sub/neu.pdf"));
        QVERIFY(!both[1].added_at);  // the added column has no default
        // The new row gets id 2 from AUTOINCREMENT after the old row's 1. Its file name argument
        // is stored in the filename column.
        auto fn = raw_sql(db).prepare("SELECT filename FROM sequence_attachments WHERE id = 2");
        QVERIFY(fn.step());
        QCOMPARE(fn.text(0), QString("neu.pdf"));
    }

    void reopen_migrates_a_restored_file() {
        const QString path = fresh_path();
        Database db(path);
        TimetableStore(db).add_class("5a");
        db.close();
        // The file is replaced while the Database is closed, so reopen meets a file of the oldest
        // layout. The class 5a goes with the old file.
        QVERIFY(QFile::remove(path));
        write_file(path, OLDEST_LAYOUT);  // what a restore puts in its place
        db.reopen();
        QCOMPARE(TimetableStore(db).list_classes().size(), size_t(1));
        QCOMPARE(TimetableStore(db).list_classes().front().name, QString("1a"));
        // The migrated plan is found by the ISO year and week filled in at reopen, not by its
        // week_start text.
        QCOMPARE(PlanStore(db).get_plan({2025, 1, 0, 1})->texts.title, QString("Jahreswechsel"));
        QCOMPARE(data_tables(raw_sql(db)), ALL_TABLES);
    }

    void the_default_class_returns_after_all_are_deleted() {
        const QString path = fresh_path();
        Database db(path);
        const qint64 first = TimetableStore(db).list_classes().front().id;
        TimetableStore(db).delete_class(first);
        // Deleting the last class leaves none while the file stays open. The default class comes
        // back only at the next opening.
        QVERIFY(TimetableStore(db).list_classes().empty());
        db.close();
        db.reopen();
        const auto classes = TimetableStore(db).list_classes();
        QCOMPARE(classes.size(), size_t(1));
        QCOMPARE(classes.front().name, QString("1a"));
        QVERIFY(classes.front().id > first);  // AUTOINCREMENT: ids are never reused
    }

    void a_file_that_is_no_database_is_refused() {
        const QString path = fresh_path();
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 4096 bytes that don't start with a SQLite header.
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database db(path));
        // A file in a folder that doesn't exist is refused too, rather than the folder being
        // created.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Database db(dir_.filePath("fehlt/kein.sqlite3")));
    }

    void close_is_quiet_and_final() {
        Database db(fresh_path());
        db.close();
        // A second close raises nothing. Store calls after it fail with DatabaseError until
        // reopen.
        db.close();
        QVERIFY(!raw_sql(db).is_open());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, TimetableStore(db).list_classes());
        db.reopen();
        // Reopening the same file adds no second class, since 1a still exists.
        QCOMPARE(TimetableStore(db).list_classes().size(), size_t(1));
    }
};

KALVORA_TEST_MAIN(TestMigrations)
#include "test_migrations.moc"
