// Lessons and plans when the timetable changes over time: the lessons of a
// class follow each week's timetable, and carrying plans along into a new
// timetable's lessons (and back).
#include "core/lesson_calendar.h"
#include "core/plan_moves.h"
#include "core/store_plans.h"
#include "core/timetable_carry.h"
#include "store_fixture.h"
#include "test_support.h"

#include <QtTest>

class TestTimetableCarry : public QObject {
    Q_OBJECT
    LessonStore s;

    Database& db() { return *s.db; }
    TimetableStore timetables() { return TimetableStore(db()); }
    qint64 plan(int week, int weekday, int hour, const QString& title) {
        PlanStore(db()).write_plan({2027, week, weekday, hour}, {.title = title});
        return *PlanStore(db()).plan_rowid({2027, week, weekday, hour});
    }
    // The title of the slot's plan, "-" without one.
    QString at(int week, int weekday, int hour) {
        const auto p = PlanStore(db()).get_plan({2027, week, weekday, hour});
        return p ? p->texts.title : QStringLiteral("-");
    }
    int plans() { return s.count("lesson_plans"); }
    // A timetable from the week on, copied from the one before: Mathe 5a
    // leaves Monday's 2nd hour for Friday's 1st.
    qint64 mathe_to_friday(int week) {
        TimetableStore t = timetables();
        const qint64 id = t.add_timetable({2027, week}, "2. Halbjahr", true);
        t.set_grid_cell({id, 0}, 0, 2, {});
        t.set_grid_cell({id, 0}, 4, 1, {s.mathe, s.c5a, std::nullopt});
        return id;
    }

private slots:
    // Mathe 5a on Monday's 2nd and Wednesday's 3rd hour, Mathe 6b on
    // Tuesday's 1st.
    void init() {
        s.reset();
        timetables().set_grid_cell({0, 0}, 2, 3, {s.mathe, s.c5a, std::nullopt});
    }

    void lessons_follow_the_timetable_of_each_week() {
        mathe_to_friday(6);
        timetables().set_week_change({2027, 8}, 2, 3, {});  // Wednesday falls out in KW 8
        const LessonCalendar cal(db(), s.mathe, s.c5a);
        // KW 5: Mo 1.2. 2nd, We 3.2. 3rd; from KW 6: We 3rd, Fr 1st.
        std::optional<Lesson> l = cal.first_from(QDate(2027, 2, 1));
        QStringList seen;
        for (int i = 0; i < 7 && l; ++i, l = cal.next_after(*l)) seen << lesson_label(*l);
        QCOMPARE(seen, QStringList({"Mo 01.02.2027, 2. Std.", "Mi 03.02.2027, 3. Std.",
                                    "Mi 10.02.2027, 3. Std.", "Fr 12.02.2027, 1. Std.",
                                    "Mi 17.02.2027, 3. Std.", "Fr 19.02.2027, 1. Std.",
                                    "Fr 26.02.2027, 1. Std."}));
        QVERIFY(cal.is_lesson(QDate(2027, 2, 1), 2));
        QVERIFY(!cal.is_lesson(QDate(2027, 2, 8), 2));
        QVERIFY(!cal.empty());

        // A class whose lessons start with a later timetable is found there.
        TimetableStore t = timetables();
        const qint64 c7 = t.add_class("7c");
        const qint64 later = t.add_timetable({2027, 33}, "", true);
        t.set_grid_cell({later, 0}, 3, 4, {s.deutsch, c7, std::nullopt});
        const LessonCalendar german(db(), s.deutsch, c7);
        QCOMPARE(german.first_from(QDate(2027, 2, 1))->date, QDate(2027, 8, 19));
        QCOMPARE(int(classes_with_subject(db(), s.deutsch, {2027, 5}).size()), 1);  // 7c
        QCOMPARE(int(classes_with_subject(db(), s.mathe, {2027, 33}).size()), 2);   // 5a, 6b
        const qint64 c9 = t.add_class("9d");
        QVERIFY(LessonCalendar(db(), s.deutsch, c9).empty());
        // One week's change alone gives a class a lesson.
        t.set_week_change({2027, 40}, 0, 5, {s.deutsch, c9, std::nullopt});
        const LessonCalendar once(db(), s.deutsch, c9);
        QVERIFY(!once.empty());
        QCOMPARE(once.first_from(QDate(2027, 2, 1))->date, QDate(2027, 10, 4));
    }

    void moving_on_uses_the_lessons_of_each_week() {
        mathe_to_friday(6);
        plan(5, 2, 3, "A");  // We 3.2.
        plan(6, 2, 3, "B");  // We 10.2.
        plan(6, 4, 1, "C");  // Fr 12.2.
        move_plans_on(db(), {s.mathe, s.c5a}, 2027, 5, 2, 3);
        QCOMPARE(at(5, 2, 3), QString("-"));
        QCOMPARE(at(6, 2, 3), QString("A"));
        QCOMPARE(at(6, 4, 1), QString("B"));
        QCOMPARE(at(7, 2, 3), QString("C"));
    }

