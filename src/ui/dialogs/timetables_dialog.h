#pragma once

#include "core/calendar.h"
#include "core/store_timetable.h"

#include <QDialog>
#include <vector>

class Database;
class QListWidget;
class QPushButton;

// "Stundenpläne…": every timetable with the weeks it holds for; rename one,
// move its first week, set its A/B weeks or delete it. Each command writes
// at once (the store refuses in German and writes nothing then), so
// closing the list loses nothing.
class TimetablesDialog : public QDialog {
    Q_OBJECT
public:
    // `active_week` is the week the page shows: its timetable is chosen
    // first, and it is the A week offered when A/B weeks are turned on.
    TimetablesDialog(QWidget* parent, Database& db, const IsoWeek& active_week);

    QListWidget* list() const { return list_; }
    QPushButton* rename_button() const { return rename_; }
    QPushButton* move_button() const { return move_; }
    QPushButton* ab_button() const { return ab_; }
    QPushButton* delete_button() const { return delete_; }
    QPushButton* carry_button() const { return carry_; }
    // Chooses the row of the timetable with this id.
    void select_timetable(qint64 id);

    void rename_chosen();
    void move_chosen();
    void set_ab_of_chosen();
    void delete_chosen();
    void carry_into_chosen();

private:
    void fill(qint64 keep_id);
    void follow_choice();
    const TimetableInfo* chosen() const;
    template <class F>
    void run(F&& command);

    Database& db_;
    IsoWeek active_week_;
    std::vector<TimetableInfo> all_;
    QListWidget* list_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* move_ = nullptr;
    QPushButton* ab_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* carry_ = nullptr;
};
