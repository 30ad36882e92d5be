// The search field of the main window: the hits it lists, the keys and
// clicks that choose one, and the page each hit opens.
#include "core/store_appointments.h"
#include "core/store_plans.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/pages/day_page.h"
#include "ui/pages/sequenzen_page.h"
#include "ui/widgets/search_box.h"
#include "widget_lookup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextDocument>
#include <memory>

namespace {

// Builds a throwaway database in a temporary directory with one subject and class, a timetable
// cell, a plan, a sequence of two entries and two appointments, then shows a main window over it.
// Members are destroyed in reverse order, so the window goes first, then the database, then the
// directory holding its file.
struct Fixture {
    QTemporaryDir dir;
    // The database path comes from dir, which is already constructed because it is declared first.
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("kalvora.sqlite3"));
    qint64 sequence = 0;
    qint64 entry = 0;
    qint64 appointment = 0;
    std::unique_ptr<MainWindow> window;

    Fixture() {
        Database& d = *db;
        const qint64 mathe = TimetableStore(d).add_subject("Mathe", "#214a72", "#2f6aa3", "#e8f1fb");
        const qint64 klasse = TimetableStore(d).add_class("7b");
        // The plan below is shown as "Mi 06.11.2019 · 3. Stunde · Mathe 7b". Week 45 of 2019
        // starts Monday 04.11, so day 2, counted from Monday as 0, is Wednesday 06.11, and the
        // subject and class come from this cell.
        TimetableStore(d).set_timetable_cell(2, 3, mathe, klasse);
        // The title carries literal markup to test escaping, and the notes hold "Pizza", so a
        // search for "pizza" finds this plan through its notes.
        PlanStore(d).write_plan({2019, 45, 2, 3}, {.title = "Bruchrechnung <b>fett</b>", .notes = "Pizza & Kuchen"});
        sequence = SequenceStore(d).create_sequence(mathe, "Brüche");
        SequenceStore(d).create_sequence_entry(sequence, 1, {.title = "Einstieg"});
        entry = SequenceStore(d).create_sequence_entry(sequence, 2, {.title = "Pizzamodell"});
        // This appointment matches none of the queries used below, so only the second one's id is
        // kept.
        AppointmentStore(d).add_appointment("2026-01-10T09:00", "", "Zeugniskonferenz", "");
        appointment = AppointmentStore(d).add_appointment("2026-03-02T15:00", "", "Elternabend Brüche", "Pizza mitbringen");
        window = std::make_unique<MainWindow>(d);
        window->show();
    }
    SearchBox* box() { return window->search_box(); }
    QListWidget* hits() { return box()->popup()->list(); }

    // Types as the teacher does and waits for the pause to end.
    void type(const QString& text) {
        // Clearing and calling search_now first flushes any earlier query, so the popup is known
        // to be closed before the new text is set.
        box()->setFocus();
        box()->clear();
        box()->search_now();
        QVERIFY(!box()->popup_visible());
        box()->setText(text);
        // QTRY_VERIFY polls until the pause after typing has run out and the popup appears.
        QTRY_VERIFY(box()->popup_visible());
    }
    // The rows of the popup: headers and notes as they read, hits as their
    // first line.
    QStringList rows() {
        QStringList out;
        for (int r = 0; r < hits()->count(); ++r) {
            QWidget* w = hits()->itemWidget(hits()->item(r));
            // Group headers and "no hits" notes are plain labels; hit rows are composite widgets,
            // indented here by two spaces and read through their SearchHitMeta label.
            if (auto* label = qobject_cast<QLabel*>(w)) {
                out << label->text();
            } else {
                out << "  " + child<QLabel>(*w, "SearchHitMeta")->text();
            }
        }
        return out;
    }
};

}  // namespace

