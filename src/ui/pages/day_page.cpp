#include "day_page.h"

#include "core/calendar.h"
#include "core/cell_look.h"
#include "core/db.h"
#include "ui/guard.h"
#include "ui/hours.h"
#include "ui/plan_editing.h"
#include "ui/widgets/modal.h"
#include "ui/widgets/move_plans.h"
#include "ui/widgets/print_week.h"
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
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const char* const DATE_EDIT_STYLE = R"(
QDateEdit#DayDateEdit {
  background: #101725; border: 1px solid #2b3242; border-radius: 15px;
  padding: 0px 14px; color: #d7dde8;
}
QDateEdit#DayDateEdit:focus { border: 1px solid #3a4a66; }
QDateEdit#DayDateEdit::drop-down {
  subcontrol-origin: padding; subcontrol-position: top right; width: 28px;
  background: transparent; border: none;
}
QDateEdit#DayDateEdit::down-arrow { image: none; border: none; width: 0px; height: 0px; }
)";

// Set on the calendar itself: its popup is a window of its own and would
// otherwise take the application's calendar look.
const char* const CALENDAR_STYLE = R"(
QCalendarWidget QWidget { background: #101725; color: #d7dde8; }
QCalendarWidget QToolButton { background: transparent; border: none; color: #d7dde8; }
QCalendarWidget QMenu { background: #101725; color: #d7dde8; }
QCalendarWidget QSpinBox {
  background: #101725; color: #d7dde8; border: 1px solid #2b3242; border-radius: 8px;
  padding: 2px 6px;
}
QCalendarWidget QAbstractItemView {
  background: #101725; color: #d7dde8; outline: 0;
  selection-background-color: #2b3242; selection-color: #ffffff;
}
QCalendarWidget QAbstractItemView::item { padding: 0px; border: none; }
QCalendarWidget QAbstractItemView::item:selected { background: #2b3242; color: #ffffff; }
)";

const char* const SCROLL_STYLE = R"(
QScrollArea#DayScroll { background: transparent; border: none; }
QWidget#DayContent { background: transparent; }
QScrollBar:vertical { width: 10px; background: transparent; margin: 0px; }
QScrollBar::handle:vertical { background: #2b3242; border-radius: 5px; min-height: 28px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; background: transparent; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)";

// Labels inside the frames stay transparent so the frame's own colour shows.
const char* const HOUR_CARD_STYLE = R"(
QFrame#DayHourCard {
  background: #1a1f2a; border: 1px solid #2b3242; border-radius: 12px; padding: 10px;
}
QFrame#DayHourCard QLabel { background: transparent; border: none; }
QFrame#DayHourCard QLabel#DayHourNumber {
  background: #151a24; border: 1px solid #2b3242; border-radius: 10px;
}
QLabel#DayHourHint { font-size: 12px; }
)";

const char* const BANNER_STYLE = R"(
QFrame#DaySchoolFreeBanner {
  background: #222a38; border: 1px solid #2b3242; border-radius: 14px; padding: 12px;
}
QFrame#DaySchoolFreeBanner QLabel { background: transparent; border: none; }
)";

// Text-presentation selector: the arrows stay plain glyphs, never emoji.
const QString TEXT_STYLE = QString(QChar(0xFE0E));

const QString NO_PLAN_HINT = QStringLiteral("Keine Planung. (Rechtsklick → Stunde planen …)");
const QString FREE_NO_PLAN = QStringLiteral("Schulfrei – keine Planung möglich");
const QString FREE_READ_ONLY = QStringLiteral("Schulfrei – schreibgeschützt");

