#pragma once

#include "core/calendar.h"
#include "core/week_timetable.h"

#include <QDate>
#include <QDialog>
#include <optional>

class Database;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;

// Read-only overview of one weekday of a week: every lesson hour with its
// subjects and that week's plan, under the weekday's date in that week.
class DayViewDialog : public QDialog {
    Q_OBJECT
public:
    // Without a weekday the dialog starts on today's (Montag at weekends);
    // without a week it shows the week that contains today.
    explicit DayViewDialog(Database& db, std::optional<int> weekday = std::nullopt,
                           QWidget* parent = nullptr, std::optional<IsoWeek> week = std::nullopt);

    // Longer plan texts are shown cut, with "…"; a label of a megabyte
    // would freeze the program. The whole text stays in the plan dialog.
    static constexpr int SHOWN_TEXT_LIMIT = 3000;

    // Clamped to 0 … 4.
    void set_weekday(int weekday);
    int weekday() const;
    void refresh();

    static int default_weekday(const QDate& today);

    QComboBox* weekday_combo() const { return combo_; }
    QLabel* date_label() const { return date_label_; }
    QWidget* content() const { return content_; }

private:
    QWidget* build_card(int hour);

    Database& db_;
    IsoWeek week_;
    // The week's lessons, read at each refresh.
    WeekTimetable lessons_;
    QComboBox* combo_ = nullptr;
    QLabel* date_label_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
};
