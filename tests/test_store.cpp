// The store's operations on classes, subjects, the timetable, plans,
// sequences, attachments and appointments, each on a fresh database file.

#include "core/store_appointments.h"
#include "store_access.h"
#include "core/store_plans.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "test_support.h"

#include <QApplication>
#include <sqlite3.h>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// A value read straight from the file, bypassing the store.
QString scalar(Database& db, const char* sql, qint64 arg = 0) {
    // Prepares through the store's own connection and binds arg to parameter 1 only when the SQL
    // has a placeholder, so queries without a "?" ignore it. The markers "<no row>" and "<null>"
    // let a test tell a missing row from a NULL and from an empty string.
    auto st = raw_sql(db).prepare(sql);
    if (sqlite3_bind_parameter_count(st.handle()) > 0) st.bind(1, arg);
    if (!st.step()) return QStringLiteral("<no row>");
    return st.is_null(0) ? QStringLiteral("<null>") : st.text(0);
}

// The table name is appended straight into the SQL text, so only literal names from the tests
// belong here. COUNT(*) returns a row even for an empty table, so the step is not checked.
int count(Database& db, const char* table) {
    auto st = raw_sql(db).prepare(QByteArray("SELECT COUNT(*) FROM ").append(table).constData());
    st.step();
    return static_cast<int>(st.int64(0));
}

// Positions in the order list_sequence_entries returns them. Comparing with a sorted vector such
// as {2, 5} therefore checks that order as well.
std::vector<qint64> positions(Database& db, qint64 sequence_id) {
    std::vector<qint64> out;
    for (const auto& e : SequenceStore(db).list_sequence_entries(sequence_id))
        out.push_back(e.position);
    return out;
}

}  // namespace

class TestStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Recreated in init() and destroyed in cleanup(), so each test function gets its own file.
    std::unique_ptr<Database> db_;

    // Valid only between init() and cleanup().
    Database& db() { return *db_; }

