/*
 * Drives the lesson-plan dialog through its widgets, found by object name, and checks what it
 * reports back: heading and window title, trimmed texts, file changes and the chosen action. File
 * pickers and message boxes are answered by ScriptedModals, whose answers are queued before the
 * click that opens them and whose calls are recorded for later checks. Opening a file goes through
 * the dialog's open_url hook, so the test sees the URLs and can make opening fail. Files to attach
 * are made in a temporary folder that the test object keeps for all its test functions.
 */
#include "core/paths.h"
#include "test_support.h"
#include "widget_lookup.h"
#include "ui/dialogs/lesson_plan_dialog.h"
#include "scripted_modals.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QApplication>
#include <QtTest>

namespace {

// Builds a stored attachment with the given id, stored file name and original name; the remaining
// fields are fixed, so only these three vary between tests.
PlanAttachmentRecord attachment(qint64 id, const QString& stored, const QString& original) {
    return {id, 1, stored, original, QStringLiteral("2026-12-14 08:00:00")};
}

// The file list's labels in row order, which is the order later tests use to pick rows by index.
QStringList labels(QDialog& d) {
    QStringList out;
    auto* list = child<QListWidget>(d, "plan_files");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Setting the current row is what enables or disables the open and remove buttons, so tests select
// before clicking them.
void select_row(QDialog& d, int row) { child<QListWidget>(d, "plan_files")->setCurrentRow(row); }
void click(QDialog& d, const char* name) { child<QPushButton>(d, name)->click(); }

}  // namespace

// The QTemporaryDir member outlives each test function, so files made in one stay on disk for the
// whole run.
class TestLessonPlanDialog : public QObject {
    Q_OBJECT
    QTemporaryDir src_;

private slots:
    void new_plan_starts_empty() {
        // Day 2 with hour 3 gives "Mittwoch, 3. Stunde"; the subject's angle bracket and ampersand
        // must come out escaped, because the head is rich text.
        LessonPlanDialog d(2, 3, QStringLiteral("Terme a<b & Co"), std::nullopt);
        QCOMPARE(d.windowTitle(), QStringLiteral("Stunde planen – Mittwoch, 3. Stunde"));
        auto* head = child<QLabel>(d, "plan_head");
        QCOMPARE(head->text(),
                 QStringLiteral("<b>Mittwoch, 3. Stunde</b> · Fach: <b>Terme a&lt;b &amp; Co</b>"));
        QCOMPARE(head->textFormat(), Qt::RichText);
        QVERIFY(child<QLineEdit>(d, "plan_title")->text().isEmpty());
        QVERIFY(child<QPlainTextEdit>(d, "plan_notes")->toPlainText().isEmpty());
        QVERIFY(!child<QPushButton>(d, "plan_delete")->isEnabled());
        QVERIFY(!child<QPushButton>(d, "plan_open_file")->isEnabled());
        QVERIFY(!child<QPushButton>(d, "plan_remove_file")->isEnabled());
        // Without any button pressed the dialog reports "cancel".
        QCOMPARE(d.action(), QStringLiteral("cancel"));

        // A day index past the named days is shown as the bare number, as in "6, 1. Stunde".
        LessonPlanDialog odd(6, 1, QStringLiteral("Mathe"), std::nullopt);
        QCOMPARE(odd.windowTitle(), QStringLiteral("Stunde planen – 6, 1. Stunde"));

        // The head names the day's date and the class, escaped as well.
        d.set_date_and_class(QDate(2026, 3, 4), QStringLiteral("5<a>"));
        QCOMPARE(head->text(), QStringLiteral("<b>Mittwoch, 04.03.2026, 3. Stunde</b> · Fach: "
                                              "<b>Terme a&lt;b &amp; Co</b> · Klasse: <b>5&lt;a&gt;</b>"));

        // Tab leaves the notes for the next field; Ctrl+Tab types a tab.
        d.show();
        // Key clicks reach the focused widget only once the window is active, hence the wait
        // before typing.
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* notes = child<QPlainTextEdit>(d, "plan_notes");
        notes->setFocus();
        // Ctrl+Tab puts a tab character into the notes; the plain Tab after it moves focus on to
        // the material field and adds nothing.
        QTest::keyClick(notes, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(notes, Qt::Key_Tab);
        QCOMPARE(notes->toPlainText(), QStringLiteral("\t"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(d, "plan_material"));
    }

    void existing_plan_fills_fields_and_files() {
        StoredPlan plan{
            5,
            {.texts = {.title = "Brüche", .notes = "Ablauf", .material = "AB",
                       .homework = "S. 12"}},
            {attachment(1, "aa.pdf", "Blatt.pdf"), attachment(2, "bb.pdf", ""),
             attachment(3, "", "")}};
        LessonPlanDialog d(0, 1, QStringLiteral("Mathe"), plan);
        QCOMPARE(child<QLineEdit>(d, "plan_title")->text(), QStringLiteral("Brüche"));
        QCOMPARE(child<QPlainTextEdit>(d, "plan_notes")->toPlainText(), QStringLiteral("Ablauf"));
        QCOMPARE(child<QLineEdit>(d, "plan_material")->text(), QStringLiteral("AB"));
        QCOMPARE(child<QLineEdit>(d, "plan_homework")->text(), QStringLiteral("S. 12"));
        // A stored plan can be deleted, unlike the new plan above.
        QVERIFY(child<QPushButton>(d, "plan_delete")->isEnabled());
        // The label is the original name, else the stored name ("bb.pdf"), else "Datei" when both
        // are empty.
        QCOMPARE(labels(d), (QStringList{"Blatt.pdf", "bb.pdf", "Datei"}));
        select_row(d, 0);
        QVERIFY(child<QPushButton>(d, "plan_open_file")->isEnabled());
        QVERIFY(child<QPushButton>(d, "plan_remove_file")->isEnabled());
    }

    void pending_file_rules() {
        const QString a = make_test_file(src_.path(), "a.pdf");
        const QString b = make_test_file(src_.path(), "b.txt");
        const QString gone = QDir(src_.path()).filePath("weg.pdf");
        StoredPlan plan{5,
                        {},
                        {attachment(9, "n.pdf", "neun"), attachment(4, "v.pdf", "vier"),
                         attachment(7, "s.pdf", "sieben")}};
        LessonPlanDialog d(1, 2, QStringLiteral("Mathe"), plan);
        modal::ScriptedModals modals;

        // Same file twice in one go and again later; a vanished file is skipped.
        modals.answer_files({a, a, gone}).answer_files({a, b});
        // The first click takes a, a and the missing file; the second takes a and b. Duplicates
        // within one pick and across picks are dropped and the missing path is skipped, leaving a
        // then b.
        click(d, "plan_add_file");
        click(d, "plan_add_file");
        QCOMPARE(d.file_changes().add_paths, (QStringList{a, b}));
        QCOMPARE(modals.calls.at(0).kind, modal::Kind::OpenFiles);
        QCOMPARE(modals.calls.at(0).title, QStringLiteral("Datei(en) auswählen"));

        // Cancelled picker changes nothing.
        click(d, "plan_add_file");
        QCOMPARE(d.file_changes().add_paths, (QStringList{a, b}));

        // Remove existing 9, 4, 7 (in that order) and the pending a.
        for (const char* name : {"neun", "vier", "sieben"}) {
            select_row(d, int(labels(d).indexOf(QString::fromUtf8(name))));
            click(d, "plan_remove_file");
        }
        // Removed in the order 9, 4, 7, the ids still come back sorted.
        QCOMPARE(d.file_changes().remove_ids, (std::vector<qint64>{4, 7, 9}));
        select_row(d, int(labels(d).indexOf("a.pdf")));
        // Removing a pending file takes it out of add_paths rather than listing it as removed.
        click(d, "plan_remove_file");
        QCOMPARE(d.file_changes().add_paths, QStringList{b});
        QCOMPARE(labels(d), QStringList{"b.txt"});
        // After a removal no row is selected, so the remove button is off even with b.txt still
        // listed.
        QVERIFY(!child<QPushButton>(d, "plan_remove_file")->isEnabled());

        // Choosing a removed pending file again makes it pending again; removed
        // attachments stay out.
        modals.answer_files({a});
        // The re-added file goes to the end, behind b.
        click(d, "plan_add_file");
        QCOMPARE(d.file_changes().add_paths, (QStringList{b, a}));
        QCOMPARE(labels(d), (QStringList{"b.txt", "a.pdf"}));
        QCOMPARE(d.file_changes().remove_ids, (std::vector<qint64>{4, 7, 9}));
        QCOMPARE(modals.count(modal::Kind::Warning), 0);
    }

    // Single-line fields are trimmed at both ends; the notes lose only their trailing blank lines
    // and keep the leading indent, and a field of spaces gives a null string.
    void data_trims_texts() {
        LessonPlanDialog d(0, 1, QStringLiteral("Mathe"), std::nullopt);
        child<QLineEdit>(d, "plan_title")->setText(" Titel ");
        child<QPlainTextEdit>(d, "plan_notes")->setPlainText("  eingerückt\nzweite\n\n");
        child<QLineEdit>(d, "plan_material")->setText("\tAB ");
        child<QLineEdit>(d, "plan_homework")->setText("  ");
        const LessonTexts data = d.texts();
        QCOMPARE(data.title, QStringLiteral("Titel"));
        QCOMPARE(data.notes, QStringLiteral("  eingerückt\nzweite"));
        QCOMPARE(data.material, QStringLiteral("AB"));
        QCOMPARE(data.homework, QString());
    }

    // Each row names the button to click, the action it must report and the dialog result it must
    // give.
    void actions_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("save") << "save" << "save" << int(QDialog::Accepted);
        QTest::newRow("delete") << "plan_delete" << "delete" << int(QDialog::Accepted);
        QTest::newRow("cancel") << "cancel" << "cancel" << int(QDialog::Rejected);
    }
    void actions() {
        QFETCH(QString, button);
        QFETCH(QString, action);
        QFETCH(int, result);
        // The pending file and the changed title give the dialog unsaved input, which is what
        // makes Cancel ask.
        const QString a = make_test_file(src_.path(), "c.pdf");
        LessonPlanDialog d(0, 1, QStringLiteral("Mathe"),
                           StoredPlan{1, {.texts = {.title = "t"}}, {attachment(3, "x.pdf", "x")}});
        modal::ScriptedModals modals;
        modals.answer_files({a});
        click(d, "plan_add_file");
        child<QLineEdit>(d, "plan_title")->setText("geändert");
        auto* box = d.findChild<QDialogButtonBox*>();
        QPushButton* target = button == "save"     ? box->button(QDialogButtonBox::Save)
                              : button == "cancel" ? box->button(QDialogButtonBox::Cancel)
                                                   : child<QPushButton>(d, "plan_delete");
        // The delete button sits in the button box with the reset role.
        QCOMPARE(box->buttonRole(child<QPushButton>(d, "plan_delete")),
                 QDialogButtonBox::ResetRole);
        // open() shows the dialog non-modally, so clicks and queued answers work without a
        // blocking event loop.
        d.open();
        // Deleting asks (No is its default); cancelling typed input asks too.
        if (button == "plan_delete") modals.answer(QMessageBox::Yes);
        // Discard on the question confirms that typed input is thrown away.
        if (button == "cancel") modals.answer(QMessageBox::Discard);
        target->click();
        QCOMPARE(d.result(), result);
        QCOMPARE(d.action(), action);
        // Save asks nothing; delete and cancel must have asked a question as their last modal.
        if (button != "save") QCOMPARE(modals.last().kind, modal::Kind::Question);
    }

    void opening_files() {
        const QString pending = make_test_file(src_.path(), "offen.pdf");
        // Only drin.pdf exists in the attachments folder; fehlt.pdf is missing and ../x.pdf points
        // outside it.
        make_test_file(attachments_dir(), "drin.pdf");
        StoredPlan plan{1,
                        {},
                        {attachment(1, "drin.pdf", "Drin"), attachment(2, "fehlt.pdf", "Fehlt"),
                         attachment(3, "../x.pdf", "Raus"), attachment(4, "", "Leer")}};
        LessonPlanDialog d(0, 1, QStringLiteral("Mathe"), plan);
        QList<QUrl> opened;
        bool succeed = true;
        d.open_url = [&](const QUrl& url) {
            opened << url;
            return succeed;
        };
        modal::ScriptedModals modals;
        modals.answer_files({pending});
        click(d, "plan_add_file");

        select_row(d, 0);
        click(d, "plan_open_file");
        QCOMPARE(opened,
                 QList<QUrl>{QUrl::fromLocalFile(QDir(attachments_dir()).filePath("drin.pdf"))});
        // Row 4 is the pending file, listed after the four stored attachments; it opens from its
        // original path.
        select_row(d, 4);
        click(d, "plan_open_file");
        QCOMPARE(opened.last(), QUrl::fromLocalFile(pending));
        // The only modal so far is the file picker.
        QCOMPARE(modals.calls.size(), size_t(1));

        // A missing file and a stored name leading out of the folder give the same not-found
        // warning.
        for (int row : {1, 2}) {
            select_row(d, row);
            click(d, "plan_open_file");
            QCOMPARE(modals.last().kind, modal::Kind::Warning);
            QCOMPARE(modals.last().title, QStringLiteral("Datei nicht gefunden"));
            QCOMPARE(modals.last().text, QStringLiteral("Die Datei wurde nicht gefunden."));
        }
        const auto calls = modals.calls.size();
        // An empty stored name opens nothing and shows no message.
        select_row(d, 3);  // empty stored name: nothing at all
        click(d, "plan_open_file");
        QCOMPARE(modals.calls.size(), calls);
        QCOMPARE(opened.size(), 2);

        // When open_url reports failure, the dialog shows an error whose text begins with the
        // fixed prefix.
        succeed = false;
        select_row(d, 0);
        click(d, "plan_open_file");
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
        QVERIFY(modals.last().text.startsWith(QStringLiteral("Konnte Datei nicht öffnen:\n")));
    }
};

KALVORA_TEST_MAIN(TestLessonPlanDialog)
#include "test_lesson_plan_dialog.moc"
