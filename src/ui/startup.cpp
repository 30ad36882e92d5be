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
#include <QLockFile>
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

namespace {

// A teacher starts Kalvora from the desktop and sees no terminal: why the
// start ends goes to standard error and into a box.
int refuse_start(modal::Kind kind, const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    run_silently([&] {
        if (kind == modal::Kind::Information) {
            modal::information(nullptr, QStringLiteral("Kalvora"), text);
        } else {
            modal::critical(nullptr, QStringLiteral("Kalvora"), text);
        }
    });
    return 1;
}

QString quoted(const QString& path) {
    return QStringLiteral("„%1“").arg(QDir::toNativeSeparators(path));
}

}  // namespace

std::unique_ptr<QLockFile> lock_data_folder() {
    const QString folder = app_support_dir();
    const auto protected_folder = [&] {
        return FileError(QStringLiteral("Der Ordner ") + quoted(folder) +
                         QStringLiteral(" ist schreibgeschützt. Bitte erlaube das Schreiben in "
                                        "diesem Ordner und starte Kalvora neu."));
    };
    if (is_write_protected(folder)) throw protected_folder();
    auto lock = std::make_unique<QLockFile>(instance_lock_path());
    // Never stale by age: a copy that runs for days keeps its lock. A lock
    // whose process is gone (a crash) is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return lock;
    switch (lock->error()) {
    case QLockFile::LockFailedError:
        return nullptr;
    case QLockFile::PermissionError:
        throw protected_folder();
    default:
        throw FileError(QStringLiteral("Die Sperrdatei ") + quoted(instance_lock_path()) +
                        QStringLiteral(" kann nicht angelegt werden. Bitte prüfe den Ordner und "
                                       "starte Kalvora neu."));
    }
}

void recover_interrupted_restore_at_start() {
    if (recover_interrupted_restore(app_support_dir()) == RecoveryOutcome::RolledBack) {
        modal::information(nullptr, QStringLiteral("Backup einspielen"),
                           QStringLiteral("Das letzte Einspielen eines Backups wurde unterbrochen. "
                                          "Der Stand davor wurde wiederhergestellt."));
    }
}

int run_kalvora(QApplication& app) {
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<Database> db;
    std::unique_ptr<MainWindow> window;
    try {
        load_theme(app);
        use_german_toolkit_texts(app);
        // Before the store is opened: a second copy must not touch the file.
        lock = lock_data_folder();
        if (!lock) {
            return refuse_start(modal::Kind::Information, QStringLiteral("Kalvora läuft bereits."));
        }
        recover_interrupted_restore_at_start();
        db = Database::open_default();
        window = std::make_unique<MainWindow>(*db);
    } catch (const std::exception& e) {
        return refuse_start(modal::Kind::Critical,
                            QStringLiteral("Kalvora kann nicht starten: ") + error_text(e));
    } catch (...) {
        return refuse_start(modal::Kind::Critical,
                            QStringLiteral("Kalvora kann nicht starten: unbekannter Fehler"));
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
