// The main window: its frame, the week controls and the page protocol,
// driven with stand-in pages that record what the window asks of them.

#include "core/calendar.h"
#include "store_access.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "scripted_modals.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "app/startup.h"
#include "ui/page.h"
#include "ui/pages/day_page.h"
#include "ui/pages/planen_page.h"
#include "ui/pages/timetable_page.h"
#include "ui/theme.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/pill_button.h"
#include "ui/widgets/row_list.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

namespace {

using Log = QStringList;

// Records every protocol call; offers what it is told to and may throw.
class FakePage : public Page {
public:
    FakePage(const QString& key, Operations offered, Log& log)
        : key_(key), offered_(offered), log_(log) {}

    Operations offers() const override { return offered_; }
    void refresh() override {
        log_ << key_ + QStringLiteral(":refresh");
        if (throws) throw std::runtime_error("refresh failed");
    }
    void set_active_week(const IsoWeek& week) override {
        log_ << QStringLiteral("%1:week %2/%3").arg(key_).arg(week.year).arg(week.week);
        if (throws) throw std::runtime_error("week failed");
    }
    void set_active_class(qint64 class_id) override {
        log_ << QStringLiteral("%1:class %2").arg(key_).arg(class_id);
        if (throws) throw 42;  // not even a std::exception
    }

