/*
 * Drives the timetable page against a fresh SQLite store in each test case. Each case seeds
 * subjects, classes, cells, splits, plans, hours or school-free days through the store classes or
 * raw SQL, then builds the page and acts on it with clicks, cell-menu choices or scripted dialogs.
 * It then checks cell texts, colours, enabled state, header texts and tooltips, and the rows and
 * files left in the store. ScriptedModals stands in for every menu, dialog and message box: it
 * returns scripted answers and records each call's kind, title, text and menu entries so the tests
 * can assert on them. Fixture::menu sends a cell's menu through that recorder.
 */
#include "core/calendar.h"
#include "store_access.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "test_support.h"
#include "ui/pages/timetable_page.h"
#include "ui/dialogs/day_view_dialog.h"
#include "scripted_modals.h"
#include "plan_dialog_script.h"
#include "ui/dialogs/school_free_dialog.h"
#include "ui/dialogs/split_timetable_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <QContextMenuEvent>
#include <functional>
#include <memory>

namespace {

// Every page built by Fixture shows this week. Weekday indices 0 to 4 run from the Monday named
// here to Friday, which is how the school-free date strings below land on weekday columns 2, 3 and
// 4.
constexpr IsoWeek KW10{2026, 10};  // Monday 2026-03-02
// The neighbouring week shows which things belong to one week and which do not. Plan marks and
// school-free days change with the week, while cell subjects, classes and splits stay the same in
// every week.
constexpr IsoWeek KW11{2026, 11};

// A store of its own and a page on it for each test case, in KW 10 of 2026.
// An empty cell of a school-free day: a quiet veil on the dark grid.
const CellColors FREE_LOOK{.fill = QColor(140, 150, 170, 26), .text = QColor(210, 220, 235, 110)};

// Declaration order matters in Fixture. dir comes before db, so the database file's folder exists
// when db opens it. The subject and class ids are filled in declaration order, so Deutsch, Kunst
// and Mathe are added in that order. On destruction the page goes first, then the database it was
// built on, then the temporary folder.
struct Fixture {
    QTemporaryDir dir;
    // The database file lives inside the temporary directory, so each test starts from an empty
    // store and leaves nothing behind.
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("tt.sqlite3"));
    std::unique_ptr<TimetablePage> page;
    // Each id comes from a short-lived TimetableStore on the same database. The seeding helpers in
    // the tests do the same, so a store object holds no state the page depends on.
    qint64 deutsch = TimetableStore(*db).add_subject("Deutsch", "#D32F2F", "#B71C1C", "#FFFFFF");
    qint64 kunst = TimetableStore(*db).add_subject("Kunst", "#214a72", "#3f86c9", "#ffffff");
    qint64 mathe = TimetableStore(*db).add_subject("Mathe", "#1976D2", "#0D47A1", "#FFFFFF");
    qint64 c3a = TimetableStore(*db).add_class("3a");
    qint64 c4b = TimetableStore(*db).add_class("4b");
    // These hold what the last menu() call offered, copied from the scripted modals: entry texts,
    // and enabled flags that match them by index.
    QStringList menu_entries;
    std::vector<bool> menu_enabled;

