#pragma once

#include <QBoxLayout>
#include <QWidget>

// Widgets that come and go on a shown page, so that the change reaches the
// screen in one paint.

// Puts `widget` into `layout` at `index` (-1: at the end) and shows it now.
// A layout shows a widget added under a visible parent only later, from the
// event loop: the paint that follows the change draws the parent without it,
// and the late show lays the parent out and paints it a second time, even
// for a widget that was shown by hand meanwhile. A widget hidden on purpose
// is left to the caller, so the layout queues nothing.
inline void insert_shown(QBoxLayout* layout, int index, QWidget* widget) {
    QWidget* parent = layout->parentWidget();
    if (parent && widget->parentWidget() != parent) widget->setParent(parent);
    widget->hide();
    layout->insertWidget(index, widget);
    widget->show();
}

// Takes `widget` out of its page and layout at once and deletes it when
// control is back in the event loop: the button or card whose click is
// running may be among the discarded. Deleted later while still in its
// layout, it would make the layout ask for another pass, and the page
// another paint, after the one that already showed it gone.
inline void discard(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}
