/*
 * Shows a calendar week as two spin boxes, week 1–53 and year 1900–9999, with a label beside them
 * giving the dates of that week. A change in either box refreshes the label and emits
 * week_changed. set_week writes the year first, then the week, then redraws the label once, and
 * week() reads both boxes back.
 */
#include "ui/widgets/week_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

WeekField::WeekField(const IsoWeek& week, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    week_ = new QSpinBox(this);
    week_->setRange(1, 53);
    week_->setPrefix(QStringLiteral("KW "));
    week_->setAccessibleName(QStringLiteral("Kalenderwoche"));
    year_ = new QSpinBox(this);
    year_->setRange(1900, 9999);
    year_->setGroupSeparatorShown(false);
    year_->setAccessibleName(QStringLiteral("Jahr"));
    dates_ = new QLabel(this);
    dates_->setProperty("role", "muted");
    row->addWidget(week_);
    row->addWidget(year_);
    row->addWidget(dates_, 1);
    setFocusProxy(week_);
    // The boxes are filled before the valueChanged connections exist, so setting the starting week
    // emits no week_changed.
    set_week(week);
    for (QSpinBox* box : {week_, year_}) {
        connect(box, &QSpinBox::valueChanged, this, [this] {
            show_dates();
            emit week_changed();
        });
    }
}

IsoWeek WeekField::week() const { return {year_->value(), week_->value()}; }

void WeekField::set_week(const IsoWeek& week) {
    year_->setValue(week.year);
    week_->setValue(week.week);
    show_dates();
}

void WeekField::show_dates() {
    const IsoWeek w = week();
    // A week the year lacks, such as KW 53 in a year of 52 weeks, gets a sentence instead of
    // dates. The boxes keep the value; nothing here corrects it.
    if (w.week > iso_weeks_in_year(w.year)) {
        dates_->setText(QStringLiteral("Das Jahr %1 hat keine KW %2.").arg(w.year).arg(w.week));
        return;
    }
    // The span runs from Monday to Monday plus 4 days, so Friday. Only the end date carries the
    // year, as in "dd.MM. – dd.MM.yyyy".
    const QDate monday = iso_week_monday(w.year, w.week);
    dates_->setText(QStringLiteral("%1 – %2")
                        .arg(monday.toString(QStringLiteral("dd.MM.")),
                             monday.addDays(4).toString(QStringLiteral("dd.MM.yyyy"))));
}
