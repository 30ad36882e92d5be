/*
 * Exercises the planning page end to end against a freshly opened default database. It covers the
 * week list and its navigation with and without the main window, the order of the hints, the cards
 * built from the timetable lessons of the chosen class and subject, and the plan dialog, which is
 * driven by a DialogScript that scripted() turns into a ScriptedModals answer. timetable() sets up
 * the classes, subjects and cells, and mathe_page() opens week 51 of 2026 for 7a and Mathe. A card
 * button then runs the scripted dialog. Each test then checks the plan rows, the attachment rows,
 * the files in attachments_dir() and the messages the ScriptedModals recorded.
 */
#include "core/lesson_texts.h"
#include "store_access.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "core/plan_files.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/pages/planen_page.h"
#include "ui/dialogs/lesson_plan_dialog.h"
#include "scripted_modals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The page shows this hint before any "Anzeigen" click and again once the setup data allows a
// choice.
const QString HINT_CHOOSE =
    QStringLiteral("Wähle Kalenderwoche, Klasse und Fach – dann klicke auf „Anzeigen“.");

// The label texts of a card, top to bottom, without its button.
QStringList card_texts(QWidget* card) {
    QStringList out;
    for (auto* l : card->findChildren<QLabel*>()) out << l->text();
    return out;
}

// The card's only push button, which opens the plan dialog.
QPushButton* card_button(QWidget* card) { return card->findChild<QPushButton*>(); }

void choose(QComboBox* combo, const QString& text) {
    // qFatal stops the whole run when the entry is missing, instead of leaving a wrong selection
    // in place.
    const int i = combo->findText(text);
    if (i < 0) qFatal("no entry %s", qPrintable(text));
    combo->setCurrentIndex(i);
}

// The argument order title, notes, material, homework follows the field order of LessonTexts.
LessonTexts texts(const QString& title, const QString& notes = {}, const QString& material = {},
                  const QString& homework = {}) {
    return LessonTexts{title, notes, material, homework};
}

// What a scripted dialog run saw and did.
struct DialogScript {
    QString action = "save";  // "save", "delete" or "cancel"
    QString title;            // typed into the title field when not null
    QStringList add;          // files picked with "+ Hinzufügen …"
    // Selects the first file in the list and clicks the dialog's remove button before saving.
    bool remove_first = false;
    // Runs after all input has been entered and before the closing button is pressed, for example
    // to remove a picked file from disk.
    std::function<void()> before_closing;
    std::function<void(LessonPlanDialog&)> after_closing;  // runs on the dialog after the button
    // Seen:
    int runs = 0;
    QString window_title;
    QString head;
    QString shown_title;
    QStringList shown_files;
};

// Returns the handler that ScriptedModals calls in place of the dialog's exec. It first records
// the window title, head, title and file list as the dialog shows them, then enters the scripted
// input. It closes the dialog according to action and returns d.result() as the exec result.
std::function<int(QDialog&)> scripted(DialogScript& s) {
    return [&s](QDialog& dialog) {
        // Only LessonPlanDialog is answered this way in these tests, so the cast is not checked.
        auto& d = static_cast<LessonPlanDialog&>(dialog);
        ++s.runs;
        s.window_title = d.windowTitle();
        s.head = d.findChild<QLabel*>("plan_head")->text();
        auto* title = d.findChild<QLineEdit*>("plan_title");
        s.shown_title = title->text();
        auto* files = d.findChild<QListWidget*>("plan_files");
        s.shown_files.clear();
        for (int i = 0; i < files->count(); ++i) s.shown_files << files->item(i)->text();
        // A null title leaves the field unchanged. An empty but non-null string would still clear
        // it.
        if (!s.title.isNull()) title->setText(s.title);
        if (s.remove_first && files->count() > 0) {
            files->setCurrentRow(0);
            d.findChild<QPushButton*>("plan_remove_file")->click();
        }
        if (!s.add.isEmpty()) {
            // This inner ScriptedModals answers the file picker opened by the add button with the
            // paths in s.add, and only lives for that click.
            modal::ScriptedModals picker;
            picker.answer_files(s.add);
            d.findChild<QPushButton*>("plan_add_file")->click();
        }
        if (s.before_closing) s.before_closing();
        auto* box = d.findChild<QDialogButtonBox*>();
        // The dialog's own questions: deleting is meant, cancelling drops the input.
        auto* modals = dynamic_cast<modal::ScriptedModals*>(&modal::backend());
        if (s.action == "save") {
            box->button(QDialogButtonBox::Save)->click();
        } else if (s.action == "delete") {
            // Queues "Yes" for the dialog's question before deleting.
            if (modals) modals->answer(QMessageBox::Yes);
            d.findChild<QPushButton*>("plan_delete")->click();
        } else {
            // The dialog only asks before dropping input it reports as edited, so "Discard" is
            // queued only in that case.
            if (modals && static_cast<LessonPlanDialog&>(d).edited()) modals->answer(QMessageBox::Discard);
            d.reject();
        }
        if (s.after_closing) s.after_closing(d);
        return d.result();
    };
}

}  // namespace

