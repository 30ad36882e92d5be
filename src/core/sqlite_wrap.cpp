/*
 * Wraps SQLite's C API for the program's stores. SqlConnection opens a file and hands out
 * SqlStatement objects from a cache keyed by SQL text; each statement goes back to its slot, reset
 * and unbound, when it goes out of scope. A generation counter, advanced on every close, stops
 * statements prepared before a close from touching slots that no longer exist; such statements are
 * finalized instead. Failures become DatabaseError exceptions carrying a German sentence chosen
 * from the extended result code. SqlReadSnapshot and SqlTransaction tie BEGIN, COMMIT, ROLLBACK
 * and savepoints to scopes, and backup_to copies the live database with the online backup API.
 */
#include "sqlite_wrap.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <sqlite3.h>

namespace {

// The wait a connection gets when open() finds no timeout of its own; atomic, so setting it and
// reading it from different threads is defined.
std::atomic<int> default_busy_ms{BUSY_TIMEOUT_MS};

// The path in German quotation marks, with the platform's separators.
QString quoted(const QString& path) {
    return QStringLiteral("„%1“").arg(QDir::toNativeSeparators(path));
}

}  // namespace

QString database_error_sentence(int code, const QString& sqlite_text, const QString& file) {
    const QString the_file = file.isEmpty() ? QStringLiteral("Die Datenbankdatei")
                                            : QStringLiteral("Die Datei ") + quoted(file);
    const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    // The low byte of an extended code is its primary code, so SQLITE_READONLY_DIRECTORY lands in
    // the SQLITE_READONLY case, where the full code then picks the more specific sentence.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return the_file + QStringLiteral(
                              " wird von einem anderen Programm benutzt. Bitte schließe das andere "
                              "Programm (auch ein zweites Kalvora) und versuche es noch einmal.");
    case SQLITE_READONLY:
        // Names the folder only for that exact extended code and only when a file is known.
        if (code == SQLITE_READONLY_DIRECTORY && !folder.isEmpty()) {
            return QStringLiteral("Der Ordner ") + quoted(folder) +
                   QStringLiteral(" ist schreibgeschützt. Bitte erlaube das Schreiben in diesem "
                                  "Ordner und versuche es noch einmal.");
        }
        return the_file + QStringLiteral(
                              " ist schreibgeschützt. Bitte hebe den Schreibschutz der Datei und "
                              "ihres Ordners auf und versuche es noch einmal.");
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return the_file + QStringLiteral(
                              " kann nicht geöffnet werden. Bitte prüfe, ob ihr Ordner vorhanden ist "
                              "und beschrieben werden darf.");
    case SQLITE_FULL:
        return QStringLiteral(
            "Der Datenträger ist voll. Bitte schaffe Platz (zum Beispiel, indem du alte "
            "Sicherungen an einen anderen Ort verschiebst) und versuche es noch einmal.");
    case SQLITE_IOERR:
        return the_file + QStringLiteral(
                              " konnte nicht gelesen oder geschrieben werden (Fehler beim Zugriff "
                              "auf den Datenträger). Bitte prüfe den Datenträger und versuche es "
                              "noch einmal.");
    case SQLITE_NOTADB:
        return the_file + QStringLiteral(
                              " ist keine Kalvora-Datenbank. Bitte benenne sie um und starte Kalvora "
                              "neu; danach kannst du unter „Backups“ eine Sicherung zurückspielen.");
    case SQLITE_CORRUPT:
        return the_file + QStringLiteral(
                              " ist beschädigt. Bitte benenne sie um und starte Kalvora neu; danach "
                              "kannst du unter „Backups“ eine Sicherung zurückspielen.");
    case SQLITE_CONSTRAINT:
        // Only UNIQUE and PRIMARY KEY violations read as "already exists". The table and column in
        // SQLite's message pick the sentence: "UNIQUE constraint failed: subjects.name" gives the
        // one about a subject.
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
            if (sqlite_text.contains(QLatin1String("subjects.name"))) {
                return QStringLiteral("Ein Fach mit diesem Namen gibt es schon.");
            }
            if (sqlite_text.contains(QLatin1String("classes.name"))) {
                return QStringLiteral("Eine Klasse mit diesem Namen gibt es schon.");
            }
            return QStringLiteral("Diesen Eintrag gibt es schon.");
        }
        return QStringLiteral("Die Datenbank hat die Änderung abgelehnt.");
    default:
        return QStringLiteral("Die Datenbank meldet einen Fehler.");
    }
}

