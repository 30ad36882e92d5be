/*
 * Tests the day page against a fresh temporary database per case: the pure school-day stepping
 * rules, navigation by start date, active week, date field and arrows, the subject line of a
 * timetable cell, the hour cards, school-free locking, and the plan dialog's save, delete and
 * cancel paths. Each UI case builds a DayPage from the database and a lambda that fixes "today",
 * calls refresh(), then finds widgets by object name. Scripted modals record every menu, dialog
 * and message box and answer them from replies queued beforehand, so a test proves which prompts
 * appeared by counting and reading the recorded calls. Plans are keyed {year, ISO week, day,
 * hour}, where day 0 is Monday and hours count from 1, as the dialog title "Montag, 2. Stunde" for
 * key {2026, 8, 0, 2} shows.
 */
#include "test_support.h"

#include "core/calendar.h"
#include "core/lesson_texts.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/paths.h"
#include "ui/pages/day_page.h"
#include "scripted_modals.h"
#include "plan_dialog_script.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Only the title is set; the other three fields, which the tests fill in the order notes,
// material, homework, stay empty.
LessonTexts titled(const QString& title) { return {title, {}, {}, {}}; }

// Parses yyyy-MM-dd only; a mistyped literal yields an invalid QDate, which the navigation data
// also uses on purpose as "no date picked".
QDate d(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// A fresh store per test, so plans and cells of one case never leak into another.
struct Fixture {
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the database file is released before the
    // temporary directory is deleted.
    std::unique_ptr<Database> db;
    Fixture() { db = std::make_unique<Database>(dir.filePath(QStringLiteral("kalvora.sqlite3"))); }
};

QList<QFrame*> hour_cards(DayPage& page) {
    QList<QFrame*> cards;
    // findChildren searches recursively and gives no order by hour, so the cards are sorted by
    // their "hour" property; cards[i] then holds hour i + 1.
    for (QFrame* f : page.findChildren<QFrame*>(QStringLiteral("DayHourCard"))) cards << f;
    std::sort(cards.begin(), cards.end(), [](QFrame* a, QFrame* b) {
        return a->property("hour").toInt() < b->property("hour").toInt();
    });
    return cards;
}

// The text of the line `name`, "<none>" while the card shows no such line.
QString child_text(QWidget* w, const char* name) {
    auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
    return l && !l->isHidden() ? l->text() : QStringLiteral("<none>");
}

// A right-click on an hour card opens its menu; the test's scripted modals
// choose "Stunde planen…" unless told otherwise.
void right_click(QWidget* card, const QString& action = QStringLiteral("Stunde planen…")) {
    // The menu answer is queued before the event because the menu opens synchronously inside
    // sendEvent.
    if (auto* scripted = dynamic_cast<modal::ScriptedModals*>(&modal::backend()))
        scripted->answer_menu(action);
    // sendEvent delivers synchronously, so menu, dialog, store writes and rebuilt cards are all
    // done when this returns. With Qt::CustomContextMenu the widget emits
    // customContextMenuRequested; with Qt::NoContextMenu nothing happens.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), card->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(card, &event);
}

QString make_file(const QString& dir, const QString& name, const QByteArray& content) {
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    // The QFile closes when it leaves scope at return, so the content is on disk before the caller
    // uses the path.
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

}  // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies the rows for the slot of the
// same name.
class DayPageTest : public QObject {
    Q_OBJECT
private slots:
    void school_day_rules_data();
    void school_day_rules();
    void date_field_and_arrows_data();
    void date_field_and_arrows();
    void typed_date_counts_when_complete();
    void subject_line_data();
    void subject_line();
    void hour_cards_show_subject_and_plan();
    void long_words_and_names_stay_inside_the_cards();
    void school_free_day_shows_banner_and_locks();
    void dialog_gets_plan_with_files_and_saves_unchanged();
    void saving_new_plan_stores_files_and_names_failures();
    void delete_removes_plan_rows_and_files();
    void cancel_changes_nothing();
};

// The pure rules, including weekends, week 53 and year ends.
void DayPageTest::school_day_rules_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("expected");

    // "next" keeps a weekday and moves Saturday or Sunday to the following Monday, e.g. Saturday
    // 2.1.2027 → Monday 4.1.2027 across the year end.
    QTest::newRow("next: Saturday → Monday") << "next" << d("2026-02-14") << d("2026-02-16");
    QTest::newRow("next: Sunday → Monday") << "next" << d("2026-02-22") << d("2026-02-23");
    QTest::newRow("next: Wednesday stays") << "next" << d("2026-02-11") << d("2026-02-11");
    QTest::newRow("next: Saturday over year end") << "next" << d("2027-01-02") << d("2027-01-04");
    // "forward" always moves at least one day and skips the weekend, so Friday 13.2. becomes
    // Monday 16.2.
    QTest::newRow("▶ Tuesday → Wednesday") << "forward" << d("2026-02-10") << d("2026-02-11");
    QTest::newRow("▶ Friday → Monday") << "forward" << d("2026-02-13") << d("2026-02-16");
    QTest::newRow("▶ Thursday 31.12. → Friday 1.1.") << "forward" << d("2026-12-31") << d("2027-01-01");
    QTest::newRow("▶ Friday 1.1. → Monday") << "forward" << d("2027-01-01") << d("2027-01-04");
    QTest::newRow("◀ Tuesday → Monday") << "back" << d("2026-02-17") << d("2026-02-16");
    QTest::newRow("◀ Monday → Friday") << "back" << d("2026-02-16") << d("2026-02-13");
    QTest::newRow("◀ Monday 4.1. → Friday 1.1.") << "back" << d("2027-01-04") << d("2027-01-01");
    // "back" skips the weekend in the other direction, here across a year end: Monday 2.1.2023 →
    // Friday 30.12.2022.
    QTest::newRow("◀ Monday 2.1.2023 → Friday 30.12.") << "back" << d("2023-01-02") << d("2022-12-30");
}

