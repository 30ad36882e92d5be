#pragma once

#include "core/backup.h"
#include "core/db.h"
#include "core/instance_lock.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

class MainWindow;
class QSettings;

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

// What notify() does with an exception that a delivery let through: shows
// it in a "Fehler" box through the modal seam.
void report_escaped_exception(std::exception_ptr error);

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

// Everything start-up does after the application object exists: the command
// line, the theme, the lock of the data folder, the store, the main window
// and the event loop. Returns the exit code. --help and --version print to
// standard output and give 0 without touching the data folder. A refused
// command line, a second copy ("Kalvora läuft bereits.") and a failure before
// the window is shown are written to standard error and shown in a box, and
// give 1 without a window; a second copy whose running copy brings its window
// forward ends with 0 and says nothing. Empty `arguments`: no options.
int run_kalvora(QApplication& app, const QStringList& arguments = {});
