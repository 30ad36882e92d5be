/*
 * Drives the setup page's school-free card through scripted modals: choosing a Bundesland and
 * school year, entering that land's holidays, importing an iCalendar file, a save that a trigger
 * makes fail, and removing listed days. Each test builds a Fixture with its own temporary database
 * and SetupPage. Preview answers the preview dialog by recording its rows, summary and notes and
 * then clicking its enter button. Results are checked in the dialogs and also by asking
 * TimetableStore whether a date is school-free and why.
 */
#include "core/store_timetable.h"
#include "store_access.h"
#include "test_support.h"
#include "ui/pages/school_free_card.h"
#include "ui/pages/setup_page.h"
#include "scripted_modals.h"
#include "ui/dialogs/school_free_list_dialog.h"
#include "ui/dialogs/school_free_preview_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Members are built in declaration order, so the temporary directory exists before the database
// file is made in it. They are torn down in reverse, so the page goes before the database it
// refers to and the directory goes last.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("card.sqlite3"));
    std::unique_ptr<SetupPage> page;
    modal::ScriptedModals modals;

    Fixture() {
        page = std::make_unique<SetupPage>(*db);
        page->refresh();
    }
    SchoolFreeCard* card() { return page->findChild<SchoolFreeCard*>(); }
    // Selects the land by its item data, a code such as NW, and then the school year. A year
    // missing from the combo is added first, so findData never yields -1 for it.
    void choose(const char* land, int school_year) {
        card()->land_combo()->setCurrentIndex(
            card()->land_combo()->findData(QString::fromLatin1(land)));
        // The combo offers the years around today; the fixtures' year may
        // have gone out of it by the time the test runs.
        QComboBox* years = card()->year_combo();
        if (years->findData(school_year) < 0) years->addItem(QString::number(school_year), school_year);
        years->setCurrentIndex(years->findData(school_year));
    }
    void click(const char* button) {
        page->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    // Returns the stored reason when the date is school-free and otherwise a marker text that no
    // reason in these tests holds, so one QCOMPARE checks both the state and the reason.
    QString reason(const char* date) {
        const auto [is_free, why] = TimetableStore(*db).is_school_free(QString::fromLatin1(date));
        return is_free ? why : QStringLiteral("<frei nicht>");
    }
    // Writes the bytes to ferien.ics in the fixture's temporary directory and returns its path, or
    // an empty string if the file cannot be opened. The file name reappears in the import error
    // text.
    QString write(const QByteArray& data) {
        const QString path = dir.filePath("ferien.ics");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(data);
        return path;
    }
};

// Takes the preview, remembers what it showed and presses "Eintragen".
struct Preview {
    QStringList rows;
    QString summary;
    QString notes;
    // The returned callback captures this, so the Preview must stay alive until the click that
    // opens the dialog returns. Any dialog that is not the preview is rejected. Otherwise each row
    // is recorded as its first two columns joined by a space, the enter button is clicked, and the
    // dialog's result code is passed on.
    std::function<int(QDialog&)> enter() {
        return [this](QDialog& d) {
            auto* preview = qobject_cast<SchoolFreePreviewDialog*>(&d);
            if (!preview) return int(QDialog::Rejected);
            for (int i = 0; i < preview->day_list()->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = preview->day_list()->topLevelItem(i);
                rows << item->text(0) + QLatin1Char(' ') + item->text(1);
            }
            summary = preview->summary_label()->text();
            notes = preview->notes_label()->text();
            preview->enter_button()->click();
            return d.result();
        };
    }
};

// One all-day event whose DTEND is exclusive under iCalendar, so the holidays run from 22 December
// 2025 to 5 January 2026. That gives eleven weekdays: 22–26 December, 29 December–2 January and 5
// January.
const QByteArray HOLIDAY_ICS =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
    "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20251222\r\nDTEND;VALUE=DATE:20260106\r\n"
    "SUMMARY:Weihnachtsferien Bayern 2025\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

}  // namespace

