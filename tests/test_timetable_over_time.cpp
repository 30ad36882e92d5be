// The timetable page with timetables over time: new timetables from a week,
// the list of timetables, changes for one week, A/B weeks and the question
// before changing a timetable of the past, all through the real page.

#include "core/calendar.h"
#include "core/store_timetable.h"
#include "core/week_timetable.h"
#include "core/store_plans.h"
#include "scripted_modals.h"
#include "test_support.h"
#include "ui/dialogs/timetable_dialogs.h"
#include "ui/dialogs/timetables_dialog.h"
#include "ui/dialogs/week_change_dialog.h"
#include "ui/pages/timetable_page.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/week_field.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Fixed weeks of 2026. Unless a test adds a timetable that starts in one of them, they fall under
// the first timetable.
constexpr IsoWeek KW10{2026, 10};
constexpr IsoWeek KW11{2026, 11};
constexpr IsoWeek KW12{2026, 12};
constexpr IsoWeek KW14{2026, 14};
constexpr IsoWeek KW20{2026, 20};

// Members are built in declaration order: dir, then db inside it, then the subject and class ids,
// which need db. Destruction runs in reverse, so the page goes before the database and the
// database before its folder.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Database> db = std::make_unique<Database>(dir.filePath("tt.sqlite3"));
    std::unique_ptr<TimetablePage> page;
    qint64 deutsch = TimetableStore(*db).add_subject("Deutsch", "#D32F2F", "#B71C1C", "#FFFFFF");
    qint64 mathe = TimetableStore(*db).add_subject("Mathe", "#1976D2", "#0D47A1", "#FFFFFF");
    qint64 c6b = TimetableStore(*db).add_class("6b");
    modal::ScriptedModals modals;

    // Mathe 6b goes into Monday's 1st hour of the first timetable. Later checks read it as text(0,
    // 1).
    Fixture() { TimetableStore(*db).set_timetable_cell(0, 1, mathe, c6b); }

    // Each call replaces the page, loads it, and opens it on the given week.
    TimetablePage& build(const IsoWeek& week = KW10) {
        page = std::make_unique<TimetablePage>(*db);
        page->refresh();
        page->set_active_week(week);
        return *page;
    }
    QString text(int weekday, int hour) {
        return page->cell_button(weekday, hour)->text();
    }
    // The chosen subject is what a later on_cell_clicked writes into the cell. A failed QVERIFY
    // here only returns from this helper.
    void choose_subject(const QString& name) {
        const auto items = page->subject_list()->findItems(name, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        page->subject_list()->setCurrentItem(items.first());
    }
    // The next dialog, of type D, is handed to `script`; its result stays.
    template <class D>
    void next_dialog(std::function<void(D&)> script) {
        // The handler answers the next modal dialog by running the script on it.
        modals.answer_dialog([script](QDialog& d) {
            auto* dialog = dynamic_cast<D*>(&d);
            // A dialog of another type is rejected without running the script.
            if (!dialog) return int(QDialog::Rejected);
            script(*dialog);
            // The script decides the outcome. For example, an OK that the dialog accepted ends it
            // as Accepted.
            return dialog->result();
        });
    }
    void menu(int weekday, int hour, const QString& entry) {
        // The entry is queued before the menu opens, so the menu returns it and the page acts on
        // it.
        modals.answer_menu(entry);
        page->show_cell_menu(weekday, hour, page->cell_button(weekday, hour));
    }
    int count_timetables() { return int(TimetableStore(*db).list_timetables().size()); }
};

void click_ok(QDialogButtonBox* box) { box->button(QDialogButtonBox::Ok)->click(); }

// The tooltip of a shown cell as the teacher reads it.
QString tooltip_of(QWidget* w) {
    // A tooltip event is sent to the widget's centre, as a pointer resting there would produce.
    QHelpEvent e(QEvent::ToolTip, w->rect().center(), w->mapToGlobal(w->rect().center()));
    QApplication::sendEvent(w, &e);
    // A widget with no tooltip yields an empty string.
    if (!QToolTip::isVisible()) return QString();
    QTextDocument doc;
    // The tooltip is turned from HTML into plain text. A tag typed into a name surviving as plain
    // text shows it was escaped.
    doc.setHtml(QToolTip::text());
    return doc.toPlainText();
}

}  // namespace

