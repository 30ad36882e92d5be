#include "startup.h"

#include "app/first_frame.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "core/backup.h"
#include "core/db.h"
#include "core/paths.h"
#include "ui/guard.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/modal.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <memory>

KalvoraApplication::KalvoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvora"));
    setOrganizationName(QStringLiteral("Mirelda"));
    setApplicationVersion(QStringLiteral(KALVORA_VERSION));
    setDesktopFileName(QStringLiteral(KALVORA_APP_ID));
}

bool KalvoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_escaped_exception(std::current_exception());
        return false;
    }
}

void report_escaped_exception(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    // The box runs its own event loop, whose events pass through notify()
    // again. A failure while showing one box is not reported by another.
    static bool reporting = false;
    if (reporting) return;
    reporting = true;
    try {
        modal::critical(QApplication::activeWindow(), QStringLiteral("Fehler"), message);
    } catch (...) {
    }
    reporting = false;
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
    const auto answers = [](const StartOptions& options) {
        return options.action == StartOptions::Action::Help ||
               options.action == StartOptions::Action::Version;
    };
    // A plain start goes on without an application object of its own here.
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    if (!answers(parse_start_options(raw, QString()))) return std::nullopt;
    // The toolkit's part of the help ("Optionen:") in German.
    QCoreApplication core(argc, argv);
    use_german_toolkit_texts(core);
    const StartOptions options = parse_start_options(core.arguments(), QString());
    if (answers(options)) return print_answer(options);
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

namespace {

// Brings the window (and a dialog open over it) in front of the teacher's
// other windows, as when she clicks it in the task bar.
void bring_forward(QWidget& window) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != &window) {
        dialog->raise();
        dialog->activateWindow();
    }
}

}  // namespace

int run_kalvora(QApplication& app, const QStringList& arguments) {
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
        // Every start decides afresh, before anything touches the folder.
        set_data_dir(options.data_dir);
        // Before the store is opened: a second copy must not touch the file.
        lock = lock_data_folder();
        if (!lock) {
            // The teacher started Kalvora again, most likely because she
            // did not see its window: the running copy shows it.
            if (hand_over_to_running_copy(instance_server_name(data_dir_path()))) return 0;
            return refuse_start(modal::Kind::Information, QStringLiteral("Kalvora läuft bereits."));
        }
        report_recovery(recover_interrupted_restore_at_start());
        run_silently(report_data_folder_problems);
        db = Database::open_default();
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
    window->show();
    // Later starts on this folder bring the window forward; the end of the
    // desktop session closes it the usual way, automatic backup included.
    InstanceServer server(instance_server_name(data_dir_path()), [&] { bring_forward(*window); });
    close_on_termination_signals(&server, [&] {
        window->close_at_session_end();
        // Ends open dialogs too; what they held was not saved.
        QCoreApplication::exit(0);
    });
    const int code = app.exec();
    if (!options.exit_after_first_frame) run_silently([&] { remember_window(*window, settings); });
    window.reset();  // the pages use the store; it outlives them
    return code;
}