class TestSchoolFreeCard : public QObject {
    Q_OBJECT
private slots:
    void land_is_stored_and_shown_again();
    void holidays_preview_then_marked_keeping_reasons();
    void holiday_import_marks_weekdays_or_refuses_the_file();
    void failed_save_keeps_the_preview_open_and_stores_nothing();
    void list_removes_the_chosen_days_after_asking();
};

void TestSchoolFreeCard::land_is_stored_and_shown_again() {
    Fixture f;
    // Before a land is chosen, the card refuses to enter holidays, shows a message and opens no
    // dialog.
    QCOMPARE(f.card()->land_combo()->currentText(), QStringLiteral("Bitte wählen"));
    f.click("enter_holidays");
    QCOMPARE(f.modals.last().text, QStringLiteral("Bitte wähle zuerst das Bundesland."));
    QCOMPARE(f.modals.count(modal::Kind::Dialog), 0);

    // Choosing the land stores it at once; a second SetupPage on the same database shows it by its
    // full name.
    f.choose("NW", 2025);
    QCOMPARE(TimetableStore(*f.db).get_bundesland(), QStringLiteral("NW"));
    SetupPage again(*f.db);
    again.refresh();
    QCOMPARE(again.findChild<SchoolFreeCard*>()->land_combo()->currentText(),
             QStringLiteral("Nordrhein-Westfalen"));
}

void TestSchoolFreeCard::holidays_preview_then_marked_keeping_reasons() {
    Fixture f;
    // 25 December is already free with its own reason, which entering the holidays must keep.
    TimetableStore(*f.db).set_school_free(QStringLiteral("2025-12-25"), true,
                                          QStringLiteral("Brückentag"));
    f.choose("BY", 2025);
    Preview preview;
    f.modals.answer_dialog(preview.enter());
    f.click("enter_holidays");

    // Eleven rows are shown, one of them the already free 25 December, so the summary counts ten
    // days to enter.
    QCOMPARE(preview.rows.size(), 11);
    QCOMPARE(preview.rows.front(), QStringLiteral("Fr, 03.10.2025 Tag der Deutschen Einheit"));
    QVERIFY(preview.rows.contains(
        QStringLiteral("Do, 25.12.2025 1. Weihnachtstag (schon schulfrei: Brückentag)")));
    QVERIFY(preview.summary.startsWith(QStringLiteral("10 Tage werden als schulfrei eingetragen.")));
    QVERIFY(preview.notes.contains(QStringLiteral("Augsburger Friedensfest")));
    QVERIFY(preview.notes.contains(QStringLiteral("Allerheiligen (Sa, 01.11.2025)")));

    QCOMPARE(f.reason("2026-01-06"), QStringLiteral("Heilige Drei Könige"));
    QCOMPARE(f.reason("2025-12-25"), QStringLiteral("Brückentag"));
    QCOMPARE(f.reason("2025-11-01"), QStringLiteral("<frei nicht>"));  // a Saturday
    QCOMPARE(f.reason("2025-08-15"), QStringLiteral("<frei nicht>"));  // only in parts of Bayern
    QCOMPARE(f.modals.last().text, QStringLiteral("10 Tage als schulfrei eingetragen."));
}

void TestSchoolFreeCard::holiday_import_marks_weekdays_or_refuses_the_file() {
    Fixture f;
    f.modals.answer_file(f.write(HOLIDAY_ICS));
    Preview preview;
    f.modals.answer_dialog(preview.enter());
    f.click("import_holidays");
    // The eleven rows are the event's weekdays; Saturday 27 December is not marked.
    QCOMPARE(preview.rows.size(), 11);
    QCOMPARE(f.reason("2026-01-05"), QStringLiteral("Weihnachtsferien Bayern 2025"));
    QCOMPARE(f.reason("2026-01-06"), QStringLiteral("<frei nicht>"));  // the exclusive end
    QCOMPARE(f.reason("2025-12-27"), QStringLiteral("<frei nicht>"));

    // A file that is no calendar: a German message, no preview, nothing stored.
    Fixture g;
    // A second fixture with its own directory and database, so the failed import starts from an
    // empty store.
    g.modals.answer_file(g.write("Weihnachtsferien: 22.12.2025 bis 05.01.2026\n"));
    g.click("import_holidays");
    QCOMPARE(g.modals.count(modal::Kind::Dialog), 0);
    QCOMPARE(g.modals.last().kind, modal::Kind::Critical);
    QVERIFY(g.modals.last().text.startsWith(
        QStringLiteral("Aus „ferien.ics“ wurde nichts übernommen.\n\nDie Datei ist keine "
                       "Kalenderdatei")));
    // The whole range from 2000 to 2100 is empty, so not a single day from the bad file was
    // stored.
    QVERIFY(TimetableStore(*g.db)
                .list_school_free_days(QStringLiteral("2000-01-01"), QStringLiteral("2100-01-01"))
                .empty());
}