class TestSearchBox : public QObject {
    Q_OBJECT

private slots:
    void hits_show_after_the_pause_in_their_groups() {
        Fixture fx;
        QTest::keyClicks(fx.box(), "pizza");
        // keyClicks delivers every key before returning, so the pause has not yet elapsed.
        QVERIFY(!fx.box()->popup_visible());  // not while typing
        QTRY_VERIFY(fx.box()->popup_visible());
        // The plan matches by its notes, the sequence by entry 2 "Pizzamodell" and the appointment
        // by "Pizza mitbringen". Groups come in the order plans, sequences, appointments.
        QCOMPARE(fx.rows(), (QStringList{"Planungen", "  Mi 06.11.2019 · 3. Stunde · Mathe 7b",
                                         "Sequenzen", "  Brüche · Stunde 2 · Mathe", "Termine",
                                         "  Mo 02.03.2026 · 15:00"}));
        QCOMPARE(fx.box()->placeholderText(), QStringLiteral("Suchen…"));

        // Nothing found says so; one letter searches nothing yet.
        fx.type("Quantenphysik");
        QCOMPARE(fx.rows(), QStringList{"Keine Treffer für „Quantenphysik“"});
        // Cutting the text to one letter hides the popup once the pause ends.
        fx.box()->setText("p");
        QTRY_VERIFY(!fx.box()->popup_visible());
    }

    void the_teachers_text_shows_escaped_with_matches_marked() {
        Fixture fx;
        fx.type("fett");
        // Row 0 is the "Planungen" header, so the plan hit is row 1.
        auto* title = fx.hits()->itemWidget(fx.hits()->item(1))->findChild<QLabel*>("SearchHitTitle");
        QVERIFY(title);
        QTextDocument doc;
        doc.setHtml(title->text());
        // Any zero-width spaces are removed first, so the comparison covers only the visible text.
        QCOMPARE(doc.toPlainText().remove(QChar(0x200B)), QStringLiteral("Bruchrechnung <b>fett</b>"));
        // The literal tags stay escaped, while the matched word sits in a highlight span.
        QVERIFY(title->text().contains("&lt;b&gt;<span style=\"color:#ffc42e; font-weight:700;\">fett</span>&lt;/b&gt;"));
    }

    void keys_choose_a_plan_and_the_day_page_opens_on_its_date() {
        Fixture fx;
        fx.type("bruch");
        QTest::keyClick(fx.box(), Qt::Key_Down);
        // Down from no selection lands on row 1 because row 0 is a header.
        QCOMPARE(fx.hits()->currentRow(), 1);  // the header is stepped over
        QTest::keyClick(fx.box(), Qt::Key_Up);
        // Up from the first hit stays put rather than selecting the header above it.
        QCOMPARE(fx.hits()->currentRow(), 1);
        QTest::keyClick(fx.box(), Qt::Key_Return);
        QVERIFY(!fx.box()->popup_visible());
        QCOMPARE(fx.window->current_page_key(), QStringLiteral("day"));
        auto* day = dynamic_cast<DayPage*>(fx.window->page("day"));
        // The plan key {2019, 45, 2, 3} opens as 06.11.2019, and the window's active week follows
        // it to week 45.
        QCOMPARE(day->shown_date(), QDate(2019, 11, 6));
        QCOMPARE(fx.window->active_week().year, 2019);
        QCOMPARE(fx.window->active_week().week, 45);
        QCOMPARE(fx.window->week_label()->text(), QStringLiteral("KW 45 – 2019"));
    }

    void a_sequence_entry_opens_with_its_sequence_and_itself_selected() {
        Fixture fx;
        // A filter on another subject must not hide the sequence.
        TimetableStore(*fx.db).add_subject("Deutsch", "#214a72", "#2f6aa3", "#e8f1fb");
        fx.window->set_page("sequences");
        auto* page = dynamic_cast<SequenzenPage*>(fx.window->page("sequences"));
        auto* filter = child<QComboBox>(*page, "seq_filter");
        filter->setCurrentIndex(filter->findText("Deutsch"));
        // Confirms that the filter really hides the sequence before the search runs.
        QCOMPARE(child<QListWidget>(*page, "seq_list")->count(), 0);

        fx.type("pizzamod");
        QCOMPARE(fx.rows(), (QStringList{"Sequenzen", "  Brüche · Stunde 2 · Mathe"}));
        // No row is current after typing, so Enter takes row 1, the first hit.
        QTest::keyClick(fx.box(), Qt::Key_Enter);  // Enter without a choice takes the first hit
        QCOMPARE(fx.window->current_page_key(), QStringLiteral("sequences"));
        QCOMPARE(page->active_sequence(), std::optional<qint64>(fx.sequence));
        QCOMPARE(child<QListWidget>(*page, "seq_list")->currentItem()->text(), QStringLiteral("Brüche"));
        auto* entries = child<QListWidget>(*page, "seq_entries");
        QVERIFY(entries->currentItem());
        // Entries keep their database id in Qt::UserRole, which identifies the entry created
        // second.
        QCOMPARE(entries->currentItem()->data(Qt::UserRole).toLongLong(), fx.entry);
    }

