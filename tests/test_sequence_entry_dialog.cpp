// The sequence entry dialog: what it shows, the pending file rules and what
// it hands back.
#include "core/paths.h"
#include "test_support.h"
#include "widget_lookup.h"
#include "scripted_modals.h"
#include "ui/dialogs/sequence_entry_dialog.h"
#include "ui/widgets/lesson_texts_editor.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QApplication>
#include <QtTest>

namespace {

// Builds an attachment record from positional values: the id, a constant 1, the stored path, the
// original name, a fixed time string and the optional filename, so each test varies only the path
// and name fields it checks.
SequenceAttachmentRecord row(qint64 id, const QString& stored, const std::optional<QString>& original,
                             const std::optional<QString>& filename = std::nullopt) {
    return {id, 1, stored, original, QStringLiteral("2026-01-01 08:00:00"), filename};
}

// Reads the shown texts of the "entry_files" list in row order, so the tests compare labels and
// not the data behind them.
QStringList labels(QDialog& d) {
    QStringList out;
    auto* list = child<QListWidget>(d, "entry_files");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// "existing:" and the stored path, or "pending:" and the chosen one.
QStringList values(QDialog& d) {
    QStringList out;
    auto* list = child<QListWidget>(d, "entry_files");
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        // Kind and path come from the item's data roles, so a row reads for example
        // "existing:/a/b/Folie.png" whatever label it shows.
        out << item->data(LessonTextsEditor::KindRole).toString() + ":" +
                   item->data(LessonTextsEditor::PathRole).toString();
    }
    return out;
}

void select(QDialog& d, const QString& label) {
    // The row is found by its label. A label shown twice picks the first row, and a missing label
    // gives -1, which clears the current row.
    child<QListWidget>(d, "entry_files")->setCurrentRow(int(labels(d).indexOf(label)));
}
void click(QDialog& d, const char* name) { child<QPushButton>(d, name)->click(); }

}  // namespace