class TestPlanenPage : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db_;
    // Holds the source files that the tests pick or attach.
    QTemporaryDir src_;
    // Zero until timetable() creates the classes and subjects.
    qint64 c7_ = 0, c8_ = 0, mathe_ = 0, deutsch_ = 0;

    // Mathe for 7a on Mo 1, as split subject on Mo 2 (main Deutsch), on Mi 1;
    // Mathe for 8b on Di 1; a lone split Mathe without main subject on Di 2.
    void timetable() {
        c7_ = TimetableStore(*db_).add_class("7a");
        c8_ = TimetableStore(*db_).add_class("8b");
        mathe_ = TimetableStore(*db_).add_subject("Mathe", "#214a72", "#2d6aa3", "#eaf2ff");
        deutsch_ = TimetableStore(*db_).add_subject("Deutsch", "#5a2b2b", "#8a3b3b", "#ffecec");
        TimetableStore(*db_).set_timetable_cell(0, 1, mathe_, c7_);
        TimetableStore(*db_).set_timetable_cell(0, 2, deutsch_, c7_);
        TimetableStore(*db_).set_timetable_split(0, 2, mathe_);
        TimetableStore(*db_).set_timetable_cell(2, 1, mathe_, c7_);
        TimetableStore(*db_).set_timetable_cell(1, 1, mathe_, c8_);
        // Raw SQL writes a 7a cell with no main subject on Tuesday hour 2, plus a split cell with
        // Mathe as its second subject.
        raw_sql(*db_)
            .prepare(
                "INSERT OR REPLACE INTO timetable (weekday, hour, subject_id, class_id) "
                "VALUES (1, 2, NULL, ?)")
            .bind_all(c7_)
            .exec();
        raw_sql(*db_)
            .prepare(
                "INSERT OR REPLACE INTO timetable_splits (weekday, hour, subject2_id) "
                "VALUES (1, 2, ?)")
            .bind_all(mathe_)
            .exec();
    }

    // A page on week 51 of 2026 showing Mathe for 7a.
    std::unique_ptr<PlanenPage> mathe_page() {
        auto page = std::make_unique<PlanenPage>(*db_);
        page->set_active_week({2026, 51});
        choose(page->class_list(), "7a");
        choose(page->subject_list(), "Mathe");
        // Clicks "Anzeigen" so the cards exist when the page is returned.
        page->show_button()->click();
        return page;
    }

    // Reads the stored plan for the slot in week 51 of 2026.
    std::optional<PlanRecord> plan(int weekday, int hour) {
        return PlanStore(*db_).get_plan({2026, 51, weekday, hour});
    }