void DayPageTest::school_day_rules() {
    QFETCH(QString, rule);
    QFETCH(QDate, from);
    QFETCH(QDate, expected);
    // Any rule other than "next" or "forward" falls through to step_back.
    const QDate got = rule == "next"      ? DayPage::next_school_day(from)
                      : rule == "forward" ? DayPage::step_forward(from)
                                          : DayPage::step_back(from);
    QCOMPARE(got, expected);
}

// The page as the teacher drives it: start, the main window's week, the date
// field and the arrows; the week label always follows the shown date.
void DayPageTest::date_field_and_arrows_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("action");  // start, week, pick, next, prev
    QTest::addColumn<QDate>("before");    // date picked first (next/prev)
    QTest::addColumn<int>("year");        // for week
    QTest::addColumn<int>("week");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<QString>("week_label");

    const QDate sat = d("2026-02-14");  // ISO week 7
    // Today is Saturday in week 7, but the page opens on the next school day, Monday 16.2., so the
    // label shows week 8.
    QTest::newRow("start on a Saturday") << sat << "start" << QDate() << 0 << 0 << d("2026-02-16") << "KW 8 · 2026";
    QTest::newRow("start on a Tuesday") << d("2026-02-10") << "start" << QDate() << 0 << 0 << d("2026-02-10") << "KW 7 · 2026";
    // Choosing today's own week starts from today's next school day, not the week's Monday; from
    // Saturday 14.2. that is Monday 16.2. in week 8.
    QTest::newRow("today's week on a Saturday") << sat << "week" << QDate() << 2026 << 7 << d("2026-02-16") << "KW 8 · 2026";
    QTest::newRow("today's week midweek") << d("2026-02-11") << "week" << QDate() << 2026 << 7 << d("2026-02-11") << "KW 7 · 2026";
    // Any other week opens on its Monday: week 10 of 2026 begins 2.3.2026.
    QTest::newRow("another week: its Monday") << sat << "week" << QDate() << 2026 << 10 << d("2026-03-02") << "KW 10 · 2026";
    QTest::newRow("week 53 starts in December") << sat << "week" << QDate() << 2026 << 53 << d("2026-12-28") << "KW 53 · 2026";
    // ISO week 1 of 2025 begins Monday 30.12.2024, so the shown year differs from the week's year.
    QTest::newRow("week 1 starts in the old year") << sat << "week" << QDate() << 2025 << 1 << d("2024-12-30") << "KW 1 · 2025";
    // Saturday 2.1.2027 belongs to ISO week 53 of 2026; choosing that week leads to Monday
    // 4.1.2027, which the label shows as week 1 of 2027.
    QTest::newRow("today's week 53 on Saturday 2.1.") << d("2027-01-02") << "week" << QDate() << 2026 << 53 << d("2027-01-04") << "KW 1 · 2027";
    // A picked Sunday is moved on to Monday 23.2., week 9, and the date field is set back to the
    // Monday.
    QTest::newRow("picked Sunday") << sat << "pick" << d("2026-02-22") << 0 << 0 << d("2026-02-23") << "KW 9 · 2026";
    QTest::newRow("picked Thursday") << sat << "pick" << d("2026-02-19") << 0 << 0 << d("2026-02-19") << "KW 8 · 2026";
    QTest::newRow("▶ on Friday") << sat << "next" << d("2026-02-13") << 0 << 0 << d("2026-02-16") << "KW 8 · 2026";
    QTest::newRow("◀ on Monday") << sat << "prev" << d("2026-02-16") << 0 << 0 << d("2026-02-13") << "KW 7 · 2026";
    QTest::newRow("◀ on Tuesday") << sat << "prev" << d("2026-02-17") << 0 << 0 << d("2026-02-16") << "KW 8 · 2026";
    // Thursday 31.12.2026 steps to Friday 1.1.2027, which still belongs to ISO week 53 of 2026.
    QTest::newRow("▶ into the new year, week 53") << sat << "next" << d("2026-12-31") << 0 << 0 << d("2027-01-01") << "KW 53 · 2026";
    QTest::newRow("◀ back into week 53") << sat << "prev" << d("2027-01-04") << 0 << 0 << d("2027-01-01") << "KW 53 · 2026";
    // Friday 31.12.2021 steps over the weekend to Monday 3.1.2022, week 1 of 2022.
    QTest::newRow("▶ across a year end") << sat << "next" << d("2021-12-31") << 0 << 0 << d("2022-01-03") << "KW 1 · 2022";
}

