/*
 * Builds an A4 PDF with libharu from a list of text operations and writes it to disk only on
 * success. Text is drawn in a TrueType regular and bold pair, found once per process through
 * fontconfig and embedded with UTF-8. When no such pair exists or libharu cannot load it, the
 * standard fonts are used with Windows-1252 bytes. libharu reports failures through a callback
 * into HpdfErrors, and Impl::check and Impl::fail turn them into std::runtime_error. Callers give
 * positions and widths in millimetres, and they are converted to points.
 */
#include "core/pdf_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <fontconfig/fontconfig.h>
#include <hpdf.h>
#include <mutex>
#include <stdexcept>

namespace {

// 72 points per inch over 25.4 mm per inch, about 2.835 points per mm.
constexpr double PT_PER_MM = 72.0 / 25.4;

// Code points of the bytes 0x80 to 0x9F of Windows-1252; 0 where the code
// page leaves the byte undefined.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Printable ASCII and 0xA0–0xFF map to the same byte, a tab becomes a space, 0x80–0x9F go through
// the table, and anything else is '?'. Other control characters, newline included, also become
// '?'. Example: U+00E4 gives byte 0xE4.
char winansi_byte(char32_t c) {
    if (c == U'\t') return ' ';
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        // The nonzero test keeps code point 0 from matching an undefined slot of the table.
        if (CP1252_HIGH[i] != 0 && CP1252_HIGH[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// The first failure libharu reports, until it is read.
struct HpdfErrors {
    HPDF_STATUS error = 0;
    HPDF_STATUS detail = 0;
};

// Only the first error is kept. Later ones are dropped until fail() or unicode() clears the
// record.
void hpdf_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data) {
    // Only recorded here: throwing through libharu's C frames is not allowed.
    auto* errors = static_cast<HpdfErrors*>(user_data);
    if (errors->error == 0) {
        errors->error = error_no;
        errors->detail = detail_no;
    }
}

// A TrueType file of one cut and the characters it has.
struct UnicodeFont {
    QByteArray file;
    FcCharSet* charset = nullptr;  // kept for the life of the process
    bool has(char32_t c) const { return charset && FcCharSetHasChar(charset, c); }
};

struct UnicodeFonts {
    UnicodeFont regular;
    UnicodeFont bold;
    bool usable() const { return !regular.file.isEmpty() && !bold.file.isEmpty(); }
};

// libharu embeds TrueType outlines only: OpenType CFF and collections are passed over.
UnicodeFont find_font(const char* family, int weight) {
    UnicodeFont out;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return out;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return out;
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch) {
        const QString path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        if (path.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) && QFileInfo(path).isReadable()) {
            out.file = QFile::encodeName(path);
            // Copied because the charset belongs to match, which is destroyed just below.
            out.charset = FcCharSetCopy(charset);
        }
    }
    FcPatternDestroy(match);
    return out;
}

// Looked up once per process, and call_once makes the first call thread-safe. The first family
// whose two cuts are both usable wins; if none is usable, both stay empty and callers use the
// standard fonts.
const UnicodeFonts& unicode_fonts() {
    static UnicodeFonts fonts;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!FcInit()) return;
        for (const char* family : {"DejaVu Sans", "Liberation Sans", "FreeSans", "sans-serif"}) {
            UnicodeFonts f{find_font(family, FC_WEIGHT_REGULAR), find_font(family, FC_WEIGHT_BOLD)};
            if (f.usable()) {
                fonts = f;
                return;
            }
        }
    });
    return fonts;
}

bool printable_control(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\t'; }

}  // namespace

// Returns each distinct character that would print as '?', in order of first appearance, skipping
// newline, CR, tab and other control characters. With Unicode fonts a character must be in the BMP
// and in both cuts, since either cut may draw it. Without them it needs a Windows-1252 byte; '?'
// itself counts as shown.
QString pdf_unprintable_characters(const QString& text) {
    const UnicodeFonts& fonts = unicode_fonts();
    QList<uint> missing;
    for (char32_t c : text.toUcs4()) {
        if (printable_control(c) || c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
        const bool shown = fonts.usable() ? c <= 0xFFFF && fonts.regular.has(c) && fonts.bold.has(c)
                                          : winansi_byte(c) != '?' || c == U'?';
        if (!shown && !missing.contains(c)) missing << c;
    }
    // QList<uint> has the same element size as char32_t, so it is passed to fromUcs4 as is.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(missing.constData()), missing.size());
}

QByteArray to_winansi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // Code points, not UTF-16 units: a character outside the BMP is one "?".
    for (char32_t c : text.toUcs4()) out.append(winansi_byte(c));
    return out;
}

