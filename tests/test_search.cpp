/*
 * Tests the full-text search in several ways. Its four index tables must follow every write to
 * plans, attachments, sequences, entries and appointments. A store written without an index must
 * get one filled later: by the first search, by ensure_search_index_built, or by the main window
 * after its first paint. It must stay pending while another connection locks the file. Backups
 * must carry or rebuild the index. Queries must match word prefixes regardless of case, umlauts
 * and ß, survive hostile input, order and cut their hits, and yield marked excerpts. check_index
 * runs the FTS5 integrity check after each change.
 */
#include "core/backup.h"
#include "store_access.h"
#include "core/store_appointments.h"
#include "core/store_plans.h"
#include "core/store_search.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "core/search.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "scripted_modals.h"

#include <QApplication>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <tuple>
#include <memory>
#include <optional>

namespace {

// The four full-text tables, one per kind of searchable row; check_index and index_rows both walk
// them.
const char* const INDEX_TABLES[] = {"search_plans", "search_sequences", "search_entries",
                                    "search_appointments"};

// Compares every index with the rows it indexes: throws when an index row
// is missing, left over or holds other words than its row.
void check_index(Database& db) {
    // Inserting the command row 'integrity-check' with rank 1 into an FTS5 table makes SQLite also
    // compare the index with the content it indexes. Any mismatch makes the statement fail, and
    // exec throws.
    for (const char* t : INDEX_TABLES) {
        const QByteArray sql = QByteArray("INSERT INTO ") + t + " (" + t +
                               ", rank) VALUES ('integrity-check', 1)";
        raw_sql(db).prepare(sql.constData()).exec();
    }
}

// A file as written before the search existed: every other table, no index.
void strip_search_index(SqlConnection& con) {
    // Finds the search triggers and views and the virtual tables named search_. The underscore is
    // escaped so LIKE takes it literally, and tables are listed last so triggers and views are
    // dropped before the tables they use. The names are gathered in their own scope, which closes
    // the SELECT on sqlite_master before any DROP runs. Dropping an FTS5 table also drops its
    // shadow tables, so the broader check afterwards finds no search name left.
    QStringList drops;
    {
        auto st = con.prepare(
            "SELECT type, name FROM sqlite_master WHERE name LIKE 'search\\_%' ESCAPE '\\' "
            "AND type IN ('trigger', 'view') OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL%' "
            "AND name LIKE 'search\\_%' ESCAPE '\\') ORDER BY type = 'table'");
        while (st.step()) drops << QStringLiteral("DROP %1 %2").arg(st.text(0).toUpper(), st.text(1));
    }
    for (const QString& d : drops) con.exec_script(d.toUtf8().constData());
    auto left = con.prepare("SELECT count(*) FROM sqlite_master WHERE name LIKE 'search%'");
    left.step();
    QCOMPARE(left.int64(0), 0);
}

// A store written before the search existed: two plans, a sequence with an
// entry and an appointment, and no index.
void write_file_without_index(const QString& path) {
    // Builds the store through the normal stores while the index exists, then strips it. The raw
    // UPDATE afterwards changes notes that no index has seen, so a later filling must take them
    // from the rows.
    Database db(path);
    const qint64 s = TimetableStore(db).add_subject("Deutsch", "#214a72", "#2f6aa3", "#e8f1fb");
    const qint64 seq = SequenceStore(db).create_sequence(s, "Märchen");
    SequenceStore(db).create_sequence_entry(seq, 1, {.title = "Rotkäppchen"});
    PlanStore(db).write_plan({2019, 45, 2, 3}, {.title = "Gedichtanalyse"});
    PlanStore(db).write_plan({2019, 46, 0, 1}, {.title = "Balladen"});
    AppointmentStore(db).add_appointment("2019-11-06T14:00", "", "Konferenz", "");
    strip_search_index(raw_sql(db));
    // Written by a program that knew no index.
    raw_sql(db).exec_script("UPDATE lesson_plans SET notes = 'Erlkönig'");
}

// How many rows the four indexes hold.
int index_rows(Database& db) {
    // Each FTS5 index keeps one _docsize row per indexed document, so the sum is the number of
    // indexed rows across all four.
    int n = 0;
    for (const char* t : INDEX_TABLES) {
        auto st =
            raw_sql(db).prepare((QByteArray("SELECT count(*) FROM ") + t + "_docsize").constData());
        st.step();
        n += static_cast<int>(st.int64(0));
    }
    return n;
}

// Whether the index was still pending when the window painted first.
class FirstPaint : public QObject {
public:
    // Watches the window's events from construction on. The first Paint records whether the index
    // was still pending, later paints change nothing, and returning false lets every event
    // through.
    FirstPaint(QWidget& window, Database& db) : window_(window), db_(db) {
        window.installEventFilter(this);
    }
    std::optional<bool> pending_at_paint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && !pending_at_paint) {
            pending_at_paint = SearchStore(db_).search_index_pending();
        }
        return false;
    }

