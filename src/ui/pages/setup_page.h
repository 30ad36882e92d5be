#pragma once

#include "core/db.h"
#include "ui/page.h"
#include "ui/palette.h"

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RowList;
class SchoolFreeCard;

// Master data: classes, subjects with their colours and the lesson hours per
// weekday. Everything shown is read from the store; nothing is kept between
// refreshes.
class SetupPage : public Page {
    Q_OBJECT
public:
    explicit SetupPage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh; }
    void refresh() override;

private:
    void add_class_clicked();
    void delete_class_clicked(qint64 class_id);
    void add_subject_clicked();
    void delete_subject_clicked(qint64 subject_id);
    void edit_colors_clicked(qint64 subject_id);
    QWidget* build_class_card(QWidget* parent);
    QWidget* build_hours_card(QWidget* parent);
    QWidget* build_subject_card(QWidget* parent);
    void fill_class_list();
    void fill_subject_list();
    void fill_hours();
    void hours_chosen(int day, QComboBox* combo, int index);

    Database& db_;
    QLineEdit* class_edit_ = nullptr;
    QLineEdit* subject_edit_ = nullptr;
    RowList* class_list_ = nullptr;
    RowList* subject_list_ = nullptr;
    std::vector<QComboBox*> hour_combos_;  // Monday first

    bool hours_shown_ = false;

    // Public holidays and school holidays as school-free days.
    SchoolFreeCard* school_free_card_ = nullptr;
};
