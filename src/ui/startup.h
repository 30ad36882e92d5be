#pragma once

#include "core/backup.h"
#include "core/db.h"
#include "core/instance_lock.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class MainWindow;
class QSettings;

// Points Qt at the plugin folders of the runtime the program runs with:
// QT_PLUGIN_PATH to `plugins_dir`, QT_QPA_PLATFORM_PLUGIN_PATH to its
// "platforms" subfolder, each only when the variable isn't set already. With
// an empty `plugins_dir` the runtime's own plugin folder is used; when that
// can't be found nothing is set. Never throws: start-up goes on regardless.
void point_qt_to_plugins(const QString& plugins_dir = QString());

// The application object. Every user command already runs guarded; this is
// the last net for an exception that still reaches the event loop, so that it
// ends only the event that raised it and is shown in a "Fehler" box instead
// of terminating the program with unsaved edits in open dialogs.
class KalvoraApplication : public QApplication {
    Q_OBJECT
public:
    KalvoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// What notify() does around the delivery of one event: runs `deliver` and
// returns its result; an exception ends the delivery (result false) and is
// shown in a "Fehler" box through the modal seam.
bool deliver_guarded(const std::function<bool()>& deliver);

// The toolkit's own texts (the standard buttons "Ja", "Nein", "Speichern",
// "Abbrechen", the pickers, calendar month names) in German like the rest of
// the program, whatever the system's language. Optional: without Qt's German
// translation the toolkit stays in English. Returns whether it was loaded.
bool use_german_toolkit_texts(QCoreApplication& app);

// Before the store opens: undoes (or finishes) a restore of a backup that a
// crash or power loss interrupted, so the store never opens on a data folder
// that is half old and half new. Throws when the folder cannot be put in
// order. report_recovery() says so in a box when something was undone.
// Kalvora's temporary folders left by a killed backup are removed first.
RecoveryOutcome recover_interrupted_restore_at_start();
void report_recovery(RecoveryOutcome outcome);
// A file standing where a folder of the data folder must be ("backups",
// "attachments", "exports") never stops the start: it is named in a box.
void report_data_folder_problems();

// Takes the lock file in the data folder that says one Kalvora runs on it;
// held until the returned object goes. nullptr when another running copy
// holds it; a lock left by a crashed copy is taken over. A folder that can't
// hold the lock throws FileError.
std::unique_ptr<InstanceLock> lock_data_folder();

// What the command line asks of one start.
struct StartOptions {
    enum class Action { Run, Help, Version, Refused };
    Action action = Action::Run;
    // The data folder to use; empty for the default one.
    QString data_dir;
    // The help or version text, or (German) why the command line is refused.
    QString text;
    // --exit-after-first-frame: end right after the window's first painted
    // frame, for timing a start from outside. Nothing is remembered then.
    bool exit_after_first_frame = false;
};

// Reads the command line (`arguments` with the program first, as
// QCoreApplication::arguments() gives them): --help, --version,
// --exit-after-first-frame and --data-dir DIR, which wins over `env_data_dir`
// (KALVORA_DATA_DIR).
// A stray word is refused rather than ignored: "kalvora /media/stick" without
// the option would quietly open the data on the computer instead.
StartOptions parse_start_options(const QStringList& arguments, const QString& env_data_dir);

// --help and --version are asked in a terminal, which may have no display:
// they are answered from the raw command line before the window system is
// touched (with a short-lived core application for the toolkit's texts).
// Returns the exit code when the start ends there, nullopt to go on; anything
// else on the command line is judged by run_kalvora once the toolkit has taken
// its own options (-platform and the like) out.
std::optional<int> answer_in_terminal(int argc, char** argv);

// The window's size, position and page of the last run are kept in the
// user's configuration folder, never in the data folder: a backup must not
// carry one computer's screen layout to another.
void remember_window(const MainWindow& window, QSettings& settings);
// The page the window opens on: the one shown when it was last closed, else Setup.
QString remembered_page(const QSettings& settings);
// Puts them back (the window opens on remembered_page() already). A position that would leave the window's title bar off
// every screen now attached (a monitor that was unplugged) is ignored, and
// the size never exceeds the screen it lands on.
void restore_window(MainWindow& window, const QSettings& settings);

// The data folder's lock and the store, taken on a second thread while the
// application object connects to the window system; the font configuration
// read and the session bus connected on two more: that connection waits
// mostly on other processes, and a second core would sit idle meanwhile.
class EarlyStore {
public:
    // Starts only for a plain run: a command line with anything the toolkit
    // takes out or start-up refuses is judged first, in order (nullptr).
    static std::unique_ptr<EarlyStore> begin(int argc, char** argv);
    ~EarlyStore();
    EarlyStore(const EarlyStore&) = delete;
    EarlyStore& operator=(const EarlyStore&) = delete;

    // The folder the thread took: start-up checks that the command line it
    // reads then names the same.
    const QString& data_dir() const { return data_dir_; }

    struct Opened {
        // Null when another running copy holds the folder.
        std::unique_ptr<InstanceLock> lock;
        RecoveryOutcome recovered = RecoveryOutcome::Nothing;
        std::unique_ptr<Database> db;
        // What stopped the opening; the lock, if taken, is kept until then.
        std::exception_ptr error;
    };
    // Waits for the thread. Once only.
    Opened take();
    // The same steps on the calling thread: the lock, an interrupted restore
    // undone, the store; what throws is kept in `error`.
    static Opened open(const QString& data_dir);

private:
    explicit EarlyStore(QString data_dir);
    void run();

    QString data_dir_;
    Opened opened_;
    std::thread thread_;
    std::thread fonts_;
    std::thread bus_;
    std::thread heap_;
};

// Everything start-up does after the application object exists: the command
// line, the theme, the lock of the data folder, the store, the main window
// and the event loop. Returns the exit code. --help and --version print to
// standard output and give 0 without touching the data folder. A refused
// command line, a second copy ("Kalvora läuft bereits.") and a failure before
// the window is shown are written to standard error and shown in a box, and
// give 1 without a window. Empty `arguments`: no options.
// With `early`, the lock and the store come from its thread when the command
// line names the folder it took.
int run_kalvora(QApplication& app, const QStringList& arguments = {}, EarlyStore* early = nullptr);
