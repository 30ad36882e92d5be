/*
 * Drives the setup page through its own widgets and then checks both the rows it shows and what
 * the store holds. Each test builds a Fixture, which opens a fresh SQLite store in a temporary
 * folder. Seeding goes straight to the store before build(), because build() creates the page and
 * runs its first refresh. The fixture helpers find widgets by object name, type names and press
 * add buttons, and click row buttons with the mouse at the rect the RowList reports for a tooltip.
 * A ScriptedModals made in a test records each box or dialog the page opens and answers it from
 * what was queued. Raw SQL reads the settings row directly, and drops tables or adds triggers to
 * force store failures.
 */
#include "core/lesson_texts.h"
#include "store_access.h"
#include "core/store_timetable.h"
#include "core/plan_files.h"
#include "test_support.h"
#include "ui/palette.h"
#include "ui/pages/setup_page.h"
#include "scripted_modals.h"
#include "ui/widgets/row_list.h"
#include "ui/dialogs/subject_color_dialog.h"

#include <QDialogButtonBox>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// A store of its own for each test case.
struct Fixture {
    // Declared first so the folder exists when db's initializer asks for its path. Members are
    // destroyed in reverse order: page, then db, then dir. The page, which holds a reference to
    // *db, therefore goes before the store, and the store goes before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("setup.sqlite3"));
    // Stays null until build(), and every child() lookup dereferences it, so the widget helpers
    // only work after build().
    std::unique_ptr<SetupPage> page;

    // Everything a test wants the page to show at start must already be in the store here, since
    // refresh() reads it once at this point.
    SetupPage& build() {
        page = std::make_unique<SetupPage>(*db);
        page->refresh();  // the main window's first fill
        // Laid out as the window shows it, so the rows' buttons sit where they are clicked.
        page->resize(1150, 650);
        page->show();
        // qFatal ends the whole test program, not just this case, because no mouse click in any
        // later step could land on an unexposed window.
        if (!QTest::qWaitForWindowExposed(page.get())) qFatal("setup page not shown");
        return *page;
    }
    template <class T>
    T* child(const char* name) {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    RowList* classes() { return child<RowList>("class_list"); }
    RowList* subjects() { return child<RowList>("subject_list"); }

    // setText followed by click() emits the same clicked signal a teacher's press would, so this
    // goes through the page's real add handler.
    void add(const char* edit, const char* button, const QString& text) {
        child<QLineEdit>(edit)->setText(text);
        child<QPushButton>(button)->click();
    }
    void add_class(const QString& name) { add("class_name", "class_add", name); }
    void add_subject(const QString& name) { add("subject_name", "subject_add", name); }

    // Names in the order the list shows its rows, which the tests compare against whole expected
    // lists.
    static QStringList names(RowList* list) {
        QStringList out;
        for (const RowList::Row& r : list->rows()) out << r.name;
        return out;
    }
    // Where the teacher clicks the button with this tooltip in the row of
    // this name; an empty rect if there is no such button.
    static QRect row_button(RowList* list, const QString& name, const QString& tooltip) {
        // The button set is shared by every row, so the row comes from the name and the column
        // from the first button whose tooltip matches.
        const int row = static_cast<int>(names(list).indexOf(name));
        for (int which = 0; which < static_cast<int>(list->buttons().size()); ++which) {
            if (list->buttons()[static_cast<size_t>(which)].tooltip == tooltip) {
                return list->button_rect(row, which);
            }
        }
        return {};
    }
    // Clicks it as the teacher would, with the mouse; false if it is not there.
    static bool click(RowList* list, const QString& name, const QString& tooltip) {
        const QRect r = row_button(list, name, tooltip);
        // Clicks only when the list itself reports this tooltip at the rect's centre. A rect that
        // is empty, or covered by something else, returns false instead of clicking the wrong
        // target.
        if (r.isEmpty() || list->tooltip_at(r.center()) != tooltip) return false;
        QTest::mouseClick(list, Qt::LeftButton, {}, r.center());
        return true;
    }
    // Returns 0 when no stored subject has exactly this name; the comparison is plain QString
    // equality, so case and blanks count.
    qint64 subject_id(const QString& name) {
        for (const auto& s : TimetableStore(*db).list_subjects()) {
            if (s.name == name) return s.id;
        }
        return 0;
    }
    QString stored_hours() {
        auto st = raw_sql(*db).prepare("SELECT value FROM settings WHERE key = ?");
        st.bind_all(QStringLiteral("hours_per_day"));
        return st.step() ? st.text(0) : QStringLiteral("<none>");
    }
};

// Answers the colour dialog: picks the given colours (background, border,
// text, in that order) and presses OK, as the teacher would.
std::function<int(QDialog&)> pick_colors(QStringList colors) {
    // colors[i] goes with buttons[i]. Each pick gets its own ScriptedModals that lives for one
    // iteration only, so its colour answers the picker opened by that button and nothing is left
    // queued in the test's outer script. d.result() is the value OK set.
    return [colors](QDialog& d) {
        const char* buttons[] = {"pick_bg", "pick_border", "pick_text"};
        for (int i = 0; i < colors.size(); ++i) {
            modal::ScriptedModals picker;
            picker.answer_color(QColor::fromString(colors[i]));
            d.findChild<QPushButton*>(QString::fromLatin1(buttons[i]))->click();
        }
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return d.result();
    };
}

}  // namespace

