#pragma once

// The small dialogs of timetables over time. None writes anything itself:
// OK hands what was entered to the save handler, and the dialog closes only
// when that went through (it returns false, or throws, to keep the dialog
// open with its input).

#include "core/calendar.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class WeekField;

struct NewTimetableInput {
    IsoWeek first;
    QString name;
    bool copy_in_force = true;  // else it starts empty
};

// "Neuer Stundenplan ab…": the first week, an optional name, and whether it
// starts as a copy of the timetable in force in that week.
class NewTimetableDialog : public QDialog {
    Q_OBJECT
public:
    // `in_force` names the timetable in force in a week, for the copy's label.
    NewTimetableDialog(QWidget* parent, const IsoWeek& first,
                       std::function<QString(const IsoWeek&)> in_force);

    NewTimetableInput input() const;
    void set_save_handler(std::function<bool(const NewTimetableInput&)> handler) {
        save_ = std::move(handler);
    }

    WeekField* week_field() const { return week_; }
    QLineEdit* name_edit() const { return name_; }
    QRadioButton* copy_button() const { return copy_; }
    QRadioButton* empty_button() const { return empty_; }
    QDialogButtonBox* button_box() const { return buttons_; }

public slots:
    // A typed name is not dropped without asking.
    void reject() override;

private:
    void save();
    void show_in_force();

    std::function<QString(const IsoWeek&)> in_force_;
    std::function<bool(const NewTimetableInput&)> save_;
    WeekField* week_ = nullptr;
    QLineEdit* name_ = nullptr;
    QRadioButton* copy_ = nullptr;
    QRadioButton* empty_ = nullptr;
    QLabel* in_force_label_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// Renames one timetable.
class TimetableNameDialog : public QDialog {
    Q_OBJECT
public:
    TimetableNameDialog(QWidget* parent, const QString& title, const QString& name);

    QString name() const;
    void set_save_handler(std::function<bool(const QString&)> handler) { save_ = std::move(handler); }

    QLineEdit* name_edit() const { return name_; }
    QDialogButtonBox* button_box() const { return buttons_; }

public slots:
    void reject() override;

private:
    void save();

    QString loaded_;
    std::function<bool(const QString&)> save_;
    QLineEdit* name_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// Moves the first week of one timetable.
class TimetableWeekDialog : public QDialog {
    Q_OBJECT
public:
    TimetableWeekDialog(QWidget* parent, const QString& title, const IsoWeek& first);

    IsoWeek week() const;
    void set_save_handler(std::function<bool(const IsoWeek&)> handler) { save_ = std::move(handler); }

    WeekField* week_field() const { return week_; }
    QDialogButtonBox* button_box() const { return buttons_; }

private:
    std::function<bool(const IsoWeek&)> save_;
    WeekField* week_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

struct AbWeeksInput {
    bool on = false;
    IsoWeek anchor;  // an A week
    bool skip_free_weeks = false;
};

// A/B weeks of one timetable: on or off, an A week the rhythm counts from,
// and whether wholly school-free weeks count.
class AbWeeksDialog : public QDialog {
    Q_OBJECT
public:
    AbWeeksDialog(QWidget* parent, const QString& title, const AbWeeksInput& current);

    AbWeeksInput input() const;
    void set_save_handler(std::function<bool(const AbWeeksInput&)> handler) {
        save_ = std::move(handler);
    }

    QCheckBox* on_check() const { return on_; }
    WeekField* anchor_field() const { return anchor_; }
    QCheckBox* skip_check() const { return skip_; }
    QDialogButtonBox* button_box() const { return buttons_; }

private:
    std::function<bool(const AbWeeksInput&)> save_;
    QCheckBox* on_ = nullptr;
    WeekField* anchor_ = nullptr;
    QCheckBox* skip_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