void DayPageTest::date_field_and_arrows() {
    QFETCH(QDate, today);
    QFETCH(QString, action);
    QFETCH(QDate, before);
    QFETCH(int, year);
    QFETCH(int, week);
    QFETCH(QDate, expected);
    QFETCH(QString, week_label);

    Fixture fx;
    modal::ScriptedModals modals;
    // The page asks this lambda for today, so each row runs on its fixed date, never on the clock.
    DayPage page(*fx.db, [today] { return today; });
    page.refresh();
    auto* field = page.findChild<QDateEdit*>(QStringLiteral("DayDateEdit"));
    QVERIFY(field);

    // Rows with action "start" skip all three steps, so the shown date comes from today alone.
    if (action == "week") page.set_active_week({year, week});
    // setDate emits the field's change signal as a user pick would; for next and prev it sets the
    // date the arrow starts from.
    if (before.isValid()) field->setDate(before);  // as the teacher picks it
    if (action == "next") QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("DayNextButton")), Qt::LeftButton);
    if (action == "prev") QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("DayPrevButton")), Qt::LeftButton);

    QCOMPARE(page.shown_date(), expected);
    QCOMPARE(field->date(), expected);
    // The expected week is derived from the expected date, so the check also covers rows where
    // set_active_week got a different week, such as row 137.
    const IsoWeek w = iso_week_of(expected);
    QCOMPARE(page.active_week().year, w.year);
    QCOMPARE(page.active_week().week, w.week);
    QCOMPARE(child_text(&page, "DayWeekLabel"), week_label);
    // WEEKDAYS is indexed from 0 for Monday, since dayOfWeek() returns 1 for Monday.
    QCOMPARE(child_text(&page, "DayDateLabel"),
             WEEKDAYS.value(expected.dayOfWeek() - 1) + " · " + expected.toString("dd.MM.yyyy"));
    // Navigation must open no menu, dialog or message.
    QVERIFY(modals.calls.empty());
}

void DayPageTest::typed_date_counts_when_complete() {
    Fixture fx;
    DayPage page(*fx.db, [] { return d("2026-02-16"); });
    page.refresh();
    auto* field = page.findChild<QDateEdit*>(QStringLiteral("DayDateEdit"));
    field->setFocus();
    field->setSelectedSection(QDateTimeEdit::DaySection);
    // The half-typed date 02.02. must not move the page yet, so the shown date stays 16.02.
    QTest::keyClicks(field, "2");  // 02.02. on the way to 21.02., a Saturday
    QCOMPARE(page.shown_date(), d("2026-02-16"));
    QTest::keyClicks(field, "1");
    // Return commits 21.02., a Saturday, which the page turns into Monday 23.02. and writes back
    // into the field.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(page.shown_date(), d("2026-02-23"));
    QCOMPARE(field->date(), d("2026-02-23"));
}

