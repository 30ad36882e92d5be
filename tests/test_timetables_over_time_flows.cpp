// The weeks of a later timetable as the teacher meets them: an earlier week
// stays as it was taught on the day page, on paper, in the export and in
// search; a change for one week shows on the day page and in the dashboard's
// count; plans are carried into a new timetable's lessons and back.
#include "core/plan_files.h"
#include "core/store_plans.h"
#include "core/store_search.h"
#include "core/week_export.h"
#include "core/week_print.h"
#include "core/week_status.h"
#include "scripted_modals.h"
#include "store_fixture.h"
#include "test_support.h"
#include "ui/dialogs/day_view_dialog.h"
#include "ui/pages/day_page.h"
#include "ui/widgets/carry_plans.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The subject line and the plan title of a day's hour card.
QString card_line(DayPage& page, int hour, const char* name) {
    for (QFrame* f : page.findChildren<QFrame*>(QStringLiteral("DayHourCard"))) {
        if (f->property("hour").toInt() != hour) continue;
        auto* l = f->findChild<QLabel*>(QString::fromLatin1(name));
        return l && !l->isHidden() ? l->text() : QStringLiteral("<none>");
    }
    return QStringLiteral("<no card>");
}

// Returns the tooltip of the subject label on the first card at that hour, or an empty string when
// no card has that hour. The label is used without a check, so every hour card must carry a
// DayHourSubject label.
QString subject_tip(DayPage& page, int hour) {
    for (QFrame* f : page.findChildren<QFrame*>(QStringLiteral("DayHourCard"))) {
        if (f->property("hour").toInt() == hour)
            return f->findChild<QLabel*>(QStringLiteral("DayHourSubject"))->toolTip();
    }
    return {};
}

QString print_line(Database& db, const IsoWeek& week, int weekday, int hour) {
    for (const PrintLesson& l : read_print_week(db, week, std::nullopt).lessons) {
        if (l.weekday == weekday && l.hour == hour) return l.subject_line + " | " + l.title;
    }
    return QStringLiteral("<none>");
}

}  // namespace

// Each slot starts from a reset store (see init), so the plans and timetables written by one slot
// are not seen by the next.
class TestTimetablesOverTimeFlows : public QObject {
    Q_OBJECT
    LessonStore s;
    // Holds the attachment files that plan() writes. They live as long as the test object, so the
    // paths saved into plans still exist when exports later in the same slot copy them.
    QTemporaryDir files;

    Database& db() { return *s.db; }
    // Saves a plan with this title at the given week, weekday and hour of 2027. When a file name
    // is given, a one-byte file is first written under the temporary dir and passed as an added
    // path, so the plan has an attachment to export. If the open fails, QVERIFY records the
    // failure and returns from this helper before saving.
    void plan(int week, int weekday, int hour, const QString& title, const QString& file = {}) {
        PlanFileChanges changes;
        if (!file.isEmpty()) {
            const QString path = QDir(files.path()).filePath(file);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            changes.add_paths << path;
        }
        save_plan_with_files(db(), {2027, week, weekday, hour}, {.title = title}, std::nullopt, changes);
    }
    // Reads back the title at that slot of 2027, or "-" when no plan is stored there, so a plan
    // that was moved away reads as "-".
    QString at(int week, int weekday, int hour) {
        const auto p = PlanStore(db()).get_plan({2027, week, weekday, hour});
        return p ? p->texts.title : QStringLiteral("-");
    }
    // From KW 6 Monday's 2nd hour is Deutsch 6b instead of Mathe 5a.
    qint64 german_from_6() {
        // The new timetable starts at KW 6 of 2027; its cell at weekday 0, hour 2 is set to
        // Deutsch 6b with no third value.
        TimetableStore t(db());
        const qint64 id = t.add_timetable({2027, 6}, QStringLiteral("2. Halbjahr"), true);
        t.set_grid_cell({id, 0}, 0, 2, {s.deutsch, s.c6b, std::nullopt});
        return id;
    }

private slots:
    // After the reset, Mathe 5a goes into the base grid {0, 0} at weekday 2 (Wednesday), hour 3.
    // The class counts and the carrying test rely on this lesson.
    void init() {
        s.reset();
        TimetableStore(db()).set_grid_cell({0, 0}, 2, 3, {s.mathe, s.c5a, std::nullopt});
    }

