#pragma once

#include <QColor>
#include <QPoint>
#include <QMessageBox>

class QAction;
class QDialog;
class QMenu;
#include <QString>
#include <QStringList>
#include <functional>

// Every modal interaction of the program (message and question boxes, file,
// folder and colour pickers) goes through here. By default the real Qt
// dialogs are shown; a test installs a backend of its own to answer them.
namespace modal {

using Button = QMessageBox::StandardButton;
using Buttons = QMessageBox::StandardButtons;

enum class Kind {
    Information,
    Warning,
    Critical,
    Question,
    NonModalInformation,
    OpenFile,
    OpenFiles,
    SaveFile,
    Directory,
    Color,
    Dialog,
    Menu,
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual Button message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                           Buttons buttons, Button default_button) = 0;
    virtual void nonmodal_information(QWidget* parent, const QString& title,
                                      const QString& text) = 0;
    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QStringList open_file_names(QWidget* parent, const QString& caption,
                                        const QString& dir, const QString& filter) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption,
                                       const QString& dir) = 0;
    virtual QColor color(QWidget* parent, const QColor& initial, const QString& title) = 0;
    virtual int dialog(QDialog& dialog) = 0;
    virtual QAction* menu(QMenu& menu, const QPoint& global_pos) = 0;
};

// nullptr brings back the real dialogs.
void set_backend(Backend* backend);
Backend& backend();

Button information(QWidget* parent, const QString& title, const QString& text);
Button warning(QWidget* parent, const QString& title, const QString& text);
Button critical(QWidget* parent, const QString& title, const QString& text);
// Yes/No unless other buttons are given. Without a default button given,
// No is the default wherever it is offered: Enter never confirms a question
// that destroys something.
Button question(QWidget* parent, const QString& title, const QString& text,
                Buttons buttons = QMessageBox::Yes | QMessageBox::No,
                Button default_button = QMessageBox::NoButton);
// Before unsaved input would be left behind: "Änderungen an „name“
// speichern?" with Save (the default), Discard and Cancel. Escape or closing
// the box answers Cancel.
Button ask_save_changes(QWidget* parent, const QString& name);
// For a dialog's reject(): whether it may close as it is. With `edited`
// input it asks the above first; Save runs `save`, which closes the dialog
// itself when storing succeeds and keeps it open with its input otherwise.
bool may_leave_unsaved(QWidget* dialog, bool edited, const QString& name,
                       const std::function<void()>& save);
// Shown without waiting for it to close.
void information_nonmodal(QWidget* parent, const QString& title, const QString& text);

// Each returns an empty result (or an invalid colour) when the teacher cancels.
QString open_file_name(QWidget* parent, const QString& caption, const QString& dir = QString(),
                       const QString& filter = QString());
QStringList open_file_names(QWidget* parent, const QString& caption,
                            const QString& dir = QString(), const QString& filter = QString());
QString save_file_name(QWidget* parent, const QString& caption, const QString& dir = QString(),
                       const QString& filter = QString());
QString existing_directory(QWidget* parent, const QString& caption, const QString& dir = QString());
QColor color(QWidget* parent, const QColor& initial, const QString& title);
// Runs a dialog of our own modally; returns its result (QDialog::Accepted or Rejected).
int exec_dialog(QDialog& dialog);
// Pops a context menu up; returns the chosen action or nullptr.
QAction* exec_menu(QMenu& menu, const QPoint& global_pos);

}  // namespace modal
