#pragma once

#include "core/db.h"
#include "core/week_timetable.h"
#include "ui/page.h"
#include "ui/widgets/timetable_cell.h"

#include <QString>
#include <memory>
#include <map>
#include <optional>
#include <set>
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
class PillButton;

// The timetable of the active week: a grid of weekdays against lesson
// hours, filled by choosing a subject (and a class) in the sidebar and
// clicking cells. It shows the week's lessons (its timetable, its A or B
// week, its one-week changes) and edits the timetable in force in that
// week; earlier and later timetables keep their own lessons.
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
    // Which timetable the week has and since when; beside it its last week
    // when a later one follows; the week's letter with A/B weeks.
    QLabel* title_label() const { return title_; }
    QLabel* span_label() const { return span_; }
    QLabel* ab_label() const { return ab_label_; }
    // The A | B switch (variant 0 or 1) and "Diese Woche als B-Woche".
    QPushButton* ab_switch(int variant) const;
    QPushButton* flip_button() const;
    // The lessons the grid shows, and the grid the edits go to: the week's
    // own, or with A/B weeks the one the switch selects.
    const WeekTimetable& shown_week() const { return *shown_; }
    TimetableGrid edit_grid() const;
    void choose_variant(int variant);
    // What a cell's one-week change replaces, as its tooltip says it.
    QString cell_note(int weekday, int hour) const;

    // Cell commands (left click, right-click menu) and toolbar commands.
    void on_cell_clicked(int weekday, int hour);
    void show_cell_menu(int weekday, int hour, QPushButton* button);
    void plan_lesson(int weekday, int hour);
    void delete_plan(int weekday, int hour);
    void split_cell(int weekday, int hour);
    void change_for_week(int weekday, int hour);
    void undo_week_change(int weekday, int hour);
    void open_school_free_dialog();
    void new_timetable();
    void open_timetables();
    void flip_week();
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
        QString note;        // what a one-week change replaces
    };

    QWidget* build_sidebar();
    QWidget* build_timetable_column();
    void rebuild_lists();
    void build_grid(const std::map<int, int>& hours);
    void reload();
    // Reads the week's lessons anew, after a change or for another week.
    void load_week();
    void update_header();
    bool shows_week() const;
    CellRecord shown_cell(int weekday, int hour) const;
    // Before the first change of a timetable whose weeks all lie in the
    // past, on this visit: whether she means it.
    bool may_edit_grid();
    void set_grid_cell(int weekday, int hour, const CellRecord& cell);
    void go_to_week(const IsoWeek& week);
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
    QLabel* title_ = nullptr;
    QLabel* span_ = nullptr;
    QWidget* ab_box_ = nullptr;
    QLabel* ab_label_ = nullptr;
    PillButton* ab_buttons_[2] = {nullptr, nullptr};
    QPushButton* flip_ = nullptr;
    std::optional<WeekTimetable> shown_;
    std::vector<TimetableInfo> timetables_;
    int variant_ = 0;            // the grid the A | B switch selects
    bool variant_chosen_ = false;  // else it follows the week's letter
    CellMap other_cells_;        // the switch's grid when it is not the week's
    std::set<qint64> past_confirmed_;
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