class TestSetupPage : public QObject {
    Q_OBJECT

private slots:
    // Start from whatever rows the fresh store already shows, so the checks count only what this
    // test adds. " 5b " is stored trimmed as "5b", and "5B" then counts as the same name, so
    // exactly one row is added and the field is cleared both times. The empty calls list at the
    // end shows that neither the duplicate nor the blank name opened a box.
    void class_names_are_trimmed_and_folded() {
        Fixture f;
        f.build();
        modal::ScriptedModals modals;
        const QStringList before = Fixture::names(f.classes());

        f.add_class(QStringLiteral(" 5b "));
        f.add_class(QStringLiteral("5B"));
        QCOMPARE(f.child<QLineEdit>("class_name")->text(), QString());
        QCOMPARE(Fixture::names(f.classes()), before + QStringList{QStringLiteral("5b")});
        QCOMPARE(TimetableStore(*f.db).list_classes().size(), size_t(before.size() + 1));

        // A blank name does nothing and the field keeps its text.
        f.add_class(QStringLiteral("   "));
        QCOMPARE(f.child<QLineEdit>("class_name")->text(), QStringLiteral("   "));
        QCOMPARE(TimetableStore(*f.db).list_classes().size(), size_t(before.size() + 1));
        QVERIFY(modals.calls.empty());
    }

    // Return and keypad Enter both add, each from its own field.
    void enter_in_a_name_field_adds() {
        Fixture f;
        f.build();
        modal::ScriptedModals modals;
        const size_t classes = TimetableStore(*f.db).list_classes().size();
        QTest::keyClicks(f.child<QLineEdit>("class_name"), QStringLiteral("7c"));
        QTest::keyClick(f.child<QLineEdit>("class_name"), Qt::Key_Return);
        QTest::keyClicks(f.child<QLineEdit>("subject_name"), QStringLiteral("Physik"));
        QTest::keyClick(f.child<QLineEdit>("subject_name"), Qt::Key_Enter);
        QCOMPARE(TimetableStore(*f.db).list_classes().size(), classes + 1);
        QCOMPARE(TimetableStore(*f.db).list_subjects().size(), size_t(1));
        QCOMPARE(TimetableStore(*f.db).list_subjects().front().name, QStringLiteral("Physik"));
        QVERIFY(f.child<QLineEdit>("class_name")->text().isEmpty());
    }

