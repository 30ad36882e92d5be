#pragma once

// The store's raw connection, for tests and generated benchmark data that
// craft rows and layouts the program itself never writes.

#include "core/db.h"

struct StoreTestAccess {
    static SqlConnection& sql(Database& db) { return db.con_; }
};

inline SqlConnection& raw_sql(Database& db) { return StoreTestAccess::sql(db); }
