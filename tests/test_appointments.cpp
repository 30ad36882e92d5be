/*
 * Tests appointments from typed times up to the page. It checks how the dialog reads and validates
 * input, how stored start and end strings become date and time pills, how notes are shortened and
 * how the list is ordered. It also checks TerminePage's list look, commands and keys, the opening
 * at today, rereading after outside writes, failed saves and calendar import and export. Page
 * tests work on a Fixture over a fresh database file and script every modal through
 * ScriptedModals, so no window waits for a person.
 */
#include "core/appointment_times.h"
#include "store_access.h"
#include "core/store_appointments.h"
#include "test_support.h"
#include "widget_lookup.h"
#include "ui/main_window.h"
#include "ui/pages/appointment_list.h"
#include "ui/pages/termine_page.h"
#include "ui/dialogs/appointment_dialog.h"
#include "ui/dialogs/appointment_import_dialog.h"
#include "scripted_modals.h"
#include "ui/widgets/time_field.h"
#include "core/typed_time.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Types a field's text as the teacher would: everything selected, then keys.
void type_into(QWidget* field, const QString& text) {
    // Focus first, so the key events go to the field. Ctrl+A then Delete clears any old text, so
    // typing an empty string leaves the field empty.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Fills the dialog as the teacher would, the times typed; an empty time is
// left empty.
void fill(QDialog& d, const QString& title, const QDate& date, const QString& start,
          const QString& end, const QString& notes = QString()) {
    // Title, date and notes are set directly. The two times go through keys, so the TimeField
    // reads them as it does in use.
    child<QLineEdit>(d, "appt_title")->setText(title);
    child<QDateEdit>(d, "appt_date")->setDate(date);
    type_into(child<TimeField>(d, "appt_start"), start);
    type_into(child<TimeField>(d, "appt_end"), end);
    child<QPlainTextEdit>(d, "appt_notes")->setPlainText(notes);
}

// Clicks the dialog's own save button, so its checks run instead of a plain accept.
void save(QDialog& d) { child<QPushButton>(d, "appt_save")->click(); }

// Only id, start, end and title are set; they are all the ordering test uses.
AppointmentRecord record(qint64 id, const QString& starts, const QString& title,
                         std::optional<QString> ends = std::nullopt) {
    AppointmentRecord a;
    a.id = id;
    a.starts_at = starts;
    a.ends_at = ends;
    a.title = title;
    return a;
}

struct Fixture {
    QTemporaryDir dir;
    // dir is declared before db and db before page, so the folder exists before the file is
    // opened. On destruction the page goes first, then the database, then the folder.
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("termine.sqlite3"));
    std::unique_ptr<TerminePage> page = std::make_unique<TerminePage>(*db);

    QListView* list() { return child<QListView>(*page, "AppointmentsList"); }
    QModelIndex index(int row) { return list()->model()->index(row, 0); }
    QPushButton* button(const QString& text) {
        for (auto* b : page->findChildren<QPushButton*>()) {
            if (b->text() == text) return b;
        }
        // qFatal stops the whole test binary, so a renamed button cannot turn into a null pointer
        // click.
        qFatal("no button %s", qPrintable(text));
    }
    // The texts of one entry: pills, title and note.
    QStringList entry(int row) {
        QStringList out;
        // Empty roles are skipped, so an entry without a time range or note yields fewer strings.
        // For example, a title-only entry with a time gives three strings.
        for (const int role : {AppointmentListModel::DatePillRole, AppointmentListModel::TimePillRole,
                               AppointmentListModel::TitleRole, AppointmentListModel::NoteRole}) {
            const QString text = index(row).data(role).toString();
            if (!text.isEmpty()) out << text;
        }
        return out;
    }
    int count() { return list()->model()->rowCount(); }
    // Shown at a teacher's size, so that entries have their real width.
    void show(QSize size = QSize(1110, 560)) {
        page->resize(size);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
};

}  // namespace