    bool throws = false;

private:
    QString key_;
    Operations offered_;
    Log& log_;
};

// Which protocol operations each page offers.
Page::Operations offered_by(const QString& key) {
    if (key == QLatin1String("sequences") || key == QLatin1String("termine") ||
        key == QLatin1String("setup")) {
        return Page::Refresh;
    }
    if (key == QLatin1String("day") || key == QLatin1String("timetable") ||
        key == QLatin1String("dashboard")) {
        return Page::Refresh | Page::ActiveWeek;
    }
    if (key == QLatin1String("plan")) return Page::ActiveWeek | Page::ActiveClass;
    return {};
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Database> db_;
    Log log_;

    // A window whose eight pages are stand-ins offering what the real pages offer.
    std::unique_ptr<MainWindow> window_with_fakes() {
        auto w = std::make_unique<MainWindow>(*db_);
        for (const NavItem& item : NAV_ITEMS) {
            w->replace_page(item.key, new FakePage(item.key, offered_by(item.key), log_));
        }
        w->show();
        log_.clear();
        return w;
    }

    FakePage* fake(MainWindow& w, const char* key) {
        return static_cast<FakePage*>(w.page(QString::fromLatin1(key)));
    }

private slots:
    void initTestCase() { db_ = Database::open_default(); }
    void init() { log_.clear(); }

    void frame_and_start_state() {
        MainWindow w(*db_);
        QCOMPARE(w.windowTitle(), QStringLiteral("Kalvora – Mirelda"));
        QCOMPARE(w.minimumSize(), QSize(1150, 730));
        const IsoWeek today = current_iso_week();
        QCOMPARE(w.active_week().year, today.year);
        QCOMPARE(w.active_week().week, today.week);
        QCOMPARE(w.active_class_id(), qint64(0));
        QCOMPARE(w.week_label()->text(), week_label(today));
        QCOMPARE(w.week_label()->objectName(), QStringLiteral("KwLabel"));

        QCOMPARE(w.prev_week_button()->text(), QStringLiteral("← KW"));
        QCOMPARE(w.next_week_button()->text(), QStringLiteral("KW →"));
        for (QWidget* kw : {static_cast<QWidget*>(w.prev_week_button()),
                            static_cast<QWidget*>(w.week_label()),
                            static_cast<QWidget*>(w.next_week_button())}) {
            QCOMPARE(kw->property("role").toString(), QStringLiteral("kw"));
        }
        QVERIFY(!w.prev_week_button()->autoDefault());
        QVERIFY(!w.next_week_button()->autoDefault());
        for (const char* name : {"TopBar", "BrandLogo", "BrandTitle", "BrandSubtitle", "NavBar"}) {
            QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)), name);
        }
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("BrandTitle"))->text(), QStringLiteral("Kalvora"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("BrandSubtitle"))->text(),
                 QStringLiteral("lokal · ruhig · zuverlässig"));
        // The logo ships at the size it is shown in (and twice that for dense screens).
        const QPixmap logo = w.findChild<QLabel*>(QStringLiteral("BrandLogo"))->pixmap();
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(34, 34));
        QCOMPARE(QPixmap(QStringLiteral(":/assets/logo_34@2x.png")).size(), QSize(68, 68));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("BrandLogo"))->size(), QSize(34, 34));

        // Starts on Setup, the only page built so far; the others are built
        // when asked for and sit in the stack in navigation order.
        QCOMPARE(w.current_page_key(), QStringLiteral("setup"));
        auto* stack = w.findChild<QStackedWidget*>();
        QVERIFY(stack);
        QCOMPARE(stack->count(), 1);
        QStringList titles;
        for (const NavItem& item : NAV_ITEMS) {
            titles << item.title;
            QVERIFY(w.page(item.key));
            QCOMPARE(w.button(item.key)->text(), item.title);
            QCOMPARE(w.button(item.key)->is_active(), item.key == QLatin1String("setup"));
        }
        QCOMPARE(stack->count(), 8);
        for (int i = 0; i < static_cast<int>(NAV_ITEMS.size()); ++i) {
            QCOMPARE(stack->widget(i), static_cast<QWidget*>(w.page(NAV_ITEMS[static_cast<size_t>(i)].key)));
        }
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(w.page(QStringLiteral("setup"))));
        QVERIFY(!w.page(QStringLiteral("nonsense")));
        QCOMPARE(stack->count(), 8);
        QCOMPARE(titles, (QStringList{"Dashboard", "Tag", "Stundenplan", "Planen", "Sequenzen",
                                      "Termine", "Backups", "Setup"}));
    }

    // Clicking a navigation button shows its page, marks only its button and
    // reloads the page, every time, unless the page offers no reload.
    void set_page_refreshes_only_pages_that_offer_it() {
        auto w = window_with_fakes();
        for (const NavItem& item : NAV_ITEMS) {
            for (int click = 0; click < 2; ++click) {
                log_.clear();
                QTest::mouseClick(w->button(item.key), Qt::LeftButton);
                QCOMPARE(w->current_page_key(), item.key);
                for (const NavItem& other : NAV_ITEMS) {
                    QCOMPARE(w->button(other.key)->is_active(), other.key == item.key);
                }
                const Log want = (offered_by(item.key) & Page::Refresh)
                                     ? Log{item.key + QStringLiteral(":refresh")}
                                     : Log{};
                QCOMPARE(log_, want);
            }
        }
    }

    void set_page_ignores_a_failing_refresh() {
        auto w = window_with_fakes();
        fake(*w, "termine")->throws = true;
        w->set_page(QStringLiteral("termine"));
        QCOMPARE(w->current_page_key(), QStringLiteral("termine"));
        QVERIFY(w->button(QStringLiteral("termine"))->is_active());
        QCOMPARE(log_, Log{"termine:refresh"});
    }

    // The window opens on the page it is given and builds no other.
    void opens_on_its_start_page_only_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("shown");
        QTest::newRow("setup") << "setup" << "setup";
        QTest::newRow("timetable") << "timetable" << "timetable";
        QTest::newRow("plan") << "plan" << "plan";
        QTest::newRow("unknown key: setup") << "kalender" << "setup";
    }
    void opens_on_its_start_page_only() {
        QFETCH(QString, start);
        QFETCH(QString, shown);
        MainWindow w(*db_, start);
        QCOMPARE(w.current_page_key(), shown);
        QCOMPARE(w.findChild<QStackedWidget*>()->count(), 1);
        QCOMPARE(w.findChildren<Page*>().size(), 1);
        for (const NavItem& item : NAV_ITEMS) QCOMPARE(w.button(item.key)->is_active(), item.key == shown);
    }

    void set_active_week_reaches_hidden_pages_when_shown_data() {
        QTest::addColumn<QString>("failing");
        QTest::newRow("none") << QString();
        QTest::newRow("timetable throws") << QStringLiteral("timetable");
        QTest::newRow("day throws") << QStringLiteral("day");
        QTest::newRow("plan throws") << QStringLiteral("plan");
        QTest::newRow("dashboard throws") << QStringLiteral("dashboard");
    }

    // The letter of an A/B week stands beside the week, also after it was
    // flipped on a page.
    void the_week_label_names_an_ab_week() {
        TimetableStore t(*db_);
        t.set_ab_weeks(0, true, {2027, 10}, false);
        auto w = window_with_fakes();
        w->set_active_week({2027, 11});
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 11 – 2027 · B-Woche"));
        t.set_week_flipped({2027, 11}, true);
        w->set_page("day");
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 11 – 2027 · A-Woche"));
        t.set_week_flipped({2027, 11}, false);
        t.set_ab_weeks(0, false, {2027, 10}, false);
        w->set_active_week({2027, 11});
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 11 – 2027"));
    }

    // A week step informs the shown page at once; a hidden page hears of the
    // latest week once, when it is shown next, before it reloads. A page that
    // fails keeps no other page from hearing of it.
    void set_active_week_reaches_hidden_pages_when_shown() {
        QFETCH(QString, failing);
        auto w = window_with_fakes();
        if (!failing.isEmpty()) static_cast<FakePage*>(w->page(failing))->throws = true;
        w->set_active_week({2026, 6});
        w->set_active_week({2026, 7});
        QCOMPARE(w->active_week().year, 2026);
        QCOMPARE(w->active_week().week, 7);
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 7 – 2026"));
        QCOMPARE(log_, Log{});  // Setup is shown and doesn't follow the week

        const std::vector<std::pair<const char*, Log>> shown = {
            {"timetable", {"timetable:week 2026/7", "timetable:refresh"}},
            {"day", {"day:week 2026/7", "day:refresh"}},
            {"plan", {"plan:week 2026/7"}},
            {"dashboard", {"dashboard:week 2026/7", "dashboard:refresh"}},
        };
        for (const auto& [key, want] : shown) {
            log_.clear();
            w->set_page(QString::fromLatin1(key));
            QCOMPARE(log_, want);
            // Shown, it follows every step at once; shown again, it has nothing to catch up.
            log_.clear();
            w->set_active_week({2026, 8});
            const QString step = QStringLiteral("%1:week 2026/8").arg(QLatin1String(key));
            QCOMPARE(log_, Log{step});
            w->set_active_week({2026, 7});
            log_.clear();
            w->set_page(QStringLiteral("setup"));
            w->set_page(QString::fromLatin1(key));
            QCOMPARE(log_.filter(QStringLiteral(":week")), Log{});
        }
    }

    // The page the window opens on is filled once: putting back the page of
    // the last run fills it again only when it is another page.
    void restoring_the_shown_page_fills_it_once() {
        auto w = window_with_fakes();
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("k.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("window/page"), QStringLiteral("setup"));
        restore_window(*w, settings);
        QCOMPARE(log_, Log{});
        settings.setValue(QStringLiteral("window/page"), QStringLiteral("termine"));
        QCOMPARE(remembered_page(settings), QStringLiteral("termine"));
        restore_window(*w, settings);
        QCOMPARE(log_, Log{"termine:refresh"});
        settings.setValue(QStringLiteral("window/page"), QStringLiteral("gibt es nicht"));
        QCOMPARE(remembered_page(settings), QStringLiteral("setup"));
    }

    // Pages that don't offer the operation aren't asked, even if they could answer.
    void protocol_respects_offers() {
        auto w = window_with_fakes();
        for (const char* key : {"timetable", "day", "plan", "dashboard"}) {
            w->replace_page(QString::fromLatin1(key), new FakePage(QString::fromLatin1(key), {}, log_));
        }
        w->set_active_week({2025, 52});
        w->set_active_class(3);
        for (const NavItem& item : NAV_ITEMS) {
            if (!(offered_by(item.key) & Page::Refresh)) w->set_page(item.key);
        }
        w->set_active_week({2025, 51});
        w->set_active_class(4);
        QCOMPARE(log_, Log{});
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 51 – 2025"));
    }

    void set_active_class_data() {
        QTest::addColumn<qint64>("given");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("plan_throws");
        QTest::newRow("a class") << qint64(5) << qint64(5) << false;
        QTest::newRow("none") << qint64(0) << qint64(0) << false;
        QTest::newRow("negative counts as none") << qint64(-3) << qint64(0) << false;
        QTest::newRow("failing page ignored") << qint64(2) << qint64(2) << true;
    }

    // Only the planning page takes the class (the day page offers no such
    // operation): at once when shown, else when it is shown next.
    void set_active_class() {
        QFETCH(qint64, given);
        QFETCH(qint64, stored);
        QFETCH(bool, plan_throws);
        auto w = window_with_fakes();
        fake(*w, "plan")->throws = plan_throws;
        const Log want{QStringLiteral("plan:class %1").arg(stored)};
        w->set_active_class(given);
        QCOMPARE(w->active_class_id(), stored);
        QCOMPARE(log_, Log{});
        w->set_page(QStringLiteral("day"));
        QCOMPARE(log_, Log{"day:refresh"});
        log_.clear();
        w->set_page(QStringLiteral("plan"));
        QCOMPARE(log_, want);
        log_.clear();
        w->set_active_class(given);
        QCOMPARE(log_, want);
    }

    void week_buttons_cross_year_ends_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("week");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("label");
        QTest::newRow("53 of 2026 → 1 of 2027") << 2026 << 53 << true << "KW 1 – 2027";
        QTest::newRow("1 of 2026 ← 52 of 2025") << 2026 << 1 << false << "KW 52 – 2025";
        QTest::newRow("1 of 2021 ← 53 of 2020") << 2021 << 1 << false << "KW 53 – 2020";
        QTest::newRow("52 of 2026 → 53 of 2026") << 2026 << 52 << true << "KW 53 – 2026";
        QTest::newRow("52 of 2025 → 1 of 2026") << 2025 << 52 << true << "KW 1 – 2026";
        QTest::newRow("within a year") << 2026 << 7 << true << "KW 8 – 2026";
    }

    void week_buttons_cross_year_ends() {
        QFETCH(int, year);
        QFETCH(int, week);
        QFETCH(bool, forward);
        QFETCH(QString, label);
        auto w = window_with_fakes();
        w->set_page(QStringLiteral("timetable"));
        w->set_active_week({year, week});
        log_.clear();
        QTest::mouseClick(forward ? w->next_week_button() : w->prev_week_button(), Qt::LeftButton);
        QCOMPARE(w->week_label()->text(), label);
        const QString expected_week =
            QStringLiteral("%1/%2").arg(w->active_week().year).arg(w->active_week().week);
        QCOMPARE(log_, Log{"timetable:week " + expected_week});
        // And back again.
        QTest::mouseClick(forward ? w->prev_week_button() : w->next_week_button(), Qt::LeftButton);
        QCOMPARE(w->active_week().year, year);
        QCOMPARE(w->active_week().week, week);
    }

    void replace_page_keeps_the_stack_position() {
        auto w = window_with_fakes();
        auto* stack = w->findChild<QStackedWidget*>();
        auto* fresh = new FakePage(QStringLiteral("setup"), Page::Refresh, log_);
        w->replace_page(QStringLiteral("setup"), fresh);
        QCOMPARE(stack->count(), 8);
        QCOMPARE(stack->indexOf(fresh), 7);
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(fresh));
        QCOMPARE(w->page(QStringLiteral("setup")), fresh);
    }

    // Ctrl+← / Ctrl+→ step the week like the buttons, Ctrl+1 … Ctrl+8 open
    // the pages in the order of the navigation, F5 reads the shown page again;
    // the buttons' tooltips name the keys.
    void keyboard_steps_weeks_switches_and_refreshes_pages() {
        auto w = window_with_fakes();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->set_active_week({2026, 52});
        QTest::keyClick(w.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 53 – 2026"));
        QTest::keyClick(w.get(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 1 – 2027"));
        QTest::keyClick(w.get(), Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClick(w.get(), Qt::Key_Left, Qt::ControlModifier);
        QTest::keyClick(w.get(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 51 – 2026"));
        QCOMPARE(w->prev_week_button()->toolTip(), QStringLiteral("Vorherige Woche (Strg+←)"));
        QCOMPARE(w->next_week_button()->toolTip(), QStringLiteral("Nächste Woche (Strg+→)"));

        for (int i = 0; i < static_cast<int>(NAV_ITEMS.size()); ++i) {
            const NavItem& item = NAV_ITEMS[static_cast<size_t>(i)];
            QTest::keyClick(w.get(), static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
            QCOMPARE(w->current_page_key(), item.key);
            QVERIFY(w->button(item.key)->is_active());
            QCOMPARE(w->button(item.key)->toolTip(),
                     QStringLiteral("%1 (Strg+%2)").arg(item.title).arg(i + 1));

            // A page without a reload of its own reads its week again.
            log_.clear();
            QTest::keyClick(w.get(), Qt::Key_F5);
            const Page::Operations offered = offered_by(item.key);
            const Log want = (offered & Page::Refresh)      ? Log{item.key + ":refresh"}
                             : (offered & Page::ActiveWeek) ? Log{item.key + ":week 2026/51"}
                                                            : Log{};
            QCOMPARE(log_, want);
        }
        QTest::keyClick(w.get(), Qt::Key_9, Qt::ControlModifier);
        QCOMPARE(w->current_page_key(), NAV_ITEMS.back().key);
    }

    // A text field keeps Ctrl+← / Ctrl+→ for moving by words.
    void a_text_field_keeps_its_word_keys() {
        auto w = window_with_fakes();
        auto* field = new QLineEdit(QStringLiteral("Bruchrechnen üben"), w->page(QStringLiteral("setup")));
        field->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        field->setFocus();
        field->setCursorPosition(field->text().size());
        w->set_active_week({2026, 10});
        QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(field->cursorPosition(), 13);
        QTest::keyClick(field, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(field->cursorPosition(), 17);
        QCOMPARE(w->week_label()->text(), QStringLiteral("KW 10 – 2026"));
    }

    // The automatic backup may fail; the window closes all the same.
    void closing_runs_the_hook_and_is_never_refused() {
        MainWindow w(*db_);
        int calls = 0;
        w.set_close_hook([&] {
            ++calls;
            throw std::runtime_error("Backup fehlgeschlagen");
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.close());
        QCOMPARE(calls, 1);
        QVERIFY(!w.isVisible());
    }

    // A close that leaves no backup says so, and closes all the same; at the
    // end of the desktop session it only tells standard error.
    void a_failed_backup_on_close_is_said() {
        const QString backups = QDir(data_dir_path()).filePath(QStringLiteral("backups"));
        QVERIFY(QDir(backups).removeRecursively());
        {
            QFile in_the_way(backups);
            QVERIFY(in_the_way.open(QIODevice::WriteOnly));
        }
        for (const bool session_end : {false, true}) {
            modal::ScriptedModals modals;
            MainWindow w(*db_);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            if (session_end) {
                w.close_at_session_end();
            } else {
                QVERIFY(w.close());
            }
            QVERIFY(!w.isVisible());
            QCOMPARE(modals.count(modal::Kind::Warning), session_end ? 0 : 1);
            if (!session_end) {
                QVERIFY2(modals.last().text.contains(QStringLiteral("Sicherung konnte beim Schließen nicht")),
                         qPrintable(modals.last().text));
            }
        }
        QVERIFY(QFile::remove(backups));
    }

    // The real pages plug into the frame: every button shows its page.
    void clicking_through_the_real_pages() {
        MainWindow w(*db_);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const NavItem& item : NAV_ITEMS) {
            QTest::mouseClick(w.button(item.key), Qt::LeftButton);
            QCOMPARE(w.current_page_key(), item.key);
            QVERIFY(w.page(item.key)->isVisible());
        }
        w.set_active_week({2026, 53});
        QTest::mouseClick(w.next_week_button(), Qt::LeftButton);
        QCOMPARE(w.week_label()->text(), QStringLiteral("KW 1 – 2027"));
    }

    // A right click on a cell of the real window opens its menu; deleting
    // the plan from there asks first and takes the mark off the cell.
    void context_menu_on_a_real_timetable_cell() {
        QTemporaryDir dir;
        Database db(dir.filePath("menu.sqlite3"));
        const qint64 mathe = TimetableStore(db).add_subject("Mathe", "#1976D2", "#0D47A1", "#FFFFFF");
        TimetableStore(db).set_timetable_cell(0, 1, mathe);
        PlanStore(db).write_plan({2026, 11, 0, 1}, {.title = "Brüche"});
        MainWindow w(db);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.set_active_week({2026, 11});
        QTest::mouseClick(w.button(QStringLiteral("timetable")), Qt::LeftButton);
        auto* timetable = static_cast<TimetablePage*>(w.page(QStringLiteral("timetable")));
        QPushButton* cell = timetable->cell_button(0, 1);
        QCOMPARE(cell->text(), QStringLiteral("Mathe •"));

        modal::ScriptedModals modals;
        modals.answer_menu(QStringLiteral("Planung löschen…")).answer(QMessageBox::Yes);
        const QPoint at = cell->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
        QApplication::sendEvent(cell, &event);
        QVERIFY(modals.menu_entries.contains(QStringLiteral("Stunde planen…")));
        QCOMPARE(modals.count(modal::Kind::Question), 1);
        QVERIFY(!PlanStore(db).get_plan({2026, 11, 0, 1}));
        QCOMPARE(cell->text(), QStringLiteral("Mathe"));
    }

    // "KW →" moves the real pages that follow the week: the timetable draws
    // the plan marks of the new week, the day page, opened after the step,
    // shows a day of it; stepped while on Setup, both show the new week.
    void week_button_moves_the_real_timetable_and_day_pages() {
        QTemporaryDir dir;
        Database db(dir.filePath("kw.sqlite3"));
        const qint64 mathe = TimetableStore(db).add_subject("Mathe", "#1976D2", "#0D47A1", "#FFFFFF");
        TimetableStore(db).set_timetable_cell(0, 1, mathe);
        PlanStore(db).write_plan({2026, 11, 0, 1}, {.title = "Brüche"});
        MainWindow w(db);
        w.set_page(QStringLiteral("timetable"));
        w.set_active_week({2026, 10});
        auto* timetable = static_cast<TimetablePage*>(w.page(QStringLiteral("timetable")));
        auto* day = static_cast<DayPage*>(w.page(QStringLiteral("day")));
        QCOMPARE(timetable->cell_button(0, 1)->text(), QStringLiteral("Mathe"));

        QTest::mouseClick(w.next_week_button(), Qt::LeftButton);
        QCOMPARE(timetable->active_week().year, 2026);
        QCOMPARE(timetable->active_week().week, 11);
        QCOMPARE(timetable->cell_button(0, 1)->text(), QStringLiteral("Mathe •"));
        w.set_page(QStringLiteral("day"));
        QCOMPARE(iso_week_of(day->shown_date()), (IsoWeek{2026, 11}));
        QCOMPARE(day->active_week().week, 11);

        w.set_page(QStringLiteral("setup"));
        QTest::mouseClick(w.prev_week_button(), Qt::LeftButton);
        w.set_page(QStringLiteral("day"));
        QCOMPARE(iso_week_of(day->shown_date()), (IsoWeek{2026, 10}));
        w.set_page(QStringLiteral("timetable"));
        QCOMPARE(timetable->active_week().week, 10);
        QCOMPARE(timetable->cell_button(0, 1)->text(), QStringLiteral("Mathe"));
    }

    // A week step reaches the screen in one frame of the page: texts that
    // resize their cards, lines that come and go and the Planen cards built
    // anew are all laid out and shown before the paint, not drawn in the old
    // geometry (or without the new widgets) and then again. The window's own
    // layout places the content at once, not by an animation after the paint.
    void a_week_step_paints_the_page_once_data() {
        QTest::addColumn<QString>("key");
        for (const char* key : {"dashboard", "day", "timetable", "plan"}) {
            QTest::newRow(key) << QString::fromLatin1(key);
        }
    }

    void a_week_step_paints_the_page_once() {
        QFETCH(QString, key);
        QTemporaryDir dir;
        Database db(dir.filePath("frames.sqlite3"));
        const qint64 mathe = TimetableStore(db).add_subject("Mathe", "#1976D2", "#0D47A1", "#FFFFFF");
        const qint64 klasse = TimetableStore(db).add_class("7a");
        // Week 11 is planned on every day, week 10 not: the day page swaps
        // its hint lines for titles, the dashboard its hints.
        for (int day = 0; day < 5; ++day) {
            TimetableStore(db).set_timetable_cell(day, 1, mathe, klasse);
            TimetableStore(db).set_timetable_cell(day, 2, mathe, klasse);
            PlanStore(db).write_plan({2026, 11, day, 1}, {.title = QStringLiteral("Brüche und ein langer Titel, "
                                                                    "der in der Karte umbricht")});
        }
        MainWindow w(db);
        w.set_close_hook([] {});
        // The theme's rules on this window alone: the other tests keep Qt's look.
        QFile theme(theme_path());
        QVERIFY(theme.open(QIODevice::ReadOnly));
        w.setStyleSheet(QString::fromUtf8(theme.readAll()));
        w.resize(1280, 820);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.set_page(key);
        w.set_active_week({2026, 10});
        QTest::qWait(50);
        if (auto* plan = dynamic_cast<PlanenPage*>(w.page(key))) {
            plan->class_list()->setCurrentIndex(plan->class_list()->findText("7a"));
            plan->subject_list()->setCurrentIndex(plan->subject_list()->findText("Mathe"));
            plan->show_button()->click();
            QTest::qWait(50);
            QVERIFY2(!plan->cards().isEmpty(), qPrintable(plan->hint()->text()));
        }

        // Frames (update requests of the window) in which the page was drawn.
        struct FrameCounter : QObject {
            QWidget* window;
            QWidget* page;
            int frame = 0;
            bool released = false;  // counts from the button's release on
            QSet<int> page_frames;
            // Geometry animations of the window's content alive while it is
            // painted: their move lands after the paint, and a second follows.
            int late_moves = 0;
            FrameCounter(QWidget* w, QWidget* p) : window(w), page(p) { qApp->installEventFilter(this); }
            ~FrameCounter() override { qApp->removeEventFilter(this); }
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (watched == window && event->type() == QEvent::UpdateRequest) ++frame;
                if (event->type() == QEvent::MouseButtonRelease) released = true;
                if (released && event->type() == QEvent::Paint && watched->isWidgetType() &&
                    (watched == page || page->isAncestorOf(static_cast<QWidget*>(watched)))) {
                    page_frames.insert(frame);
                    late_moves += int(static_cast<QMainWindow*>(window)
                                          ->centralWidget()
                                          ->findChildren<QPropertyAnimation*>(
                                              Qt::FindDirectChildrenOnly)
                                          .size());
                }
                return false;
            }
        } counter(&w, w.page(key));
        for (QPushButton* button : {w.next_week_button(), w.prev_week_button()}) {
            // Whatever the window still had to draw (item views lay out late,
            // and later still in a slow build) is drawn before the click.
            for (int quiet = 0, last = -1; quiet < 40 && last != counter.frame; ++quiet) {
                last = counter.frame;
                QTest::qWait(50);
            }
            counter.page_frames.clear();
            counter.released = false;
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::qWait(100);
            QCOMPARE(counter.page_frames.size(), 1);
            QCOMPARE(counter.late_moves, 0);
        }
        QCOMPARE(w.active_week().week, 10);
    }

    // Twelve hours a day and names of a hundred letters, at the sizes a
    // teacher's laptop gives: rows keep a readable height and the grid
    // scrolls; combo boxes keep their arrows and cut the names.
    void layouts_hold_with_long_names_and_twelve_hours_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 x 820") << QSize(1280, 820);
        QTest::newRow("1150 x 730") << QSize(1150, 730);
    }
    void layouts_hold_with_long_names_and_twelve_hours() {
        QFETCH(QSize, size);
        const QString out = qEnvironmentVariable("KALVORA_SCREENSHOT_DIR");
        if (!out.isEmpty()) load_theme(*qApp);
        QTemporaryDir dir;
        Database db(dir.filePath(QStringLiteral("lang.sqlite3")));
        const QString class_name = QStringLiteral("Klasse ") + QString(93, QLatin1Char('K'));
        const QString subject_name = QStringLiteral("Fach ") + QString(95, QLatin1Char('F'));
        const qint64 cls = TimetableStore(db).add_class(class_name);
        const qint64 subject = TimetableStore(db).add_subject(subject_name, "#214a72", "#3f86c9", "#ffffff");
        const qint64 mathe = TimetableStore(db).add_subject(QStringLiteral("Mathe"), "#1976D2", "#0D47A1", "#FFFFFF");
        for (int day = 0; day < 5; ++day) {
            TimetableStore(db).set_hours_for_day(day, 12);
            for (int hour = 1; hour <= 12; ++hour) {
                TimetableStore(db).set_timetable_cell(day, hour, (day + hour) % 3 ? mathe : subject, cls);
            }
        }
        MainWindow w(db);
        w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());

        w.set_page(QStringLiteral("timetable"));
        auto* tt = static_cast<TimetablePage*>(w.page(QStringLiteral("timetable")));
        QCOMPARE(tt->row_count(), 12);
        for (int hour = 1; hour <= 12; ++hour) {
            QVERIFY(tt->cell_button(0, hour)->height() >= 44);
        }
        // Rows never touch (once the scroll area laid its content out),
        // headers show whole.
        QTRY_VERIFY(tt->cell_button(0, 2)->y() - tt->cell_button(0, 1)->geometry().bottom() >= 10);
        QVERIFY(tt->weekday_header(0)->height() >= tt->weekday_header(0)->sizeHint().height());
        auto* scroll = tt->findChild<QScrollArea*>(QStringLiteral("timetable_scroll"));
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        if (!out.isEmpty()) QVERIFY(w.grab().save(QDir(out).filePath("timetable_12h_" + tag + ".png")));

        w.set_active_class(cls);
        w.set_page(QStringLiteral("plan"));
        QCoreApplication::processEvents();
        auto* plan = static_cast<PlanenPage*>(w.page(QStringLiteral("plan")));
        for (QComboBox* combo : {plan->class_list(), plan->subject_list()}) {
            auto* elided = static_cast<ElidedComboBox*>(combo);
            QVERIFY(combo->width() <= combo->maximumWidth());
            QVERIFY(combo->geometry().right() < plan->width());
            QVERIFY(elided->shown_text().endsWith(QChar(0x2026)));
            QCOMPARE(combo->itemData(combo->currentIndex(), Qt::ToolTipRole).toString().contains(
                         combo->currentText()),
                     true);
        }
        QCOMPARE(plan->class_list()->currentText(), class_name);
        plan->show_button()->click();
        QVERIFY(!plan->cards().isEmpty());
        QTRY_VERIFY(plan->cards().first()->height() >=
                    plan->cards().first()->minimumSizeHint().height());
        if (!out.isEmpty()) QVERIFY(w.grab().save(QDir(out).filePath("planning_long_" + tag + ".png")));

        w.set_page(QStringLiteral("setup"));
        QCoreApplication::processEvents();
        // Both lists cut the long names; the classes stay in the left column.
        for (const char* name : {"class_list", "subject_list"}) {
            auto* list = w.page(QStringLiteral("setup"))->findChild<RowList*>(QString::fromLatin1(name));
            QVERIFY(list);
            QVERIFY(list->height() >= list->minimumSizeHint().height());  // every row shows
            QVERIFY(list->mapTo(&w, QPoint(list->width(), 0)).x() <= w.width());
            for (int r = 0; r < list->row_count(); ++r) {
                if (list->rows()[size_t(r)].name.size() < 100) continue;
                QVERIFY(list->shown_name(r).endsWith(QChar(0x2026)));
                QVERIFY(list->button_rect(r, 0).right() < list->width());
            }
        }
        QVERIFY(w.page(QStringLiteral("setup"))->findChild<RowList*>(QStringLiteral("class_list"))->width() <
                w.width() / 2);
        if (!out.isEmpty()) QVERIFY(w.grab().save(QDir(out).filePath("setup_long_" + tag + ".png")));
    }

    // One bad stored value never stops the program: the window opens, every
    // page can be visited, a page that cannot read its data says so in
    // German in place of its content, and the others keep working.
    void damaged_store_never_stops_the_window_data() {
        QTest::addColumn<QString>("hours");
        QTest::newRow("trailing comma") << R"({"0": 6, "1": 6,})";
        QTest::newRow("array") << "[6,6,6,6,6]";
        QTest::newRow("fraction") << R"({"0": 6.5})";
        QTest::newRow("word") << "kaputt";
        QTest::newRow("huge") << R"({"0": 100000})";
    }
    void damaged_store_never_stops_the_window() {
        QFETCH(QString, hours);
        const QString out = qEnvironmentVariable("KALVORA_SCREENSHOT_DIR");
        if (!out.isEmpty()) load_theme(*qApp);
        QTemporaryDir dir;
        Database db(dir.filePath(QStringLiteral("kaputt.sqlite3")));
        TimetableStore(db).add_class(QStringLiteral("7c"));
        raw_sql(db)
            .prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('hours_per_day', ?)")
            .bind_all(hours)
            .exec();
        std::unique_ptr<MainWindow> w;
        try {
            w = std::make_unique<MainWindow>(db);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (const NavItem& item : NAV_ITEMS) w->set_page(item.key);
        // Setup lists its classes whatever the hours say.
        QVERIFY(!w->page(QStringLiteral("setup"))->error_panel());
        QVERIFY(w->page(QStringLiteral("setup"))->findChild<QLabel*>());
        // Drawn are at most 12 hours a day; what is stored stays.
        if (auto* tt = qobject_cast<TimetablePage*>(w->page(QStringLiteral("timetable")))) {
            QVERIFY(tt->row_count() <= 12);
        }
        {
            auto stored = raw_sql(db).prepare("SELECT value FROM settings WHERE key = 'hours_per_day'");
            QVERIFY(stored.step());
            QCOMPARE(stored.text(0), hours);
        }

        // A page whose data cannot be read at all shows why in its place.
        raw_sql(db).exec_script("DROP TABLE lesson_plans");
        w->set_page(QStringLiteral("day"));
        QWidget* panel = w->page(QStringLiteral("day"))->error_panel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("PageErrorTitle"))->text(),
                 QStringLiteral("Diese Seite kann gerade nicht angezeigt werden."));
        w->set_page(QStringLiteral("plan"));
        QVERIFY(!w->page(QStringLiteral("plan"))->error_panel());
        w->set_page(QStringLiteral("setup"));
        QVERIFY(!w->page(QStringLiteral("setup"))->error_panel());
        if (!out.isEmpty() && QTest::currentDataTag() == QLatin1String("word")) {
            w->set_page(QStringLiteral("day"));
            w->resize(1150, 730);
            QCoreApplication::processEvents();
            w->grab().save(QDir(out).filePath(QStringLiteral("page_error.png")));
        }
    }
};

KALVORA_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
