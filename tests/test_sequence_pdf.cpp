// The sequence PDF: the built-in layout's numbers, the WinAnsi text, the
// exporter's wrapping, continuation and footers, and the fallback.
#include "core/pdf_writer.h"
#include "core/sequence_pdf.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <unistd.h>

namespace {

// Puts the position in the record's first and third fields and 1 in the second. The one-letter
// defaults for notes, material and homework let the layout tests spot each block's value by its
// text.
EntryRecord entry(qint64 position, const QString& title, const QString& notes = "n",
                  const QString& material = "m", const QString& homework = "h") {
    return {position, 1, position, title, notes, material, homework};
}

// Keeps only the bold ops of exactly the given size. In these tests 18 picks the sequence title
// and 14 the entry headings. Exact comparison works because the sizes are passed as whole-number
// literals.
std::vector<PdfOp> headings(const std::vector<PdfOp>& ops, double size) {
    std::vector<PdfOp> out;
    for (const PdfOp& op : ops) {
        if (op.font == PDF_FONT_BOLD && op.size == size) out.push_back(op);
    }
    return out;
}

// Coordinates come out of sums such as 277 − 54.8, so they are compared with a tolerance rather
// than with ==.
bool near(double a, double b) { return std::abs(a - b) < 1e-6; }

// Every character 2 mm wide: easy to reason about.
double fixed_measure(const QString&, double, const QString& text) { return 2.0 * text.size(); }

// Yields an empty array when the file cannot be opened, so a following startsWith("%PDF-") check
// fails instead of throwing.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs pdftotext with -layout, writing to stdout ("-"), and waits at most 20 s. If the tool is
// absent or too slow, whatever output exists is returned, possibly empty.
QString pdf_text(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestSequencePdf : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The record shared by most tests: title "Bruchrechnung", second field "Mathe", and a one-line
    // third field.
    const SequencePdfRecord seq_{"Bruchrechnung", "Mathe", "Eine Zeile"};

private slots:
    // Sixteen mm of the A4 page sit above the title baseline at 277, and the entry headings then
    // fall by 63 each: 222.2, 159.2, 96.2. A fourth heading would land at 96.2 − 63 = 33.2 on page
    // 0, but it starts page 1 at the top baseline 277 instead.
    void builtin_baselines_and_page_break() {
        const std::vector<EntryRecord> entries = {entry(1, "A"), entry(2, "B"), entry(3, "C"),
                                                  entry(4, "D")};
        const auto ops = layout_sequence_pdf(seq_, entries);
        const auto title = headings(ops, 18);
        QCOMPARE(title.size(), size_t(1));
        QCOMPARE(title[0].text, QStringLiteral("Bruchrechnung"));
        QVERIFY(near(title[0].y, 277) && near(title[0].x, 20));
        const auto heads = headings(ops, 14);
        QCOMPARE(heads.size(), size_t(4));
        const double ys[] = {222.2, 159.2, 96.2, 277};
        const int pages[] = {0, 0, 0, 1};
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(near(heads[i].y, ys[i]), qPrintable(QString::number(heads[i].y)));
            QCOMPARE(heads[i].page, pages[i]);
        }
        QCOMPARE(heads[3].text, QStringLiteral("4. D"));
        // The blocks of the first entry: label, value, each 10 pt.
        const auto at = std::find_if(ops.begin(), ops.end(),
                                     [](const PdfOp& op) { return op.text == "Notizen"; });
        QVERIFY(at != ops.end());
        // The label sits 24 below its heading (222.2 − 198.2) and the value 6 below the label. The
        // check relies on the value op directly following the label op in the list.
        QVERIFY(near(at->y, 198.2) && at->font == PDF_FONT_BOLD && at->size == 10);
        QVERIFY(near((at + 1)->y, 192.2) && (at + 1)->font == PDF_FONT && (at + 1)->text == "n");
    }

    // Checks several rules at once. A blank title becomes "(ohne Titel)", and " Übung " is
    // trimmed. Numbering uses the position (3), not the index. An empty value still gets its op.
    // The 200-character line is cut to 140 'a's rather than wrapped. "x\ny\n" gives two ops with
    // no empty third one.
    void builtin_content_rules() {
        const QString long_line = QString(150, QLatin1Char('a')) + QString(50, QLatin1Char('b'));
        const std::vector<EntryRecord> entries = {entry(1, "  ", "", long_line, "x\ny\n"),
                                                  entry(3, " Übung ")};
        // The blank description adds no ops, while the empty title and second field still produce
        // one each.
        const auto ops = layout_sequence_pdf({"", "", "   "}, entries);
        QStringList texts;
        for (const PdfOp& op : ops) texts << op.text;
        QCOMPARE(texts, (QStringList{"Sequenz", "Fach", "",  // no description block
                                     "1. (ohne Titel)", "Notizen", "", "Material",
                                     QString(140, QLatin1Char('a')), "Hausaufgabe", "x", "y",
                                     "3. Übung", "Notizen", "n", "Material", "m", "Hausaufgabe",
                                     "h"}));
        // Without entries: the heading and the subject only.
        QCOMPARE(layout_sequence_pdf(seq_, {}).size(), size_t(5));
    }

