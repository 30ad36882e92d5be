// Which lesson a week has: timetables from a week on, one-week changes and
// A/B weeks, read through the one lookup.

#include "core/week_timetable.h"
#include "store_fixture.h"
#include "test_support.h"

#include <QtTest>
#include <functional>

// Registers IsoWeek and the setup callback type with Qt's meta-type system, which QTest needs
// before addColumn and QFETCH can carry them as data columns.
Q_DECLARE_METATYPE(IsoWeek)
Q_DECLARE_METATYPE(std::function<void(LessonStore&)>)

namespace {

// Marks Monday to Friday of ISO week w as school-free with the reason "Ferien", stepping 0 to 4
// days from the week's Monday. The weekend is left as it is. The A/B rows use this to make holiday
// weeks, and the refusal test uses it to make KW 12 of 2027 wholly free.
void free_week(TimetableStore& t, const IsoWeek& w) {
    const QDate monday = iso_week_monday(w.year, w.week);
    for (int d = 0; d < 5; ++d) t.set_school_free(iso_date(monday.addDays(d)), true, "Ferien");
}

}  // namespace

class WeekTimetableTest : public QObject {
    Q_OBJECT
    LessonStore s;

private slots:
    // QtTest calls init before every test function and every data row, so each row's setup runs
    // against a freshly reset store and never against the previous row's changes.
    void init() { s.reset(); }

