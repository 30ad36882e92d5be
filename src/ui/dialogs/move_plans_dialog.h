#pragma once

#include "core/plan_moves.h"

#include <QDialog>
#include <vector>

class Database;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Shows which plans move and where the last one lands before anything is
// written: on by one lesson when a lesson falls out, back by one when one is
// gained. For a split cell the teacher picks which subject's lessons. Writes
// nothing; run_move_plans_on/back carry the moves out after an accepted run.
class MovePlansDialog : public QDialog {
    Q_OBJECT
public:
    enum class Direction { On, Back };
    struct SubjectChoice {
        qint64 id = 0;
        QString name;
    };

    MovePlansDialog(Database& db, Direction direction, int year, int week, int weekday, int hour,
                    const std::vector<SubjectChoice>& subjects, std::optional<qint64> class_id,
                    const QString& class_name, QWidget* parent = nullptr);

    MoveChain chain() const;
    void update_preview();

private:
    Database& db_;
    Direction direction_;
    int year_, week_, weekday_, hour_;
    std::optional<qint64> class_id_;
    QComboBox* subject_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* ok_ = nullptr;
};