    // KW 5 keeps the earlier grid's Mathe 5a on Monday's 2nd hour, while KW 6 has Deutsch 6b. Each
    // block checks this split through a different output.
    void an_earlier_week_stays_as_it_was_taught() {
        const qint64 id = german_from_6();
        plan(5, 0, 2, "Brüche", "bruch.pdf");
        plan(6, 0, 2, "Gedichte", "gedicht.pdf");

        modal::ScriptedModals modals;
        // The clock is fixed to Monday 1 Feb 2027, which falls in ISO week 5, so the first refresh
        // shows the earlier week.
        DayPage page(db(), [] { return QDate(2027, 2, 1); });
        page.refresh();
        QCOMPARE(card_line(page, 2, "DayHourSubject"), QString("Mathe 5a"));
        QCOMPARE(card_line(page, 2, "DayHourTitle"), QString("Brüche"));
        page.set_active_week({2027, 6});
        QCOMPARE(card_line(page, 2, "DayHourSubject"), QString("Deutsch 6b"));
        QCOMPARE(card_line(page, 2, "DayHourTitle"), QString("Gedichte"));

        QCOMPARE(print_line(db(), {2027, 5}, 0, 2), QString("Mathe 5a | Brüche"));
        QCOMPARE(print_line(db(), {2027, 6}, 0, 2), QString("Deutsch 6b | Gedichte"));
        // Printed for one class: the week's lesson decides whose it is.
        QCOMPARE(read_print_week(db(), {2027, 5}, s.c5a).lessons.size(), size_t(2));
        // A week of A/B weeks says which on paper; an earlier one does not.
        TimetableStore(db()).set_ab_weeks(id, true, {2027, 6}, false);
        QCOMPARE(print_title(read_print_week(db(), {2027, 7}, std::nullopt)),
                 QString("Wochenplan · KW 7 · 2027 · B-Woche"));
        page.set_active_week({2027, 7});
        QCOMPARE(page.findChild<QLabel*>("DayWeekLabel")->text(), QString("KW 7 · 2027 · B-Woche"));
        // Passing weekday 0 narrows the print to one day, titled "Tagesplan" with Monday's date
        // 01.02.2027 of KW 5.
        QCOMPARE(print_title(read_print_week(db(), {2027, 5}, std::nullopt, 0)),
                 QString("Tagesplan · Montag, 01.02.2027"));
        // In KW 6, 5a keeps only its Wednesday lesson, because Monday's 2nd hour now belongs to
        // 6b.
        QCOMPARE(read_print_week(db(), {2027, 6}, s.c5a).lessons.size(), size_t(1));
        // Export paths are weekday/subject/hour_file; Monday, Mathe, hour 2 and bruch.pdf give
        // "Montag/Mathe/02_bruch.pdf". Exporting KW 6 for 5a copies nothing.
        QTemporaryDir out;
        const auto earlier = export_week_attachments(db(), 2027, 5, s.c5a, out.path());
        QVERIFY(QFile::exists(QDir(earlier.week_dir).filePath("Montag/Mathe/02_bruch.pdf")));
        const auto later = export_week_attachments(db(), 2027, 6, s.c6b, out.path());
        QVERIFY(QFile::exists(QDir(later.week_dir).filePath("Montag/Deutsch/02_gedicht.pdf")));
        QCOMPARE(export_week_attachments(db(), 2027, 6, s.c5a, out.path()).copied, 0);

        // The index is built before searching. Each hit carries the subject and class of its own
        // week's lesson.
        SearchStore(db()).ensure_search_index_built();
        const auto bruch = SearchStore(db()).search("Brüche").plans;
        QCOMPARE(bruch.size(), size_t(1));
        QCOMPARE(bruch.front().subject + " " + bruch.front().class_name, QString("Mathe 5a"));
        const auto gedicht = SearchStore(db()).search("Gedichte").plans;
        QCOMPARE(gedicht.size(), size_t(1));
        QCOMPARE(gedicht.front().subject + " " + gedicht.front().class_name, QString("Deutsch 6b"));
        // None of these views may have raised a dialog.
        QVERIFY(modals.calls.empty());
    }

