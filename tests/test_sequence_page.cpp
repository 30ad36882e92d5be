// The sequences page driven through its buttons, with scripted boxes,
// dialogs and menus.
#include "core/store_sequences.h"
#include "store_access.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "core/sequence_files.h"
#include "test_support.h"
#include "widget_lookup.h"
#include "ui/pages/sequenzen_page.h"
#include "scripted_modals.h"
#include "ui/dialogs/sequence_entry_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Shown texts of a list's rows, in row order.
QStringList texts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Item texts of a combo box, in index order.
QStringList items(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

}  // namespace

// init rebuilds the store and the page for each test, and mathe_ and deutsch_ hold the two subject
// ids.
class TestSequencePage : public QObject {
    Q_OBJECT
    std::unique_ptr<Database> db_;
    std::unique_ptr<SequenzenPage> page_;
    QTemporaryDir src_;
    qint64 mathe_ = 0;
    qint64 deutsch_ = 0;

    Database& db() { return *db_; }
    SequenzenPage& page() { return *page_; }
    QListWidget* sequences() { return child<QListWidget>(page(), "seq_list"); }
    QListWidget* entries() { return child<QListWidget>(page(), "seq_entries"); }
    QComboBox* filter() { return child<QComboBox>(page(), "seq_filter"); }
    QPushButton* button(const char* name) { return child<QPushButton>(page(), name); }
    void click(const char* name) { button(name)->click(); }

    // Shows the sequence's details as a click on its item would.
    void choose(qint64 sequence) {
        // If the sequence is not in the filtered list, no row changes and the check below fails.
        for (int i = 0; i < sequences()->count(); ++i) {
            if (sequences()->item(i)->data(Qt::UserRole).toLongLong() == sequence) {
                sequences()->setCurrentRow(i);
            }
        }
        // Selecting a row is what makes the page load the sequence, which this check confirms.
        QCOMPARE(page().active_sequence().value_or(0), sequence);
    }
    void choose_entry(int row) { entries()->setCurrentRow(row); }
    // Positions of a sequence's entries, in the order the store lists them.
    std::vector<qint64> positions(qint64 seq) {
        std::vector<qint64> out;
        for (const auto& e : SequenceStore(db()).list_sequence_entries(seq))
            out.push_back(e.position);
        return out;
    }

private slots:
    void init() {
        // The page goes before the store it was built on, and then the database file is removed so
        // the test starts with no rows.
        page_.reset();
        db_.reset();
        QFile::remove(db_path());
        db_ = Database::open_default();
        mathe_ = TimetableStore(db()).add_subject("Mathe", "#000", "#111", "#fff");
        deutsch_ = TimetableStore(db()).add_subject("Deutsch", "#000", "#111", "#fff");
        page_ = std::make_unique<SequenzenPage>(db());
        // A fixed size gives the checks on item rectangles and scroll bars a known width.
        page().resize(1150, 730);
        page().refresh();
    }
    void cleanup() { page_.reset(); }

    void first_view_is_empty_and_disabled() {
        QCOMPARE(page().objectName(), QStringLiteral("SequenzenPage"));
        // The filter starts with "Alle" and lists subjects by name, so Deutsch comes before Mathe
        // although Mathe was added first.
        QCOMPARE(items(filter()), (QStringList{"Alle", "Deutsch", "Mathe"}));
        // Without an active sequence, only "Neu" and "Löschen" among these buttons are enabled.
        for (const char* name : {"seq_save", "entry_add", "entry_edit", "entry_up", "seq_pdf"}) {
            QVERIFY2(!button(name)->isEnabled(), name);
        }
        QVERIFY(button("seq_new")->isEnabled() && button("seq_delete")->isEnabled());
    }

