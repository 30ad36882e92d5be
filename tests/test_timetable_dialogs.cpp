/*
 * Tests SplitTimetableDialog and SchoolFreeDialog. One SQLite database is made in a temporary
 * folder when the test case starts, and its three subjects are shared by every test. The split
 * tests set the two subject combos, press a button and read result_data(). The school-free dialog
 * gets two lambdas, one that loads a weekday's state and one that stores it. Both capture test
 * locals by reference, so the test can change what is stored and whether storing succeeds while
 * the dialog is open.
 */
#include "core/store_timetable.h"
#include "test_support.h"
#include "scripted_modals.h"
#include "ui/dialogs/school_free_dialog.h"
#include "ui/dialogs/split_timetable_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <map>
#include <memory>

class TestTimetableDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // dir_ is declared before db_, so it is built first and destroyed last. The database is closed
    // before its folder goes.
    std::unique_ptr<Database> db_;
    // These ids let split_dialog_results turn result ids back into names.
    qint64 mathe_ = 0;
    qint64 deutsch_ = 0;
    qint64 kunst_ = 0;

private slots:
    void initTestCase() {
        db_ = std::make_unique<Database>(dir_.filePath("dialogs.sqlite3"));
        mathe_ = TimetableStore(*db_).add_subject("Mathe", "#1976D2", "#0D47A1", "#FFFFFF");
        // The lowercase "kunst" checks the combo order: it is listed between "Deutsch" and
        // "Mathe", so the sort ignores case.
        kunst_ = TimetableStore(*db_).add_subject("kunst", "#214a72", "#3f86c9", "#ffffff");
        deutsch_ = TimetableStore(*db_).add_subject("Deutsch", "#D32F2F", "#B71C1C", "#FFFFFF");
    }

    void split_dialog_lists_subjects_and_starts_on_the_cell() {
        // The last argument is the second subject's id, and it matches no subject.
        SplitTimetableDialog d(nullptr, *db_, 0, 1, kunst_, 424242);
        QCOMPARE(d.windowTitle(), QStringLiteral("Stunde teilen"));
        QStringList first, second;
        for (int i = 0; i < d.subject1_combo()->count(); ++i) first << d.subject1_combo()->itemText(i);
        for (int i = 0; i < d.subject2_combo()->count(); ++i) second << d.subject2_combo()->itemText(i);
        // Index 0 is the "none" entry, so the subjects sit at 1 "Deutsch", 2 "kunst" and 3
        // "Mathe". The data rows use these indices.
        QCOMPARE(first, (QStringList{"—", "Deutsch", "kunst", "Mathe"}));
        QCOMPARE(second, (QStringList{"— (nicht geteilt)", "Deutsch", "kunst", "Mathe"}));
        QCOMPARE(d.subject1_combo()->currentText(), QStringLiteral("kunst"));
        // A second subject that no longer exists starts on "none".
        QCOMPARE(d.subject2_combo()->currentIndex(), 0);
        // The remove button is styled through its dynamic "role" property.
        QCOMPARE(d.remove_button()->property("role").toString(), QStringLiteral("ghost"));
    }

    void split_dialog_results_data() {
        QTest::addColumn<int>("index1");
        QTest::addColumn<int>("index2");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("dialog_result");
        QTest::addColumn<QString>("expected");  // "s1 s2 remove", "-" for none

        // Index 3 with index 1 gives "Mathe Deutsch".
        QTest::newRow("save both") << 3 << 1 << "save" << int(QDialog::Accepted) << "Mathe Deutsch 0";
        QTest::newRow("save none") << 0 << 0 << "save" << int(QDialog::Accepted) << "- - 0";
        // Remove clears both subjects even though both combos have a choice, and it still accepts.
        QTest::newRow("remove") << 3 << 1 << "remove" << int(QDialog::Accepted) << "- - 1";
        // Cancel rejects but still reports the combo choices, so a caller must check result()
        // before using them.
        QTest::newRow("cancel") << 3 << 1 << "cancel" << int(QDialog::Rejected) << "Mathe Deutsch 0";
    }
    void split_dialog_results() {
        QFETCH(int, index1);
        QFETCH(int, index2);
        QFETCH(QString, button);
        QFETCH(int, dialog_result);
        QFETCH(QString, expected);
        SplitTimetableDialog d(nullptr, *db_, 0, 1, std::nullopt, std::nullopt);
        QCOMPARE(d.subject1_combo()->currentIndex(), 0);
        d.subject1_combo()->setCurrentIndex(index1);
        d.subject2_combo()->setCurrentIndex(index2);
        if (button == QStringLiteral("save")) {
            d.button_box()->button(QDialogButtonBox::Save)->click();
        } else if (button == QStringLiteral("remove")) {
            d.remove_button()->click();
        } else {
            d.button_box()->button(QDialogButtonBox::Cancel)->click();
        }
        QCOMPARE(d.result(), dialog_result);
        const std::map<qint64, QString> names{{mathe_, "Mathe"}, {deutsch_, "Deutsch"}, {kunst_, "kunst"}};
        // Ids without a subject print as "-". names.at throws for an id the map lacks.
        auto name = [&](std::optional<qint64> id) { return id ? names.at(*id) : QStringLiteral("-"); };
        const SplitResult r = d.result_data();
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(name(r.subject1_id), name(r.subject2_id)).arg(r.remove),
                 expected);
    }

    void school_free_dialog_follows_the_weekday_and_stays_open_on_failure() {
        // Only weekday 2 is school-free here, with a reason. Any other weekday loads as not free
        // with an empty reason.
        std::map<int, std::pair<bool, QString>> days{{2, {true, QStringLiteral("Brückentag")}}};
        bool store_ok = false;
        std::vector<std::tuple<int, bool, QString>> stored;
        SchoolFreeDialog d(
            nullptr, [&](int wd) { return days.count(wd) ? days[wd] : std::make_pair(false, QString()); },
            [&](int wd, bool free, const QString& reason) {
                stored.emplace_back(wd, free, reason);
                // What the store returns decides whether OK closes the dialog.
                return store_ok;
            });
        QCOMPARE(d.windowTitle(), QStringLiteral("Schulfrei"));
        QCOMPARE(d.weekday_combo()->count(), 5);
        QCOMPARE(d.weekday_combo()->currentText(), QStringLiteral("Montag"));
        QVERIFY(!d.free_check()->isChecked());
        QCOMPARE(d.reason_edit()->placeholderText(), QStringLiteral("z.B. Feiertag / beweglicher Ferientag"));

        // Changing the weekday reloads the check box and the reason from the loader.
        d.weekday_combo()->setCurrentIndex(2);
        QVERIFY(d.free_check()->isChecked());
        QCOMPARE(d.reason_edit()->text(), QStringLiteral("Brückentag"));
        // Weekday 3 is not in the map, so both the check and the reason are cleared.
        d.weekday_combo()->setCurrentIndex(3);
        QVERIFY(!d.free_check()->isChecked());
        QCOMPARE(d.reason_edit()->text(), QString());

        d.free_check()->setChecked(true);
        d.reason_edit()->setText(QStringLiteral("  Wandertag  "));
        d.show();
        // The dialog is shown so that isVisible() means something. The store fails, so it stays
        // open.
        d.button_box()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(d.isVisible());
        QCOMPARE(stored.size(), size_t(1));
        // The reason is stored trimmed, while the field keeps what was typed.
        QCOMPARE(stored[0], std::make_tuple(3, true, QStringLiteral("Wandertag")));

        // Escape with the reason typed asks; "Abbrechen" in the question keeps it.
        {
            modal::ScriptedModals modals;
            // Escape with unsaved input asks whether to save. Answering Cancel keeps the dialog
            // open and the edit untouched.
            modals.answer(QMessageBox::Cancel);
            QTest::keyClick(&d, Qt::Key_Escape);
            QCOMPARE(modals.last().text, QStringLiteral("Änderungen an „Schulfrei am Donnerstag“ speichern?"));
            QVERIFY(d.isVisible());
            QCOMPARE(d.reason_edit()->text(), QStringLiteral("  Wandertag  "));
        }

        // Once storing succeeds, OK closes the dialog as accepted.
        store_ok = true;
        d.button_box()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
};

KALVORA_TEST_MAIN(TestTimetableDialogs)
#include "test_timetable_dialogs.moc"