private slots:
    void init() {
        // The database is closed before its file and the attachments directory are deleted. Every
        // test therefore starts with an empty folder, which the file counts below rely on.
        db_.reset();
        QFile::remove(db_path());
        QDir(attachments_dir()).removeRecursively();
        db_ = Database::open_default();
    }

    void week_list_and_week_changes() {
        PlanenPage page(*db_);
        page.set_active_week({2025, 5});
        QComboBox* weeks = page.week_list();
        // The list spans 8 weeks before and 12 after the active week. From KW 49 of 2024 to KW 4
        // of 2025 is 8 entries, then KW 5, then KW 6 to 17, for 21 entries in all.
        QCOMPARE(weeks->count(), 21);
        QCOMPARE(weeks->itemText(0), QStringLiteral("KW 49 – 2024"));
        QCOMPARE(weeks->itemText(20), QStringLiteral("KW 17 – 2025"));
        QCOMPARE(weeks->currentText(), QStringLiteral("KW 5 – 2025"));

        // Chosen in the list (no main window): the page takes it, the list stays.
        weeks->setCurrentIndex(20);
        // The list is not rebuilt, so item 0 is still KW 49 of 2024.
        QCOMPARE(page.page_week(), (IsoWeek{2025, 17}));
        QCOMPARE(weeks->itemText(0), QStringLiteral("KW 49 – 2024"));

        // A week outside the current list rebuilds it, so KW 1 of 2021 sits at index 8.
        page.set_active_week({2021, 1});
        QCOMPARE(weeks->itemText(8), QStringLiteral("KW 1 – 2021"));
        // ISO year 2020 has 53 weeks, so the step back from KW 1 of 2021 lands in KW 53 of 2020.
        page.prev_button()->click();
        QCOMPARE(page.page_week(), (IsoWeek{2020, 53}));
        QCOMPARE(weeks->currentText(), QStringLiteral("KW 53 – 2020"));
        page.next_button()->click();
        page.next_button()->click();
        QCOMPARE(page.page_week(), (IsoWeek{2021, 2}));
    }

    void week_changes_go_through_the_main_window() {
        MainWindow window(*db_);
        window.set_page("plan");
        auto* page = qobject_cast<PlanenPage*>(window.page("plan"));
        QVERIFY(page);
        window.set_active_week({2026, 52});
        QCOMPARE(page->page_week(), (IsoWeek{2026, 52}));
        // The next button goes through the main window, which updates its own week label and the
        // page's list.
        page->next_button()->click();
        QCOMPARE(window.active_week().year, 2026);
        QCOMPARE(window.active_week().week, 53);
        QCOMPARE(window.week_label()->text(), QStringLiteral("KW 53 – 2026"));
        QCOMPARE(page->week_list()->currentText(), QStringLiteral("KW 53 – 2026"));
        page->week_list()->setCurrentIndex(0);
        // The list was built around week 51 and only follows a week outside it.
        QCOMPARE(window.active_week().week, 43);
        QCOMPARE(page->page_week(), (IsoWeek{2026, 43}));
    }

    void hints_in_order() {
        raw_sql(*db_).exec_script("DELETE FROM classes");  // the store's default class too
        {
            PlanenPage page(*db_);
            // Before any click, the page shows the choosing hint.
            QCOMPARE(page.hint()->text(), HINT_CHOOSE);
            page.show_button()->click();
            QCOMPARE(page.hint()->text(),
                     QStringLiteral("Bitte lege zuerst im Setup eine Klasse an."));
        }
        // Even with a subject present, a missing class is still reported first.
        TimetableStore(*db_).add_subject("Mathe", "#214a72", "#2d6aa3", "#eaf2ff");
        {
            PlanenPage page(*db_);
            page.show_button()->click();
            QCOMPARE(page.hint()->text(),
                     QStringLiteral("Bitte lege zuerst im Setup eine Klasse an."));
        }
        const qint64 c = TimetableStore(*db_).add_class("7a");
        raw_sql(*db_).exec_script("DELETE FROM subjects");
        {
            PlanenPage page(*db_);
            page.show_button()->click();
            QCOMPARE(page.hint()->text(), QStringLiteral("Bitte lege zuerst im Setup ein Fach an."));
            // Once the setup page added a subject, the hint no longer holds.
            const qint64 added =
                TimetableStore(*db_).add_subject("Physik", "#214a72", "#2d6aa3", "#eaf2ff");
            // Showing the page reads the setup data again, so the new subject clears the hint.
            page.show();
            QCOMPARE(page.hint()->text(), HINT_CHOOSE);
            page.hide();
            // The subject is removed again so that Mathe is the only subject for the rest of this
            // test.
            TimetableStore(*db_).delete_subject(added);
        }
        const qint64 s = TimetableStore(*db_).add_subject("Mathe", "#214a72", "#2d6aa3", "#eaf2ff");
        PlanenPage page(*db_);
        // With only one class and one subject present, setting the week is enough to look up
        // lessons. No timetable cell exists yet.
        page.set_active_week({2026, 51});
        QCOMPARE(page.hint()->text(),
                 QStringLiteral("Für dieses Fach gibt es in dieser Woche keine Stunden im Stundenplan."));
        TimetableStore(*db_).set_timetable_cell(0, 1, s, c);
        // Toggling the filter evaluates again. The one lesson now found has no stored plan, so the
        // filter hint appears.
        page.only_filled()->setChecked(true);
        QCOMPARE(page.hint()->text(),
                 QStringLiteral("Es gibt in dieser Woche für dieses Fach keine gespeicherten "
                                "Planungen (Filter: „Nur Stunden mit Eintrag“)."));
        QVERIFY(page.cards().isEmpty());
        page.only_filled()->setChecked(false);
        QCOMPARE(page.cards().size(), 1);
        QVERIFY(page.hint()->isHidden());
    }

    void slot_query_and_cards() {
        timetable();
        auto page = mathe_page();
        const auto found = TimetableStore(*db_).list_subject_lessons(mathe_, c7_);
        // The lone split on Tuesday hour 2, which has no main subject, is not among the three
        // lessons.
        QCOMPARE(int(found.size()), 3);
        // The split cell on Monday hour 2 carries the names of both subjects and Mathe's id.
        QCOMPARE(found[1].subject_name, QStringLiteral("Deutsch / Mathe"));
        QCOMPARE(found[1].subject_id, mathe_);

        QCOMPARE(page->cards().size(), 3);
        // A lesson without a plan shows "—" under its heading.
        QCOMPARE(card_texts(page->cards()[0]), (QStringList{"Mo · 1. Std.", "—"}));
        QCOMPARE(card_texts(page->cards()[1]).first(), QStringLiteral("Mo · 2. Std."));
        QCOMPARE(card_texts(page->cards()[2]).first(), QStringLiteral("Mi · 1. Std."));

        // The split cell opens with both names; a title with markup shows as typed.
        DialogScript script;
        // The "<b" in the title checks that the card shows it as plain text, while the head below
        // uses markup on purpose.
        script.title = "Terme a<b";
        modal::ScriptedModals dialogs1;
        dialogs1.answer_dialog(scripted(script));
        card_button(page->cards()[1])->click();
        QCOMPARE(script.window_title, QStringLiteral("Stunde planen – Montag, 2. Stunde"));
        QVERIFY(script.head.contains(QStringLiteral("<b>Deutsch / Mathe</b>")));
        QCOMPARE(card_texts(page->cards()[1]), (QStringList{"Mo · 2. Std.", "Terme a<b"}));
        QCOMPARE(page->cards()[1]->findChildren<QLabel*>().at(1)->textFormat(), Qt::PlainText);
    }

    void card_lines_and_filter() {
        timetable();
        // A whitespace title and whitespace homework show as "—" with no homework line. The
        // material still gets its own line.
        PlanStore(*db_).write_plan({2026, 51, 0, 1}, texts("  ", "", "Würfel", "  "));
        // This plan has only whitespace in its texts and one attachment.
        const auto saved = save_plan_with_files(*db_, {2026, 51, 2, 1}, texts(" ", " \n"), c7_,
                                                {{}, {make_test_file(src_.path(), "a.pdf")}});
        QCOMPARE(int(PlanStore(*db_).list_attachments(saved.plan_rowid).size()), 1);
        auto page = mathe_page();
        QCOMPARE(card_texts(page->cards()[0]), (QStringList{"Mo · 1. Std.", "—", "Material: Würfel"}));
        QCOMPARE(card_texts(page->cards()[2]), (QStringList{"Mi · 1. Std.", "—"}));

        // With the filter on, only the Monday hour 1 card is left. The Wednesday plan, which has
        // only whitespace and an attachment, is filtered out.
        page->only_filled()->setChecked(true);
        QCOMPARE(page->cards().size(), 1);
        QCOMPARE(card_texts(page->cards()[0]).first(), QStringLiteral("Mo · 1. Std."));
    }

    void save_new_plan_with_two_files() {
        timetable();
        auto page = mathe_page();
        // Stored names are 32 hex digits plus only the last suffix of the original name, so
        // "Arbeitsblatt.teil.pdf" becomes ".pdf" and "notizen" gets no suffix.
        const QString a = make_test_file(src_.path(), "Arbeitsblatt.teil.pdf", "A");
        const QString b = make_test_file(src_.path(), "notizen", "B");
        const QString c = make_test_file(src_.path(), "weg.docx", "C");
        modal::ScriptedModals boxes;
        DialogScript script;
        script.title = " Brüche ";
        // The files are picked in the order a, c, b. Because c is removed before saving, the rows
        // hold a and b in that order.
        script.add = {a, c, b};
        // The third file vanishes after it was picked.
        script.before_closing = [&] { QFile::remove(c); };
        boxes.answer_dialog(scripted(script));
        card_button(page->cards()[0])->click();

        const auto p = plan(0, 1);
        QVERIFY(p);
        // The surrounding spaces of the typed title are trimmed when it is stored.
        QCOMPARE(p->texts.title, QStringLiteral("Brüche"));
        QCOMPARE(p->class_id, std::optional<qint64>(c7_));
        const auto rowid = PlanStore(*db_).plan_rowid({2026, 51, 0, 1});
        const auto rows = PlanStore(*db_).list_attachments(*rowid);
        QCOMPARE(int(rows.size()), 2);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}\\.pdf$").match(rows[0].stored_path).hasMatch());
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(rows[1].stored_path).hasMatch());
        QCOMPARE(rows[0].original_name, QStringLiteral("Arbeitsblatt.teil.pdf"));
        QVERIFY(QFile::exists(QDir(attachments_dir()).filePath(rows[0].stored_path)));
        QCOMPARE(QDir(attachments_dir()).entryList(QDir::Files).size(), 2);

        // The vanished file leads to one warning that names it, and the other two files are still
        // saved.
        QCOMPARE(boxes.count(modal::Kind::Warning), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Hinweis"));
        QVERIFY(boxes.last().text.endsWith(QStringLiteral(":\nweg.docx")));
        QCOMPARE(card_texts(page->cards()[0]), (QStringList{"Mo · 1. Std.", "Brüche"}));
    }

    void plan_of_another_class_is_shown_and_kept() {
        timetable();
        // Written on the timetable page: no class. Mo 2 carries class 8b.
        PlanStore(*db_).write_plan({2026, 51, 0, 1}, texts("Vom Stundenplan", "N", "M", "H"));
        const auto first = *PlanStore(*db_).plan_rowid({2026, 51, 0, 1});
        const QString kept = make_test_file(src_.path(), "bleibt.pdf");
        const QString gone = make_test_file(src_.path(), "geht.pdf");
        save_plan_with_files(*db_, {2026, 51, 0, 1}, texts("Vom Stundenplan", "N", "M", "H"),
                             std::nullopt, {{}, {gone, kept}});
        save_plan_with_files(*db_, {2026, 51, 0, 2}, texts("Für 8b"), c8_, {});

        auto page = mathe_page();
        QCOMPARE(card_texts(page->cards()[0]),
                 (QStringList{"Mo · 1. Std.", "Vom Stundenplan", "Material: M", "Hausaufgaben: H"}));
        QCOMPARE(card_texts(page->cards()[1]), (QStringList{"Mo · 2. Std.", "Für 8b"}));

        DialogScript script;
        script.title = "Überarbeitet";
        // Removing the first listed file drops "geht.pdf" from the plan and deletes its stored
        // file from disk.
        script.remove_first = true;
        modal::ScriptedModals dialogs2;
        dialogs2.answer_dialog(scripted(script));
        card_button(page->cards()[0])->click();
        QCOMPARE(script.shown_title, QStringLiteral("Vom Stundenplan"));
        QCOMPARE(script.shown_files, (QStringList{"geht.pdf", "bleibt.pdf"}));

        // Editing keeps the same row, keeps the untouched notes and sets the class to 7a, the
        // class of the card.
        QCOMPARE(*PlanStore(*db_).plan_rowid({2026, 51, 0, 1}), first);
        const auto p = plan(0, 1);
        QCOMPARE(p->texts.title, QStringLiteral("Überarbeitet"));
        QCOMPARE(p->texts.notes, QStringLiteral("N"));
        QCOMPARE(p->class_id, std::optional<qint64>(c7_));
        const auto rows = PlanStore(*db_).list_attachments(first);
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].original_name, QStringLiteral("bleibt.pdf"));
        QCOMPARE(QDir(attachments_dir()).entryList(QDir::Files),
                 QStringList{rows[0].stored_path});
    }

    void delete_and_cancel() {
        timetable();
        const auto saved = save_plan_with_files(
            *db_, {2026, 51, 2, 1}, texts("Weg damit"), c7_,
            {{}, {make_test_file(src_.path(), "a.pdf"), make_test_file(src_.path(), "b.pdf")}});
        const auto rows = PlanStore(*db_).list_attachments(saved.plan_rowid);
        // One stored file is deleted from disk beforehand, so deleting the plan must also handle a
        // missing file.
        QVERIFY(QFile::remove(QDir(attachments_dir()).filePath(rows[0].stored_path)));
        auto page = mathe_page();

        DialogScript cancel;
        cancel.action = "cancel";
        cancel.title = "geändert";
        // Cancelling with a changed title and an added file must leave the plan, its attachments
        // and the card widget as they were.
        cancel.add = {make_test_file(src_.path(), "c.pdf")};
        modal::ScriptedModals dialogs3;
        dialogs3.answer_dialog(scripted(cancel));
        QWidget* card = page->cards()[2];
        card_button(card)->click();
        QCOMPARE(cancel.runs, 1);
        QCOMPARE(page->cards()[2], card);  // not even rebuilt
        QCOMPARE(plan(2, 1)->texts.title, QStringLiteral("Weg damit"));
        QCOMPARE(int(PlanStore(*db_).list_attachments(saved.plan_rowid).size()), 2);

        DialogScript del;
        del.action = "delete";
        del.title = "egal";
        modal::ScriptedModals dialogs4;
        dialogs4.answer_dialog(scripted(del));
        // Deleting removes the plan and all its attachment rows, leaves the attachments folder
        // empty and resets the card to "—".
        card_button(page->cards()[2])->click();
        QVERIFY(!plan(2, 1));
        QVERIFY(PlanStore(*db_).list_attachments(saved.plan_rowid).empty());
        QVERIFY(QDir(attachments_dir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(card_texts(page->cards()[2]), (QStringList{"Mi · 1. Std.", "—"}));
    }

    void cards_keep_the_class_they_were_built_for() {
        timetable();
        auto page = mathe_page();
        // Switching the class list does not rebuild the cards shown for 7a.
        choose(page->class_list(), "8b");
        QCOMPARE(page->page_class(), std::optional<qint64>(c8_));
        DialogScript script;
        script.title = "Für 7a";
        modal::ScriptedModals dialogs5;
        dialogs5.answer_dialog(scripted(script));
        card_button(page->cards()[0])->click();
        QCOMPARE(plan(0, 1)->class_id, std::optional<qint64>(c7_));
    }

    void failed_save_is_reported() {
        timetable();
        auto page = mathe_page();
        // The trigger refuses every new plan row, so saving this plan fails in the database.
        raw_sql(*db_).exec_script(
            "CREATE TRIGGER refuse BEFORE INSERT ON lesson_plans "
            "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;");
        modal::ScriptedModals boxes;
        DialogScript script;
        script.title = "x";
        script.add = {make_test_file(src_.path(), "a.pdf")};
        // The dialog stays open with everything typed and the file still pending.
        bool kept = false;
        script.after_closing = [&](LessonPlanDialog& d) {
            kept = d.result() != QDialog::Accepted && d.texts().title == "x" &&
                   d.file_changes().add_paths == script.add;
        };
        boxes.answer_dialog(scripted(script));
        card_button(page->cards()[0])->click();
        QVERIFY(kept);
        QCOMPARE(boxes.count(modal::Kind::Critical), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Fehler"));
        // The page's lead text, the store's German sentence, SQLite's text for support.
        QCOMPARE(boxes.last().text,
                 QStringLiteral("Konnte Planung nicht speichern:\n"
                                "Die Datenbank hat die Änderung abgelehnt.\nTechnische Angabe: gesperrt"));
        // The failed save leaves neither a plan row nor a copied file behind.
        QVERIFY(!plan(0, 1));
        QVERIFY(QDir(attachments_dir()).entryList(QDir::Files).isEmpty());
    }

    void active_class_and_showing_the_page() {
        timetable();
        PlanenPage page(*db_);
        QCOMPARE(page.class_list()->currentText(), QStringLiteral("1a"));  // the store's default
        // An id of 0 leaves the chosen class unchanged.
        page.set_active_class(0);
        QCOMPARE(page.class_list()->currentText(), QStringLiteral("1a"));
        page.set_active_class(c8_);
        QCOMPARE(page.class_list()->currentText(), QStringLiteral("8b"));
        choose(page.subject_list(), "Mathe");

        TimetableStore(*db_).add_class("5c");
        TimetableStore(*db_).add_subject("Biologie", "#1", "#2", "#3");
        // Showing the page refills both lists. It now holds four classes, and 8b stays chosen.
        page.show();
        QCOMPARE(page.class_list()->count(), 4);
        QCOMPARE(page.class_list()->currentText(), QStringLiteral("8b"));
        QCOMPARE(page.page_class(), std::optional<qint64>(c8_));
        // The refilled list keeps the chosen subject; a subject that is gone
        // gives way to the first.
        QCOMPARE(page.subject_list()->currentText(), QStringLiteral("Mathe"));
        page.hide();
        // Adding and removing a subject while the page is hidden changes the subject list before
        // it is shown again.
        TimetableStore(*db_).delete_subject(
            TimetableStore(*db_).add_subject("Zeichnen", "#1", "#2", "#3"));
        choose(page.subject_list(), "Biologie");
        const qint64 bio = page.subject_list()->currentData().toLongLong();
        page.show();
        QCOMPARE(page.subject_list()->currentText(), QStringLiteral("Biologie"));
        page.hide();
        // Once the chosen subject is gone, the refilled list falls back to index 0, the first
        // subject the store lists.
        TimetableStore(*db_).delete_subject(bio);
        page.show();
        QCOMPARE(page.subject_list()->currentIndex(), 0);
        QCOMPARE(page.subject_list()->currentData().toLongLong(),
                 TimetableStore(*db_).list_subjects().front().id);
    }

    void export_command() {
        timetable();
        save_plan_with_files(*db_, {2026, 51, 0, 1}, texts("t"), c7_,
                             {{}, {make_test_file(src_.path(), "blatt.pdf")}});
        modal::ScriptedModals boxes;
        {
            PlanenPage empty_db_page(*db_);
            // No class to choose: simulate by a page whose list is empty.
            empty_db_page.class_list()->clear();
            empty_db_page.export_button()->click();
            QCOMPARE(boxes.last().kind, modal::Kind::Information);
            QCOMPARE(boxes.last().title, QStringLiteral("Export"));
            QCOMPARE(boxes.last().text, QStringLiteral("Bitte zuerst eine Klasse auswählen."));
        }
        auto page = mathe_page();
        // Clearing the recorded calls means the count below covers only this click. A cancelled
        // folder picker leads to no further message.
        boxes.calls.clear();
        page->export_button()->click();  // folder picker cancelled
        QCOMPARE(int(boxes.calls.size()), 1);
        QCOMPARE(boxes.last().kind, modal::Kind::Directory);
        QCOMPARE(boxes.last().title, QStringLiteral("Zielordner wählen (Export der KW-Anhänge)"));

        QTemporaryDir target;
        boxes.answer_file(target.path());
        page->export_button()->click();
        QCOMPARE(boxes.last().title, QStringLiteral("Export abgeschlossen"));
        QCOMPARE(boxes.last().text, QStringLiteral("Export-Ordner:\n%1/KW_51_2026\n\nKopiert: 1\n"
                                                   "Übersprungen: 0")
                                        .arg(target.path()));
        // Files are copied to KW_<week>_<year>/<weekday>/<subject>/ with a two-digit hour prefix
        // before the original name.
        QVERIFY(QFile::exists(target.path() + "/KW_51_2026/Montag/Mathe/01_blatt.pdf"));

        // A plain file chosen as the target folder makes the export fail with a critical message.
        boxes.answer_file(make_test_file(target.path(), "keinordner"));
        page->export_button()->click();
        QCOMPARE(boxes.last().kind, modal::Kind::Critical);
        QCOMPARE(boxes.last().title, QStringLiteral("Export fehlgeschlagen"));
    }
};

KALVORA_TEST_MAIN(TestPlanenPage)
#include "test_planen_page.moc"
