#include "search.h"

#include <algorithm>

namespace search_text {

namespace {

// A teacher never types more words than this into a search field; a pasted
// page of text must not grow into a query the index takes long to answer.
constexpr int kMaxTerms = 16;

// One code point of `s` at `i`: its value and its length in UTF-16 units.
std::pair<char32_t, int> code_point_at(const QString& s, int i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        return {QChar::surrogateToUcs4(c, s.at(i + 1)), 2};
    }
    return {c.unicode(), 1};
}

// Letters, digits and combining marks make words, as in the index's
// tokenizer; everything else (punctuation, spaces, symbols) separates.
bool is_word_char(char32_t cp) {
    return QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
}

struct Word {
    int start = 0;
    int end = 0;  // one past the last UTF-16 unit
};

std::vector<Word> words_of(const QString& text) {
    std::vector<Word> out;
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n) {
        auto [cp, len] = code_point_at(text, i);
        if (!is_word_char(cp)) {
            i += len;
            continue;
        }
        const int start = i;
        while (i < n) {
            auto [c, l] = code_point_at(text, i);
            if (!is_word_char(c)) break;
            i += l;
        }
        out.push_back({start, i});
    }
    return out;
}

// How many UTF-16 units at the start of `word` fold to at least `folded_len`
// characters, together with the combining marks that follow them.
int original_prefix_length(const QString& word, int folded_len) {
    int folded = 0;
    int i = 0;
    const int n = static_cast<int>(word.size());
    while (i < n && folded < folded_len) {
        auto [cp, len] = code_point_at(word, i);
        folded += static_cast<int>(fold(word.mid(i, len)).size());
        i += len;
    }
    while (i < n) {
        auto [cp, len] = code_point_at(word, i);
        if (!QChar::isMark(cp)) break;
        i += len;
    }
    return i;
}

bool is_low_surrogate_at(const QString& s, int i) {
    return i > 0 && i < s.size() && s.at(i).isLowSurrogate();
}

}  // namespace

QStringList query_words(const QString& query) {
    QStringList out;
    for (const Word& w : words_of(query)) out << query.mid(w.start, w.end - w.start);
    return out;
}

QString fold(const QString& word) {
    const QString decomposed = word.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark()) out += c;
    }
    // Full case folding writes ß as ss; Qt folds one character to one.
    return out.toCaseFolded().replace(QChar(0x00DF), QLatin1String("ss"));
}

QStringList folded_terms(const QString& query) {
    QStringList out;
    for (const QString& w : query_words(query)) {
        const QString f = fold(w);
        if (f.isEmpty() || out.contains(f)) continue;
        out << f;
        if (out.size() == kMaxTerms) break;
    }
    return out;
}

namespace {

// The index keeps ß as it is written (its tokenizer folds case and accents
// only), so a word is looked for in every spelling it may have there: each
// "ss" also as "ß", and a final "s" also as the start of a "ß" still being
// typed. Words with many "ss" are rare; their spellings are capped.
QStringList sharp_s_spellings(const QString& word) {
    constexpr int kMaxSpots = 4;
    std::vector<int> spots;
    for (int i = int(word.indexOf(QLatin1String("ss"))); i >= 0 && int(spots.size()) < kMaxSpots;
         i = int(word.indexOf(QLatin1String("ss"), i + 2))) {
        spots.push_back(i);
    }
    QStringList out;
    for (int mask = 0; mask < (1 << spots.size()); ++mask) {
        QString w = word;
        // From the back, so earlier positions stay where they were.
        for (int k = int(spots.size()) - 1; k >= 0; --k) {
            if (mask & (1 << k)) w.replace(spots[size_t(k)], 2, QChar(0x00DF));
        }
        out << w;
    }
    if (word.endsWith(QLatin1Char('s')) && !word.endsWith(QLatin1String("ss"))) {
        for (const QString& w : QStringList(out)) out << w.chopped(1) + QChar(0x00DF);
    }
    return out;
}

QString quoted_prefix(QString word) {
    word.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + word + QLatin1String("\"*");
}

}  // namespace