    // Tests seed the store first and call build() afterwards, so the first refresh already sees
    // the seeded rows. Calling set_active_week after refresh fixes the week that the plan marks
    // and school-free days are read for.
    TimetablePage& build() {
        page = std::make_unique<TimetablePage>(*db);
        page->refresh();  // the main window's first fill
        page->set_active_week(KW10);
        return *page;
    }
    // This returns the button's visible text, so a literal "&" appears doubled and a cell with a
    // plan ends in " •".
    QString text(int weekday, int hour) { return page->cell_button(weekday, hour)->text(); }
    // If the name is missing, the failing QVERIFY returns from this helper only. The test still
    // fails, but its remaining lines run.
    void select(QListWidget* list, const QString& name) {
        const auto items = list->findItems(name, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        // Making an item current is enough for the page to update selected_subject_id or
        // selected_class_id, as left_click_assigns_or_clears checks.
        list->setCurrentItem(items.first());
    }
    // Chooses a menu entry by its text, remembering what the menu offered.
    // A test's own scripted modals answer the menu when there are some.
    void menu(int weekday, int hour, const QString& entry) {
        // If the test already installed ScriptedModals as the backend, that one is used, keeping
        // its scripted dialog answers and recorded calls together. Otherwise a local one is
        // emplaced; it lives only until this call returns.
        std::optional<modal::ScriptedModals> own;
        auto* modals = dynamic_cast<modal::ScriptedModals*>(&modal::backend());
        if (!modals) modals = &own.emplace();
        // An empty entry stands for closing the menu without a choice, as
        // menu_entries_and_split_removal uses it.
        modals->answer_menu(entry);
        // The menu is opened directly rather than through a right click. The scripted answer is
        // applied before show_cell_menu returns, so the page and the store already reflect the
        // choice when the test continues.
        page->show_cell_menu(weekday, hour, page->cell_button(weekday, hour));
        // Both lists are copied out before the local recorder, if one was used, is destroyed.
        menu_entries = modals->menu_entries;
        menu_enabled = modals->menu_enabled;
    }
    // This counts attachment rows across all plans, so a result of 0 shows that a delete removed
    // every row, not only the rows of one plan.
    int attachment_rows() {
        auto st = raw_sql(*db).prepare("SELECT COUNT(*) FROM lesson_plan_attachments");
        st.step();
        return static_cast<int>(st.int64(0));
    }
    // The file is written in the test's temporary folder, apart from attachments_dir(). Each test
    // can then check that a plan stores its own copy of the file.
    QString source_file(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
};

// A tooltip as Qt shows it: text that looks like markup is read as rich text.
QString as_shown(const QString& tip) {
    // Qt shows a tooltip as rich text when mightBeRichText says it looks like markup. Plain text
    // is returned unchanged. Rich text is reduced to what the user reads. For example, a page that
    // escapes "<b>Bio</b>" into "&lt;b&gt;Bio&lt;/b&gt;" reads back as "<b>Bio</b>", so a literal
    // comparison proves the teacher's text was not taken as markup.
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

}  // namespace

// Each private slot is one test case. A slot ending in _data supplies the rows for the slot of the
// same name without that ending.
class TestTimetablePage : public QObject {
    Q_OBJECT

private slots:
    // hours_per_day maps a weekday index, as a string, to that day's hour count. The grid gets as
    // many rows as the largest count, and a missing day is treated as using every row. For the row
    // {"2": 3, "4": 9}: there are 9 rows, Wednesday enables hours 1 to 3, and every other day
    // enables hours 1 to 9.
    void grid_rows_follow_hours_data() {
        QTest::addColumn<QString>("hours_json");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("enabled_per_day");  // enabled hours of Montag … Freitag

        QTest::newRow("Dienstag longer")
            << R"({"0": 6, "1": 8, "2": 6, "3": 6, "4": 6})" << 8 << QList<int>{6, 8, 6, 6, 6};
        // With every day at 0, the grid still keeps one row, and all of its cells are disabled.
        QTest::newRow("all days 0") << R"({"0": 0, "1": 0, "2": 0, "3": 0, "4": 0})" << 1
                                    << QList<int>{0, 0, 0, 0, 0};
        QTest::newRow("missing days take all rows")
            << R"({"2": 3, "4": 9})" << 9 << QList<int>{9, 9, 3, 9, 9};
        // An empty map gives the default of 6 rows, the same count a fresh Fixture shows.
        QTest::newRow("empty map") << "{}" << 6 << QList<int>{6, 6, 6, 6, 6};
    }
    void grid_rows_follow_hours() {
        QFETCH(QString, hours_json);
        QFETCH(int, rows);
        QFETCH(QList<int>, enabled_per_day);
        Fixture f;
        // The setting is written straight into the settings table before build(), so the page's
        // first refresh reads exactly this JSON.
        raw_sql(*f.db)
            .prepare("INSERT INTO settings (key, value) VALUES ('hours_per_day', ?)")
            .bind_all(hours_json)
            .exec();
        TimetablePage& page = f.build();
        QCOMPARE(page.row_count(), rows);
        // Hours are numbered from 1. Every row up to the row count has a button, enabled only up
        // to that day's hour count, and the first hour past the grid returns a null button.
        for (int d = 0; d < 5; ++d) {
            for (int h = 1; h <= rows; ++h) {
                QVERIFY(page.cell_button(d, h));
                QCOMPARE(page.cell_button(d, h)->isEnabled(), h <= enabled_per_day[d]);
            }
            QVERIFY(!page.cell_button(d, rows + 1));
            // With no school-free day seeded, each header shows just its weekday name.
            QCOMPARE(page.weekday_header(d)->text(), WEEKDAYS[d]);
        }
    }

    // Only Tuesday is raised to 8 hours. After refresh the grid has 8 rows, but Monday keeps its
    // default of 6, so its hour 7 exists but stays disabled.
    void grid_rebuilds_on_refresh_after_hours_change() {
        Fixture f;
        TimetablePage& page = f.build();
        QCOMPARE(page.row_count(), 6);
        TimetableStore(*f.db).set_hours_for_day(1, 8);
        page.refresh();
        QCOMPARE(page.row_count(), 8);
        QVERIFY(page.cell_button(1, 8)->isEnabled());
        QVERIFY(!page.cell_button(0, 7)->isEnabled());
    }

    // A visit redraws after any write to the store and for another week,
    // and always drops the choice in the lists.
    void a_visit_draws_what_the_store_holds() {
        // A refresh clears both the list selection and the chosen subject id. After that, a left
        // click would empty a cell instead of assigning a subject.
        Fixture f;
        TimetablePage& page = f.build();
        f.select(page.subject_list(), QStringLiteral("Deutsch"));
        page.refresh();
        QVERIFY(page.subject_list()->selectedItems().isEmpty());
        QVERIFY(!page.selected_subject_id);

        // A cell written behind the page's back shows up only after refresh.
        TimetableStore(*f.db).set_timetable_cell(0, 1, f.mathe);
        page.refresh();
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe"));
        // Plans are keyed by year, week, weekday and hour. This plan belongs to KW11 only, so the
        // mark appears in KW11 and disappears again in KW10 until KW10 gets its own plan.
        PlanStore(*f.db).write_plan({KW11.year, KW11.week, 0, 1}, {.title = "Brüche"});
        page.set_active_week(KW11);
        page.refresh();
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe •"));
        page.set_active_week(KW10);
        page.refresh();
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe"));
        PlanStore(*f.db).write_plan({KW10.year, KW10.week, 0, 1}, {.title = "Terme"});
        page.refresh();
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe •"));
    }

    // Cell text is built as the subject, then " / " and the split subject if there is one, then
    // the class, then " •" when the shown week has a plan. For hour 4 that gives "Deutsch / Kunst
    // 3a •".
    void cells_show_subjects_class_plan_and_split() {
        Fixture f;
        Database& db = *f.db;
        TimetableStore(db).set_timetable_cell(0, 1, f.mathe);
        TimetableStore(db).set_timetable_cell(0, 2, f.mathe, f.c4b);
        TimetableStore(db).set_timetable_cell(0, 3, f.mathe, f.c4b);
        PlanStore(db).write_plan({KW10.year, KW10.week, 0, 3}, {.title = "Brüche"});
        TimetableStore(db).set_timetable_cell(0, 4, f.deutsch, f.c3a);
        TimetableStore(db).set_timetable_split(0, 4, f.kunst);
        PlanStore(db).write_plan({KW10.year, KW10.week, 0, 4}, {.title = "Gedicht"});
        // No subject has this id, so the cell shows no text and default colours.
        TimetableStore(db).set_timetable_cell(0, 5, 9999);  // a subject that no longer exists
        // A plan on an empty cell shows no mark.
        PlanStore(db).write_plan({KW10.year, KW10.week, 1, 1}, {.title = "Vertretung"});
        // The "&" in the name is doubled in the button text so that QPushButton shows it literally
        // and does not take it as a shortcut marker.
        TimetableStore(db).set_timetable_cell(
            0, 6, TimetableStore(db).add_subject("Kunst & Musik", "#3a3f7a", "#7c86e6", "#ffffff"));
        TimetablePage& page = f.build();

        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe"));
        QCOMPARE(f.text(0, 2), QStringLiteral("Mathe 4b"));
        QCOMPARE(f.text(0, 3), QStringLiteral("Mathe 4b •"));
        QCOMPARE(f.text(0, 4), QStringLiteral("Deutsch / Kunst 3a •"));
        QCOMPARE(f.text(0, 5), QString());
        QCOMPARE(f.text(1, 1), QString());
        QCOMPARE(f.text(0, 6), QStringLiteral("Kunst && Musik"));  // a literal "&", no mnemonic

        // The three hex strings of add_subject become fill, edge and text colours, in that order.
        // For example, Mathe's "#1976D2" becomes fill (0x19, 0x76, 0xd2). A split cell takes fill2
        // from its second subject's first colour, Kunst's "#214a72", and keeps the edge and text
        // of its first subject.
        QCOMPARE(page.cell_colors(0, 1), (CellColors{.fill = QColor(0x19, 0x76, 0xd2),
                                                     .edge = QColor(0x0d, 0x47, 0xa1),
                                                     .text = QColor(Qt::white)}));
        QCOMPARE(page.cell_colors(0, 4), (CellColors{.fill = QColor(0xd3, 0x2f, 0x2f),
                                                     .fill2 = QColor(0x21, 0x4a, 0x72),
                                                     .edge = QColor(0xb7, 0x1c, 0x1c),
                                                     .text = QColor(Qt::white)}));
        // A cell whose subject is missing and an empty cell both get the default CellColors.
        QCOMPARE(page.cell_colors(0, 5), CellColors());
        QCOMPARE(page.cell_colors(1, 1), CellColors());

        // The next week has no plans: the marks go, the contents stay.
        page.set_active_week(KW11);
        QCOMPARE(f.text(0, 3), QStringLiteral("Mathe 4b"));
        QCOMPARE(f.text(0, 4), QStringLiteral("Deutsch / Kunst 3a"));
        page.set_active_week(KW10);
        QCOMPARE(f.text(0, 3), QStringLiteral("Mathe 4b •"));
    }

    // This checks the painted pixels rather than the recorded colours. The page must be shown and
    // exposed so the buttons are painted at real size before grab().
    void cells_are_painted_in_subject_colours() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(0, 1, f.deutsch);
        TimetableStore(*f.db).set_timetable_split(0, 1, f.kunst);
        TimetableStore(*f.db).set_timetable_cell(1, 1, f.mathe);
        TimetablePage& page = f.build();
        page.resize(1100, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        const QImage split = page.cell_button(0, 1)->grab().toImage();
        // Row 5 lies above the text. The two sample points at one fifth and four fifths of the
        // width show the split cell painted as a left part in Deutsch's colour and a right part in
        // Kunst's colour.
        const int y = 5;  // above the text
        QCOMPARE(split.pixelColor(split.width() / 5, y).name(), QStringLiteral("#d32f2f"));
        QCOMPARE(split.pixelColor(split.width() * 4 / 5, y).name(), QStringLiteral("#214a72"));
        const QImage plain = page.cell_button(1, 1)->grab().toImage();
        QCOMPARE(plain.pixelColor(plain.width() / 2, 4).name(), QStringLiteral("#1976d2"));

        // Redrawn in place: the new colour is painted, not only recorded.
        f.select(page.subject_list(), QStringLiteral("Deutsch"));
        // With Deutsch chosen, the click replaces Mathe in Tuesday's first hour. The grab right
        // afterwards shows the new fill without a refresh.
        page.on_cell_clicked(1, 1);
        const QImage changed = page.cell_button(1, 1)->grab().toImage();
        QCOMPARE(changed.pixelColor(changed.width() / 2, 4).name(), QStringLiteral("#d32f2f"));

        // A stored colour that would end its rule early (from a restored
        // archive, say) shows neutral and leaves every other cell's look alone.
        TimetableStore(*f.db).set_timetable_cell(
            2, 1, TimetableStore(*f.db).add_subject("Bio", "#214a72}", "#3f86c9", "red; }"));
        page.refresh();
        // This lets queued events run, so the restyled buttons are in place before they are
        // grabbed.
        QCoreApplication::processEvents();
        const QImage hostile = page.cell_button(2, 1)->grab().toImage();
        QCOMPARE(hostile.pixelColor(hostile.width() / 2, 4).name(), QStringLiteral("#1f2430"));
        const QImage after = page.cell_button(0, 1)->grab().toImage();
        QCOMPARE(after.pixelColor(after.width() / 5, y).name(), QStringLiteral("#d32f2f"));
        QCOMPARE(after.pixelColor(after.width() * 4 / 5, y).name(), QStringLiteral("#214a72"));
        const QImage mathe = page.cell_button(1, 1)->grab().toImage();
        // This is still the Deutsch colour from the click above, so the refresh did not disturb
        // it.
        QCOMPARE(mathe.pixelColor(mathe.width() / 2, 4).name(), QStringLiteral("#d32f2f"));
    }

    // A real right click reaches the cell's menu, and its choice is carried out.
    void right_click_opens_the_cell_menu() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(1, 2, f.mathe, f.c4b);
        TimetablePage& page = f.build();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The recorder is created after show(), so the only call it records is the menu opened by
        // the context-menu event.
        modal::ScriptedModals modals;
        modals.answer_menu(QStringLiteral("Fach aus dieser Stunde löschen"));
        QPushButton* cell = page.cell_button(1, 2);
        // A mouse QContextMenuEvent is sent straight to the cell button. Reaching the page's menu
        // shows that the button forwards right clicks to show_cell_menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell->rect().center(),
                                cell->mapToGlobal(cell->rect().center()));
        QApplication::sendEvent(cell, &event);
        QCOMPARE(modals.count(modal::Kind::Menu), 1);
        QVERIFY(modals.menu_entries.contains(QStringLiteral("Stunde planen…")));
        QCOMPARE(f.text(1, 2), QString());
        // The chosen deletion removed the stored cell, not only its text.
        QCOMPARE(TimetableStore(*f.db).get_timetable_cell(1, 2), std::nullopt);
    }