    // An unused class is deleted with no question. The check on calls also confirms no box was
    // opened. The trash button is 26×26 and shows a pointing hand on hover.
    void class_is_deleted_by_one_click() {
        Fixture f;
        TimetableStore(*f.db).add_class(QStringLiteral("7c"));
        f.build();
        modal::ScriptedModals modals;
        const QRect trash = Fixture::row_button(f.classes(), QStringLiteral("7c"), QStringLiteral("Klasse löschen"));
        QCOMPARE(trash.size(), QSize(26, 26));
        QTest::mouseMove(f.classes(), trash.center());
        QCOMPARE(f.classes()->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(Fixture::click(f.classes(), QStringLiteral("7c"), QStringLiteral("Klasse löschen")));
        QVERIFY(modals.calls.empty());
        QVERIFY(!Fixture::names(f.classes()).contains(QStringLiteral("7c")));
        for (const auto& c : TimetableStore(*f.db).list_classes())
            QVERIFY(c.name != QStringLiteral("7c"));
    }

    // A class its lessons or plans still carry is deleted only after a
    // question that says how many; No is the default and keeps everything.
    void used_class_asks_before_deleting() {
        // Two timetable cells and one plan give the counts 2 and 1 in the question. The first
        // click has nothing queued, so the question returns its default No and the class stays.
        // After Yes the class row is gone, but the cell still holds c as its class_id.
        Fixture f;
        const qint64 c = TimetableStore(*f.db).add_class(QStringLiteral("7c"));
        const qint64 mathe = TimetableStore(*f.db).add_subject("Mathe", "#1", "#2", "#3");
        TimetableStore(*f.db).set_timetable_cell(0, 1, mathe, c);
        TimetableStore(*f.db).set_timetable_cell(2, 3, mathe, c);
        save_plan_with_files(*f.db, {2026, 10, 0, 1}, LessonTexts{"Brüche", {}, {}, {}}, c, {});
        f.build();
        modal::ScriptedModals modals;
        auto trash = [&] { return Fixture::click(f.classes(), QStringLiteral("7c"), QStringLiteral("Klasse löschen")); };
        QVERIFY(trash());  // unanswered: the default
        QCOMPARE(modals.count(modal::Kind::Question), 1);
        QCOMPARE(modals.last().title, QStringLiteral("Klasse löschen?"));
        QCOMPARE(modals.last().default_button, QMessageBox::No);
        QVERIFY(modals.last().text.startsWith(
            QStringLiteral("„7c“ wird von 2 Stunden im Stundenplan und 1 Planung verwendet.")));
        QVERIFY(TimetableStore(*f.db).get_class(c));
        QVERIFY(Fixture::names(f.classes()).contains(QStringLiteral("7c")));

        modals.answer(QMessageBox::Yes);
        QVERIFY(trash());
        QVERIFY(!TimetableStore(*f.db).get_class(c));
        QVERIFY(!Fixture::names(f.classes()).contains(QStringLiteral("7c")));
        // What the rows keep stays as written.
        QCOMPARE(TimetableStore(*f.db).get_timetable_cell_full(0, 1).class_id,
                 std::optional<qint64>(c));
    }

    // Rows cover the fixed colours and the palette fallback. A trimmed, case-folded "Deutsch" or
    // "d" gets #D32F2F; "Mathematik" or "m" gets #1976D2. Any other name takes a palette entry
    // chosen by how many subjects already exist: with none, Physik gets #214a72; with two, Chemie
    // gets #6a4b1f. "Deutsch LK" is not an exact match, so it falls back to the palette entry for
    // zero. With eleven existing subjects the expected value comes from pick_palette_color(11)
    // itself.
    void subject_colours_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored_name");
        QTest::addColumn<QString>("bg");

        const QStringList none;
        QTest::newRow("first other subject") << none << "Physik" << "Physik" << "#214a72";
        QTest::newRow("counts all stored subjects, named ones too")
            << QStringList{"Deutsch", "Mathe"} << "Chemie" << "Chemie" << "#6a4b1f";
        QTest::newRow("round the ten entries")
            << QStringList{"a", "b", "c", "e", "f", "g", "h", "i", "j", "k", "l"} << "Musik"
            << "Musik" << pick_palette_color(11).bg;
        QTest::newRow("deutsch with blanks and case") << QStringList{"Physik"} << "  DEUTSCH "
                                                      << "DEUTSCH" << "#D32F2F";
        QTest::newRow("d") << none << "d" << "d" << "#D32F2F";
        QTest::newRow("mathematik") << QStringList{"x", "y"} << "Mathematik" << "Mathematik"
                                    << "#1976D2";
        QTest::newRow("m") << none << " m" << "m" << "#1976D2";
        QTest::newRow("no prefix match") << none << "Deutsch LK" << "Deutsch LK" << "#214a72";
    }

