#include "startup.h"

#include "core/backup.h"
#include "core/db.h"
#include "core/paths.h"
#include "ui/main_window.h"
#include "ui/guard.h"
#include "ui/theme.h"
#include "ui/widgets/modal.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <memory>

void point_qt_to_plugins(const QString& plugins_dir) {
    try {
        QString plugins = plugins_dir;
        if (plugins.isEmpty()) plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
        if (plugins.isEmpty() || !QDir(plugins).exists()) return;
        plugins = QDir(plugins).absolutePath();
        if (!qEnvironmentVariableIsSet("QT_PLUGIN_PATH")) {
            qputenv("QT_PLUGIN_PATH", QDir::toNativeSeparators(plugins).toLocal8Bit());
        }
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH")) {
            const QString platforms = QDir(plugins).filePath(QStringLiteral("platforms"));
            qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QDir::toNativeSeparators(platforms).toLocal8Bit());
        }
    } catch (...) {
    }
}

KalvoraApplication::KalvoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvora"));
    setOrganizationName(QStringLiteral("Mirelda"));
    setDesktopFileName(QStringLiteral(KALVORA_APP_ID));
}

bool KalvoraApplication::notify(QObject* receiver, QEvent* event) {
    return deliver_guarded([&] { return QApplication::notify(receiver, event); });
}

bool deliver_guarded(const std::function<bool()>& deliver) {
    QString message;
    try {
        return deliver();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    // Shown after the handler has finished: the box runs its own event loop,
    // whose events pass through here again. A failure while showing one box
    // is not reported by another.
    static bool reporting = false;
    if (!reporting) {
        reporting = true;
        try {
            modal::critical(QApplication::activeWindow(), QStringLiteral("Fehler"), message);
        } catch (...) {
        }
        reporting = false;
    }
    return false;
}

bool use_german_toolkit_texts(QApplication& app) {
    bool loaded = false;
    run_silently([&] {
        const QLocale german(QLocale::German, QLocale::Germany);
        QLocale::setDefault(german);
        auto* translator = new QTranslator(&app);
        loaded = translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (loaded) {
            QApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    });
    return loaded;
}

void recover_interrupted_restore_at_start() {
    if (recover_interrupted_restore(app_support_dir()) == RecoveryOutcome::RolledBack) {
        modal::information(nullptr, QStringLiteral("Backup einspielen"),
                           QStringLiteral("Das letzte Einspielen eines Backups wurde unterbrochen. "
                                          "Der Stand davor wurde wiederhergestellt."));
    }
}

int run_kalvora(QApplication& app) {
    std::unique_ptr<Database> db;
    std::unique_ptr<MainWindow> window;
    try {
        load_theme(app);
        use_german_toolkit_texts(app);
        recover_interrupted_restore_at_start();
        db = Database::open_default();
        window = std::make_unique<MainWindow>(*db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kalvora kann nicht starten: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "Kalvora kann nicht starten: unbekannter Fehler\n");
        return 1;
    }
    // A little room beyond the minimum where the screen has it, so that the
    // pages open without crowding; never maximised.
    if (const QScreen* screen = window->screen()) {
        const QSize room = screen->availableGeometry().size();
        window->resize(QSize(1280, 820).boundedTo(room).expandedTo(window->minimumSize()));
    }
    window->show();
    const int code = app.exec();
    window.reset();  // the pages use the store; it outlives them
    return code;
}
