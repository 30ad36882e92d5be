#pragma once

#include <QColor>
#include <QPoint>
#include <QMessageBox>

class QAction;
class QDialog;
class QMenu;
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Every modal interaction of the program (message and question boxes, file,
// folder and colour pickers) goes through here. By default the real Qt
// dialogs are shown; a test installs a ScriptedModals to answer them.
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

// What a scripted backend saw.
struct Call {
    Kind kind;
    QString title;  // title or caption
    QString text;   // message text (empty for pickers)
    Buttons buttons;
    Button default_button = QMessageBox::NoButton;
};

// Answers modal interactions from queues, for tests. Installs itself for its
// lifetime. Unscripted message boxes answer with their default button (or
// "No" for a question without one, the cautious answer); unscripted pickers
// are cancelled.
class ScriptedModals : public Backend {
public:
    ScriptedModals();
    ~ScriptedModals() override;

    ScriptedModals& answer(Button button) {
        buttons_.push_back(button);
        return *this;
    }
    ScriptedModals& answer_file(const QString& path) {
        files_.push_back(QStringList{path});
        return *this;
    }
    ScriptedModals& answer_files(const QStringList& paths) {
        files_.push_back(paths);
        return *this;
    }
    ScriptedModals& answer_color(const QColor& c) {
        colors_.push_back(c);
        return *this;
    }
    // The next dialog is handed to this function (which may fill its fields)
    // and its return value becomes the dialog's result.
    ScriptedModals& answer_dialog(std::function<int(QDialog&)> handler) {
        dialogs_.push_back(std::move(handler));
        return *this;
    }
    // The next menu chooses the action with this text (nullptr when absent).
    ScriptedModals& answer_menu(const QString& action_text) {
        menus_.push_back(action_text);
        return *this;
    }

    std::vector<Call> calls;
    // The entries (separators left out) of the last menu shown, and which
    // of them were enabled.
    QStringList menu_entries;
    std::vector<bool> menu_enabled;
    // Convenience for assertions: the last call, or a blank one.
    Call last() const { return calls.empty() ? Call{Kind::Information, {}, {}, {}} : calls.back(); }
    int count(Kind kind) const;

    Button message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                   Buttons buttons, Button default_button) override;
    void nonmodal_information(QWidget* parent, const QString& title, const QString& text) override;
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override;
    QColor color(QWidget* parent, const QColor& initial, const QString& title) override;
    // Unscripted dialogs are rejected and unscripted menus dismissed.
    int dialog(QDialog& dialog) override;
    QAction* menu(QMenu& menu, const QPoint& global_pos) override;

private:
    QStringList next_files();
    std::deque<Button> buttons_;
    std::deque<QStringList> files_;
    std::deque<QColor> colors_;
    std::deque<std::function<int(QDialog&)>> dialogs_;
    std::deque<QString> menus_;
    Backend* previous_ = nullptr;
};

}  // namespace modal
