// Plans moving on when a lesson falls out, and back when one is gained.
#include "core/store_plans.h"
#include "store_fixture.h"
#include "store_access.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "core/plan_files.h"
#include "core/plan_moves.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each test starts from a freshly reset LessonStore and moves plans along the chain that chain()
// builds from mathe_ and c5a_, checking slots through at() so that both title and rowid must
// match.
class TestPlanMoves : public QObject {
    Q_OBJECT
    LessonStore store_;
    QTemporaryDir src_;
    // A reference to the store's own pointer, so db() always dereferences whatever store_.db
    // holds, including after init() has reset the store.
    std::unique_ptr<Database>& db_ = store_.db;
    // Zero until init() copies them from the reset store.
    qint64 mathe_ = 0, deutsch_ = 0, c5a_ = 0, c6b_ = 0;

    Database& db() { return *db_; }
    MoveChain chain() const { return {mathe_, c5a_}; }
    // Writes a plan with only a title into the slot and returns its rowid; the dereference assumes
    // the write created a row.
    qint64 plan(int year, int week, int weekday, int hour, const QString& title) {
        PlanStore(db()).write_plan({year, week, weekday, hour}, {.title = title});
        return *PlanStore(db()).plan_rowid({year, week, weekday, hour});
    }
    // "title@rowid" of the slot, or "-" when it holds no plan.
    QString at(int year, int week, int weekday, int hour) {
        const auto p = PlanStore(db()).get_plan({year, week, weekday, hour});
        if (!p) return QStringLiteral("-");
        return QStringLiteral("%1@%2").arg(p->texts.title).arg(
            *PlanStore(db()).plan_rowid({year, week, weekday, hour}));
    }

private slots:
    // QtTest calls init() before every test slot, so no plans, school-free days or triggers carry
    // over between tests.
    void init() {
        store_.reset();
        mathe_ = store_.mathe, deutsch_ = store_.deutsch, c5a_ = store_.c5a, c6b_ = store_.c6b;
    }