    // Monday's 2nd hour holds Mathe 5a in the first timetable.
    void lesson_of_a_week_data() {
        // Each row's setup is applied to the store before the lookup, so one lookup test covers
        // several timetable shapes.
        QTest::addColumn<std::function<void(LessonStore&)>>("setup");
        QTest::addColumn<IsoWeek>("week");
        QTest::addColumn<QString>("expected");  // "subject class", "" for no lesson
        QTest::addColumn<QString>("ab");

        using F = std::function<void(LessonStore&)>;
        // Leaves the fixture's single timetable untouched, so any week reads its regular cell.
        const F nothing = [](LessonStore&) {};
        // Adds a second timetable from KW 6 of 2027 with false as its last argument. The rows
        // expect no lesson from KW 6 on, so this timetable starts empty, while KW 5 still reads
        // the first timetable's Mathe 5a.
        const F empty_from_6 = [](LessonStore& s) {
            TimetableStore(*s.db).add_timetable({2027, 6}, "2. Halbjahr", false);
        };
        // The KW 6 timetable is made with true and then has only Monday's 2nd hour set to Deutsch
        // 6b. The row named "copied, then edited" reads it in KW 32. A third timetable from KW 33
        // ends it, and that one is empty again.
        const F german_from_6 = [](LessonStore& s) {
            TimetableStore t(*s.db);
            const qint64 id = t.add_timetable({2027, 6}, "", true);
            t.set_grid_cell({id, 0}, 0, 2, {s.deutsch, s.c6b, std::nullopt});
            t.add_timetable({2027, 33}, "Neues Schuljahr", false);
        };
        // A change with an empty cell in KW 12 makes the lesson fall out. KW 13 gets a second
        // subject, which the name lambda joins as "Deutsch/Mathe 6b". KW 14 has no change and
        // reads the regular Mathe 5a.
        const F changes_in_12 = [](LessonStore& s) {
            TimetableStore t(*s.db);
            t.set_week_change({2027, 12}, 0, 2, {});  // fällt aus
            t.set_week_change({2027, 13}, 0, 2, {s.deutsch, s.c6b, s.mathe});
        };
        // Builds a setup for A/B rows: free weeks first, then A/B weeks on timetable 0 with the
        // given anchor and skip flag, then the cell keyed {0, 1} set to Deutsch 5a, then the
        // flipped weeks. The rows expect Deutsch 5a in B weeks and the regular Mathe 5a in A
        // weeks. Captures by value because the returned callback outlives these arguments.
        const auto ab = [](IsoWeek anchor, bool skip, std::vector<IsoWeek> free,
                           std::vector<IsoWeek> flips) {
            return F([=](LessonStore& s) {
                TimetableStore t(*s.db);
                for (const IsoWeek& w : free) free_week(t, w);
                t.set_ab_weeks(0, true, anchor, skip);
                t.set_grid_cell({0, 1}, 0, 2, {s.deutsch, s.c5a, std::nullopt});
                for (const IsoWeek& w : flips) t.set_week_flipped(w, true);
            });
        };

        QTest::newRow("one timetable") << nothing << IsoWeek{2027, 10} << "Mathe 5a" << "";
        QTest::newRow("week before a new one") << empty_from_6 << IsoWeek{2027, 5} << "Mathe 5a" << "";
        QTest::newRow("first week of an empty one") << empty_from_6 << IsoWeek{2027, 6} << "" << "";
        QTest::newRow("years later") << empty_from_6 << IsoWeek{2036, 40} << "" << "";
        QTest::newRow("copied, then edited") << german_from_6 << IsoWeek{2027, 32} << "Deutsch 6b" << "";
        QTest::newRow("until the next one") << german_from_6 << IsoWeek{2027, 33} << "" << "";
        QTest::newRow("falls out one week") << changes_in_12 << IsoWeek{2027, 12} << "" << "";
        QTest::newRow("swapped one week") << changes_in_12 << IsoWeek{2027, 13} << "Deutsch/Mathe 6b" << "";
        QTest::newRow("week after a change") << changes_in_12 << IsoWeek{2027, 14} << "Mathe 5a" << "";
        // The anchor week is an A week. From there the label alternates with each week's distance
        // from the anchor, counted in either direction.
        QTest::newRow("anchor") << ab({2027, 10}, false, {}, {}) << IsoWeek{2027, 10} << "Mathe 5a" << "A-Woche";
        QTest::newRow("after the anchor") << ab({2027, 10}, false, {}, {}) << IsoWeek{2027, 11} << "Deutsch 5a" << "B-Woche";
        // KW 7 is three weeks before the anchor, an odd distance, so it is a B week.
        QTest::newRow("before the anchor") << ab({2027, 10}, false, {}, {}) << IsoWeek{2027, 7} << "Deutsch 5a" << "B-Woche";
        // Counted holidays: KW 12 is free but still counts, so KW 13 is three weeks from KW 10,
        // which gives B.
        QTest::newRow("holidays count") << ab({2027, 10}, false, {{2027, 12}}, {}) << IsoWeek{2027, 13} << "Deutsch 5a" << "B-Woche";
        // Skipped holidays: KW 12 is not counted, so only KW 11 and KW 13 count, a distance of 2,
        // which gives A.
        QTest::newRow("holidays skipped") << ab({2027, 10}, true, {{2027, 12}}, {}) << IsoWeek{2027, 13} << "Mathe 5a" << "A-Woche";
        // Skipping also works backwards: KW 8 is free, so KW 7 lies two counted weeks from KW 10,
        // which gives A.
        QTest::newRow("skipped before the anchor") << ab({2027, 10}, true, {{2027, 8}}, {}) << IsoWeek{2027, 7} << "Mathe 5a" << "A-Woche";
        // 2026 has a KW 53. Going from KW 51 to KW 1 of 2027 passes KW 52 and 53. With 53 skipped
        // the distance is 2 and the week is A. With 53 counted (next row) the distance is 3 and
        // the week is B.
        QTest::newRow("across new year, skipped") << ab({2026, 51}, true, {{2026, 53}}, {}) << IsoWeek{2027, 1} << "Mathe 5a" << "A-Woche";
        QTest::newRow("across new year, counted") << ab({2026, 51}, false, {{2026, 53}}, {}) << IsoWeek{2027, 1} << "Deutsch 5a" << "B-Woche";
        // A flip turns only its own week: KW 11 would be B and reads A. KW 12 keeps its regular
        // distance of 2 from the anchor and stays A, so a flip does not shift the weeks after it.
        QTest::newRow("flipped week") << ab({2027, 10}, false, {}, {{2027, 11}}) << IsoWeek{2027, 11} << "Mathe 5a" << "A-Woche";
        QTest::newRow("week after a flip") << ab({2027, 10}, false, {}, {{2027, 11}}) << IsoWeek{2027, 12} << "Mathe 5a" << "A-Woche";
    }

