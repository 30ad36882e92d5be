#include "after_first_frame.h"

#include "guard.h"

#include <QEvent>
#include <QObject>
#include <QTimer>

namespace {

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> step)
        : QObject(window), window_(window), step_(std::move(step)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            // Queued behind the rest of this paint, which is flushed to the
            // screen before the loop takes the next event.
            QTimer::singleShot(0, window_, [step = std::move(step_)] { run_silently(step); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> step_;
};

}  // namespace

void after_first_frame(QWidget* window, std::function<void()> step) {
    new FirstFrameWatch(window, std::move(step));
}
