#include "core/db.h"
#include "ui/main_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <cstdio>
#include <exception>

namespace {

// Points Qt at the plugin folders of the runtime the program runs with,
// leaving any value the user has set alone.
void point_qt_to_plugins() {
    try {
        const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
        if (plugins.isEmpty() || !QDir(plugins).exists()) return;
        if (qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH")) {
            qputenv("QT_PLUGIN_PATH", QDir::toNativeSeparators(plugins).toLocal8Bit());
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH")) {
            qputenv("QT_QPA_PLATFORM_PLUGIN_PATH",
                    QDir::toNativeSeparators(QDir(plugins).filePath(QStringLiteral("platforms")))
                        .toLocal8Bit());
        }
    } catch (...) {
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    point_qt_to_plugins();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvora"));
    QApplication::setOrganizationName(QStringLiteral("Mirelda"));

    std::unique_ptr<Database> db;
    try {
        load_theme(app);
        db = Database::open_default();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kalvora kann nicht starten: %s\n", e.what());
        return 1;
    }

    MainWindow window(*db);
    window.show();
    return app.exec();
}