    // Checks the same cell by two paths, the whole week and the single lesson lookup. They must
    // agree with each other and with the row, and the week's A/B label must match too.
    void lesson_of_a_week() {
        QFETCH(std::function<void(LessonStore&)>, setup);
        QFETCH(IsoWeek, week);
        QFETCH(QString, expected);
        QFETCH(QString, ab);
        setup(s);
        TimetableStore t(*s.db);
        // Renders a cell as "subject[/second subject] class", or as an empty string when there is
        // no subject, which is how the expected column writes "no lesson". It dereferences the
        // subject and class lookups, so those ids must exist.
        const auto name = [&](const CellRecord& c) -> QString {
            if (!c.subject_id) return {};
            QString text = t.get_subject(*c.subject_id)->name;
            if (c.subject2_id) text += "/" + t.get_subject(*c.subject2_id)->name;
            return text + " " + (c.class_id ? t.get_class(*c.class_id)->name : QString());
        };
        TimetableCalendar calendar(*s.db);
        const WeekTimetable w = calendar.week(week);
        QCOMPARE(name(w.cell(0, 2)), expected);
        QCOMPARE(name(calendar.lesson(week, 0, 2)), expected);
        QCOMPARE(w.ab_label(), ab);
    }

    // A week change keeps the timetable's own cell reachable through regular, so a page can show
    // what was replaced. Cells without a change report unchanged.
    void a_changed_lesson_knows_the_regular_one() {
        TimetableStore t(*s.db);
        t.set_week_change({2027, 12}, 0, 2, {s.deutsch, s.c6b, std::nullopt});
        WeekTimetable w = TimetableCalendar(*s.db).week({2027, 12});
        QVERIFY(w.changed(0, 2));
        QCOMPARE(w.regular(0, 2)->subject_id, std::optional<qint64>(s.mathe));
        QVERIFY(!w.changed(1, 1));
        // After the change is removed, the week is read again from a new calendar. The cell is
        // then unchanged and holds the regular Mathe again.
        t.remove_week_change({2027, 12}, 0, 2);
        w = TimetableCalendar(*s.db).week({2027, 12});
        QVERIFY(!w.changed(0, 2));
        QCOMPARE(w.cell(0, 2).subject_id, std::optional<qint64>(s.mathe));
    }

    // Refused input says why in German and leaves the store as it was.
    void bad_input_is_refused_whole() {
        // Setup for the refusals: a second timetable from KW 6 made with true, a third from KW 33,
        // and KW 12 wholly free.
        TimetableStore t(*s.db);
        const qint64 second = t.add_timetable({2027, 6}, "2. Halbjahr", true);
        const qint64 third = t.add_timetable({2027, 33}, "", false);
        free_week(t, {2027, 12});
        // Each step must throw InputError whose message contains the given German text. If a step
        // returns normally, the test fails with its label.
        const auto refused = [&](const char* what, std::function<void()> step, const char* says) {
            try {
                step();
                QFAIL(what);
            } catch (const InputError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(QString::fromUtf8(says)), e.what());
            }
        };
        refused("same first week", [&] { t.add_timetable({2027, 6}, "", false); },
                "In KW 6 – 2027 beginnt schon der Stundenplan „2. Halbjahr“");
        // A timetable may only move to a week after its predecessor's first week, which here is KW
        // 6.
        refused("moved before the one before", [&] { t.move_timetable(third, {2027, 5}); },
                "erst nach KW 6 – 2027");
        // A timetable may only move to a week before its successor's first week, which here is KW
        // 33.
        refused("moved past the next", [&] { t.move_timetable(second, {2027, 40}); },
                "vor KW 33 – 2027");
        // Timetable 0 holds from the beginning ("von Anfang an"), so it can be neither moved nor
        // deleted.
        refused("first timetable moved", [&] { t.move_timetable(0, {2027, 1}); }, "von Anfang an");
        refused("first timetable deleted", [&] { t.delete_timetable(0); }, "von Anfang an");
        refused("anchor in the holidays", [&] { t.set_ab_weeks(second, true, {2027, 12}, true); },
                "KW 12 – 2027 ist ganz schulfrei");
        // Day index 2 of KW 12 of 2027 is Wednesday 24.03.2027. free_week made that day
        // school-free, so no change may be set on it.
        refused("change on a free day", [&] { t.set_week_change({2027, 12}, 2, 1, {}); },
                "Am 24.03.2027 ist schulfrei");
        // 2027 has only 52 ISO weeks, so KW 53 is refused when the timetable is added and not
        // stored.
        refused("a week the year lacks", [&] { t.add_timetable({2027, 53}, "", false); },
                "Das Jahr 2027 hat keine KW 53");
        // After every refusal the store must be as it was set up: three timetables with their
        // first weeks, no A/B on the second, and no week changes in KW 12.
        const std::vector<TimetableInfo> all = t.list_timetables();
        QCOMPARE(all.size(), size_t(3));
        QCOMPARE(*all[1].first_week, (IsoWeek{2027, 6}));
        QCOMPARE(*all[2].first_week, (IsoWeek{2027, 33}));
        QVERIFY(!all[1].ab_weeks);
        QVERIFY(t.week_changes({2027, 12}).empty());

