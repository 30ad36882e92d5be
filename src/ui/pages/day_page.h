#pragma once

#include "core/week_timetable.h"
#include "ui/page.h"

#include <QDate>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Database;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One school day: a card per lesson hour with its subject line and the title
// of the hour's plan, stepped from school day to school day. The page keeps
// its own week equal to the week of the date it shows.
class DayPage : public Page {
    Q_OBJECT
public:
    explicit DayPage(Database& db, QWidget* parent = nullptr);
    // `today` stands in for the clock (tests pin the date).
    DayPage(Database& db, std::function<QDate()> today, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh | ActiveWeek; }
    void refresh() override;
    void set_active_week(const IsoWeek& week) override;

    // School-day rules: weekends never show.
    static QDate next_school_day(const QDate& d);  // Sat/Sun → following Monday
    static QDate step_forward(const QDate& d);     // Friday → Monday
    static QDate step_back(const QDate& d);        // Monday → Friday before
    // The day shown for a calendar week: today's school day for today's
    // week, otherwise that week's Monday.
    static QDate day_for_week(int year, int week, const QDate& today);

    // The week's lesson's subjects and class, e.g. "Deutsch / Kunst 3a";
    // empty cells give "—". Unreadable parts count as absent.
    static QString subject_line_for_cell(Database& db, const IsoWeek& week, int weekday, int hour);

    QDate shown_date() const { return shown_date_; }
    IsoWeek active_week() const { return active_week_; }

    // The right click on an hour card.
    void plan_hour(int hour);
    // The hour card's context menu: plan the lesson or move the plans on or back.
    void show_hour_menu(int hour, const QPoint& global_pos);
    // The date field and the two arrows.
    void pick_date(const QDate& d);
    void step_next();
    void step_previous();
    // "Tag drucken…": the preview of the shown day.
    void print_shown_day();

private:
    // One hour's card; its lines exist only while they apply.
    struct HourCard {
        QFrame* frame = nullptr;
        QLabel* subject = nullptr;
        QVBoxLayout* column = nullptr;
        QLabel* title = nullptr;  // with a plan
        QLabel* lock = nullptr;   // with a plan on a school-free day
        QLabel* hint = nullptr;   // without a plan
    };

    void build_layout();
    void show_date(const QDate& d);
    void update_banner(bool school_free, const QString& reason);
    HourCard build_hour_card(int hour);
    void fill_hour_card(HourCard& card, int weekday, int hour, bool school_free);
    std::pair<bool, QString> school_free_state() const;

    Database& db_;
    std::function<QDate()> today_;
    QDate shown_date_;
    IsoWeek active_week_;
    // The lessons of the active week, read at each refresh.
    WeekTimetable lessons_;

    QPushButton* prev_button_ = nullptr;
    QPushButton* next_button_ = nullptr;
    QPushButton* print_button_ = nullptr;
    QDateEdit* date_edit_ = nullptr;
    QLabel* week_label_ = nullptr;
    QLabel* date_label_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
    QFrame* banner_ = nullptr;
    std::vector<HourCard> cards_;  // hour 1 first
};
