// The full-text index (SQLite FTS5) over plans, sequences, sequence entries
// and appointments, and the search that reads it.
//
// The index tables hold no text of their own (external content): they read
// the rows they index from the tables themselves, and triggers keep them
// current. A plan's index row also holds the names of its attached files,
// which live in another table; it reads them through a view, and the
// attachment triggers renew the plan's row around every change of its files.
// An external-content index must be told the exact values it indexed when a
// row goes, so every trigger takes them from the same view the index was
// built from.

#include "db.h"

#include "db_rows.h"
#include "week_timetable.h"

#include <QDate>
#include <sqlite3.h>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace {

// Case and umlauts fold away: "übung" finds "Übung", "uebung" does not.
#define KALVORA_TOKENIZE "tokenize = 'unicode61 remove_diacritics 2'"

// The names of a plan's files, in the order they were added.
#define KALVORA_PLAN_FILES(ROWID)                                                        \
    "COALESCE((SELECT group_concat(n, ' ') FROM (SELECT original_name AS n "           \
    "FROM lesson_plan_attachments WHERE plan_rowid = " ROWID " ORDER BY id)), '')"

#define KALVORA_PLAN_COLUMNS "title, notes, material, homework, files"

// Delete and insert a plan's index row as the view gives it now; nothing
// happens for a plan row that doesn't exist (files of a deleted plan).
#define KALVORA_PLAN_UNINDEX(ROWID)                                                      \
    "INSERT INTO search_plans (search_plans, rowid, " KALVORA_PLAN_COLUMNS ") "          \
    "SELECT 'delete', plan_rowid, " KALVORA_PLAN_COLUMNS                                  \
    " FROM search_plan_source WHERE plan_rowid = " ROWID ";"
#define KALVORA_PLAN_INDEX(ROWID)                                                        \
    "INSERT INTO search_plans (rowid, " KALVORA_PLAN_COLUMNS ") "                        \
    "SELECT plan_rowid, " KALVORA_PLAN_COLUMNS                                            \
    " FROM search_plan_source WHERE plan_rowid = " ROWID ";"