// The temporary folder lives as long as the test object, so source files made for the file picker
// stay on disk across the slots.
class TestSequenceEntryDialog : public QObject {
    Q_OBJECT
    QTemporaryDir src_;

private slots:
    // Both constructors are covered. Without a title the dialog uses its own, and with no record
    // every text field and the file list start empty while the payload still reads "cancel".
    void without_record_all_is_empty() {
        SequenceEntryDialog plain;
        QCOMPARE(plain.windowTitle(), QStringLiteral("Sequenz-Eintrag"));
        SequenceEntryDialog d(QStringLiteral("Sequenz-Stunde bearbeiten"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Sequenz-Stunde bearbeiten"));
        for (const char* name : {"entry_notes", "entry_material", "entry_homework"}) {
            QVERIFY(child<QPlainTextEdit>(d, name)->toPlainText().isEmpty());
        }
        QCOMPARE(child<QLineEdit>(d, "entry_title")->placeholderText(),
                 QStringLiteral("z.B. Einstieg, Übung, Stationen …"));
        QVERIFY(labels(d).isEmpty());
        QCOMPARE(child<QPushButton>(d, "entry_delete")->property("role").toString(),
                 QStringLiteral("danger"));
        QCOMPARE(d.result_payload().action, QStringLiteral("cancel"));
    }

    void record_fills_fields_and_labels_files() {
        // The four texts fill title, notes, material and homework in that order, as the checks on
        // title and material show, and the four rows cover each labelling case.
        const ExistingEntry e{{"Einstieg", "Ablauf", "AB", "S. 12"},
                              {row(1, "/a/Blatt_1.pdf", "Blatt.pdf", "Blatt_1.pdf"),
                               row(2, "/a/b/Folie.png", "Folie alt.png"),
                               row(3, "/a/b/ohne.pdf", ""), row(4, "", std::nullopt)}};
        SequenceEntryDialog d(QString(), e);
        QCOMPARE(child<QLineEdit>(d, "entry_title")->text(), QStringLiteral("Einstieg"));
        // The whole title is selected, so typing replaces it at once.
        QCOMPARE(child<QLineEdit>(d, "entry_title")->selectedText(), QStringLiteral("Einstieg"));
        QCOMPARE(child<QPlainTextEdit>(d, "entry_material")->toPlainText(), QStringLiteral("AB"));
        // Labels come from the filename when set, else from the original name, else from the
        // stored path's last part when the original name is empty, and read "Datei" when neither a
        // path nor a name is there.
        QCOMPARE(labels(d), (QStringList{"Blatt_1.pdf", "Folie alt.png", "ohne.pdf", "Datei"}));
        auto* list = child<QListWidget>(d, "entry_files");
        QCOMPARE(list->item(1)->toolTip(), QStringLiteral("/a/b/Folie.png"));
        QCOMPARE(values(d).at(1), QStringLiteral("existing:/a/b/Folie.png"));
    }

    void pending_file_rules() {
        const QString a = make_test_file(src_.path(), "a.pdf");
        const QString b = make_test_file(src_.path(), "b.txt");
        // Rows 1 and 2 share the stored path "/s/x.pdf", and both are listed until that path is
        // removed below.
        SequenceEntryDialog d(QString(), ExistingEntry{{},
                                                       {row(1, "/s/x.pdf", "x.pdf"),
                                                        row(2, "/s/x.pdf", "x.pdf"),
                                                        row(3, "/s/y.pdf", "y.pdf")}});
        modal::ScriptedModals modals;
        // The scripted picker answers in queue order: a, b, then a again for the third click.
        modals.answer_file(a).answer_file(b).answer_file(a);
        for (int i = 0; i < 3; ++i) click(d, "entry_add_file");
        QCOMPARE(modals.calls.at(0).kind, modal::Kind::OpenFile);
        QCOMPARE(modals.calls.at(0).title, QStringLiteral("Datei auswählen"));
        // The same file chosen twice is pending once.
        QCOMPARE(d.result_payload().add_files, (QStringList{a, b}));
        // The first three rows are the existing ones, so mid(3) leaves only the pending rows.
        QCOMPARE(values(d).mid(3), (QStringList{"pending:" + a, "pending:" + b}));
        click(d, "entry_add_file");  // cancelled picker
        // Nothing is queued for this fourth click, and the pending list keeps its two files.
        QCOMPARE(d.get_attachments().size(), size_t(2));

        // Removed and chosen again: pending again, now last.
        select(d, "a.pdf");
        // Removing a pending row takes it out of add_files, and choosing it again appends it, so
        // the order turns from {a, b} to {b, a}.
        click(d, "entry_remove_file");
        modals.answer_file(a);
        click(d, "entry_add_file");
        QCOMPARE(d.result_payload().add_files, (QStringList{b, a}));
        const auto pairs = d.get_attachments();
        QCOMPARE(pairs.size(), size_t(2));
        // get_attachments pairs each pending path with the name it shows, here the file's own
        // name.
        QCOMPARE(pairs[1], (ChosenFile{a, "a.pdf"}));

        // An existing file leaves the list with every row of its path.
        select(d, "x.pdf");
        // Both rows with "/s/x.pdf" go at once, so five rows become three, and remove_paths holds
        // the path once because it is a set.
        click(d, "entry_remove_file");
        QCOMPARE(labels(d), (QStringList{"y.pdf", "b.txt", "a.pdf"}));
        QCOMPARE(d.result_payload().remove_paths, QSet<QString>{"/s/x.pdf"});

        // No current item: both do nothing.
        child<QListWidget>(d, "entry_files")->setCurrentRow(-1);
        // With no current item, removing leaves all three rows and opening raises no information
        // box.
        click(d, "entry_remove_file");
        click(d, "entry_open_file");
        QCOMPARE(labels(d).size(), 3);
        QCOMPARE(modals.count(modal::Kind::Information), 0);
    }

    // Payload texts are trimmed at both ends only: "  Erst\nDann\n" becomes "Erst\nDann", with the
    // inner line break kept.
    void payload_texts_and_actions() {
        SequenceEntryDialog d;
        child<QLineEdit>(d, "entry_title")->setText("  Übung  ");
        child<QPlainTextEdit>(d, "entry_notes")->setPlainText("  Erst\nDann\n");
        child<QPlainTextEdit>(d, "entry_homework")->setPlainText("\tS. 5 ");
        auto p = d.result_payload();
        QCOMPARE(p.texts.title, QStringLiteral("Übung"));
        QCOMPARE(p.texts.notes, QStringLiteral("Erst\nDann"));
        QCOMPARE(p.texts.homework, QStringLiteral("S. 5"));

        // Typed input is not dropped unasked; "Verwerfen" drops it.
        modal::ScriptedModals modals;
        // The queued Discard answers the question that Cancel raises because text was typed, and
        // the question names the trimmed title.
        modals.answer(QMessageBox::Discard);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(modals.last().text, QStringLiteral("Änderungen an „Übung“ speichern?"));
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(d.result_payload().action, QStringLiteral("cancel"));

        // Deleting asks, with No as the default: Enter keeps the entry.
        d.setResult(QDialog::Rejected);
        // The result was set back to Rejected first, so the checks see only what the delete click
        // changes. No answer is queued for this click: the entry stays and the box records No as
        // its default.
        click(d, "entry_delete");
        QCOMPARE(modals.last().text, QStringLiteral("Den Eintrag „Übung“ wirklich löschen?"));
        QCOMPARE(modals.last().default_button, QMessageBox::No);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // With Yes queued the dialog accepts and reports "delete".
        modals.answer(QMessageBox::Yes);
        click(d, "entry_delete");
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.result_payload().action, QStringLiteral("delete"));
    }

    void meta_return_saves_from_the_notes() {
        SequenceEntryDialog d;
        d.show();
        auto* notes = child<QPlainTextEdit>(d, "entry_notes");
        notes->setPlainText("Ablauf");
        notes->setFocus();
        // Meta+Return in the notes saves and accepts the dialog, and the last check shows the key
        // press typed nothing into the field.
        QTest::keyClick(notes, Qt::Key_Return, Qt::MetaModifier);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.result_payload().action, QStringLiteral("save"));
        QCOMPARE(notes->toPlainText(), QStringLiteral("Ablauf"));  // no line break typed
    }