    void new_sequence_without_subject() {
        // The page is rebuilt without any subject, so "Neu" has none to give a new sequence.
        page_.reset();
        db_.reset();
        QFile::remove(db_path());
        db_ = Database::open_default();
        page_ = std::make_unique<SequenzenPage>(db());
        page().refresh();
        modal::ScriptedModals modals;
        click("seq_new");
        QCOMPARE(modals.last().title, QStringLiteral("Kein Fach"));
        QCOMPARE(modals.last().text, QStringLiteral("Bitte zuerst ein Fach anlegen (Setup)."));
        // The warning appears in place of a new sequence, and none is stored.
        QVERIFY(SequenceStore(db()).list_sequences().empty());
    }

    void new_sequence_is_listed_loaded_and_selected() {
        // The filter shows Mathe; the new sequence belongs to Deutsch (first by name).
        filter()->setCurrentIndex(filter()->findData(mathe_));
        SequenceStore(db()).create_sequence(mathe_, "Brüche");
        page().refresh();
        click("seq_new");
        const auto all = SequenceStore(db()).list_sequences();
        QCOMPARE(all.size(), size_t(2));
        const auto created = std::find_if(all.begin(), all.end(),
                                          [](const auto& s) { return s.title == "Neue Sequenz"; });
        QCOMPARE(created->subject_id, deutsch_);
        // The new sequence is current in the list and loaded into the details, with its title
        // selected for typing over.
        QCOMPARE(page().active_sequence().value_or(0), created->id);
        QCOMPARE(sequences()->currentItem()->text(), QStringLiteral("Neue Sequenz"));
        QCOMPARE(sequences()->currentItem()->toolTip(), QStringLiteral("Deutsch"));
        auto* title = child<QLineEdit>(page(), "seq_title");
        QCOMPARE(title->text(), QStringLiteral("Neue Sequenz"));
        QCOMPARE(title->selectedText(), QStringLiteral("Neue Sequenz"));
        QCOMPARE(child<QComboBox>(page(), "seq_subject")->currentText(), QStringLiteral("Deutsch"));
        // A new sequence has no entries, so adding is possible and editing is not.
        QVERIFY(button("entry_add")->isEnabled() && !button("entry_edit")->isEnabled());
    }

    void saving_details() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Alt");
        page().refresh();
        choose(seq);
        auto* title = child<QLineEdit>(page(), "seq_title");
        modal::ScriptedModals modals;
        // A title of spaces counts as missing: the warning appears and the stored title stays
        // "Alt".
        title->setText("   ");
        click("seq_save");
        QCOMPARE(modals.last().title, QStringLiteral("Titel fehlt"));
        QCOMPARE(SequenceStore(db()).get_sequence(seq)->title, QStringLiteral("Alt"));

