#include "startup.h"

#include "core/backup.h"
#include "core/db.h"
#include "core/paths.h"
#include "ui/first_frame.h"
#include "ui/main_window.h"
#include "ui/guard.h"
#include "ui/theme.h"
#include "ui/warm_start.h"
#include "ui/widgets/modal.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// What the first window allocates on the heap comes to 3.5 to 4 MB on both
// an empty and a ten-year store; what is reserved beyond that would only be
// memory mapped for nothing.
constexpr std::size_t FIRST_WINDOW_HEAP = std::size_t{3} << 20;

}  // namespace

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
    setApplicationVersion(QStringLiteral(KALVORA_VERSION));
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

bool use_german_toolkit_texts(QCoreApplication& app) {
    bool loaded = false;
    run_silently([&] {
        const QLocale german(QLocale::German, QLocale::Germany);
        QLocale::setDefault(german);
        auto* translator = new QTranslator(&app);
        loaded = translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (loaded) {
            QCoreApplication::installTranslator(translator);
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

std::unique_ptr<InstanceLock> lock_data_folder() {
    // Checked before anything is created in it, so that a protected folder is
    // named as such and not as a subfolder that could not be made.
    const QString folder = data_dir_path();
    const auto protected_folder = [&] {
        return FileError(QStringLiteral("Der Ordner ") + quoted(folder) +
                         QStringLiteral(" ist schreibgeschützt. Bitte erlaube das Schreiben in "
                                        "diesem Ordner und starte Kalvora neu."));
    };
    if (is_write_protected(folder)) throw protected_folder();
    app_support_dir();
    InstanceLock::Result taken = InstanceLock::acquire(instance_lock_path());
    switch (taken.outcome) {
    case InstanceLock::Outcome::Locked:
        return std::move(taken.lock);
    case InstanceLock::Outcome::Held:
        return nullptr;
    case InstanceLock::Outcome::NoPermission:
        throw protected_folder();
    case InstanceLock::Outcome::Failed:
        break;
    }
    throw FileError(QStringLiteral("Die Sperrdatei ") + quoted(instance_lock_path()) +
                    QStringLiteral(" kann nicht angelegt werden. Bitte prüfe den Ordner und "
                                   "starte Kalvora neu."));
}

RecoveryOutcome recover_interrupted_restore_at_start() {
    // Leftovers of a killed backup: no other start of ours is in this folder now.
    remove_stale_temporary_folders(QDir::tempPath(), QDateTime::currentDateTime());
    return recover_interrupted_restore(app_support_dir());
}

void report_recovery(RecoveryOutcome outcome) {
    const QString notice = recovery_notice(outcome);
    if (!notice.isEmpty()) modal::information(nullptr, QStringLiteral("Backup einspielen"), notice);
}

void report_data_folder_problems() {
    const QStringList problems = data_folder_problems(data_dir_path());
    if (!problems.isEmpty()) {
        modal::warning(nullptr, QStringLiteral("Kalvora"), problems.join(QStringLiteral("\n\n")));
    }
}

std::unique_ptr<EarlyStore> EarlyStore::begin(int argc, char** argv) {
    try {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        // The toolkit's own options (-platform, -reverse) are unknown here,
        // so only a line of our own options starts ahead. A folder named like
        // an option may be one the toolkit takes out.
        const StartOptions options =
            parse_start_options(arguments, qEnvironmentVariable("KALVORA_DATA_DIR"));
        if (options.action != StartOptions::Action::Run || options.data_dir.startsWith(u'-')) {
            return nullptr;
        }
        // Qt takes the first thread that asks for its thread data as the
        // main thread; the threads below make objects of their own.
        QThread::currentThread();
        std::unique_ptr<EarlyStore> early(new EarlyStore(options.data_dir));
        // Before any other thread allocates: less than the first window
        // takes, so that no page is mapped for nothing.
        const HeapRoom room = reserve_heap_room(FIRST_WINDOW_HEAP);
        early->thread_ = std::thread([e = early.get()] { e->run(); });
        // Both needed as soon as the window makes its first label, each on
        // a thread of its own, as a new store waits on the disk meanwhile.
        // Not when a desktop launcher set a startup id: the toolkit takes
        // that out of the environment while it connects, and fontconfig and
        // the D-Bus library read the environment without the toolkit's lock.
        if (!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID")) {
            early->fonts_ = std::thread(load_font_configuration);
            // The heap after the bus: where dbus-launch may start one, the
            // search forks, and pages mapped before a fork fault again after it.
            early->bus_ = std::thread([room] {
                connect_session_bus();
                fault_in(room);
            });
        } else {
            early->heap_ = std::thread([room] { fault_in(room); });
        }
        return early;
    } catch (...) {
        // A thread that can't start leaves the work to the ordered start.
        return nullptr;
    }
}

EarlyStore::EarlyStore(QString data_dir) : data_dir_(std::move(data_dir)) {}

EarlyStore::~EarlyStore() {
    if (thread_.joinable()) thread_.join();
    if (fonts_.joinable()) fonts_.join();
    if (bus_.joinable()) bus_.join();
    if (heap_.joinable()) heap_.join();
}

EarlyStore::Opened EarlyStore::open(const QString& data_dir) {
    Opened opened;
    try {
        // Every start decides afresh, before anything touches the folder.
        set_data_dir(data_dir);
        // Before the store is opened: a second copy must not touch the file.
        opened.lock = lock_data_folder();
        if (opened.lock) {
            opened.recovered = recover_interrupted_restore_at_start();
            opened.db = Database::open_default();
        }
    } catch (...) {
        opened.error = std::current_exception();
    }
    return opened;
}

void EarlyStore::run() { opened_ = open(data_dir_); }

EarlyStore::Opened EarlyStore::take() {
    if (thread_.joinable()) thread_.join();
    return std::move(opened_);
}

namespace {

QString option_name(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QSettings user_settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirelda"),
                     QStringLiteral("Kalvora"));
}

// The screen on which a window placed at `frame` shows enough of its title
// bar to be grabbed and moved; null when there is none.
const QScreen* screen_holding_title(const QRect& frame) {
    const QRect title_bar(frame.topLeft(), QSize(frame.width(), 40));
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = title_bar & screen->availableGeometry();
        if (visible.width() >= 100 && visible.height() >= 20) return screen;
    }
    return nullptr;
}

const QString PAGE_KEY = QStringLiteral("window/page");
const QString POS_KEY = QStringLiteral("window/pos");
const QString SIZE_KEY = QStringLiteral("window/size");
const QString MAXIMIZED_KEY = QStringLiteral("window/maximized");

}  // namespace

StartOptions parse_start_options(const QStringList& arguments, const QString& env_data_dir) {
    QCommandLineParser parser;
    // Broken by hand: the toolkit wraps only the texts of the options.
    parser.setApplicationDescription(QStringLiteral(
        "Kalvora plant die Schulwoche: Stundenplan, Unterrichtsstunden, Sequenzen und Termine.\n"
        "\n"
        "Die Daten liegen in „~/Library/Application Support/Mirelda/Kalvora“, wenn weder\n"
        "--data-dir noch die Umgebungsvariable KALVORA_DATA_DIR einen anderen Ordner nennt\n"
        "(--data-dir hat Vorrang). Fenstergröße, Fensterposition und die zuletzt gezeigte\n"
        "Seite liegen in „~/.config/Mirelda/Kalvora.conf“."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe an."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Zeigt die Version an."));
    const QCommandLineOption data_dir(
        QStringLiteral("data-dir"),
        QStringLiteral("Hält die Daten im Ordner <Ordner>, etwa auf einem USB-Stick; darin "
                       "dieselbe Einteilung wie im üblichen Datenordner. Ein fehlender Ordner "
                       "wird angelegt."),
        QStringLiteral("Ordner"));
    const QCommandLineOption first_frame(
        QStringLiteral("exit-after-first-frame"),
        QStringLiteral("Beendet Kalvora gleich nach dem ersten gezeichneten Bild des Fensters, "
                       "um die Startzeit zu messen. Fenstergröße und Seite werden dann nicht "
                       "gemerkt."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(data_dir);
    parser.addOption(first_frame);

    StartOptions options;
    const auto refuse = [&](const QString& why) {
        options.action = StartOptions::Action::Refused;
        options.text = why + QStringLiteral(" „kalvora --help“ nennt die möglichen Optionen.");
        return options;
    };
    const QString missing_folder = QStringLiteral("Nach „--data-dir“ fehlt der Ordner.");
    if (!parser.parse(arguments.isEmpty() ? QStringList{QStringLiteral("kalvora")} : arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty()) return refuse(missing_folder);
        return refuse(QStringLiteral("Unbekannte Option „%1“.").arg(option_name(unknown.first())));
    }
    if (parser.isSet(help)) {
        options.action = StartOptions::Action::Help;
        options.text = parser.helpText();
        return options;
    }
    if (parser.isSet(version)) {
        options.action = StartOptions::Action::Version;
        options.text = QStringLiteral("Kalvora %1\n").arg(QStringLiteral(KALVORA_VERSION));
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refuse(QStringLiteral("Unerwartetes Argument „%1“; einen anderen Datenordner "
                                     "wählt „--data-dir <Ordner>“.")
                          .arg(parser.positionalArguments().first()));
    }
    options.exit_after_first_frame = parser.isSet(first_frame);
    if (parser.isSet(data_dir)) {
        options.data_dir = parser.value(data_dir);
        if (options.data_dir.isEmpty()) return refuse(missing_folder);
    } else {
        options.data_dir = env_data_dir;
    }
    return options;
}

namespace {

// Help and version go to standard output; they never touch the data folder.
int print_answer(const StartOptions& options) {
    std::fputs(options.text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace

std::optional<int> answer_in_terminal(int argc, char** argv) {
    if (argc <= 1) return std::nullopt;
    QCoreApplication core(argc, argv);
    use_german_toolkit_texts(core);
    const StartOptions options = parse_start_options(core.arguments(), QString());
    if (options.action == StartOptions::Action::Help ||
        options.action == StartOptions::Action::Version) {
        return print_answer(options);
    }
    return std::nullopt;
}

void remember_window(const MainWindow& window, QSettings& settings) {
    settings.setValue(PAGE_KEY, window.current_page_key());
    const bool maximized = window.isMaximized();
    settings.setValue(MAXIMIZED_KEY, maximized);
    // A maximised or full-screen window keeps the normal place it had before.
    if (!maximized && !window.isFullScreen()) {
        settings.setValue(POS_KEY, window.pos());
        settings.setValue(SIZE_KEY, window.size());
    }
}

QString remembered_page(const QSettings& settings) {
    const QString page = settings.value(PAGE_KEY).toString();
    return MainWindow::is_page_key(page) ? page : QStringLiteral("setup");
}

void restore_window(MainWindow& window, const QSettings& settings) {
    // Showing the page it already shows would fill it a second time.
    const QString page = remembered_page(settings);
    if (page != window.current_page_key()) window.set_page(page);
    const QPoint pos = settings.value(POS_KEY).toPoint();
    const QSize size = settings.value(SIZE_KEY).toSize();
    if (settings.contains(POS_KEY) && size.isValid()) {
        if (const QScreen* screen = screen_holding_title(QRect(pos, size))) {
            const QSize room = screen->availableGeometry().size();
            window.resize(size.boundedTo(room).expandedTo(window.minimumSize()));
            window.move(pos);
        }
    }
    if (settings.value(MAXIMIZED_KEY).toBool()) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
}

int run_kalvora(QApplication& app, const QStringList& arguments, EarlyStore* early) {
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<Database> db;
    std::unique_ptr<MainWindow> window;
    StartOptions options;
    QSettings settings = user_settings();
    try {
        load_theme(app);
        use_german_toolkit_texts(app);
        options = parse_start_options(arguments, qEnvironmentVariable("KALVORA_DATA_DIR"));
        switch (options.action) {
        case StartOptions::Action::Help:
        case StartOptions::Action::Version:
            return print_answer(options);
        case StartOptions::Action::Refused:
            return refuse_start(modal::Kind::Critical,
                                QStringLiteral("Kalvora kann nicht starten: ") + options.text);
        case StartOptions::Action::Run:
            break;
        }
        EarlyStore::Opened opened;
        if (early && early->data_dir() == options.data_dir) {
            opened = early->take();
        } else {
            // A store the thread opened on another folder is let go first.
            if (early) early->take();
            opened = EarlyStore::open(options.data_dir);
        }
        lock = std::move(opened.lock);
        if (opened.error) std::rethrow_exception(opened.error);
        if (!lock) {
            return refuse_start(modal::Kind::Information, QStringLiteral("Kalvora läuft bereits."));
        }
        report_recovery(opened.recovered);
        run_silently(report_data_folder_problems);
        db = std::move(opened.db);
        // Built on the page it opens on: no other page is built or filled.
        window = std::make_unique<MainWindow>(*db, remembered_page(settings));
    } catch (const std::exception& e) {
        return refuse_start(modal::Kind::Critical,
                            QStringLiteral("Kalvora kann nicht starten: ") + error_text(e));
    } catch (...) {
        return refuse_start(modal::Kind::Critical,
                            QStringLiteral("Kalvora kann nicht starten: unbekannter Fehler"));
    }
    // A little room beyond the minimum where the screen has it, so that the
    // pages open without crowding; never maximised on a first start. Later
    // starts take what the teacher left.
    if (const QScreen* screen = window->screen()) {
        const QSize room = screen->availableGeometry().size();
        window->resize(QSize(1280, 820).boundedTo(room).expandedTo(window->minimumSize()));
    }
    run_silently([&] { restore_window(*window, settings); });
    if (options.exit_after_first_frame) exit_after_first_frame(app, *window);
    // The native window ahead of show(), so that its buffer is mapped while
    // show() polishes and lays out the page rather than while the first
    // paint waits for the buffer.
    window->winId();
    std::unique_ptr<WindowBufferMapping> mapping = map_window_buffer(*window);
    window->show();
    const int code = app.exec();
    if (!options.exit_after_first_frame) run_silently([&] { remember_window(*window, settings); });
    mapping.reset();  // before the window and its buffer go
    window.reset();   // the pages use the store; it outlives them
    return code;
}