private:
    QWidget& window_;
    Database& db_;
};

// The titles of one group's hits, in their order.
template <typename Hit>
QStringList titles(const std::vector<Hit>& hits) {
    QStringList out;
    for (const Hit& h : hits) out << h.title.text;
    return out;
}

// The highlighted stretches of an excerpt as text.
QStringList marked(const Excerpt& e) {
    QStringList out;
    // Each range is a start and length into the excerpt's text, so the marks come out in the order
    // the excerpt lists them.
    for (const MatchRange& m : e.ranges) out << e.text.mid(m.start, m.length);
    return out;
}

// A new store with its index made, as the window makes it after its first
// frame.
struct Fixture {
    QTemporaryDir dir;
    // dir is declared first, so it is built before this initializer runs and the lambda can make
    // the database file inside it. The index is built at once, so these fixtures never start
    // pending.
    std::unique_ptr<Database> db = [this] {
        auto db = std::make_unique<Database>(dir.filePath("kalvora.sqlite3"));
        SearchStore(*db).ensure_search_index_built();
        return db;
    }();
};

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> hostile_;
    // Each is built on the first data row of its test and reused by the later rows, since the test
    // object lives across rows. The hostile queries all search one plan, and the ordering queries
    // share 2,100 plans written once.
    std::unique_ptr<Fixture> many_plans_;
    // The plans of many_plans_, newest first: their titles and where they lie.
    std::vector<std::pair<QString, std::pair<QDate, int>>> newest_first_;

