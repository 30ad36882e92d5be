/*
 * Shows one school day of the active week as a column of hour cards, with arrow buttons, a date
 * field, a week label and a print button above them. Every change of date goes through show_date,
 * which ignores dates outside the date field's range, sets the field with its signal blocked and
 * then calls refresh. refresh reads whether the day is school-free and the week's timetable; it
 * adds or discards HourCards until their number matches the hours drawn for that weekday, and
 * fill_hour_card shows only the lines that apply. The date rules move weekend dates to a school
 * day. A right-click on a card opens plan editing or moves plans, and the page refreshes when
 * something changed.
 */
#include "day_page.h"

#include "core/calendar.h"
#include "core/cell_look.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "ui/guard.h"
#include "ui/widgets/time_field.h"
#include "core/hours.h"
#include "ui/plan_editing.h"
#include "ui/widgets/layout_changes.h"
#include "ui/modal.h"
#include "ui/widgets/move_plans.h"
#include "ui/widgets/page_scroll.h"
#include "ui/widgets/print_week.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/teacher_text.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Text-presentation selector: the arrows stay plain glyphs, never emoji.
const QString TEXT_STYLE = QString(QChar(0xFE0E));

// fill_hour_card picks one of these texts by case: the hint for an hour without a plan on a school
// day, the school-free line for an hour without a plan on a free day, and the read-only line for a
// plan on a free day.
const QString NO_PLAN_HINT = QStringLiteral("Keine Planung. (Rechtsklick → Stunde planen …)");
const QString FREE_NO_PLAN = QStringLiteral("Schulfrei – keine Planung möglich");
const QString FREE_READ_ONLY = QStringLiteral("Schulfrei – schreibgeschützt");

