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

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Database& db, QWidget* parent = nullptr);

    Database& db;
    int active_year = 0;
    int active_week = 0;
    qint64 active_class_id = 0;

    void set_page(const QString& key);
    void set_active_week(int year, int week);
    void set_active_class(qint64 class_id);
    void shift_week(int n);

    Page* page(const QString& key) const;
    PillButton* button(const QString& key) const;
    QString current_page_key() const;
    QLabel* week_label() const { return kw_label_; }
    QPushButton* prev_week_button() const { return prev_week_; }
    QPushButton* next_week_button() const { return next_week_; }
    SearchBox* search_box() const { return search_; }

    // Puts `page` in the place of the page of `key` (same stack position) and
    // deletes the old one. Lets tests drive the page protocol with stand-ins.
    void replace_page(const QString& key, Page* page);

    // Reads the shown page again (F5): refresh() where the page offers it,
    // else the active week once more.
    void refresh_current_page();

    // Replaces the automatic backup written on close (tests; null restores it).
    void set_close_hook(std::function<void()> hook) { close_hook_ = std::move(hook); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* build_top_bar();
    void update_week_label();
    void write_backup_on_close();
    void install_shortcuts();
    // Choosing a search hit goes to its page with the hit selected.
    void connect_search();

    std::map<QString, Page*> pages_;
    std::map<QString, PillButton*> buttons_;
    QStackedWidget* stack_ = nullptr;
    QWidget* top_bar_ = nullptr;
    QLabel* kw_label_ = nullptr;
    QPushButton* prev_week_ = nullptr;
    QPushButton* next_week_ = nullptr;
    SearchBox* search_ = nullptr;
    std::function<void()> close_hook_;
};