        title->setText("  Algebra  ");
        auto* subject = child<QComboBox>(page(), "seq_subject");
        subject->setCurrentIndex(subject->findData(deutsch_));
        // Title and description are stored trimmed, and the list item takes the new title at once.
        child<QPlainTextEdit>(page(), "seq_description")->setPlainText("\n Terme \n");
        click("seq_save");
        const auto stored = *SequenceStore(db()).get_sequence(seq);
        QCOMPARE(stored.title, QStringLiteral("Algebra"));
        QCOMPARE(stored.subject_id, deutsch_);
        QCOMPARE(stored.description, QStringLiteral("Terme"));
        QCOMPARE(sequences()->currentItem()->text(), QStringLiteral("Algebra"));
    }

    // Typed details are never dropped unasked: a click on another sequence
    // (or "Neu", or the window closing) asks to save, discard or stay.
    void switching_away_from_unsaved_edits_asks() {
        // a starts with the description "Alt" and b has none.
        const qint64 a = SequenceStore(db()).create_sequence(mathe_, "Brüche", "Alt");
        const qint64 b = SequenceStore(db()).create_sequence(mathe_, "Geometrie");
        page().refresh();
        // The page must be shown for mouse clicks and key events to reach it.
        page().show();
        QVERIFY(QTest::qWaitForWindowExposed(&page()));
        choose(a);
        auto* title = child<QLineEdit>(page(), "seq_title");
        auto* description = child<QPlainTextEdit>(page(), "seq_description");
        // Types through key events into the fields, replacing first the title and then the
        // description, as a user would.
        const auto type = [&](const QString& t, const QString& d) {
            title->setFocus();
            title->selectAll();
            QTest::keyClicks(title, t);
            description->selectAll();
            QTest::keyClicks(description, d);
        };
        const auto click_on = [&](qint64 id) {
            for (int i = 0; i < sequences()->count(); ++i) {
                QListWidgetItem* item = sequences()->item(i);
                if (item->data(Qt::UserRole).toLongLong() != id) continue;
                // Clicks the item's centre with the mouse instead of setting the current row.
                QTest::mouseClick(sequences()->viewport(), Qt::LeftButton, {},
                                  sequences()->visualItemRect(item).center());
            }
            QCoreApplication::processEvents();  // the question waits for the click to end
        };
        // Id of the list's current item, used to check where the selection went.
        const auto current = [&] { return sequences()->currentItem()->data(Qt::UserRole).toLongLong(); };
        modal::ScriptedModals modals;

        // Typing a new title and description makes the details differ from a's stored ones.
        type("Teil 2", "Neu beschrieben");
        // Cancel keeps a: the active sequence, the current and only selected item, and the typed
        // texts all stay.
        modals.answer(QMessageBox::Cancel);
        click_on(b);
        QCOMPARE(modals.count(modal::Kind::Question), 1);
        QCOMPARE(modals.last().text, QStringLiteral("Änderungen an „Brüche“ speichern?"));
        // The question offers Save, Discard and Cancel with Save as the default, and it names the
        // stored title "Brüche", not the typed one.
        QCOMPARE(modals.last().buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(modals.last().default_button, QMessageBox::Save);
        QCOMPARE(page().active_sequence().value_or(0), a);
        QCOMPARE(current(), a);
        QCOMPARE(sequences()->selectedItems().size(), 1);
        QCOMPARE(sequences()->selectedItems().front()->data(Qt::UserRole).toLongLong(), a);
        QCOMPARE(title->text(), QStringLiteral("Teil 2"));
        QCOMPARE(description->toPlainText(), QStringLiteral("Neu beschrieben"));

        // "Neu" and a closing window ask the same; "Abbrechen" keeps all.
        modals.answer(QMessageBox::Cancel);
        click("seq_new");
        QCOMPARE(SequenceStore(db()).list_sequences().size(), size_t(2));
        modals.answer(QMessageBox::Cancel);
        QVERIFY(!page().may_close());
        // Three questions so far: for the click on b, for "Neu" and for may_close. With Cancel,
        // neither is a new sequence made nor may the page close.
        QCOMPARE(modals.count(modal::Kind::Question), 3);
        QCOMPARE(title->text(), QStringLiteral("Teil 2"));

        // Saving a blank title fails: she stays with her text.
        type(" ", "Neu beschrieben");
        // A blank title cannot be saved, so answering Save shows the warning and the page stays on
        // a with its stored title unchanged.
        modals.answer(QMessageBox::Save);
        click_on(b);
        QCOMPARE(modals.last().title, QStringLiteral("Titel fehlt"));
        QCOMPARE(current(), a);
        QCOMPARE(SequenceStore(db()).get_sequence(a)->title, QStringLiteral("Brüche"));

        type("Teil 2", "Neu beschrieben");
        // Discard loads b and leaves a as stored.
        modals.answer(QMessageBox::Discard);
        click_on(b);
        QCOMPARE(page().active_sequence().value_or(0), b);
        QCOMPARE(title->text(), QStringLiteral("Geometrie"));
        QCOMPARE(SequenceStore(db()).get_sequence(a)->title, QStringLiteral("Brüche"));

        const int asked = modals.count(modal::Kind::Question);
        click_on(a);  // nothing typed: no question
        QCOMPARE(modals.count(modal::Kind::Question), asked);
        QCOMPARE(title->text(), QStringLiteral("Brüche"));
        // Save stores both typed fields of a and then moves to b.
        type("Teil 2", "Neu beschrieben");
        modals.answer(QMessageBox::Save);
        click_on(b);
        QCOMPARE(page().active_sequence().value_or(0), b);
        QCOMPARE(current(), b);
        QCOMPARE(SequenceStore(db()).get_sequence(a)->title, QStringLiteral("Teil 2"));
        QCOMPARE(SequenceStore(db()).get_sequence(a)->description,
                 QStringLiteral("Neu beschrieben"));
    }

    // Long titles are cut with "…" in the list; it never scrolls sideways.
    void long_titles_are_cut_not_scrolled() {
        // The title has 300 characters, far wider than the list.
        SequenceStore(db()).create_sequence(mathe_, QString(300, QLatin1Char('W')));
        page().refresh();
        page().show();
        QVERIFY(QTest::qWaitForWindowExposed(&page()));
        // No horizontal scroll bar shows, and the item's rectangle fits inside the viewport.
        QVERIFY(!sequences()->horizontalScrollBar()->isVisible());
        QVERIFY(sequences()->visualItemRect(sequences()->item(0)).width() <=
                sequences()->viewport()->width());
    }

    void filter_keeps_the_active_sequence_and_combos_follow_subjects() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        SequenceStore(db()).create_sequence(deutsch_, "Lyrik");
        page().refresh();
        choose(seq);
        // Filtering to Deutsch hides Brüche, yet it stays the active sequence with its details
        // shown.
        filter()->setCurrentIndex(filter()->findData(deutsch_));
        QCOMPARE(texts(sequences()), QStringList{"Lyrik"});
        QCOMPARE(page().active_sequence().value_or(0), seq);
        QCOMPARE(child<QLineEdit>(page(), "seq_title")->text(), QStringLiteral("Brüche"));

        // A subject added elsewhere appears at the next refresh; choices stay.
        TimetableStore(db()).add_subject("<b>Bio</b>", "#000", "#111", "#fff");
        page().refresh();
        // The new subject appears in both combos, while each combo keeps its current choice.
        QCOMPARE(items(filter()), (QStringList{"Alle", "<b>Bio</b>", "Deutsch", "Mathe"}));
        QCOMPARE(filter()->currentText(), QStringLiteral("Deutsch"));
        auto* subject = child<QComboBox>(page(), "seq_subject");
        QCOMPARE(items(subject), (QStringList{"<b>Bio</b>", "Deutsch", "Mathe"}));
        QCOMPARE(subject->currentText(), QStringLiteral("Mathe"));

        // The hidden sequence is still the one "Löschen" deletes.
        modal::ScriptedModals modals;
        modals.answer(QMessageBox::Yes);
        // Yes is queued, so the delete goes through. Afterwards the page has no active sequence
        // and saving is disabled.
        click("seq_delete");
        QCOMPARE(modals.last().title, QStringLiteral("Sequenz löschen"));
        // The question names the hidden sequence, so that is the one deleted.
        QCOMPARE(modals.last().text, QStringLiteral("„Brüche“ wirklich löschen?"));
        QVERIFY(!SequenceStore(db()).get_sequence(seq));
        QVERIFY(!page().active_sequence());
        QVERIFY(!button("seq_save")->isEnabled());

        // A subject name that looks like markup shows as typed in the tooltip.
        SequenceStore(db()).create_sequence(TimetableStore(db()).list_subjects().front().id,
                                            "Zellen");
        // Index 0 is "Alle", so the new sequence is listed.
        filter()->setCurrentIndex(0);
        const QString tip = sequences()->findItems("Zellen", Qt::MatchExactly).front()->toolTip();
        // The tooltip holds the subject name escaped, so the tags show as text.
        QVERIFY2(tip.contains("&lt;b&gt;Bio&lt;/b&gt;"), qPrintable(tip));
    }

    // A visit that finds nothing written keeps the page as the teacher left
    // it; any write to the store, a restore included, is read at the next.
    void a_visit_reads_the_store_again_only_after_a_write() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        // Without a write in between, a second refresh leaves the typed title and the list as they
        // were.
        page().refresh();
        choose(seq);
        auto* title = child<QLineEdit>(page(), "seq_title");
        title->setText("Brüche und Dezimalzahlen");
        page().refresh();
        QCOMPARE(title->text(), QStringLiteral("Brüche und Dezimalzahlen"));
        QCOMPARE(sequences()->currentItem()->text(), QStringLiteral("Brüche"));

        // Read again after a write elsewhere, the typed title staying.
        SequenceStore(db()).create_sequence(deutsch_, "Lyrik");
        // After a write the list is read again and shows "Lyrik", yet the typed title and the
        // active sequence stay.
        page().refresh();
        QCOMPARE(texts(sequences()), (QStringList{"Brüche", "Lyrik"}));
        QCOMPARE(page().active_sequence().value_or(0), seq);
        QCOMPARE(title->text(), QStringLiteral("Brüche und Dezimalzahlen"));
        title->setText("  Brüche  ");
        // Saving trims the title and shows it trimmed.
        click("seq_save");
        QCOMPARE(title->text(), QStringLiteral("Brüche"));

        // The store is closed while a second connection changes a title, and that connection is
        // gone before the reopen. The refresh after it shows the change, as it would after a
        // restore.
        db().close();
        {
            SqlConnection other(db().path());
            other.exec_script("UPDATE sequences SET title = 'Gedichte' WHERE title = 'Lyrik'");
        }
        db().reopen();
        page().refresh();
        QCOMPARE(texts(sequences()), (QStringList{"Brüche", "Gedichte"}));
    }

    void entries_positions_moves_and_deletion() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        page().refresh();
        choose(seq);
        modal::ScriptedModals modals;
        // "+ Stunde" then cancel: the empty entry stays.
        for (int i = 0; i < 3; ++i) {
            // Each dialog is rejected, yet its entry stays, giving three untitled entries numbered
            // 1 to 3 with the last one current.
            modals.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
            click("entry_add");
        }
        QCOMPARE(texts(entries()),
                 (QStringList{"1. (ohne Titel)", "2. (ohne Titel)", "3. (ohne Titel)"}));
        QCOMPARE(entries()->currentRow(), 2);
        QCOMPARE(modals.count(modal::Kind::Dialog), 3);
        // The entry dialog opens with the editing title, since each add goes straight into it.
        QCOMPARE(modals.last().title, QStringLiteral("Sequenz-Stunde bearbeiten"));

        choose_entry(1);
        // Answering No keeps the entry, and Yes deletes it after a question whose default is No.
        modals.answer(QMessageBox::No);
        click("entry_delete");
        QCOMPARE(entries()->count(), 3);
        modals.answer(QMessageBox::Yes);
        click("entry_delete");
        QCOMPARE(modals.last().text, QStringLiteral("Diesen Eintrag wirklich löschen?"));
        QCOMPARE(modals.last().default_button, QMessageBox::No);  // Enter keeps it
        // Deleting the middle entry leaves a gap at positions 1 and 3, and a new entry goes after
        // the highest, at 4.
        QCOMPARE(positions(seq), (std::vector<qint64>{1, 3}));
        modals.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
        click("entry_add");
        QCOMPARE(positions(seq), (std::vector<qint64>{1, 3, 4}));

        // Moves go across the gap and the moved entry stays current.
        const qint64 third = SequenceStore(db()).list_sequence_entries(seq)[1].id;
        // Row 1 now holds the entry at position 3. Moving it up skips the gap and gives it
        // position 1, and it stays current.
        choose_entry(1);
        click("entry_up");
        QCOMPARE(SequenceStore(db()).get_sequence_entry(third)->position, qint64(1));
        QCOMPARE(entries()->currentItem()->data(Qt::UserRole).toLongLong(), third);
        click("entry_up");  // first: nothing
        QCOMPARE(SequenceStore(db()).get_sequence_entry(third)->position, qint64(1));
        choose_entry(2);
        click("entry_down");  // last: nothing
        // Up on the first row and down on the last change nothing.
        QCOMPARE(positions(seq), (std::vector<qint64>{1, 3, 4}));
    }

    void editing_stores_texts_and_files() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        const qint64 entry = SequenceStore(db()).create_sequence_entry(seq, 1, {.title = "Alt"});
        // Any Blatt.pdf left in the attachments folder by an earlier test is removed.
        QFile(QDir(attachments_dir()).filePath("Blatt.pdf")).remove();
        const QString blatt = QDir(src_.path()).filePath("Blatt.pdf");
        {
            QFile f(blatt);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("pdf");
        }
        // weg.docx exists when picked but is removed inside the dialog before Save.
        const QString gone = QDir(src_.path()).filePath("weg.docx");
        {
            QFile f(gone);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        page().refresh();
        choose(seq);
        choose_entry(0);
        modal::ScriptedModals modals;
        // The script runs while the dialog is shown. It types a padded title, queues and picks two
        // files, deletes one of them, clicks Save and returns the dialog's result to the page.
        modals.answer_dialog([&](QDialog& d) {
            d.findChild<QLineEdit*>("entry_title")->setText(" Einstieg ");
            modals.answer_file(blatt).answer_file(gone);
            d.findChild<QPushButton*>("entry_add_file")->click();
            d.findChild<QPushButton*>("entry_add_file")->click();
            QFile::remove(gone);  // vanishes before the save
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
            return d.result();
        });
        click("entry_edit");
        QCOMPARE(SequenceStore(db()).get_sequence_entry(entry)->texts.title,
                 QStringLiteral("Einstieg"));
        // The title is stored trimmed, and the list label shows the position and the title.
        QCOMPARE(texts(entries()), QStringList{"1. Einstieg"});
        const auto rows = SequenceStore(db()).list_sequence_attachments(entry);
        QCOMPARE(rows.size(), size_t(1));
        // Only the file still present becomes a row, and its stored copy exists.
        QVERIFY(QFileInfo(sequence_attachment_file(rows[0])).isFile());
        // The file that could not be stored is named, as on the plan pages.
        QCOMPARE(modals.last().kind, modal::Kind::Warning);
        QVERIFY2(modals.last().text.contains("weg.docx"), qPrintable(modals.last().text));
        // The warning names the lost file together with the note that it could not be taken over.
        QVERIFY(modals.last().text.contains("konnten nicht übernommen werden"));
    }

    void failing_save_keeps_the_dialog_and_its_input() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        SequenceStore(db()).create_sequence_entry(seq, 1);
        // The trigger makes every update of sequence_entries fail.
        raw_sql(db()).exec_script(
            "CREATE TRIGGER refuse BEFORE UPDATE ON sequence_entries "
            "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        page().refresh();
        choose(seq);
        choose_entry(0);
        modal::ScriptedModals modals;
        QString second_look;
        // The first dialog saves and fails. The page then shows a critical box and opens the
        // dialog again, and its title field still holds the typed text.
        modals.answer_dialog([](QDialog& d) {
            d.findChild<QLineEdit*>("entry_title")->setText("Mühsam getippt");
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
            return d.result();
        });
        modals.answer_dialog([&](QDialog& d) {
            second_look = d.findChild<QLineEdit*>("entry_title")->text();
            return int(QDialog::Rejected);
        });
        click("entry_edit");
        // Two dialogs and one error box: the failed save does not lose the input.
        QCOMPARE(modals.count(modal::Kind::Dialog), 2);
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QCOMPARE(second_look, QStringLiteral("Mühsam getippt"));
    }

    void duplicate_from_the_context_menu() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        const qint64 first = SequenceStore(db()).create_sequence_entry(seq, 1, {.title = "Eins"});
        SequenceStore(db()).create_sequence_entry(seq, 2, {.title = "Zwei"});
        SequenceStore(db()).add_sequence_attachment(first, "/x/Blatt.pdf", "Blatt.pdf");
        page().refresh();
        page().show();
        choose(seq);
        // Entry 2 is current, but the menu is opened over entry 1, which is the one duplicated.
        choose_entry(1);
        modal::ScriptedModals modals;
        modals.answer_menu("Duplizieren");
        const QPoint on_first = entries()->visualItemRect(entries()->item(0)).center();
        // The signal is emitted at the first item's centre, and the queued answer chooses
        // "Duplizieren" from the menu.
        emit entries()->customContextMenuRequested(on_first);
        // The copy is appended at the end and made current.
        QCOMPARE(texts(entries()), (QStringList{"1. Eins", "2. Zwei", "3. Eins"}));
        QCOMPARE(entries()->currentRow(), 2);
        const qint64 copy = entries()->currentItem()->data(Qt::UserRole).toLongLong();
        // The copy's attachment row keeps the same stored path as the source.
        QCOMPARE(SequenceStore(db()).list_sequence_attachments(copy).at(0).stored_path,
                 QStringLiteral("/x/Blatt.pdf"));
    }

    void store_errors_reach_the_teacher() {
        // Any insert into sequences now fails, so "Neu" ends in a critical "Fehler" box.
        raw_sql(db()).exec_script(
            "CREATE TRIGGER refuse BEFORE INSERT ON sequences "
            "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        modal::ScriptedModals modals;
        click("seq_new");
        QCOMPARE(modals.last().kind, modal::Kind::Critical);
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
    }

    void pdf_export() {
        const qint64 seq = SequenceStore(db()).create_sequence(mathe_, "Brüche/Teil 1");
        SequenceStore(db()).create_sequence_entry(seq, 1, {.title = "Eins"});
        page().refresh();
        choose(seq);
        modal::ScriptedModals modals;
        // Only the save dialog is recorded, and no message follows it.
        click("seq_pdf");  // cancelled: nothing
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.last().kind, modal::Kind::SaveFile);
        QCOMPARE(modals.last().title, QStringLiteral("PDF speichern"));

        const QString target = QDir(src_.path()).filePath("brueche.pdf");
        modals.answer_file(target);
        click("seq_pdf");
        // A chosen target gives a file with content and an information box.
        QCOMPARE(modals.last().title, QStringLiteral("PDF erstellt"));
        QCOMPARE(modals.last().kind, modal::Kind::Information);
        QVERIFY(QFileInfo(target).size() > 0);

        // A character no font has: the PDF is made and the teacher told which.
        SequenceStore(db()).create_sequence_entry(seq, 2, {.title = "Lachen 😀"});
        modals.answer_file(target);
        click("seq_pdf");
        // The warning quotes the character in „“ followed by its code point.
        QCOMPARE(modals.last().kind, modal::Kind::Warning);
        QVERIFY2(modals.last().text.contains(QStringLiteral("„😀“ (U+1F600)")), qPrintable(modals.last().text));

        // A target in a missing folder gives an error box.
        modals.answer_file(QDir(src_.path()).filePath("fehlt/x.pdf"));
        click("seq_pdf");
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
        // The failed export leaves no file at the target.
        QVERIFY(!QFileInfo::exists(QDir(src_.path()).filePath("fehlt/x.pdf")));
    }
};

KALVORA_TEST_MAIN(TestSequencePage)
#include "test_sequence_page.moc"
