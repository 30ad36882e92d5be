#pragma once

#include "core/calendar.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// A page of the navigation. A page offers any of the three protocol
// operations by overriding it and naming it in offers(); the main window
// calls only what a page offers, through fill(), so nothing a page throws
// there escapes.
class Page : public QWidget {
    Q_OBJECT
public:
    enum Operation {
        Refresh = 0x1,
        ActiveWeek = 0x2,
        ActiveClass = 0x4,
    };
    Q_DECLARE_FLAGS(Operations, Operation)

    using QWidget::QWidget;

    virtual Operations offers() const { return {}; }
    virtual void refresh() {}
    virtual void set_active_week(const IsoWeek& week) { Q_UNUSED(week); }
    virtual void set_active_class(qint64 class_id) { Q_UNUSED(class_id); }
    // Before the window closes: a page holding unsaved input asks the
    // teacher what becomes of it. False keeps the window open.
    virtual bool may_close() { return true; }

    // Runs one protocol step. When it throws, a German message covers the
    // page's content (whatever half of it was drawn) until a later step
    // succeeds; the other pages are untouched. Returns false on failure.
    bool fill(const std::function<void()>& step);
    // The message in place of the content, or null while the page shows its data.
    QWidget* error_panel() const;

signals:
    // The other way of the protocol: a page asks the window that shows it,
    // and never reaches for the window itself.
    // Show the page of `key`; then run `then` on it (when given).
    void page_wanted(const QString& key, const std::function<void(Page&)>& then);
    // Make `week` the active week of every page that follows the week.
    void week_wanted(const IsoWeek& week);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_error(const QString& detail);
    void retry();

    QWidget* error_ = nullptr;
    QLabel* error_detail_ = nullptr;
    std::function<void()> failed_step_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Page::Operations)