QLabel* plain_label(const QString& text, QWidget* parent) {
    // Teacher's texts are never read as markup.
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- date rules

QDate DayPage::next_school_day(const QDate& d) {
    switch (d.dayOfWeek()) {
    case Qt::Saturday: return d.addDays(2);
    case Qt::Sunday: return d.addDays(1);
    default: return d;
    }
}

QDate DayPage::step_forward(const QDate& d) {
    const QDate n = d.addDays(1);
    return n.dayOfWeek() == Qt::Saturday ? n.addDays(2) : n;
}

QDate DayPage::step_back(const QDate& d) {
    const QDate p = d.addDays(-1);
    return p.dayOfWeek() == Qt::Sunday ? p.addDays(-2) : p;
}

QDate DayPage::day_for_week(int year, int week, const QDate& today) {
    if (iso_week_of(today) == IsoWeek{year, week}) return next_school_day(today);
    return iso_week_monday(year, week);
}

// ---------------------------------------------------------------- subject line

QString DayPage::subject_line_for_cell(Database& db, int weekday, int hour) {
    return read_cell_look(db, weekday, hour, std::nullopt).subject_line;
}

// ---------------------------------------------------------------- page

DayPage::DayPage(Database& db, QWidget* parent)
    : DayPage(db, [] { return QDate::currentDate(); }, parent) {}

DayPage::DayPage(Database& db, std::function<QDate()> today, QWidget* parent)
    : Page(parent), db_(db), today_(std::move(today)) {
    shown_date_ = next_school_day(today_());
    const IsoWeek w = iso_week_of(shown_date_);
    active_year_ = w.year;
    active_week_ = w.week;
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
    prev_button_ = new QPushButton(QStringLiteral("◀") + TEXT_STYLE, this);
    prev_button_->setObjectName(QStringLiteral("DayPrevButton"));
    next_button_ = new QPushButton(QStringLiteral("▶") + TEXT_STYLE, this);
    next_button_->setObjectName(QStringLiteral("DayNextButton"));
    for (QPushButton* b : {prev_button_, next_button_}) {
        b->setProperty("role", "ghost");
        b->setFixedSize(38, 30);
        row->addWidget(b);
    }
    date_edit_ = new QDateEdit(this);
    date_edit_->setObjectName(QStringLiteral("DayDateEdit"));
    date_edit_->setCalendarPopup(true);
    date_edit_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date_edit_->setFixedHeight(30);
    // A date being typed counts once it is complete: a half-typed weekend
    // would otherwise jump to Monday under the teacher's fingers.
    date_edit_->setKeyboardTracking(false);
    date_edit_->setStyleSheet(QString::fromUtf8(DATE_EDIT_STYLE));
    // Month and day names in the popup follow the German interface.
    date_edit_->setLocale(QLocale(QLocale::German, QLocale::Germany));
    date_edit_->calendarWidget()->setLocale(date_edit_->locale());
    date_edit_->calendarWidget()->setStyleSheet(QString::fromUtf8(CALENDAR_STYLE));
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

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("DayScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setStyleSheet(QString::fromUtf8(SCROLL_STYLE));
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("DayContent"));
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(8);
    scroll_->setWidget(content_);
    root->addWidget(scroll_, 1);

    connect(print_button_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [this] { print_shown_day(); }); });
    connect(prev_button_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [this] { step_previous(); }); });
    connect(next_button_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [this] { step_next(); }); });
    connect(date_edit_, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { run_guarded(this, [this, d] { pick_date(d); }); });
}

void DayPage::show_date(const QDate& d) {
    // A step past the date field's range would leave field and page apart.
    if (!d.isValid() || d < date_edit_->minimumDate() || d > date_edit_->maximumDate()) return;
    shown_date_ = d;
    const IsoWeek w = iso_week_of(d);
    active_year_ = w.year;
    active_week_ = w.week;
    {
        const QSignalBlocker block(date_edit_);
        date_edit_->setDate(d);
    }
    refresh();
}

void DayPage::set_active_week(int year, int week) {
    show_date(day_for_week(year, week, today_()));
}

void DayPage::pick_date(const QDate& d) { show_date(next_school_day(d)); }
void DayPage::step_next() { show_date(step_forward(shown_date_)); }
void DayPage::step_previous() { show_date(step_back(shown_date_)); }

void DayPage::print_shown_day() { print_day(this, db_, shown_date_); }

std::pair<bool, QString> DayPage::school_free_state() const {
    std::pair<bool, QString> state{false, QString()};
    run_silently([&] { state = db_.is_school_free(iso_date(shown_date_)); });
    return state;
}

void DayPage::refresh() {
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The card whose right click is running may be among them.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }

    const int weekday = shown_date_.dayOfWeek() - 1;
    week_label_->setText(QStringLiteral("KW %1 · %2").arg(active_week_).arg(active_year_));
    date_label_->setText(WEEKDAYS.value(weekday) + QStringLiteral(" · ") +
                         shown_date_.toString(QStringLiteral("dd.MM.yyyy")));

    const auto [school_free, reason] = school_free_state();
    if (school_free) content_layout_->addWidget(build_banner(reason));

    const int hours = drawn_hours(db_.get_hours_per_day(), weekday);
    for (int hour = 1; hour <= hours; ++hour) {
        content_layout_->addWidget(build_hour_card(weekday, hour, school_free));
    }
    content_layout_->addStretch(1);
}