class TestTimetableOverTime : public QObject {
    Q_OBJECT

private slots:
    // A new timetable from KW 12 on: the page goes there and edits it; the
    // weeks before keep the first one.
    void new_timetable_from_a_week() {
        Fixture f;
        TimetablePage& page = f.build();
        QCOMPARE(page.title_label()->text(), QStringLiteral("Stundenplan"));
        // The span label is hidden while only one timetable exists.
        QVERIFY(page.span_label()->isHidden());  // one timetable: the page as it always was
        std::vector<IsoWeek> wanted;
        // The page only asks for a week. The test records each request and switches to that week.
        connect(&page, &Page::week_wanted, &page, [&](const IsoWeek& w) {
            wanted.push_back(w);
            f.page->set_active_week(w);
        });

        bool started_on_active_week = false;
        f.next_dialog<NewTimetableDialog>([&](NewTimetableDialog& d) {
            // The new-timetable dialog opens on the page's active week.
            started_on_active_week = d.week_field()->week() == KW10;
            d.week_field()->set_week(KW12);
            d.name_edit()->setText(QStringLiteral("2. Halbjahr"));
            // The timetable starts empty instead of as a copy.
            d.empty_button()->setChecked(true);
            click_ok(d.button_box());
        });
        page.new_timetable();
        QVERIFY(started_on_active_week);
        QCOMPARE(wanted, (std::vector<IsoWeek>{KW12}));
        QCOMPARE(page.active_week(), KW12);
        QCOMPARE(page.title_label()->text(), QStringLiteral("Stundenplan ab KW 12 · 2026 – 2. Halbjahr"));
        QCOMPARE(f.text(0, 1), QString());  // started empty

        f.choose_subject(QStringLiteral("Deutsch"));
        page.on_cell_clicked(0, 2);
        QCOMPARE(f.text(0, 2), QStringLiteral("Deutsch"));

        // KW 11 lies before KW 12, so it shows the first timetable, which now ends in KW 11.
        page.set_active_week(KW11);
        QCOMPARE(page.title_label()->text(), QStringLiteral("Stundenplan"));
        QCOMPARE(page.span_label()->text(), QStringLiteral("bis KW 11 · 2026"));
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 6b"));
        QCOMPARE(f.text(0, 2), QString());

        // A copy of the timetable in force in its first week.
        f.next_dialog<NewTimetableDialog>([&](NewTimetableDialog& d) {
            d.week_field()->set_week(KW20);
            click_ok(d.button_box());
        });
        page.new_timetable();
        QCOMPARE(page.active_week(), KW20);
        QCOMPARE(page.title_label()->text(), QStringLiteral("Stundenplan ab KW 20 · 2026"));
        QCOMPARE(f.text(0, 2), QStringLiteral("Deutsch"));
        // The three timetables are the first, the one from KW 12 and the one from KW 20.
        QCOMPARE(f.count_timetables(), 3);
    }

    void refused_new_timetable_keeps_the_dialog_open_data() {
        QTest::addColumn<IsoWeek>("first");
        QTest::addColumn<QString>("message_part");
        // KW 12 already starts the timetable the test adds first.
        QTest::newRow("week taken") << KW12 << "In KW 12 – 2026 beginnt schon der Stundenplan";
        // The message says 2027 has no KW 53.
        QTest::newRow("week the year lacks") << IsoWeek{2027, 53} << "Das Jahr 2027 hat keine KW 53.";
    }
    void refused_new_timetable_keeps_the_dialog_open() {
        QFETCH(IsoWeek, first);
        QFETCH(QString, message_part);
        Fixture f;
        TimetableStore(*f.db).add_timetable(KW12, QString(), true);
        TimetablePage& page = f.build();
        bool kept = false;
        f.next_dialog<NewTimetableDialog>([&](NewTimetableDialog& d) {
            d.week_field()->set_week(first);
            d.name_edit()->setText(QStringLiteral("Projektwoche"));
            click_ok(d.button_box());
            // Either outcome counts as kept, still visible or not accepted, as long as the name
            // and the week the user entered survive.
            kept = d.isVisible() || d.result() != QDialog::Accepted;
            kept = kept && d.name_edit()->text() == QStringLiteral("Projektwoche") &&
                   d.week_field()->week() == first;
        });
        page.new_timetable();
        QVERIFY(kept);
        // A refusal shows as exactly one critical message.
        QCOMPARE(f.modals.count(modal::Kind::Critical), 1);
        QVERIFY2(f.modals.last().text.contains(message_part), qPrintable(f.modals.last().text));
        // Only the first timetable and the one from KW 12 exist, so nothing was added.
        QCOMPARE(f.count_timetables(), 2);
        QCOMPARE(page.active_week(), KW10);
    }