    void carrying_plans_into_a_new_timetable_and_back() {
        const qint64 before = plan(5, 0, 2, "vorher");
        plan(6, 0, 2, "A");
        plan(6, 2, 3, "B");
        plan(7, 0, 2, "C");
        plan(7, 2, 3, "D");
        plan(6, 1, 1, "6b");
        const qint64 id = mathe_to_friday(6);
        const CarryPreview preview = preview_carry(db(), id);
        QCOMPARE(preview.affected, 2);  // the Monday plans of KW 6 and 7
        QCOMPARE(preview.first, (IsoWeek{2027, 6}));
        QCOMPARE(int(preview.moves.size()), 4);
        QVERIFY(preview.left_over.empty());
        QCOMPARE(plans(), 6);  // a preview writes nothing

        const CarryPreview done = carry_plans(db(), id);
        // In order into Wednesday and Friday; nothing else moves.
        QCOMPARE(at(6, 2, 3), QString("A"));
        QCOMPARE(at(6, 4, 1), QString("B"));
        QCOMPARE(at(7, 2, 3), QString("C"));
        QCOMPARE(at(7, 4, 1), QString("D"));
        QCOMPARE(at(6, 0, 2), QString("-"));
        QCOMPARE(at(5, 0, 2), QString("vorher"));
        QCOMPARE(*PlanStore(db()).plan_rowid({2027, 5, 0, 2}), before);
        QCOMPARE(at(6, 1, 1), QString("6b"));
        QCOMPARE(plans(), 6);
        QCOMPARE(preview_carry(db(), id).affected, 0);

        undo_carry(db(), done);
        QCOMPARE(at(6, 0, 2), QString("A"));
        QCOMPARE(at(6, 2, 3), QString("B"));
        QCOMPARE(at(7, 0, 2), QString("C"));
        QCOMPARE(at(7, 2, 3), QString("D"));
        QCOMPARE(at(6, 4, 1), QString("-"));

        // A plan written since into a slot the undo needs: refused, nothing changed.
        const CarryPreview again = carry_plans(db(), id);
        plan(6, 0, 2, "neu");
        QVERIFY_THROWS_EXCEPTION(InputError, undo_carry(db(), again));
        QCOMPARE(at(6, 2, 3), QString("A"));
        QCOMPARE(at(6, 0, 2), QString("neu"));
    }

    void swapped_lessons_swap_their_plans() {
        plan(6, 0, 2, "5a");
        plan(6, 1, 1, "6b");
        TimetableStore t = timetables();
        const qint64 id = t.add_timetable({2027, 6}, "", true);
        t.set_grid_cell({id, 0}, 0, 2, {s.mathe, s.c6b, std::nullopt});
        t.set_grid_cell({id, 0}, 1, 1, {s.mathe, s.c5a, std::nullopt});
        QCOMPARE(preview_carry(db(), id).affected, 2);
        carry_plans(db(), id);
        QCOMPARE(at(6, 0, 2), QString("6b"));
        QCOMPARE(at(6, 1, 1), QString("5a"));
    }

    void what_finds_no_lesson_stays_and_is_listed() {
        // 5a keeps no Mathe at all; 6b's plans of the next timetable stay.
        plan(6, 0, 2, "A");
        plan(6, 2, 3, "B");
        plan(9, 1, 1, "später");
        TimetableStore t = timetables();
        const qint64 id = t.add_timetable({2027, 6}, "", true);
        t.set_grid_cell({id, 0}, 0, 2, {});
        t.set_grid_cell({id, 0}, 2, 3, {s.deutsch, s.c5a, std::nullopt});
        t.add_timetable({2027, 9}, "", false);
        const CarryPreview done = carry_plans(db(), id);
        QCOMPARE(done.affected, 2);
        QVERIFY(done.moves.empty());
        QCOMPARE(int(done.left_over.size()), 2);
        QCOMPARE(done.left_over.front().lesson_name, QString("Mathe 5a"));
        QCOMPARE(done.left_over.front().title, QString("A"));
        QCOMPARE(at(6, 0, 2), QString("A"));
        QCOMPARE(at(6, 2, 3), QString("B"));
        QCOMPARE(at(9, 1, 1), QString("später"));

        // The first timetable has nothing to carry; a deleted one is named.
        QCOMPARE(preview_carry(db(), 0).affected, 0);
        QVERIFY_THROWS_EXCEPTION(InputError, preview_carry(db(), 4711));
    }

    void plans_fill_only_free_lessons_of_later_timetables() {
        // Mathe 5a only on Wednesday from KW 6; from KW 7 a timetable with
        // Wednesday and Friday, whose Wednesday of KW 7 has a plan already.
        plan(6, 0, 2, "A");
        plan(6, 2, 3, "B");
        plan(7, 2, 3, "C");
        TimetableStore t = timetables();
        const qint64 id = t.add_timetable({2027, 6}, "", true);
        t.set_grid_cell({id, 0}, 0, 2, {});
        const qint64 next = t.add_timetable({2027, 7}, "", true);
        t.set_grid_cell({next, 0}, 4, 1, {s.mathe, s.c5a, std::nullopt});
        const CarryPreview done = carry_plans(db(), id);
        QVERIFY(done.left_over.empty());
        QCOMPARE(at(6, 2, 3), QString("A"));
        QCOMPARE(at(7, 2, 3), QString("C"));
        QCOMPARE(at(7, 4, 1), QString("B"));
    }
};

KALVORA_TEST_MAIN(TestTimetableCarry)
#include "test_timetable_carry.moc"