        // A deleted timetable's weeks fall back to the one before it.
        t.move_timetable(third, {2027, 30});
        // With the second timetable gone, KW 6 to 29 read timetable 0 again, so KW 20 gives Mathe,
        // and KW 31 belongs to the moved third timetable. The test expects the timetable_cells
        // table to hold no rows after this.
        t.delete_timetable(second);
        QCOMPARE(TimetableCalendar(*s.db).lesson({2027, 20}, 0, 2).subject_id,
                 std::optional<qint64>(s.mathe));
        QCOMPARE(TimetableCalendar(*s.db).timetable_of({2027, 31}).id, third);
        QCOMPARE(s.count("timetable_cells"), 0);
    }

    // Weeks no calendar has, written by another program, must not stop
    // the pages: such a timetable is left out, such an anchor is none.
    void unreadable_weeks_are_passed_over() {
        TimetableStore t(*s.db);
        const qint64 later = t.add_timetable({2027, 6}, "", false);
        // Writes rows straight through SQL, past the store's checks: a timetable starting in KW
        // 60, and A/B data for id 0 with its anchor in week 0.
        raw_sql(*s.db).exec_script(
            "INSERT INTO timetables (name, first_year, first_week) VALUES ('kaputt', 2027, 60);"
            "INSERT INTO timetables (id, ab_weeks, ab_anchor_year, ab_anchor_week) "
            "VALUES (0, 1, 2027, 0);");
        TimetableCalendar calendar(*s.db);
        // The calendar drops the KW 60 timetable, so only two remain, and KW 52 falls to the one
        // from KW 6.
        QCOMPARE(calendar.timetables().size(), size_t(2));
        QCOMPARE(calendar.timetable_of({2027, 52}).id, later);
        // The last two calls only need to run: the week still gets a label, and the lesson lookup
        // returns instead of throwing.
        QVERIFY(!calendar.week({2026, 10}).ab_label().isEmpty());
        calendar.lesson({2026, 12}, 0, 2);
    }

    // A default TimetableInfo titles as plain "Stundenplan". A later one adds its first week, its
    // year and its name in a fixed format.
    void titles_say_which_timetable() {
        TimetableInfo first;
        QCOMPARE(timetable_title(first), QString("Stundenplan"));
        TimetableInfo later;
        later.id = 3;
        later.name = "2. Halbjahr";
        later.first_week = IsoWeek{2027, 6};
        QCOMPARE(timetable_title(later), QString("Stundenplan ab KW 6 · 2027 – 2. Halbjahr"));
    }
};

KALVORA_TEST_MAIN(WeekTimetableTest)
#include "test_week_timetable.moc"
