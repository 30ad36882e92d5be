#pragma once

#include <QDialog>
#include <functional>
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

// Chooses the two subjects of one timetable hour. It writes nothing itself:
// Save and "Teilung entfernen" hand result_data() to the save handler and
// close only when that went through (it returns false, or throws, to keep
// the dialog open).
class SplitTimetableDialog : public QDialog {
    Q_OBJECT
public:
    SplitTimetableDialog(QWidget* parent, Database& db, int weekday, int hour,
                         std::optional<qint64> subject1_id, std::optional<qint64> subject2_id);

    SplitResult result_data() const;
    void set_save_handler(std::function<bool(const SplitResult&)> handler) {
        save_handler_ = std::move(handler);
    }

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
    std::function<bool(const SplitResult&)> save_handler_;
    void finish(bool remove);
};
