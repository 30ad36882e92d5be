#include "ui/widgets/wheel_guard.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class WheelGuard : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->hasFocus()) return false;
        // Ignored and swallowed: Qt hands the wheel on to the parents, so the
        // scroll area around the selector scrolls.
        event->ignore();
        return true;
    }
};

}  // namespace

void take_wheel_only_with_focus(QWidget* selector) {
    static WheelGuard* const guard = new WheelGuard;  // one for the whole program
    // Wheel focus would let the first notch focus the selector and change it.
    selector->setFocusPolicy(Qt::StrongFocus);
    selector->installEventFilter(guard);
}
