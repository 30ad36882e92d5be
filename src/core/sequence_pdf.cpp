/*
 * Turns a teaching sequence and its entries into PDF drawing operations, with coordinates in
 * millimetres and y falling from the top of the page. The built-in layout cuts long value lines
 * and starts a new page only before an entry. The wrapped layout measures and wraps text, repeats
 * an entry's heading on each page the entry runs onto, and adds footers. Both layouts share the
 * heading texts and the label/value blocks. WrappedLayout carries the page and baseline from call
 * to call, so it needs heading, block and entry calls in reading order and then one finish.
 * write_sequence_pdf tries an exporter first and falls back to the built-in layout.
 */
#include "core/sequence_pdf.h"
#include "store_sequences.h"
#include "store_timetable.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace {

constexpr double LEFT = 20;
constexpr double RIGHT = 190;  // 20 mm from the right edge of A4
constexpr double TOP = 277;    // 20 mm below the top edge
// An entry whose heading would start below this baseline begins on a new page, in both layouts.
constexpr double ENTRY_BREAK = 50;
constexpr double BOTTOM = 20;  // lowest baseline of the wrapped layout
constexpr double FOOTER_Y = 10;
constexpr double FOOTER_SIZE = 9;
// Built-in value lines keep at most this many code points; the rest of the line is dropped.
constexpr int CUT = 140;

const QString CONTINUED = QStringLiteral(" (Forts.)");

// Drop below a heading: (size + 6) × 1.2, so a 14 pt heading gives 24. The built-in layout uses
// this value as millimetres as it stands.
double heading_advance(double size) { return (size + 6) * 1.2; }

QString sequence_heading(const SequencePdfRecord& s) {
    return s.title.isEmpty() ? QStringLiteral("Sequenz") : s.title;
}

QString entry_heading(const EntryRecord& e) {
    const QString title = e.texts.title.trimmed();
    // Numbered by the stored position, not by the entry's place in the list; a blank title shows
    // "(ohne Titel)".
    return title.isEmpty() ? QStringLiteral("%1. (ohne Titel)").arg(e.position)
                           : QStringLiteral("%1. %2").arg(e.position).arg(title);
}

// The lines of a value as a text editor shows them; an empty value is one
// empty line, and a final line break opens no further line.
QStringList value_lines(const QString& value) {
    QString v = value;
    // "\r\n" is replaced before any lone "\r", so it makes one break and not two. "a\n" gives the
    // single line "a".
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (v.endsWith(QLatin1Char('\n'))) v.chop(1);
    return v.split(QLatin1Char('\n'));
}

// The first n characters, never splitting a character in two.
QString first_chars(const QString& text, int n) {
    // Counting UCS-4 code points keeps a surrogate pair whole; text of n or fewer code points
    // comes back unchanged.
    const QList<uint> ucs = text.toUcs4();
    if (ucs.size() <= n) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), n);
}

// A sequence of (label, value) blocks shared by both layouts.
struct Block {
    QString label;
    QString value;
};

std::vector<Block> head_blocks(const SequencePdfRecord& s) {
    // The subject block is always there, even with an empty name; the description is added only
    // when it is not blank after trimming.
    std::vector<Block> out{{QStringLiteral("Fach"), s.subject_name}};
    const QString description = s.description.trimmed();
    if (!description.isEmpty()) out.push_back({QStringLiteral("Beschreibung"), description});
    return out;
}

std::vector<Block> entry_blocks(const EntryRecord& e) {
    return {{QStringLiteral("Notizen"), e.texts.notes},
            {QStringLiteral("Material"), e.texts.material},
            {QStringLiteral("Hausaufgabe"), e.texts.homework}};
}

}  // namespace

SequencePdfRecord load_sequence_pdf_record(Database& db, qint64 sequence_id) {
    SequencePdfRecord out;
    const auto sequence = SequenceStore(db).get_sequence(sequence_id);
    // An unknown sequence gives an all-empty record, which both layouts head with "Sequenz".
    if (!sequence) return out;
    out.title = sequence->title;
    out.description = sequence->description;
    // The name stays empty when no subject has the sequence's id.
    for (const SubjectRecord& s : TimetableStore(db).list_subjects()) {
        if (s.id == sequence->subject_id) out.subject_name = s.name;
    }
    return out;
}

