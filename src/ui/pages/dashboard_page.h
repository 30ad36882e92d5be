#pragma once

#include "ui/page.h"

#include <QStringList>
#include <array>

class Database;
class MainWindow;
class QFrame;
class QLabel;

// The state of the active week at a glance: last backup, how much of the
// class's week is planned, hints, and the next appointments. Reads only.
class DashboardPage : public Page {
    Q_OBJECT
public:
    DashboardPage(Database& db, MainWindow& window, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh | ActiveWeek; }
    void refresh() override;
    // A week step changes only the week's count and hints: the backup and
    // the appointments do not depend on the week.
    void set_active_week(int year, int week) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* add_row(QLayout* card, const QString& key, bool wraps);
    void refresh_backup(QStringList& hints);
    void refresh_planning(QStringList& hints);
    void refresh_appointments();
    void show_week();

    Database& db_;
    MainWindow& window_;
    QLabel* week_ = nullptr;
    QLabel* backup_value_ = nullptr;
    QLabel* plan_value_ = nullptr;
    QFrame* hint_card_ = nullptr;
    std::array<QLabel*, 3> hint_lines_{};
    std::array<QLabel*, 5> appointment_lines_{};
    QLabel* no_appointments_ = nullptr;
    QStringList backup_hints_;  // from the last refresh
};