    // The list renames, moves and deletes; the store's refusals show and
    // nothing is written; deleting asks first, saying which weeks fall back.
    // A plan in KW 12 whose Mathe lesson the new timetable lays on Tuesday
    // follows it when she asks from the list; the question comes first.
    void list_carries_plans_into_a_timetable() {
        Fixture f;
        TimetableStore t(*f.db);
        const qint64 later = t.add_timetable(KW12, QString(), true);
        // The plan lies on Monday's 1st hour of KW 12, where the first timetable has Mathe 6b.
        PlanStore(*f.db).write_plan({KW12.year, KW12.week, 0, 1}, {.title = "Brüche"});
        t.set_grid_cell({later, 0}, 0, 1, {});
        // The later timetable drops that hour and puts Mathe 6b on Tuesday's 2nd hour instead.
        t.set_grid_cell({later, 0}, 1, 2, {f.mathe, f.c6b, std::nullopt});
        TimetablePage& page = f.build(KW12);
        f.next_dialog<TimetablesDialog>([&](TimetablesDialog& d) {
            d.select_timetable(0);
            // The first timetable (id 0) has nothing before it to carry from, so the button is
            // disabled.
            QVERIFY(!d.carry_button()->isEnabled());  // nothing comes before the first one
            d.select_timetable(later);
            // Two answers are queued: Yes to the carry question, then No to the question that
            // follows.
            f.modals.answer(QMessageBox::Yes).answer(QMessageBox::No);  // carry, keep
            d.carry_button()->click();
            d.reject();
        });
        page.open_timetables();
        QStringList asked;
        // Only each message's first line is compared.
        for (const auto& call : f.modals.calls) asked << call.text.section('\n', 0, 0);
        // The second-to-last question is the carry question, and it starts with the number of
        // plans affected.
        QVERIFY2(asked.size() >= 2 && asked.at(asked.size() - 2).startsWith(
                     "1 Planung liegt ab KW 12 · 2026"), qPrintable(asked.join(" | ")));
        // The plan left Monday's hour and now sits on Tuesday's.
        QVERIFY(!PlanStore(*f.db).get_plan({KW12.year, KW12.week, 0, 1}));
        QCOMPARE(PlanStore(*f.db).get_plan({KW12.year, KW12.week, 1, 2})->texts.title, QStringLiteral("Brüche"));
    }