    void a_click_opens_the_appointment_selected() {
        Fixture fx;
        fx.type("eltern");
        // Only "Elternabend Brüche" matches "eltern", so it is the single hit below the Termine
        // header.
        QListWidgetItem* hit = fx.hits()->item(1);
        QTest::mouseClick(fx.hits()->viewport(), Qt::LeftButton, {},
                          fx.hits()->visualItemRect(hit).center());
        QCOMPARE(fx.window->current_page_key(), QStringLiteral("termine"));
        auto* list = child<QListView>(*fx.window->page("termine"), "AppointmentsList");
        QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
        QCOMPARE(list->currentIndex().data().toString(), QStringLiteral("Elternabend Brüche"));
        // The opened appointment must be selected and also scrolled into view.
        QVERIFY(list->viewport()->rect().contains(list->visualRect(list->currentIndex())));
    }

    void ctrl_f_focuses_the_field_and_esc_closes_then_clears() {
        Fixture fx;
        // The window must be active for the Ctrl+F shortcut to reach it.
        QApplication::setActiveWindow(fx.window.get());
        QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
        fx.window->set_page("setup");
        QTest::keyClick(fx.window.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(fx.box()->hasFocus());
        fx.type("brüche");
        // The first Escape only closes the popup and keeps the text; the second clears it. Neither
        // changes the page.
        QTest::keyClick(fx.box(), Qt::Key_Escape);
        QVERIFY(!fx.box()->popup_visible());
        QCOMPARE(fx.box()->text(), QStringLiteral("brüche"));
        QTest::keyClick(fx.box(), Qt::Key_Escape);
        QVERIFY(fx.box()->text().isEmpty());
        QCOMPARE(fx.window->current_page_key(), QStringLiteral("setup"));

        // The clear button shows only while there is text, and empties the field.
        auto* clear = fx.box()->findChild<QAction*>(QStringLiteral("SearchClear"));
        QVERIFY(clear && !clear->isVisible());
        fx.type("brüche");
        QVERIFY(clear->isVisible());
        clear->trigger();
        QVERIFY(fx.box()->text().isEmpty());
        QVERIFY(!clear->isVisible());
        // The popup closes asynchronously after clearing, hence the polling check.
        QTRY_VERIFY(!fx.box()->popup_visible());
    }

    // A pasted page of text: the field takes a query's worth, the popup stays
    // small, and the next click elsewhere closes it and does its work.
    void a_long_query_never_blocks_the_window() {
        Fixture fx;
        QApplication::setActiveWindow(fx.window.get());
        QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
        // Ten thousand characters stands in for a pasted page of text.
        fx.type(QString(10000, QLatin1Char('x')));
        // The field truncates the text to kMaxQueryLength characters.
        QCOMPARE(fx.box()->text().size(), SearchBox::kMaxQueryLength);
        QCOMPARE(fx.rows().size(), 1);
        // The single row is the "no hits" note, and it must stay short even though the query is
        // long.
        QVERIFY2(fx.rows().front().size() < 80, qPrintable(fx.rows().front()));
        QVERIFY(fx.box()->popup()->height() < 120);
        QPushButton* termine = nullptr;
        // Finds the navigation button by its caption; if several match, the last one found is
        // used.
        for (auto* b : fx.window->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Termine")) termine = b;
        }
        QVERIFY(termine);
        // One click must close the popup and also switch the page, with no extra click used up.
        QTest::mouseClick(termine, Qt::LeftButton);
        QVERIFY(!fx.box()->popup_visible());
        QCOMPARE(fx.window->current_page_key(), QStringLiteral("termine"));
        // Neither the mouse nor the keyboard may be left grabbed by the closed popup.
        QVERIFY(!QWidget::mouseGrabber() && !QWidget::keyboardGrabber());
    }

};

KALVORA_TEST_MAIN(TestSearchBox)
#include "test_search_box.moc"