void DayPageTest::subject_line_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("split");
    QTest::addColumn<QString>("klass");
    QTest::addColumn<QString>("expected");

    // No subject shows "—"; a split subject is joined with " / "; a class follows after one space,
    // even behind "—".
    QTest::newRow("empty cell") << "" << "" << "" << "—";
    QTest::newRow("subject") << "Deutsch" << "" << "" << "Deutsch";
    QTest::newRow("subject and class") << "Deutsch" << "" << "3a" << "Deutsch 3a";
    QTest::newRow("split with class") << "Deutsch" << "Kunst" << "3a" << "Deutsch / Kunst 3a";
    QTest::newRow("class without subject") << "" << "" << "3a" << "— 3a";
}

void DayPageTest::subject_line() {
    QFETCH(QString, subject);
    QFETCH(QString, split);
    QFETCH(QString, klass);
    QFETCH(QString, expected);

    Fixture fx;
    Database& db = *fx.db;
    // Blank columns leave their id empty, so the matching store call is skipped and nothing is
    // written for them.
    std::optional<qint64> sid, sid2, cid;
    if (!subject.isEmpty())
        sid = TimetableStore(db).add_subject(subject, "#214a72", "#2f6aa3", "#ffffff");
    if (!split.isEmpty())
        sid2 = TimetableStore(db).add_subject(split, "#4a2172", "#6a2fa3", "#ffffff");
    if (!klass.isEmpty()) cid = TimetableStore(db).add_class(klass);
    // The cell is day 1, hour 2; it is written without a week, yet read below for week 10 of 2026.
    if (sid || cid) TimetableStore(db).set_timetable_cell(1, 2, sid, cid);
    if (sid2) TimetableStore(db).set_timetable_split(1, 2, sid2);

    QCOMPARE(DayPage::subject_line_for_cell(db, {2026, 10}, 1, 2), expected);
}

