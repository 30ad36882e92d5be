#pragma once

#include "ui/page.h"

#include <QStringList>
#include <array>
#include <vector>
#include <optional>

class Database;
class QComboBox;
class QFrame;
class QLabel;

// The state of the active week at a glance: last backup, how much of the
// class's week is planned, hints, and the next appointments. Reads only.
class DashboardPage : public Page {
    Q_OBJECT
public:
    explicit DashboardPage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh | ActiveWeek; }
    void refresh() override;
    // A week step changes only the week's count and hints: the backup and
    // the appointments do not depend on the week.
    void set_active_week(const IsoWeek& week) override;

    // The class the week is counted for; absent: all classes.
    std::optional<qint64> counted_class() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a click on a line of the page leads.
    struct Target {
        enum class Kind { None, Plan, Backups, Appointment } kind = Kind::None;
        std::optional<qint64> class_id;
        qint64 subject_id = 0;
        qint64 appointment_id = 0;
    };
    struct Hint {
        QString text;
        Target target;
    };

    QLabel* add_row(QLayout* card, const QString& key, bool wraps);
    void fill_classes();
    void follow(const Target& target);
    static void make_clickable(QLabel* label, QObject* filter);
    void refresh_backup(QStringList& hints);
    void refresh_planning(std::vector<Hint>& hints);
    void refresh_appointments();
    void show_week();

    Database& db_;
    IsoWeek active_week_ = current_iso_week();
    QLabel* week_ = nullptr;
    QComboBox* class_ = nullptr;
    QLabel* backup_value_ = nullptr;
    QLabel* plan_value_ = nullptr;
    Target plan_target_;
    QFrame* hint_card_ = nullptr;
    std::array<QLabel*, 3> hint_lines_{};
    std::array<Target, 3> hint_targets_{};
    std::array<QLabel*, 5> appointment_lines_{};
    std::array<qint64, 5> appointment_ids_{};
    QLabel* no_appointments_ = nullptr;
    QStringList backup_hints_;  // from the last refresh
};