QWidget* DayPage::build_banner(const QString& reason) {
    auto* banner = new QFrame(content_);
    banner->setObjectName(QStringLiteral("DaySchoolFreeBanner"));
    banner->setStyleSheet(QString::fromUtf8(BANNER_STYLE));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* head = new QLabel(QStringLiteral("Schulfrei"), banner);
    head->setProperty("role", "sectiontitle");
    row->addWidget(head);
    if (!reason.isEmpty()) {
        auto* why = plain_label(reason, banner);
        why->setObjectName(QStringLiteral("DaySchoolFreeReason"));
        why->setProperty("role", "muted");
        why->setWordWrap(true);
        row->addWidget(why, 1);
    } else {
        row->addStretch(1);
    }
    return banner;
}

QWidget* DayPage::build_hour_card(int weekday, int hour, bool school_free) {
    auto* card = new QFrame(content_);
    card->setObjectName(QStringLiteral("DayHourCard"));
    card->setProperty("hour", hour);
    card->setStyleSheet(QString::fromUtf8(HOUR_CARD_STYLE));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (school_free) {
        card->setContextMenuPolicy(Qt::NoContextMenu);
    } else {
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card, &QWidget::customContextMenuRequested, this, [this, card, hour](QPoint pos) {
            run_guarded(this, [&] { show_hour_menu(hour, card->mapToGlobal(pos)); });
        });
    }

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* number = new QLabel(QString::number(hour), card);
    number->setObjectName(QStringLiteral("DayHourNumber"));
    number->setProperty("role", "muted");
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(30, 30);
    row->addWidget(number, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    row->addLayout(column, 1);

    const QString line = subject_line_for_cell(db_, weekday, hour);
    // Long names and words (a pasted link) wrap anywhere instead of pushing
    // the card past the window's edge.
    auto* subject = plain_label(breakable_text(line.isEmpty() ? QStringLiteral("—") : line), card);
    subject->setWordWrap(true);
    subject->setObjectName(QStringLiteral("DayHourSubject"));
    subject->setProperty("role", "muted");
    QFont bold = subject->font();
    bold.setWeight(QFont::DemiBold);
    subject->setFont(bold);
    column->addWidget(subject);

    const std::optional<PlanRecord> plan =
        db_.get_lesson_plan_for_week(active_year_, active_week_, weekday, hour);
    if (plan) {
        auto* title = plain_label(breakable_text(plan->title), card);
        title->setObjectName(QStringLiteral("DayHourTitle"));
        title->setWordWrap(true);
        column->addWidget(title);
        if (school_free) {
            auto* lock = new QLabel(FREE_READ_ONLY, card);
            lock->setObjectName(QStringLiteral("DayHourLock"));
            lock->setProperty("role", "muted");
            column->addWidget(lock);
        }
    } else {
        auto* hint = new QLabel(school_free ? FREE_NO_PLAN : NO_PLAN_HINT, card);
        hint->setObjectName(QStringLiteral("DayHourHint"));
        hint->setProperty("role", "muted");
        column->addWidget(hint);
    }
    return card;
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
    QAction* chosen = modal::exec_menu(menu, global_pos);
    if (chosen == plan) {
        plan_hour(hour);
        return;
    }
    if (chosen != move_on && chosen != move_back) return;
    const int weekday = shown_date_.dayOfWeek() - 1;
    const bool moved =
        chosen == move_on
            ? run_move_plans_on(this, db_, active_year_, active_week_, weekday, hour)
            : run_move_plans_back(this, db_, active_year_, active_week_, weekday, hour);
    if (moved) refresh();
}

void DayPage::plan_hour(int hour) {
    const auto [school_free, reason] = school_free_state();
    if (school_free) {
        QString text = QStringLiteral("Dieser Tag ist schulfrei und kann nicht bearbeitet werden.\n\nSchulfrei");
        if (!reason.isEmpty()) text += QStringLiteral(": ") + reason;
        modal::information(this, QStringLiteral("Schulfrei"), text);
        return;
    }

    const int weekday = shown_date_.dayOfWeek() - 1;
    const PlanSlot slot{active_year_, active_week_, weekday, hour};

    const QString subject_name = subject_line_for_cell(db_, weekday, hour);
    if (edit_plan(this, db_, slot, subject_name)) refresh();
}