DatabaseError sqlite_error(int code, const std::string& sqlite_text, const QString& file) {
    const QString sentence =
        database_error_sentence(code, QString::fromStdString(sqlite_text), file);
    // The exception carries the German sentence, the code and SQLite's own text.
    return DatabaseError(sentence.toStdString(), code, sqlite_text);
}

// A moved-from statement has a null stmt_ and releases nothing.
SqlStatement::~SqlStatement() {
    if (stmt_) con_->release(*this);
}

SqlStatement::SqlStatement(SqlStatement&& other) noexcept
    : con_(other.con_), stmt_(other.stmt_), slot_(other.slot_), generation_(other.generation_) {
    other.stmt_ = nullptr;
    other.slot_ = nullptr;
}

void SqlStatement::fail(int rc) const {
    // The extended code tells a UNIQUE violation from other constraints.
    const int code = con_->handle() ? sqlite3_extended_errcode(con_->handle()) : rc;
    // The extended code is the connection's latest error and could come from another call, so it
    // is used only when its primary code matches rc. Example: rc SQLITE_CONSTRAINT with extended
    // SQLITE_CONSTRAINT_UNIQUE gives the UNIQUE code; otherwise rc stands.
    throw sqlite_error((code & 0xff) == (rc & 0xff) ? code : rc, con_->last_error(), con_->path());
}

SqlStatement& SqlStatement::bind(int index, qint64 value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

SqlStatement& SqlStatement::bind(int index, double value) {
    const int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

SqlStatement& SqlStatement::bind(int index, const QString& value) {
    // The UTF-8 bytes live only in this local; SQLITE_TRANSIENT makes SQLite copy them before the
    // call returns.
    const QByteArray utf8 = value.toUtf8();
    const int rc = sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

SqlStatement& SqlStatement::bind_null(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

// Any result other than ROW or DONE throws; fail is [[noreturn]], so no value is needed after it.
bool SqlStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

// Steps until SQLITE_DONE and discards any rows.
void SqlStatement::exec() {
    while (step()) {
    }
}

// Keeps the prepared statement for another run with new bindings.
void SqlStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqlStatement::column_count() const { return sqlite3_column_count(stmt_); }

bool SqlStatement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

qint64 SqlStatement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqlStatement::real(int col) const { return sqlite3_column_double(stmt_, col); }

// column_text is called before column_bytes, so the byte count is that of the UTF-8 text; a NULL
// column gives a null pointer and an empty QString.
QString SqlStatement::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!p) return QString();
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col));
}

std::optional<qint64> SqlStatement::opt_int64(int col) const {
    if (is_null(col)) return std::nullopt;
    return int64(col);
}

std::optional<QString> SqlStatement::opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}

SqlConnection::SqlConnection(const QString& path) { open(path); }

SqlConnection::~SqlConnection() { close(); }

void SqlConnection::open(const QString& path) {
    // Closes any open database first, which also empties the statement cache.
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that carries the message and must be closed;
        // without one only the generic text for the code is left.
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw sqlite_error(code, msg, path);
    }
    // Extended codes let database_error_sentence tell, for instance, READONLY_DIRECTORY from plain
    // READONLY.
    sqlite3_extended_result_codes(db, 1);
    // A negative busy_ms_ means this connection set no wait of its own.
    sqlite3_busy_timeout(db, busy_ms_ >= 0 ? busy_ms_ : default_busy_ms.load());
    db_ = db;
    path_ = path;
}