// ---------------------------------------------------------------- built-in layout

std::vector<PdfOp> layout_sequence_pdf(const SequencePdfRecord& sequence,
                                       const std::vector<EntryRecord>& entries) {
    std::vector<PdfOp> ops;
    int page = 0;
    double y = TOP;
    // Both lambdas capture page and y by reference, so each call goes on where the last one
    // stopped.
    const auto heading = [&](const QString& text, double size) {
        ops.push_back({page, PDF_FONT_BOLD, size, LEFT, y, text});
        y -= heading_advance(size);
    };
    const auto block = [&](const Block& b) {
        ops.push_back({page, PDF_FONT_BOLD, 10, LEFT, y, b.label});
        y -= 6;
        for (const QString& line : value_lines(b.value)) {
            ops.push_back({page, PDF_FONT, 10, LEFT, y, first_chars(line, CUT)});
            y -= 5;
        }
        y -= 2;
    };

    heading(sequence_heading(sequence), 18);
    for (const Block& b : head_blocks(sequence)) block(b);
    for (const EntryRecord& e : entries) {
        // The page is checked only here, so an entry's blocks stay on the page its heading starts
        // on.
        if (y < ENTRY_BREAK) {
            ++page;
            y = TOP;
        }
        heading(entry_heading(e), 14);
        for (const Block& b : entry_blocks(e)) block(b);
    }
    return ops;
}

void write_builtin_sequence_pdf(const QString& path, const SequencePdfRecord& sequence,
                                const std::vector<EntryRecord>& entries) {
    write_pdf(layout_sequence_pdf(sequence, entries), path);
}

// ---------------------------------------------------------------- the exporter

namespace {

// Greedy wrapping at blanks; a word wider than the line is broken where it
// must be, so no text ever runs past the margin.
QStringList wrap(const QString& text, const QString& font, double size, double width,
                 const TextMeasure& measure) {
    // Runs of spaces collapse; a blank text still gives one empty line, so an empty value takes a
    // row.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return {QString()};
    QStringList lines;
    QString line;
    for (QString word : words) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (measure(font, size, joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.isEmpty()) lines << line;
        line.clear();
        // A word too wide even on its own line is cut into the longest prefix that fits, but never
        // less than one code point, so the loop ends even when a single character is wider than
        // the line.
        while (measure(font, size, word) > width) {
            const QList<uint> ucs = word.toUcs4();
            qsizetype n = 1;
            while (n < ucs.size() &&
                   measure(font, size,
                           QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()),
                                             n + 1)) <= width) {
                ++n;
            }
            lines << QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), n);
            word = QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()) + n,
                                     ucs.size() - n);
        }
        // The rest of a cut word starts the next line and may still take the words that follow.
        line = word;
    }
    lines << line;
    return lines;
}

class WrappedLayout {
public:
    explicit WrappedLayout(const TextMeasure& measure) : measure_(measure) {}

    void heading(const QString& text, double size) {
        const QStringList lines = wrap(text, PDF_FONT_BOLD, size, RIGHT - LEFT, measure_);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Checked before each line, so a long heading can itself break the page.
            if (y_ < BOTTOM) new_page();
            ops_.push_back({page_, PDF_FONT_BOLD, size, LEFT, y_, lines[i]});
            // The exporter reads its heading gap in points: the built-in
            // millimetres leave a hole under every heading.
            y_ -= i + 1 < lines.size() ? size * 0.45 : heading_advance(size) * 25.4 / 72;
        }
    }

    void block(const Block& b) {
        // A label never stays alone at the foot of a page.
        if (y_ - 6 < BOTTOM) new_page();
        ops_.push_back({page_, PDF_FONT_BOLD, 10, LEFT, y_, b.label});
        y_ -= 6;
        for (const QString& paragraph : value_lines(b.value)) {
            for (const QString& line : wrap(paragraph, PDF_FONT, 10, RIGHT - LEFT, measure_)) {
                if (y_ < BOTTOM) new_page();
                ops_.push_back({page_, PDF_FONT, 10, LEFT, y_, line});
                y_ -= 5;
            }
        }
        y_ -= 2;
    }

    void entry(const EntryRecord& e) {
        // Cleared before the heading so that a break inside this heading does not repeat the
        // previous entry's heading. It is set after the heading, so breaks inside the blocks
        // repeat this one.
        continued_.reset();
        if (y_ < ENTRY_BREAK) {
            new_page();
        } else {
            y_ -= 4;  // air between two entries
        }
        const QString head = entry_heading(e);
        heading(head, 14);
        continued_ = head;
        for (const Block& b : entry_blocks(e)) block(b);
        // Nothing drawn after the entry brings its heading onto a new page.
        continued_.reset();
    }

    std::vector<PdfOp> finish(const QString& footer_title) {
        // Footers are added only here, once the page count is final, so "Seite n von m" is right
        // on every page. ops_ is moved out.
        const int pages = page_ + 1;
        const QString title = elide(footer_title, 110);
        for (int p = 0; p < pages; ++p) {
            ops_.push_back({p, PDF_FONT, FOOTER_SIZE, LEFT, FOOTER_Y, title});
            const QString number = QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages);
            // Right-aligned: the measured width is subtracted from the right margin.
            ops_.push_back({p, PDF_FONT, FOOTER_SIZE,
                            RIGHT - measure_(PDF_FONT, FOOTER_SIZE, number), FOOTER_Y, number});
        }
        return std::move(ops_);
    }