    // The Monday cell holds the longest text in the grid, yet all five weekday columns must stay
    // within 1 pixel of the Monday width.
    void weekday_columns_share_the_width_whatever_the_text() {
        Fixture f;
        const qint64 musik =
            TimetableStore(*f.db).add_subject("Musik", "#214a72", "#3f86c9", "#ffffff");
        const qint64 sach =
            TimetableStore(*f.db).add_subject("Sachunterricht", "#1f5c55", "#41b9aa", "#ffffff");
        TimetableStore(*f.db).set_timetable_cell(0, 1, musik,
                                                 TimetableStore(*f.db).add_class("6a"));
        TimetableStore(*f.db).set_timetable_split(0, 1, sach);
        PlanStore(*f.db).write_plan({KW10.year, KW10.week, 0, 1}, {.title = "Lied"});
        TimetableStore(*f.db).set_timetable_cell(1, 1, f.mathe);
        TimetablePage& page = f.build();
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        const int width = page.cell_button(0, 1)->width();
        for (int d = 1; d < 5; ++d) QVERIFY(qAbs(page.cell_button(d, 1)->width() - width) <= 1);
        // The text stays whole; a text that doesn't fit is offered as a tooltip.
        QCOMPARE(f.text(0, 1), QStringLiteral("Musik / Sachunterricht 6a •"));
        // The lambda sends a tooltip help event to a first-hour cell and returns the tooltip text
        // only if Qt actually shows one. Tuesday's "Mathe" fits, so it yields an empty string,
        // while Monday's full text comes back as its tooltip.
        auto tooltip = [&](int weekday) {
            QPushButton* b = page.cell_button(weekday, 1);
            QHelpEvent e(QEvent::ToolTip, b->rect().center(), b->mapToGlobal(b->rect().center()));
            QApplication::sendEvent(b, &e);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tooltip(1), QString());
        QCOMPARE(as_shown(tooltip(0)), QStringLiteral("Musik / Sachunterricht 6a •"));

        // The teacher's text shows as typed, not as markup.
        TimetableStore(*f.db).set_timetable_cell(
            2, 1,
            TimetableStore(*f.db).add_subject("<b>Bio</b> &amp; Naturkunde", "#1", "#2", "#3"));
        TimetableStore(*f.db).set_school_free(QStringLiteral("2026-03-05"), true,
                                              QStringLiteral("<i>Ferien</i> & mehr"));
        page.refresh();
        // The school-free date falls on the Thursday of KW10, so header 3 carries it. Setting the
        // week after refresh makes the page read the school-free days again.
        page.set_active_week(KW10);
        QCOMPARE(as_shown(tooltip(2)), QStringLiteral("<b>Bio</b> &amp; Naturkunde"));
        QCOMPARE(as_shown(page.weekday_header(3)->toolTip()),
                 QStringLiteral("Schulfrei: <i>Ferien</i> & mehr"));
    }