private slots:
    void the_index_follows_plans_and_their_files() {
        Fixture fx;
        Database& db = *fx.db;
        // Title and notes both go into the plan's index row, so a prefix of the title finds it.
        PlanStore(db).write_plan({2026, 10, 1, 2}, {.title = "Bruchrechnung", .notes = "Kürzen"});
        check_index(db);
        QCOMPARE(titles(SearchStore(db).search("bruch").plans), QStringList{"Bruchrechnung"});

        // Updating in place swaps the words.
        PlanStore(db).write_plan({2026, 10, 1, 2}, {.title = "Dezimalzahlen", .homework = "S. 12"});
        check_index(db);
        // Writing the same lesson again replaced its fields. Notes were not given this time, so
        // kürzen must be gone along with bruch.
        QVERIFY(SearchStore(db).search("bruch").empty());
        QVERIFY(SearchStore(db).search("kürzen").empty());
        QCOMPARE(titles(SearchStore(db).search("dezimal").plans), QStringList{"Dezimalzahlen"});

        // File names belong to the plan's row, through another table.
        const qint64 rowid = *PlanStore(db).plan_rowid({2026, 10, 1, 2});
        // Attachment names are indexed in the plan's row under a Dateien label. Search folds
        // umlauts, so losungen finds Lösungen.
        const qint64 sheet =
            PlanStore(db).add_attachment(rowid, "a1.pdf", "Arbeitsblatt_Stellenwert.pdf");
        PlanStore(db).add_attachment(rowid, "a2.pdf", "Lösungen.pdf");
        check_index(db);
        SearchResults r = SearchStore(db).search("stellenwert");
        QCOMPARE(titles(r.plans), QStringList{"Dezimalzahlen"});
        QCOMPARE(r.plans[0].excerpt.text, QStringLiteral("Dateien: Arbeitsblatt_Stellenwert.pdf Lösungen.pdf"));
        QCOMPARE(marked(r.plans[0].excerpt), QStringList{"Stellenwert"});
        QCOMPARE(SearchStore(db).search("losungen").plans.size(), size_t(1));
        PlanStore(db).delete_attachment(sheet);
        check_index(db);
        QVERIFY(SearchStore(db).search("stellenwert").empty());
        QCOMPARE(SearchStore(db).search("lösungen dezimal").plans.size(), size_t(1));

        // A renamed or re-homed file row renews both plans' rows.
        PlanStore(db).write_plan({2026, 11, 0, 1}, {.title = "Zweite"});
        const qint64 other = *PlanStore(db).plan_rowid({2026, 11, 0, 1});
        // Moves the only remaining attachment to the second plan and renames it in one raw UPDATE.
        // The triggers must renew the old plan's row, which loses Lösungen, and the new one's,
        // which gains Quiz.
        raw_sql(db)
            .prepare(
                "UPDATE lesson_plan_attachments SET plan_rowid = ?, original_name = 'Quiz.pdf'")
            .bind_all(other)
            .exec();
        check_index(db);
        QCOMPARE(titles(SearchStore(db).search("quiz").plans), QStringList{"Zweite"});
        QVERIFY(SearchStore(db).search("lösungen").empty());

        // Moving a plan keeps its row; deleting it with its files leaves nothing.
        PlanStore(db).move_plan(other, {2026, 12, 4, 3});
        // Week 12 of 2026 starts on Monday 16 March, so weekday 4 gives Friday 20 March; the hit's
        // date follows the moved row.
        check_index(db);
        QCOMPARE(SearchStore(db).search("quiz").plans.at(0).date, QDate(2026, 3, 20));
        PlanStore(db).delete_plan({2026, 12, 4, 3});
        PlanStore(db).delete_plan({2026, 10, 1, 2});
        check_index(db);
        QVERIFY(SearchStore(db).search("quiz").empty());
        QVERIFY(SearchStore(db).search("dezimal").empty());
    }

    void the_index_follows_sequences_entries_and_appointments() {
        Fixture fx;
        Database& db = *fx.db;
        const qint64 subject =
            TimetableStore(db).add_subject("Mathe", "#214a72", "#2f6aa3", "#e8f1fb");
        // The sequence's title and the appointment's notes both contain Brüche, so one query hits
        // both groups. A hit on the sequence itself has no entry_id.
        const qint64 seq = SequenceStore(db).create_sequence(subject, "Brüche", "Anteile sehen");
        const qint64 e1 = SequenceStore(db).create_sequence_entry(
            seq, 1, {.title = "Einstieg", .material = "Pizza"});
        const qint64 e2 = SequenceStore(db).create_sequence_entry(seq, 2, {.title = "Erweitern"});
        const qint64 appt = AppointmentStore(db).add_appointment("2026-03-02T15:00", "",
                                                                 "Elternabend", "Raum 12, Brüche");
        check_index(db);

        SearchResults r = SearchStore(db).search("brüche");
        QCOMPARE(titles(r.sequences), QStringList{"Brüche"});
        QVERIFY(!r.sequences[0].entry_id);
        QCOMPARE(titles(r.appointments), QStringList{"Elternabend"});
        // Pizza appears only in e1's material, so the hit is the entry. It carries its sequence's
        // id, title and subject, and the excerpt names the field.
        r = SearchStore(db).search("pizza");
        QCOMPARE(r.sequences.size(), size_t(1));
        QCOMPARE(r.sequences[0].entry_id, std::optional<qint64>(e1));
        QCOMPARE(r.sequences[0].sequence_id, seq);
        QCOMPARE(r.sequences[0].sequence_title, QStringLiteral("Brüche"));
        QCOMPARE(r.sequences[0].subject, QStringLiteral("Mathe"));
        QCOMPARE(r.sequences[0].excerpt.text, QStringLiteral("Material: Pizza"));

        // Retitles the sequence, replaces e1's material with notes, moves e1 down one place and
        // renames the appointment; each old word must vanish. sprechtag starts no word in
        // Elternsprechtag, so it finds nothing, while elternsprech does.
        SequenceStore(db).update_sequence(seq, subject, "Bruchteile", "Anteile");
        SequenceStore(db).update_sequence_entry(
            e1, {.title = "Einstieg", .notes = "Schokolade teilen"});
        SequenceStore(db).move_sequence_entry(e1, "down");
        AppointmentStore(db).update_appointment(appt, "2026-03-02T15:00", "", "Elternsprechtag",
                                                "");
        check_index(db);
        QVERIFY(SearchStore(db).search("brüche").empty());
        QVERIFY(SearchStore(db).search("pizza").empty());
        QVERIFY(SearchStore(db).search("elternabend").empty());
        QCOMPARE(SearchStore(db).search("schoko").sequences.at(0).position, qint64(2));
        QCOMPARE(titles(SearchStore(db).search("sprechtag").appointments), QStringList{});
        QCOMPARE(titles(SearchStore(db).search("elternsprech").appointments),
                 QStringList{"Elternsprechtag"});

        // A sequence with its entries: the sequence first, then its entries by position.
        SequenceStore(db).update_sequence_entry(e2, {.title = "Bruchteile erweitern"});
        // With both the sequence and e2 holding bruchteil, the sequence comes first and its entry
        // follows.
        QCOMPARE(titles(SearchStore(db).search("bruchteil").sequences),
                 (QStringList{"Bruchteile", "Bruchteile erweitern"}));

        SequenceStore(db).delete_sequence_entry(e2);
        check_index(db);
        QCOMPARE(SearchStore(db).search("erweitern").sequences.size(), size_t(0));
        SequenceStore(db).delete_sequence(seq);
        AppointmentStore(db).delete_appointment(appt);
        check_index(db);
        QVERIFY(SearchStore(db).search("schoko").empty());
        QVERIFY(SearchStore(db).search("bruchteile").empty());
        QVERIFY(SearchStore(db).search("elternsprechtag").empty());
    }

    void a_file_without_the_index_is_filled_by_the_first_search() {
        QTemporaryDir dir;
        const QString path = dir.filePath("alt.sqlite3");
        write_file_without_index(path);
        Database db(path);
        // The opening made the tables and triggers but read no row.
        QVERIFY(SearchStore(db).search_index_pending());
        QCOMPARE(index_rows(db), 0);

        // Writes before the filling save (an empty index would refuse to
        // forget the rows it never held) and the filling sees them.
        PlanStore(db).write_plan({2019, 45, 2, 3},
                                 {.title = "Gedichtanalyse", .notes = "Zauberlehrling"});
        PlanStore(db).delete_plan({2019, 46, 0, 1});
        // Changed by raw SQL, so the filling must read the notes Aula from the row.
        raw_sql(db).exec_script("UPDATE appointments SET notes = 'Aula'");

        // The first search fills the index and then answers from it. The rewritten plan is found
        // by its new notes, while the deleted plan and the old notes are gone.
        QCOMPARE(titles(SearchStore(db).search("zauber").plans), QStringList{"Gedichtanalyse"});
        QVERIFY(!SearchStore(db).search_index_pending());
        check_index(db);
        QVERIFY(SearchStore(db).search("erlkonig").empty());
        QVERIFY(SearchStore(db).search("ballade").empty());
        QCOMPARE(titles(SearchStore(db).search("rotkäpp").sequences), QStringList{"Rotkäppchen"});
        QCOMPARE(titles(SearchStore(db).search("konf aula").appointments),
                 QStringList{"Konferenz"});
        // ensure_search_index_built returns false here, with nothing left to build, and true
        // further down, where it has to rebuild. Reopening keeps the index complete.
        QVERIFY(!SearchStore(db).ensure_search_index_built());
        db.reopen();
        QVERIFY(!SearchStore(db).search_index_pending());

        // A file that lost one part of the index (a trigger) is indexed afresh.
        raw_sql(db).exec_script(
            "DROP TRIGGER search_plans_au; UPDATE lesson_plans SET title = 'Balladen'");
        // Without the plan update trigger, the title write went unseen by the index. After
        // reopening, the index counts as incomplete and is built again from the rows.
        db.reopen();
        QVERIFY(SearchStore(db).ensure_search_index_built());
        check_index(db);
        QCOMPARE(titles(SearchStore(db).search("ballade").plans), QStringList{"Balladen"});

        // A new file gets no index at its opening; writes before the
        // filling are found by the first search, which makes the index.
        Database fresh(dir.filePath("neu.sqlite3"));
        QVERIFY(SearchStore(fresh).search_index_pending());
        {
            auto st = raw_sql(fresh).prepare(
                "SELECT count(*) FROM sqlite_master WHERE name LIKE 'search%'");
            QVERIFY(st.step());
            QCOMPARE(st.int64(0), qint64(0));
        }
        // Written before any index table exists; after reopening, the first search makes the index
        // and finds this plan.
        PlanStore(fresh).write_plan({2026, 3, 0, 1}, {.title = "Erster Entwurf"});
        fresh.reopen();
        QCOMPARE(titles(SearchStore(fresh).search("entwurf").plans), QStringList{"Erster Entwurf"});
        QVERIFY(!SearchStore(fresh).search_index_pending());
        check_index(fresh);

        // An emptied store with part of an index is made whole at once.
        raw_sql(fresh).exec_script("DELETE FROM lesson_plans; DROP TRIGGER search_plans_au");
        // The plans were emptied and a trigger dropped. After reopening nothing is pending and the
        // integrity check passes.
        fresh.reopen();
        QVERIFY(!SearchStore(fresh).search_index_pending());
        check_index(fresh);
    }

    void a_locked_file_keeps_the_index_pending_until_it_can_be_filled() {
        QTemporaryDir dir;
        const QString path = dir.filePath("alt.sqlite3");
        write_file_without_index(path);
        Database db(path);
        // With a zero busy timeout, a locked file fails at once instead of waiting. The other
        // connection's BEGIN IMMEDIATE takes the write lock, so this connection cannot write the
        // index until ROLLBACK releases it.
        raw_sql(db).exec_script("PRAGMA busy_timeout = 0");
        SqlConnection other(path);
        other.exec_script("BEGIN IMMEDIATE");
        // Both ways of filling must throw while the lock is held and leave the index pending,
        // rather than answer from empty tables.
        for (const auto& attempt : std::vector<std::function<void()>>{
                 [&] { SearchStore(db).ensure_search_index_built(); },
                 [&] { SearchStore(db).search("gedicht"); }}) {
            bool refused = false;
            try {
                attempt();
            } catch (const std::exception&) {
                refused = true;
            }
            QVERIFY(refused);  // never an answer from the empty index
            QVERIFY(SearchStore(db).search_index_pending());
        }
        other.exec_script("ROLLBACK");
        QVERIFY(SearchStore(db).ensure_search_index_built());
        QVERIFY(!SearchStore(db).search_index_pending());
        check_index(db);
        QCOMPARE(titles(SearchStore(db).search("gedicht").plans), QStringList{"Gedichtanalyse"});
    }

    // After the window's first frame, not before it, and never with a box:
    // a locked file leaves the index to the first search.
    void the_main_window_fills_the_index_after_its_first_frame_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("free") << false;
        QTest::newRow("locked") << true;
    }

    // Runs once per data row: a free file must be filled without any search, and a locked one must
    // stay pending.
    void the_main_window_fills_the_index_after_its_first_frame() {
        QFETCH(bool, locked);
        QTemporaryDir dir;
        const QString path = dir.filePath("alt.sqlite3");
        write_file_without_index(path);
        Database db(path);
        raw_sql(db).exec_script("PRAGMA busy_timeout = 0");
        SqlConnection other(path);
        if (locked) other.exec_script("BEGIN IMMEDIATE");
        modal::ScriptedModals modals;
        MainWindow window(db);
        // The filter is installed before show(), so the very first paint is the one observed.
        FirstPaint first_paint(window, db);
        window.show();
        QTRY_VERIFY(first_paint.pending_at_paint.has_value());
        // Still pending at the first paint, so the filling comes after the window is on screen.
        QCOMPARE(*first_paint.pending_at_paint, true);
        if (locked) {
            // Waits to give a deferred fill its chance; with the lock held, the index must still
            // be pending.
            QTest::qWait(100);
            QVERIFY(SearchStore(db).search_index_pending());
        } else {
            QTRY_VERIFY(!SearchStore(db).search_index_pending());
            check_index(db);
        }
        // Neither case may show a message box, even when filling fails on the lock.
        QVERIFY(modals.calls.empty());
    }

    void backups_carry_the_index_and_old_archives_get_one() {
        Fixture source;
        PlanStore(*source.db).write_plan({2026, 5, 0, 1}, {.title = "Photosynthese"});
        // The first archive is taken while the index exists. The second is taken after stripping
        // it, so it holds no index.
        const BackupResult with_index = create_backup(*source.db, BackupKind::Manual);
        strip_search_index(raw_sql(*source.db));
        QTest::qWait(1100);  // archive names carry the second
        const BackupResult without_index = create_backup(*source.db, BackupKind::Manual);

        for (const QString& archive : {with_index.path, without_index.path}) {
            Fixture target;
            PlanStore(*target.db).write_plan({2026, 5, 0, 1}, {.title = "Zellteilung"});
            // Restoring replaces the target's plan: Photosynthese is found, Zellteilung is not,
            // and the integrity check passes whether the archive had an index or not.
            restore_backup(*target.db, archive);
            QCOMPARE(titles(SearchStore(*target.db).search("photo").plans),
                     QStringList{"Photosynthese"});
            check_index(*target.db);
            QVERIFY(SearchStore(*target.db).search("zellteilung").empty());
        }
    }

    void words_match_as_prefixes_whatever_their_case_and_umlauts_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        const QStringList none;
        QTest::newRow("prefix") << "bruch" << QStringList{"Bruchrechnung"};
        QTest::newRow("capitals") << "BRUCHRECH" << QStringList{"Bruchrechnung"};
        QTest::newRow("umlaut finds capital umlaut") << "übung" << QStringList{"Übungsblatt Straße"};
        QTest::newRow("capital umlaut finds umlaut") << "ÜBUNG" << QStringList{"Übungsblatt Straße"};
        QTest::newRow("decomposed umlaut") << QString::fromUtf8("u\xcc\x88" "bungsbl") << QStringList{"Übungsblatt Straße"};
        QTest::newRow("eszett") << "straße" << QStringList{"Übungsblatt Straße"};
        QTest::newRow("ss finds ß") << "strasse" << QStringList{"Übungsblatt Straße"};
        QTest::newRow("ß finds ss") << "Fluß" << QStringList{"Flussdiagramm"};
        QTest::newRow("ss still finds ss") << "flussd" << QStringList{"Flussdiagramm"};
        QTest::newRow("ß being typed") << "stras" << QStringList{"Übungsblatt Straße"};
        QTest::newRow("capital eszett") << "STRAẞE" << QStringList{"Übungsblatt Straße"};
        QTest::newRow("inside a word is no prefix") << "rechnung" << none;
        QTest::newRow("all words required") << "bruch übung" << none;
        QTest::newRow("words in two fields") << "bruch kürzen" << QStringList{"Bruchrechnung"};
        QTest::newRow("order does not matter") << "kürz bruch" << QStringList{"Bruchrechnung"};
        QTest::newRow("hyphenated query") << "Bruch-Rechnung" << none;
        QTest::newRow("digits") << "7b" << QStringList{"Klasse 7b"};
    }

    void words_match_as_prefixes_whatever_their_case_and_umlauts() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        Fixture fx;
        // Four plans on Monday of week 3, hours 1 to 4; each data row checks which titles the
        // query finds and in which order.
        PlanStore(*fx.db).write_plan({2026, 3, 0, 1},
                                     {.title = "Bruchrechnung", .notes = "kürzen"});
        PlanStore(*fx.db).write_plan({2026, 3, 0, 2}, {.title = "Übungsblatt Straße"});
        PlanStore(*fx.db).write_plan({2026, 3, 0, 3}, {.title = "Klasse 7b"});
        PlanStore(*fx.db).write_plan({2026, 3, 0, 4}, {.title = "Flussdiagramm"});
        QCOMPARE(titles(SearchStore(*fx.db).search(query).plans), found);
    }

    void hostile_queries_give_hits_or_none_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("hits");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blanks") << " \t\n " << 0;
        QTest::newRow("only punctuation") << "!!! ?? … – „“ *" << 0;
        QTest::newRow("lone quote") << "\"" << 0;
        QTest::newRow("unbalanced quote") << "\"Bruch" << 1;
        QTest::newRow("quoted phrase") << "\"Bruch rechnung\"" << 0;
        QTest::newRow("star") << "Bruch*" << 1;
        QTest::newRow("star alone") << "*" << 0;
        // The notes hold nearly, which near is a prefix of, so both NEAR rows hit. The AND, OR and
        // NOT rows expect no hit, since no word of the plan starts with and, or or not.
        QTest::newRow("NEAR") << "NEAR(Bruch kürzen)" << 1;
        QTest::newRow("near as a word") << "near" << 1;
        QTest::newRow("AND") << "Bruch AND kürzen" << 0;
        QTest::newRow("OR") << "Bruch OR Übung" << 0;
        QTest::newRow("NOT") << "NOT Bruch" << 0;
        QTest::newRow("column filter") << "title:Bruch" << 0;
        QTest::newRow("caret and minus") << "^Bruch -kürzen" << 1;
        QTest::newRow("open bracket") << "(Bruch" << 1;
        QTest::newRow("close bracket") << "Bruch)" << 1;
        QTest::newRow("braces") << "{title notes}: Bruch" << 0;
        QTest::newRow("plus") << "Bruch + kürzen" << 1;
        QTest::newRow("NUL") << QString(QChar(0)) + "Bruch" << 1;
        QTest::newRow("emoji") << "🍕 Bruch" << 1;
        // b repeated 10,000 times is no prefix of any word. 1,700 copies of Bruch, each followed
        // by a blank, make 10,200 characters that are all the same word.
        QTest::newRow("10,000 letters") << QString(10000, 'b') << 0;
        QTest::newRow("10,000 characters of words") << QString("Bruch ").repeated(1700) << 1;
        QTest::newRow("10,000 characters of quotes") << QString(10000, '"') << 0;
        // Twenty one-letter words, all required; the plan's words start with only b, k and n.
        QTest::newRow("many different words") << QString("a b c d e f g h i j k l m n o p q r s t") << 0;
        // Its words begin no word of the plan, so the expected count is zero.
        QTest::newRow("sql") << "'; DROP TABLE lesson_plans; --" << 0;
    }

    void hostile_queries_give_hits_or_none() {
        QFETCH(QString, query);
        QFETCH(int, hits);
        // The plan is written on the first row only. A thrown exception becomes QFAIL with its
        // message, so a bad query fails its row with the reason.
        if (!hostile_) {
            hostile_ = std::make_unique<Fixture>();
            PlanStore(*hostile_->db)
                .write_plan({2026, 3, 0, 1}, {.title = "Bruchrechnung", .notes = "kürzen, nearly"});
        }
        try {
            QCOMPARE(static_cast<int>(SearchStore(*hostile_->db).search(query).plans.size()), hits);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // However many plans hold the words, and in whatever order the plans
    // were written, the newest hits come first: the same thirty as sorting
    // every hit by its lesson.
    void the_newest_hits_come_first_however_many_plans_hold_the_words_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("every plan") << "alle";
        QTest::newRow("every 40th plan") << "jeder";
        QTest::newRow("many plans, none of the newest") << "viele";
        QTest::newRow("two words of many") << "alle vie";
        QTest::newRow("three plans") << "selten";
        QTest::newRow("no plan") << "keiner";
    }

    void the_newest_hits_come_first_however_many_plans_hold_the_words() {
        QFETCH(QString, query);
        if (!many_plans_) {
            // 2,100 lessons in 42 weeks, written in a shuffled order.
            many_plans_ = std::make_unique<Fixture>();
            std::vector<std::tuple<QDate, int, int>> lessons;  // Monday, weekday, hour
            for (int w = 0; w < 42; ++w)
                for (int d = 0; d < 5; ++d)
                    for (int h = 1; h <= 10; ++h) lessons.emplace_back(QDate(2020, 1, 6).addDays(7 * w), d, h);
            // Sorted descending, so index 0 is the newest lesson. The word rules below go by that
            // index. alle is in every title. jeder goes where i % 40 is 7, which gives 53 titles
            // from 7 to 2087. viele starts at 1030, so it misses the 1,030 newest. selten appears
            // only at 3, 900 and 2000.
            std::sort(lessons.begin(), lessons.end(), std::greater<>());
            std::vector<QString> title_of(lessons.size());
            for (size_t i = 0; i < lessons.size(); ++i) {
                QStringList words{"alle"};
                if (i % 40 == 7) words << "jeder";
                if (i >= 1030) words << "viele";
                if (i == 3 || i == 900 || i == 2000) words << "selten";
                title_of[i] = words.join(' ');
                const auto& [monday, weekday, hour] = lessons[i];
                newest_first_.push_back({title_of[i], {monday.addDays(weekday), hour}});
            }
            std::vector<size_t> order(lessons.size());
            std::iota(order.begin(), order.end(), size_t(0));
            // Plans go in shuffled with a fixed seed, so the insert order differs from the date
            // order but repeats on every run. They are written with raw SQL in one transaction,
            // leaving the indexing to the triggers.
            std::shuffle(order.begin(), order.end(), std::mt19937(35));
            SqlConnection& con = raw_sql(*many_plans_->db);
            SqlTransaction tx(con);
            auto insert = con.prepare(
                "INSERT INTO lesson_plans (week_start, weekday, hour, title) VALUES (?, ?, ?, ?)");
            for (const size_t i : order) {
                const auto& [monday, weekday, hour] = lessons[i];
                insert.reset();
                insert.bind_all(monday.toString(Qt::ISODate), weekday, hour, title_of[i]).exec();
            }
            tx.commit();
        }
        std::vector<std::pair<QDate, int>> expected;
        int hits = 0;
        // Builds the expectation from newest_first_. A lesson hits when every query word is a
        // prefix of some title word. The first 30 hits are kept while hits goes on counting all of
        // them, so more_plans must be true exactly when over 30 matched; for selten that is three,
        // for keiner none.
        const QStringList words = query.split(' ');
        for (const auto& [title, lesson] : newest_first_) {
            const QStringList in_title = title.split(' ');
            const bool hit = std::all_of(words.begin(), words.end(), [&](const QString& w) {
                return std::any_of(in_title.begin(), in_title.end(), [&](const QString& t) { return t.startsWith(w); });
            });
            if (hit && hits++ < 30) expected.push_back(lesson);
        }
        const SearchResults r = SearchStore(*many_plans_->db).search(query, 30);
        std::vector<std::pair<QDate, int>> found;
        for (const PlanHit& h : r.plans) found.emplace_back(h.date, h.hour);
        QCOMPARE(found, expected);
        QCOMPARE(r.more_plans, hits > 30);
    }

    // Entries come by their sequence's title, then by position, however
    // many hold the word and in whatever order they were written.
    void entries_come_in_their_sequences_order_however_many_hold_the_word_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("every entry") << "schritt";
        QTest::newRow("every 7th entry") << "teil";
    }

    void entries_come_in_their_sequences_order_however_many_hold_the_word() {
        QFETCH(QString, query);
        Fixture fx;
        Database& db = *fx.db;
        const qint64 subject = TimetableStore(db).add_subject("Mathe", "#214a72", "#2f6aa3", "#e8f1fb");
        // Sixteen sequences of 25 entries, 400 in all. Names that differ only in case, like Birne
        // and birne or ZINS and zins, make the order fall back to the sequence id.
        const QStringList names{"Zahlen", "apfel", "Birne", "birne", "Kreis", "kreise", "Ecke", "dreieck",
                                "Winkel", "ZINS", "zins", "Bruch", "Gerade", "achse", "Prisma", "mittel"};
        std::mt19937 rng(35);
        struct Entry {
            QString sequence;
            qint64 sequence_id;
            int position;
            QString title;
        };
        std::vector<Entry> entries;
        for (const QString& name : names) {
            const qint64 sequence = SequenceStore(db).create_sequence(subject, name);
            std::vector<int> positions(25);
            std::iota(positions.begin(), positions.end(), 1);
            std::shuffle(positions.begin(), positions.end(), rng);
            for (const int p : positions) {
                // Counted over all sequences, every seventh entry written gets Schritt Teil; the
                // others get only Schritt.
                const QString title = (entries.size() % 7 == 3) ? "Schritt Teil" : "Schritt";
                SequenceStore(db).create_sequence_entry(sequence, p, {.title = title});
                entries.push_back({name, sequence, p, title});
            }
        }
        // The expected order is sequence title compared case-insensitively, then sequence id for
        // equal titles, then position. Positions were written shuffled, so the store must sort
        // them itself.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return std::tuple(a.sequence.toLower(), a.sequence_id, a.position) <
                   std::tuple(b.sequence.toLower(), b.sequence_id, b.position);
        });
        std::vector<std::pair<qint64, qint64>> expected;
        int hits = 0;
        for (const Entry& e : entries) {
            // For these titles a contained query word is also a word start, so contains gives the
            // same hits as prefix matching.
            if (e.title.toLower().contains(query) && hits++ < 30) expected.emplace_back(e.sequence_id, e.position);
        }
        const SearchResults r = SearchStore(db).search(query, 30);
        std::vector<std::pair<qint64, qint64>> found;
        for (const SequenceHit& h : r.sequences) found.emplace_back(h.sequence_id, h.position);
        QCOMPARE(found, expected);
        QCOMPARE(r.more_sequences, hits > 30);
    }

    void a_hit_says_where_it_is_and_groups_are_cut() {
        Fixture fx;
        Database& db = *fx.db;
        const qint64 mathe =
            TimetableStore(db).add_subject("Mathe", "#214a72", "#2f6aa3", "#e8f1fb");
        const qint64 physik =
            TimetableStore(db).add_subject("Physik", "#214a72", "#2f6aa3", "#e8f1fb");
        const qint64 klasse = TimetableStore(db).add_class("7b");
        // Wednesday hour 3 is Mathe for 7b with Physik as its split, so a hit there names both
        // subjects joined by a slash.
        TimetableStore(db).set_timetable_cell(2, 3, mathe, klasse);
        TimetableStore(db).set_timetable_split(2, 3, physik);
        for (int week = 1; week <= 5; ++week) {
            PlanStore(db).write_plan({2027, week, 2, 3},
                                     {.title = QStringLiteral("Hebel %1").arg(week)});
        }
        // With a limit of 3, only the newest three of the five come back and more_plans reports
        // the rest; a limit of 5 leaves none over.
        SearchResults r = SearchStore(db).search("hebel", 3);
        QCOMPARE(titles(r.plans), (QStringList{"Hebel 5", "Hebel 4", "Hebel 3"}));
        QVERIFY(r.more_plans);
        const PlanHit& h = r.plans[0];
        QCOMPARE(h.date, QDate(2027, 2, 3));  // Wednesday of week 5
        QCOMPARE(h.year, 2027);
        QCOMPARE(h.week, 5);
        QCOMPARE(h.hour, 3);
        QCOMPARE(h.subject, QStringLiteral("Mathe / Physik"));
        QCOMPARE(h.class_name, QStringLiteral("7b"));
        QVERIFY(!SearchStore(db).search("hebel", 5).more_plans);
    }

    void excerpts_cut_around_the_match_and_mark_it_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("prefix of a word")
            << "Wir üben Bruchrechnung." << "bruch" << "Wir üben Bruchrechnung." << QStringList{"Bruch"};
        // Folding makes ub match both Üb and üb, and the marks cover the original characters.
        QTest::newRow("umlaut marked whole")
            << "Übung und übrigens" << "ub" << "Übung und übrigens" << QStringList{"Üb", "üb"};
        // The decomposed Ü is two code units, U plus a combining mark, and the mark range covers
        // both.
        QTest::newRow("decomposed umlaut keeps its mark")
            << QString::fromUtf8("U\xcc\x88" "bung") << "ü" << QString::fromUtf8("U\xcc\x88" "bung")
            << QStringList{QString::fromUtf8("U\xcc\x88")};
        QTest::newRow("lines become one")
            << "Erst\n\n  dann  Hebel" << "hebel" << "Erst dann Hebel" << QStringList{"Hebel"};
        // The match sits after 200 characters of Wort. The excerpt opens five words before it with
        // an ellipsis and ends with an ellipsis after the thirteenth Rest.
        QTest::newRow("late match in a long text")
            << QString("Wort ").repeated(40) + "Hebelgesetz am Ende " + QString("Rest ").repeated(40)
            << "hebel"
            << "…Wort Wort Wort Wort Wort Hebelgesetz am Ende " + QString("Rest ").repeated(12) + "Rest…"
            << QStringList{"Hebel"};
        QTest::newRow("match near the end opens at a word")
            << "Zuerst wiederholen wir die Zellatmung, dann beobachten wir die Gärung im Kolben; die "
               "Pizza-Teige stehen 30 Minuten bei 35 °C im Wasserbad."
            << "pizza"
            << "…dann beobachten wir die Gärung im Kolben; die Pizza-Teige stehen 30 Minuten bei 35 °C "
               "im Wasserbad."
            << QStringList{"Pizza"};
        QTest::newRow("a long word before the match stays out")
            << QString(300, 'x') + " Ziel" << "ziel" << "…Ziel"
            << QStringList{"Ziel"};
        QTest::newRow("a long word is cut")
            << "Ziel " + QString(300, 'x') << "ziel" << "Ziel " + QString(105, 'x') + "…"
            << QStringList{"Ziel"};
        // Angle brackets and the ampersand stay plain text in the excerpt. Marks are listed in
        // text order, so the two b of the tags flank Hebel whatever the order of the query words.
        QTest::newRow("markup stays text")
            << "<b>Hebel</b> & Co" << "hebel b" << "<b>Hebel</b> & Co" << QStringList{"b", "Hebel", "b"};
    }

    void excerpts_cut_around_the_match_and_mark_it() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, excerpt);
        QFETCH(QStringList, marks);
        // Works on the text functions alone, without a database: the query is folded into terms,
        // and the text is cut and marked by them.
        const Excerpt e = search_text::make_excerpt(text, search_text::folded_terms(query));
        QCOMPARE(e.text, excerpt);
        QCOMPARE(marked(e), marks);
    }
};

KALVORA_TEST_MAIN(TestSearch)
#include "test_search.moc"