private:
    void new_page() {
        ++page_;
        y_ = TOP;
        if (continued_) {
            // The heading is drawn without carrying on the entry, so it cannot recurse.
            const QString head = *continued_;
            continued_.reset();
            heading(head + CONTINUED, 14);
            continued_ = head;
        }
    }

    // Drops code points from the end, trimming blanks before adding "…", until the result fits;
    // when nothing fits, only "…" remains.
    QString elide(const QString& text, double width) const {
        if (measure_(PDF_FONT, FOOTER_SIZE, text) <= width) return text;
        const QString dots = QStringLiteral("…");
        QList<uint> ucs = text.toUcs4();
        while (!ucs.isEmpty()) {
            ucs.removeLast();
            const QString cut =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), ucs.size())
                    .trimmed() +
                dots;
            if (measure_(PDF_FONT, FOOTER_SIZE, cut) <= width) return cut;
        }
        return dots;
    }

    const TextMeasure& measure_;
    std::vector<PdfOp> ops_;
    int page_ = 0;
    double y_ = TOP;
    std::optional<QString> continued_;
};

}  // namespace

std::vector<PdfOp> layout_sequence_pdf_wrapped(const SequencePdfRecord& sequence,
                                               const std::vector<EntryRecord>& entries,
                                               const TextMeasure& measure) {
    WrappedLayout layout(measure);
    layout.heading(sequence_heading(sequence), 18);
    for (const Block& b : head_blocks(sequence)) layout.block(b);
    for (const EntryRecord& e : entries) layout.entry(e);
    return layout.finish(sequence_heading(sequence));
}

void export_sequence_pdf(const QString& path, const SequencePdfRecord& sequence,
                         const std::vector<EntryRecord>& entries) {
    PdfWriter writer;
    // Measures with the writer that draws, so wrapping uses the same font widths as the page.
    const TextMeasure measure = [&writer](const QString& font, double size, const QString& text) {
        return writer.text_width(font, size, text);
    };
    writer.draw(layout_sequence_pdf_wrapped(sequence, entries, measure));
    writer.save(path);
}

bool write_sequence_pdf(const QString& path, const SequencePdfRecord& sequence,
                        const std::vector<EntryRecord>& entries, const SequenceExporter& exporter) {
    // An empty exporter goes straight to the built-in layout.
    if (exporter) {
        try {
            exporter(path, sequence, entries);
            return true;
        } catch (...) {
            // The built-in layout below makes the document all the same.
        }
    }
    write_builtin_sequence_pdf(path, sequence, entries);
    // False also when no exporter was given.
    return false;
}

QString sequence_pdf_unprintable(const SequencePdfRecord& sequence,
                                 const std::vector<EntryRecord>& entries) {
    QStringList texts{sequence.title, sequence.subject_name, sequence.description};
    for (const EntryRecord& e : entries) {
        texts << e.texts.title << e.texts.notes << e.texts.material << e.texts.homework;
    }
    // Joined into one text, so a single check covers every title, name and value the layouts can
    // draw.
    return pdf_unprintable_characters(texts.join(QLatin1Char('\n')));
}
