/*
 * Shows one weekday of a fixed ISO week: a weekday combo, that day's date, and a scrolling column
 * with one card per lesson hour. refresh reads the week's timetable and the number of hours to
 * draw, removes the old cards, and builds new ones through build_card. build_card reads the cell,
 * its look and that hour's plan from the database. Choosing another weekday in the combo runs
 * refresh again under run_guarded. The constructor sets the starting weekday with signals blocked
 * and then refreshes once itself.
 */
#include "ui/dialogs/day_view_dialog.h"

#include "core/calendar.h"
#include "core/cell_look.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "core/week_timetable.h"
#include "ui/guard.h"
#include "core/hours.h"
#include "ui/widgets/teacher_text.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Applies to every frame whose role property is card, which build_card sets on each card.
const char* const CONTENT_STYLE = R"(
QFrame[role="card"] {
  background: #1a1f2a; border: 1px solid #2b3242; border-radius: 14px; padding: 12px;
}
)";

// The teacher's text goes into rich text escaped, so "a<b" shows as typed.
QString plan_line(const QString& label, const QString& value) {
    QString shown = value;
    // For example, a note of 5000 characters shows its first 3000 followed by "…". The cut is made
    // before escaping, so it counts the teacher's characters, not HTML entities.
    if (shown.size() > DayViewDialog::SHOWN_TEXT_LIMIT) {
        shown = shown.left(DayViewDialog::SHOWN_TEXT_LIMIT) + QStringLiteral("…");
    }
    // A long word would widen the card past the dialog.
    QString escaped = breakable_text(shown, 60).toHtmlEscaped();
    // This runs after escaping, so the inserted <br> stays markup. Without it, line breaks would
    // collapse in rich text.
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<b>%1:</b> %2").arg(label, escaped);
}

}  // namespace

