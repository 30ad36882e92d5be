#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

// Raised when no PDF document can be made at all (libharu unusable).
class PdfUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One string drawn on one page of an A4 document. Positions are millimetres
// from the bottom-left corner, y being the baseline. Pages count from 0.
struct PdfOp {
    int page = 0;
    QString font;  // "Helvetica" or "Helvetica-Bold"
    double size = 10;  // points
    double x = 0;
    double y = 0;
    QString text;

    bool operator==(const PdfOp&) const = default;
};

inline const QString PDF_FONT = QStringLiteral("Helvetica");
inline const QString PDF_FONT_BOLD = QStringLiteral("Helvetica-Bold");

// The text in Windows-1252 (WinAnsi), the encoding of the standard fonts. A
// character the code page lacks (or a control character) becomes "?", once
// per character, so nothing the teacher types can break a document.
QByteArray to_winansi(const QString& text);

// The characters of the text (each once, in order of appearance) that the
// document cannot show and that stand as "?" in it: those no embedded font
// has. Line breaks and tabs are not counted.
QString pdf_unprintable_characters(const QString& text);

// An A4 document of libharu. Its texts are drawn in an embedded Unicode
// font (DejaVu Sans, the font of the week print, or another TrueType sans
// serif found on the system), "Helvetica" and "Helvetica-Bold" naming its
// regular and bold cut; only without any such font are the standard fonts
// used, with their Windows-1252 characters. Every failure throws std::runtime_error with a
// German sentence; the document is freed in every case.
class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Width of the text in millimetres at the font and size.
    double text_width(const QString& font, double size, const QString& text);

    // Draws the operations, adding pages up to the highest page named.
    void draw(const std::vector<PdfOp>& ops);
    // Writes the document under a temporary name beside the target and
    // renames it when complete: a failure leaves no half-written file.
    void save(const QString& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Draws the operations into a new document and saves it at the path.
void write_pdf(const std::vector<PdfOp>& ops, const QString& path);
