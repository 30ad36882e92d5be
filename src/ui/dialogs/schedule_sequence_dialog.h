#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class Database;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

// Chooses the class and the first date for laying a sequence into lessons,
// and shows before anything is written where each entry goes and which
// lessons are passed over. Writes nothing; the sequences page schedules
// after an accepted run.
class ScheduleSequenceDialog : public QDialog {
    Q_OBJECT
public:
    ScheduleSequenceDialog(Database& db, qint64 sequence_id, QWidget* parent = nullptr);

    std::optional<qint64> class_id() const;
    QDate from() const;
    // Reads the preview again (after a failed scheduling, say).
    void update_preview();

private:
    Database& db_;
    qint64 sequence_id_;
    QComboBox* class_ = nullptr;
    QDateEdit* from_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* ok_ = nullptr;
};
