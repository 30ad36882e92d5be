#pragma once

#include "core/db.h"
#include "ui/page.h"
#include "ui/widgets/timetable_cell.h"

#include <QString>
#include <memory>
#include <map>
#include <optional>
#include <utility>

class QAction;
class QDialog;
class QFrame;
class QGridLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;

// The weekly timetable: a grid of weekdays against lesson hours, filled by
// choosing a subject (and a class) in the sidebar and clicking cells. The
// active week only decides which days are school-free and which cells carry
// a plan mark.
class TimetablePage : public Page {
    Q_OBJECT
public:
    explicit TimetablePage(Database& db, QWidget* parent = nullptr);
    ~TimetablePage() override;

    Operations offers() const override { return Refresh | ActiveWeek; }
    void refresh() override;
    void set_active_week(const IsoWeek& week) override;
    IsoWeek active_week() const { return week_; }

    std::optional<qint64> selected_subject_id;
    std::optional<qint64> selected_class_id;

    // Grid access, for the page's own commands and for tests.
    int row_count() const { return rows_; }
    QPushButton* cell_button(int weekday, int hour) const;
    QLabel* weekday_header(int weekday) const;
    // The colours of a drawn cell (all invalid for the base look).
    CellColors cell_colors(int weekday, int hour) const;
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
    void print_week();
    void show_export_notice();
    void show_import_notice();

    QString iso_date_for_weekday(int weekday) const;
    std::pair<bool, QString> is_school_free_weekday(int weekday);
    void show_non_modal_info(const QString& title, const QString& text);

    void draw_cell(int weekday, int hour);
    void draw_all_cells();
    void update_weekday_headers();

private:
    IsoWeek week_;
    struct Lookups;
    struct CellView {
        QString text;
        CellColors colors;
        QString class_name;  // kept in sight when the text is cut
        QString unread;      // what of the cell could not be read
    };

    QWidget* build_sidebar();
    QWidget* build_timetable_column();
    void rebuild_lists();
    void build_grid(const std::map<int, int>& hours);
    CellView compute_cell(int weekday, int hour, Lookups& lookups);
    void apply_cell(TimetableCell* cell, const CellView& view);
    void show_locked_info(const QString& reason);

    Database& db_;
    QListWidget* subject_list_ = nullptr;
    QListWidget* class_list_ = nullptr;
    QScrollArea* grid_scroll_ = nullptr;
    QFrame* grid_frame_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<QPushButton*> toolbar_buttons_;
    int rows_ = 0;
    std::map<int, int> grid_hours_;  // the hours the grid was built for
    std::map<std::pair<int, int>, TimetableCell*> cells_;
    std::map<int, QLabel*> headers_;
    // The store and week the lists and the grid were drawn from.
    struct Drawn {
        Database::Version store;
        int year = 0;
        int week = 0;
    };
    std::optional<Drawn> drawn_;
};