    // Moves from L0 and back, and checks that plans keep their rowids, that class and stored
    // attachments stay with the row, and that slots outside the chain are untouched.
    void moving_on_and_back_keeps_identity_and_files() {
        // Lessons of KW 10/2027: Mo 8.3. (L0), Mi 10.3. (L1), Mo 15.3. (L2), Mi 17.3. (L3).
        const qint64 before = plan(2027, 9, 0, 2, "Vorher");
        const qint64 a = plan(2027, 10, 0, 2, "A");
        const qint64 b = plan(2027, 10, 2, 3, "B");
        const qint64 d = plan(2027, 11, 2, 3, "D");  // L2 has no plan: the gap stays
        // Tuesday hour 1 belongs to another class, outside the chain, and must stay where it is.
        const qint64 other = plan(2027, 10, 1, 1, "6b");
        const QString src = src_.filePath("blatt.pdf");
        {
            QFile f(src);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // The attachment is saved through save_plan_with_files so that its stored path can be
        // compared after each move.
        const PlanSaveResult saved = save_plan_with_files(db(), {2027, 10, 0, 2}, {.title = "A"},
                                                          c5a_, {{}, {src}});
        QCOMPARE(saved.plan_rowid, a);
        const QString stored = PlanStore(db()).list_attachments(a).front().stored_path;

        // Moving on from L0 shifts each plan to the next lesson of the chain: A goes from L0 to
        // L1, B from L1 to L2, and D from L3 to the Monday of week 12, 22.3. That makes three
        // moves, and L0 and L3 end up empty.
        const MovePreview on = move_plans_on(db(), chain(), 2027, 10, 0, 2);
        QCOMPARE(int(on.moves.size()), 3);
        QCOMPARE(on.moves.front().rowid, d);  // the last one first
        QCOMPARE(on.moves.front().to.date, QDate(2027, 3, 22));
        QCOMPARE(at(2027, 10, 0, 2), QString("-"));
        QCOMPARE(at(2027, 10, 2, 3), QString("A@%1").arg(a));
        QCOMPARE(at(2027, 11, 0, 2), QString("B@%1").arg(b));
        QCOMPARE(at(2027, 11, 2, 3), QString("-"));
        QCOMPARE(at(2027, 12, 0, 2), QString("D@%1").arg(d));
        QCOMPARE(at(2027, 9, 0, 2), QString("Vorher@%1").arg(before));
        QCOMPARE(at(2027, 10, 1, 1), QString("6b@%1").arg(other));
        // A moved within its week from Monday to Wednesday, so its week_start is still the Monday
        // of week 10.
        const auto moved = PlanStore(db()).get_plan({2027, 10, 2, 3});
        QCOMPARE(moved->week_start, QString("2027-03-08"));
        QCOMPARE(moved->class_id, c5a_);
        QCOMPARE(PlanStore(db()).list_attachments(a).front().stored_path, stored);
        QVERIFY(QFile::exists(QDir(attachments_dir()).filePath(stored)));

        // Moving back from the same start reverses all three moves and restores the original
        // layout with the same rowids.
        const MovePreview back = move_plans_back(db(), chain(), 2027, 10, 0, 2);
        QCOMPARE(int(back.moves.size()), 3);
        QCOMPARE(at(2027, 10, 0, 2), QString("A@%1").arg(a));
        QCOMPARE(at(2027, 10, 2, 3), QString("B@%1").arg(b));
        QCOMPARE(at(2027, 11, 0, 2), QString("-"));
        QCOMPARE(at(2027, 11, 2, 3), QString("D@%1").arg(d));
        QCOMPARE(at(2027, 12, 0, 2), QString("-"));
        QCOMPARE(PlanStore(db()).list_attachments(a).front().stored_path, stored);
    }

    void moving_across_the_year_boundary() {
        // Wednesday 30.12.2026 lies in KW 53; Monday 4.1.2027 is school-free.
        TimetableStore(db()).set_school_free("2027-01-04", true, "Ferien");
        // X sits on the Monday and Y on the Wednesday of ISO week 53 of 2026.
        const qint64 x = plan(2026, 53, 0, 2, "X");
        const qint64 y = plan(2026, 53, 2, 3, "Y");
        // Because the Monday of the next week is school-free, the lesson after Y's Wednesday is
        // Wednesday 6.1.2027, hour 3, in week 1 of 2027.
        const MovePreview on = move_plans_on(db(), chain(), 2026, 53, 0, 2);
        QCOMPARE(on.moves.front().to, (Lesson{QDate(2027, 1, 6), 2, 3}));
        QCOMPARE(at(2026, 53, 2, 3), QString("X@%1").arg(x));
        const auto p = PlanStore(db()).get_plan({2027, 1, 2, 3});
        QVERIFY(p);
        QCOMPARE(p->texts.title, QString("Y"));
        // The moved plan takes the new week's year, week and Monday even though that Monday is
        // school-free.
        QCOMPARE(p->week_start, QString("2027-01-04"));
        QCOMPARE(p->year, 2027);
        QCOMPARE(p->week, 1);

        // Moving back puts both plans in their 2026 slots again and leaves the 2027 slot empty.
        move_plans_back(db(), chain(), 2026, 53, 0, 2);
        QCOMPARE(at(2026, 53, 0, 2), QString("X@%1").arg(x));
        QCOMPARE(at(2026, 53, 2, 3), QString("Y@%1").arg(y));
        QVERIFY(!PlanStore(db()).get_plan({2027, 1, 2, 3}));
    }

    void moving_back_into_an_empty_plan_row_removes_it() {
        // A title of only spaces makes this row count as an empty plan.
        const qint64 empty = plan(2027, 10, 0, 2, "  ");
        const qint64 b = plan(2027, 10, 2, 3, "B");
        // Moving back from L0 drops the empty row, reports its rowid as emptied_rowid and pulls B
        // forward into L0, so L1 is left free.
        const MovePreview back = move_plans_back(db(), chain(), 2027, 10, 0, 2);
        QCOMPARE(back.emptied_rowid, std::optional<qint64>(empty));
        QCOMPARE(at(2027, 10, 0, 2), QString("B@%1").arg(b));
        QCOMPARE(at(2027, 10, 2, 3), QString("-"));
    }

    void refusals_and_failures_change_nothing() {
        const qint64 a = plan(2027, 10, 0, 2, "A");
        const qint64 b = plan(2027, 10, 2, 3, "B");
        // A planned lesson cannot be gained, a school-free or foreign slot is no lesson.
        QVERIFY_THROWS_EXCEPTION(InputError, move_plans_back(db(), chain(), 2027, 10, 0, 2));
        // 15.3.2027 is L2, Monday of week 11, hour 2. Once that day is school-free, starting a
        // move there is refused.
        TimetableStore(db()).set_school_free("2027-03-15", true, "");
        QVERIFY_THROWS_EXCEPTION(InputError, move_plans_on(db(), chain(), 2027, 11, 0, 2));
        QVERIFY_THROWS_EXCEPTION(InputError, move_plans_on(db(), chain(), 2027, 10, 1, 1));
        // The same slot does not count as a lesson for the deutsch_ and c6b_ chain.
        QVERIFY_THROWS_EXCEPTION(InputError,
                                 move_plans_on(db(), {deutsch_, c6b_}, 2027, 10, 0, 2));
        // The second move fails in the database.
        raw_sql(db()).exec_script(
            "CREATE TRIGGER fail_move BEFORE UPDATE OF week_start ON lesson_plans "
            "WHEN OLD.title = 'A' BEGIN SELECT RAISE(ABORT, 'database is locked'); END;");
        try {
            move_plans_on(db(), chain(), 2027, 10, 0, 2);
            QFAIL("moving should fail");
        } catch (const InputError& e) {
            // The message has to tell the user that nothing was changed.
            QVERIFY(QString::fromUtf8(e.what()).contains("nichts geändert"));
        }
        QCOMPARE(at(2027, 10, 0, 2), QString("A@%1").arg(a));
        QCOMPARE(at(2027, 10, 2, 3), QString("B@%1").arg(b));
        QVERIFY(!PlanStore(db()).get_plan({2027, 11, 2, 3}));
    }
};

KALVORA_TEST_MAIN(TestPlanMoves)
#include "test_plan_moves.moc"
