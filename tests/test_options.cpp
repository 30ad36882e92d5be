// The command line (--help, --version, --data-dir and KALVORA_DATA_DIR) and
// the window's place, size and page kept between runs.

#include "core/paths.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "app/startup.h"
#include "scripted_modals.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using Action = StartOptions::Action;

// Returns the first top-level widget that is a MainWindow, or nullptr when there is none; the
// tests use the null case to check that a refused start never built a window.
MainWindow* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<MainWindow*>(w)) return m;
    }
    return nullptr;
}

// Starts Kalvora with `arguments` after the program name; `while_open` runs
// once its window is shown and the window is then closed. Returns the exit code.
int start(QStringList arguments, const std::function<void(MainWindow&)>& while_open = {}) {
    // run_kalvora receives the whole argument list, program name included, so callers pass only
    // the part after the name.
    arguments.prepend(QStringLiteral("kalvora"));
    // The timer keeps firing every 10 ms until run_kalvora returns, so this flag makes sure
    // `while_open` runs and close() is asked for only once, even if the window is still visible on
    // a later tick.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    // The window is created inside run_kalvora, so it cannot be connected to beforehand; the timer
    // lives on this stack frame and fires from within the event loop that run_kalvora runs.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        MainWindow* w = main_window();
        // Nothing happens until a MainWindow exists and is visible. On a refused start none ever
        // appears, so the timer never acts and run_kalvora returns with its own code.
        if (!w || !w->isVisible() || seen) return;
        seen = true;
        if (while_open) while_open(*w);
        // Closing is how the test ends a run that did open its window; the values `while_open`
        // captured are read by the caller after start() returns.
        w->close();
    });
    poll.start();
    // The cast relies on the test executable having created a QApplication rather than a bare
    // QCoreApplication, since run_kalvora takes a QApplication.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const int code = run_kalvora(*app, arguments);
    return code;
}

// Every file below `dir`, relative to it.
QStringList files_below(const QString& dir) {
    QStringList found;
    // Hidden makes dot-files count too, and Subdirectories walks the whole tree. Each path comes
    // out relative to `dir`, so dir/backups/x.zip is listed as "backups/x.zip".
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(dir).relativeFilePath(it.next());
    // Sorted so that comparisons and failure messages do not depend on the order the iterator
    // visits entries.
    found.sort();
    return found;
}

// The data folder a test chose goes back to the default when it ends.
struct DefaultDataDirAfter {
    // Destructors also run when a QVERIFY or QCOMPARE returns early from a test, so a folder
    // chosen by one test cannot carry over into the next.
    ~DefaultDataDirAfter() { set_data_dir(QString()); }
};

// Opens the settings in native format, user scope, under the organisation and application names
// the tests expect the program to use; window_comes_back_as_it_was_left compares the file this
// resolves to against config_home_.
QSettings settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirelda"),
                     QStringLiteral("Kalvora"));
}

// sync() after clear() puts the removal on disk before the program under test reads its own
// settings, so a window place or page kept by an earlier test cannot leak in.
void clear_settings() {
    QSettings s = settings();
    s.clear();
    s.sync();
}

}  // namespace

// Three kinds of check: parse_start_options called as a plain function, in-process starts through
// start() with the boxes collected by ScriptedModals, and starts of the built program as a child
// process when a test needs its own environment or no display.
class TestOptions : public QObject {
    Q_OBJECT

    // The toolkit fixes the configuration folder at its first use: the one of
    // the whole test executable, whatever HOME a test sets later.
    QString config_home_;

private slots:
    // Read once before any test changes HOME, so it records the folder that is actually in effect
    // for the whole executable.
    void initTestCase() { config_home_ = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }

