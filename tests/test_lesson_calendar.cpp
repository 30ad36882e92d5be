// The lessons of a class and subject as they fall in the calendar.
#include "core/store_timetable.h"
#include "store_fixture.h"
#include "store_access.h"
#include "core/lesson_calendar.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QtTest>

class TestLessonCalendar : public QObject {
    Q_OBJECT
    LessonStore store_;
    std::unique_ptr<Database>& db_ = store_.db;
    qint64 mathe_ = 0, deutsch_ = 0, c5a_ = 0, c6b_ = 0;

    QStringList lessons(const QDate& from, int count) {
        const LessonCalendar calendar(*db_, mathe_, c5a_);
        QStringList out;
        auto lesson = calendar.first_from(from);
        for (int i = 0; i < count && lesson; ++i, lesson = calendar.next_after(*lesson)) {
            out << QStringLiteral("%1/%2").arg(iso_date(lesson->date)).arg(lesson->hour);
        }
        return out;
    }

private slots:
    void init() {
        store_.reset();
        mathe_ = store_.mathe, deutsch_ = store_.deutsch, c5a_ = store_.c5a, c6b_ = store_.c6b;
        // Mathe 5a also on Thursday's 7th hour, beyond the day's six hours.
        // Not lessons of it: Tuesday (another class) and Friday (another
        // subject).
        TimetableStore(*db_).set_timetable_cell(3, 7, mathe_, c5a_);
        TimetableStore(*db_).set_timetable_cell(4, 1, deutsch_, c5a_);
        TimetableStore(*db_).set_school_free("2026-12-16", true, "Ausflug");
    }

    void lessons_skip_free_days_and_run_through_week_53() {
        QCOMPARE(lessons(QDate(2026, 12, 14), 7),
                 (QStringList{"2026-12-14/2", "2026-12-21/2", "2026-12-23/3", "2026-12-28/2",
                              "2026-12-30/3", "2027-01-04/2", "2027-01-06/3"}));
        const LessonCalendar calendar(*db_, mathe_, c5a_);
        QCOMPARE(calendar.first_from(QDate(2026, 12, 29))->week(), (IsoWeek{2026, 53}));
        // A start in the middle of a day takes that day's later lessons only
        // through next_after; first_from takes the whole day.
        QCOMPARE(calendar.next_after(Lesson{QDate(2026, 12, 21), 0, 2})->date, QDate(2026, 12, 23));
        // Saturday start: the Monday after.
        QCOMPARE(calendar.first_from(QDate(2026, 12, 26))->date, QDate(2026, 12, 28));
    }

    void hour_counts_decide_which_cells_count() {
        TimetableStore(*db_).set_hours_for_day(3, 8);
        QCOMPARE(lessons(QDate(2026, 12, 14), 2), (QStringList{"2026-12-14/2", "2026-12-17/7"}));
        // A weekday without its own count has as many hours as the longest day.
        raw_sql(*db_).exec_script(
            "UPDATE settings SET value = '{\"0\": 6, \"2\": 7}' "
            "WHERE key = 'hours_per_day'");
        QCOMPARE(lessons(QDate(2026, 12, 14), 2), (QStringList{"2026-12-14/2", "2026-12-17/7"}));
        TimetableStore(*db_).set_hours_for_day(0, 1);
        QCOMPARE(lessons(QDate(2026, 12, 14), 2), (QStringList{"2026-12-17/7", "2026-12-23/3"}));
    }

    void slots_that_are_no_lessons() {
        const LessonCalendar calendar(*db_, mathe_, c5a_);
        QVERIFY(calendar.lesson_at(2026, 51, 0, 2).has_value());
        QVERIFY(!calendar.lesson_at(2026, 51, 2, 3).has_value());  // school-free
        QVERIFY(!calendar.lesson_at(2026, 51, 3, 7).has_value());  // beyond the day's hours
        QVERIFY(!calendar.lesson_at(2026, 51, 1, 1).has_value());  // another class
        // A class without lessons of the subject gives none, at once.
        const LessonCalendar none(*db_, deutsch_, c6b_);
        QVERIFY(none.empty());
        QVERIFY(!none.first_from(QDate(2026, 12, 14)));
    }

    void a_long_holiday_is_searched_through() {
        for (QDate d(2027, 1, 1); d <= QDate(2027, 3, 31); d = d.addDays(1)) {
            TimetableStore(*db_).set_school_free(iso_date(d), true, "Umbau");
        }
        QCOMPARE(lessons(QDate(2026, 12, 31), 1), (QStringList{"2027-04-05/2"}));
    }
};

KALVORA_TEST_MAIN(TestLessonCalendar)
#include "test_lesson_calendar.moc"
