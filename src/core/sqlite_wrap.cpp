#include "sqlite_wrap.h"

#include <sqlite3.h>

SqlStatement::SqlStatement(SqlConnection& con, const char* sql) : con_(&con) {
    if (!con.is_open()) throw DatabaseError("Die Datenbank ist nicht geöffnet");
    const int rc = sqlite3_prepare_v2(con.handle(), sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(rc);
    }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(stmt_); }

SqlStatement::SqlStatement(SqlStatement&& other) noexcept : con_(other.con_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

void SqlStatement::fail(int rc) const {
    throw DatabaseError(con_->last_error(), rc);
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

bool SqlStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

void SqlStatement::exec() {
    while (step()) {
    }
}

void SqlStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqlStatement::column_count() const { return sqlite3_column_count(stmt_); }

QString SqlStatement::column_name(int col) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, col));
}

bool SqlStatement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

qint64 SqlStatement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqlStatement::real(int col) const { return sqlite3_column_double(stmt_, col); }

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
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw DatabaseError(msg, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
}

void SqlConnection::close() noexcept {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void SqlConnection::exec_script(const char* sql) {
    if (!db_) throw DatabaseError("Die Datenbank ist nicht geöffnet");
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DatabaseError(msg, rc);
    }
}

qint64 SqlConnection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int SqlConnection::changes() const { return sqlite3_changes(db_); }

bool SqlConnection::in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool SqlConnection::table_exists(const QString& table) {
    auto st = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, table);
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

SqlTransaction::SqlTransaction(SqlConnection& con) : con_(con), nested_(con.in_transaction()) {
    con_.exec_script(nested_ ? "SAVEPOINT kalvora_tx" : "BEGIN");
}

SqlTransaction::~SqlTransaction() {
    if (done_ || !con_.in_transaction()) return;
    if (nested_) {
        sqlite3_exec(con_.handle(), "ROLLBACK TO kalvora_tx; RELEASE kalvora_tx", nullptr, nullptr,
                     nullptr);
    } else {
        sqlite3_exec(con_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqlTransaction::commit() {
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
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", db_, "main");
        if (!b) {
            rc = sqlite3_errcode(dest);
            msg = sqlite3_errmsg(dest);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int fin = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE) rc = fin;
            if (rc != SQLITE_OK) msg = sqlite3_errstr(rc);
        }
    } else {
        msg = dest ? sqlite3_errmsg(dest) : sqlite3_errstr(rc);
    }
    const int close_rc = sqlite3_close_v2(dest);
    if (rc == SQLITE_OK && close_rc != SQLITE_OK) {
        rc = close_rc;
        msg = sqlite3_errstr(close_rc);
    }
    if (rc != SQLITE_OK) throw DatabaseError(msg, rc);
}