QLabel* plain_line(const QString& text, QWidget* parent) {
    // Teacher's texts are never read as markup.
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- date rules

QDate DayPage::next_school_day(const QDate& d) {
    // Weekends go forward to Monday: a Saturday gains two days and a Sunday one; Monday to Friday
    // come back unchanged.
    switch (d.dayOfWeek()) {
    case Qt::Saturday: return d.addDays(2);
    case Qt::Sunday: return d.addDays(1);
    default: return d;
    }
}

QDate DayPage::step_forward(const QDate& d) {
    // A Friday steps to Saturday, which then gains two more days and becomes Monday; a Thursday
    // simply gives Friday.
    const QDate n = d.addDays(1);
    return n.dayOfWeek() == Qt::Saturday ? n.addDays(2) : n;
}

QDate DayPage::step_back(const QDate& d) {
    // A Monday steps back to Sunday, which loses two more days and becomes Friday.
    const QDate p = d.addDays(-1);
    return p.dayOfWeek() == Qt::Sunday ? p.addDays(-2) : p;
}

QDate DayPage::day_for_week(int year, int week, const QDate& today) {
    // For the current week the page shows today, moved forward by next_school_day when today is a
    // weekend; for any other week it shows that week's Monday.
    if (iso_week_of(today) == IsoWeek{year, week}) return next_school_day(today);
    return iso_week_monday(year, week);
}

// ---------------------------------------------------------------- subject line

QString DayPage::subject_line_for_cell(Database& db, const IsoWeek& week, int weekday, int hour) {
    CellRecord cell;
    // If the read fails, cell stays default-constructed and cell_look describes an empty cell.
    run_silently([&] { cell = TimetableCalendar(db).lesson(week, weekday, hour); });
    return cell_look(db, cell, weekday, hour, std::nullopt).subject_line;
}

// ---------------------------------------------------------------- page

DayPage::DayPage(Database& db, QWidget* parent)
    : DayPage(db, [] { return QDate::currentDate(); }, parent) {}

// today is injected so that the starting date and day_for_week use the same clock; the other
// constructor passes the system date.
DayPage::DayPage(Database& db, std::function<QDate()> today, QWidget* parent)
    : Page(parent), db_(db), today_(std::move(today)) {
    shown_date_ = next_school_day(today_());
    const IsoWeek w = iso_week_of(shown_date_);
    active_week_ = w;
    // build_layout must run first because it creates date_edit_; the blocker keeps dateChanged
    // from calling pick_date and refresh while the page is still being built.
    build_layout();
    {
        const QSignalBlocker block(date_edit_);
        date_edit_->setDate(shown_date_);
    }
}

void DayPage::build_layout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(6);

    auto* title = new QLabel(QStringLiteral("Tag"), this);
    title->setProperty("role", "sectiontitle");
    root->addWidget(title);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // TEXT_STYLE after each arrow keeps it a text glyph.
    prev_button_ = new QPushButton(QStringLiteral("◀") + TEXT_STYLE, this);
    prev_button_->setObjectName(QStringLiteral("DayPrevButton"));
    next_button_ = new QPushButton(QStringLiteral("▶") + TEXT_STYLE, this);
    next_button_->setObjectName(QStringLiteral("DayNextButton"));
    for (QPushButton* b : {prev_button_, next_button_}) {
        b->setProperty("role", "ghost");
        b->setFixedSize(38, 30);
        row->addWidget(b);
    }
    date_edit_ = new_date_field(this);
    date_edit_->setObjectName(QStringLiteral("DayDateEdit"));
    date_edit_->setCalendarPopup(true);
    date_edit_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date_edit_->setFixedHeight(30);
    // A date being typed counts once it is complete: a half-typed weekend
    // would otherwise jump to Monday under the teacher's fingers.
    date_edit_->setKeyboardTracking(false);
    // Month and day names in the popup follow the German interface.
    date_edit_->setLocale(QLocale(QLocale::German, QLocale::Germany));
    // The calendar popup is a separate widget, so the German locale is copied onto it as well.
    date_edit_->calendarWidget()->setLocale(date_edit_->locale());
    // Its popup is a window of its own: the theme finds it by this name.
    date_edit_->calendarWidget()->setObjectName(QStringLiteral("DayCalendar"));
    row->addWidget(date_edit_, 1);
    row->addStretch(1);
    week_label_ = new QLabel(this);
    week_label_->setObjectName(QStringLiteral("DayWeekLabel"));
    week_label_->setProperty("role", "muted");
    week_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(week_label_);
    print_button_ = new QPushButton(QStringLiteral("Tag drucken…"), this);
    print_button_->setObjectName(QStringLiteral("DayPrintButton"));
    print_button_->setProperty("role", "ghost");
    print_button_->setFixedHeight(30);
    row->addWidget(print_button_);
    root->addLayout(row);

    date_label_ = new QLabel(this);
    date_label_->setObjectName(QStringLiteral("DayDateLabel"));
    date_label_->setProperty("role", "muted");
    root->addWidget(date_label_);

    scroll_ = new PageScroll(this);
    scroll_->setObjectName(QStringLiteral("DayScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The scroll area styles its bar while it is built, before it has the
    // name the theme's rules for the bar look for.
    scroll_->verticalScrollBar()->style()->unpolish(scroll_->verticalScrollBar());
    scroll_->verticalScrollBar()->style()->polish(scroll_->verticalScrollBar());
    // The content widget has no parent here; setWidget hands it to the scroll area.
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("DayContent"));
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(8);
    // The final stretch keeps the cards at the top; build_hour_card inserts cards before it and
    // update_banner inserts the banner at index 0.
    content_layout_->addStretch(1);
    scroll_->setWidget(content_);
    root->addWidget(scroll_, 1);

    connect(print_button_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [this] { print_shown_day(); }); });
    connect(prev_button_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [this] { step_previous(); }); });
    connect(next_button_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [this] { step_next(); }); });
    // show_date sets the field with its signals blocked, so this handler does not run again for
    // the date it has just written.
    connect(date_edit_, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { run_guarded(this, [this, d] { pick_date(d); }); });
}

void DayPage::show_date(const QDate& d) {
    // A step past the date field's range would leave field and page apart.
    if (!d.isValid() || d < date_edit_->minimumDate() || d > date_edit_->maximumDate()) return;
    shown_date_ = d;
    const IsoWeek w = iso_week_of(d);
    active_week_ = w;
    {
        const QSignalBlocker block(date_edit_);
        date_edit_->setDate(d);
    }
    // refresh also runs when the date has not changed, for example when a weekend pick lands on
    // the Monday that is already shown.
    refresh();
}

void DayPage::set_active_week(const IsoWeek& week) {
    show_date(day_for_week(week.year, week.week, today_()));
}

// A picked Sunday becomes the following Monday, and show_date writes that Monday back into the
// field.
void DayPage::pick_date(const QDate& d) { show_date(next_school_day(d)); }
void DayPage::step_next() { show_date(step_forward(shown_date_)); }
void DayPage::step_previous() { show_date(step_back(shown_date_)); }

void DayPage::print_shown_day() { print_day(this, db_, shown_date_); }

std::pair<bool, QString> DayPage::school_free_state() const {
    std::pair<bool, QString> state{false, QString()};
    // If the read fails, the day counts as a school day with no reason.
    run_silently([&] { state = TimetableStore(db_).is_school_free(iso_date(shown_date_)); });
    return state;
}

