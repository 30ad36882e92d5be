#pragma once

#include "ui/page.h"
#include "ui/widgets/lesson_plan_dialog.h"

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class Database;
class QAction;
class QDialog;
class QFrame;
class QGridLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

// The weekly timetable: a grid of weekdays against lesson hours, filled by
// choosing a subject (and a class) in the sidebar and clicking cells. The
// active week only decides which days are school-free and which cells carry
// a plan mark.
class TimetablePage : public Page {
    Q_OBJECT
public:
    explicit TimetablePage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh | ActiveWeek; }
    void refresh() override;
    void set_active_week(int year, int week) override;

    std::optional<qint64> selected_subject_id;
    std::optional<qint64> selected_class_id;
    int active_year = 0;
    int active_week = 0;

    // Seams for the interactive parts, replaced by tests. run_menu returns
    // the chosen action (nullptr when closed without a choice); run_dialog
    // runs one of our own dialogs and returns its QDialog result.
    std::function<QAction*(QMenu& menu, const QPoint& global_pos)> run_menu;
    std::function<int(QDialog& dialog)> run_dialog;

    // Grid access, for the page's own commands and for tests.
    int row_count() const { return rows_; }
    QPushButton* cell_button(int weekday, int hour) const;
    QLabel* weekday_header(int weekday) const;
    // The stateless colour rule of a drawn cell ("" for the base look).
    QString cell_look(int weekday, int hour) const;
    QListWidget* subject_list() const { return subject_list_; }
    QListWidget* class_list() const { return class_list_; }
    QPushButton* toolbar_button(const QString& text) const;

    // Cell commands (left click, right-click menu) and toolbar commands.
    void on_cell_clicked(int weekday, int hour);
    void show_cell_menu(int weekday, int hour, QPushButton* button);
    void plan_lesson(int weekday, int hour);
    void delete_plan(int weekday, int hour);
    void split_cell(int weekday, int hour);
    void open_school_free_dialog();
    void open_day_view();
    void show_export_notice();
    void show_import_notice();

    QString iso_date_for_weekday(int weekday) const;
    std::pair<bool, QString> is_school_free_weekday(int weekday);
    void show_non_modal_info(const QString& title, const QString& text);

    void draw_cell(int weekday, int hour);
    void draw_all_cells();
    void update_weekday_headers();

private:
    struct Lookups;
    struct CellView {
        QString text;
        QString look;  // stateless rule body; empty for the base look
    };

    QWidget* build_sidebar();
    QWidget* build_timetable_column();
    void rebuild_lists();
    void build_grid();
    CellView compute_cell(int weekday, int hour, Lookups& lookups);
    QString look_id(const QString& rule);
    void apply_cell(QPushButton* button, const CellView& view);
    void flush_grid_sheet();
    void show_locked_info(const QString& reason);

    Database& db_;
    QListWidget* subject_list_ = nullptr;
    QListWidget* class_list_ = nullptr;
    QFrame* grid_frame_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<QPushButton*> toolbar_buttons_;
    int rows_ = 0;
    std::map<std::pair<int, int>, QPushButton*> cells_;
    std::map<int, QLabel*> headers_;
    std::map<std::pair<int, int>, QString> cell_looks_;
    // Coloured looks live as rules in one style sheet on the grid frame,
    // keyed by a dynamic property, so redrawing a cell never parses a sheet.
    QHash<QString, QString> look_ids_;
    bool grid_sheet_dirty_ = false;
};
