#pragma once

// The full-text search over the store.

#include "db.h"
#include "search.h"

#include <QString>

class SearchStore {
public:
    explicit SearchStore(Database& db) : db_(db) {}

    // The plans, sequences with their entries, and appointments that hold
    // every word of `query` as the start of a word, case and umlauts aside;
    // at most `per_group` of each. Any text is a valid query; one without a
    // word finds nothing.
    SearchResults search(const QString& query, int per_group = SEARCH_HITS_PER_GROUP) {
        return db_.search(query, per_group);
    }
    // Whether the index still has to be filled: a file opened without it
    // (written before the search, a restored archive) gets its tables at
    // opening and its contents later; a new file gets all of it later.
    bool search_index_pending() { return db_.search_index_pending(); }
    // Fills the index where it is pending (one transaction; on failure it
    // stays pending and the error is thrown); does nothing otherwise.
    // Returns whether it filled it.
    bool ensure_search_index_built() { return db_.ensure_search_index_built(); }

private:
    Database& db_;
};