// libharu keeps the address of errors from HPDF_New on, and Impl stays in place because the
// unique_ptr owns it.
struct PdfWriter::Impl {
    HPDF_Doc doc = nullptr;
    std::vector<HPDF_Page> pages;
    HpdfErrors errors;

    // Formats the first error in hex, padded to four digits, followed by the detail: error 21 with
    // detail 0 gives "0x0015/0". It clears both the record and libharu's error state, so the
    // writer is usable after the exception is caught.
    [[noreturn]] void fail(const char* what) {
        const QString code = QStringLiteral("0x%1/%2")
                                 .arg(errors.error, 4, 16, QLatin1Char('0'))
                                 .arg(errors.detail);
        errors = {};
        if (doc) HPDF_ResetError(doc);
        throw std::runtime_error(
            QStringLiteral("Das PDF konnte nicht erstellt werden (%1, libharu %2).")
                .arg(QString::fromLatin1(what), code)
                .toStdString());
    }
    void check(HPDF_STATUS status, const char* what) {
        // Also catches failures that were reported only through the callback while the call itself
        // returned OK.
        if (status != HPDF_OK || errors.error != 0) fail(what);
    }

    // Unicode fonts as loaded into this document; empty names: the standard fonts.
    bool fonts_tried = false;
    QByteArray regular_name;
    QByteArray bold_name;

    // Loads the fonts into this document at most once; fonts_tried keeps a failed load from being
    // retried. An empty regular_name means the standard fonts for the rest of the document.
    bool unicode() {
        if (fonts_tried) return !regular_name.isEmpty();
        fonts_tried = true;
        const UnicodeFonts& fonts = unicode_fonts();
        if (!fonts.usable()) return false;
        // HPDF_TRUE embeds the font in the file.
        const char* regular = HPDF_LoadTTFontFromFile(doc, fonts.regular.file.constData(), HPDF_TRUE);
        const char* bold = regular ? HPDF_LoadTTFontFromFile(doc, fonts.bold.file.constData(), HPDF_TRUE)
                                   : nullptr;
        if (!regular || !bold || errors.error != 0 || HPDF_UseUTFEncodings(doc) != HPDF_OK) {
            // A font libharu cannot read leaves the standard fonts.
            errors = {};
            HPDF_ResetError(doc);
            return false;
        }
        regular_name = regular;
        bold_name = bold;
        return true;
    }

    HPDF_Font font(const QString& name) {
        HPDF_Font f = nullptr;
        if (unicode()) {
            // Any name other than PDF_FONT_BOLD selects the regular cut.
            const QByteArray& n = name == PDF_FONT_BOLD ? bold_name : regular_name;
            f = HPDF_GetFont(doc, n.constData(), "UTF-8");
        } else {
            const QByteArray n = name.toLatin1();
            f = HPDF_GetFont(doc, n.constData(), "WinAnsiEncoding");
        }
        if (!f) fail("Schrift");
        return f;
    }

    // The text as the font takes it: UTF-8 of the characters the font has,
    // "?" for each one it lacks.
    QByteArray encode(const QString& text) {
        if (!unicode()) return to_winansi(text);
        const UnicodeFonts& fonts = unicode_fonts();
        QString shown;
        shown.reserve(text.size());
        for (char32_t c : text.toUcs4()) {
            if (c == U'\t') {
                shown += QLatin1Char(' ');
            } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFFFF || !fonts.regular.has(c) ||
                       !fonts.bold.has(c)) {
                shown += QLatin1Char('?');
            } else {
                // The cast is safe because code points above 0xFFFF were turned into '?' above.
                shown += QChar(char16_t(c));
            }
        }
        return shown.toUtf8();
    }

    // Adds A4 portrait pages up to the index on demand: page(2) on a new document adds three
    // pages.
    HPDF_Page page(int index) {
        if (index < 0) throw std::runtime_error("Seitenzahl ungültig");
        while (int(pages.size()) <= index) {
            HPDF_Page p = HPDF_AddPage(doc);
            if (!p) fail("Seite");
            check(HPDF_Page_SetSize(p, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT), "Seitengröße");
            pages.push_back(p);
        }
        return pages[index];
    }
};

