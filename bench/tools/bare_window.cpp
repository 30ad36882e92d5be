// The start-up baseline: what Qt alone costs to show a window of Kalvora's
// size with one line of text (no style sheet, no store, no translations).
// --exit-after-first-frame ends it right after its first painted frame, as
// the same option does in kalvora.
#include "app/first_frame.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* label = new QLabel(QStringLiteral("Kalvora – bare Qt window"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1280, 820);
    if (app.arguments().contains(QStringLiteral("--exit-after-first-frame"))) {
        exit_after_first_frame(app, window);
    }
    window.show();
    return app.exec();
}