class TestAppointments : public QObject {
    Q_OBJECT

private slots:
    void dialog_writes_the_time_strings() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, starts_at);
        QFETCH(QString, ends_at);
        // No appointment given means a new one; the title and notes around the text are trimmed
        // before saving.
        AppointmentDialog d(nullptr, std::nullopt);
        fill(d, QStringLiteral("  Elternabend  "), QDate(2025, 3, 14), start, end, QStringLiteral(" \n Raum 4 \n"));
        save(d);
        QCOMPARE(d.result().has_value(), true);
        QCOMPARE(d.result()->starts_at, starts_at);
        QCOMPARE(d.result()->ends_at, ends_at);
        QCOMPARE(d.result()->title, QStringLiteral("Elternabend"));
        QCOMPARE(d.result()->notes, QStringLiteral("Raum 4"));
    }
    void dialog_writes_the_time_strings_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("starts_at");
        QTest::addColumn<QString>("ends_at");
        QTest::newRow("start and end") << "08:00" << "09:30" << "2025-03-14T08:00" << "2025-03-14T09:30";
        QTest::newRow("end left empty") << "08:00" << "" << "2025-03-14T08:00" << "";
        // An end before the start is stored as typed, not refused.
        QTest::newRow("end before start kept") << "10:00" << "09:00" << "2025-03-14T10:00" << "2025-03-14T09:00";
        // As a teacher types times: every form means 08:00.
        for (const char* typed : {"8", "08", "800", "0800", "8:00", "8.00", "8 Uhr"}) {
            QTest::newRow(typed) << typed << "9.30" << "2025-03-14T08:00" << "2025-03-14T09:30";
        }
        // A midnight end after a 22:00 start stays on the same date; it is not moved to the next
        // day.
        QTest::newRow("end typed as midnight") << "22" << "0:00" << "2025-03-14T22:00" << "2025-03-14T00:00";
    }

    void typed_times_read_as_meant() {
        // Three or four digits read as hours then two minutes, so "800" and "0800" give 08:00.
        // "860" fails because 60 is no minute, "8:5" fails because the minutes need two digits,
        // and "24" and "12345" are out of range.
        const std::vector<std::pair<QString, std::optional<QTime>>> cases = {
            {"8", QTime(8, 0)},      {"08", QTime(8, 0)},     {"800", QTime(8, 0)},
            {"0800", QTime(8, 0)},   {"8:00", QTime(8, 0)},   {"8.00", QTime(8, 0)},
            {"8,15", QTime(8, 15)},  {" 14:30 ", QTime(14, 30)}, {"1430", QTime(14, 30)},
            {"8:", QTime(8, 0)},     {"23:59", QTime(23, 59)}, {"0", QTime(0, 0)},
            {"", std::nullopt},      {"24", std::nullopt},     {"8:60", std::nullopt},
            {"860", std::nullopt},   {"12345", std::nullopt},  {"8:5", std::nullopt},
            {"abc", std::nullopt},   {"—0800", std::nullopt},
        };
        for (const auto& [text, time] : cases) {
            // The optional is compared whole, so a wrong time and a time where none belongs both
            // fail; the failing text is printed.
            QVERIFY2(parse_typed_time(text) == time, qPrintable(text));
        }
    }

    // The times are typed, Tab moves on field by field, and a time she did
    // not enter is never stored.
    void times_are_typed_and_tab_moves_on() {
        // Warnings go to the scripted backend instead of blocking the test.
        modal::ScriptedModals modals;
        AppointmentDialog d(nullptr, std::nullopt);
        d.show();
        d.activateWindow();
        // The window must be active for Tab and keystrokes to move focus as they do for the
        // teacher.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* title = child<QLineEdit>(d, "appt_title");
        auto* start = child<TimeField>(d, "appt_start");
        auto* end = child<TimeField>(d, "appt_end");
        auto* notes = child<QPlainTextEdit>(d, "appt_notes");
        QCOMPARE(start->text(), QString());  // no special text in an empty field
        QCOMPARE(end->text(), QString());
        QVERIFY(!start->placeholderText().isEmpty());

        title->setFocus();
        QTest::keyClicks(title, QStringLiteral("Konferenz"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // to the date
        // One Tab reaches the date edit and a second leaves it, so its day, month and year
        // sections are not separate stops.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // past day, month and year
        QCOMPARE(QApplication::focusWidget(), start);
        QTest::keyClicks(start, QStringLiteral("0800"));
        QTest::keyClick(start, Qt::Key_Tab);
        // Leaving the field rewrites the typed text in the stored form.
        QCOMPARE(start->text(), QStringLiteral("08:00"));  // shown as it is stored
        QCOMPARE(QApplication::focusWidget(), end);
        QTest::keyClick(end, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), notes);
        QTest::keyClicks(notes, QStringLiteral("Aula"));
        // Tab in the notes moves focus instead of inserting a tab character.
        QTest::keyClick(notes, Qt::Key_Tab);  // leaves the note, types no tab
        QCOMPARE(notes->toPlainText(), QStringLiteral("Aula"));
        QVERIFY(QApplication::focusWidget() != notes);

        // A time that is none: said, and nothing stored.
        type_into(end, QStringLiteral("25"));
        save(d);
        QVERIFY(!d.result());
        QCOMPARE(modals.last().kind, modal::Kind::Warning);
        QVERIFY2(modals.last().text.contains(QStringLiteral("„25“")), qPrintable(modals.last().text));
        QCOMPARE(QApplication::focusWidget(), end);

        // No start: no appointment at 00:00 she never typed.
        type_into(end, QString());
        type_into(start, QString());
        save(d);
        QVERIFY(!d.result());
        QCOMPARE(modals.last().text, QStringLiteral("Bitte eine Startzeit eingeben, z. B. 8 oder 8:30."));

        type_into(start, QStringLiteral("8.15"));
        // Return triggers the default button, Speichern.
        QTest::keyClick(start, Qt::Key_Return);  // "Speichern" is the default button
        QVERIFY(d.result());
        // A new appointment's date is today's, and the empty end stays empty.
        QCOMPARE(d.result()->starts_at, QDate::currentDate().toString(Qt::ISODate) + "T08:15");
        QCOMPARE(d.result()->ends_at, QString());
        QCOMPARE(d.result()->notes, QStringLiteral("Aula"));
    }

    void dialog_reads_stored_times() {
        AppointmentDialog fresh(nullptr, std::nullopt);
        QCOMPARE(child<QDateEdit>(fresh, "appt_date")->date(), QDate::currentDate());
        QCOMPARE(fresh.windowTitle(), QStringLiteral("Termin"));

        // A stored end on a later day: only its time is taken, so saving
        // puts the end on the start's date.
        AppointmentDialog multi(nullptr, Appointment{7, "Klassenfahrt", "", "2025-03-14T08:00", "2025-03-15T12:00"});
        QCOMPARE(child<QDateEdit>(multi, "appt_date")->date(), QDate(2025, 3, 14));
        QCOMPARE(child<TimeField>(multi, "appt_start")->text(), QStringLiteral("08:00"));
        QCOMPARE(child<TimeField>(multi, "appt_end")->text(), QStringLiteral("12:00"));
        save(multi);
        QCOMPARE(multi.result()->ends_at, QStringLiteral("2025-03-14T12:00"));

        // An unreadable start offers today and empty times.
        AppointmentDialog broken(nullptr, Appointment{8, "Alt", "", "14.03.2025 8 Uhr", "kaputt"});
        QCOMPARE(child<QDateEdit>(broken, "appt_date")->date(), QDate::currentDate());
        QCOMPARE(child<TimeField>(broken, "appt_start")->text(), QString());
        QCOMPARE(child<TimeField>(broken, "appt_end")->text(), QString());
    }

    // Escape with typed input asks; "Abbrechen" in the question keeps it all.
    void escape_with_typed_input_asks() {
        modal::ScriptedModals modals;
        AppointmentDialog d(nullptr, Appointment{3, "Elternabend", "", "2025-03-14T19:00", ""});
        // Nothing typed: Escape closes with no result and asks nothing, so calls stays empty.
        QTest::keyClick(&d, Qt::Key_Escape);  // nothing typed: closes at once
        QVERIFY(!d.result());
        QCOMPARE(modals.calls.size(), size_t(0));

        AppointmentDialog typed(nullptr, Appointment{3, "Elternabend", "", "2025-03-14T19:00", ""});
        typed.show();
        type_into(child<TimeField>(typed, "appt_end"), QStringLiteral("2030"));
        // Cancel, queued for the save question, keeps the dialog open and the typed end.
        modals.answer(QMessageBox::Cancel);
        QTest::keyClick(&typed, Qt::Key_Escape);
        QCOMPARE(modals.last().text, QStringLiteral("Änderungen an „Elternabend“ speichern?"));
        QCOMPARE(modals.last().default_button, QMessageBox::Save);
        QVERIFY(typed.isVisible());
        QCOMPARE(child<TimeField>(typed, "appt_end")->text(), QStringLiteral("2030"));
        // With Save queued, Escape stores. The typed "2030" is read as four digits, hours then
        // minutes, giving 20:30.
        modals.answer(QMessageBox::Save);
        QTest::keyClick(&typed, Qt::Key_Escape);
        QVERIFY(typed.result());
        QCOMPARE(typed.result()->ends_at, QStringLiteral("2025-03-14T20:30"));
    }

    void blank_title_keeps_the_dialog_open() {
        modal::ScriptedModals modals;
        AppointmentDialog d(nullptr, std::nullopt);
        int stored = 0;
        // The store callback counts writes; a blank title must stop before it.
        d.set_store([&](const AppointmentInput&) { ++stored; });
        fill(d, QStringLiteral("   "), QDate(2025, 3, 14), "08:00", "09:30", QStringLiteral("Notiz"));
        save(d);
        QCOMPARE(modals.count(modal::Kind::Warning), 1);
        QCOMPARE(modals.last().title, QStringLiteral("Fehlt"));
        QCOMPARE(modals.last().text, QStringLiteral("Bitte einen Titel eingeben."));
        QVERIFY(!d.result());
        QCOMPARE(stored, 0);
        QCOMPARE(child<QPlainTextEdit>(d, "appt_notes")->toPlainText(), QStringLiteral("Notiz"));
        // After the refused save the end field still holds the typed 09:30 as a time.
        QCOMPARE(child<TimeField>(d, "appt_end")->time(), QTime(9, 30));
    }

    void pills_of_stored_times() {
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // The data rows write "NULL" for a missing end, because an empty string would be an end
        // text of its own.
        const std::optional<QString> end = ends == "NULL" ? std::nullopt : std::optional<QString>(ends);
        const AppointmentPills p = appointment_pills(starts, end);
        QCOMPARE(p.date, date);
        QCOMPARE(p.time, time);
    }
    void pills_of_stored_times_data() {
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("same day") << "2025-03-14T08:00" << "2025-03-14T09:30" << "14.03.2025" << "08:00–09:30";
        QTest::newRow("no end") << "2025-03-14T08:00" << "NULL" << "14.03.2025" << "08:00";
        QTest::newRow("end before start") << "2025-03-14T10:00" << "2025-03-14T09:00" << "14.03.2025" << "10:00–09:00";
        // A 00:00 start with no end reads as a day without time.
        QTest::newRow("midnight start: a day without time")
            << "2025-03-14T00:00" << "NULL" << "14.03.2025" << "ganztägig";
        // From 00:00 on one day to 23:59 on a later day reads as whole days, with an arrow between
        // the dates.
        QTest::newRow("whole days") << "2025-12-22T00:00" << "2026-01-05T23:59"
                                    << "22.12.2025 → 05.01.2026" << "ganztägig";
        // A midnight start with an end on the same day keeps both times.
        QTest::newRow("midnight to a time") << "2025-03-14T00:00" << "2025-03-14T13:00"
                                            << "14.03.2025" << "00:00–13:00";
        // Times on different days show both date-times, and the time pill reads mehrtägig.
        QTest::newRow("later day") << "2025-03-14T08:00" << "2025-03-15T12:00"
                                   << "14.03.2025 08:00 → 15.03.2025 12:00" << "mehrtägig";
        // An unreadable end is dropped and the start is shown alone; an unreadable start or an
        // impossible date blanks both pills.
        QTest::newRow("unreadable end") << "2025-03-14T08:00" << "bald" << "14.03.2025" << "08:00";
        QTest::newRow("unreadable start") << "nächsten Dienstag" << "2025-03-14T09:30" << "—" << "—";
        QTest::newRow("30 February") << "2025-02-30T08:00" << "NULL" << "—" << "—";
        // Surrounding blanks are trimmed and the seconds are dropped.
        QTest::newRow("blanks and seconds") << " 2025-03-14 08:00:59 " << "NULL" << "14.03.2025" << "08:00";
    }

    void note_is_one_line_and_cut_beyond_120() {
        QFETCH(QString, note);
        QFETCH(QString, shown);
        QCOMPARE(one_line_note(note), shown);
    }
    void note_is_one_line_and_cut_beyond_120_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shown");
        // Over 120 characters, the note is cut to 117 and an ellipsis is added; exactly 120 stays
        // whole.
        QTest::newRow("130") << QString(130, 'a') << QString(117, 'a') + "…";
        QTest::newRow("exactly 120") << QString(120, 'a') << QString(120, 'a');
        QTest::newRow("121") << QString(121, 'a') << QString(117, 'a') + "…";
        // Every run of line breaks, tabs and blanks becomes one blank, and the ends are trimmed.
        QTest::newRow("line breaks") << "  Bitte\r\n\n Mappe\tmitbringen \n" << "Bitte Mappe mitbringen";
        // The 117-character cut would end on the blank; the blank is dropped, leaving 116 letters
        // and the ellipsis.
        QTest::newRow("cut after a blank") << QString(116, 'a') + " " + QString(20, 'b')
                                           << QString(116, 'a') + "…";
    }

    void list_order_is_start_then_lower_case_title_stable() {
        // Expected ids 3, 2, 5, 1, 4. Id 3 is a day earlier. The leading blank of id 2 does not
        // move it, so starts are compared trimmed. The titles compare case-blind, and equal titles
        // keep their input order: Alpha before alpha, beta before BETA.
        std::vector<AppointmentRecord> rows = {
            record(1, "2025-03-14T08:00", "beta"),  record(2, " 2025-03-14T08:00", "Alpha"),
            record(3, "2025-03-13T09:00", "Zeta"),  record(4, "2025-03-14T08:00", "BETA"),
            record(5, "2025-03-14T08:00", "alpha"),
        };
        sort_appointments(rows);
        QList<qint64> ids;
        for (const auto& r : rows) ids << r.id;
        QCOMPARE(ids, (QList<qint64>{3, 2, 5, 1, 4}));
    }

    void page_lists_entries_with_their_look() {
        Fixture f;
        AppointmentStore(*f.db).add_appointment("2025-03-14T08:00", "2025-03-14T09:30", "zweiter",
                                                "Mit\n<i>Umbruch</i>");
        AppointmentStore(*f.db).add_appointment("2025-03-14T08:00", {}, "Erster <b>fett</b>", {});
        AppointmentStore(*f.db).add_appointment("2025-03-14T08:00", "2025-03-15T12:00", "Fahrt",
                                                QString(130, 'n'));
        // An unreadable start and a blank title: shown with dashes and "(ohne Titel)", and it
        // sorts last.
        AppointmentStore(*f.db).add_appointment("kaputt", {}, "   ", {});
        f.show();
        f.page->refresh();
        QVERIFY(!f.list()->isHidden());
        QCOMPARE(f.count(), 4);
        // Markup is shown as typed text, and a note's line break becomes a blank.
        QCOMPARE(f.entry(0), (QStringList{"14.03.2025", "08:00", "Erster <b>fett</b>"}));
        QCOMPARE(f.entry(1), (QStringList{"14.03.2025 08:00 → 15.03.2025 12:00", "mehrtägig", "Fahrt",
                                          QString(117, 'n') + "…"}));
        QCOMPARE(f.entry(2), (QStringList{"14.03.2025", "08:00–09:30", "zweiter", "Mit <i>Umbruch</i>"}));
        QCOMPARE(f.entry(3), (QStringList{"—", "—", "(ohne Titel)"}));
        // An entry without a note is 74 pixels high and one with a note is 92. Entries are 6
        // pixels apart; the 1 is subtracted because QRect's bottom is its top plus its height
        // minus one.
        QCOMPARE(f.list()->visualRect(f.index(0)).height(), 74);
        QCOMPARE(f.list()->visualRect(f.index(2)).height(), 92);
        QCOMPARE(f.list()->visualRect(f.index(2)).top() - f.list()->visualRect(f.index(1)).bottom() - 1, 6);
        // A note shown folded or cut reads whole under the pointer, as typed.
        QVERIFY(f.index(0).data(Qt::ToolTipRole).toString().isEmpty());
        for (const auto& [row, note] : {std::pair{1, QString(130, 'n')}, std::pair{2, QString("Mit\n<i>Umbruch</i>")}}) {
            QTextDocument shown;
            shown.setHtml(f.index(row).data(Qt::ToolTipRole).toString());
            QCOMPARE(shown.toPlainText(), note);
        }
    }

    void long_titles_grow_their_entry_instead_of_being_cut() {
        Fixture f;
        // A 300-letter title without blanks must wrap rather than be cut.
        AppointmentStore(*f.db).add_appointment("2025-03-14T08:00", {}, QString(300, 'W'), {});
        AppointmentStore(*f.db).add_appointment("2025-03-15T08:00", {}, "Kurz", "Notiz");
        f.show();
        f.page->refresh();
        const QRect tall = f.list()->visualRect(f.index(0));
        QVERIFY(tall.height() > 74);
        // The tall entry stays inside the viewport, so nothing runs off to the right.
        QVERIFY(tall.right() < f.list()->viewport()->width());
        QCOMPARE(f.list()->visualRect(f.index(1)).height(), 92);
        QVERIFY(f.list()->visualRect(f.index(1)).top() > tall.bottom());
        // Narrower, the title takes more lines and its entry grows before the
        // next paint; the next entry moves down with it.
        f.page->resize(700, 560);
        // A short wait lets the list lay its entries out again after the resize.
        QTest::qWait(20);
        const QRect taller = f.list()->visualRect(f.index(0));
        QVERIFY(taller.height() > tall.height());
        QVERIFY(taller.right() < f.list()->viewport()->width());
        QVERIFY(f.list()->visualRect(f.index(1)).top() > taller.bottom());
    }

    void empty_store_shows_the_hint_and_disables_commands() {
        Fixture f;
        f.page->refresh();
        auto* hint = child<QLabel>(*f.page, "EmptyHint");
        QVERIFY(!hint->isHidden());
        QVERIFY(f.list()->isHidden());
        QCOMPARE(hint->text(), QStringLiteral("Noch keine Termine.\nErstelle oben rechts einen neuen Termin."));
        // With no entry chosen, editing and deleting are disabled.
        QVERIFY(!f.button("Bearbeiten…")->isEnabled());
        QVERIFY(!f.button("Löschen")->isEnabled());
    }

    void commands_create_edit_and_delete() {
        Fixture f;
        modal::ScriptedModals modals;
        f.show();
        f.page->refresh();
        // The handler fills and saves through the dialog's own button and returns its result; the
        // page then writes the appointment.
        modals.answer_dialog([](QDialog& d) -> int {
            fill(d, "Elternabend", QDate(2025, 3, 14), "08:00", "09:30");
            save(d);
            return d.result();
        });
        f.button("Neuer Termin…")->click();
        QCOMPARE(AppointmentStore(*f.db).list_appointments().size(), size_t(1));
        QCOMPARE(f.count(), 1);
        QCOMPARE(f.list()->currentIndex().row(), 0);  // she sees what she made
        QVERIFY(f.button("Bearbeiten…")->isEnabled());
        QVERIFY(f.button("Löschen")->isEnabled());
        QString offered;
        modals.answer_dialog([&](QDialog& d) -> int {
            offered = child<QLineEdit>(d, "appt_title")->text();
            child<QLineEdit>(d, "appt_title")->setText("Elternabend 7b");
            save(d);
            return d.result();
        });
        const QPoint entry = f.list()->visualRect(f.index(0)).center();
        // The click chooses the entry and the double click opens it for editing.
        QTest::mouseClick(f.list()->viewport(), Qt::LeftButton, {}, entry);
        QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {}, entry);
        QCOMPARE(offered, QStringLiteral("Elternabend"));
        const AppointmentRecord edited = AppointmentStore(*f.db).list_appointments().front();
        QCOMPARE(edited.title, QStringLiteral("Elternabend 7b"));
        // The end was not touched in the edit and stays as stored.
        QCOMPARE(edited.ends_at, std::optional<QString>("2025-03-14T09:30"));
        QCOMPARE(f.list()->currentIndex().row(), 0);  // the changed one stays chosen
        QCOMPARE(f.entry(0).at(2), QStringLiteral("Elternabend 7b"));

        // No in the confirmation keeps the appointment; the Yes queued next deletes it.
        modals.answer(QMessageBox::No);
        f.button("Löschen")->click();
        QCOMPARE(modals.last().title, QStringLiteral("Löschen"));
        QCOMPARE(modals.last().text, QStringLiteral("Termin wirklich löschen?"));
        QCOMPARE(AppointmentStore(*f.db).list_appointments().size(), size_t(1));
        modals.answer(QMessageBox::Yes);
        f.button("Löschen")->click();
        QVERIFY(AppointmentStore(*f.db).list_appointments().empty());
        QVERIFY(!child<QLabel>(*f.page, "EmptyHint")->isHidden());
    }

    void keys_choose_edit_and_delete() {
        Fixture f;
        modal::ScriptedModals modals;
        AppointmentStore(*f.db).add_appointment("2025-03-14T08:00", {}, "Erster", {});
        AppointmentStore(*f.db).add_appointment("2025-03-15T08:00", {}, "Zweiter", {});
        f.show();
        f.page->refresh();
        // Two Down presses leave row 1 current and selected, which enables editing.
        QTest::keyClick(f.list(), Qt::Key_Down);
        QTest::keyClick(f.list(), Qt::Key_Down);
        QCOMPARE(f.list()->currentIndex().row(), 1);
        QVERIFY(f.list()->selectionModel()->isSelected(f.index(1)));
        QVERIFY(f.button("Bearbeiten…")->isEnabled());
        QString offered;
        modals.answer_dialog([&](QDialog& d) -> int {
            offered = child<QLineEdit>(d, "appt_title")->text();
            // Rejecting the dialog returns without storing anything.
            return QDialog::Rejected;
        });
        QTest::keyClick(f.list(), Qt::Key_Return);
        QCOMPARE(offered, QStringLiteral("Zweiter"));
        modals.answer(QMessageBox::Yes);
        // Delete asks the same question as the button; Yes removes the chosen "Zweiter".
        QTest::keyClick(f.list(), Qt::Key_Delete);
        QCOMPARE(modals.last().text, QStringLiteral("Termin wirklich löschen?"));
        QCOMPARE(AppointmentStore(*f.db).list_appointments().size(), size_t(1));
        QCOMPARE(AppointmentStore(*f.db).list_appointments().front().title,
                 QStringLiteral("Erster"));
        QCOMPARE(f.count(), 1);
    }

    // The list opens at today: the next appointment chosen and in sight,
    // the past ones above it counted.
    void opens_at_today_with_the_past_counted() {
        Fixture f;
        const QDate today = QDate::currentDate();
        const auto at = [&](int days) {
            return appointment_time_text(today.addDays(days), QTime(10, 0));
        };
        // d runs from 1000 down to 10 in steps of 10, which gives 100 past appointments.
        for (int d = 1000; d > 0; d -= 10)
            AppointmentStore(*f.db).add_appointment(at(-d), {}, QString("Alt %1").arg(d), {});
        const qint64 next =
            AppointmentStore(*f.db).add_appointment(appointment_time_text(today, QTime(7, 0)), {},
                                                    "Heute", {});  // earlier today: still ahead
        AppointmentStore(*f.db).add_appointment(at(3), {}, "Bald", {});
        f.page->refresh();
        f.show();
        auto* past = child<QLabel>(*f.page, "PastCount");
        QCOMPARE(past->text(), QStringLiteral("100 vergangene Termine darüber"));
        QVERIFY(!past->isHidden());
        // Row 100 is the first entry after the 100 past ones.
        QCOMPARE(f.list()->currentIndex().row(), 100);
        QCOMPARE(f.list()->currentIndex().data(AppointmentListModel::IdRole).toLongLong(), next);
        // The chosen entry is scrolled into sight.
        QVERIFY(f.list()->viewport()->rect().intersects(f.list()->visualRect(f.list()->currentIndex())));
        QVERIFY(f.button("Bearbeiten…")->isEnabled());
    }

    // Entries far from today are measured while the program is idle; those
    // that turn out taller grow without moving what the teacher looks at.
    void entries_out_of_sight_take_their_height_without_moving_the_view() {
        Fixture f;
        const QDate today = QDate::currentDate();
        {
            SqlTransaction tx = f.db->transaction();
            // 400 past days, every tenth with a 300-letter title, written in one transaction.
            for (int d = 400; d > 0; --d) {
                AppointmentStore(*f.db).add_appointment(appointment_time_text(today.addDays(-d), QTime(10, 0)), {},
                                      d % 10 == 0 ? QString(300, 'W') : QString("Alt %1").arg(d), {});
            }
            tx.commit();
        }
        AppointmentStore(*f.db).add_appointment(appointment_time_text(today.addDays(1), QTime(8, 0)), {},
                                                "Bald", {});
        f.show();
        f.page->refresh();
        const QModelIndex next = f.list()->currentIndex();
        // Row 400 follows the 400 past entries.
        QCOMPARE(next.row(), 400);
        const int top = f.list()->visualRect(next).top();
        // Row 200 is the day 200 back, one of the long titles; QTRY waits until the idle measuring
        // has grown it.
        QTRY_VERIFY(f.list()->visualRect(f.index(200)).height() > 74);
        // The chosen entry keeps its position on screen while entries above it grow.
        QCOMPARE(f.list()->visualRect(next).top(), top);
        QCOMPARE(f.list()->currentIndex(), next);
        f.list()->scrollToTop();
        const QRect tall = f.list()->visualRect(f.index(0));
        // Row 0, 400 days back, is a tall one; row 1 below it is plain, 74 high, with the usual
        // 6-pixel gap.
        QCOMPARE(f.list()->visualRect(f.index(1)).top() - tall.bottom() - 1, 6);
        QCOMPARE(f.list()->visualRect(f.index(1)).height(), 74);
    }

    void select_appointment_selects_and_scrolls_to_it() {
        Fixture f;
        qint64 last = 0;
        // 60 days from 6 January 2025; odd ones have a note, and the last id is row 59.
        for (int i = 0; i < 60; ++i) {
            last = AppointmentStore(*f.db).add_appointment(
                QDate(2025, 1, 6).addDays(i).toString("yyyy-MM-dd") + "T08:00", {},
                QStringLiteral("Termin %1").arg(i), i % 2 ? "Notiz" : "");
        }
        f.show();
        f.page->refresh();
        f.page->select_appointment(last);
        QCOMPARE(f.list()->currentIndex().row(), 59);
        QVERIFY(f.list()->selectionModel()->isSelected(f.index(59)));
        QVERIFY(f.list()->viewport()->rect().contains(f.list()->visualRect(f.index(59))));
        QVERIFY(f.button("Löschen")->isEnabled());
        // A visit that finds nothing changed keeps the entries but drops the
        // selection, as every refresh does.
        f.page->refresh();
        QCOMPARE(f.count(), 60);
        QVERIFY(!f.list()->currentIndex().isValid());
        QVERIFY(!f.list()->selectionModel()->hasSelection());
        QVERIFY(!f.button("Löschen")->isEnabled());
        // An id not in the list chooses nothing.
        f.page->select_appointment(last + 1);
        QVERIFY(!f.list()->currentIndex().isValid());
        QVERIFY(!f.button("Bearbeiten…")->isEnabled());
    }

    // A visit rereads the list after any write to the store, also one the
    // page did not make, and only then.
    void a_visit_shows_what_the_store_holds_data() {
        // Each row changes the store in one way between two refreshes and lists the titles the
        // second refresh must show.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("nothing") << "" << QStringList{"Erster", "Zweiter"};
        QTest::newRow("added") << "add" << QStringList{"Erster", "Zweiter", "Dritter"};
        QTest::newRow("changed by hand") << "update" << QStringList{"Neu", "Zweiter"};
        QTest::newRow("restored") << "restore" << QStringList{"Erster", "Zweiter", "Aus der Sicherung"};
        QTest::newRow("table gone") << "drop" << QStringList{};
    }
    void a_visit_shows_what_the_store_holds() {
        QFETCH(QString, change);
        QFETCH(QStringList, titles);
        Fixture f;
        AppointmentStore(*f.db).add_appointment("2025-03-14T08:00", {}, "Erster", {});
        AppointmentStore(*f.db).add_appointment("2025-03-15T08:00", {}, "Zweiter", {});
        f.page->refresh();
        QCOMPARE(f.count(), 2);
        if (change == "add") {
            AppointmentStore(*f.db).add_appointment("2025-03-16T08:00", {}, "Dritter", {});
        } else if (change == "update") {
            raw_sql(*f.db).exec_script(
                "UPDATE appointments SET title = 'Neu' WHERE title = 'Erster'");
        } else if (change == "restore") {
            // Another file put in place while the store was closed.
            f.db->close();
            SqlConnection other(f.db->path());
            other.exec_script("INSERT INTO appointments (starts_at, title) "
                              "VALUES ('2025-03-17T08:00', 'Aus der Sicherung')");
            other.close();
            f.db->reopen();
        } else if (change == "drop") {
            // With the table gone, the page shows no entries and the empty hint.
            raw_sql(*f.db).exec_script("DROP TABLE appointments");
        }
        f.page->refresh();
        QStringList shown;
        for (int row = 0; row < f.count(); ++row) {
            shown << f.index(row).data(AppointmentListModel::TitleRole).toString();
        }
        QCOMPARE(shown, titles);
        // The hint is hidden exactly when there are entries.
        QCOMPARE(child<QLabel>(*f.page, "EmptyHint")->isHidden(), !titles.isEmpty());
    }

    void failed_save_keeps_the_input() {
        Fixture f;
        modal::ScriptedModals modals;
        f.page->refresh();
        // The trigger aborts every insert with that message, so the page's write fails.
        raw_sql(*f.db).exec_script(
            "CREATE TRIGGER refuse BEFORE INSERT ON appointments "
            "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
        bool kept = false;
        modals.answer_dialog([&](QDialog& d) {
            fill(d, "Zeugniskonferenz", QDate(2025, 6, 30), "14:00", "16:00", "Aula");
            save(d);
            // Still open, with everything typed.
            kept = !static_cast<AppointmentDialog&>(d).result() &&
                   child<QLineEdit>(d, "appt_title")->text() == "Zeugniskonferenz" &&
                   child<QPlainTextEdit>(d, "appt_notes")->toPlainText() == "Aula";
            // The dialog stayed open, so the handler ends it by rejecting.
            return int(QDialog::Rejected);
        });
        f.button("Neuer Termin…")->click();
        QVERIFY(kept);
        // The failure is reported in one critical box carrying the database's message.
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
        QVERIFY2(modals.last().text.contains("disk I/O error"), qPrintable(modals.last().text));
        QVERIFY(AppointmentStore(*f.db).list_appointments().empty());
    }

    void calendar_files_through_the_page() {
        Fixture f;
        modal::ScriptedModals modals;
        AppointmentStore(*f.db).add_appointment("2025-03-14T08:00", "2025-03-14T09:30",
                                                "Elternabend", "Raum 4");
        f.page->refresh();
        const QString path = f.dir.filePath("termine");
        // The path has no extension; the export adds ".ics".
        modals.answer_file(path);
        f.button("Export…")->click();
        QCOMPARE(modals.last().title, QStringLiteral("Export"));
        QVERIFY(QFile::exists(path + ".ics"));

        QFile bad(f.dir.filePath("kaputt.ics"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // An event without a start: the import refuses the whole file and names the event.
        bad.write("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        bad.close();
        modals.answer_file(bad.fileName());
        f.button("Import…")->click();
        QCOMPARE(modals.last().kind, modal::Kind::Critical);
        QVERIFY2(modals.last().text.contains("wurde nichts übernommen"), qPrintable(modals.last().text));
        QVERIFY2(modals.last().text.contains("Der Termin „x“ hat keinen Beginn"),
                 qPrintable(modals.last().text));

        // The exported file comes back with a series added, after the
        // teacher changed her appointment: the preview shows both.
        QFile exported(path + ".ics");
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QByteArray data = exported.readAll();
        exported.close();
        const QDate first = QDate::currentDate().addDays(7);
        // A weekly series of three, starting a week from today, is inserted before the closing
        // line.
        data.replace("END:VCALENDAR",
                     "BEGIN:VEVENT\r\nUID:schach@x\r\nDTSTART;TZID=Europe/Berlin:" +
                         first.toString("yyyyMMdd").toLatin1() +
                         "T143000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nSUMMARY:AG Schach\r\nEND:VEVENT\r\n"
                         "END:VCALENDAR");
        QFile changed(f.dir.filePath("wieder.ics"));
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write(data);
        changed.close();
        const qint64 id = AppointmentStore(*f.db).list_appointments().front().id;
        // The notes are changed after the export, so the file's copy of this appointment is older
        // than the store.
        AppointmentStore(*f.db).update_appointment(id, "2025-03-14T08:00", "2025-03-14T09:30",
                                                   "Elternabend", "Raum 4, mit Dolmetscher");
        QStringList statuses;
        QString notes;
        modals.answer_file(changed.fileName());
        modals.answer_dialog([&](QDialog& d) -> int {
            auto* list = child<QTreeWidget>(d, "import_appointments");
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                statuses << list->topLevelItem(r)->text(2) + ": " + list->topLevelItem(r)->text(3);
            }
            notes = child<QLabel>(d, "import_notes")->text();
            child<QPushButton>(d, "import_store")->click();
            return d.result();
        });
        f.button("Import…")->click();
        // Columns 2 and 3 are title and status. The changed appointment is kept, and each of the
        // three occurrences is new.
        QCOMPARE(statuses, (QStringList{"Elternabend: von dir geändert – bleibt so", "AG Schach: neu",
                                        "AG Schach: neu", "AG Schach: neu"}));
        // Three weekly dates span the first day to 14 days later.
        QVERIFY2(notes.contains(QStringLiteral("Serie „AG Schach“: 3 Termine vom %1 bis %2.")
                                    .arg(first.toString("dd.MM.yyyy"),
                                         first.addDays(14).toString("dd.MM.yyyy"))),
                 qPrintable(notes));
        QCOMPARE(modals.last().title, QStringLiteral("Import"));
        QVERIFY2(modals.last().text.startsWith("3 Termine neu angelegt.\n1 Termin, den du seit dem "
                                               "letzten Import geändert hast, blieb so"),
                 qPrintable(modals.last().text));
        // One kept appointment plus three new ones.
        QCOMPARE(f.count(), 4);
        QCOMPARE(AppointmentStore(*f.db).list_appointments().front().notes,
                 QStringLiteral("Raum 4, mit Dolmetscher"));
    }
};

KALVORA_TEST_MAIN(TestAppointments)
#include "test_appointments.moc"