    // A left click writes the chosen subject and class into the cell. With no class chosen the
    // cell loses its class, and with no subject chosen the cell is emptied.
    void left_click_assigns_or_clears() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(2, 1, f.mathe, f.c4b);
        TimetableStore(*f.db).set_timetable_cell(2, 2, f.deutsch);
        TimetableStore(*f.db).set_timetable_split(2, 2, f.kunst);
        PlanStore(*f.db).write_plan({KW10.year, KW10.week, 2, 3}, {.title = "bleibt"});
        TimetablePage& page = f.build();

        f.select(page.subject_list(), QStringLiteral("Deutsch"));
        f.select(page.class_list(), QStringLiteral("3a"));
        QCOMPARE(page.selected_subject_id, std::optional<qint64>(f.deutsch));
        QCOMPARE(page.selected_class_id, std::optional<qint64>(f.c3a));
        QTest::mouseClick(page.cell_button(0, 1), Qt::LeftButton);
        QCOMPARE(f.text(0, 1), QStringLiteral("Deutsch 3a"));

        // No class chosen: the cell loses its class.
        for (auto* b : page.findChildren<QPushButton*>()) {
            // The button is found by its caption. Clicking it clears the class choice and the list
            // selection.
            if (b->text() == QStringLiteral("Klasse abwählen")) b->click();
        }
        QCOMPARE(page.selected_class_id, std::nullopt);
        QVERIFY(page.class_list()->selectedItems().isEmpty());
        // Mathe 4b becomes plain Deutsch: the cell loses the class it had, and the store holds no
        // class id for it.
        page.on_cell_clicked(2, 1);
        QCOMPARE(f.text(2, 1), QStringLiteral("Deutsch"));
        QCOMPARE(TimetableStore(*f.db).get_timetable_cell_full(2, 1).class_id, std::nullopt);

        // Only the first subject of a split cell is replaced.
        f.select(page.subject_list(), QStringLiteral("Mathe"));
        // The split subject Kunst survives, and only the first subject changes to Mathe.
        page.on_cell_clicked(2, 2);
        QCOMPARE(f.text(2, 2), QStringLiteral("Mathe / Kunst"));

        // Without a subject a click empties the cell and its split; a plan stays.
        for (auto* b : page.findChildren<QPushButton*>()) {
            // Clearing the subject choice turns the next click into a delete of the cell and its
            // split.
            if (b->text() == QStringLiteral("Auswahl aufheben (→ Klick löscht)")) b->click();
        }
        QCOMPARE(page.selected_subject_id, std::nullopt);
        page.on_cell_clicked(2, 2);
        QCOMPARE(f.text(2, 2), QString());
        QCOMPARE(TimetableStore(*f.db).get_timetable_split(2, 2), std::nullopt);

