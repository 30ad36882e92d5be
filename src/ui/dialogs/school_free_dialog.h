#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <utility>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;

// Marks one weekday of the page's week as school-free or clears the mark.
// The page hands in how to read a weekday's state and how to store a choice;
// the dialog closes only when storing succeeded.
class SchoolFreeDialog : public QDialog {
    Q_OBJECT
public:
    // (is free, reason) of a weekday 0 … 4.
    using LoadState = std::function<std::pair<bool, QString>(int weekday)>;
    // Stores (weekday, free, trimmed reason); false keeps the dialog open.
    using StoreState = std::function<bool(int weekday, bool is_free, const QString& reason)>;

    SchoolFreeDialog(QWidget* parent, LoadState load, StoreState store);

    QComboBox* weekday_combo() const { return weekday_; }
    QCheckBox* free_check() const { return free_; }
    QLineEdit* reason_edit() const { return reason_; }
    QDialogButtonBox* button_box() const { return buttons_; }

public slots:
    // Escape, "Abbrechen" or closing the window: a changed day is not
    // dropped without asking.
    void reject() override;

private:
    bool edited() const;
    void load_weekday();
    void on_ok();

    LoadState load_;
    StoreState store_;
    QComboBox* weekday_ = nullptr;
    QCheckBox* free_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    // The weekday's state as loaded.
    bool loaded_free_ = false;
    QString loaded_reason_;
};
