#pragma once

#include <QDialog>
#include <optional>

class Database;
class QComboBox;
class QDialogButtonBox;
class QPushButton;

// What the split dialog hands back. With remove set both subjects are none.
struct SplitResult {
    std::optional<qint64> subject1_id;
    std::optional<qint64> subject2_id;
    int remove = 0;
};

// Chooses the two subjects of one timetable hour. Writes nothing; the page
// stores result_data() after an accepted run.
class SplitTimetableDialog : public QDialog {
    Q_OBJECT
public:
    SplitTimetableDialog(QWidget* parent, Database& db, int weekday, int hour,
                         std::optional<qint64> subject1_id, std::optional<qint64> subject2_id);

    SplitResult result_data() const;

    QComboBox* subject1_combo() const { return combo1_; }
    QComboBox* subject2_combo() const { return combo2_; }
    QDialogButtonBox* button_box() const { return buttons_; }
    QPushButton* remove_button() const { return remove_button_; }

private:
    QComboBox* combo1_ = nullptr;
    QComboBox* combo2_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* remove_button_ = nullptr;
    bool remove_ = false;
};