private slots:
    // A new temporary folder and file for every test, so no test sees another's rows. The tests
    // expect the freshly opened file to hold one class already, "1a".
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<Database>(dir_->filePath("store.sqlite3"));
    }
    // The database is closed before its folder is removed, so the file is released before the
    // directory goes.
    void cleanup() {
        db_.reset();
        dir_.reset();
    }

    // ------------------------------------------------------------ classes

    void add_class_trims_and_folds_case() {
        // Blanks around the name are trimmed, and names that differ only in case or in blanks
        // return the existing id instead of a new row or an error.
        const qint64 id = TimetableStore(db()).add_class("  7b\t");
        QCOMPARE(TimetableStore(db()).get_class(id)->name, QString("7b"));
        QCOMPARE(TimetableStore(db()).add_class("7B"), id);
        QCOMPARE(TimetableStore(db()).add_class(" 7b "), id);
        QCOMPARE(count(db(), "classes"), 2);  // "1a" from the opening, and 7b
    }

    void add_class_refuses_an_empty_name_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("null") << QString();
        QTest::newRow("blanks only") << "   \t ";
    }
    // Each blank name is refused with an InputError carrying the given text. The class count stays
    // at 1, the opening's class.
    void add_class_refuses_an_empty_name() {
        QFETCH(QString, name);
        try {
            TimetableStore(db()).add_class(name);
            QFAIL("no error");
        } catch (const InputError& e) {
            QCOMPARE(error_text(e), QString("Klassenname fehlt"));
        }
        QCOMPARE(count(db(), "classes"), 1);
    }

    void classes_sort_by_folded_text() {
        // The opening's class is removed first, so only the four names added here are sorted.
        TimetableStore(db()).delete_class(
            TimetableStore(db()).list_classes().front().id);  // the opening's "1a"
        for (const char* n : {"Zb", "ab", "5a", "10a"}) TimetableStore(db()).add_class(n);
        QStringList names;
        for (const auto& c : TimetableStore(db()).list_classes()) names << c.name;
        // Text order, not numeric order: "10a" comes before "5a". Case is folded, so "ab" comes
        // before "Zb", although a plain comparison would put the capital Z first.
        QCOMPARE(names, (QStringList{"10a", "5a", "ab", "Zb"}));
    }

    void deleting_a_class_leaves_cells_and_plans() {
        const qint64 c = TimetableStore(db()).add_class("5a");
        const qint64 s = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        TimetableStore(db()).set_timetable_cell(0, 1, s, c);
        TimetableStore(db()).delete_class(c);
        // The cell keeps the id of the deleted class: deleting a class does not touch timetable
        // rows.
        TimetableStore(db()).delete_class(987654);  // unknown id: nothing happens
        QVERIFY(!TimetableStore(db()).get_class(c));
        QCOMPARE(TimetableStore(db()).get_timetable_cell_full(0, 1).class_id,
                 std::optional<qint64>(c));
    }

    // ------------------------------------------------------------ subjects

    void subjects_are_stored_as_passed() {
        const qint64 id =
            TimetableStore(db()).add_subject(" Deutsch ", "#214a72", "#2f6aa3", "#e8f1fb");
        const auto s = TimetableStore(db()).get_subject(id);
        QVERIFY(s);
        // Unlike class names, subject names keep their blanks.
        QCOMPARE(s->name, QString(" Deutsch "));
        TimetableStore(db()).update_subject_colors(id, "#000000", "#111111", "#222222");
        QCOMPARE(TimetableStore(db()).get_subject(id)->border, QString("#111111"));
        // An exact duplicate name is refused by the database as a DatabaseError, not as an
        // InputError; a later test shows its text.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 TimetableStore(db()).add_subject(" Deutsch ", "#1", "#2", "#3"));
        QVERIFY(!TimetableStore(db()).get_subject(id + 100));
    }

    // Each row names one place where a subject can be referenced. Only timetable places, current,
    // week-specific or later, count as use.
    void subject_in_use_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("used");
        QTest::newRow("main subject of a cell") << "timetable" << true;
        QTest::newRow("second subject of a split only") << "split" << true;
        QTest::newRow("week-specific cell") << "weeks" << true;
        QTest::newRow("week-specific split") << "weeks_splits" << true;
        QTest::newRow("later timetable") << "later" << true;
        QTest::newRow("later timetable's split") << "later_split" << true;
        QTest::newRow("only in a sequence and a plan") << "sequence_and_plan" << false;
        QTest::newRow("cleared cell") << "cleared" << false;
    }
    void subject_in_use() {
        QFETCH(QString, where);
        QFETCH(bool, used);
        // "other" serves as the main subject wherever s must appear only as a split. The exec
        // lambda binds s to the single placeholder of a raw INSERT.
        const qint64 other = TimetableStore(db()).add_subject("Kunst", "#1", "#2", "#3");
        const qint64 s = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        auto exec = [&](const char* sql) { raw_sql(db()).prepare(sql).bind_all(s).exec(); };
        if (where == "timetable") TimetableStore(db()).set_timetable_cell(1, 2, s);
        if (where == "split") {
            TimetableStore(db()).set_timetable_cell(1, 2, other);
            TimetableStore(db()).set_timetable_split(1, 2, s);
        }
        if (where == "weeks") exec("INSERT INTO timetable_weeks VALUES (2026, 51, 0, 1, ?, NULL)");
        if (where == "weeks_splits") exec("INSERT INTO timetable_weeks_splits VALUES (2026, 51, 0, 1, ?)");
        if (where.startsWith("later")) {
            TimetableStore t(db());
            // A second timetable from {2027, 6} on. "later" puts s in the first field of the cell;
            // "later_split" puts other there and s in the last field.
            const qint64 id = t.add_timetable({2027, 6}, "", false);
            t.set_grid_cell({id, 0}, 1, 2,
                            where == "later" ? CellRecord{s, std::nullopt, std::nullopt}
                                             : CellRecord{other, std::nullopt, s});
        }
        // A sequence and a plan for the subject alone do not make it "used".
        if (where == "sequence_and_plan") {
            SequenceStore(db()).create_sequence(s, "Brüche");
            PlanStore(db()).write_plan({2026, 51, 0, 1}, {.title = "Brüche"});
        }
        if (where == "cleared") {
            TimetableStore(db()).set_timetable_cell(1, 2, s);
            TimetableStore(db()).set_timetable_cell(1, 2, std::nullopt);
        }
        // A used subject cannot be deleted: an InputError is thrown and the row stays. An unused
        // one is removed. The other subject survives in every case.
        QCOMPARE(TimetableStore(db()).is_subject_used(s), used);
        if (used) {
            try {
                TimetableStore(db()).delete_subject(s);
                QFAIL("no error");
            } catch (const InputError& e) {
                QCOMPARE(error_text(e), QString("Fach wird im Stundenplan verwendet"));
            }
            QVERIFY(TimetableStore(db()).get_subject(s));
        } else {
            TimetableStore(db()).delete_subject(s);
            QVERIFY(!TimetableStore(db()).get_subject(s));
        }
        QVERIFY(TimetableStore(db()).get_subject(other));
    }

    void subject_in_use_without_week_tables() {
        // An older file may lack the week-specific tables: that finds nothing.
        const qint64 s = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        // With both week tables dropped, the check must neither throw nor find anything.
        raw_sql(db()).exec_script("DROP TABLE timetable_weeks; DROP TABLE timetable_weeks_splits;");
        QVERIFY(!TimetableStore(db()).is_subject_used(s));
        // A split on a cell with no main subject still counts as use.
        TimetableStore(db()).set_timetable_cell(0, 1, std::nullopt);
        TimetableStore(db()).set_timetable_split(0, 1, s);
        QVERIFY(TimetableStore(db()).is_subject_used(s));
    }

    // ------------------------------------------------------------ hours per weekday

    void hours_default_to_six_and_store_exact_json() {
        // With no stored row, days 0 to 4 default to 6 hours each.
        QCOMPARE(TimetableStore(db()).get_hours_per_day(),
                 (std::map<int, int>{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}}));
        TimetableStore(db()).set_hours_for_day(4, 8);
        // The exact JSON text is compared, including the ", " and ": " spacing and the key order.
        QCOMPARE(scalar(db(), "SELECT value FROM settings WHERE key = 'hours_per_day'"),
                 QString(R"({"0": 6, "1": 6, "2": 6, "3": 6, "4": 8})"));
        // Zero is stored as a value, not treated as removing the day.
        TimetableStore(db()).set_hours_for_day(4, 0);
        QCOMPARE(TimetableStore(db()).get_hours_per_day().at(4), 0);
        QCOMPARE(count(db(), "settings"), 1);
    }

    void hours_keep_what_is_stored() {
        // A stored map with only day 0 is returned as it is, not merged with the defaults.
        raw_sql(db()).exec_script(R"(INSERT INTO settings VALUES ('hours_per_day', '{"0": 5}'))");
        QCOMPARE(TimetableStore(db()).get_hours_per_day(), (std::map<int, int>{{0, 5}}));
        TimetableStore(db()).set_hours_for_day(1, 7);
        QCOMPARE(scalar(db(), "SELECT value FROM settings WHERE key = 'hours_per_day'"),
                 QString(R"({"0": 5, "1": 7})"));
        // Members are written in numeric, not text, order.
        TimetableStore(db()).set_hours_for_day(10, 2);
        QCOMPARE(scalar(db(), "SELECT value FROM settings WHERE key = 'hours_per_day'"),
                 QString(R"({"0": 5, "1": 7, "10": 2})"));
        // Whole numbers out of any sensible range are read as stored; the
        // pages bound what they draw.
        TimetableStore(db()).set_hours_for_day(3, 100000);
        QCOMPARE(TimetableStore(db()).get_hours_per_day().at(3), 100000);
    }

    // A text that can't be read gives the pages the defaults instead of an
    // error, and the next write starts from them: one change repairs it.
    void unreadable_hours_give_the_defaults_data() {
        // Each row is a text that cannot be read as a map from day number to a whole number of
        // hours.
        QTest::addColumn<QString>("stored");
        QTest::newRow("trailing comma") << R"({"0": 6, "1": 6,})";
        QTest::newRow("an array") << "[6,6,6,6,6]";
        QTest::newRow("a fraction") << R"({"0": 6.5})";
        QTest::newRow("not JSON") << "kaputt";
        QTest::newRow("a text value") << R"({"0": "6"})";
        QTest::newRow("a name that is no number") << R"({"Montag": 6})";
        QTest::newRow("out of range") << R"({"0": 1e30})";
    }
    void unreadable_hours_give_the_defaults() {
        QFETCH(QString, stored);
        const std::map<int, int> defaults{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}};
        raw_sql(db())
            .prepare("INSERT INTO settings VALUES ('hours_per_day', ?)")
            .bind_all(stored)
            .exec();
        // The stored text is read through a bound parameter, and any of these texts gives the five
        // defaults.
        QCOMPARE(TimetableStore(db()).get_hours_per_day(), defaults);
        QCOMPARE(scalar(db(), "SELECT value FROM settings"), stored);  // reading repairs nothing
        // The write starts from the defaults, so changing day 2 to 8 stores all five days, with
        // the broken text replaced.
        TimetableStore(db()).set_hours_for_day(2, 8);
        QCOMPARE(scalar(db(), "SELECT value FROM settings"),
                 QString(R"({"0": 6, "1": 6, "2": 8, "3": 6, "4": 6})"));
    }

    // ------------------------------------------------------------ timetable

    void timetable_cells_and_splits() {
        const qint64 de = TimetableStore(db()).add_subject("Deutsch", "#1", "#2", "#3");
        const qint64 ma = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        const qint64 c = TimetableStore(db()).add_class("5a");

        // Subject, class and split are set separately; get_timetable_cell_full returns all three
        // at once.
        TimetableStore(db()).set_timetable_cell(2, 3, de, c);
        TimetableStore(db()).set_timetable_split(2, 3, ma);
        auto cell = TimetableStore(db()).get_timetable_cell_full(2, 3);
        QCOMPARE(cell.subject_id, std::optional<qint64>(de));
        QCOMPARE(cell.class_id, std::optional<qint64>(c));
        QCOMPARE(cell.subject2_id, std::optional<qint64>(ma));

        // Another subject without clearing first: the split stays, the class goes.
        TimetableStore(db()).set_timetable_cell(2, 3, ma);
        cell = TimetableStore(db()).get_timetable_cell_full(2, 3);
        QCOMPARE(cell.subject_id, std::optional<qint64>(ma));
        QVERIFY(!cell.class_id);
        QCOMPARE(cell.subject2_id, std::optional<qint64>(ma));

        // Clearing removes the second subject but keeps the row.
        TimetableStore(db()).set_timetable_cell(2, 3, std::nullopt);
        QVERIFY(!TimetableStore(db()).get_timetable_cell(2, 3));
        QVERIFY(!TimetableStore(db()).get_timetable_split(2, 3));
        // The row stays even though its subject and split are gone.
        QCOMPARE(count(db(), "timetable"), 1);

        // A split may be removed on its own, and removing a missing one is harmless.
        TimetableStore(db()).set_timetable_split(2, 3, de);
        TimetableStore(db()).set_timetable_split(2, 3, std::nullopt);
        // Removing the split a second time, when none is left, must not throw.
        TimetableStore(db()).set_timetable_split(2, 3, std::nullopt);
        QVERIFY(!TimetableStore(db()).get_timetable_split(2, 3));
    }

    void a_failed_clear_keeps_the_split() {
        const qint64 de = TimetableStore(db()).add_subject("Deutsch", "#1", "#2", "#3");
        const qint64 ma = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        TimetableStore(db()).set_timetable_cell(1, 1, de);
        TimetableStore(db()).set_timetable_split(1, 1, ma);
        // The trigger makes every UPDATE of the timetable table fail. The clear below then throws
        // a DatabaseError.
        raw_sql(db()).exec_script(
            "CREATE TRIGGER t BEFORE UPDATE ON timetable BEGIN SELECT RAISE(ABORT, 'gesperrt'); "
            "END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 TimetableStore(db()).set_timetable_cell(1, 1, std::nullopt));
        // Both the main subject and the split are unchanged, so the failed clear undoes all its
        // changes together rather than leaving the split removed.
        QCOMPARE(TimetableStore(db()).get_timetable_cell(1, 1), std::optional<qint64>(de));
        QCOMPARE(TimetableStore(db()).get_timetable_split(1, 1), std::optional<qint64>(ma));
    }

    void a_cell_without_a_row_ignores_its_split() {
        const qint64 ma = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        // A split is set on a cell that has no timetable row.
        TimetableStore(db()).set_timetable_split(4, 6, ma);
        const auto cell = TimetableStore(db()).get_timetable_cell_full(4, 6);
        // The full cell reports nothing, while the split itself can still be read, so splits are
        // stored apart from the cell row.
        QVERIFY(!cell.subject_id && !cell.class_id && !cell.subject2_id);
        QCOMPARE(TimetableStore(db()).get_timetable_split(4, 6), std::optional<qint64>(ma));
    }

    // ------------------------------------------------------------ school-free days

    void school_free_days() {
        // An unmarked day gives (false, "").
        QCOMPARE(TimetableStore(db()).is_school_free("2026-12-23"),
                 std::make_pair(false, QString()));
        // The reason is trimmed, and marking the same day again replaces the reason.
        TimetableStore(db()).set_school_free("2026-12-23", true, "  Ferien ");
        QCOMPARE(TimetableStore(db()).is_school_free("2026-12-23"),
                 std::make_pair(true, QString("Ferien")));
        TimetableStore(db()).set_school_free("2026-12-23", true, "Weihnachten");
        QCOMPARE(TimetableStore(db()).is_school_free("2026-12-23").second, QString("Weihnachten"));
        TimetableStore(db()).set_school_free("2026-12-24",
                                             true);  // no reason: stored as "", not NULL
        QCOMPARE(scalar(db(), "SELECT reason FROM school_free_days WHERE date = '2026-12-24'"), QString(""));
        // Unmarking deletes the row, and unmarking a day that was never marked is a no-op. Only
        // the 24th is left, hence the count of 1.
        TimetableStore(db()).set_school_free("2026-12-23", false);
        TimetableStore(db()).set_school_free("2026-12-22",
                                             false);  // unmarked already: nothing happens
        QCOMPARE(TimetableStore(db()).is_school_free("2026-12-23").first, false);
        QCOMPARE(count(db(), "school_free_days"), 1);
    }

    // ------------------------------------------------------------ lesson plans

    void upsert_keeps_rowid_and_class() {
        // The plan key is year, week, weekday and hour, as the plan tests that follow show through
        // cell (0, hour). The raw UPDATE plays the planning page setting a class and sets an old
        // updated_at.
        PlanStore(db()).write_plan({2026, 51, 2, 3}, {.title = "Brüche", .notes = "n"});
        const qint64 rowid = *PlanStore(db()).plan_rowid({2026, 51, 2, 3});
        // The planning page sets the class and the clock has moved on since.
        raw_sql(db())
            .prepare("UPDATE lesson_plans SET class_id = 42, updated_at = '2000-01-01 00:00:00'")
            .exec();

        // Writing again to the same key updates the row in place: one row, the same rowid and the
        // class kept.
        PlanStore(db()).write_plan({2026, 51, 2, 3},
                                   {.title = "Dezimalbrüche", .homework = "S. 4"});
        QCOMPARE(count(db(), "lesson_plans"), 1);
        QCOMPARE(*PlanStore(db()).plan_rowid({2026, 51, 2, 3}), rowid);
        const auto p = PlanStore(db()).get_plan({2026, 51, 2, 3});
        QVERIFY(p);
        QCOMPARE(p->class_id, std::optional<qint64>(42));
        QCOMPARE(p->texts.title, QString("Dezimalbrüche"));
        // Texts omitted from the second write come back as empty strings, not as their old values.
        QCOMPARE(p->texts.notes, QString(""));  // all four texts are replaced
        QCOMPARE(p->texts.homework, QString("S. 4"));
        // Week 51 of 2026 starts on Monday 2026-12-14, the ISO week start the store derives from
        // year and week.
        QCOMPARE(p->week_start, QString("2026-12-14"));
        QCOMPARE(p->year, std::optional<int>(2026));
        QCOMPARE(p->week, std::optional<int>(51));
        // updated_at is set anew on every write, so it is later than the back-dated value.
        QVERIFY(p->updated_at > QString("2000-01-01 00:00:00"));
    }

    // 2025 has no week 53, and no year has a week 0. Writing, reading and deleting all refuse such
    // a key with an InputError, and no row is written.
    void plans_of_missing_weeks_are_refused() {
        QVERIFY_THROWS_EXCEPTION(InputError, PlanStore(db()).write_plan({2025, 53, 0, 1}, {}));
        QVERIFY_THROWS_EXCEPTION(InputError, PlanStore(db()).get_plan({2025, 53, 0, 1}));
        QVERIFY_THROWS_EXCEPTION(InputError, PlanStore(db()).delete_plan({2025, 0, 0, 1}));
        QCOMPARE(count(db(), "lesson_plans"), 0);
        // 2026 does have a week 53, starting 2026-12-28.
        PlanStore(db()).write_plan({2026, 53, 0, 1}, {});
        QCOMPARE(scalar(db(), "SELECT week_start FROM lesson_plans"), QString("2026-12-28"));
    }

    void store_plans_get_the_default_class_at_the_next_opening() {
        // Taken before "0z" is added, so "first" is the opening's class. "0z" would sort ahead of
        // it by name but has a higher id.
        const qint64 first = TimetableStore(db()).list_classes().front().id;
        TimetableStore(db()).add_class("0z");
        PlanStore(db()).write_plan({2026, 51, 0, 1}, {.title = "x"});
        // With no cell class and no class passed, the plan is written without a class; only
        // reopening fills it in.
        QVERIFY(!PlanStore(db()).get_plan({2026, 51, 0, 1})->class_id);
        db().close();
        db().reopen();
        // The lowest id, not the first by name.
        QCOMPARE(PlanStore(db()).get_plan({2026, 51, 0, 1})->class_id,
                 std::optional<qint64>(first));
    }

    // The plan of a slot belongs to the class of the slot's cell: at every
    // save, whichever page saves it, and in the back-fill of the opening.
    void a_plan_belongs_to_the_class_of_its_cell() {
        // Hour 1 has a subject and class c7; hour 2 has a subject but no class; hour 3 has class
        // c8 but no subject.
        const qint64 first = TimetableStore(db()).list_classes().front().id;
        const qint64 c7 = TimetableStore(db()).add_class("7b");
        const qint64 c8 = TimetableStore(db()).add_class("8c");
        const qint64 ma = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        const auto class_of = [&](int hour) {
            return PlanStore(db()).get_plan({2026, 51, 0, hour})->class_id;
        };
        const auto some = [](qint64 id) { return std::optional<qint64>(id); };
        TimetableStore(db()).set_timetable_cell(0, 1, ma, c7);
        TimetableStore(db()).set_timetable_cell(0, 2, ma);  // no class
        TimetableStore(db()).set_timetable_cell(0, 3, std::nullopt,
                                                c8);  // empty: no lesson, no class to give

        PlanStore(db()).write_plan({2026, 51, 0, 1}, {.title = "aus dem Raster"});
        QCOMPARE(class_of(1), some(c7));
        // The cell's class comes before the page's; without it the page's counts.
        PlanStore(db()).write_plan({2026, 51, 0, 1}, {.title = "Planen"}, c8);
        QCOMPARE(class_of(1), some(c7));
        PlanStore(db()).write_plan({2026, 51, 0, 2}, {}, c8);
        QCOMPARE(class_of(2), some(c8));
        // When neither gives one, the stored class stays.
        PlanStore(db()).write_plan({2026, 51, 0, 2}, {});
        QCOMPARE(class_of(2), some(c8));
        PlanStore(db()).write_plan({2026, 51, 0, 3}, {});
        // Hour 3's cell has no subject, so its class c8 is not given to the plan.
        QVERIFY(!class_of(3));

        // Rows without a class (written by an earlier version): the back-fill
        // takes the cell's class before the default class.
        raw_sql(db()).exec_script("UPDATE lesson_plans SET class_id = NULL");
        db().close();
        db().reopen();
        // Hour 1 gets c7 from its cell. Hour 2 lost c8 to the NULL update and its cell has no
        // class, so it gets the default. Hour 3's cell class is again ignored because the cell has
        // no subject.
        QCOMPARE(class_of(1), some(c7));
        QCOMPARE(class_of(2), some(first));
        QCOMPARE(class_of(3), some(first));
    }

    // ------------------------------------------------------------ plan attachments

    void plan_attachments() {
        // Attachments are grouped by their first argument, so list_attachments(7) returns only a
        // and b.
        const qint64 a = PlanStore(db()).add_attachment(7, "uuid-a.pdf", "Blatt.pdf");
        const qint64 b = PlanStore(db()).add_attachment(7, "uuid-b.pdf", "Lösung.pdf");
        const qint64 c = PlanStore(db()).add_attachment(8, "uuid-c.pdf", "Andere.pdf");
        // b was added earlier by the clock: added_at comes before the id.
        raw_sql(db())
            .prepare(
                "UPDATE lesson_plan_attachments SET added_at = '2000-01-01 00:00:00' WHERE id = ?")
            .bind_all(b)
            .exec();
        auto list = PlanStore(db()).list_attachments(7);
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].id, b);
        // Order is by added_at first and id second, so the back-dated b comes before a even though
        // its id is higher.
        QCOMPARE(list[1].id, a);
        QCOMPARE(list[1].original_name, QString("Blatt.pdf"));
        QCOMPARE(list[1].stored_path, QString("uuid-a.pdf"));
        QVERIFY(!list[1].added_at.isEmpty());
        PlanStore(db()).delete_attachment(b);
        // Deleting an unknown id is a no-op.
        PlanStore(db()).delete_attachment(12345);
        QCOMPARE(PlanStore(db()).list_attachments(7).size(), size_t(1));
        QCOMPARE(PlanStore(db()).list_attachments(8).front().id, c);
    }

    // ------------------------------------------------------------ sequences

    void sequences_crud() {
        const qint64 de = TimetableStore(db()).add_subject("Deutsch", "#1", "#2", "#3");
        const qint64 ma = TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        // The title is trimmed and a missing description is stored as "".
        const qint64 s1 = SequenceStore(db()).create_sequence(ma, "  brüche ");
        const qint64 s2 = SequenceStore(db()).create_sequence(ma, "Algebra", "Terme");
        const qint64 s3 = SequenceStore(db()).create_sequence(de, "Märchen");
        QCOMPARE(SequenceStore(db()).get_sequence(s1)->title, QString("brüche"));
        QCOMPARE(SequenceStore(db()).get_sequence(s1)->description, QString(""));
        QStringList titles;
        for (const auto& s : SequenceStore(db()).list_sequences(ma)) titles << s.title;
        // Only the Mathe sequences are listed, sorted by title. list_sequences() without a subject
        // returns all three.
        QCOMPARE(titles, (QStringList{"Algebra", "brüche"}));
        QCOMPARE(SequenceStore(db()).list_sequences().size(), size_t(3));

        // The update moves the sequence to Deutsch and trims the title. Its description, "Terme",
        // becomes "" because none is passed.
        SequenceStore(db()).update_sequence(s2, de, " Lyrik ");
        const auto s = SequenceStore(db()).get_sequence(s2);
        QCOMPARE(s->subject_id, de);
        QCOMPARE(s->title, QString("Lyrik"));
        QCOMPARE(s->description, QString(""));
        QCOMPARE(SequenceStore(db()).list_sequences(de).size(), size_t(2));
        QVERIFY(!SequenceStore(db()).get_sequence(s3 + 10));
        // Updating an unknown id changes nothing and does not throw.
        SequenceStore(db()).update_sequence(s3 + 10, de, "nichts");  // unknown id: nothing happens
    }

    void deleting_a_sequence_takes_its_entries_and_their_attachments() {
        // Two sequences with entries and attachments; only "weg" is deleted. All three attachments
        // point at the same real file.
        const qint64 gone = SequenceStore(db()).create_sequence(1, "weg");
        const qint64 kept = SequenceStore(db()).create_sequence(1, "bleibt");
        const qint64 e1 = SequenceStore(db()).create_sequence_entry(gone, 1, {.title = "a"});
        const qint64 e2 = SequenceStore(db()).create_sequence_entry(gone, 2, {.title = "b"});
        const qint64 k1 = SequenceStore(db()).create_sequence_entry(kept, 1, {.title = "k"});
        QFile file(dir_->filePath("blatt.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SequenceStore(db()).add_sequence_attachment(e1, file.fileName(), "blatt.pdf");
        SequenceStore(db()).add_sequence_attachment(e2, file.fileName(), "blatt.pdf");
        SequenceStore(db()).add_sequence_attachment(k1, file.fileName(), "blatt.pdf");

        SequenceStore(db()).delete_sequence(gone);
        QVERIFY(!SequenceStore(db()).get_sequence(gone));
        QVERIFY(SequenceStore(db()).list_sequence_entries(gone).empty());
        QVERIFY(SequenceStore(db()).list_sequence_attachments(e1).empty());
        QVERIFY(SequenceStore(db()).list_sequence_attachments(e2).empty());
        // Only the attachment of the kept sequence's entry remains.
        QCOMPARE(count(db(), "sequence_attachments"), 1);
        QCOMPARE(SequenceStore(db()).list_sequence_attachments(k1).size(), size_t(1));
        QVERIFY(file.exists());  // the store never touches files
        // Deleting the same sequence a second time must not throw.
        SequenceStore(db()).delete_sequence(gone);  // again: nothing happens
    }

    // ------------------------------------------------------------ sequence entries

    void entries() {
        const qint64 seq = SequenceStore(db()).create_sequence(1, "Brüche");
        // Positions are chosen by the caller. Here the entry at 5 is created before the one at 2,
        // and listing still returns 2 then 5.
        const qint64 e = SequenceStore(db()).create_sequence_entry(
            seq, 5, {.title = "Einstieg", .notes = "n", .material = "m", .homework = "h"});
        const qint64 f = SequenceStore(db()).create_sequence_entry(seq, 2);
        QCOMPARE(positions(db(), seq), (std::vector<qint64>{2, 5}));
        QCOMPARE(SequenceStore(db()).get_sequence_entry(f)->texts.title, QString(""));
        // Texts that are not passed are stored as empty strings, not NULL.
        QCOMPARE(scalar(db(), "SELECT notes FROM sequence_entries WHERE id = ?", f), QString(""));
        // A second entry at position 5 of the same sequence is refused by the database.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, SequenceStore(db()).create_sequence_entry(seq, 5, {.title = "doppelt"}));
        QCOMPARE(SequenceStore(db()).list_sequence_entries(seq).size(), size_t(2));

        // Updating with only a title empties the other three texts and leaves the position alone.
        SequenceStore(db()).update_sequence_entry(e, {.title = "Neu"});
        const auto got = SequenceStore(db()).get_sequence_entry(e);
        QCOMPARE(got->texts.title, QString("Neu"));
        QCOMPARE(got->texts.notes, QString(""));
        QCOMPARE(got->texts.material, QString(""));
        QCOMPARE(got->texts.homework, QString(""));
        QCOMPARE(got->position, qint64(5));

        SequenceStore(db()).add_sequence_attachment(e, "/x/y/Arbeitsblatt (2).pdf",
                                                    "Arbeitsblatt.pdf");
        // Deleting the entry also deletes its attachment row, leaving only the entry at 2.
        SequenceStore(db()).delete_sequence_entry(e);
        QVERIFY(!SequenceStore(db()).get_sequence_entry(e));
        QCOMPARE(count(db(), "sequence_attachments"), 0);
        QCOMPARE(positions(db(), seq), (std::vector<qint64>{2}));
    }

    void moves_across_gaps_data() {
        QTest::addColumn<int>("which");  // index into positions 1, 3, 7, 8
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QList<int>>("after");  // positions of the entries first placed at 1, 3, 7, 8
        // A move swaps positions with the nearest entry of the same sequence in that direction,
        // however large the gap. Moving 3 down swaps it with 7, giving 1, 7, 3, 8.
        QTest::newRow("3 down over the gap") << 1 << "down" << QList<int>{1, 7, 3, 8};
        QTest::newRow("7 up over the gap") << 2 << "up" << QList<int>{1, 7, 3, 8};
        QTest::newRow("3 up") << 1 << "up" << QList<int>{3, 1, 7, 8};
        // The first entry moving up, or the last moving down, has no neighbour, so nothing
        // changes.
        QTest::newRow("first up: nothing") << 0 << "up" << QList<int>{1, 3, 7, 8};
        QTest::newRow("last down: nothing") << 3 << "down" << QList<int>{1, 3, 7, 8};
        // Any direction other than "up", here "runter", is treated as down.
        QTest::newRow("any other text is down") << 0 << "runter" << QList<int>{3, 1, 7, 8};
    }
    void moves_across_gaps() {
        QFETCH(int, which);
        QFETCH(QString, direction);
        QFETCH(QList<int>, after);
        const qint64 seq = SequenceStore(db()).create_sequence(1, "s");
        const qint64 other = SequenceStore(db()).create_sequence(1, "andere");
        // This entry at 2 lies between 1 and 3 but belongs to another sequence, so moves skip it.
        SequenceStore(db()).create_sequence_entry(other,
                                                  2);  // another sequence's entry is no neighbour
        std::vector<qint64> ids;
        for (int p : {1, 3, 7, 8}) ids.push_back(SequenceStore(db()).create_sequence_entry(seq, p));
        SequenceStore(db()).move_sequence_entry(ids[which], direction);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(SequenceStore(db()).get_sequence_entry(ids[i])->position, qint64(after[i]));
        SequenceStore(db()).move_sequence_entry(999999, "up");  // unknown entry: nothing happens
    }

    void move_when_the_parking_position_is_taken() {
        const qint64 seq = SequenceStore(db()).create_sequence(1, "s");
        // Two neighbours at very high positions; the swap must still come out exact, with a at
        // 10000000 and b at 9999999.
        const qint64 a = SequenceStore(db()).create_sequence_entry(seq, 9999999);
        const qint64 b = SequenceStore(db()).create_sequence_entry(seq, 10000000);
        SequenceStore(db()).move_sequence_entry(b, "up");
        QCOMPARE(SequenceStore(db()).get_sequence_entry(a)->position, qint64(10000000));
        QCOMPARE(SequenceStore(db()).get_sequence_entry(b)->position, qint64(9999999));
    }

    // ------------------------------------------------------------ sequence attachments

    void sequence_attachments() {
        // create_sequence_entry's first argument is taken as a sequence id; no sequence is created
        // for it here.
        const qint64 e = SequenceStore(db()).create_sequence_entry(1, 1);
        SequenceStore(db()).add_sequence_attachment(e, "/home/l/att/Arbeitsblatt_2.pdf",
                                                    "Arbeitsblatt.pdf");
        SequenceStore(db()).add_sequence_attachment(e, "relativ.png", "Bild.png");
        // The filename column keeps only the last path part, so "/home/l/att/Arbeitsblatt_2.pdf"
        // gives "Arbeitsblatt_2.pdf", and "relativ.png" is stored as it is.
        QCOMPARE(scalar(db(), "SELECT group_concat(filename, '|') FROM sequence_attachments"),
                 QString("Arbeitsblatt_2.pdf|relativ.png"));
        const auto list = SequenceStore(db()).list_sequence_attachments(e);
        QCOMPARE(list.size(), size_t(2));
        // stored_path keeps the full path as passed, and original_name the name shown to the user.
        QCOMPARE(list[0].stored_path, QString("/home/l/att/Arbeitsblatt_2.pdf"));
        QCOMPARE(list[0].original_name, std::optional<QString>("Arbeitsblatt.pdf"));
        QVERIFY(list[0].added_at.has_value());
        SequenceStore(db()).delete_sequence_attachment(list[0].id);
        QCOMPARE(SequenceStore(db()).list_sequence_attachments(e).size(), size_t(1));
    }

    // ------------------------------------------------------------ appointments

    void appointments() {
        const qint64 a =
            AppointmentStore(db()).add_appointment("2026-12-14T08:00", "", "Konferenz", "");
        // An empty end is stored as NULL, and so is a null QString (the third appointment).
        QCOMPARE(scalar(db(), "SELECT ends_at FROM appointments WHERE id = ?", a), QString("<null>"));
        const qint64 b = AppointmentStore(db()).add_appointment(
            "2026-12-10T10:00", "2026-12-10T11:00", "Elternabend", "Raum 2");
        const qint64 c = AppointmentStore(db()).add_appointment("2026-12-14T08:00", QString(),
                                                                "Aufsicht", QString());

        auto all = AppointmentStore(db()).list_appointments();
        QCOMPARE(all.size(), size_t(3));
        QCOMPARE(all[0].id, b);
        // Appointments are sorted by starts_at, and b comes first. a and c start at the same time,
        // so the lower id, a, comes before c.
        QCOMPARE(all[1].id, a);  // equal start: by id
        QCOMPARE(all[2].id, c);
        QCOMPARE(all[0].ends_at, std::optional<QString>("2026-12-10T11:00"));
        QVERIFY(all[0].created_at && all[0].updated_at);

        // Every updated_at is back-dated, so the refresh made by the update can be seen.
        raw_sql(db()).prepare("UPDATE appointments SET updated_at = '2000-01-01 00:00:00'").exec();
        AppointmentStore(db()).update_appointment(b, "2026-12-20T09:00", "", "Elternabend 2",
                                                  "Aula");
        // Moved to the 20th, b now sorts last. Its end was cleared by passing "".
        const auto upd = AppointmentStore(db()).list_appointments().back();
        QCOMPARE(upd.id, b);
        QVERIFY(!upd.ends_at);
        QCOMPARE(upd.notes, QString("Aula"));
        QVERIFY(*upd.updated_at > QString("2000-01-01 00:00:00"));

        // Deleting the same appointment twice must not throw.
        AppointmentStore(db()).delete_appointment(c);
        AppointmentStore(db()).delete_appointment(c);
        QCOMPARE(AppointmentStore(db()).list_appointments().size(), size_t(2));
    }

    void upcoming_appointments() {
        // Seven appointments, on the 14th to the 20th, at 08:00 to 14:00. The arg() width of 2
        // with fill '0' pads the hour, so i = 1 gives "09".
        for (int i = 0; i < 7; ++i) {
            AppointmentStore(db()).add_appointment(
                QString("2026-12-%1T%2:00").arg(14 + i).arg(8 + i, 2, 10, QChar('0')), "",
                QString("T%1").arg(i), "");
        }
        // An appointment on the day before, at 23:59, must not count as upcoming on the 14th.
        AppointmentStore(db()).add_appointment("2026-12-13T23:59", "", "gestern", "");
        const auto list = AppointmentStore(db()).list_upcoming_appointments(5, "2026-12-14");
        QCOMPARE(list.size(), size_t(5));
        QCOMPARE(list.front().starts_at, QString("2026-12-14T08:00"));
        // The upcoming list leaves created_at and updated_at empty, unlike list_appointments.
        QVERIFY(!list.front().created_at && !list.front().updated_at);
        // A limit of 10 returns just the seven appointments from the 14th on.
        QCOMPARE(AppointmentStore(db()).list_upcoming_appointments(10, "2026-12-14").size(),
                 size_t(7));
    }

    void upcoming_appointments_of_today() {
        // Earlier today than any call could run, and yesterday at the last minute.
        const QDate today = QDate::currentDate();
        // iso_date builds the date part from today's date. Called without arguments,
        // list_upcoming_appointments starts from today.
        AppointmentStore(db()).add_appointment(iso_date(today) + "T00:00", "", "heute früh", "");
        AppointmentStore(db()).add_appointment(iso_date(today.addDays(-1)) + "T23:59", "",
                                               "gestern", "");
        const auto list = AppointmentStore(db()).list_upcoming_appointments();
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list.front().title, QString("heute früh"));
    }

    // ------------------------------------------------------------ database errors

    void database_errors_read_in_german_with_sqlites_text_below() {
        TimetableStore(db()).add_subject("Mathe", "#1", "#2", "#3");
        // Returns the error text of the DatabaseError that f throws, or "<no error>" if it throws
        // none.
        const auto text_of = [](const std::function<void()>& f) {
            try {
                f();
            } catch (const DatabaseError& e) {
                return error_text(e);
            }
            return QString("<no error>");
        };
        // Each text is a German sentence, a newline, then "Technische Angabe: " followed by
        // SQLite's own message.
        QCOMPARE(text_of([&] { TimetableStore(db()).add_subject("Mathe", "#4", "#5", "#6"); }),
                 QString("Ein Fach mit diesem Namen gibt es schon.\n"
                         "Technische Angabe: UNIQUE constraint failed: subjects.name"));
        QCOMPARE(text_of([&] {
                     // "1a" already exists from the opening, so this raw insert breaks the unique
                     // name rule.
                     raw_sql(db()).prepare("INSERT INTO classes (name) VALUES ('1a')").exec();
                 }),
                 QString("Eine Klasse mit diesem Namen gibt es schon.\n"
                         "Technische Angabe: UNIQUE constraint failed: classes.name"));
        const qint64 seq = SequenceStore(db()).create_sequence(1, "s");
        SequenceStore(db()).create_sequence_entry(seq, 1);
        QVERIFY(text_of([&] {
                    SequenceStore(db()).create_sequence_entry(seq, 1);
                }).startsWith("Diesen Eintrag gibt es schon.\nTechnische Angabe: UNIQUE constraint failed"));
    }

    void sentences_for_failures_a_teacher_can_meet_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("sentence");
        const QString file = QString::fromUtf8("Die Datei „/daten/kalvora.sqlite3“");
        // Both SQLITE_BUSY and SQLITE_LOCKED give the "another program" sentence.
        QTest::newRow("busy") << SQLITE_BUSY << file + " wird von einem anderen Programm benutzt.";
        QTest::newRow("locked") << SQLITE_LOCKED << file + " wird von einem anderen Programm benutzt.";
        QTest::newRow("read-only file") << SQLITE_READONLY << file + " ist schreibgeschützt.";
        // An extended code gets its own sentence: a read-only folder is named by the file's
        // directory, "/daten", not by the file.
        QTest::newRow("read-only folder") << SQLITE_READONLY_DIRECTORY
                                          << QString::fromUtf8("Der Ordner „/daten“ ist schreibgeschützt.");
        QTest::newRow("cannot open") << SQLITE_CANTOPEN << file + " kann nicht geöffnet werden.";
        QTest::newRow("disk full") << SQLITE_FULL << QString("Der Datenträger ist voll.");
        // The I/O row is checked only as a prefix of the sentence, so SQLITE_IOERR_WRITE is mapped
        // through its I/O error family.
        QTest::newRow("I/O error") << SQLITE_IOERR_WRITE
                                   << file + " konnte nicht gelesen oder geschrieben werden";
        QTest::newRow("not a database") << SQLITE_NOTADB << file + " ist keine Kalvora-Datenbank.";
        QTest::newRow("damaged") << SQLITE_CORRUPT << file + " ist beschädigt.";
    }
    void sentences_for_failures_a_teacher_can_meet() {
        QFETCH(int, code);
        QFETCH(QString, sentence);
        // The error is built straight from a code, SQLite's text and the file path. No database is
        // involved.
        const DatabaseError e = sqlite_error(code, "the text of SQLite", "/daten/kalvora.sqlite3");
        const QStringList lines = error_text(e).split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(sentence), qPrintable(lines[0]));
        // Every sentence must also say what to do, and the word "Bitte" is taken as the sign of
        // that.
        QVERIFY2(lines[0].contains("Bitte"), qPrintable(lines[0]));  // says what to do
        QCOMPARE(lines[1], QString("Technische Angabe: the text of SQLite"));
        // code() keeps the exact code passed in, extended codes included.
        QCOMPARE(e.code(), code);
    }

    // Another program reading the file for a moment does not fail a save.
    void a_short_lock_by_another_reader_is_waited_for() {
        std::atomic<bool> reading{false};
        // A second connection on another thread opens a read transaction, reads, and then holds it
        // for 400 ms. The catch also sets the flag, so the wait loop cannot spin forever if the
        // reader fails.
        std::thread reader([&] {
            try {
                SqlConnection con(db().path());
                con.exec_script("BEGIN");
                {
                    auto st = con.prepare("SELECT COUNT(*) FROM classes");
                    st.step();
                }
                reading = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                con.exec_script("COMMIT");
            } catch (...) {
                reading = true;
            }
        });
        while (!reading) std::this_thread::yield();
        QElapsedTimer clock;
        clock.start();
        bool saved = false;
        try {
            // This write has to wait for the reader's transaction to end. A failure is logged and
            // shows up as saved == false.
            TimetableStore(db()).add_class("5b");
            saved = true;
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
        }
        reader.join();
        QVERIFY(saved);
        // At least 300 ms passed, so the save waited for the reader instead of failing at once.
        // Two classes result: "1a" and "5b".
        QVERIFY(clock.elapsed() >= 300);
        QCOMPARE(count(db(), "classes"), 2);
    }

    // ------------------------------------------------------------ statements

    // Prepared statements are kept by their text and come back reset, with no
    // value left bound; one still stepping is never handed out a second time.
    void statements_are_kept_but_never_shared_while_in_use() {
        TimetableStore(db()).add_class("5b");
        TimetableStore(db()).add_class("6c");
        SqlConnection& con = raw_sql(db());
        const char* sql = "SELECT name FROM classes WHERE id >= ? ORDER BY id";
        sqlite3_stmt* kept = nullptr;
        {
            // Left after one row of several, this statement goes back to the cache when st goes
            // out of scope.
            auto st = con.prepare(sql);
            kept = st.handle();
            st.bind(1, 0);
            QVERIFY(st.step());  // left in the middle of its rows
        }
        {
            auto st = con.prepare(sql);
            // The same text returns the same handle. With no value bound, "id >= NULL" matches no
            // row.
            QCOMPARE(st.handle(), kept);
            QVERIFY(!st.step());  // no value bound: NULL matches no id
        }
        {
            // Outer is still between rows when the same text is prepared again, so inner must get
            // a second handle. Each then walks the whole result on its own.
            auto outer = con.prepare(sql);
            outer.bind(1, 0);
            QVERIFY(outer.step());
            QStringList names{outer.text(0)};
            // The same text inside the loop (a store operation calling another).
            auto inner = con.prepare(sql);
            QVERIFY(inner.handle() != outer.handle());
            inner.bind(1, 0);
            QStringList inner_names;
            while (inner.step()) inner_names << inner.text(0);
            while (outer.step()) names << outer.text(0);
            QCOMPARE(names, (QStringList{"1a", "5b", "6c"}));
            QCOMPARE(inner_names, names);
        }
        // Both went back; one of them is kept.
        auto again = con.prepare(sql);
        again.bind(1, 0);
        QVERIFY(again.step());
        QCOMPARE(again.text(0), QString("1a"));
    }

    // A read snapshot holds one read transaction for its scope: a second
    // connection's write waits until it ends; inside an open transaction it
    // leaves that transaction alone.
    void a_read_snapshot_reads_under_one_lock() {
        TimetableStore(db()).add_class("7d");
        sqlite3* other = nullptr;
        // A plain SQLite connection with no busy timeout set, so a write that cannot get its lock
        // returns SQLITE_BUSY at once.
        QCOMPARE(sqlite3_open(db().path().toUtf8().constData(), &other), SQLITE_OK);
        const auto write_from_other = [&] {
            // The update changes no value, but it still needs the write lock, which the snapshot's
            // open read transaction blocks.
            return sqlite3_exec(other, "UPDATE classes SET name = name", nullptr, nullptr, nullptr);
        };
        {
            const auto snapshot = db().read_snapshot();
            QVERIFY(raw_sql(db()).in_transaction());
            QVERIFY(!TimetableStore(db()).list_classes().empty());
            QCOMPARE(write_from_other(), SQLITE_BUSY);
        }
        // The snapshot's end closes its transaction, and the other connection's write goes
        // through.
        QVERIFY(!raw_sql(db()).in_transaction());
        QCOMPARE(write_from_other(), SQLITE_OK);
        {
            SqlTransaction tx(raw_sql(db()));
            { const auto snapshot = db().read_snapshot(); }
            // A snapshot inside the caller's transaction does not end it: the transaction is still
            // open for the commit.
            QVERIFY(raw_sql(db()).in_transaction());
            tx.commit();
        }
        QVERIFY(!raw_sql(db()).in_transaction());
        sqlite3_close(other);
    }

    // Closing finalizes every kept statement, so the file is really closed
    // (a restore replaces it); a statement that outlives its connection does
    // not slip into the cache of the next one.
    void closing_lets_go_of_the_file_and_its_statements() {
        // Open files are found by comparing each /proc/self/fd link with the canonical path, which
        // only works on Linux.
        const QString file = QFileInfo(db().path()).canonicalFilePath();
        const auto descriptors = [&] {
            int n = 0;
            for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::AllEntries | QDir::System)) {
                if (fd.symLinkTarget() == file) ++n;
            }
            return n;
        };
        TimetableStore(db()).list_classes();
        PlanStore(db()).get_plan({2026, 51, 0, 1});
        // At least two statements are cached and the file is open once.
        QVERIFY(raw_sql(db()).cached_statement_count() >= 2);
        QCOMPARE(descriptors(), 1);
        db().close();
        // After close(), no descriptor for the file is left, which requires every cached statement
        // to be finalized.
        QCOMPARE(descriptors(), 0);

        db().reopen();
        int kept = 0;
        {
            // st is prepared on the old connection and destroyed only after the reopen.
            auto st = raw_sql(db()).prepare("SELECT name FROM classes");
            db().close();
            db().reopen();
            kept = raw_sql(db()).cached_statement_count();
        }
        // Destroying it after the reopen leaves the new connection's cache size unchanged.
        QCOMPARE(raw_sql(db()).cached_statement_count(), kept);
        // Only the reopened connection holds the file.
        QCOMPARE(descriptors(), 1);
        QCOMPARE(TimetableStore(db()).list_classes().size(), size_t(1));
    }

    // ------------------------------------------------------------ atomicity

    void a_failing_step_undoes_the_whole_operation_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("operation");
        // Each trigger fails the last statement of the operation, after the
        // earlier ones have already changed rows.
        QTest::newRow("delete_sequence")
            << "CREATE TRIGGER t BEFORE DELETE ON sequences BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"
            << "delete_sequence";
        QTest::newRow("delete_sequence_entry")
            << "CREATE TRIGGER t BEFORE DELETE ON sequence_entries BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"
            << "delete_sequence_entry";
        // This trigger fires only when entry "a" moves to position 2, which is a's final place
        // when it swaps down with b at 2.
        QTest::newRow("move_sequence_entry")
            << "CREATE TRIGGER t BEFORE UPDATE OF position ON sequence_entries "
               "WHEN NEW.position = 2 AND OLD.position <> 2 AND NEW.title = 'a' "
               "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"
            << "move_sequence_entry";
    }
    // Two entries with one attachment each. Each trigger makes its operation fail, and the checks
    // then expect every earlier step of that operation to be undone.
    void a_failing_step_undoes_the_whole_operation() {
        QFETCH(QString, trigger);
        QFETCH(QString, operation);
        const qint64 seq = SequenceStore(db()).create_sequence(1, "s");
        const qint64 a = SequenceStore(db()).create_sequence_entry(seq, 1, {.title = "a"});
        const qint64 b = SequenceStore(db()).create_sequence_entry(seq, 2, {.title = "b"});
        SequenceStore(db()).add_sequence_attachment(a, "a.pdf", "a.pdf");
        SequenceStore(db()).add_sequence_attachment(b, "b.pdf", "b.pdf");
        raw_sql(db()).exec_script(trigger.toUtf8().constData());

        try {
            if (operation == "delete_sequence") SequenceStore(db()).delete_sequence(seq);
            if (operation == "delete_sequence_entry") SequenceStore(db()).delete_sequence_entry(a);
            if (operation == "move_sequence_entry")
                SequenceStore(db()).move_sequence_entry(a, "down");
            QFAIL("no error");
        } catch (const DatabaseError& e) {
            // sqlite_text() carries the trigger's RAISE message unchanged.
            QCOMPARE(QString::fromStdString(e.sqlite_text()), QString("abgelehnt"));
        }
        // No transaction is left open, and the sequence, its positions 1 and 2, and both
        // attachments are as before.
        QVERIFY(!raw_sql(db()).in_transaction());
        QVERIFY(SequenceStore(db()).get_sequence(seq));
        QCOMPARE(positions(db(), seq), (std::vector<qint64>{1, 2}));
        QCOMPARE(SequenceStore(db()).get_sequence_entry(a)->position, qint64(1));
        QCOMPARE(count(db(), "sequence_attachments"), 2);

        // The store keeps working afterwards.
        raw_sql(db()).exec_script("DROP TRIGGER t");
        // With the trigger dropped, the same delete succeeds and removes every entry.
        SequenceStore(db()).delete_sequence(seq);
        QCOMPARE(count(db(), "sequence_entries"), 0);
    }

    void operations_nest_inside_a_callers_transaction() {
        const qint64 seq = SequenceStore(db()).create_sequence(1, "s");
        SequenceStore(db()).create_sequence_entry(seq, 1);
        {
            // Store operations run inside the caller's transaction. Leaving the scope without
            // commit() rolls back the class added and the sequence deleted.
            SqlTransaction outer(raw_sql(db()));
            TimetableStore(db()).add_class("9c");
            SequenceStore(db()).delete_sequence(seq);
            QVERIFY(!SequenceStore(db()).get_sequence(seq));
            // no commit: everything inside is undone
        }
        QVERIFY(SequenceStore(db()).get_sequence(seq));
        // Only the opening's class is left.
        QCOMPARE(count(db(), "classes"), 1);
        {
            // Inside a committed outer transaction, the failed delete undoes only its own changes.
            // The class added before it is kept (count 2), and the sequence's one entry remains.
            SqlTransaction outer(raw_sql(db()));
            TimetableStore(db()).add_class("9c");
            raw_sql(db()).exec_script(
                "CREATE TRIGGER t BEFORE DELETE ON sequences BEGIN SELECT RAISE(ABORT, 'nein'); "
                "END");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, SequenceStore(db()).delete_sequence(seq));
            outer.commit();  // the caller's own work survives the failed inner one
        }
        QCOMPARE(count(db(), "classes"), 2);
        QCOMPARE(count(db(), "sequence_entries"), 1);
    }
};

KALVORA_TEST_MAIN(TestStore)
#include "test_store.moc"