    void winansi_table() {
        // Latin-1 letters keep their code as the byte, and typographic punctuation goes to the
        // CP1252 slots between 0x80 and 0x9F.
        QCOMPARE(to_winansi(QStringLiteral("äöüß ÄÖÜ é")), QByteArray("\xe4\xf6\xfc\xdf \xc4\xd6\xdc \xe9"));
        QCOMPARE(to_winansi(QStringLiteral("€„“”‚‘’–—…•™")),
                 QByteArray("\x80\x84\x93\x94\x82\x91\x92\x96\x97\x85\x95\x99"));
        // Missing characters become one "?" each, emoji included; controls too.
        QCOMPARE(to_winansi(QStringLiteral("a✓b😀c\x01\td")), QByteArray("a?b?c? d"));
        QCOMPARE(to_winansi(QString(QChar(0x81))), QByteArray("?"));  // a byte CP1252 leaves undefined
    }

    // With fixed_measure the line from x = 20 to 190 holds 170 / 2 = 85 characters. The
    // 120-character word is 240 mm wide, so the margin check forces it to arrive in pieces of at
    // most 85 characters.
    void wrapped_lines_stay_inside_the_margins() {
        QString notes;
        for (int i = 0; i < 60; ++i) notes += QStringLiteral("Wort%1 ").arg(i);
        notes += QString(120, QLatin1Char('z'));  // one word wider than the line
        const auto ops = layout_sequence_pdf_wrapped(seq_, {entry(1, "A", notes)}, fixed_measure);
        QStringList lines;
        for (const PdfOp& op : ops) {
            QVERIFY2(op.x >= 20 - 1e-9 && op.x + fixed_measure(op.font, op.size, op.text) <= 190 + 1e-9,
                     qPrintable(op.text));
            // Only 10-pt regular lines that start with "Wort" are collected, so the z-pieces and
            // the labels stay out.
            if (op.font == PDF_FONT && op.size == 10 && op.text.startsWith("Wort")) lines << op.text;
        }
        QVERIFY(lines.size() > 3);
        // Broken at blanks only: every word arrives whole and in order.
        QCOMPARE(lines.join(' ').split(' ').mid(0, 60).join(' '),
                 notes.split(' ').mid(0, 60).join(' '));
        for (const QString& l : lines) QVERIFY(!l.startsWith(' ') && !l.endsWith(' '));
    }