SqlConnection::WriteMark SqlConnection::write_mark() const {
    // The cache generation moves on at every close, so a reopened store
    // never matches a mark taken before.
    return {generation_, db_ ? sqlite3_total_changes64(db_) : -1};
}

void SqlConnection::set_default_busy_timeout(int ms) { default_busy_ms = ms; }

void SqlConnection::set_busy_timeout(int ms) {
    // Kept so that open() applies it again after a reopening.
    busy_ms_ = ms;
    if (db_) sqlite3_busy_timeout(db_, ms);
}

// False when no database is open.
bool SqlConnection::is_read_only() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }


void SqlConnection::close() noexcept {
    // clear_cache finalizes idle statements and advances the generation; sqlite3_close_v2
    // postpones the real close until statements still in use are finalized on release.
    clear_cache();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

namespace {

// More distinct texts than the program has: only statements built at run
// time could fill it, and then the cache starts over.
constexpr size_t MAX_CACHED_TEXTS = 400;

}  // namespace

SqlStatement SqlConnection::prepare(const char* sql) {
    if (!db_) throw DatabaseError("Die Datenbank ist nicht geöffnet");
    const std::string_view text(sql);
    // The transparent hash looks up by string_view, so a hit builds no std::string.
    auto it = cache_.find(text);
    if (it == cache_.end()) {
        if (cache_.size() >= MAX_CACHED_TEXTS) {
            // Slots of statements in use stay: those statements return to them.
            for (auto i = cache_.begin(); i != cache_.end();) {
                sqlite3_finalize(i->second.idle);
                i->second.idle = nullptr;
                // Every idle statement is finalized (a null one is a no-op), and only slots with
                // no statement in use are erased.
                i = i->second.in_use == 0 ? cache_.erase(i) : std::next(i);
            }
        }
        // References into an unordered_map stay valid when it rehashes, so slot pointers held by
        // live statements survive later inserts.
        it = cache_.emplace(std::string(text), SqlStatement::CacheSlot{}).first;
    }
    SqlStatement::CacheSlot& slot = it->second;
    // Takes the idle statement out of the slot, so a second prepare of the same text while this
    // one is in use prepares a statement of its own.
    sqlite3_stmt* stmt = std::exchange(slot.idle, nullptr);
    if (!stmt) {
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            const int code = sqlite3_extended_errcode(db_);
            throw sqlite_error((code & 0xff) == (rc & 0xff) ? code : rc, last_error(), path_);
        }
    }
    // Counts the handed-out statements of this text; pruning keeps a slot while this is above
    // zero.
    ++slot.in_use;
    return SqlStatement(*this, stmt, &slot, generation_);
}

void SqlConnection::release(SqlStatement& st) noexcept {
    sqlite3_stmt* stmt = std::exchange(st.stmt_, nullptr);
    SqlStatement::CacheSlot* slot = std::exchange(st.slot_, nullptr);
    // After a close, clear_cache erased the slot and advanced the generation, so the generation
    // check stops the slot pointer from being used.
    if (!db_ || !slot || st.generation_ != generation_) {
        // Prepared on a connection that has closed since.
        sqlite3_finalize(stmt);
        return;
    }
    --slot->in_use;
    // Reset at once: a statement left stepping would keep its read
    // transaction open while it waits in the cache.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (slot->idle) {
        // The nested one of two statements of the same text: one is enough.
        sqlite3_finalize(stmt);
    } else {
        slot->idle = stmt;
    }
}

void SqlConnection::clear_cache() noexcept {
    // Only idle statements are finalized here; statements still held are finalized when released,
    // since their generation no longer matches.
    for (auto& [sql, slot] : cache_) sqlite3_finalize(slot.idle);
    cache_.clear();
    ++generation_;
}

int SqlConnection::cached_statement_count() const {
    int n = 0;
    for (const auto& [sql, slot] : cache_) n += slot.idle ? 1 : 0;
    return n;
}

