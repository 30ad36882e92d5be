#pragma once

#include "core/calendar.h"

#include <QWidget>

class QLabel;
class QSpinBox;

// A calendar week to type or step: "KW" and year as two spin boxes, and the
// dates of that week beside them, so a typed number is seen to be the week
// she meant. A week the year lacks (KW 53) is left for the store to refuse
// in words.
class WeekField : public QWidget {
    Q_OBJECT
public:
    explicit WeekField(const IsoWeek& week, QWidget* parent = nullptr);

    IsoWeek week() const;
    void set_week(const IsoWeek& week);

    QSpinBox* week_box() const { return week_; }
    QSpinBox* year_box() const { return year_; }
    QLabel* dates_label() const { return dates_; }

signals:
    void week_changed();

private:
    void show_dates();

    QSpinBox* week_ = nullptr;
    QSpinBox* year_ = nullptr;
    QLabel* dates_ = nullptr;
};