QString fts_query(const QString& query) {
    QStringList terms;
    QStringList seen;
    for (const QString& w : query_words(query)) {
        const QString f = fold(w);
        if (f.isEmpty() || seen.contains(f)) continue;
        seen << f;
        // As typed otherwise: the tokenizer folds case and accents itself.
        const QStringList spellings =
            sharp_s_spellings(w.toLower().replace(QChar(0x00DF), QLatin1String("ss")));
        if (spellings.size() == 1) {
            terms << quoted_prefix(spellings.front());
        } else {
            QStringList any;
            for (const QString& s : spellings) any << quoted_prefix(s);
            terms << QLatin1Char('(') + any.join(QLatin1String(" OR ")) + QLatin1Char(')');
        }
        if (terms.size() == kMaxTerms) break;
    }
    // Spelled out: the index does not join a bracketed group to its
    // neighbours without an operator.
    return terms.join(QLatin1String(" AND "));
}

std::vector<MatchRange> find_matches(const QString& text, const QStringList& terms) {
    std::vector<MatchRange> out;
    if (terms.isEmpty()) return out;
    for (const Word& w : words_of(text)) {
        const QStringView view = QStringView(text).mid(w.start, w.end - w.start);
        if (std::all_of(view.begin(), view.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            // Plain ASCII folds to its lower case, one character each and
            // without marks: compared in place, as most words of a German
            // text are.
            int longest = 0;
            for (const QString& t : terms) {
                if (t.isEmpty() || t.size() > view.size() || int(t.size()) <= longest) continue;
                bool same = true;
                for (qsizetype i = 0; same && i < t.size(); ++i) {
                    const char16_t c = view[i].unicode();
                    same = (c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) == t[i].unicode();
                }
                if (same) longest = int(t.size());
            }
            if (longest > 0) out.push_back({w.start, longest});
            continue;
        }
        const QString word = view.toString();
        const QString folded = fold(word);
        int longest = 0;
        for (const QString& t : terms) {
            if (!t.isEmpty() && folded.startsWith(t)) longest = std::max(longest, int(t.size()));
        }
        if (longest > 0) out.push_back({w.start, original_prefix_length(word, longest)});
    }
    return out;
}

Excerpt make_excerpt(const QString& text, const QStringList& terms, int max_chars) {
    const QString flat = text.simplified();
    const int n = static_cast<int>(flat.size());
    const std::vector<MatchRange> matches = find_matches(flat, terms);

    int start = 0;
    if (!matches.empty() && n > max_chars) {
        // Some words before the first match give it its context.
        const int first = matches.front().start;
        start = std::max(0, first - max_chars / 4);
        if (start > 0) {
            const int space = flat.indexOf(QLatin1Char(' '), start);
            if (space >= 0 && space < first) start = space + 1;
        }
        // A match late in a long text: show as much before it as fits.
        start = std::min(start, std::max(0, n - max_chars));
        start = std::min(start, first);
        // Never open in the middle of a word.
        if (start > 0 && flat.at(start - 1) != QLatin1Char(' ')) {
            const int space = flat.indexOf(QLatin1Char(' '), start);
            if (space >= 0 && space < first) start = space + 1;
        }
    }
    int end = std::min(n, start + max_chars);
    if (end < n) {
        const int space = flat.lastIndexOf(QLatin1Char(' '), end);
        if (space > start + max_chars / 2) end = space;
    }
    if (is_low_surrogate_at(flat, start)) ++start;
    if (is_low_surrogate_at(flat, end)) --end;
    if (start < end && flat.at(start) == QLatin1Char(' ')) ++start;
    while (end > start && flat.at(end - 1) == QLatin1Char(' ')) --end;

    Excerpt ex;
    const bool cut_front = start > 0;
    ex.text = (cut_front ? QStringLiteral("…") : QString()) + flat.mid(start, end - start);
    const int shift = (cut_front ? 1 : 0) - start;
    const int body_end = static_cast<int>(ex.text.size());
    if (end < n) ex.text += QStringLiteral("…");
    for (const MatchRange& m : matches) {
        const int s = m.start + shift;
        const int e = std::min(s + m.length, body_end);
        if (s < (cut_front ? 1 : 0) || s >= body_end || e <= s) continue;
        ex.ranges.push_back({s, e - s});
    }
    return ex;
}

Excerpt first_matching_excerpt(const std::vector<LabeledText>& fields, const QStringList& terms,
                               int max_chars) {
    for (const LabeledText& f : fields) {
        if (find_matches(f.text, terms).empty()) continue;
        Excerpt ex = make_excerpt(f.text, terms, std::max(20, max_chars - int(f.label.size())));
        if (!f.label.isEmpty()) {
            ex.text.prepend(f.label + QStringLiteral(": "));
            const int shift = static_cast<int>(f.label.size()) + 2;
            for (MatchRange& m : ex.ranges) m.start += shift;
        }
        return ex;
    }
    return {};
}

}  // namespace search_text
