#pragma once

#include "core/store_sequences.h"
#include "core/pdf_writer.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

// What the PDF shows of a sequence: its texts and its subject's name.
struct SequencePdfRecord {
    QString title;
    QString subject_name;
    QString description;
};

// The sequence and its entries in ascending position; an unreadable
// sequence gives an empty record.
SequencePdfRecord load_sequence_pdf_record(Database& db, qint64 sequence_id);

// The built-in layout, line by line in millimetres: headings in
// Helvetica-Bold (18 pt for the sequence, 14 pt for an entry), labels in
// Helvetica-Bold 10 pt and value lines in Helvetica 10 pt cut at 140
// characters; a new page only before an entry that would start below 50 mm.
std::vector<PdfOp> layout_sequence_pdf(const SequencePdfRecord& sequence,
                                       const std::vector<EntryRecord>& entries);

// Width of a text in millimetres for a font and point size.
using TextMeasure = std::function<double(const QString& font, double size, const QString& text)>;

// The exporter's layout: the same content, but lines wrap at the right
// margin at word boundaries, an entry that runs past the bottom margin goes
// on with its heading repeated and " (Forts.)", and every page ends with a
// footer of the sequence title and "Seite n von m".
std::vector<PdfOp> layout_sequence_pdf_wrapped(const SequencePdfRecord& sequence,
                                               const std::vector<EntryRecord>& entries,
                                               const TextMeasure& measure);

// The exporter: writes the wrapped layout to the path. Throws on any failure.
void export_sequence_pdf(const QString& path, const SequencePdfRecord& sequence,
                         const std::vector<EntryRecord>& entries);

// Writes the built-in layout to the path.
void write_builtin_sequence_pdf(const QString& path, const SequencePdfRecord& sequence,
                                const std::vector<EntryRecord>& entries);

// The characters of the sequence that no embedded font has and that the
// PDF therefore shows as "?"; empty when it shows every one.
QString sequence_pdf_unprintable(const SequencePdfRecord& sequence,
                                 const std::vector<EntryRecord>& entries);

using SequenceExporter = std::function<void(const QString&, const SequencePdfRecord&,
                                            const std::vector<EntryRecord>&)>;

// Tries the exporter first; any failure of it falls back to the built-in
// layout without a word. Only a failure of the built-in layout is thrown.
// Returns true when the exporter wrote the file.
bool write_sequence_pdf(const QString& path, const SequencePdfRecord& sequence,
                        const std::vector<EntryRecord>& entries,
                        const SequenceExporter& exporter = export_sequence_pdf);