    // Each row gives the arguments after the program name, the KALVORA_DATA_DIR value handed in,
    // and the expected action, data folder and text. In "option wins", --data-dir /a beats the
    // environment's /b.
    void command_line_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("env");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("data_dir");
        QTest::addColumn<QString>("text");
        // Appended to every refusal message, so each refused row compares the complete text rather
        // than a prefix.
        const QString more = QStringLiteral(" „kalvora --help“ nennt die möglichen Optionen.");
        QTest::newRow("nothing") << QStringList{} << "" << Action::Run << "" << "";
        QTest::newRow("environment") << QStringList{} << "/media/stick/K" << Action::Run
                                     << "/media/stick/K" << "";
        QTest::newRow("option") << QStringList{"--data-dir", "/media/stick/K"} << ""
                                << Action::Run << "/media/stick/K" << "";
        QTest::newRow("option with =") << QStringList{"--data-dir=/media/stick/K"} << ""
                                       << Action::Run << "/media/stick/K" << "";
        QTest::newRow("option wins") << QStringList{"--data-dir", "/a"} << "/b" << Action::Run
                                     << "/a" << "";
        QTest::newRow("version") << QStringList{"--version"} << "" << Action::Version << ""
                                 << QStringLiteral("Kalvora " KALVORA_VERSION "\n");
        QTest::newRow("-v") << QStringList{"-v"} << "" << Action::Version << ""
                            << QStringLiteral("Kalvora " KALVORA_VERSION "\n");
        // The environment holds /b, yet the expected data folder is empty: a refused command line
        // does not fall back to the environment.
        QTest::newRow("missing folder") << QStringList{"--data-dir"} << "/b" << Action::Refused
                                        << "" << "Nach „--data-dir“ fehlt der Ordner." + more;
        // "--data-dir=" with nothing after the sign counts as a missing folder, with the same
        // message as the option standing alone at the end.
        QTest::newRow("empty folder") << QStringList{"--data-dir="} << "/b" << Action::Refused
                                      << "" << "Nach „--data-dir“ fehlt der Ordner." + more;
        QTest::newRow("unknown option") << QStringList{"--datadir", "/a"} << "" << Action::Refused
                                        << "" << "Unbekannte Option „--datadir“." + more;
        QTest::newRow("unknown short option") << QStringList{"-x"} << "" << Action::Refused << ""
                                              << "Unbekannte Option „-x“." + more;
        // A bare path is refused rather than taken as the data folder, and the message points to
        // the --data-dir form.
        QTest::newRow("folder without the option")
            << QStringList{"/media/stick/K"} << "" << Action::Refused << ""
            << "Unerwartetes Argument „/media/stick/K“; einen anderen Datenordner wählt "
               "„--data-dir <Ordner>“." + more;
    }
    void command_line() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, env);
        QFETCH(Action, action);
        QFETCH(QString, data_dir);
        QFETCH(QString, text);
        arguments.prepend(QStringLiteral("kalvora"));
        // The environment value is passed in as an argument, so these rows never have to set
        // KALVORA_DATA_DIR in the process.
        const StartOptions options = parse_start_options(arguments, env);
        QCOMPARE(options.action, action);
        QCOMPARE(options.data_dir, data_dir);
        QCOMPARE(options.text, text);
    }

    void help_names_every_option_in_german() {
        // "--version --help" is split on the space into two arguments; the row expects Help to win
        // even when --version comes first.
        for (const char* option : {"--help", "-h", "--version --help"}) {
            QStringList arguments{QStringLiteral("kalvora")};
            arguments << QString::fromLatin1(option).split(QLatin1Char(' '));
            const StartOptions options = parse_start_options(arguments, QString());
            QCOMPARE(options.action, Action::Help);
            for (const char* said :
                 {"--help", "--version", "--data-dir <Ordner>", "--exit-after-first-frame",
                  "Zeigt diese Hilfe an.",
                  "Zeigt die Version an.", "KALVORA_DATA_DIR",
                  "~/Library/Application Support/Mirelda/Kalvora", "~/.config/Mirelda/Kalvora.conf"}) {
                // Every phrase must appear in every variant. The phrase itself is the failure
                // message, so a missing one is named, and the help has to mention both default
                // settings and data locations listed.
                QVERIFY2(options.text.contains(QString::fromUtf8(said)), said);
            }
        }
    }

    // Asked in a terminal without a display (over ssh, say), the program
    // answers instead of failing to reach a window system.
    void help_and_version_need_no_display() {
        // Each run gets its own empty temporary HOME and configuration folder, so the test can
        // afterwards prove that answering wrote nothing there.
        for (const char* option : {"--version", "--help"}) {
            QTemporaryDir home;
            QProcess kalvora;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            // With DISPLAY and WAYLAND_DISPLAY removed and xcb forced, the toolkit cannot connect
            // to a window system, so the zero exit code shows that the answer comes before any GUI
            // is set up.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("HOME"), home.path());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
            kalvora.setProcessEnvironment(env);
            kalvora.start(QStringLiteral(KALVORA_PROGRAM), {QString::fromLatin1(option)});
            // The wait is limited to 20 s, so a program that hangs instead of answering fails the
            // test rather than blocking it.
            QVERIFY(kalvora.waitForFinished(20000));
            QCOMPARE(kalvora.exitStatus(), QProcess::NormalExit);
            QCOMPARE(kalvora.exitCode(), 0);
            const QString out = QString::fromUtf8(kalvora.readAllStandardOutput());
            // --version must print exactly the name and version line first; --help must start with
            // the "Aufruf: " usage line.
            QVERIFY2(out.startsWith(QLatin1String(option) == QLatin1String("--version")
                                        ? QStringLiteral("Kalvora " KALVORA_VERSION "\n")
                                        : QStringLiteral("Aufruf: ")),
                     qPrintable(out));
            // The temporary home must still be empty: no settings file, no data folder and no lock
            // file were created just to answer.
            QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        }
    }

    // For timing a start from outside: the program opens its window, ends
    // by itself once the first frame is drawn, and remembers nothing of it.
    void exit_after_first_frame_ends_the_program() {
        // The flag leaves the action at Run and only sets exit_after_first_frame; without it the
        // flag stays false.
        QStringList arguments{QStringLiteral("kalvora"), QStringLiteral("--exit-after-first-frame")};
        QVERIFY(parse_start_options(arguments, QString()).exit_after_first_frame);
        QCOMPARE(parse_start_options(arguments, QString()).action, Action::Run);
        QVERIFY(!parse_start_options({QStringLiteral("kalvora")}, QString()).exit_after_first_frame);

        QTemporaryDir home;
        QProcess kalvora;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window really be created and drawn without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        // Without the variable, the program falls back to its default data folder below the
        // temporary HOME, which is the path checked below.
        env.remove(QStringLiteral("KALVORA_DATA_DIR"));
        kalvora.setProcessEnvironment(env);
        kalvora.start(QStringLiteral(KALVORA_PROGRAM), {QStringLiteral("--exit-after-first-frame")});
        QVERIFY(kalvora.waitForFinished(30000));
        QCOMPARE(kalvora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kalvora.exitCode(), 0);
        // The test expects the default data folder at this path below HOME, and the store file
        // must exist there after the start.
        const QString data = home.filePath(QStringLiteral("Library/Application Support/Mirelda/Kalvora"));
        QVERIFY(QFileInfo::exists(QDir(data).filePath(QStringLiteral("kalvora.sqlite3"))));
        // The lock file must still exist after the program has ended and be readable.
        QFile lock(QDir(data).filePath(QStringLiteral("kalvora.lock")));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        // The second line of the lock, at index 1 after splitting on newlines, must be the
        // file-name part of KALVORA_PROGRAM. value(1) gives an empty array for a one-line file, so
        // that case fails the comparison instead of crashing.
        QCOMPARE(lock.readAll().split('\n').value(1),
                 QFileInfo(QStringLiteral(KALVORA_PROGRAM)).fileName().toUtf8());
    }

    // --help and --version answer without a window and without creating or
    // locking any data folder; a refused command line says why in a box.
    void answers_before_the_data_folder_data() {
        // Rows with an empty `said` expect exit code 0 and no box; refused rows expect exit code 1
        // and one critical box whose text starts with `said`.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "";
        QTest::newRow("unknown option")
            << QStringList{"--daten", "x"} << 1
            << "Kalvora kann nicht starten: Unbekannte Option „--daten“.";
        QTest::newRow("missing folder") << QStringList{"--data-dir"} << 1
                                        << "Kalvora kann nicht starten: Nach „--data-dir“ fehlt";
    }
    void answers_before_the_data_folder() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, said);
        // Each row runs in its own home, whose path must still be empty after the run.
        PrivateHome home;
        modal::ScriptedModals modals;
        // No callback is passed, because no window may appear; the code compared is the one
        // run_kalvora returns by itself.
        QCOMPARE(start(arguments), code);
        QVERIFY(!main_window());
        // Empty home and no default data folder together show that the answer came before any
        // folder was made or locked.
        QVERIFY(files_below(home.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(default_data_dir()));
        if (said.isEmpty()) {
            // size_t(0) matches the type of calls.size(); QCOMPARE needs both sides to have the
            // same type.
            QCOMPARE(modals.calls.size(), size_t(0));
        } else {
            QCOMPARE(modals.calls.size(), size_t(1));
            QCOMPARE(modals.last().kind, modal::Kind::Critical);
            QVERIFY2(modals.last().text.startsWith(said), qPrintable(modals.last().text));
        }
    }

    // The whole data folder goes where it is told, in its usual layout, and
    // nothing appears in the default one.
    void data_folder_elsewhere_data() {
        QTest::addColumn<bool>("by_option");
        QTest::addColumn<bool>("by_env");
        QTest::newRow("option") << true << false;
        QTest::newRow("environment") << false << true;
        QTest::newRow("option wins over the environment") << true << true;
    }
    void data_folder_elsewhere() {
        QFETCH(bool, by_option);
        QFETCH(bool, by_env);
        PrivateHome home;
        DefaultDataDirAfter reset;
        QTemporaryDir stick;
        // The option's folder is two levels deep below the temporary stick, so intermediate
        // folders must be created too. The environment points to a different folder, so the last
        // check can tell which one was used.
        const QString by_opt = stick.filePath(QStringLiteral("Schule/Kalvora"));
        const QString by_var = stick.filePath(QStringLiteral("Umgebung"));
        // Set only for environment rows, and unset again as soon as the run is over so later tests
        // start without it.
        if (by_env) qputenv("KALVORA_DATA_DIR", by_var.toLocal8Bit());
        const QString chosen = by_option ? by_opt : by_var;
        QStringList arguments;
        if (by_option) arguments << QStringLiteral("--data-dir") << by_opt;

        modal::ScriptedModals modals;
        QString lock_while_open;
        // The lock path is read while the window is open, because after close the lock file is
        // expected to be gone.
        QCOMPARE(start(arguments, [&](MainWindow&) { lock_while_open = instance_lock_path(); }), 0);
        // Unset before the checks that follow, so nothing else in this test sees the variable.
        qunsetenv("KALVORA_DATA_DIR");

        // The lock sat inside the chosen folder, e.g. stick/Schule/Kalvora/kalvora.lock for the
        // option rows.
        QCOMPARE(lock_while_open, QDir(chosen).filePath(QStringLiteral("kalvora.lock")));
        const QStringList files = files_below(chosen);
        QVERIFY2(files.contains(QStringLiteral("kalvora.sqlite3")), qPrintable(files.join(' ')));
        // The attachments and exports folders must exist in the chosen folder, which is the usual
        // layout moved as a whole.
        QVERIFY(QFileInfo(QDir(chosen).filePath(QStringLiteral("attachments"))).isDir());
        QVERIFY(QFileInfo(QDir(chosen).filePath(QStringLiteral("exports"))).isDir());
        // The backup written on close lands in the chosen folder too.
        QCOMPARE(QDir(QDir(chosen).filePath(QStringLiteral("backups")))
                     .entryList({QStringLiteral("auto_backup_*.zip")}, QDir::Files)
                     .size(),
                 1);
        // The lock was present while open (checked above) and must be removed by the time the
        // program has ended.
        QVERIFY(!files.contains(QStringLiteral("kalvora.lock")));
        QVERIFY(!QFileInfo::exists(default_data_dir()));
        // With both given, the environment's folder must not even be created.
        if (by_option && by_env) QVERIFY(!QFileInfo::exists(by_var));
    }

    // A restore of a backup that a crash cut off is undone before the store
    // opens, and the teacher is told so before the window shows.
    void an_interrupted_restore_is_undone_and_said() {
        PrivateHome home;
        clear_settings();
        // The marker is placed in app_support_dir() before the start, which is where the program
        // looks for an interrupted restore.
        const QString marker = QDir(app_support_dir()).filePath(QStringLiteral("restore.marker"));
        {
            // The inner scope closes the file, so its content is on disk before the program
            // starts.
            QFile f(marker);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kalvora-restore 1\n");
        }
        modal::ScriptedModals modals;
        size_t said_before_window = 0;
        // The number of boxes is captured when the window first shows; exactly one means the
        // notice came before the window.
        QCOMPARE(start({}, [&](MainWindow&) { said_before_window = modals.calls.size(); }), 0);
        QCOMPARE(said_before_window, size_t(1));
        QCOMPARE(modals.calls.front().kind, modal::Kind::Information);
        QCOMPARE(modals.calls.front().title, QStringLiteral("Backup einspielen"));
        QVERIFY(modals.calls.front().text.startsWith(
            QStringLiteral("Das letzte Einspielen eines Backups wurde unterbrochen.")));
        // The marker is gone afterwards, so the next start will not report the same restore again.
        QVERIFY(!QFileInfo::exists(marker));
    }

    // A folder that cannot be made or written gives the start-up failure box
    // and falls back to nothing else.
    void data_folder_that_cannot_be_used_data() {
        // Row "file" asks for a folder below a plain file, which cannot be created; row
        // "protected" gives an existing folder without write permission.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("below a file") << "file" << "Ordner konnte nicht angelegt werden";
        QTest::newRow("write-protected") << "protected" << "ist schreibgeschützt";
    }
    void data_folder_that_cannot_be_used() {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        PrivateHome home;
        DefaultDataDirAfter reset;
        QTemporaryDir stick;
        QString chosen;
        // A plain file named "datei" is created, and the data folder is asked for below it, so
        // creating the path has to fail.
        if (fault == QLatin1String("file")) {
            QFile f(stick.filePath(QStringLiteral("datei")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            chosen = stick.filePath(QStringLiteral("datei/Kalvora"));
        } else {
            // Here the folder exists but is left with only read and execute rights for the owner.
            chosen = stick.filePath(QStringLiteral("Kalvora"));
            QVERIFY(QDir().mkpath(chosen));
            QVERIFY(QFile::setPermissions(chosen, QFile::ReadOwner | QFile::ExeOwner));
        }
        modal::ScriptedModals modals;
        const int code = start({QStringLiteral("--data-dir"), chosen});
        // Write permission is restored right after the run, before any check can return early, so
        // the temporary folder can be removed at the end.
        QFile::setPermissions(chosen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(code, 1);
        QVERIFY(!main_window());
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.last().kind, modal::Kind::Critical);
        const QString text = modals.last().text;
        QVERIFY2(text.startsWith(QStringLiteral("Kalvora kann nicht starten: ")), qPrintable(text));
        QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY2(text.contains(chosen), qPrintable(text));
        // At most one entry may exist below the stick: in row "file" the file made above, in row
        // "protected" none. Nothing else was written.
        QVERIFY(files_below(stick.path()).size() <= 1);  // the file of the first row
        // There is no fallback either: the default data folder must not exist.
        QVERIFY(!QFileInfo::exists(default_data_dir()));
    }

    // Size, place and page come back on the next start; they live in the
    // configuration folder, not in the data folder a backup carries.
    void window_comes_back_as_it_was_left() {
        PrivateHome home;
        clear_settings();
        modal::ScriptedModals modals;
        // The place is offset by (30, 20) from the top left of the primary screen's available
        // area, and the size asked for is 1190×760.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint place = screen.topLeft() + QPoint(30, 20);
        const QSize size(1190, 760);
        // The callback switches the page and moves and resizes the window; closing it is what
        // stores them.
        QCOMPARE(start({}, [&](MainWindow& w) {
                     w.set_page(QStringLiteral("termine"));
                     w.resize(size);
                     w.move(place);
                 }),
                 0);
        // The checks below show where the program kept them, not just that they came back.
        const QString file = settings().fileName();
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        // The file must be in the configuration folder that was fixed when the test executable
        // started, not below the temporary home.
        QCOMPARE(file, config_home_ + QStringLiteral("/Mirelda/Kalvora.conf"));
        // No .conf file may be in the data folder, so a backup of that folder carries no window
        // state.
        for (const QString& f : files_below(app_support_dir())) {
            QVERIFY2(!f.endsWith(QLatin1String(".conf")), qPrintable(f));
        }

        QString page;
        QRect geometry;
        QCOMPARE(start({}, [&](MainWindow& w) {
                     page = w.current_page_key();
                     geometry = QRect(w.pos(), w.size());
                 }),
                 0);
        QCOMPARE(page, QStringLiteral("termine"));
        // Never larger than the screen, never smaller than the window allows
        // (the test screen is smaller than the window's minimum).
        const QSize room = screen.size().expandedTo(QSize(1150, 730));
        // The expected size is the one asked for, bounded by room. For example, with an available
        // area of 1024×768, room becomes 1150×768 and the expected size 1150×760; on a larger
        // screen it stays 1190×760.
        QCOMPARE(geometry, QRect(place, size.boundedTo(room)));
    }

    void restored_place_data() {
        // Each row gives a kept window place and whether the start should use it. A window partly
        // past the right edge is still accepted. Places far off every screen, far to the left, or
        // with the title bar 300 pixels above the top are rejected.
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<bool>("taken");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("on the screen") << screen.topLeft() + QPoint(40, 30) << true;
        QTest::newRow("partly beyond the right edge")
            << QPoint(screen.right() - 400, screen.top() + 10) << true;
        QTest::newRow("far off every screen") << QPoint(20000, 15000) << false;
        QTest::newRow("far to the left") << QPoint(-20000, screen.top() + 10) << false;
        QTest::newRow("title bar above the screen")
            << QPoint(screen.left() + 10, screen.top() - 300) << false;
    }
    // A place on a monitor that is gone would open the window where nobody
    // can see it: such a place is ignored, the rest of what was kept is not.
    void restored_place() {
        QFETCH(QPoint, place);
        QFETCH(bool, taken);
        PrivateHome home;
        clear_settings();
        {
            // The block ends the QSettings object, and its destructor writes the values out before
            // the program reads them.
            QSettings s = settings();
            s.setValue(QStringLiteral("window/pos"), place);
            s.setValue(QStringLiteral("window/size"), QSize(1200, 760));
            s.setValue(QStringLiteral("window/page"), QStringLiteral("sequences"));
        }
        modal::ScriptedModals modals;
        QRect geometry;
        QString page;
        QCOMPARE(start({}, [&](MainWindow& w) {
                     geometry = QRect(w.pos(), w.size());
                     page = w.current_page_key();
                 }),
                 0);
        // The page comes back in every row, even when the place is ignored.
        QCOMPARE(page, QStringLiteral("sequences"));
        if (taken) {
            QCOMPARE(geometry.topLeft(), place);
        } else {
            // When the place is ignored, the window must open somewhere else that still overlaps
            // the primary screen's available area.
            QVERIFY(geometry.topLeft() != place);
            QVERIFY(geometry.intersects(QGuiApplication::primaryScreen()->availableGeometry()));
        }
    }
};

KALVORA_TEST_MAIN(TestOptions)
#include "test_options.moc"