        // After a refresh nothing is chosen, so a click empties.
        f.select(page.subject_list(), QStringLiteral("Kunst"));
        page.refresh();
        QCOMPARE(page.selected_subject_id, std::nullopt);
        QVERIFY(page.subject_list()->selectedItems().isEmpty());
        page.on_cell_clicked(0, 1);
        QCOMPARE(f.text(0, 1), QString());
        // The plan on Wednesday's third hour survives all of the clicks, because emptying cells
        // never touches plans.
        QVERIFY(PlanStore(*f.db).get_plan({KW10.year, KW10.week, 2, 3}).has_value());
    }

    // Wednesday of KW10 is free with a reason and Friday is free without one. The header text
    // gains a second line with "✖", and the tooltip reads "Schulfrei" plus ": reason" when a
    // reason is given.
    void school_free_day_is_marked_and_locked() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(2, 1, f.mathe, f.c4b);
        TimetableStore(*f.db).set_school_free(QStringLiteral("2026-03-04"), true,
                                              QStringLiteral("Brückentag"));
        TimetableStore(*f.db).set_school_free(QStringLiteral("2026-03-06"), true, QString());
        TimetablePage& page = f.build();
        modal::ScriptedModals modals;

        QCOMPARE(page.weekday_header(2)->text(), QStringLiteral("Mittwoch\n✖"));
        QCOMPARE(as_shown(page.weekday_header(2)->toolTip()), QStringLiteral("Schulfrei: Brückentag"));
        QCOMPARE(page.weekday_header(4)->toolTip(), QStringLiteral("Schulfrei"));
        QCOMPARE(page.weekday_header(1)->toolTip(), QString());
        // An empty cell on a free day gets FREE_LOOK, while the same hour on Tuesday keeps the
        // default colours.
        QCOMPARE(page.cell_colors(2, 2), FREE_LOOK);
        QCOMPARE(page.cell_colors(1, 2), CellColors());

        f.select(page.subject_list(), QStringLiteral("Deutsch"));
        // Both a left click and a menu on a free day are refused. No menu opens, two non-modal
        // notices are recorded, and the first one names the reason.
        page.on_cell_clicked(2, 1);
        page.show_cell_menu(2, 2, page.cell_button(2, 2));
        QCOMPARE(modals.count(modal::Kind::Menu), 0);
        QCOMPARE(modals.count(modal::Kind::NonModalInformation), 2);
        QCOMPARE(modals.calls[0].title, QStringLiteral("Schulfrei"));
        QCOMPARE(modals.calls[0].text,
                 QStringLiteral("Schulfrei: Brückentag – Bearbeitung ist gesperrt."));
        // On Friday, which has no reason, the notice leaves out the reason part.
        page.on_cell_clicked(4, 1);
        QCOMPARE(modals.last().text, QStringLiteral("Schulfrei – Bearbeitung ist gesperrt."));
        // The refused click left Mathe 4b on Wednesday, and nothing was stored in hour 2.
        QCOMPARE(f.text(2, 1), QStringLiteral("Mathe 4b"));
        QCOMPARE(f.text(2, 2), QString());
        QCOMPARE(TimetableStore(*f.db).get_timetable_cell(2, 2), std::nullopt);

        // KW11 has no free days, so Wednesday is editable there. Deutsch is still chosen, so the
        // click fills hour 2.
        page.set_active_week(KW11);
        QCOMPARE(page.weekday_header(2)->text(), QStringLiteral("Mittwoch"));
        QCOMPARE(page.weekday_header(2)->toolTip(), QString());
        QCOMPARE(page.cell_colors(2, 2), CellColors());
        QCOMPARE(f.text(2, 1), QStringLiteral("Mathe 4b"));
        page.on_cell_clicked(2, 2);
        QCOMPARE(f.text(2, 2), QStringLiteral("Deutsch"));
    }

    // Without a plan, the menu offers eight entries. With a plan, "Planung löschen…" is added
    // after "Planung zurückziehen". "Änderung dieser Woche zurücknehmen" stays disabled, and
    // "Teilung entfernen" is enabled only for a split cell.
    void menu_entries_and_split_removal() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(0, 1, f.deutsch, f.c3a);
        TimetableStore(*f.db).set_timetable_split(0, 1, f.kunst);
        TimetableStore(*f.db).set_timetable_cell(0, 2, f.mathe);
        PlanStore(*f.db).write_plan({KW10.year, KW10.week, 0, 1}, {.title = "bleibt"});
        f.build();

        // No plan: nothing to delete is offered.
        f.menu(0, 2, QString());  // closed without a choice
        QCOMPARE(f.menu_entries,
                 (QStringList{"Stunde planen…", "Stunde fällt aus – Planung verschieben",
                              "Planung zurückziehen", "Nur in dieser Woche ändern…",
                              "Änderung dieser Woche zurücknehmen",
                              "Fach aus dieser Stunde löschen", "Stunde teilen…",
                              "Teilung entfernen"}));
        QCOMPARE(f.menu_enabled,
                 (std::vector<bool>{true, true, true, true, false, true, true, false}));
        QCOMPARE(f.text(0, 2), QStringLiteral("Mathe"));

        // A plan: its deletion is offered, apart from its neighbours.
        f.menu(0, 1, QStringLiteral("Teilung entfernen"));
        QCOMPARE(f.menu_entries,
                 (QStringList{"Stunde planen…", "Stunde fällt aus – Planung verschieben",
                              "Planung zurückziehen", "Planung löschen…",
                              "Nur in dieser Woche ändern…",
                              "Änderung dieser Woche zurücknehmen",
                              "Fach aus dieser Stunde löschen", "Stunde teilen…",
                              "Teilung entfernen"}));
        QCOMPARE(f.menu_enabled.back(), true);
        QCOMPARE(f.text(0, 1), QStringLiteral("Deutsch 3a •"));
        QCOMPARE(TimetableStore(*f.db).get_timetable_split(0, 1), std::nullopt);

        TimetableStore(*f.db).set_timetable_split(0, 1, f.kunst);
        // Deleting the subject also removes the split, but the plan for that hour stays in the
        // store.
        f.menu(0, 1, QStringLiteral("Fach aus dieser Stunde löschen"));
        QCOMPARE(f.text(0, 1), QString());
        QCOMPARE(TimetableStore(*f.db).get_timetable_split(0, 1), std::nullopt);
        QVERIFY(PlanStore(*f.db).get_plan({KW10.year, KW10.week, 0, 1}).has_value());
    }

    // Wednesday's third hour is the only other Mathe 3a lesson in KW10. The cancelled Monday plan
    // moves there and keeps its rowid, so the same row is moved rather than copied. "Planung
    // zurückziehen" then brings that row back to Monday.
    void cancelled_lesson_moves_the_plans_on_and_back() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(0, 1, f.mathe, f.c3a);
        TimetableStore(*f.db).set_timetable_cell(2, 3, f.mathe, f.c3a);
        PlanStore(*f.db).write_plan({KW10.year, KW10.week, 0, 1}, {.title = "Brüche"});
        const auto rowid = PlanStore(*f.db).plan_rowid({KW10.year, KW10.week, 0, 1});
        f.build();
        modal::ScriptedModals modals;

        // The move's dialog is simply accepted, and its content is not checked here.
        modals.answer_dialog([](QDialog&) { return int(QDialog::Accepted); });
        f.menu(0, 1, QStringLiteral("Stunde fällt aus – Planung verschieben"));
        QCOMPARE(PlanStore(*f.db).plan_rowid({KW10.year, KW10.week, 2, 3}), rowid);
        QVERIFY(!PlanStore(*f.db).get_plan({KW10.year, KW10.week, 0, 1}));
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 3a"));
        QCOMPARE(f.text(2, 3), QStringLiteral("Mathe 3a •"));

        modals.answer_dialog([](QDialog&) { return int(QDialog::Accepted); });
        f.menu(0, 1, QStringLiteral("Planung zurückziehen"));
        QCOMPARE(PlanStore(*f.db).plan_rowid({KW10.year, KW10.week, 0, 1}), rowid);
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 3a •"));
    }

    void planning_from_a_cell_stores_texts_and_files() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(1, 2, f.deutsch, f.c3a);
        f.build();
        modal::ScriptedModals modals;
        const QString blatt = f.source_file("blatt.pdf", "A");
        const QString bild = f.source_file("bild.png", "B");

        PlanSeen seen;
        // The answer_plan script clicks save with these texts and source files. seen records what
        // the dialog showed.
        modals.answer_dialog(answer_plan(
            {"save", LessonTexts{"Gedicht", "  Ablauf", "Arbeitsblatt", ""}, {blatt, bild}, {}, {}},
            &seen));
        f.menu(1, 2, QStringLiteral("Stunde planen…"));
        // The date in the head is computed from KW10 and weekday 1. The class comes from the cell.
        QCOMPARE(seen.window_title, QStringLiteral("Stunde planen – Dienstag, 2. Stunde"));
        // The head names the date of the lesson in the week and its class.
        QCOMPARE(seen.head, QStringLiteral("<b>Dienstag, 03.03.2026, 2. Stunde</b> · Fach: <b>Deutsch</b>"
                                           " · Klasse: <b>3a</b>"));
        QVERIFY(!seen.delete_enabled);  // no stored plan yet
        QCOMPARE(f.text(1, 2), QStringLiteral("Deutsch 3a •"));
        const auto plan = PlanStore(*f.db).get_plan({KW10.year, KW10.week, 1, 2});
        QVERIFY(plan);
        QCOMPARE(plan->texts.title, QStringLiteral("Gedicht"));
        // Notes are stored as typed, leading spaces included.
        QCOMPARE(plan->texts.notes, QStringLiteral("  Ablauf"));
        QCOMPARE(plan->texts.material, QStringLiteral("Arbeitsblatt"));
        // The plan belongs to the class of its cell.
        QVERIFY(plan->class_id);
        QCOMPARE(plan->class_id, TimetableStore(*f.db).get_timetable_cell_full(1, 2).class_id);
        const qint64 rowid = *PlanStore(*f.db).plan_rowid({KW10.year, KW10.week, 1, 2});
        auto attachments = PlanStore(*f.db).list_attachments(rowid);
        QCOMPARE(attachments.size(), size_t(2));
        for (const auto& a : attachments) {
            // Each attachment is a copy under attachments_dir(), addressed by its stored_path.
            QVERIFY(QFile::exists(QDir(attachments_dir()).filePath(a.stored_path)));
        }
        QCOMPARE(modals.count(modal::Kind::Warning) + modals.count(modal::Kind::Critical), 0);

        // Opened again, the dialog gets the plan with its identity and files;
        // removing one and adding one that vanished is applied and reported.
        const qint64 first_id = attachments[0].id;
        const QString first_file = QDir(attachments_dir()).filePath(attachments[0].stored_path);
        const QString vanishing = f.source_file("weg.docx", "W");
        // The second run removes the first stored file by id and adds weg.docx. Its callable
        // deletes that source, so the save cannot copy it and warns with the file name.
        modals.answer_dialog(answer_plan({"save",
                                          LessonTexts{"Gedicht", "", "Arbeitsblatt", "S. 12"},
                                          {vanishing},
                                          {first_id},
                                          [&] { QFile::remove(vanishing); }},
                                         &seen));
        f.menu(1, 2, QStringLiteral("Stunde planen…"));
        QCOMPARE(seen.shown.material, QStringLiteral("Arbeitsblatt"));
        QCOMPARE(seen.file_ids.size(), size_t(2));
        QVERIFY(seen.delete_enabled);
        // The same rowid shows that the plan was updated in place, not deleted and inserted again.
        QCOMPARE(*PlanStore(*f.db).plan_rowid({KW10.year, KW10.week, 1, 2}), rowid);
        attachments = PlanStore(*f.db).list_attachments(rowid);
        QCOMPARE(attachments.size(), size_t(1));
        // Removing an attachment also deletes its stored copy from disk.
        QVERIFY(!QFile::exists(first_file));
        QCOMPARE(modals.count(modal::Kind::Warning), 1);
        QVERIFY(modals.last().text.contains(QStringLiteral("weg.docx")));

        // Cancelled: nothing changes.
        modals.answer_dialog(
            answer_plan({"cancel", LessonTexts{"anders", {}, {}, {}}, {blatt}, {}, {}}));
        // The cancel answer sets different texts and a file, and neither is stored.
        f.menu(1, 2, QStringLiteral("Stunde planen…"));
        QCOMPARE(PlanStore(*f.db).get_plan({KW10.year, KW10.week, 1, 2})->texts.title,
                 QStringLiteral("Gedicht"));
        QCOMPARE(f.attachment_rows(), 1);

        // "delete" from the dialog removes plan, rows and files.
        const QString kept_file = QDir(attachments_dir()).filePath(attachments[0].stored_path);
        modals.answer_dialog(answer_plan({"delete", {}, {}, {}, {}}));
        f.menu(1, 2, QStringLiteral("Stunde planen…"));
        QVERIFY(!PlanStore(*f.db).get_plan({KW10.year, KW10.week, 1, 2}));
        QCOMPARE(f.attachment_rows(), 0);
        QVERIFY(!QFile::exists(kept_file));
        QCOMPARE(f.text(1, 2), QStringLiteral("Deutsch 3a"));
    }

    void planning_an_empty_cell_and_deleting_from_the_menu() {
        Fixture f;
        f.build();
        PlanSeen seen;
        {
            // This inner recorder is destroyed at the end of the block, so the recorder created
            // after it starts with no calls and no scripted answers.
            modal::ScriptedModals modals;
            modals.answer_dialog(
                answer_plan({"save",
                             LessonTexts{"Vertretung", {}, {}, {}},
                             {f.source_file("a.txt", "1"), f.source_file("b.txt", "2")},
                             {},
                             {}},
                            &seen));
            f.menu(3, 4, QStringLiteral("Stunde planen…"));
        }
        // A cell without a subject shows a dash as the subject in the dialog head.
        QVERIFY(seen.head.endsWith(QStringLiteral("Fach: <b>—</b>")));
        QVERIFY(PlanStore(*f.db).get_plan({KW10.year, KW10.week, 3, 4}));
        QCOMPARE(f.text(3, 4), QString());  // the mark shows only with a subject
        const qint64 rowid = *PlanStore(*f.db).plan_rowid({KW10.year, KW10.week, 3, 4});
        QStringList files;
        for (const auto& a : PlanStore(*f.db).list_attachments(rowid)) {
            files << QDir(attachments_dir()).filePath(a.stored_path);
        }
        QCOMPARE(files.size(), 2);

        // Deleting asks first, naming the plan and its files; No is the
        // default and keeps everything.
        modal::ScriptedModals modals;
        // No answer is scripted for this question, and the plan and both files stay in place.
        f.menu(3, 4, QStringLiteral("Planung löschen…"));
        QCOMPARE(modals.last().kind, modal::Kind::Question);
        QCOMPARE(modals.last().text,
                 QStringLiteral("Die Planung „Vertretung“ wirklich löschen?\n"
                                "Die 2 Dateien der Planung werden mit gelöscht."));
        QCOMPARE(modals.last().default_button, QMessageBox::No);
        QVERIFY(PlanStore(*f.db).get_plan({KW10.year, KW10.week, 3, 4}));
        for (const QString& file : files) QVERIFY(QFile::exists(file));

        // Only an explicit Yes deletes the plan, its attachment rows and both stored files.
        modals.answer(QMessageBox::Yes);
        f.menu(3, 4, QStringLiteral("Planung löschen…"));
        QVERIFY(!PlanStore(*f.db).get_plan({KW10.year, KW10.week, 3, 4}));
        QCOMPARE(f.attachment_rows(), 0);
        for (const QString& file : files) QVERIFY(!QFile::exists(file));

        // Gone: the menu no longer offers it.
        f.menu(3, 4, QString());
        QVERIFY(!f.menu_entries.contains(QStringLiteral("Planung löschen…")));
    }

    // A failed save keeps the dialog open with everything typed and every
    // pending file, and says why in German.
    void failing_plan_save_keeps_the_dialog_open() {
        Fixture f;
        TimetableStore(*f.db).set_timetable_cell(0, 1, f.mathe);
        f.build();
        modal::ScriptedModals modals;
        const QString sheet = f.source_file("blatt.pdf", "A");
        PlanSeen seen;
        modals.answer_dialog(
            answer_plan({"save", LessonTexts{"Brüche", "Ablauf", "", ""}, {sheet}, {}, {}}, &seen));
        // The trigger aborts every insert into lesson_plans. It is created after the answer is
        // scripted and before the menu opens, so the first save attempt fails.
        raw_sql(*f.db).exec_script(
            "CREATE TRIGGER no_plans BEFORE INSERT ON lesson_plans "
            "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
        f.menu(0, 1, QStringLiteral("Stunde planen…"));
        // The dialog stays open and still holds the typed title, notes and pending file. A single
        // Critical message titled "Fehler" explains the failure.
        QVERIFY(seen.stayed_open);
        QCOMPARE(seen.held.title, QStringLiteral("Brüche"));
        QCOMPARE(seen.held.notes, QStringLiteral("Ablauf"));
        QCOMPARE(seen.pending, QStringList{sheet});
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
        QVERIFY(modals.last().text.startsWith(QStringLiteral("Konnte Planung nicht speichern:\n")));
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe"));
        // No copy of the sheet remains in attachments_dir, so the failed save leaves no stray
        // file.
        QVERIFY(QDir(attachments_dir()).entryList(QDir::Files).isEmpty());
    }

    void split_rules_data() {
        // cell_class only says whether the cell starts with class 4b. cell_split only says whether
        // it starts split with Kunst. The combo texts, the button clicked, the expected cell text
        // and whether the "Fach 1" hint appears make up the rest of each row.
        QTest::addColumn<QString>("cell_class");      // empty: none
        QTest::addColumn<qint64>("cell_split");       // 0: none
        QTest::addColumn<QString>("sidebar_class");   // empty: none
        QTest::addColumn<QString>("fach1");
        QTest::addColumn<QString>("fach2");
        QTest::addColumn<QString>("button");          // "save", "remove", "cancel"
        QTest::addColumn<QString>("expected_text");
        QTest::addColumn<bool>("hint_shown");

        // cell_split 2 stands for Kunst.
        QTest::newRow("class from sidebar") << "" << qint64(0) << "3a" << "Deutsch"
                                            << "Kunst" << "save" << "Deutsch / Kunst 3a" << false;
        // The cell's own class 4b wins over 3a chosen in the sidebar. A cell without a class takes
        // the sidebar class, as in the row above.
        QTest::newRow("own class kept") << "4b" << qint64(0) << "3a" << "Deutsch" << "Kunst"
                                        << "save" << "Deutsch / Kunst 4b" << false;
        // A dash in "Fach 1" cannot be saved: the hint appears, and the cell keeps Deutsch / Kunst
        // 4b.
        QTest::newRow("Fach 1 missing") << "4b" << qint64(2) << "" << "—" << "Mathe"
                                        << "save" << "Deutsch / Kunst 4b" << true;
        QTest::newRow("not split removes split") << "" << qint64(2) << "" << "Mathe"
                                                 << "— (nicht geteilt)" << "save" << "Mathe" << false;
        // The remove button drops the split whatever the combos show, and the first subject stays
        // Deutsch.
        QTest::newRow("remove ignores combos") << "4b" << qint64(2) << "3a" << "Mathe"
                                               << "Mathe" << "remove" << "Deutsch 4b" << false;
        QTest::newRow("cancel") << "" << qint64(2) << "3a" << "Mathe" << "Mathe"
                                << "cancel" << "Deutsch / Kunst" << false;
        // Choosing the same subject twice is accepted and shown as "Kunst / Kunst".
        QTest::newRow("same subject twice") << "" << qint64(0) << "" << "Kunst" << "Kunst"
                                            << "save" << "Kunst / Kunst" << false;
    }
    void split_rules() {
        QFETCH(QString, cell_class);
        QFETCH(qint64, cell_split);
        QFETCH(QString, sidebar_class);
        QFETCH(QString, fach1);
        QFETCH(QString, fach2);
        QFETCH(QString, button);
        QFETCH(QString, expected_text);
        QFETCH(bool, hint_shown);
        Fixture f;
        // A non-empty cell_class always means c4b, whatever its text.
        TimetableStore(*f.db).set_timetable_cell(
            4, 3, f.deutsch, cell_class.isEmpty() ? std::nullopt : std::optional<qint64>(f.c4b));
        // The value 2 is only a flag here; the split is always set to f.kunst.
        if (cell_split) TimetableStore(*f.db).set_timetable_split(4, 3, f.kunst);
        TimetablePage& page = f.build();
        if (!sidebar_class.isEmpty()) f.select(page.class_list(), sidebar_class);
        modal::ScriptedModals modals;

        bool started_right = false;
        // The script first checks the dialog's starting state. Fach 1 must show Deutsch, and Fach
        // 2 must sit on Kunst's entry for a split cell or on index 0 otherwise. It then sets both
        // combos, clicks the chosen button and returns the dialog's own result, so the dialog
        // decides whether it accepted.
        modals.answer_dialog([&](QDialog& d) {
            auto* dialog = dynamic_cast<SplitTimetableDialog*>(&d);
            if (!dialog) return int(QDialog::Rejected);
            started_right = dialog->subject1_combo()->currentText() == QStringLiteral("Deutsch") &&
                            dialog->subject2_combo()->currentIndex() ==
                                (cell_split ? dialog->subject2_combo()->findData(f.kunst) : 0);
            dialog->subject1_combo()->setCurrentText(fach1);
            dialog->subject2_combo()->setCurrentText(fach2);
            if (button == QStringLiteral("save")) {
                dialog->button_box()->button(QDialogButtonBox::Save)->click();
            } else if (button == QStringLiteral("remove")) {
                dialog->remove_button()->click();
            } else {
                dialog->button_box()->button(QDialogButtonBox::Cancel)->click();
            }
            return dialog->result();
        });
        f.menu(4, 3, QStringLiteral("Stunde teilen…"));
        QVERIFY(started_right);
        QCOMPARE(f.text(4, 3), expected_text);
        // Only the row with a dash in Fach 1 produces an Information call.
        QCOMPARE(modals.count(modal::Kind::Information), hint_shown ? 1 : 0);
        if (hint_shown) {
            QCOMPARE(modals.last().title, QStringLiteral("Hinweis"));
            QCOMPARE(modals.last().text, QStringLiteral("Bitte wähle mindestens ein Fach für „Fach 1“."));
        }
    }

    void school_free_dialog_loads_and_stores_a_day() {
        Fixture f;
        TimetableStore(*f.db).set_school_free(QStringLiteral("2026-03-04"), true,
                                              QStringLiteral("Brückentag"));
        TimetablePage& page = f.build();
        modal::ScriptedModals modals;
        std::function<void(SchoolFreeDialog&)> script;
        int result = -1;
        // run() puts the current script in place as the dialog answer and opens the dialog through
        // the page. script is captured by reference, so each call to run() uses the latest
        // assignment, and result keeps the dialog's outcome.
        const auto run = [&] {
            modals.answer_dialog([&](QDialog& d) {
                auto* dialog = dynamic_cast<SchoolFreeDialog*>(&d);
                if (!dialog) return int(QDialog::Rejected);
                script(*dialog);
                result = dialog->result();
                return result;
            });
            page.open_school_free_dialog();
        };

        script = [&](SchoolFreeDialog& d) {
            // The dialog opens on Monday. Switching the combo to Wednesday loads that day's stored
            // state, which here is checked with the reason Brückentag.
            QCOMPARE(d.weekday_combo()->currentText(), QStringLiteral("Montag"));
            QVERIFY(!d.free_check()->isChecked());
            d.weekday_combo()->setCurrentText(QStringLiteral("Mittwoch"));
            QVERIFY(d.free_check()->isChecked());
            QCOMPARE(d.reason_edit()->text(), QStringLiteral("Brückentag"));
            // Unchecking and confirming clears Wednesday in the store and drops the "✖" from its
            // header.
            d.free_check()->setChecked(false);
            d.button_box()->button(QDialogButtonBox::Ok)->click();
        };
        run();
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(TimetableStore(*f.db).is_school_free(QStringLiteral("2026-03-04")).first, false);
        QCOMPARE(page.weekday_header(2)->text(), QStringLiteral("Mittwoch"));

        script = [&](SchoolFreeDialog& d) {
            d.weekday_combo()->setCurrentText(QStringLiteral("Freitag"));
            d.free_check()->setChecked(true);
            // The reason is stored trimmed, so "  Feiertag " becomes "Feiertag".
            d.reason_edit()->setText(QStringLiteral("  Feiertag "));
            d.button_box()->button(QDialogButtonBox::Ok)->click();
        };
        run();
        QCOMPARE(TimetableStore(*f.db).is_school_free(QStringLiteral("2026-03-06")),
                 std::make_pair(true, QStringLiteral("Feiertag")));
        QCOMPARE(page.weekday_header(4)->text(), QStringLiteral("Freitag\n✖"));
        QCOMPARE(page.cell_colors(4, 1), FREE_LOOK);

        // A failing store keeps the dialog open with its input and stores nothing.
        raw_sql(*f.db).exec_script(
            "CREATE TRIGGER no_free BEFORE INSERT ON school_free_days "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        script = [&](SchoolFreeDialog& d) {
            d.weekday_combo()->setCurrentText(QStringLiteral("Montag"));
            d.free_check()->setChecked(true);
            d.reason_edit()->setText(QStringLiteral("Ausflug"));
            d.button_box()->button(QDialogButtonBox::Ok)->click();
            // Right after OK the dialog is still Rejected and holds its input, because the failed
            // save did not close it.
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QCOMPARE(d.reason_edit()->text(), QStringLiteral("Ausflug"));
            QVERIFY(d.free_check()->isChecked());
        };
        run();
        QVERIFY(result != int(QDialog::Accepted));
        QCOMPARE(TimetableStore(*f.db).is_school_free(QStringLiteral("2026-03-02")),
                 std::make_pair(false, QString()));
        QCOMPARE(TimetableStore(*f.db).is_school_free(QStringLiteral("2026-03-06")),
                 std::make_pair(true, QStringLiteral("Feiertag")));
        QCOMPARE(page.weekday_header(0)->text(), QStringLiteral("Montag"));
        // The failure is reported as a non-modal notice titled "Schulfrei".
        QCOMPARE(modals.last().kind, modal::Kind::NonModalInformation);
        QCOMPARE(modals.last().title, QStringLiteral("Schulfrei"));
        QCOMPARE(modals.last().text, QStringLiteral("Konnte Schulfrei nicht speichern."));
    }

    // Export and Import each produce one Information call with the texts checked. "Tag…" opens a
    // DayViewDialog, which the scripted answer rejects.
    void toolbar_notices_and_day_view() {
        Fixture f;
        TimetablePage& page = f.build();
        modal::ScriptedModals modals;
        bool day_view = false;
        modals.answer_dialog([&](QDialog& d) {
            day_view = dynamic_cast<DayViewDialog*>(&d) != nullptr;
            return int(QDialog::Rejected);
        });
        page.toolbar_button(QStringLiteral("Export…"))->click();
        page.toolbar_button(QStringLiteral("Import…"))->click();
        // Exactly two calls were recorded, so neither button opened anything further.
        QCOMPARE(modals.calls.size(), size_t(2));
        QCOMPARE(modals.calls[0].kind, modal::Kind::Information);
        QCOMPARE(modals.calls[0].title, QStringLiteral("Hinweis"));
        QCOMPARE(modals.calls[0].text, QStringLiteral("Export ist in dieser Version noch nicht verfügbar."));
        QCOMPARE(modals.calls[1].text, QStringLiteral("Import ist in dieser Version noch nicht verfügbar."));
        page.toolbar_button(QStringLiteral("Tag…"))->click();
        QVERIFY(day_view);
    }
};

KALVORA_TEST_MAIN(TestTimetablePage)
#include "test_timetable_page.moc"