// The cards of the last refresh are kept and only their texts change: a week
// step or a day step builds and styles no new widgets unless the number of
// hours grows or a card needs a kind of line for the first time.
void DayPage::refresh() {
    const auto snapshot = db_.read_snapshot();
    // dayOfWeek runs from 1 (Monday) to 7, so weekday is 0 for Monday; the plan and timetable
    // lookups use this zero-based number.
    const int weekday = shown_date_.dayOfWeek() - 1;
    date_label_->setText(WEEKDAYS.value(weekday) + QStringLiteral(" · ") +
                         shown_date_.toString(QStringLiteral("dd.MM.yyyy")));

    const auto [school_free, reason] = school_free_state();
    update_banner(school_free, reason);

    // The timetable is cleared first, so a failed read shows empty cells instead of those of the
    // week shown before.
    lessons_ = WeekTimetable{};
    run_silently([&] { lessons_ = TimetableCalendar(db_).week(active_week_); });
    QString week_text = QStringLiteral("KW %1 · %2").arg(active_week_.week).arg(active_week_.year);
    if (!lessons_.ab_label().isEmpty()) week_text += QStringLiteral(" · ") + lessons_.ab_label();
    week_label_->setText(week_text);
    // For example, eight cards and six drawn hours discard the last two cards; seven hours later
    // on build only the seventh card again.
    const int hours = drawn_hours(TimetableStore(db_).get_hours_per_day(), weekday);
    while (static_cast<int>(cards_.size()) > hours) {
        discard(cards_.back().frame);
        cards_.pop_back();
    }
    for (int hour = 1; hour <= hours; ++hour) {
        if (hour > static_cast<int>(cards_.size())) cards_.push_back(build_hour_card(hour));
        fill_hour_card(cards_[static_cast<size_t>(hour - 1)], weekday, hour, school_free);
    }
}