DayViewDialog::DayViewDialog(Database& db, std::optional<int> weekday, QWidget* parent,
                             std::optional<IsoWeek> week)
    : QDialog(parent), db_(db), week_(week.value_or(current_iso_week())) {
    setWindowTitle(QStringLiteral("Tagesansicht"));
    setModal(true);
    resize(860, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Tagesansicht"), this);
    title->setProperty("role", "sectiontitle");
    header->addWidget(title, 1);
    combo_ = new QComboBox(this);
    for (int d = 0; d < WEEKDAYS.size(); ++d) combo_->addItem(WEEKDAYS.at(d), d);
    header->addWidget(combo_, 0, Qt::AlignRight);
    layout->addLayout(header);

    date_label_ = new QLabel(this);
    date_label_->setProperty("role", "muted");
    layout->addWidget(date_label_);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    content_ = new QWidget(scroll);
    content_->setStyleSheet(QString::fromUtf8(CONTENT_STYLE));
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(10);
    scroll->setWidget(content_);
    layout->addWidget(scroll, 1);

    {
        // No refresh runs for this first index; the constructor calls refresh once at its end
        // instead.
        const QSignalBlocker block(combo_);
        combo_->setCurrentIndex(
            std::clamp(weekday.value_or(default_weekday(QDate::currentDate())), 0, 4));
    }
    // Runs inside the dialog's event loop: a store error ends this refresh only.
    connect(combo_, &QComboBox::currentIndexChanged, this,
            [this] { run_guarded(this, [this] { refresh(); }); });
    refresh();
}

int DayViewDialog::default_weekday(const QDate& today) {
    // For example, Friday (5) gives 4, while Saturday (6) and Sunday (7) fall back to 0, Monday.
    const int d = today.dayOfWeek() - 1;  // Monday is 1
    return d >= 0 && d <= 4 ? d : 0;
}

void DayViewDialog::set_weekday(int weekday) { combo_->setCurrentIndex(std::clamp(weekday, 0, 4)); }

// currentIndex is -1 when the combo has no current item, and that reads as 0.
int DayViewDialog::weekday() const { return std::max(combo_->currentIndex(), 0); }

void DayViewDialog::refresh() {
    const int wd = weekday();
    // The Monday of week_ plus wd days: wd 2 is that week's Wednesday.
    const QDate date = iso_week_monday(week_.year, week_.week).addDays(wd);
    date_label_->setText(WEEKDAYS.at(wd) + QStringLiteral(" · ") +
                         date.toString(QStringLiteral("dd.MM.yyyy")));

    // This removes the cards and the trailing stretch of the last refresh. The stretch has no
    // widget, so deleting item->widget() does nothing for it.
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    // Reset first: if reading the week throws, run_silently swallows the error and the cards show
    // an empty timetable rather than what the last read left.
    lessons_ = WeekTimetable{};
    run_silently([&] { lessons_ = TimetableCalendar(db_).week(week_); });
    const int count = drawn_hours(TimetableStore(db_).get_hours_per_day(), wd);
    for (int h = 1; h <= count; ++h) content_layout_->addWidget(build_card(h));
    // The stretch keeps a short list of cards at the top instead of spreading them over the
    // height.
    content_layout_->addStretch(1);
}

QWidget* DayViewDialog::build_card(int hour) {
    const int wd = weekday();

    // Reads from lessons_, so build_card relies on refresh having filled it first.
    const CellRecord cell = lessons_.cell(wd, hour);
    const CellLook look = cell_look(db_, cell, wd, hour, std::nullopt);
    // A lesson that falls out in this week alone says so.
    const auto regular = lessons_.regular(wd, hour);
    // When a regular lesson has a subject but this week's cell has none, the card shows Fällt aus
    // instead of the look's subject line.
    const QString subject_line = regular && regular->subject_id && !cell.subject_id
                                     ? QStringLiteral("Fällt aus")
                                     : look.subject_line;
    // A hard edge in the middle. Qt keeps only one of two stops at the same
    // position, which would blend the whole first half; the second stop
    // therefore sits a hair to the right.
    const QString background = look.background_rule(0.5, 0.5001);

    auto* card = new QFrame(content_);
    card->setProperty("role", "card");
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);  // the card's padding of 12 is the margin
    row->setSpacing(12);

    auto* hour_label = new QLabel(QString::number(hour), card);
    hour_label->setProperty("role", "muted");
    hour_label->setAlignment(Qt::AlignCenter);
    hour_label->setMinimumWidth(36);
    row->addWidget(hour_label);

    auto* col = new QVBoxLayout();
    col->setSpacing(6);
    // Long names wrap inside the chip instead of widening the dialog.
    auto* chip = new QLabel(breakable_text(subject_line), card);
    chip->setWordWrap(true);
    chip->setObjectName(QStringLiteral("DayViewChip"));
    chip->setTextFormat(Qt::PlainText);
    chip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 2px solid %2; color: %3; "
                                       "border-radius: 12px; padding: 6px 10px; font-weight: 700; }")
                            .arg(background, look.border, look.foreground));
    col->addWidget(chip);

    const std::optional<PlanRecord> plan =
        PlanStore(db_).get_plan({week_.year, week_.week, wd, hour});
    // Each of the four texts gets a line only when it is not blank after trimming. A plan whose
    // texts are all blank therefore shows no line, not even Keine Planung.
    if (plan) {
        const std::pair<const char*, QString> lines[] = {
            {"Titel", plan->texts.title},
            {"Notizen", plan->texts.notes},
            {"Material", plan->texts.material},
            {"Hausaufgabe", plan->texts.homework},
        };
        for (const auto& [label, value] : lines) {
            if (value.trimmed().isEmpty()) continue;
            auto* line = new QLabel(plan_line(QString::fromUtf8(label), value), card);
            line->setObjectName(QStringLiteral("DayViewPlanLine"));
            line->setProperty("role", "muted");
            // Rich text is needed for the bold label; plan_line has already escaped the teacher's
            // text.
            line->setTextFormat(Qt::RichText);
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            col->addWidget(line);
        }
    } else {
        // Reached only when no plan record exists for this week, weekday and hour.
        auto* none = new QLabel(QStringLiteral("Keine Planung."), card);
        none->setObjectName(QStringLiteral("DayViewPlanLine"));
        none->setProperty("role", "muted");
        col->addWidget(none);
    }
    col->addStretch(1);
    row->addLayout(col, 1);
    return card;
}