PdfWriter::PdfWriter() : impl_(std::make_unique<Impl>()) {
    impl_->doc = HPDF_New(hpdf_error, &impl_->errors);
    if (!impl_->doc) {
        throw PdfUnavailableError(
            "Die PDF-Bibliothek libharu ist nicht verfügbar; es kann kein PDF erstellt werden.");
    }
    // HPDF_COMP_ALL compresses the document's streams.
    impl_->check(HPDF_SetCompressionMode(impl_->doc, HPDF_COMP_ALL), "Kompression");
}

PdfWriter::~PdfWriter() {
    if (impl_->doc) HPDF_Free(impl_->doc);
}

double PdfWriter::text_width(const QString& font, double size, const QString& text) {
    HPDF_Font f = impl_->font(font);
    const QByteArray bytes = impl_->encode(text);
    if (bytes.isEmpty()) return 0;
    // libharu measures in thousandths of the font size. Example: 500 at size 10 gives 5 pt, 5 /
    // 2.835 ≈ 1.76 mm.
    const HPDF_TextWidth w = HPDF_Font_TextWidth(
        f, reinterpret_cast<const HPDF_BYTE*>(bytes.constData()), HPDF_UINT(bytes.size()));
    if (impl_->errors.error != 0) impl_->fail("Textbreite");
    return w.width * size / 1000.0 / PT_PER_MM;
}

void PdfWriter::draw(const std::vector<PdfOp>& ops) {
    // Also makes sure a document with no ops still has page 0 when saved.
    impl_->page(0);  // an empty document still has one page
    for (const PdfOp& op : ops) {
        HPDF_Page p = impl_->page(op.page);
        // The font is set and the page created before the empty-text check, so an op with empty
        // text can still add pages or fail over its font.
        impl_->check(HPDF_Page_SetFontAndSize(p, impl_->font(op.font), HPDF_REAL(op.size)),
                     "Schrift");
        const QByteArray bytes = impl_->encode(op.text);
        if (bytes.isEmpty()) continue;
        impl_->check(HPDF_Page_BeginText(p), "Text");
        // Millimetres are converted to points in PDF page space, whose origin is the page's
        // bottom-left corner.
        impl_->check(HPDF_Page_TextOut(p, HPDF_REAL(op.x * PT_PER_MM), HPDF_REAL(op.y * PT_PER_MM),
                                       bytes.constData()),
                     "Text");
        impl_->check(HPDF_Page_EndText(p), "Text");
    }
}

void PdfWriter::save(const QString& path) {
    impl_->page(0);
    // libharu renders the whole document into its own memory stream first. QSaveFile replaces the
    // target only on commit.
    impl_->check(HPDF_SaveToStream(impl_->doc), "Speichern");
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(QStringLiteral("Das PDF konnte nicht gespeichert werden:\n%1\n%2")
                                     .arg(QDir::toNativeSeparators(path), out.errorString())
                                     .toStdString());
    }
    HPDF_ResetStream(impl_->doc);
    char buffer[64 * 1024];
    for (;;) {
        HPDF_UINT32 n = sizeof buffer;
        const HPDF_STATUS status =
            HPDF_ReadFromStream(impl_->doc, reinterpret_cast<HPDF_BYTE*>(buffer), &n);
        if (status != HPDF_OK && status != HPDF_STREAM_EOF) impl_->fail("Speichern");
        // The end of the stream also sets an error, so the record is cleared after every read.
        impl_->errors = {};  // the end of the stream is reported as an error too
        HPDF_ResetError(impl_->doc);
        // A short write stops the loop, and commit() below then reports the failure.
        if (n > 0 && out.write(buffer, n) != qint64(n)) break;
        if (status == HPDF_STREAM_EOF || n == 0) break;
    }
    // commit() fails on any earlier write error and then removes the temporary file.
    if (!out.commit()) {
        throw std::runtime_error(QStringLiteral("Das PDF konnte nicht gespeichert werden:\n%1\n%2")
                                     .arg(QDir::toNativeSeparators(path), out.errorString())
                                     .toStdString());
    }
}

// Exceptions from construction, draw or save propagate, and no file is replaced unless save
// commits.
void write_pdf(const std::vector<PdfOp>& ops, const QString& path) {
    PdfWriter writer;
    writer.draw(ops);
    writer.save(path);
}