    void list_renames_moves_and_deletes() {
        Fixture f;
        const qint64 t1 = TimetableStore(*f.db).add_timetable(KW12, QStringLiteral("Halbjahr"), false);
        const qint64 t2 = TimetableStore(*f.db).add_timetable(KW20, QString(), false);
        // KW 14 lies inside t1, which starts in KW 12.
        TimetablePage& page = f.build(KW14);
        QCOMPARE(page.title_label()->text(), QStringLiteral("Stundenplan ab KW 12 · 2026 – Halbjahr"));

        // The opener's lambda captures script by reference, so a later assignment to script
        // changes what the next open() runs.
        std::function<void(TimetablesDialog&)> script;
        const auto open = [&] {
            f.next_dialog<TimetablesDialog>([&](TimetablesDialog& d) { script(d); });
            page.open_timetables();
        };

        script = [&](TimetablesDialog& d) {
            QCOMPARE(d.list()->count(), 3);
            // Rows go in order of first week, and the page's timetable is preselected.
            QCOMPARE(d.list()->currentRow(), 1);  // the timetable of the page's week
            QCOMPARE(d.list()->item(1)->text(),
                     QStringLiteral("Stundenplan ab KW 12 · 2026 – Halbjahr\nbis KW 19 · 2026 (8 Wochen)"));
            d.select_timetable(0);
            // The first timetable can be neither moved nor deleted.
            QVERIFY(!d.move_button()->isEnabled());
            QVERIFY(!d.delete_button()->isEnabled());
            d.select_timetable(t1);
            f.next_dialog<TimetableNameDialog>([](TimetableNameDialog& n) {
                n.name_edit()->setText(QStringLiteral("2. Halbjahr"));
                click_ok(n.button_box());
            });
            d.rename_chosen();
            // Past the next one: refused, the dialog stays with its week.
            bool kept = false;
            f.next_dialog<TimetableWeekDialog>([&](TimetableWeekDialog& m) {
                // KW 21 lies past t2's start in KW 20, so the move is refused.
                m.week_field()->set_week({2026, 21});
                click_ok(m.button_box());
                kept = m.result() != QDialog::Accepted && m.week() == IsoWeek{2026, 21};
                // The same dialog is then given KW 14, which the store accepts.
                m.week_field()->set_week(KW14);
                click_ok(m.button_box());
            });
            d.move_chosen();
            QVERIFY(kept);
            QCOMPARE(f.modals.count(modal::Kind::Critical), 1);
            QVERIFY(f.modals.last().text.contains(QStringLiteral("muss vor KW 20 – 2026 beginnen")));
        };
        open();
        std::vector<TimetableInfo> all = TimetableStore(*f.db).list_timetables();
        QCOMPARE(all[1].name, QStringLiteral("2. Halbjahr"));
        QCOMPARE(all[1].first_week, std::optional(KW14));
        // KW 14 is the new first week of the page's timetable.
        QCOMPARE(page.title_label()->text(), QStringLiteral("Stundenplan ab KW 14 · 2026 – 2. Halbjahr"));

        // The first delete is answered No and deletes nothing. Then t2 goes, and then t1.
        script = [&](TimetablesDialog& d) {
            d.select_timetable(t1);
            f.modals.answer(QMessageBox::No);
            d.delete_chosen();
            d.select_timetable(t2);
            f.modals.answer(QMessageBox::Yes);
            d.delete_chosen();
            d.select_timetable(t1);
            f.modals.answer(QMessageBox::Yes);
            d.delete_chosen();
        };
        const size_t before = f.modals.calls.size();
        open();
        std::vector<modal::Call> questions;
        for (size_t i = before; i < f.modals.calls.size(); ++i) {
            if (f.modals.calls[i].kind == modal::Kind::Question) questions.push_back(f.modals.calls[i]);
        }
        // Each delete asks, including the one answered No, and No is always the default button.
        QCOMPARE(questions.size(), size_t(3));
        for (const modal::Call& q : questions) QCOMPARE(q.default_button, QMessageBox::No);
        // After the move, t1 covers KW 14 to KW 19, which is 6 weeks.
        QVERIFY2(questions[0].text.contains(QStringLiteral(
                     "Seine 6 Wochen, KW 14 · 2026 bis KW 19 · 2026, bekommen wieder den "
                     "Stundenplan davor, „Stundenplan“.")),
                 qPrintable(questions[0].text));
        // With t2 deleted, the weeks from KW 20 fall back to t1.
        QVERIFY2(questions[1].text.contains(QStringLiteral(
                     "Ab KW 20 · 2026 gilt dann für alle Wochen wieder der Stundenplan davor, "
                     "„Stundenplan ab KW 14 · 2026 – 2. Halbjahr“.")),
                 qPrintable(questions[1].text));
        // Only the first timetable remains, and the page returns to its single-timetable look.
        QCOMPARE(f.count_timetables(), 1);
        QCOMPARE(page.title_label()->text(), QStringLiteral("Stundenplan"));
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 6b"));
        QVERIFY(page.span_label()->isHidden());
    }

