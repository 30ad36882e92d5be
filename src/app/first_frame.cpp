#include "app/first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

// Watches every paint until one lands in the window; the application-wide
// filter also sees the children, which paint the frame's content.
class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QApplication& app, QWidget& window) : QObject(&app), window_(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType() && window_ &&
            static_cast<QWidget*>(watched)->window() == window_) {
            done_ = true;
            // The frame is painted and flushed within the same pass of the
            // repaint manager; the next turn of the loop comes after it. The
            // sync waits until the window system has taken it.
            QTimer::singleShot(0, this, [] {
                QGuiApplication::sync();
                // Ends at once: tearing down the widgets is no part of the
                // start, and every store write has committed already. A lock
                // file left behind is taken over by the next start.
                std::fflush(nullptr);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    bool done_ = false;
};

}  // namespace

void exit_after_first_frame(QApplication& app, QWidget& window) {
    app.installEventFilter(new FirstFrameWatcher(app, window));
}