    // KW 7 gets two one-week changes. Monday's 2nd hour is cancelled with an empty lesson, and
    // Tuesday's 1st hour becomes Deutsch 5a.
    void a_change_for_one_week_shows_on_the_day_page_and_in_the_count() {
        TimetableStore(db()).set_week_change({2027, 7}, 0, 2, {});  // fällt aus
        TimetableStore(db()).set_week_change({2027, 7}, 1, 1, {s.deutsch, s.c5a, std::nullopt});
        modal::ScriptedModals modals;
        // 15 Feb 2027 is Monday of KW 7. The card's tooltip names the lesson that the change
        // replaces.
        DayPage page(db(), [] { return QDate(2027, 2, 15); });
        page.refresh();
        QCOMPARE(card_line(page, 2, "DayHourSubject"), QString("Fällt aus"));
        QVERIFY(subject_tip(page, 2).contains("Nur KW 7: statt Mathe 5a"));
        page.pick_date(QDate(2027, 2, 16));
        QCOMPARE(card_line(page, 1, "DayHourSubject"), QString("Deutsch 5a"));
        QVERIFY(subject_tip(page, 1).contains("Nur KW 7: statt Mathe 6b"));
        // In KW 8 the regular lesson is back with an empty tooltip, so the change applies to KW 7
        // only.
        page.set_active_week({2027, 8});
        page.pick_date(QDate(2027, 2, 22));
        QCOMPARE(card_line(page, 2, "DayHourSubject"), QString("Mathe 5a"));
        QCOMPARE(subject_tip(page, 2), QString());

        // The day view of that Monday says the same.
        DayViewDialog view(db(), 0, nullptr, IsoWeek{2027, 7});
        const auto chips = view.content()->findChildren<QLabel*>(QStringLiteral("DayViewChip"));
        QCOMPARE(chips.at(1)->text(), QString("Fällt aus"));
        view.set_weekday(1);
        QCOMPARE(view.content()->findChildren<QLabel*>(QStringLiteral("DayViewChip")).at(0)->text(),
                 QString("Deutsch 5a"));

        // 5a: Mo and We, in KW 7 Tu and We; 6b loses its lesson in KW 7.
        QCOMPARE(week_overview(db(), 2027, 7, s.c5a).counts.total, 2);
        // 6b's Tuesday lesson is replaced in KW 7, so its count is 0 there and 1 again in KW 8.
        QCOMPARE(week_overview(db(), 2027, 7, s.c6b).counts.total, 0);
        QCOMPARE(week_overview(db(), 2027, 8, s.c6b).counts.total, 1);
        // Planning the changed hour makes the count read 1 planned of 2, with 1 open.
        plan(7, 1, 1, "Vertretung");
        QCOMPARE(week_plan_text(week_overview(db(), 2027, 7, s.c5a).counts),
                 QString("1 / 2  (offen: 1)"));
        // The plan written in the changed lesson belongs to that week's class.
        QCOMPARE(PlanStore(db()).get_plan({2027, 7, 1, 1})->class_id, s.c5a);
    }

