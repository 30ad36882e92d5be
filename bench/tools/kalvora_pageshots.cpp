// kalvora_pageshots <store> <out-dir> [width height]: every page of a real
// main window on <store>, painted offscreen to <out-dir>/<page>.png. Meant
// for comparing the looks before and after a change, pixel by pixel.
#include "core/db.h"
#include "ui/main_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 5) {
        std::fprintf(stderr, "usage: kalvora_pageshots <store> <out-dir> [width height]\n");
        return 2;
    }
    load_theme(app);
    Database db(args[1]);
    MainWindow window(db);
    window.set_close_hook([] {});
    window.resize(args.size() == 5 ? QSize(args[3].toInt(), args[4].toInt()) : QSize(1280, 820));
    window.show();
    while (!window.windowHandle()->isExposed()) QApplication::processEvents();
    QDir().mkpath(args[2]);
    for (const char* key : {"dashboard", "day", "timetable", "plan", "sequences", "termine", "backups", "setup"}) {
        window.set_page(QString::fromLatin1(key));
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString file = QDir(args[2]).filePath(QString::fromLatin1(key) + QStringLiteral(".png"));
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
