#pragma once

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
    virtual void set_active_week(int year, int week) {
        Q_UNUSED(year);
        Q_UNUSED(week);
    }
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