    // Tab walks the fields, the multi-line ones included; Ctrl+Tab types a tab.
    void tab_moves_between_fields() {
        SequenceEntryDialog d;
        d.show();
        d.activateWindow();
        // The focus checks rely on the window being active, so the test waits for that first.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* title = child<QLineEdit>(d, "entry_title");
        auto* notes = child<QPlainTextEdit>(d, "entry_notes");
        auto* material = child<QPlainTextEdit>(d, "entry_material");
        auto* homework = child<QPlainTextEdit>(d, "entry_homework");
        QCOMPARE(QApplication::focusWidget(), title);
        QTest::keyClick(title, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), notes);
        QTest::keyClicks(notes, "a");
        // Ctrl+Tab types a tab into the notes, while the plain Tab after "b" moves on, leaving
        // "a\tb".
        QTest::keyClick(notes, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClicks(notes, "b");
        QTest::keyClick(notes, Qt::Key_Tab);
        QCOMPARE(notes->toPlainText(), QStringLiteral("a\tb"));
        QCOMPARE(QApplication::focusWidget(), material);
        QTest::keyClick(material, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), homework);
        QTest::keyClick(homework, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), material);
    }

    void opening_files() {
        QList<QUrl> opened;
        const QString local = make_test_file(attachments_dir(), "Blatt_7.pdf");
        const QString pending = make_test_file(src_.path(), "neu.pdf");
        // Row 1's stored path points into another attachments folder, but its filename matches the
        // file made in this attachments folder. Row 2's path exists nowhere.
        SequenceEntryDialog d(QString(), ExistingEntry{{},
                                                       {row(1, "/Users/alt/attachments/Blatt_7.pdf",
                                                            "Blatt.pdf", "Blatt_7.pdf"),
                                                        row(2, "/Users/alt/weg.pdf", "weg.pdf")}});
        // open_url is replaced by a recorder that reports success, so no outside program starts
        // and each opened URL can be checked.
        d.open_url = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        modal::ScriptedModals modals;
        modals.answer_file(pending);
        click(d, "entry_add_file");

        // Restored from elsewhere: found by its name in this attachments folder.
        select(d, "Blatt_7.pdf");
        click(d, "entry_open_file");
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(local)});

        select(d, "weg.pdf");
        click(d, "entry_open_file");
        // A stored file that cannot be found gives a "Datei nicht gefunden" box instead of a URL.
        QCOMPARE(modals.last().title, QStringLiteral("Datei nicht gefunden"));
        QCOMPARE(modals.last().text, QStringLiteral("Die Datei wurde nicht gefunden."));

        select(d, "neu.pdf");
        click(d, "entry_open_file");
        QCOMPARE(opened.last(), QUrl::fromLocalFile(pending));
        QFile::remove(pending);  // a vanished pending file: nothing at all
        click(d, "entry_open_file");
        QCOMPARE(opened.size(), 2);
        // The two recorded modal calls are the file picker and the not-found box; the vanished
        // pending file adds neither a URL nor a box.
        QCOMPARE(modals.calls.size(), size_t(2));
    }
};

KALVORA_TEST_MAIN(TestSequenceEntryDialog)
#include "test_sequence_entry_dialog.moc"
