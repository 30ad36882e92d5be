// Laying a sequence in from the sequences page, taking it back, and the
// move commands, driven through their dialogs with scripted answers.
#include "core/store_plans.h"
#include "store_access.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "test_support.h"
#include "widget_lookup.h"
#include "ui/pages/sequenzen_page.h"
#include "scripted_modals.h"
#include "ui/widgets/move_plans.h"
#include "ui/dialogs/schedule_sequence_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Reads the texts of one column from each row, top to bottom, so a test can keep a table's
// contents after its dialog has closed.
QStringList column(QTableWidget* table, int col) {
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, col)->text();
    return out;
}

}  // namespace

class TestScheduleFlow : public QObject {
    Q_OBJECT
    std::unique_ptr<Database> db_;
    std::unique_ptr<SequenzenPage> page_;
    // Ids of the Mathe subject, class 5a and the sequence made in init(), kept to compare against
    // what the page reports.
    qint64 mathe_ = 0, c5a_ = 0, seq_ = 0;

    Database& db() { return *db_; }
    QPushButton* button(const char* name) { return child<QPushButton>(*page_, name); }
    // Selects the first and only row of the sequence list and checks that the page took it. A
    // failing QCOMPARE here returns from this helper only, so the calling test goes on after the
    // failure is recorded.
    void choose_sequence() {
        auto* list = child<QListWidget>(*page_, "seq_list");
        list->setCurrentRow(0);
        QCOMPARE(page_->active_sequence().value_or(0), seq_);
    }
    // Counts every row of lesson_plans with plain SQL, so the Test plan from init() and any plan a
    // test writes itself are counted along with the scheduled ones.
    int plan_count() {
        auto st = raw_sql(db()).prepare("SELECT COUNT(*) FROM lesson_plans");
        st.step();
        return int(st.int64(0));
    }

private slots:
    // Runs before each test. The page is dropped before the database it was built on, and the file
    // is removed so every test starts from an empty store. Mathe lies on weekday 0, hour 2 and on
    // weekday 3, hour 4 for 5a, and the sequence gets three entries, Teil 1 to Teil 3.
    void init() {
        page_.reset();
        db_.reset();
        QFile::remove(db_path());
        db_ = Database::open_default();
        mathe_ = TimetableStore(db()).add_subject("Mathe", "#000", "#111", "#fff");
        c5a_ = TimetableStore(db()).add_class("5a");
        TimetableStore(db()).add_class("6b");  // no Mathe lessons: not offered
        TimetableStore(db()).set_timetable_cell(0, 2, mathe_, c5a_);
        TimetableStore(db()).set_timetable_cell(3, 4, mathe_, c5a_);
        seq_ = SequenceStore(db()).create_sequence(mathe_, "Brüche");
        for (int i = 1; i <= 3; ++i) {
            SequenceStore(db()).create_sequence_entry(seq_, i,
                                                      {.title = QStringLiteral("Teil %1").arg(i)});
        }
        // Occupies the Thursday Mathe lesson of week 10 of 2027, so scheduling from 8 March must
        // skip it.
        PlanStore(db()).write_plan({2027, 10, 3, 4}, {.title = "Test"});
        page_ = std::make_unique<SequenzenPage>(db());
        page_->refresh();
    }
    void cleanup() { page_.reset(); }

    void scheduling_from_the_page() {
        QVERIFY(!button("seq_schedule")->isEnabled());
        choose_sequence();
        QVERIFY(button("seq_schedule")->isEnabled());
        QVERIFY(!button("seq_unschedule")->isEnabled());

        modal::ScriptedModals modals;
        QStringList classes, states, dates;
        modals.answer_dialog([&](QDialog& d) {
            auto* cls = child<QComboBox>(d, "schedule_class");
            for (int i = 0; i < cls->count(); ++i) classes << cls->itemText(i);
            // The preview is read after the start date is set, so the captured rows belong to 8
            // March.
            child<QDateEdit>(d, "schedule_from")->setDate(QDate(2027, 3, 8));
            auto* table = child<QTableWidget>(d, "schedule_preview");
            dates = column(table, 0);
            states = column(table, 4);
            return int(QDialog::Accepted);
        });
        button("seq_schedule")->click();
        QCOMPARE(classes, QStringList{"5a"});
        // Four lessons are listed, but the Thursday of week 10 is taken, so the three entries land
        // on 8, 15 and 18 March. Teil 3 ends up on week 11, weekday 3, hour 4.
        QCOMPARE(dates, (QStringList{"08.03.2027", "11.03.2027", "15.03.2027", "18.03.2027"}));
        QCOMPARE(states, (QStringList{"frei", "belegt – wird übersprungen", "frei", "frei"}));
        QCOMPARE(modals.last().title, QStringLiteral("Eingeplant"));
        QVERIFY(modals.last().text.startsWith("3 Stunden für Klasse 5a eingeplant (Mo 08.03.2027 bis Do 18.03.2027)"));
        QCOMPARE(PlanStore(db()).get_plan({2027, 11, 3, 4})->texts.title, QString("Teil 3"));
        QVERIFY(button("seq_unschedule")->isEnabled());

        // Taking it back asks first; "No" keeps everything.
        modals.answer(QMessageBox::No);
        button("seq_unschedule")->click();
        QCOMPARE(modals.last().kind, modal::Kind::Question);
        // No leaves the Test plan and the three scheduled plans in place: four rows.
        QCOMPARE(plan_count(), 4);
        // Overwrites Teil 2 on Monday 15 March to act as an edit made after scheduling; taking the
        // schedule back must keep it.
        PlanStore(db()).write_plan({2027, 11, 0, 2}, {.title = "Teil 2 neu"});
        modals.answer(QMessageBox::Yes);
        button("seq_unschedule")->click();
        QCOMPARE(modals.last().title, QStringLiteral("Einplanung zurückgenommen"));
        QCOMPARE(modals.last().text,
                 QStringLiteral("2 Planungen wurden entfernt.\n\nSeitdem geändert und deshalb "
                                "behalten:\n• Mo 15.03.2027, 2. Std. – Teil 2 neu"));
        // Teil 1 and Teil 3 are removed, leaving the Test plan and the edited plan.
        QCOMPARE(plan_count(), 2);
        QVERIFY(!button("seq_unschedule")->isEnabled());
    }

