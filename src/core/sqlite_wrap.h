#pragma once

#include "errors.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class SqlConnection;

// How long a statement waits for another program that holds the file
// briefly (a backup tool, a second reader) before it gives up.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// The German sentence a teacher reads for an SQLite failure on `file`: what
// happened and what to do. `code` is the extended result code; the text is
// SQLite's own (it tells which name a UNIQUE violation concerns).
QString database_error_sentence(int code, const QString& sqlite_text, const QString& file);
// The exception for an SQLite failure: the sentence above, SQLite's text on a
// second line.
DatabaseError sqlite_error(int code, const std::string& sqlite_text, const QString& file);

// One prepared statement. Values are always bound, never spliced into SQL.
// Bind indexes start at 1 as in SQLite; column indexes start at 0.
// Statements come from their connection's cache (see SqlConnection::prepare)
// and go back to it, reset and without bindings, when they go out of scope.
class SqlStatement {
public:
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;
    SqlStatement(SqlStatement&& other) noexcept;
    SqlStatement& operator=(SqlStatement&&) = delete;

    SqlStatement& bind(int index, qint64 value);
    SqlStatement& bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    SqlStatement& bind(int index, double value);
    SqlStatement& bind(int index, const QString& value);
    SqlStatement& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
    SqlStatement& bind_null(int index);
    SqlStatement& bind(int index, std::nullopt_t) { return bind_null(index); }
    template <class T>
    SqlStatement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind_null(index);
    }

    // Binds every argument in order, starting at index 1.
    template <class... Args>
    SqlStatement& bind_all(const Args&... args) {
        int i = 1;
        (bind(i++, args), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void exec();
    void reset();

    int column_count() const;
    bool is_null(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    QString text(int col) const;  // NULL reads as an empty text
    std::optional<qint64> opt_int64(int col) const;
    std::optional<QString> opt_text(int col) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class SqlConnection;
    struct CacheSlot;
    SqlStatement(SqlConnection& con, sqlite3_stmt* stmt, CacheSlot* slot, quint64 generation)
        : con_(&con), stmt_(stmt), slot_(slot), generation_(generation) {}
    [[noreturn]] void fail(int rc) const;

    SqlConnection* con_;
    sqlite3_stmt* stmt_ = nullptr;
    // Where the statement returns to; null for one that is not cached.
    CacheSlot* slot_ = nullptr;
    // The connection's generation when prepared: after a close the slot is
    // gone and the statement is finalized instead.
    quint64 generation_ = 0;
};

// The idle statement of one SQL text, if any; a slot lives as long as its
// connection stays open.
struct SqlStatement::CacheSlot {
    sqlite3_stmt* idle = nullptr;
    int in_use = 0;
};

// One open SQLite connection, closed when it goes out of scope.
class SqlConnection {
public:
    SqlConnection() = default;
    explicit SqlConnection(const QString& path);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Opens (creating if absent) with the busy timeout set.
    void open(const QString& path);
    // How long a statement waits for a lock another connection holds; kept
    // over a reopening.
    void set_busy_timeout(int ms);
    // The wait of connections that set none, BUSY_TIMEOUT_MS unless changed:
    // tests of a locked file wait milliseconds instead of seconds.
    static void set_default_busy_timeout(int ms);
    void close() noexcept;
    bool is_open() const { return db_ != nullptr; }
    // True when SQLite could open the file only for reading.
    bool is_read_only() const;
    const QString& path() const { return path_; }

    // A statement for `sql`, taken from the cache when an idle one of the same
    // text is there, else prepared. A statement of that text still in use (a
    // nested query while the first one steps) is never handed out twice: the
    // nested caller gets a statement of its own.
    SqlStatement prepare(const char* sql);
    // Idle statements kept in the cache (for tests and benchmarks).
    int cached_statement_count() const;
    // Runs one or more statements that take no values (schema scripts).
    void exec_script(const char* sql);

    qint64 last_insert_rowid() const;
    int changes() const;
    // Equal between two calls when no row was written through this
    // connection in between and it was not closed.
    struct WriteMark {
        quint64 opening = 0;
        qint64 rows_written = -1;
        friend bool operator==(const WriteMark&, const WriteMark&) = default;
    };
    WriteMark write_mark() const;
    bool in_transaction() const;
    bool table_exists(const QString& table);
    bool table_has_column(const QString& table, const QString& column);

    sqlite3* handle() const { return db_; }
    std::string last_error() const;

    // Copies the whole database into a new file at `target` with SQLite's
    // online backup, in one pass; a consistent snapshot even while this
    // connection is in use. Throws DatabaseError; a failed copy leaves
    // whatever it wrote at `target` for the caller to remove.
    void backup_to(const QString& target);

private:
    friend class SqlStatement;
    struct SqlHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Called by a statement going out of scope.
    void release(SqlStatement& st) noexcept;
    void clear_cache() noexcept;

    int busy_ms_ = -1;  // the default
    sqlite3* db_ = nullptr;
    QString path_;
    // Prepared statements by SQL text. Preparing costs more than most of
    // the store's queries themselves, and the program runs the same few
    // dozen texts over and over.
    std::unordered_map<std::string, SqlStatement::CacheSlot, SqlHash, std::equal_to<>> cache_;
    quint64 generation_ = 0;
};

// One read transaction around many small reads (a page drawing its grid):
// each read on its own takes and drops the file's shared lock, which costs
// more than the read. Inside an open transaction it does nothing. Only for
// reads: a write inside would wait for the end of the scope to be committed.
class SqlReadSnapshot {
public:
    explicit SqlReadSnapshot(SqlConnection& con);
    ~SqlReadSnapshot();
    SqlReadSnapshot(const SqlReadSnapshot&) = delete;
    SqlReadSnapshot& operator=(const SqlReadSnapshot&) = delete;

private:
    SqlConnection& con_;
    bool owns_ = false;
};

// BEGIN IMMEDIATE on construction: the write lock is taken (or waited for,
// see BUSY_TIMEOUT_MS) at the start, since a transaction that has read first
// is refused without waiting when another connection is about to write.
// ROLLBACK on destruction unless commit() ran, so an exception anywhere
// inside leaves the file as it was. Inside a transaction
// that is already open (a page that groups several store operations), it
// becomes a savepoint: its own work is undone on failure and the outer
// transaction decides about the rest.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection& con);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit();

private:
    SqlConnection& con_;
    bool nested_ = false;
    bool done_ = false;
};