    // Only bg is pinned to a literal. Border and text are checked against colors_for_subject for
    // the stored name and the count of existing subjects, so they must come from that same
    // function. " m", for example, is stored as "m".
    void subject_colours() {
        QFETCH(QStringList, existing);
        QFETCH(QString, typed);
        QFETCH(QString, stored_name);
        QFETCH(QString, bg);
        Fixture f;
        for (const QString& name : existing)
            TimetableStore(*f.db).add_subject(name, "#000000", "#000000", "#000000");
        f.build();
        f.add_subject(typed);
        QCOMPARE(f.child<QLineEdit>("subject_name")->text(), QString());
        const auto s = TimetableStore(*f.db).get_subject(f.subject_id(stored_name));
        QVERIFY(s);
        const SubjectColors expected = colors_for_subject(stored_name, static_cast<int>(existing.size()));
        QCOMPARE(s->bg, bg);
        QCOMPARE(s->border, expected.border);
        QCOMPARE(s->text, expected.text);
        QVERIFY(Fixture::names(f.subjects()).contains(stored_name));
    }

    // A duplicate opens a warning that adds the store's own message after the prefix, which is why
    // the text must be longer than the prefix. The field is still cleared, unlike with a blank
    // name, and the store keeps one subject.
    void duplicate_subject_shows_error_and_clears_field() {
        Fixture f;
        TimetableStore(*f.db).add_subject("Physik", "#1", "#2", "#3");
        f.build();
        modal::ScriptedModals modals;
        f.add_subject(QStringLiteral("Physik"));
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.last().kind, modal::Kind::Warning);
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
        QVERIFY(modals.last().text.startsWith(QStringLiteral("Konnte Fach nicht anlegen: ")));
        QVERIFY(modals.last().text.size() > QStringLiteral("Konnte Fach nicht anlegen: ").size());
        QCOMPARE(f.child<QLineEdit>("subject_name")->text(), QString());
        QCOMPARE(TimetableStore(*f.db).list_subjects().size(), size_t(1));
    }

    // Physik sits only in a split of the cell, yet this still counts as in use. A Yes is queued:
    // had a question been asked it would have deleted the subject, so one Information box and a
    // surviving subject show the delete was refused outright.
    void subject_used_only_as_split_cannot_be_deleted() {
        Fixture f;
        const qint64 main = TimetableStore(*f.db).add_subject("Mathe", "#1", "#2", "#3");
        const qint64 second = TimetableStore(*f.db).add_subject("Physik", "#1", "#2", "#3");
        TimetableStore(*f.db).set_timetable_cell(1, 2, main);
        TimetableStore(*f.db).set_timetable_split(1, 2, second);
        f.build();
        modal::ScriptedModals modals;
        modals.answer(QMessageBox::Yes);  // must never be asked
        QVERIFY(Fixture::click(f.subjects(), "Physik", QStringLiteral("Fach löschen")));
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.last().kind, modal::Kind::Information);
        QCOMPARE(modals.last().title, QStringLiteral("Fach wird verwendet"));
        QCOMPARE(modals.last().text,
                 QStringLiteral("„Physik“ ist im Stundenplan eingetragen und kann daher nicht "
                                "gelöscht werden.\n\nBitte entferne das Fach zuerst aus dem "
                                "Stundenplan und versuche es dann erneut."));
        QVERIFY(TimetableStore(*f.db).get_subject(second));
    }

    // With the timetable table gone, the in-use check itself fails. Ok and Yes are queued, but
    // only one warning appears and the subject stays, so a failed check never goes on to the
    // deletion question.
    void failed_in_use_check_deletes_nothing() {
        Fixture f;
        TimetableStore(*f.db).add_subject("Kunst", "#1", "#2", "#3");
        f.build();
        raw_sql(*f.db).exec_script("DROP TABLE timetable");
        modal::ScriptedModals modals;
        modals.answer(QMessageBox::Ok).answer(QMessageBox::Yes);
        QVERIFY(Fixture::click(f.subjects(), "Kunst", QStringLiteral("Fach löschen")));
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.last().kind, modal::Kind::Warning);
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
        QVERIFY(modals.last().text.startsWith(QStringLiteral("Prüfung fehlgeschlagen: ")));
        QCOMPARE(TimetableStore(*f.db).list_subjects().size(), size_t(1));
    }

    // The first No keeps the subject and its row. The second click's Yes deletes it, leaving the
    // store and the list empty.
    void delete_subject_asks_first() {
        Fixture f;
        TimetableStore(*f.db).add_subject("Kunst", "#1", "#2", "#3");
        f.build();
        modal::ScriptedModals modals;
        modals.answer(QMessageBox::No).answer(QMessageBox::Yes);

        QVERIFY(Fixture::click(f.subjects(), "Kunst", QStringLiteral("Fach löschen")));
        QCOMPARE(modals.last().kind, modal::Kind::Question);
        QCOMPARE(modals.last().title, QStringLiteral("Fach löschen?"));
        QCOMPARE(modals.last().text,
                 QStringLiteral("Möchtest du „Kunst“ wirklich löschen?\n\nDieser Vorgang kann "
                                "nicht rückgängig gemacht werden."));
        QCOMPARE(modals.last().buttons, modal::Buttons(QMessageBox::Yes | QMessageBox::No));
        QCOMPARE(modals.last().default_button, QMessageBox::No);
        QCOMPARE(TimetableStore(*f.db).list_subjects().size(), size_t(1));
        QCOMPARE(Fixture::names(f.subjects()), QStringList{"Kunst"});

        QVERIFY(Fixture::click(f.subjects(), "Kunst", QStringLiteral("Fach löschen")));
        QCOMPARE(modals.calls.size(), size_t(2));
        QVERIFY(TimetableStore(*f.db).list_subjects().empty());
        QCOMPARE(f.subjects()->row_count(), 0);
    }

    // Day 2 is set to 8, and day 3 to 15, past the list's largest entry. build() writes nothing.
    // Each selector lists 0 to 12 (13 items), so 15 shows as 12 while the store keeps 15. Changing
    // day 4 rewrites all five days and keeps 3: 15. A later refresh() does not reset the selector
    // to the store's 5.
    void hour_selectors_start_from_store_and_write_one_day() {
        Fixture f;
        TimetableStore(*f.db).set_hours_for_day(2, 8);
        TimetableStore(*f.db).set_hours_for_day(3,
                                                15);  // beyond the list: shown as its largest count
        const QString before = f.stored_hours();
        f.build();
        QCOMPARE(f.stored_hours(), before);
        QComboBox* wed = f.child<QComboBox>("hours_2");
        QCOMPARE(wed->count(), 13);
        QCOMPARE(wed->itemText(0), QStringLiteral("0"));
        QCOMPARE(wed->itemText(12), QStringLiteral("12"));
        QCOMPARE(wed->currentText(), QStringLiteral("8"));
        QCOMPARE(f.child<QComboBox>("hours_3")->currentText(), QStringLiteral("12"));
        QCOMPARE(f.child<QComboBox>("hours_0")->currentText(), QStringLiteral("6"));

        // A change made from code writes just as a user's pick does.
        f.child<QComboBox>("hours_4")->setCurrentIndex(0);
        QCOMPARE(f.stored_hours(), QStringLiteral(R"({"0": 6, "1": 6, "2": 8, "3": 15, "4": 0})"));

        // refresh() leaves the selectors alone.
        TimetableStore(*f.db).set_hours_for_day(4, 5);
        f.page->refresh();
        QCOMPARE(f.child<QComboBox>("hours_4")->currentText(), QStringLiteral("0"));
    }

    // The wheel over a selector the teacher has not clicked scrolls the
    // page and stores nothing; a write that fails shows the stored count again.
    void wheel_and_failed_write_leave_the_stored_hours() {
        // A wheel over the unfocused Tuesday selector leaves it at 6 and writes nothing. Once
        // focused, one notch down moves it to 7 and writes all five days. The trigger then refuses
        // every UPDATE of settings; the row exists by now, so the next write fails, opens one
        // Critical box, and the selector returns to 7.
        Fixture f;
        f.build();
        // Shrinks the page below build()'s size before the wheel steps.
        f.page->resize(900, 500);
        f.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
        QComboBox* tue = f.child<QComboBox>("hours_1");
        auto wheel = [&] {
            // Local and global positions, no pixel delta and one notch (−120) of vertical angle
            // delta.
            QWheelEvent e(QPointF(10, 10), tue->mapToGlobal(QPointF(10, 10)), {}, {0, -120},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(tue, &e);
        };
        wheel();
        QCOMPARE(tue->currentText(), QStringLiteral("6"));
        QCOMPARE(f.stored_hours(), QStringLiteral("<none>"));
        tue->setFocus();
        // Waits in the event loop, because focus may arrive only after pending events are handled.
        QTRY_VERIFY(tue->hasFocus());
        wheel();
        QCOMPARE(tue->currentText(), QStringLiteral("7"));
        QCOMPARE(f.stored_hours(), QStringLiteral(R"({"0": 6, "1": 7, "2": 6, "3": 6, "4": 6})"));

        modal::ScriptedModals modals;
        raw_sql(*f.db).exec_script(
            "CREATE TRIGGER refuse BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, "
            "'gesperrt'); END;");
        tue->setCurrentIndex(3);
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QCOMPARE(tue->currentText(), QStringLiteral("7"));
        QCOMPARE(f.stored_hours(), QStringLiteral(R"({"0": 6, "1": 7, "2": 6, "3": 6, "4": 6})"));
    }

    // On a fresh store the first change writes every day, taking 6 for the days not set.
    void hour_selector_on_fresh_store_writes_only_on_change() {
        Fixture f;
        f.build();
        QCOMPARE(f.stored_hours(), QStringLiteral("<none>"));
        f.child<QComboBox>("hours_4")->setCurrentText(QStringLiteral("0"));
        QCOMPARE(f.stored_hours(), QStringLiteral(R"({"0": 6, "1": 6, "2": 6, "3": 6, "4": 0})"));
    }

    // A rejected dialog stores nothing, and the answer first records the title and the bg the
    // dialog opened with. The second click accepts the picked colours, which are stored. Physik is
    // the only subject, so its swatch is row 0, and the grabbed pixel shows that the repaint
    // happened without any refresh.
    void colour_edit_stores_only_accepted_colours() {
        Fixture f;
        const qint64 id =
            TimetableStore(*f.db).add_subject("Physik", "#214a72", "#3f86c9", "#ffffff");
        f.build();
        modal::ScriptedModals modals;
        QString seen;
        modals.answer_dialog([&](QDialog& d) {
            // The static_cast holds only because the page opens a SubjectColorDialog for this
            // button.
            seen = d.windowTitle() + " " + static_cast<SubjectColorDialog&>(d).colors().bg;
            return int(QDialog::Rejected);
        });
        QCOMPARE(Fixture::row_button(f.subjects(), "Physik", QStringLiteral("Farben bearbeiten")).size(),
                 QSize(28, 28));
        QVERIFY(Fixture::click(f.subjects(), "Physik", QStringLiteral("Farben bearbeiten")));
        QCOMPARE(seen, QStringLiteral("Farben – Physik #214a72"));
        QCOMPARE(TimetableStore(*f.db).get_subject(id)->bg, QStringLiteral("#214a72"));

        modals.answer_dialog(pick_colors({"#aa0000", "#bb0000", "#cc0000"}));
        QVERIFY(Fixture::click(f.subjects(), "Physik", QStringLiteral("Farben bearbeiten")));
        const auto s = TimetableStore(*f.db).get_subject(id);
        QCOMPARE(s->bg, QStringLiteral("#aa0000"));
        QCOMPARE(s->border, QStringLiteral("#bb0000"));
        QCOMPARE(s->text, QStringLiteral("#cc0000"));
        // The swatch shows the new colours at once; its tooltip names them.
        const QRect swatch = f.subjects()->swatch_rect(0);
        QVERIFY(f.subjects()->tooltip_at(swatch.center()).contains(QStringLiteral("#aa0000")));
        const QImage shown = f.subjects()->grab().toImage();
        QCOMPARE(shown.pixelColor(swatch.center()).rgb(), QColor(0xaa, 0, 0).rgb());
    }

    // The road of a new teacher, checked against what the store then holds.
    void first_setup_end_to_end() {
        // Physik was added while only Deutsch existed, so it takes the palette entry for one,
        // #1f5c55. Chemie's palette colour is replaced by the picked ones. Deutsch keeps its fixed
        // colours. After Physik is placed in the timetable, its delete is refused with the "in
        // use" box. That makes two calls in all: the colour dialog and that box.
        Fixture f;
        f.build();
        modal::ScriptedModals modals;
        f.add_class(QStringLiteral(" 5b "));
        f.add_class(QStringLiteral("5B"));
        for (const char* name : {"Deutsch", "Physik", "Chemie"}) f.add_subject(QString::fromUtf8(name));
        f.child<QComboBox>("hours_4")->setCurrentText(QStringLiteral("0"));
        modals.answer_dialog(pick_colors({"#123456", "#abcdef", "#ffffff"}));
        QVERIFY(Fixture::click(f.subjects(), "Chemie", QStringLiteral("Farben bearbeiten")));
        TimetableStore(*f.db).set_timetable_cell(0, 1, f.subject_id("Physik"));
        QVERIFY(Fixture::click(f.subjects(), "Physik", QStringLiteral("Fach löschen")));

        QStringList classes;
        for (const auto& c : TimetableStore(*f.db).list_classes()) classes << c.name;
        QVERIFY(classes.contains(QStringLiteral("5b")));
        // Only one of the two folded spellings may exist in the store.
        QCOMPARE(classes.count(QStringLiteral("5b")) + classes.count(QStringLiteral("5B")), 1);

        QStringList subjects;
        for (const auto& s : TimetableStore(*f.db).list_subjects())
            subjects << s.name + " " + s.bg + " " + s.border + " " + s.text;
        // Listed alphabetically, not in the order they were added.
        QCOMPARE(subjects, (QStringList{"Chemie #123456 #abcdef #ffffff",
                                        "Deutsch #D32F2F #B71C1C #FFFFFF",
                                        "Physik #1f5c55 #41b9aa #ffffff"}));
        QCOMPARE(f.stored_hours(), QStringLiteral(R"({"0": 6, "1": 6, "2": 6, "3": 6, "4": 0})"));
        QCOMPARE(modals.calls.size(), size_t(2));  // the colour dialog and one box
        QCOMPARE(modals.last().title, QStringLiteral("Fach wird verwendet"));
        QVERIFY(modals.last().text.startsWith(QStringLiteral("„Physik“")));
    }

    // Markup in a name is shown as typed, never interpreted.
    void names_are_plain_text() {
        // shown_name returns the text as typed, tags included.
        Fixture f;
        TimetableStore(*f.db).add_subject("<b>Bio</b>", "#1", "#2", "#3");
        f.build();
        QCOMPARE(f.subjects()->shown_name(0), QStringLiteral("<b>Bio</b>"));
    }

    // With the classes table dropped, the delete fails inside the page. It is reported in one
    // Critical "Fehler" box, and the click still returns normally.
    void store_failure_on_delete_is_shown_not_thrown() {
        Fixture f;
        TimetableStore(*f.db).add_class(QStringLiteral("9a"));
        f.build();
        modal::ScriptedModals modals;
        raw_sql(*f.db).exec_script("DROP TABLE classes");
        QVERIFY(Fixture::click(f.classes(), QStringLiteral("9a"), QStringLiteral("Klasse löschen")));
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        QCOMPARE(modals.last().title, QStringLiteral("Fehler"));
    }
};

// The moc output is included after this because TestSetupPage is declared with Q_OBJECT in this
// .cpp file.
KALVORA_TEST_MAIN(TestSetupPage)
#include "test_setup_page.moc"