    // One week's lesson differs; the timetable and the other weeks don't.
    void one_week_change_and_its_undo() {
        Fixture f;
        TimetablePage& page = f.build();
        f.next_dialog<WeekChangeDialog>([&](WeekChangeDialog& d) {
            // Subjects are found in the combo by their id, stored as item data.
            d.subject_combo()->setCurrentIndex(d.subject_combo()->findData(f.deutsch));
            d.button_box()->button(QDialogButtonBox::Save)->click();
        });
        f.menu(0, 1, QStringLiteral("Nur in dieser Woche ändern…"));
        QCOMPARE(f.text(0, 1), QStringLiteral("Deutsch 6b"));
        QCOMPARE(page.cell_note(0, 1), QStringLiteral("Nur KW 10: statt Mathe 6b"));
        // The change is stored for KW 10 only.
        page.set_active_week(KW11);
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 6b"));
        QCOMPARE(page.cell_note(0, 1), QString());
        page.set_active_week(KW10);

        bool opened_on_change = false;
        f.next_dialog<WeekChangeDialog>([&](WeekChangeDialog& d) {
            // Reopening the dialog starts on the existing change, not on the timetable's lesson.
            opened_on_change = d.subject_combo()->currentData() == QVariant(f.deutsch);
            d.cancelled_check()->setChecked(true);
            d.button_box()->button(QDialogButtonBox::Save)->click();
        });
        f.menu(0, 1, QStringLiteral("Nur in dieser Woche ändern…"));
        QVERIFY(opened_on_change);
        QCOMPARE(f.text(0, 1), QStringLiteral("fällt aus"));
        QCOMPARE(page.cell_note(0, 1), QStringLiteral("Nur KW 10: fällt aus (statt Mathe 6b)"));

        // What she reads when she points at the cell, her names as typed.
        TimetableStore(*f.db).set_timetable_cell(
            0, 2, TimetableStore(*f.db).add_subject("<i>Kunst</i>", "#214a72", "#3f86c9", "#ffffff"));
        // This second change serves the tooltip check only.
        TimetableStore(*f.db).set_week_change(KW10, 0, 2, CellRecord{f.mathe, f.c6b, std::nullopt});
        page.set_active_week(KW10);
        // The page must be shown and exposed before a tooltip can appear.
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(tooltip_of(page.cell_button(0, 1)), QStringLiteral("Nur KW 10: fällt aus (statt Mathe 6b)"));
        QCOMPARE(tooltip_of(page.cell_button(0, 2)), QStringLiteral("Nur KW 10: statt <i>Kunst</i>"));
        page.hide();
        // The second change is removed, so the empty-changes check below concerns only the cell
        // undone here.
        TimetableStore(*f.db).remove_week_change(KW10, 0, 2);

        f.menu(0, 1, QStringLiteral("Änderung dieser Woche zurücknehmen"));
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 6b"));
        QCOMPARE(page.cell_note(0, 1), QString());
        QVERIFY(TimetableStore(*f.db).week_changes(KW10).empty());
        // The timetable's own cell stayed Mathe through every week change.
        QCOMPARE(TimetableStore(*f.db).get_timetable_cell(0, 1), std::optional(f.mathe));

        // Choosing the timetable's own lesson is no change at all.
        f.next_dialog<WeekChangeDialog>([&](WeekChangeDialog& d) {
            // After the undo the dialog opens on the timetable's lesson. Saving it unchanged
            // records no change.
            d.button_box()->button(QDialogButtonBox::Save)->click();
        });
        f.menu(0, 1, QStringLiteral("Nur in dieser Woche ändern…"));
        QVERIFY(TimetableStore(*f.db).week_changes(KW10).empty());
        QCOMPARE(page.cell_note(0, 1), QString());
    }

    // The store refuses a school-free day: its message shows, the dialog stays.
    void week_change_on_a_school_free_day_is_refused() {
        Fixture f;
        f.build();
        bool kept = false;
        f.next_dialog<WeekChangeDialog>([&](WeekChangeDialog& d) {
            // 2026-03-02 is the Monday of KW 10. It is marked while the dialog is open, so the
            // refusal comes from the store at save.
            TimetableStore(*f.db).set_school_free(QStringLiteral("2026-03-02"), true, QString());
            d.cancelled_check()->setChecked(true);
            d.button_box()->button(QDialogButtonBox::Save)->click();
            kept = d.result() != QDialog::Accepted && d.cancelled_check()->isChecked();
        });
        f.menu(0, 1, QStringLiteral("Nur in dieser Woche ändern…"));
        QVERIFY(kept);
        QVERIFY2(f.modals.last().text.contains(QStringLiteral("Am 02.03.2026 ist schulfrei")),
                 qPrintable(f.modals.last().text));
        QVERIFY(TimetableStore(*f.db).week_changes(KW10).empty());
    }

