#pragma once

#include "core/db.h"
#include "ui/page.h"
#include "ui/palette.h"

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Master data: classes, subjects with their colours and the lesson hours per
// weekday. Everything shown is read from the store; nothing is kept between
// refreshes.
class SetupPage : public Page {
    Q_OBJECT
public:
    explicit SetupPage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh; }
    void refresh() override;

    // Runs the colour dialog for a subject; absent when it was not accepted.
    // Tests replace it so that no person is needed.
    std::function<std::optional<SubjectColors>(const SubjectRecord&)> edit_colors;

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

    Database& db_;
    QLineEdit* class_edit_ = nullptr;
    QLineEdit* subject_edit_ = nullptr;
    QTableWidget* class_table_ = nullptr;
    QTableWidget* subject_table_ = nullptr;
};
