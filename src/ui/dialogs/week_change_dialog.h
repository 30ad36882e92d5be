#pragma once

#include "core/store_timetable.h"

#include <QDialog>
#include <functional>

class Database;
class ElidedComboBox;
class QCheckBox;
class QDialogButtonBox;

// "Nur in dieser Woche ändern…": the lesson of one slot in one week, in
// place of the timetable's. It writes nothing itself: Save hands the cell to
// the save handler (no subject: the lesson falls out) and closes only when
// that went through.
class WeekChangeDialog : public QDialog {
    Q_OBJECT
public:
    // `about` says which lesson of which week, and what it is regularly.
    WeekChangeDialog(QWidget* parent, Database& db, const QString& about, const CellRecord& current,
                     bool cancelled);

    // The lesson chosen; no subject when "fällt aus" is checked.
    CellRecord cell() const;
    void set_save_handler(std::function<bool(const CellRecord&)> handler) {
        save_ = std::move(handler);
    }

    QCheckBox* cancelled_check() const { return cancelled_; }
    ElidedComboBox* subject_combo() const { return subject_; }
    ElidedComboBox* class_combo() const { return class_; }
    ElidedComboBox* subject2_combo() const { return subject2_; }
    QDialogButtonBox* button_box() const { return buttons_; }

private:
    void save();

    std::function<bool(const CellRecord&)> save_;
    QCheckBox* cancelled_ = nullptr;
    ElidedComboBox* subject_ = nullptr;
    ElidedComboBox* class_ = nullptr;
    ElidedComboBox* subject2_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
