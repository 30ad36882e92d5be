#pragma once

#include "core/db.h"
#include "ui/page.h"
#include "ui/palette.h"

#include <functional>
#include <optional>
#include <vector>

class ColorSwatch;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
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
    QWidget* build_class_card();
    QWidget* build_hours_card();
    QWidget* build_subject_card();
    void fill_class_table();
    void fill_subject_table();
    void fill_hours();
    void hours_chosen(int day, QComboBox* combo, int index);

    Database& db_;
    QLineEdit* class_edit_ = nullptr;
    QLineEdit* subject_edit_ = nullptr;
    QTableWidget* class_table_ = nullptr;
    QTableWidget* subject_table_ = nullptr;
    std::vector<QComboBox*> hour_combos_;  // Monday first

    // The widgets of the tables' rows, row 0 first, with the record each shows.
    struct ClassRow {
        qint64 id = 0;
        QLabel* name = nullptr;
    };
    struct SubjectRow {
        qint64 id = 0;
        QLabel* name = nullptr;
        ColorSwatch* swatch = nullptr;
    };
    std::vector<ClassRow> class_rows_;
    std::vector<SubjectRow> subject_rows_;
    bool hours_shown_ = false;

    // Public holidays and school holidays as school-free days.
    SchoolFreeCard* school_free_card_ = nullptr;
};
