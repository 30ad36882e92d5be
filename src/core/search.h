#pragma once

// Full-text search over plans, sequences and appointments: the hits the
// store returns and the pure text work around them (turning what the teacher
// typed into a safe index query, cutting excerpts and finding the words to
// highlight). The index itself lives in the database (db_search.cpp).

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A stretch of an excerpt that matches a word of the query, in characters
// of QString (UTF-16 code units) from the excerpt's start.
struct MatchRange {
    int start = 0;
    int length = 0;
    bool operator==(const MatchRange&) const = default;
};

// Plain text (the teacher's own, unescaped) with the stretches to highlight.
struct Excerpt {
    QString text;
    std::vector<MatchRange> ranges;
    bool empty() const { return text.isEmpty(); }
};

struct PlanHit {
    qint64 rowid = 0;
    QDate date;  // the lesson's day; invalid when the stored week is unreadable
    int year = 0;
    int week = 0;
    int weekday = 0;
    int hour = 0;
    QString subject;     // "Mathe" or "Mathe / Physik"; empty when the cell has none
    QString class_name;  // empty when the plan has no class
    Excerpt title;
    Excerpt excerpt;  // from notes, material, homework or file names; empty when only the title matched
};

// A sequence (entry_id absent) or one of its entries.
struct SequenceHit {
    qint64 sequence_id = 0;
    std::optional<qint64> entry_id;
    qint64 position = 0;  // the entry's
    QString sequence_title;
    QString subject;
    Excerpt title;    // the sequence's title, or the entry's
    Excerpt excerpt;  // description, or the entry's notes, material, homework
};

struct AppointmentHit {
    qint64 id = 0;
    QString starts_at;  // YYYY-MM-DDTHH:MM
    Excerpt title;
    Excerpt excerpt;
};

struct SearchResults {
    std::vector<PlanHit> plans;
    std::vector<SequenceHit> sequences;
    std::vector<AppointmentHit> appointments;
    // Whether a group was cut at the limit.
    bool more_plans = false;
    bool more_sequences = false;
    bool more_appointments = false;
    bool empty() const { return plans.empty() && sequences.empty() && appointments.empty(); }
};

// How many hits of each group a search returns at most.
inline constexpr int SEARCH_HITS_PER_GROUP = 30;

namespace search_text {

// The words of a query as the index sees them: runs of letters, digits and
// combining marks, everything else separates. Case and diacritics stay.
QStringList query_words(const QString& query);

// A word compared as the index compares it: case folded, diacritics removed
// ("Übung" → "ubung").
QString fold(const QString& word);

// The folded words of a query, each once, as many as the index query holds.
QStringList folded_terms(const QString& query);

// The index query for what the teacher typed: every word a quoted prefix
// term, all required. Empty when the query has no word (nothing to search).
// Holds only quoted terms, so no input can form an operator or a syntax
// error.
QString fts_query(const QString& query);

// Where the words of `text` start with one of the folded query `terms`: the
// matching prefix of each such word.
std::vector<MatchRange> find_matches(const QString& text, const QStringList& terms);

// A short excerpt of `text` (white space collapsed) around its first match,
// cut with "…" at either end, at most about `max_chars` long, with the
// matches inside it. Without a match, the start of the text without ranges.
Excerpt make_excerpt(const QString& text, const QStringList& terms, int max_chars = 110);

// A text with the name it is shown under ("Material"; empty: none).
struct LabeledText {
    QString label;
    QString text;
};

// The first of `fields` that holds a match, as an excerpt that starts with
// its label ("Material: …"); empty when none does.
Excerpt first_matching_excerpt(const std::vector<LabeledText>& fields, const QStringList& terms,
                               int max_chars = 110);

}  // namespace search_text