    // A/B weeks turned on in the list: the switch chooses the grid the edits
    // go to, the header says the week's letter, and one week can be flipped.
    void ab_weeks_switch_and_flip() {
        Fixture f;
        TimetablePage& page = f.build();
        QVERIFY(page.ab_switch(0)->isHidden() || !page.ab_switch(0)->isVisibleTo(&page));
        f.next_dialog<TimetablesDialog>([&](TimetablesDialog& d) {
            // The answer for the A/B dialog is queued from inside the list's script, so it is
            // ready when set_ab_of_chosen opens that dialog.
            f.next_dialog<AbWeeksDialog>([&](AbWeeksDialog& a) {
                // The anchor week starts on the page's week.
                QCOMPARE(a.anchor_field()->week(), KW10);  // the page's week
                a.on_check()->setChecked(true);
                click_ok(a.button_box());
            });
            d.set_ab_of_chosen();
        });
        page.open_timetables();
        QVERIFY(page.ab_switch(0)->isVisibleTo(&page));
        QCOMPARE(page.ab_label()->text(), QStringLiteral("KW 10 ist eine A-Woche"));
        QCOMPARE(page.ab_switch(0)->property("active").toString(), QStringLiteral("true"));
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 6b"));

        // The B week's grid, edited from an A week.
        page.ab_switch(1)->click();
        // Switch 1 selects grid 1 of timetable 0, the B-week grid, even though KW 10 is an A week.
        QCOMPARE(page.edit_grid(), (TimetableGrid{0, 1}));
        f.choose_subject(QStringLiteral("Deutsch"));
        page.on_cell_clicked(0, 1);
        QCOMPARE(f.text(0, 1), QStringLiteral("Deutsch"));
        // The A grid, which get_timetable_cell reads, still holds Mathe.
        QCOMPARE(TimetableStore(*f.db).get_timetable_cell(0, 1), std::optional(f.mathe));
        QCOMPARE(TimetableStore(*f.db).grid_cell({0, 1}, 0, 1).subject_id, std::optional(f.deutsch));

        page.set_active_week(KW11);
        // The weeks alternate from the anchor, so KW 11 is a B week.
        QCOMPARE(page.ab_label()->text(), QStringLiteral("KW 11 ist eine B-Woche"));
        QCOMPARE(page.edit_grid(), (TimetableGrid{0, 1}));
        QCOMPARE(f.text(0, 1), QStringLiteral("Deutsch"));
        QCOMPARE(page.flip_button()->text(), QStringLiteral("Diese Woche als A-Woche"));
        page.flip_button()->click();
        QCOMPARE(page.ab_label()->text(), QStringLiteral("KW 11 ist eine A-Woche (umgestellt)"));
        QCOMPARE(f.text(0, 1), QStringLiteral("Mathe 6b"));
        QCOMPARE(TimetableCalendar(*f.db).ab_of(KW11), AbWeek::A);
        // KW 12 stays an A week, as it was before the flip. Only KW 11 changed.
        QCOMPARE(TimetableCalendar(*f.db).ab_of(KW12), AbWeek::A);  // the rhythm goes on
        page.flip_button()->click();
        QCOMPARE(TimetableCalendar(*f.db).ab_of(KW11), AbWeek::B);
    }

    // Changing a timetable whose weeks all lie in the past asks once per
    // visit; the current one never.
    void past_timetable_asks_once_per_visit() {
        Fixture f;
        const IsoWeek now = current_iso_week();
        // The page's week, now − 10, falls in the timetable starting now − 20. That timetable ends
        // at now − 6, so all its weeks are past.
        TimetableStore(*f.db).add_timetable(shift_iso_week(now, -20), QString(), true);
        TimetableStore(*f.db).add_timetable(shift_iso_week(now, -5), QString(), true);
        TimetablePage& page = f.build(shift_iso_week(now, -10));
        f.choose_subject(QStringLiteral("Deutsch"));

        // Answering No leaves the cell empty.
        f.modals.answer(QMessageBox::No);
        page.on_cell_clicked(1, 1);
        QCOMPARE(f.modals.count(modal::Kind::Question), 1);
        QVERIFY(f.modals.last().text.contains(QStringLiteral("gilt nur für vergangene Wochen")));
        QCOMPARE(f.modals.last().default_button, QMessageBox::No);
        QCOMPARE(f.text(1, 1), QString());

        f.modals.answer(QMessageBox::Yes);
        page.on_cell_clicked(1, 1);
        page.on_cell_clicked(1, 2);
        f.menu(1, 2, QStringLiteral("Fach aus dieser Stunde löschen"));
        // After one Yes, neither the further clicks nor the menu's delete asked again during this
        // visit.
        QCOMPARE(f.modals.count(modal::Kind::Question), 2);
        QCOMPARE(f.text(1, 1), QStringLiteral("Deutsch"));
        QCOMPARE(f.text(1, 2), QString());

        // Refreshing starts a new visit, so the question comes back.
        page.refresh();  // the next visit
        f.choose_subject(QStringLiteral("Deutsch"));
        // No answer is queued, so the question counts as No.
        page.on_cell_clicked(1, 3);  // unanswered: No
        QCOMPARE(f.modals.count(modal::Kind::Question), 3);
        QCOMPARE(f.text(1, 3), QString());

        // The current week's timetable never asks.
        page.set_active_week(now);
        f.choose_subject(QStringLiteral("Deutsch"));
        page.on_cell_clicked(1, 3);
        QCOMPARE(f.modals.count(modal::Kind::Question), 3);
        QCOMPARE(f.text(1, 3), QStringLiteral("Deutsch"));
    }
};

KALVORA_TEST_MAIN(TestTimetableOverTime)
#include "test_timetable_over_time.moc"