// The index tables, and the view that gives a plan with the names of its files.
const char* const SEARCH_TABLES =
    "CREATE VIEW IF NOT EXISTS search_plan_source AS "
    "SELECT p.rowid AS plan_rowid, p.title AS title, p.notes AS notes, p.material AS material, "
    "p.homework AS homework, " KALVORA_PLAN_FILES("p.rowid") " AS files FROM lesson_plans p;"
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_plans USING fts5("
    KALVORA_PLAN_COLUMNS ", content = 'search_plan_source', content_rowid = 'plan_rowid', "
    KALVORA_TOKENIZE ", prefix = '2 3');"
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_sequences USING fts5(title, description, "
    "content = 'sequences', content_rowid = 'id', " KALVORA_TOKENIZE ");"
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_entries USING fts5(title, notes, material, "
    "homework, content = 'sequence_entries', content_rowid = 'id', " KALVORA_TOKENIZE ");"
    "CREATE VIRTUAL TABLE IF NOT EXISTS search_appointments USING fts5(title, notes, "
    "content = 'appointments', content_rowid = 'id', " KALVORA_TOKENIZE ");";

// The triggers that keep the index current. They exist only while the index
// is filled: an external-content index refuses to forget a row it does not
// hold ("database disk image is malformed"), so a plan edited in an unfilled
// index would fail to save.
const char* const SEARCH_TRIGGERS =
    // Plans.
    "CREATE TRIGGER IF NOT EXISTS search_plans_ai AFTER INSERT ON lesson_plans BEGIN "
    KALVORA_PLAN_INDEX("new.rowid") " END;"
    "CREATE TRIGGER IF NOT EXISTS search_plans_ad AFTER DELETE ON lesson_plans BEGIN "
    "INSERT INTO search_plans (search_plans, rowid, " KALVORA_PLAN_COLUMNS ") VALUES ('delete', "
    "old.rowid, old.title, old.notes, old.material, old.homework, "
    KALVORA_PLAN_FILES("old.rowid") "); END;"
    "CREATE TRIGGER IF NOT EXISTS search_plans_au AFTER UPDATE OF title, notes, material, homework "
    "ON lesson_plans BEGIN "
    "INSERT INTO search_plans (search_plans, rowid, " KALVORA_PLAN_COLUMNS ") VALUES ('delete', "
    "old.rowid, old.title, old.notes, old.material, old.homework, "
    KALVORA_PLAN_FILES("old.rowid") "); "
    KALVORA_PLAN_INDEX("new.rowid") " END;"

    "CREATE TRIGGER IF NOT EXISTS search_plan_files_bi BEFORE INSERT ON lesson_plan_attachments "
    "BEGIN " KALVORA_PLAN_UNINDEX("new.plan_rowid") " END;"
    "CREATE TRIGGER IF NOT EXISTS search_plan_files_ai AFTER INSERT ON lesson_plan_attachments "
    "BEGIN " KALVORA_PLAN_INDEX("new.plan_rowid") " END;"
    "CREATE TRIGGER IF NOT EXISTS search_plan_files_bd BEFORE DELETE ON lesson_plan_attachments "
    "BEGIN " KALVORA_PLAN_UNINDEX("old.plan_rowid") " END;"
    "CREATE TRIGGER IF NOT EXISTS search_plan_files_ad AFTER DELETE ON lesson_plan_attachments "
    "BEGIN " KALVORA_PLAN_INDEX("old.plan_rowid") " END;"
    // A file moved to another plan or renamed changes both plans' rows.
    "CREATE TRIGGER IF NOT EXISTS search_plan_files_bu BEFORE UPDATE OF plan_rowid, original_name "
    "ON lesson_plan_attachments BEGIN " KALVORA_PLAN_UNINDEX("old.plan_rowid")
    " INSERT INTO search_plans (search_plans, rowid, " KALVORA_PLAN_COLUMNS ") "
    "SELECT 'delete', plan_rowid, " KALVORA_PLAN_COLUMNS " FROM search_plan_source "
    "WHERE plan_rowid = new.plan_rowid AND new.plan_rowid IS NOT old.plan_rowid; END;"
    "CREATE TRIGGER IF NOT EXISTS search_plan_files_au AFTER UPDATE OF plan_rowid, original_name "
    "ON lesson_plan_attachments BEGIN " KALVORA_PLAN_INDEX("old.plan_rowid")
    " INSERT INTO search_plans (rowid, " KALVORA_PLAN_COLUMNS ") "
    "SELECT plan_rowid, " KALVORA_PLAN_COLUMNS " FROM search_plan_source "
    "WHERE plan_rowid = new.plan_rowid AND new.plan_rowid IS NOT old.plan_rowid; END;"

    // Sequences.

    "CREATE TRIGGER IF NOT EXISTS search_sequences_ai AFTER INSERT ON sequences BEGIN "
    "INSERT INTO search_sequences (rowid, title, description) "
    "VALUES (new.id, new.title, new.description); END;"
    "CREATE TRIGGER IF NOT EXISTS search_sequences_ad AFTER DELETE ON sequences BEGIN "
    "INSERT INTO search_sequences (search_sequences, rowid, title, description) "
    "VALUES ('delete', old.id, old.title, old.description); END;"
    "CREATE TRIGGER IF NOT EXISTS search_sequences_au AFTER UPDATE ON sequences BEGIN "
    "INSERT INTO search_sequences (search_sequences, rowid, title, description) "
    "VALUES ('delete', old.id, old.title, old.description); "
    "INSERT INTO search_sequences (rowid, title, description) "
    "VALUES (new.id, new.title, new.description); END;"

    // Sequence entries.

    "CREATE TRIGGER IF NOT EXISTS search_entries_ai AFTER INSERT ON sequence_entries BEGIN "
    "INSERT INTO search_entries (rowid, title, notes, material, homework) "
    "VALUES (new.id, new.title, new.notes, new.material, new.homework); END;"
    "CREATE TRIGGER IF NOT EXISTS search_entries_ad AFTER DELETE ON sequence_entries BEGIN "
    "INSERT INTO search_entries (search_entries, rowid, title, notes, material, homework) "
    "VALUES ('delete', old.id, old.title, old.notes, old.material, old.homework); END;"
    // Moving an entry changes only its position: the index stays as it is.
    "CREATE TRIGGER IF NOT EXISTS search_entries_au AFTER UPDATE OF id, title, notes, material, "
    "homework ON sequence_entries BEGIN "
    "INSERT INTO search_entries (search_entries, rowid, title, notes, material, homework) "
    "VALUES ('delete', old.id, old.title, old.notes, old.material, old.homework); "
    "INSERT INTO search_entries (rowid, title, notes, material, homework) "
    "VALUES (new.id, new.title, new.notes, new.material, new.homework); END;"

    // Appointments.

    "CREATE TRIGGER IF NOT EXISTS search_appointments_ai AFTER INSERT ON appointments BEGIN "
    "INSERT INTO search_appointments (rowid, title, notes) VALUES (new.id, new.title, new.notes); "
    "END;"
    "CREATE TRIGGER IF NOT EXISTS search_appointments_ad AFTER DELETE ON appointments BEGIN "
    "INSERT INTO search_appointments (search_appointments, rowid, title, notes) "
    "VALUES ('delete', old.id, old.title, old.notes); END;"
    "CREATE TRIGGER IF NOT EXISTS search_appointments_au AFTER UPDATE OF id, title, notes "
    "ON appointments BEGIN "
    "INSERT INTO search_appointments (search_appointments, rowid, title, notes) "
    "VALUES ('delete', old.id, old.title, old.notes); "
    "INSERT INTO search_appointments (rowid, title, notes) VALUES (new.id, new.title, new.notes); "
    "END;";

// Every schema object of the index, so that a file that lacks any of them
// (a file from before the search, a restored archive, a file opened but not
// indexed yet) is indexed afresh.
const char* const SEARCH_TABLE_NAMES[] = {
    "search_plan_source", "search_plans", "search_sequences", "search_entries",
    "search_appointments",
};
const char* const SEARCH_TRIGGER_NAMES[] = {
    "search_plans_ai",       "search_plans_ad",        "search_plans_au",
    "search_plan_files_bi",  "search_plan_files_ai",   "search_plan_files_bd",
    "search_plan_files_ad",  "search_plan_files_bu",   "search_plan_files_au",
    "search_sequences_ai",   "search_sequences_ad",    "search_sequences_au",
    "search_entries_ai",     "search_entries_ad",      "search_entries_au",
    "search_appointments_ai", "search_appointments_ad", "search_appointments_au",
};

const char* const REBUILD_INDEX =
    "INSERT INTO search_plans (search_plans) VALUES ('rebuild');"
    "INSERT INTO search_sequences (search_sequences) VALUES ('rebuild');"
    "INSERT INTO search_entries (search_entries) VALUES ('rebuild');"
    "INSERT INTO search_appointments (search_appointments) VALUES ('rebuild');";

// A settings row that says the index still has to be filled from the rows.
const char* const SEARCH_PENDING_KEY = "search_index_pending";

QDate plan_date(const QString& week_start, int weekday, int year, int week) {
    QDate monday = QDate::fromString(week_start, Qt::ISODate);
    if (!monday.isValid() && year > 0 && week > 0) {
        try {
            monday = QDate::fromString(iso_week_start(year, week), Qt::ISODate);
        } catch (const std::exception&) {
            return {};
        }
    }
    return monday.isValid() ? monday.addDays(weekday) : QDate();
}

QString subject_text(const QString& main, const QString& split) {
    if (main.isEmpty()) return split;
    return split.isEmpty() ? main : main + QStringLiteral(" / ") + split;
}

}  // namespace

bool Database::has_search_index() {
    return has_search_objects(SearchObjects::Tables) && has_search_objects(SearchObjects::Triggers);
}

bool Database::has_search_objects(SearchObjects which) {
    auto st = con_.prepare("SELECT count(*) FROM sqlite_master WHERE name = ?");
    auto exists = [&](const char* name) {
        st.reset();
        st.bind_all(QString::fromLatin1(name));
        return st.step() && st.int64(0) != 0;
    };
    if (which == SearchObjects::Tables)
        return std::all_of(std::begin(SEARCH_TABLE_NAMES), std::end(SEARCH_TABLE_NAMES), exists);
    if (which == SearchObjects::Triggers)
        return std::all_of(std::begin(SEARCH_TRIGGER_NAMES), std::end(SEARCH_TRIGGER_NAMES), exists);
    if (which == SearchObjects::AnyTable)
        return std::any_of(std::begin(SEARCH_TABLE_NAMES), std::end(SEARCH_TABLE_NAMES), exists);
    return std::any_of(std::begin(SEARCH_TRIGGER_NAMES), std::end(SEARCH_TRIGGER_NAMES), exists);
}

// Filling the index reads every plan, which on years of data would slow the
// opening (and with it the start before the window shows) by far more than
// everything else it does. An opening that finds the index incomplete
// therefore only creates its tables, takes its triggers away, and marks it
// as to be filled; the filling (tables, triggers and contents in one
// transaction) runs after the window has shown, or before the first search
// at the latest. Until then writes need no index: the filling reads every
// row as it is then. A new file has no index at all until that filling:
// making its tables and triggers was two thirds of creating the file, and
// the first start waited for it.
void Database::init_search_index() {
    if (has_search_index()) return;
    // Already waiting for its filling: an opening must not write again, or
    // every start of an old file would count as a change until the filling.
    if (search_index_marked() && has_search_objects(SearchObjects::Tables) &&
        !has_search_objects(SearchObjects::AnyTrigger))
        return;
    auto st = con_.prepare(
        "SELECT EXISTS (SELECT 1 FROM lesson_plans) OR EXISTS (SELECT 1 FROM sequences) "
        "OR EXISTS (SELECT 1 FROM sequence_entries) OR EXISTS (SELECT 1 FROM appointments)");
    if (!st.step() || st.int64(0) == 0) {
        // Nothing to read. No index at all is a new file's, made by the
        // filling; a part of one left from before is made whole at once.
        if (has_search_objects(SearchObjects::AnyTable) ||
            has_search_objects(SearchObjects::AnyTrigger))
            fill_search_index();
        return;
    }
    for (const char* name : SEARCH_TRIGGER_NAMES) {
        con_.exec_script(QByteArray("DROP TRIGGER IF EXISTS ").append(name).constData());
    }
    con_.exec_script(SEARCH_TABLES);
    con_.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')")
        .bind_all(QString::fromLatin1(SEARCH_PENDING_KEY))
        .exec();
}

void Database::fill_search_index() {
    con_.exec_script(SEARCH_TABLES);
    con_.exec_script(SEARCH_TRIGGERS);
    con_.exec_script(REBUILD_INDEX);
    con_.prepare("DELETE FROM settings WHERE key = ?")
        .bind_all(QString::fromLatin1(SEARCH_PENDING_KEY))
        .exec();
}

bool Database::search_index_marked() {
    auto st = con_.prepare("SELECT 1 FROM settings WHERE key = ?");
    st.bind_all(QString::fromLatin1(SEARCH_PENDING_KEY));
    return st.step();
}

bool Database::search_index_pending() {
    return search_index_marked() || !has_search_objects(SearchObjects::AnyTable);
}

bool Database::ensure_search_index_built() {
    if (!search_index_pending()) return false;
    rebuild_search_index();
    return true;
}

void Database::rebuild_search_index() {
    // The mark goes in the same transaction: a failed filling (a locked
    // file) keeps it, and the next attempt starts over.
    SqlTransaction tx(con_);
    fill_search_index();
    tx.commit();
}

// The newest lessons first: the teacher mostly looks for the last time she
// taught something. The cheap way to the newest hits depends on how many
// plans hold the words. A word of many plans has enough hits among the
// newest plans: the index is asked only for the rowids these span. Failing
// that, all hits are read: a few are each looked up and sorted; of many,
// the plans are walked newest first along the key until enough of them are
// hits. Every way gives the key's order, which is unique.
std::vector<qint64> Database::newest_plan_hits(const QString& match, int limit) {
    // Enough for a word of one plan in thirty; the index reads little more
    // for them than for a screenful.
    constexpr int RECENT_PLANS = 1024;
    // Looking a hit up costs about as much as walking some dozens of plans.
    constexpr size_t FEW_HITS = 1000;
    const auto hits_between = [&](qint64 low, qint64 high) {
        std::vector<qint64> hits;
        auto st = con_.prepare(
            "SELECT rowid FROM search_plans WHERE search_plans MATCH ? AND rowid BETWEEN ? AND ?");
        st.bind_all(match, low, high);
        while (st.step()) hits.push_back(st.int64(0));
        if (!std::is_sorted(hits.begin(), hits.end())) std::sort(hits.begin(), hits.end());
        return hits;
    };
    const auto newest_of = [&](const std::vector<qint64>& hits, int walk) {
        std::vector<qint64> newest;
        auto st = con_.prepare(
            "SELECT rowid FROM lesson_plans ORDER BY week_start DESC, weekday DESC, hour DESC LIMIT ?");
        st.bind_all(walk);
        while (static_cast<int>(newest.size()) < limit && st.step()) {
            const qint64 rowid = st.int64(0);
            if (std::binary_search(hits.begin(), hits.end(), rowid)) newest.push_back(rowid);
        }
        return newest;
    };

    std::vector<qint64> recent;
    {
        auto st = con_.prepare(
            "SELECT rowid FROM lesson_plans ORDER BY week_start DESC, weekday DESC, hour DESC LIMIT ?");
        st.bind_all(RECENT_PLANS);
        while (st.step()) recent.push_back(st.int64(0));
    }
    if (recent.empty()) return {};
    const auto [low, high] = std::minmax_element(recent.begin(), recent.end());
    std::vector<qint64> newest = newest_of(hits_between(*low, *high), RECENT_PLANS);
    // Every plan was among the recent ones, or enough of them are hits.
    if (static_cast<int>(recent.size()) < RECENT_PLANS || static_cast<int>(newest.size()) == limit)
        return newest;

    const std::vector<qint64> hits =
        hits_between(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (hits.size() > FEW_HITS) return newest_of(hits, -1);
    newest.clear();
    // "+" keeps the planner from walking every plan for a few hits.
    auto st = con_.prepare(
        "SELECT rowid FROM lesson_plans WHERE rowid IN "
        "(SELECT rowid FROM search_plans WHERE search_plans MATCH ?) "
        "ORDER BY +week_start DESC, weekday DESC, hour DESC LIMIT ?");
    st.bind_all(match, limit);
    while (st.step()) newest.push_back(st.int64(0));
    return newest;
}

// Sequence entries in the order they are shown: by their sequence's title,
// then by position. A word of many entries is found in the first sequences
// walked in that order; a few hits are cheaper sorted.
std::vector<qint64> Database::first_entry_hits(const QString& match, int limit) {
    constexpr size_t FEW_HITS = 300;
    std::vector<qint64> hits;
    {
        auto st = con_.prepare("SELECT rowid FROM search_entries WHERE search_entries MATCH ?");
        st.bind_all(match);
        while (st.step()) hits.push_back(st.int64(0));
    }
    std::vector<qint64> first;
    if (hits.size() <= FEW_HITS) {
        auto st = con_.prepare(
            "SELECT e.id FROM search_entries f JOIN sequence_entries e ON e.id = f.rowid "
            "JOIN sequences s ON s.id = e.sequence_id WHERE search_entries MATCH ? "
            "ORDER BY s.title COLLATE NOCASE, s.id, e.position LIMIT ?");
        st.bind_all(match, limit);
        while (st.step()) first.push_back(st.int64(0));
        return first;
    }
    if (!std::is_sorted(hits.begin(), hits.end())) std::sort(hits.begin(), hits.end());
    std::vector<qint64> sequences;
    {
        auto st = con_.prepare("SELECT id FROM sequences ORDER BY title COLLATE NOCASE, id");
        while (st.step()) sequences.push_back(st.int64(0));
    }
    for (const qint64 sequence : sequences) {
        auto st = con_.prepare("SELECT id FROM sequence_entries WHERE sequence_id = ? ORDER BY position");
        st.bind_all(sequence);
        while (static_cast<int>(first.size()) < limit && st.step()) {
            const qint64 id = st.int64(0);
            if (std::binary_search(hits.begin(), hits.end(), id)) first.push_back(id);
        }
        if (static_cast<int>(first.size()) == limit) break;
    }
    return first;
}

SearchResults Database::search(const QString& query, int per_group) {
    SearchResults out;
    const QString match = search_text::fts_query(query);
    if (match.isEmpty() || per_group <= 0) return out;
    // Never an answer from an index that is not filled yet.
    ensure_search_index_built();
    // One read for all the statements below: the file is locked and checked
    // for changes once, not at each of some sixty statements.
    struct ReadTransaction {
        SqlConnection& con;
        bool own = !con.in_transaction();
        explicit ReadTransaction(SqlConnection& c) : con(c) {
            if (own) con.exec_script("BEGIN");
        }
        ~ReadTransaction() {
            if (own && con.in_transaction()) sqlite3_exec(con.handle(), "COMMIT", nullptr, nullptr, nullptr);
        }
    } read(con_);
    const QStringList terms = search_text::folded_terms(query);
    // One more than shown tells whether the group was cut.
    const int fetch = per_group + 1;
    using search_text::first_matching_excerpt;
    using search_text::make_excerpt;

    // The subject and class of a hit are those of its week's lesson; the
    // few hits share the timetables and names read once.
    std::optional<TimetableCalendar> timetables;
    std::map<qint64, QString> subject_names, class_names;
    auto name_of = [&](const char* sql, std::map<qint64, QString>& memo,
                       std::optional<qint64> id) -> QString {
        if (!id) return {};
        auto found = memo.find(*id);
        if (found == memo.end()) {
            auto st = con_.prepare(sql);
            st.bind_all(*id);
            found = memo.emplace(*id, st.step() ? st.text(0) : QString()).first;
        }
        return found->second;
    };
    for (const qint64 rowid : newest_plan_hits(match, fetch)) {
        if (static_cast<int>(out.plans.size()) == per_group) {
            out.more_plans = true;
            break;
        }
        // A plan belongs to its own class, else to the class of its slot's
        // cell in its week.
        auto st = con_.prepare(
            "SELECT p.rowid, p.week_start, p.year, p.week, p.weekday, p.hour, p.title, p.notes, "
            "p.material, p.homework, " KALVORA_PLAN_FILES("p.rowid") ", p.class_id "
            "FROM lesson_plans p WHERE p.rowid = ?");
        st.bind_all(rowid);
        if (!st.step()) continue;
        PlanHit h;
        h.rowid = st.int64(0);
        h.year = static_cast<int>(st.int64(2));
        h.week = static_cast<int>(st.int64(3));
        h.weekday = static_cast<int>(st.int64(4));
        h.hour = static_cast<int>(st.int64(5));
        h.date = plan_date(st.text(1), h.weekday, h.year, h.week);
        h.title = make_excerpt(st.text(6), terms);
        h.excerpt = first_matching_excerpt({{QString(), st.text(7)},
                                            {QStringLiteral("Material"), st.text(8)},
                                            {QStringLiteral("Hausaufgabe"), st.text(9)},
                                            {QStringLiteral("Dateien"), st.text(10)}},
                                           terms);
        std::optional<qint64> class_id = st.opt_int64(11);
        CellRecord cell;
        if (h.date.isValid()) {
            if (!timetables) timetables.emplace(*this);
            cell = timetables->lesson(iso_week_of(h.date), h.weekday, h.hour);
        }
        if (cell.subject_id) {
            h.subject = subject_text(name_of("SELECT name FROM subjects WHERE id = ?", subject_names,
                                             cell.subject_id),
                                     name_of("SELECT name FROM subjects WHERE id = ?", subject_names,
                                             cell.subject2_id));
            if (!class_id) class_id = cell.class_id;
        }
        h.class_name = name_of("SELECT name FROM classes WHERE id = ?", class_names, class_id);
        out.plans.push_back(std::move(h));
    }

    {
        auto st = con_.prepare(
            "SELECT s.id, s.title, s.description, sub.name FROM search_sequences f "
            "JOIN sequences s ON s.id = f.rowid LEFT JOIN subjects sub ON sub.id = s.subject_id "
            "WHERE search_sequences MATCH ? ORDER BY s.title COLLATE NOCASE, s.id LIMIT ?");
        st.bind_all(match, fetch);
        while (st.step()) {
            SequenceHit h;
            h.sequence_id = st.int64(0);
            h.sequence_title = st.text(1);
            h.title = make_excerpt(st.text(1), terms);
            h.excerpt = first_matching_excerpt({{QString(), st.text(2)}}, terms);
            h.subject = st.text(3);
            out.sequences.push_back(std::move(h));
        }
    }
    for (const qint64 id : first_entry_hits(match, fetch)) {
        auto st = con_.prepare(
            "SELECT e.id, e.sequence_id, e.position, e.title, e.notes, e.material, e.homework, "
            "s.title, sub.name FROM sequence_entries e "
            "JOIN sequences s ON s.id = e.sequence_id "
            "LEFT JOIN subjects sub ON sub.id = s.subject_id WHERE e.id = ?");
        st.bind_all(id);
        if (!st.step()) continue;
        SequenceHit h;
        h.entry_id = st.int64(0);
        h.sequence_id = st.int64(1);
        h.position = st.int64(2);
        h.title = make_excerpt(st.text(3), terms);
        h.excerpt = first_matching_excerpt({{QString(), st.text(4)},
                                            {QStringLiteral("Material"), st.text(5)},
                                            {QStringLiteral("Hausaufgabe"), st.text(6)}},
                                           terms);
        h.sequence_title = st.text(7);
        h.subject = st.text(8);
        out.sequences.push_back(std::move(h));
    }
    // A sequence and its entries stay together: the sequence, then its
    // entries by position.
    std::stable_sort(out.sequences.begin(), out.sequences.end(),
                     [](const SequenceHit& a, const SequenceHit& b) {
                         const int t = QString::compare(a.sequence_title, b.sequence_title,
                                                        Qt::CaseInsensitive);
                         if (t != 0) return t < 0;
                         if (a.sequence_id != b.sequence_id) return a.sequence_id < b.sequence_id;
                         if (a.entry_id.has_value() != b.entry_id.has_value()) return !a.entry_id;
                         return a.position < b.position;
                     });
    if (static_cast<int>(out.sequences.size()) > per_group) {
        out.sequences.resize(static_cast<size_t>(per_group));
        out.more_sequences = true;
    }

    {
        // The newest first, as with plans.
        auto st = con_.prepare(
            "SELECT a.id, a.starts_at, a.title, a.notes FROM search_appointments f "
            "JOIN appointments a ON a.id = f.rowid WHERE search_appointments MATCH ? "
            "ORDER BY a.starts_at DESC, a.id DESC LIMIT ?");
        st.bind_all(match, fetch);
        while (st.step()) {
            if (static_cast<int>(out.appointments.size()) == per_group) {
                out.more_appointments = true;
                break;
            }
            AppointmentHit h;
            h.id = st.int64(0);
            h.starts_at = st.text(1);
            h.title = make_excerpt(st.text(2), terms);
            h.excerpt = first_matching_excerpt({{QString(), st.text(3)}}, terms);
            out.appointments.push_back(std::move(h));
        }
    }
    return out;
}
