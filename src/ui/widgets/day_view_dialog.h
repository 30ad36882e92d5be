#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class Database;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;

// Read-only overview of one weekday: every lesson hour with its subjects and
// the plan of the week that contains today (not the main window's week).
class DayViewDialog : public QDialog {
    Q_OBJECT
public:
    // Without a weekday the dialog starts on today's (Montag at weekends).
    explicit DayViewDialog(Database& db, std::optional<int> weekday = std::nullopt,
                           QWidget* parent = nullptr);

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
    QComboBox* combo_ = nullptr;
    QLabel* date_label_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* content_layout_ = nullptr;
};