    // From KW 6 the new grid empties Monday's 2nd hour and adds Mathe 5a on Friday's 1st hour.
    // Keeping the carry moves A from Monday to Wednesday, B from Wednesday to Friday and C from
    // Monday to Wednesday of KW 7. The question counts 2 plans, while the report counts 3 carried.
    void carrying_plans_along_and_undoing_it() {
        plan(6, 0, 2, "A");
        plan(6, 2, 3, "B");
        plan(7, 0, 2, "C");
        TimetableStore t(db());
        const qint64 id = t.add_timetable({2027, 6}, QString(), true);
        t.set_grid_cell({id, 0}, 0, 2, {});
        t.set_grid_cell({id, 0}, 4, 1, {s.mathe, s.c5a, std::nullopt});

        {
            modal::ScriptedModals modals;
            modals.answer(QMessageBox::Yes).answer(QMessageBox::Yes);  // carry, then undo
            // The first round agrees to carry and then agrees to undo, so the call returns false
            // and every plan is back in its slot.
            QVERIFY(!offer_carry_plans(nullptr, db(), id));
            QCOMPARE(int(modals.calls.size()), 2);
            QCOMPARE(modals.calls[0].text.section("\n", 0, 0),
                     QString("2 Planungen liegen ab KW 6 · 2027 in Stunden, die im neuen "
                             "Stundenplan ein anderes Fach oder eine andere Klasse haben. "
                             "Mitnehmen?"));
            QVERIFY(modals.calls[1].text.startsWith("3 Planungen wurden mitgenommen."));
            QCOMPARE(modals.calls[1].default_button, QMessageBox::No);  // keeping is the default
        }
        QCOMPARE(at(6, 0, 2), QString("A"));
        QCOMPARE(at(6, 2, 3), QString("B"));
        QCOMPARE(at(7, 0, 2), QString("C"));

        {
            modal::ScriptedModals modals;
            // The second round declines the undo, so the call returns true and the moves stay.
            modals.answer(QMessageBox::Yes).answer(QMessageBox::No);
            QVERIFY(offer_carry_plans(nullptr, db(), id));
        }
        QCOMPARE(at(6, 2, 3), QString("A"));
        QCOMPARE(at(6, 4, 1), QString("B"));
        QCOMPARE(at(7, 2, 3), QString("C"));
        // Moving does not copy rows: there are still three plans.
        QCOMPARE(s.count("lesson_plans"), 3);
        {
            modal::ScriptedModals modals;  // nothing left to carry: nothing asked
            QVERIFY(!offer_carry_plans(nullptr, db(), id));
            QVERIFY(modals.calls.empty());
        }

        // An empty timetable takes no plan: nothing to ask.
        const qint64 later = t.add_timetable({2027, 10}, QString(), false);
        // D (Wednesday, 3rd hour) and E (Tuesday, 1st hour) of KW 10 sit in hours the empty
        // timetable no longer has.
        plan(10, 2, 3, "D");
        plan(10, 1, 1, "E");
        {
            modal::ScriptedModals modals;
            // Without the last argument the call returns false and asks nothing. With true, an
            // information dialog lists each stuck plan with its subject, class, date, hour and
            // title.
            QVERIFY(!offer_carry_plans(nullptr, db(), later));
            QVERIFY(modals.calls.empty());
            // Asked for, it says why nothing moves.
            QVERIFY(!offer_carry_plans(nullptr, db(), later, true));
            QCOMPARE(modals.count(modal::Kind::Information), 1);
            QVERIFY(modals.last().text.contains("• Mathe 5a: Mi 10.03.2027, 3. Std. – D"));
        }
        // Filled: 5a has Mathe on Tuesday instead, 6b none. E stays where it
        // is and is named; D goes to the next free Tuesday.
        t.set_grid_cell({later, 0}, 1, 1, {s.mathe, s.c5a, std::nullopt});
        t.set_grid_cell({later, 0}, 4, 1, {s.deutsch, s.c5a, std::nullopt});
        modal::ScriptedModals modals;
        modals.answer(QMessageBox::Yes).answer(QMessageBox::No);
        // Only D is carried. KW 10's Tuesday 1st hour is taken by E, so D goes to Tuesday of KW
        // 11. E stays in place and is named as having no lesson.
        QVERIFY(offer_carry_plans(nullptr, db(), later));
        QCOMPARE(modals.last().text,
                 QString("1 Planung wurde mitgenommen.\n\nFür diese Planungen gibt es keine "
                         "Stunde mehr; sie bleiben, wo sie sind:\n"
                         "• Mathe 6b: Di 09.03.2027, 1. Std. – E\n\n"
                         "Mitnehmen rückgängig machen?"));
        QCOMPARE(at(10, 1, 1), QString("E"));
        QCOMPARE(at(11, 1, 1), QString("D"));
        QCOMPARE(at(10, 2, 3), QString("-"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
KALVORA_TEST_MAIN(TestTimetablesOverTimeFlows)
#include "test_timetables_over_time_flows.moc"