void DayPageTest::hour_cards_show_subject_and_plan() {
    Fixture fx;
    Database& db = *fx.db;
    const qint64 de = TimetableStore(db).add_subject("Deutsch", "#214a72", "#2f6aa3", "#ffffff");
    const qint64 ku = TimetableStore(db).add_subject("Kunst", "#4a2172", "#6a2fa3", "#ffffff");
    const qint64 c3a = TimetableStore(db).add_class("3a");
    // Tuesday gets three hours, Wednesday none; Monday keeps no stored count.
    TimetableStore(db).set_hours_for_day(1, 3);  // Dienstag
    TimetableStore(db).set_hours_for_day(2, 0);  // Mittwoch
    TimetableStore(db).set_timetable_cell(1, 1, de, c3a);
    TimetableStore(db).set_timetable_split(1, 1, ku);
    // The title holds markup characters to prove the card shows them literally.
    PlanStore(db).write_plan({2026, 7, 1, 1}, titled("<b>Brüche</b> & Co"));
    // A plan with only notes, for hour 2, checks that an empty title still counts as a plan.
    PlanStore(db).write_plan({2026, 7, 1, 2}, LessonTexts{"", "nur Notizen", "", ""});
    // This plan lies in week 8, so it must not show on Tuesday of week 7.
    PlanStore(db).write_plan({2026, 8, 1, 3}, titled("Nächste Woche"));

    modal::ScriptedModals modals;
    // Tuesday 10.2.2026, ISO week 7.
    DayPage page(db, [] { return d("2026-02-10"); });
    page.refresh();
    QList<QFrame*> cards = hour_cards(page);
    QCOMPARE(cards.size(), 3);

    QCOMPARE(child_text(cards[0], "DayHourSubject"), QString("Deutsch / Kunst 3a"));
    auto* title = cards[0]->findChild<QLabel*>("DayHourTitle");
    QVERIFY(title);
    QCOMPARE(title->text(), QString("<b>Brüche</b> & Co"));
    QCOMPARE(title->textFormat(), Qt::PlainText);  // the teacher's text is never markup
    QCOMPARE(child_text(cards[0], "DayHourHint"), QString("<none>"));

    // A plan with an empty title is still a plan: no "Keine Planung" hint.
    QCOMPARE(child_text(cards[1], "DayHourSubject"), QString("—"));
    QCOMPARE(child_text(cards[1], "DayHourTitle"), QString());
    QCOMPARE(child_text(cards[1], "DayHourHint"), QString("<none>"));

    // Hour 3 has a plan only in the next week.
    QCOMPARE(child_text(cards[2], "DayHourTitle"), QString("<none>"));
    QCOMPARE(child_text(cards[2], "DayHourHint"), QString("Keine Planung. (Rechtsklick → Stunde planen …)"));
    // Cards of a normal day use Qt::CustomContextMenu, which is how right_click reaches their
    // menu.
    QCOMPARE(cards[2]->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(!page.findChild<QFrame*>("DaySchoolFreeBanner"));

    // Next week's Tuesday shows next week's plan; a refresh leaves no stale cards.
    page.set_active_week({2026, 8});
    // Today is not in week 8, so the page opens on that week's Monday.
    QCOMPARE(page.shown_date(), d("2026-02-16"));
    QCOMPARE(hour_cards(page).size(), 6);  // Monday: no stored count, six hours
    page.pick_date(d("2026-02-17"));
    cards = hour_cards(page);
    QCOMPARE(cards.size(), 3);
    QCOMPARE(child_text(cards[2], "DayHourTitle"), QString("Nächste Woche"));
    // Hour 1 had a plan only in week 7, so week 8 shows the hint; cards are rebuilt per date, not
    // reused.
    QCOMPARE(child_text(cards[0], "DayHourHint"), QString("Keine Planung. (Rechtsklick → Stunde planen …)"));

    // A weekday with no hours shows the labels only.
    page.pick_date(d("2026-02-18"));
    // Zero stored hours gives no card at all, unlike a day without a stored count.
    QCOMPARE(hour_cards(page).size(), 0);
    QCOMPARE(child_text(&page, "DayDateLabel"), QString("Mittwoch · 18.02.2026"));
    QVERIFY(modals.calls.empty());
}

// A pasted link of 320 letters and a subject of 100 wrap inside their card
// at 1150 pixels; the card never reaches past the visible area.
void DayPageTest::long_words_and_names_stay_inside_the_cards() {
    Fixture fx;
    Database& db = *fx.db;
    // 100 letters with no break point in them.
    const QString subject_name = QString(100, QLatin1Char('M'));
    TimetableStore(db).set_timetable_cell(
        1, 1, TimetableStore(db).add_subject(subject_name, "#214a72", "#2f6aa3", "#ffffff"));
    const QString word = QStringLiteral("https://") + QString(312, QLatin1Char('x'));
    PlanStore(db).write_plan({2026, 7, 1, 1}, titled(word));

    DayPage page(db, [] { return d("2026-02-10"); });
    page.refresh();
    page.resize(1150, 640);
    // Showing the page and waiting for exposure lets the layout compute real geometry before
    // widths are compared.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    auto* scroll = page.findChild<QScrollArea*>("DayScroll");
    QFrame* card = hour_cards(page).first();
    QVERIFY(card->width() <= scroll->viewport()->width());
    auto* title = card->findChild<QLabel*>("DayHourTitle");
    // The label may contain zero-width spaces (U+200B) as break points; stripping them must give
    // back the exact word.
    QCOMPARE(title->text().remove(QChar(0x200B)), word);  // shown whole, only breakable
    // Taller than two font lines means the word wrapped instead of widening the card.
    QVERIFY(title->height() > 2 * title->fontMetrics().height());
    auto* subject = card->findChild<QLabel*>("DayHourSubject");
    QVERIFY(subject->geometry().right() <= card->contentsRect().right());
}

void DayPageTest::school_free_day_shows_banner_and_locks() {
    Fixture fx;
    Database& db = *fx.db;
    // Friday, day 4, gets two hours.
    TimetableStore(db).set_hours_for_day(4, 2);
    // The reason holds markup characters to prove the banner shows them as plain text.
    TimetableStore(db).set_school_free("2026-02-13", true, "Zeugnisse <i>heute</i>");
    PlanStore(db).write_plan({2026, 7, 4, 2}, titled("Rückblick"));

    modal::ScriptedModals modals;
    // Today is the free Friday itself; the page still shows it with its hours.
    DayPage page(db, [] { return d("2026-02-13"); });
    page.refresh();

    auto* banner = page.findChild<QFrame*>("DaySchoolFreeBanner");
    QVERIFY(banner);
    QCOMPARE(child_text(banner, "DaySchoolFreeReason"), QString("Zeugnisse <i>heute</i>"));
    QCOMPARE(banner->findChild<QLabel*>("DaySchoolFreeReason")->textFormat(), Qt::PlainText);

    const QList<QFrame*> cards = hour_cards(page);
    QCOMPARE(cards.size(), 2);
    // Hour 1 has no plan and gets the school-free hint instead of the planning hint.
    QCOMPARE(child_text(cards[0], "DayHourHint"), QString("Schulfrei – keine Planung möglich"));
    QCOMPARE(child_text(cards[1], "DayHourTitle"), QString("Rückblick"));
    // Hour 2 keeps its stored plan on screen with a read-only line added.
    QCOMPARE(child_text(cards[1], "DayHourLock"), QString("Schulfrei – schreibgeschützt"));
    for (QFrame* card : cards) {
        // Qt::NoContextMenu makes the right-click do nothing, so the queued menu answer is never
        // used and no call is recorded.
        QCOMPARE(card->contextMenuPolicy(), Qt::NoContextMenu);
        right_click(card);
    }
    QCOMPARE(modals.count(modal::Kind::Dialog), 0);
    QVERIFY(modals.calls.empty());

    // A day that became free after the cards were built is still locked.
    TimetableStore(db).set_school_free("2026-02-13", false);
    page.refresh();
    QVERIFY(!page.findChild<QFrame*>("DaySchoolFreeBanner"));
    // Marked free again only in the store, with no refresh, so the check below must read the store
    // when the card is clicked.
    TimetableStore(db).set_school_free("2026-02-13", true, "");
    right_click(hour_cards(page)[0]);
    QCOMPARE(modals.count(modal::Kind::Dialog), 0);
    // The check runs before any menu, so the information box is the only recorded call.
    QCOMPARE(modals.calls.size(), size_t(1));
    QCOMPARE(modals.last().kind, modal::Kind::Information);
    QCOMPARE(modals.last().title, QString("Schulfrei"));
    // With an empty reason the text ends in "Schulfrei"; with a reason, ": " and the reason
    // follow, as below.
    QCOMPARE(modals.last().text, QString("Dieser Tag ist schulfrei und kann nicht bearbeitet werden.\n\nSchulfrei"));

    TimetableStore(db).set_school_free("2026-02-13", true, "Ferien");
    // Calling plan_hour directly is refused the same way as a right-click.
    page.plan_hour(1);
    QCOMPARE(modals.last().text, QString("Dieser Tag ist schulfrei und kann nicht bearbeitet werden.\n\nSchulfrei: Ferien"));
    QCOMPARE(modals.count(modal::Kind::Dialog), 0);
    QCOMPARE(PlanStore(db).get_plan({2026, 7, 4, 2})->texts.title, QString("Rückblick"));
}

void DayPageTest::dialog_gets_plan_with_files_and_saves_unchanged() {
    Fixture fx;
    Database& db = *fx.db;
    const qint64 de = TimetableStore(db).add_subject("Deutsch", "#214a72", "#2f6aa3", "#ffffff");
    const qint64 ku = TimetableStore(db).add_subject("Kunst", "#4a2172", "#6a2fa3", "#ffffff");
    const qint64 c3a = TimetableStore(db).add_class("3a");
    // Monday, day 0, hour 2 with a split subject and a class.
    TimetableStore(db).set_timetable_cell(0, 2, de, c3a);
    TimetableStore(db).set_timetable_split(0, 2, ku);
    // The leading spaces in the notes must survive the round trip unchanged.
    PlanStore(db).write_plan({2026, 8, 0, 2},
                             LessonTexts{"Gedicht", "  Vortrag", "Arbeitsblatt", "lesen"});
    // The row id is kept to prove that saving unchanged texts keeps the same row and with it the
    // attachment link.
    const qint64 rowid = *PlanStore(db).plan_rowid({2026, 8, 0, 2});
    // Stored name first, original name second, matching stored_path and original_name read back
    // later.
    const qint64 att =
        PlanStore(db).add_attachment(rowid, "0123456789abcdef0123456789abcdef.pdf", "gedicht.pdf");

    modal::ScriptedModals modals;
    // Saturday 14.2. opens on Monday 16.2., week 8, where the plan lies.
    DayPage page(db, [] { return d("2026-02-14"); });  // Saturday: shows Monday of week 8
    page.refresh();
    PlanSeen seen;
    // The reply saves exactly the texts shown, and seen records what the dialog was given.
    modals.answer_dialog(answer_plan(
        {"save", LessonTexts{"Gedicht", "  Vortrag", "Arbeitsblatt", "lesen"}, {}, {}, {}}, &seen));

    // cards[1] is hour 2.
    right_click(hour_cards(page)[1]);
    QCOMPARE(seen.runs, 1);
    QCOMPARE(seen.window_title, QString("Stunde planen – Montag, 2. Stunde"));
    QVERIFY(seen.head.endsWith(QString("Fach: <b>Deutsch / Kunst 3a</b>")));
    QCOMPARE(seen.shown.title, QString("Gedicht"));
    QCOMPARE(seen.shown.notes, QString("  Vortrag"));
    QCOMPARE(seen.shown.material, QString("Arbeitsblatt"));
    QCOMPARE(seen.shown.homework, QString("lesen"));
    // The dialog receives the plan's attachment ids.
    QCOMPARE(seen.file_ids, std::vector<qint64>{att});

    const auto plan = PlanStore(db).get_plan({2026, 8, 0, 2});
    QCOMPARE(plan->texts.material, QString("Arbeitsblatt"));
    QCOMPARE(plan->texts.notes, QString("  Vortrag"));
    QCOMPARE(*PlanStore(db).plan_rowid({2026, 8, 0, 2}), rowid);
    QCOMPARE(PlanStore(db).list_attachments(rowid).size(), size_t(1));
    QCOMPARE(modals.calls.size(), size_t(2));  // the menu and the dialog, no message

    // An hour without a plan opens the dialog without a record.
    modals.answer_dialog(answer_plan({"cancel", {}, {}, {}, {}}, &seen));
    // Hour 1 has no plan, so delete is disabled and all fields start empty.
    right_click(hour_cards(page)[0]);
    QCOMPARE(seen.runs, 2);
    QVERIFY(!seen.delete_enabled);
    QCOMPARE(seen.shown.title, QString());
    QVERIFY(seen.head.endsWith(QString("Fach: <b>—</b>")));
}

void DayPageTest::saving_new_plan_stores_files_and_names_failures() {
    Fixture fx;
    Database& db = *fx.db;
    QTemporaryDir src;
    const QString sheet = make_file(src.path(), "Blatt 1.pdf", "pdf");
    // A second file that the reply's callback deletes while the dialog runs, so storing it fails.
    const QString missing = make_file(src.path(), "weg.docx", "doc");

    modal::ScriptedModals modals;
    DayPage page(db, [] { return d("2026-02-10"); });
    page.refresh();
    modals.answer_dialog(
        answer_plan({"save", LessonTexts{"Brüche", "", "Pizza", ""}, {sheet, missing}, {}, [&] {
                         QFile::remove(missing);
                     }}));

    // Tuesday has no stored hour count here, so the default cards exist and cards[3] is hour 4.
    right_click(hour_cards(page)[3]);
    const auto plan = PlanStore(db).get_plan({2026, 7, 1, 4});
    QVERIFY(plan);
    QCOMPARE(plan->texts.title, QString("Brüche"));
    QCOMPARE(plan->texts.material, QString("Pizza"));
    QVERIFY(!plan->class_id);  // the day page writes no class

    const auto rowid = PlanStore(db).plan_rowid({2026, 7, 1, 4});
    const auto atts = PlanStore(db).list_attachments(*rowid);
    QCOMPARE(atts.size(), size_t(1));
    QCOMPARE(atts[0].original_name, QString("Blatt 1.pdf"));
    // The stored name is 32 lowercase hex digits plus the original extension.
    QVERIFY(QRegularExpression("^[0-9a-f]{32}\\.pdf$").match(atts[0].stored_path).hasMatch());
    // The copy exists under attachments_dir(), not at its source path.
    QVERIFY(QFile::exists(QDir(attachments_dir()).filePath(atts[0].stored_path)));

    // The file that could not be stored is named, not silently dropped.
    QCOMPARE(modals.calls.size(), size_t(3));  // the menu, the dialog, then the note
    QCOMPARE(modals.last().kind, modal::Kind::Warning);
    QVERIFY(modals.last().text.contains("weg.docx"));
    QVERIFY(!modals.last().text.contains("Blatt 1.pdf"));
    // The card is rebuilt after saving and shows the new title.
    QCOMPARE(child_text(hour_cards(page)[3], "DayHourTitle"), QString("Brüche"));
}

void DayPageTest::delete_removes_plan_rows_and_files() {
    Fixture fx;
    Database& db = *fx.db;
    PlanStore(db).write_plan({2026, 7, 1, 1}, titled("Weg damit"));
    const qint64 rowid = *PlanStore(db).plan_rowid({2026, 7, 1, 1});
    // A real file in the attachments folder that one attachment row points to.
    const QString kept = make_file(attachments_dir(), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.txt", "x");
    PlanStore(db).add_attachment(rowid, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt",
                                 "fehlt.txt");  // file already gone
    PlanStore(db).add_attachment(rowid, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.txt", "da.txt");

    modal::ScriptedModals modals;
    DayPage page(db, [] { return d("2026-02-10"); });
    page.refresh();
    // The reply edits the title before deleting; the question must still name the stored title.
    modals.answer_dialog(answer_plan({"delete", LessonTexts{"geändert", "", "", ""}, {}, {}, {}}));

    right_click(hour_cards(page)[0]);
    QVERIFY(!PlanStore(db).get_plan({2026, 7, 1, 1}));
    QVERIFY(PlanStore(db).list_attachments(rowid).empty());
    // The existing file is removed; the missing one raises no message.
    QVERIFY(!QFile::exists(kept));
    // The menu, the dialog and its question before deleting; no message.
    QCOMPARE(modals.calls.size(), size_t(3));
    // The count includes both rows, the one whose file was already missing as well.
    QCOMPARE(modals.last().text, QStringLiteral("Die Planung „Weg damit“ wirklich löschen?\n"
                                                "Die 2 Dateien der Planung werden mit gelöscht."));
    QCOMPARE(child_text(hour_cards(page)[0], "DayHourHint"), QString("Keine Planung. (Rechtsklick → Stunde planen …)"));
}

void DayPageTest::cancel_changes_nothing() {
    Fixture fx;
    Database& db = *fx.db;
    PlanStore(db).write_plan({2026, 7, 1, 1}, titled("Bleibt"));
    QTemporaryDir src;
    const QString file = make_file(src.path(), "neu.txt", "x");

    modal::ScriptedModals modals;
    DayPage page(db, [] { return d("2026-02-10"); });
    page.refresh();
    // The reply changes the title and adds a file before cancelling; neither may reach the store.
    const PlanAnswer cancel{"cancel", LessonTexts{"Anders", "", "", ""}, {file}, {}, {}};
    // answer_dialog returns the modals, so two replies are queued, one per right-click below.
    modals.answer_dialog(answer_plan(cancel)).answer_dialog(answer_plan(cancel));

    right_click(hour_cards(page)[0]);
    // Hour 2 has no plan; cancelling must not create one.
    right_click(hour_cards(page)[1]);
    QCOMPARE(modals.count(modal::Kind::Dialog), 2);
    QCOMPARE(PlanStore(db).get_plan({2026, 7, 1, 1})->texts.title, QString("Bleibt"));
    QVERIFY(!PlanStore(db).get_plan({2026, 7, 1, 2}));
    // The file given to the cancelled dialog was never attached.
    QVERIFY(PlanStore(db).list_attachments(*PlanStore(db).plan_rowid({2026, 7, 1, 1})).empty());
    // Two menus, their dialogs and the question before dropping what was typed.
    QCOMPARE(modals.calls.size(), size_t(6));
    // Each cancel of changed input asks one question before the typed text is dropped.
    QCOMPARE(modals.count(modal::Kind::Question), 2);
}

// The included moc output supplies the meta-object code for the Q_OBJECT class declared in this
// .cpp file.
KALVORA_TEST_MAIN(DayPageTest)
#include "test_day_page.moc"
