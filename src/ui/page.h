#pragma once

#include <QWidget>

// A page of the navigation. A page offers any of the three protocol
// operations by overriding it and naming it in offers(); the main window
// calls only what a page offers and ignores whatever a page throws there.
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
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Page::Operations)
