#pragma once

#include "calendar.h"
#include "errors.h"
#include "search.h"
#include "sqlite_wrap.h"

#include <QString>
#include <memory>

// The layout of the store's file that this program writes, kept in the
// file's user_version (0 in files of the earliest layouts). Each number has
// its step from the one before (db.cpp). A file with a higher number comes
// from a newer Kalvora; a restore refuses it.
inline constexpr int STORE_FORMAT_VERSION = 2;

// The store: one SQLite file, opened (and migrated) on construction. The
// operations live in one small type per domain that shares this connection
// (store_timetable.h, store_plans.h, store_sequences.h,
// store_appointments.h, store_scheduling.h, store_search.h). Every write has
// committed when it returns; a write of several statements is one
// transaction. Refused input throws InputError with a German message,
// database failures throw DatabaseError with a German sentence (SQLite's
// text on a second line), a data folder that can't be made FileError.
class Database {
public:
    explicit Database(const QString& path);
    static std::unique_ptr<Database> open_default();

    const QString& path() const { return path_; }
    // Many reads under one shared lock; see SqlReadSnapshot. Reads only.
    [[nodiscard]] SqlReadSnapshot read_snapshot() { return SqlReadSnapshot(con_); }
    // A unit of work over several operations of any domain: all of it is
    // stored when commit() is called, none of it when the object goes first.
    // Inside another one it joins that.
    [[nodiscard]] SqlTransaction transaction() { return SqlTransaction(con_); }
    // How long a statement waits for a file another program holds locked
    // before it fails.
    void set_busy_timeout(int ms) { con_.set_busy_timeout(ms); }
    // A consistent copy of the whole file at `target`, also while a
    // transaction is open (it is committed first).
    void copy_to(const QString& target);

    void close();
    void reopen();

    // Tells whether anything was written since a list was read: equal
    // versions mean no row and no table changed in between. This program
    // is the store's only writer.
    struct Version {
        SqlConnection::WriteMark rows;
        qint64 schema = -1;
        friend bool operator==(const Version&, const Version&) = default;
    };
    Version version();

private:
    friend class TimetableStore;
    friend class PlanStore;
    friend class SequenceStore;
    friend class AppointmentStore;
    friend class SchedulingStore;
    friend class SearchStore;
    // Tests craft rows and layouts the program never writes.
    friend struct StoreTestAccess;

    void open_steps();
    // Plans without weeks or class (written by an older layout or another
    // program) get them.
    void fill_unfilled_plans();
    qint64 get_default_class_id();
    bool index_exists(const QString& name);

    // Full-text search (db_search.cpp), offered through SearchStore.
    SearchResults search(const QString& query, int per_group);
    void rebuild_search_index();
    bool search_index_pending();
    bool ensure_search_index_built();
    bool has_search_index();
    std::vector<qint64> newest_plan_hits(const QString& match, int limit);
    std::vector<qint64> first_entry_hits(const QString& match, int limit);
    enum class SearchObjects { Tables, Triggers, AnyTable, AnyTrigger };
    // The mark an opening sets where the index is to be filled later.
    bool search_index_marked();
    bool has_search_objects(SearchObjects which);
    // Where any part of the index is missing: makes its tables and marks it
    // to be filled (at once where the store is empty but has part of an
    // index; a new file waits for the filling).
    void init_search_index();
    // Makes every part of the index and fills it from the rows; clears the mark.
    void fill_search_index();

    QString path_;
    SqlConnection con_;
};