    void a_failed_scheduling_keeps_the_dialog_and_writes_nothing() {
        choose_sequence();
        // The trigger aborts every insert into lesson_plans, so saving the schedule fails at its
        // first plan.
        raw_sql(db()).exec_script(
            "CREATE TRIGGER fail_plan BEFORE INSERT ON lesson_plans "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
        modal::ScriptedModals modals;
        QDate seen_again;
        modals.answer_dialog([](QDialog& d) {
            child<QDateEdit>(d, "schedule_from")->setDate(QDate(2027, 3, 8));
            return int(QDialog::Accepted);
        });
        // The second queued answer handles the dialog shown again after the error; it only reads
        // the date and closes the dialog.
        modals.answer_dialog([&](QDialog& d) {
            seen_again = child<QDateEdit>(d, "schedule_from")->date();
            return int(QDialog::Rejected);
        });
        button("seq_schedule")->click();
        QCOMPARE(modals.count(modal::Kind::Critical), 1);
        // The count above guarantees one Critical call, so find_if finds it and the iterator can
        // be dereferenced.
        const auto critical = std::find_if(modals.calls.begin(), modals.calls.end(), [](const auto& c) {
            return c.kind == modal::Kind::Critical;
        });
        QVERIFY(critical->text.contains("nichts gespeichert"));
        QCOMPARE(seen_again, QDate(2027, 3, 8));
        // Only the Test plan from init() remains, so nothing of the failed schedule was kept.
        QCOMPARE(plan_count(), 1);
        QVERIFY(!button("seq_unschedule")->isEnabled());
    }

    void moving_plans_through_the_shared_command() {
        // With A on Monday hour 2 and Test on Thursday hour 4 of week 10, moving on from the
        // Monday shifts both by one Mathe lesson. A goes to Thursday and Test to Monday 15 March.
        PlanStore(db()).write_plan({2027, 10, 0, 2}, {.title = "A"});
        QWidget parent;
        modal::ScriptedModals modals;
        QString summary;
        modals.answer_dialog([&](QDialog& d) {
            summary = child<QLabel>(d, "move_summary")->text();
            return int(QDialog::Accepted);
        });
        QVERIFY(run_move_plans_on(&parent, db(), 2027, 10, 0, 2));
        QCOMPARE(summary, QStringLiteral("2 Planungen rücken um eine Stunde weiter. Die letzte "
                                         "(„Test“) landet am Mo 15.03.2027, 2. Std."));
        QCOMPARE(PlanStore(db()).get_plan({2027, 10, 3, 4})->texts.title, QString("A"));

        // Back again only into an empty lesson; a refusal is shown, nothing moves.
        PlanStore(db()).write_plan({2027, 10, 0, 2}, {.title = "neu"});
        // With Monday hour 2 planned again, the dialog must open with OK disabled and the command
        // must return false, leaving A on Thursday.
        bool ok_enabled = true;
        modals.answer_dialog([&](QDialog& d) {
            ok_enabled = child<QPushButton>(d, "move_ok")->isEnabled();
            summary = child<QLabel>(d, "move_summary")->text();
            return int(QDialog::Accepted);
        });
        QVERIFY(!run_move_plans_back(&parent, db(), 2027, 10, 0, 2));
        QVERIFY(!ok_enabled);
        QVERIFY(summary.startsWith("Diese Stunde ist schon geplant."));
        QCOMPARE(PlanStore(db()).get_plan({2027, 10, 3, 4})->texts.title, QString("A"));

        // A cell without subject names why nothing happens.
        QVERIFY(!run_move_plans_on(&parent, db(), 2027, 10, 1, 1));
        QCOMPARE(modals.last().title, QStringLiteral("Hinweis"));
    }
};

KALVORA_TEST_MAIN(TestScheduleFlow)
#include "test_schedule_flow.moc"