void TestSchoolFreeCard::failed_save_keeps_the_preview_open_and_stores_nothing() {
    Fixture f;
    // The trigger refuses only 2 January 2026, one of the eleven days in the file.
    raw_sql(*f.db).exec_script(
        "CREATE TRIGGER refuse BEFORE INSERT ON school_free_days WHEN NEW.date = '2026-01-02' "
        "BEGIN SELECT RAISE(ABORT, 'kaputt'); END;");
    f.modals.answer_file(f.write(HOLIDAY_ICS));
    int result = -1;
    f.modals.answer_dialog([&](QDialog& d) {
        qobject_cast<SchoolFreePreviewDialog*>(&d)->enter_button()->click();
        result = d.result();
        return result;
    });
    f.click("import_holidays");
    // The preview stays open with result Rejected, and 22 December is not stored either, so the
    // refused day undid the whole save.
    QCOMPARE(result, int(QDialog::Rejected));  // still open
    QCOMPARE(f.modals.last().kind, modal::Kind::Critical);
    QVERIFY(f.modals.last().text.startsWith(
        QStringLiteral("Konnte die schulfreien Tage nicht eintragen:")));
    QCOMPARE(f.reason("2025-12-22"), QStringLiteral("<frei nicht>"));
}

void TestSchoolFreeCard::list_removes_the_chosen_days_after_asking() {
    Fixture f;
    // Four days are marked directly. Only the first three fall into the school year chosen below,
    // so the list shows three.
    TimetableStore(*f.db).mark_school_free_days({{"2025-12-22", "Weihnachtsferien"},
                                                 {"2025-12-23", "Weihnachtsferien"},
                                                 {"2026-05-15", "Brückentag"},
                                                 {"2026-08-03", "nächstes Schuljahr"}});
    f.choose("BY", 2025);
    QStringList before;
    QStringList after;
    // Two answers are queued for the two confirmation questions the remove clicks will ask: No
    // first, then Yes.
    f.modals.answer(QMessageBox::No).answer(QMessageBox::Yes);
    f.modals.answer_dialog([&](QDialog& d) {
        auto* list = qobject_cast<SchoolFreeListDialog*>(&d)->day_list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            before << list->topLevelItem(i)->text(1);
        }
        // Selects the first and third rows, 22 December and 15 May in the list's order.
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        auto* remove = qobject_cast<SchoolFreeListDialog*>(&d)->remove_button();
        remove->click();  // No: nothing happens
        remove->click();  // Yes
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            after << list->topLevelItem(i)->text(0);
        }
        return int(QDialog::Accepted);
    });
    f.click("show_school_free");
    QCOMPARE(before, QStringList({"Weihnachtsferien", "Weihnachtsferien", "Brückentag"}));
    QCOMPARE(f.modals.last().title, QStringLiteral("Schulfreie Tage entfernen?"));
    QCOMPARE(f.modals.last().text, QStringLiteral("Sollen die 2 gewählten Tage wieder Schultage sein?"));
    // Of the three listed days only 23 December remains; 3 August, outside the chosen year, is
    // untouched.
    QCOMPARE(after, QStringList({"Di, 23.12.2025"}));
    QCOMPARE(f.reason("2025-12-22"), QStringLiteral("<frei nicht>"));
    QCOMPARE(f.reason("2026-08-03"), QStringLiteral("nächstes Schuljahr"));
}

KALVORA_TEST_MAIN(TestSchoolFreeCard)
#include "test_school_free_card.moc"