void DayPage::update_banner(bool school_free, const QString& reason) {
    // The banner is kept while the day stays free for the same reason; it is discarded when the
    // day is no longer free or the reason has changed, and then built anew below.
    if (banner_ && (!school_free || banner_->property("reason").toString() != reason)) {
        discard(banner_);
        banner_ = nullptr;
    }
    if (!school_free || banner_) return;
    banner_ = new QFrame(content_);
    banner_->setObjectName(QStringLiteral("DaySchoolFreeBanner"));
    banner_->setProperty("reason", reason);
    auto* row = new QHBoxLayout(banner_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* head = new QLabel(QStringLiteral("Schulfrei"), banner_);
    head->setProperty("role", "sectiontitle");
    row->addWidget(head);
    if (!reason.isEmpty()) {
        auto* why = plain_line(reason, banner_);
        why->setObjectName(QStringLiteral("DaySchoolFreeReason"));
        why->setProperty("role", "muted");
        why->setWordWrap(true);
        row->addWidget(why, 1);
    } else {
        row->addStretch(1);
    }
    // Index 0 puts the banner above every hour card.
    insert_shown(content_layout_, 0, banner_);
}

DayPage::HourCard DayPage::build_hour_card(int hour) {
    HourCard c;
    c.frame = new Surface(content_);
    c.frame->setObjectName(QStringLiteral("DayHourCard"));
    // hour is also captured by value in the menu handler below, so a card always opens the menu of
    // its own hour.
    c.frame->setProperty("hour", hour);
    c.frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFrame* card = c.frame;
    // The menu is requested only while fill_hour_card has set CustomContextMenu, which it does on
    // school days.
    connect(card, &QWidget::customContextMenuRequested, this, [this, card, hour](QPoint pos) {
        run_guarded(this, [&] { show_hour_menu(hour, card->mapToGlobal(pos)); });
    });

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* number = new QLabel(QString::number(hour), card);
    number->setObjectName(QStringLiteral("DayHourNumber"));
    number->setProperty("role", "muted");
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(30, 30);
    row->addWidget(number, 0, Qt::AlignTop);

    c.column = new QVBoxLayout();
    c.column->setSpacing(4);
    row->addLayout(c.column, 1);

    // Long names and words (a pasted link) wrap anywhere instead of pushing
    // the card past the window's edge.
    c.subject = plain_line(QString(), card);
    c.subject->setWordWrap(true);
    c.subject->setObjectName(QStringLiteral("DayHourSubject"));
    c.subject->setProperty("role", "muted");
    QFont bold = c.subject->font();
    bold.setWeight(QFont::DemiBold);
    c.subject->setFont(bold);
    c.column->addWidget(c.subject);

    // Cards are only appended and the stretch closes the column.
    const int stretch_at = content_layout_->count() - 1;
    const bool before_stretch =
        stretch_at >= 0 && content_layout_->itemAt(stretch_at)->spacerItem();
    insert_shown(content_layout_, before_stretch ? stretch_at : -1, card);
    return c;
}

void DayPage::fill_hour_card(HourCard& c, int weekday, int hour, bool school_free) {
    // On a free day the card offers no context menu at all.
    c.frame->setContextMenuPolicy(school_free ? Qt::NoContextMenu : Qt::CustomContextMenu);

    const CellRecord cell = lessons_.cell(weekday, hour);
    QString line = cell_look(db_, cell, weekday, hour, std::nullopt).subject_line;
    // A lesson changed for this week alone says what it replaces.
    const auto regular = lessons_.regular(weekday, hour);
    // A week-only change that leaves the slot without a subject, where the regular lesson had one,
    // is shown as "Fällt aus".
    if (regular && !cell.subject_id && regular->subject_id) line = QStringLiteral("Fällt aus");
    c.subject->setText(breakable_text(line.isEmpty() ? QStringLiteral("—") : line));
    QString tip;
    // A regular lesson exists only when this week differs from it, and its subject line goes into
    // the tooltip.
    if (regular) {
        const QString was = cell_look(db_, *regular, weekday, hour, std::nullopt).subject_line;
        tip = QStringLiteral("Nur KW %1: statt %2").arg(active_week_.week).arg(was);
    }
    c.subject->setToolTip(tooltip_text(tip));

    const std::optional<PlanRecord> plan =
        PlanStore(db_).get_plan({active_week_.year, active_week_.week, weekday, hour});
    // A line shows only while it applies (the lines' kinds are looked up by
    // name): title and lock for a plan, the hint without one. A line that no
    // longer applies is hidden and kept for the step that needs it again.
    const auto show_line = [&c](QLabel*& label, bool wanted, const char* name, const char* role,
                                bool wraps, int at) {
        if (!wanted) {
            if (label) label->hide();
            return;
        }
        // An existing line is only shown again; it is never moved or restyled.
        if (label) {
            if (label->isHidden()) label->show();
            return;
        }
        // A line is created once per card and kept from then on, with its name and role set only
        // at creation.
        label = plain_line(QString(), c.frame);
        label->setObjectName(QString::fromLatin1(name));
        if (role) label->setProperty("role", role);
        label->setWordWrap(wraps);
        insert_shown(c.column, at, label);
    };
    // The title goes right under the subject, above a lock line.
    show_line(c.title, plan.has_value(), "DayHourTitle", nullptr, true, 1);
    show_line(c.hint, !plan, "DayHourHint", "muted", false, -1);
    // The lock line appears only for a plan on a free day; the hint line appears whenever there is
    // no plan.
    show_line(c.lock, plan && school_free, "DayHourLock", "muted", false, -1);
    if (plan) {
        c.title->setText(breakable_text(plan->texts.title));
        if (school_free) c.lock->setText(FREE_READ_ONLY);
    } else {
        c.hint->setText(school_free ? FREE_NO_PLAN : NO_PLAN_HINT);
    }
}

void DayPage::show_hour_menu(int hour, const QPoint& global_pos) {
    // A day that became free after the cards were built: say so, offer nothing.
    if (school_free_state().first) {
        plan_hour(hour);
        return;
    }
    QMenu menu(this);
    QAction* plan = menu.addAction(QStringLiteral("Stunde planen…"));
    menu.setDefaultAction(plan);
    menu.addSeparator();
    QAction* move_on = menu.addAction(QStringLiteral("Stunde fällt aus – Planung verschieben"));
    QAction* move_back = menu.addAction(QStringLiteral("Planung zurückziehen"));
    // A dismissed menu yields an action that matches none below, so nothing happens.
    QAction* chosen = modal::exec_menu(menu, global_pos);
    if (chosen == plan) {
        plan_hour(hour);
        return;
    }
    if (chosen != move_on && chosen != move_back) return;
    const int weekday = shown_date_.dayOfWeek() - 1;
    const bool moved =
        chosen == move_on
            ? run_move_plans_on(this, db_, active_week_.year, active_week_.week, weekday, hour)
            : run_move_plans_back(this, db_, active_week_.year, active_week_.week, weekday, hour);
    // The page is refreshed only when plans were actually moved.
    if (moved) refresh();
}

void DayPage::plan_hour(int hour) {
    // The check runs again because the day can have become free since the card was filled.
    const auto [school_free, reason] = school_free_state();
    if (school_free) {
        QString text = QStringLiteral("Dieser Tag ist schulfrei und kann nicht bearbeitet werden.\n\nSchulfrei");
        if (!reason.isEmpty()) text += QStringLiteral(": ") + reason;
        modal::information(this, QStringLiteral("Schulfrei"), text);
        return;
    }

    const int weekday = shown_date_.dayOfWeek() - 1;
    const PlanSlot slot{active_week_.year, active_week_.week, weekday, hour};

    // The subject line is read fresh from the calendar for the editor rather than taken from the
    // card's label.
    const QString subject_name = subject_line_for_cell(db_, active_week_, weekday, hour);
    // The page is refreshed only when edit_plan reports true.
    if (edit_plan(this, db_, slot, subject_name)) refresh();
}