void SqlConnection::exec_script(const char* sql) {
    if (!db_) throw DatabaseError("Die Datenbank ist nicht geöffnet");
    char* err = nullptr;
    // sqlite3_exec runs the statements in turn and stops at the first error; err comes from SQLite
    // and is freed with sqlite3_free.
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw sqlite_error(sqlite3_extended_errcode(db_), msg, path_);
    }
}

qint64 SqlConnection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int SqlConnection::changes() const { return sqlite3_changes(db_); }

// Autocommit is off while a BEGIN or a savepoint is open.
bool SqlConnection::in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool SqlConnection::table_exists(const QString& table) {
    auto st = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, table);
    // True when any row comes back; the statement returns to the cache when st goes out of scope.
    return st.step();
}

bool SqlConnection::table_has_column(const QString& table, const QString& column) {
    auto st = prepare("SELECT name FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.step()) {
        if (st.text(0) == column) return true;
    }
    return false;
}

std::string SqlConnection::last_error() const {
    return db_ ? sqlite3_errmsg(db_) : std::string("Die Datenbank ist nicht geöffnet");
}

SqlReadSnapshot::SqlReadSnapshot(SqlConnection& con) : con_(con) {
    // A failed BEGIN only costs the speed-up: every read still runs alone.
    if (con_.handle() && !con_.in_transaction()) {
        // owns_ records whether this object began the transaction; only then does the destructor
        // end it.
        owns_ = sqlite3_exec(con_.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
}

SqlReadSnapshot::~SqlReadSnapshot() {
    // A transaction that was already ended elsewhere is left alone.
    if (!owns_ || !con_.handle() || !con_.in_transaction()) return;
    if (sqlite3_exec(con_.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // A failed COMMIT is rolled back, so no transaction stays open on the connection.
        sqlite3_exec(con_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Whether to use a savepoint is decided once, at construction.
SqlTransaction::SqlTransaction(SqlConnection& con) : con_(con), nested_(con.in_transaction()) {
    con_.exec_script(nested_ ? "SAVEPOINT kalvora_tx" : "BEGIN IMMEDIATE");
}

SqlTransaction::~SqlTransaction() {
    if (done_ || !con_.in_transaction()) return;
    if (nested_) {
        // ROLLBACK TO undoes the savepoint's work but leaves the savepoint open; RELEASE then
        // removes it. With nested savepoints of this name, both act on the most recent one.
        sqlite3_exec(con_.handle(), "ROLLBACK TO kalvora_tx; RELEASE kalvora_tx", nullptr, nullptr,
                     nullptr);
    } else {
        sqlite3_exec(con_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqlTransaction::commit() {
    // done_ is set only after exec_script succeeds; a failed COMMIT throws, and the destructor
    // then rolls back.
    con_.exec_script(nested_ ? "RELEASE kalvora_tx" : "COMMIT");
    done_ = true;
}

void SqlConnection::backup_to(const QString& target) {
    if (!db_) throw DatabaseError("database connection is closed");
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(target.toUtf8().constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::string msg;
    if (rc == SQLITE_OK) {
        // On failure sqlite3_backup_init returns null and leaves the error on the destination
        // handle.
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", db_, "main");
        if (!b) {
            rc = sqlite3_errcode(dest);
            msg = sqlite3_errmsg(dest);
        } else {
            // A page count of -1 copies every page in one step.
            rc = sqlite3_backup_step(b, -1);
            const int fin = sqlite3_backup_finish(b);
            // When the step completed, the result of finish decides; otherwise the step's error is
            // kept.
            if (rc == SQLITE_DONE) rc = fin;
            if (rc != SQLITE_OK) msg = sqlite3_errstr(rc);
        }
    } else {
        msg = dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc);
    }
    // The destination is closed in every case, a null handle included; its close error is reported
    // only when nothing failed before.
    const int close_rc = sqlite3_close_v2(dest);
    if (rc == SQLITE_OK && close_rc != SQLITE_OK) {
        rc = close_rc;
        msg = sqlite3_errstr(close_rc);
    }
    if (rc != SQLITE_OK) throw DatabaseError(msg, rc);
}
