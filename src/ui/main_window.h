#pragma once

#include "core/calendar.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class Database;
class Page;
class PillButton;
class SearchBox;

struct NavItem {
    QString key;
    QString title;
};

extern const std::vector<NavItem> NAV_ITEMS;

// The window that holds the pages. A page is built when it is first shown
// (or first asked for through page()), so a start builds and fills only the
// page it opens on. A hidden page is not kept up with the week and class: it
// is told the latest ones when it is shown next, while still hidden, right
// before it becomes the current page and its refresh() runs.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Database& db, QWidget* parent = nullptr);
    // Opens on the page of `start_page` (Setup when it names none).
    MainWindow(Database& db, const QString& start_page, QWidget* parent = nullptr);

    Database& db;
    IsoWeek active_week() const { return active_week_; }
    qint64 active_class_id() const { return active_class_id_; }

    void set_page(const QString& key);
    void set_active_week(const IsoWeek& week);
    void set_active_class(qint64 class_id);
    void shift_week(int n);

    // The page of `key`, built (hidden, not yet filled) when it doesn't
    // exist yet; null for a key that names no page.
    Page* page(const QString& key);
    // Whether `key` names a page of the navigation.
    static bool is_page_key(const QString& key);
    PillButton* button(const QString& key) const;
    QString current_page_key() const;
    QLabel* week_label() const { return kw_label_; }
    QPushButton* prev_week_button() const { return prev_week_; }
    QPushButton* next_week_button() const { return next_week_; }
    SearchBox* search_box() const { return search_; }

    // Puts `page` in the place of the page of `key` (same stack position) and
    // deletes the old one, if it was built. The page is taken as it is: it
    // hears of later changes of the week and class only. Lets tests drive the
    // page protocol with stand-ins.
    void replace_page(const QString& key, Page* page);

    // Reads the shown page again (F5): refresh() where the page offers it,
    // else the active week once more.
    void refresh_current_page();

    // Replaces the automatic backup written on close (tests; null restores it).
    void set_close_hook(std::function<void()> hook) { close_hook_ = std::move(hook); }

    // Closes as at the end of the desktop session: a failed automatic backup
    // goes to standard error only, since no box would be seen there and one
    // would hold the session up.
    void close_at_session_end();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    IsoWeek active_week_;
    qint64 active_class_id_ = 0;
    // A built page and what it has not been told yet while hidden.
    struct Slot {
        Page* page = nullptr;
        bool week_pending = false;
        bool class_pending = false;
    };

    QWidget* build_top_bar();
    Page* build_page(const QString& key);
    void insert_in_stack(const QString& key, Page* page);
    Page* built_page(const QString& key) const;
    bool is_shown(const Page* page) const;
    // Tells a page that is about to be shown the week and class it missed.
    void catch_up(Slot& slot);
    void update_week_label();
    void write_backup_on_close();
    void install_shortcuts();
    // Choosing a search hit goes to its page with the hit selected.
    void connect_search();

    std::map<QString, Slot> pages_;
    std::map<QString, PillButton*> buttons_;
    QStackedWidget* stack_ = nullptr;
    QWidget* top_bar_ = nullptr;
    QLabel* kw_label_ = nullptr;
    QPushButton* prev_week_ = nullptr;
    QPushButton* next_week_ = nullptr;
    SearchBox* search_ = nullptr;
    std::function<void()> close_hook_;
    bool session_ending_ = false;
};