    void long_entries_continue_with_heading_and_footers() {
        QStringList many;
        for (int i = 0; i < 70; ++i) many << QStringLiteral("Zeile %1").arg(i);
        const std::vector<EntryRecord> entries = {entry(1, "Lang", many.join('\n')), entry(2, "Kurz")};
        const auto ops = layout_sequence_pdf_wrapped(seq_, entries, fixed_measure);
        int pages = 0;
        for (const PdfOp& op : ops) {
            pages = std::max(pages, op.page + 1);
            // Ops at y ≤ 12 are the footers, which sit below the margin. Every other op must keep
            // to the 20 mm bottom margin.
            if (op.y > 12) QVERIFY2(op.y >= 20 - 1e-9, qPrintable(op.text));  // bottom margin
        }
        QVERIFY(pages >= 2);
        const auto heads = headings(ops, 14);
        QCOMPARE(heads[0].text, QStringLiteral("1. Lang"));
        // The entry that overflows repeats its heading with " (Forts.)" at the top baseline of the
        // next page.
        QCOMPARE(heads[1].text, QStringLiteral("1. Lang (Forts.)"));
        QCOMPARE(heads[1].page, 1);
        QVERIFY(near(heads[1].y, 277));
        QVERIFY(std::any_of(heads.begin(), heads.end(),
                            [](const PdfOp& op) { return op.text == "2. Kurz"; }));
        // Every page: the title left and "Seite n von m" flush right, at the foot.
        for (int p = 0; p < pages; ++p) {
            const QString number = QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages);
            const auto footer = std::find_if(ops.begin(), ops.end(), [&](const PdfOp& op) {
                return op.page == p && op.text == number;
            });
            QVERIFY(footer != ops.end());
            // fixed_measure ignores the size, so "Seite 1 von 2" measures 13 × 2 = 26 mm. Its x is
            // therefore 164, ending flush at 190.
            QVERIFY(near(footer->x + fixed_measure(PDF_FONT, 9, number), 190));
            QVERIFY(std::any_of(ops.begin(), ops.end(), [&](const PdfOp& op) {
                return op.page == p && op.text == "Bruchrechnung" && op.size == 9;
            }));
        }
    }

    void fallback_when_the_exporter_fails() {
        const QString path = QDir(dir_.path()).filePath("fallback.pdf");
        // The exporter throws, and the false result says the built-in writer produced the file
        // instead. The file must still begin with a PDF header.
        const bool by_exporter = write_sequence_pdf(
            path, seq_, {entry(1, "A")},
            [](const QString&, const SequencePdfRecord&, const std::vector<EntryRecord>&) {
                throw std::runtime_error("kaputt");
            });
        QVERIFY(!by_exporter);
        QVERIFY(read(path).startsWith("%PDF-"));

        const QString path2 = QDir(dir_.path()).filePath("exporter.pdf");
        // Without an exporter argument the default one runs and reports true.
        QVERIFY(write_sequence_pdf(path2, seq_, {entry(1, "A")}));
        QVERIFY(read(path2).startsWith("%PDF-"));
    }

    void unwritable_target_throws_and_leaves_nothing() {
        QTemporaryDir locked;
        // With read and execute only, the owner cannot create files in this directory.
        QVERIFY(QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString missing_dir = QDir(dir_.path()).filePath("fehlt/x.pdf");
        QStringList targets = {missing_dir};
        // Root ignores permission bits, so the locked target is tested only for other users.
        if (geteuid() != 0) targets << QDir(locked.path()).filePath("x.pdf");  // root writes anyway
        for (const QString& target : targets) {
            QVERIFY_THROWS_EXCEPTION(std::exception, write_sequence_pdf(target, seq_, {entry(1, "A")}));
            QVERIFY(!QFileInfo::exists(target));
        }
        // Hidden files are listed too, so no temporary file may remain after the failed write.
        QVERIFY(QDir(locked.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Write permission is restored so that QTemporaryDir can remove the directory.
        QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    }

    // Checks the rendered text of the full exporter and of the built-in writer. The same 50-line
    // entry spans two pages in the exported file. The built-in file carries the title and the
    // symbols too, but no "Seite" footers.
    void rendered_text_of_both_layouts() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext not installed");
        QStringList many;
        for (int i = 0; i < 50; ++i) many << QStringLiteral("Zeile %1").arg(i);
        const SequencePdfRecord seq{"Größen – „Maße“ …", "Mathe", "Preis 5 € ✓ π ≈ 3,14 → √2 😀"};
        const std::vector<EntryRecord> entries = {entry(1, "Übung", many.join('\n')), entry(2, "B")};

        const QString exported = QDir(dir_.path()).filePath("export.pdf");
        export_sequence_pdf(exported, seq, entries);
        const QString text = pdf_text(exported);
        QVERIFY2(text.contains(QStringLiteral("Größen – „Maße“ …")), qPrintable(text));
        // Every character a font has is printed; only the emoji, which
        // none has, stands as "?", and it is named.
        QVERIFY2(text.contains(QStringLiteral("Preis 5 € ✓ π ≈ 3,14 → √2 ?")), qPrintable(text));
        QCOMPARE(sequence_pdf_unprintable(seq, entries), QStringLiteral("😀"));
        // Newline, tab and every character in this string count as printable, so the result is
        // empty.
        QCOMPARE(pdf_unprintable_characters(QStringLiteral("Ärger: „π“ – √2\n\tß€")), QString());
        QVERIFY(text.contains(QStringLiteral("1. Übung (Forts.)")));
        QVERIFY(text.contains(QStringLiteral("Seite 1 von 2")));
        QVERIFY(text.contains(QStringLiteral("Seite 2 von 2")));

        const QString builtin = QDir(dir_.path()).filePath("builtin.pdf");
        write_builtin_sequence_pdf(builtin, seq, entries);
        const QString plain = pdf_text(builtin);
        QVERIFY(plain.contains(QStringLiteral("Größen – „Maße“ …")));
        QVERIFY(plain.contains(QStringLiteral("π ≈ 3,14 → √2")));
        QVERIFY(!plain.contains(QStringLiteral("Seite")));
    }
};

KALVORA_TEST_MAIN(TestSequencePdf)
#include "test_sequence_pdf.moc"
