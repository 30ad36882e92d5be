/*
 * Sends every modal interaction through one replaceable Backend. Each free function calls
 * backend(), which returns the installed backend, or the built-in QtBackend that shows the real Qt
 * dialogs when none is installed. ScriptedModals installs itself when constructed and puts the
 * previous backend back when destroyed, so nested instances must end in reverse order. It records
 * every call in `calls` and answers from first-in-first-out queues filled beforehand. question,
 * ask_save_changes and may_leave_unsaved add default-button and save-before-leaving rules on top
 * of message, so those rules hold for both backends.
 */
#include "modal.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>

namespace modal {
namespace {

// Only Warning, Critical and Question get their own icon; every other Kind, the picker kinds
// included, falls back to the information icon.
QMessageBox::Icon icon_for(Kind kind) {
    switch (kind) {
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Critical:
        return QMessageBox::Critical;
    case Kind::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

// A QPointer becomes null once the box it watches is deleted, which WA_DeleteOnClose does when the
// box closes; the check in nonmodal_information then skips it.
class QtBackend : public Backend {
    QPointer<QMessageBox> last_nonmodal_;

public:
    Button message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                   Buttons buttons, Button default_button) override {
        // The box lives on the stack: exec() blocks until it closes, and the box is destroyed when
        // message returns.
        QMessageBox box(icon_for(kind), title, text, buttons, parent);
        // Texts carry the teacher's own names and errors: never read them as markup.
        box.setTextFormat(Qt::PlainText);
        if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
        const int result = box.exec();
        // A box closed without any button being clicked answers Cancel instead of the raw value
        // exec() returned, so callers see the same answer however the box went away.
        if (box.clickedButton() == nullptr) return QMessageBox::Cancel;
        // For a standard button, exec() returns that button's StandardButton value, so the cast
        // gives back the button that was clicked.
        return static_cast<Button>(result);
    }
    void nonmodal_information(QWidget* parent, const QString& title, const QString& text) override {
        // One box at a time: a new one replaces the one still open.
        if (last_nonmodal_) last_nonmodal_->close();
        // The box belongs to the parent's top-level window; with no parent it has no owner.
        QWidget* owner = parent ? parent->window() : nullptr;
        auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, owner);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Remembered so the next call can close this box before opening its own.
        last_nonmodal_ = box;
        box->open();  // returns at once; window-modal until OK
    }
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QString existing_directory(QWidget* parent, const QString& caption,
                               const QString& dir) override {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
    QColor color(QWidget* parent, const QColor& initial, const QString& title) override {
        return QColorDialog::getColor(initial, parent, title);
    }
    // Both block in their own event loop until the dialog closes or the menu is dismissed.
    int dialog(QDialog& dialog) override { return dialog.exec(); }
    QAction* menu(QMenu& menu, const QPoint& global_pos) override { return menu.exec(global_pos); }
};

// Used whenever `current` is null, so dialogs work without any set_backend call.
QtBackend qt_backend;
// Null means the real dialogs; set_backend and ScriptedModals change it.
Backend* current = nullptr;

}  // namespace

void set_backend(Backend* b) { current = b; }

// Resolved on every call, so installing or removing a backend takes effect for the next dialog.
Backend& backend() { return current ? *current : qt_backend; }

Button information(QWidget* parent, const QString& title, const QString& text) {
    return backend().message(parent, Kind::Information, title, text, QMessageBox::Ok,
                             QMessageBox::NoButton);
}

Button warning(QWidget* parent, const QString& title, const QString& text) {
    return backend().message(parent, Kind::Warning, title, text, QMessageBox::Ok,
                             QMessageBox::NoButton);
}

Button critical(QWidget* parent, const QString& title, const QString& text) {
    return backend().message(parent, Kind::Critical, title, text, QMessageBox::Ok,
                             QMessageBox::NoButton);
}

// Example: the default Yes|No with no default given makes No the default; Save|Cancel offers no
// No, so the default stays NoButton and the box chooses its own.
Button question(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                Button default_button) {
    if (default_button == QMessageBox::NoButton && buttons.testFlag(QMessageBox::No)) {
        default_button = QMessageBox::No;
    }
    return backend().message(parent, Kind::Question, title, text, buttons, default_button);
}

// Save is passed as the default explicitly, so question's rule of preferring No does not apply
// here.
Button ask_save_changes(QWidget* parent, const QString& name) {
    return question(parent, QStringLiteral("Ungespeicherte Änderungen"),
                    QStringLiteral("Änderungen an „%1“ speichern?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    QMessageBox::Save);
}

// Returns true only when nothing was edited or the answer is Discard. Save runs `save` and still
// returns false, so the caller does not close the dialog; `save` closes it when storing succeeds.
// Cancel returns false and keeps the dialog open.
bool may_leave_unsaved(QWidget* dialog, bool edited, const QString& name,
                       const std::function<void()>& save) {
    if (!edited) return true;
    const Button answer = ask_save_changes(dialog, name);
    if (answer == QMessageBox::Save) save();
    return answer == QMessageBox::Discard;
}

// Returns as soon as the box is open; its OK answer reaches no caller.
void information_nonmodal(QWidget* parent, const QString& title, const QString& text) {
    backend().nonmodal_information(parent, title, text);
}

QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) {
    return backend().open_file_name(parent, caption, dir, filter);
}

QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) {
    return backend().open_file_names(parent, caption, dir, filter);
}

QString save_file_name(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) {
    return backend().save_file_name(parent, caption, dir, filter);
}

QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
    return backend().existing_directory(parent, caption, dir);
}

QColor color(QWidget* parent, const QColor& initial, const QString& title) {
    return backend().color(parent, initial, title);
}

// Returns whatever the backend gives: exec()'s result for the real dialog, or the scripted
// handler's value.
int exec_dialog(QDialog& dialog) { return backend().dialog(dialog); }

QAction* exec_menu(QMenu& menu, const QPoint& global_pos) { return backend().menu(menu, global_pos); }

// The backend in place before, null for the real dialogs, is saved before this one replaces it.
ScriptedModals::ScriptedModals() : previous_(current) { set_backend(this); }

// Restores the saved backend, not always the real one, so a ScriptedModals made inside another
// gives control back to the outer one.
ScriptedModals::~ScriptedModals() { set_backend(previous_); }

// Counts recorded calls of one kind by a linear pass over `calls`.
int ScriptedModals::count(Kind kind) const {
    int n = 0;
    for (const auto& c : calls) n += c.kind == kind ? 1 : 0;
    return n;
}

// Every call is recorded first, even when it is answered from the queue. The answer is chosen in
// order: the next queued button, then the given default, then No for a question, then Ok. Example:
// an unscripted warning has default NoButton and is not a question, so it answers Ok.
Button ScriptedModals::message(QWidget*, Kind kind, const QString& title, const QString& text,
                               Buttons buttons, Button default_button) {
    calls.push_back({kind, title, text, buttons, default_button});
    if (!buttons_.empty()) {
        const Button b = buttons_.front();
        buttons_.pop_front();
        return b;
    }
    if (default_button != QMessageBox::NoButton) return default_button;
    if (kind == Kind::Question) return QMessageBox::No;
    return QMessageBox::Ok;
}

// Only recorded; nothing is queued for it and nothing is returned, since the real box does not
// wait either.
void ScriptedModals::nonmodal_information(QWidget*, const QString& title, const QString& text) {
    calls.push_back({Kind::NonModalInformation, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

// One queue serves all four file pickers, so answers must be queued in the order the pickers will
// be shown. An empty queue gives an empty list, which callers read as cancelled.
QStringList ScriptedModals::next_files() {
    if (files_.empty()) return {};
    QStringList f = files_.front();
    files_.pop_front();
    return f;
}

// A single-file picker takes the first path of the queued list; an empty list gives an empty
// string.
QString ScriptedModals::open_file_name(QWidget*, const QString& caption, const QString&,
                                       const QString&) {
    calls.push_back({Kind::OpenFile, caption, {}, {}, QMessageBox::NoButton});
    const QStringList f = next_files();
    return f.isEmpty() ? QString() : f.first();
}

// The whole queued list is returned, so a test can answer several files at once.
QStringList ScriptedModals::open_file_names(QWidget*, const QString& caption, const QString&,
                                            const QString&) {
    calls.push_back({Kind::OpenFiles, caption, {}, {}, QMessageBox::NoButton});
    return next_files();
}

QString ScriptedModals::save_file_name(QWidget*, const QString& caption, const QString&,
                                       const QString&) {
    calls.push_back({Kind::SaveFile, caption, {}, {}, QMessageBox::NoButton});
    const QStringList f = next_files();
    return f.isEmpty() ? QString() : f.first();
}

QString ScriptedModals::existing_directory(QWidget*, const QString& caption, const QString&) {
    calls.push_back({Kind::Directory, caption, {}, {}, QMessageBox::NoButton});
    const QStringList f = next_files();
    return f.isEmpty() ? QString() : f.first();
}

// An invalid QColor stands for a cancelled colour picker, as the real picker gives.
QColor ScriptedModals::color(QWidget*, const QColor&, const QString& title) {
    calls.push_back({Kind::Color, title, {}, {}, QMessageBox::NoButton});
    if (colors_.empty()) return QColor();
    const QColor c = colors_.front();
    colors_.pop_front();
    return c;
}

// The window title is recorded as the call's title, so tests can tell dialogs apart by it.
int ScriptedModals::dialog(QDialog& dialog) {
    calls.push_back({Kind::Dialog, dialog.windowTitle(), {}, {}, QMessageBox::NoButton});
    if (dialogs_.empty()) return QDialog::Rejected;
    // The handler is moved out before it is popped, so it stays alive while it runs.
    auto handler = std::move(dialogs_.front());
    dialogs_.pop_front();
    const int result = handler(dialog);
    // The result is also stored on the dialog, so code that reads dialog.result() afterwards sees
    // the scripted answer.
    dialog.setResult(result);
    return result;
}

// The entries are collected before the queue is checked, so a test can inspect even a menu that
// was left unanswered.
QAction* ScriptedModals::menu(QMenu& menu, const QPoint&) {
    calls.push_back({Kind::Menu, menu.title(), {}, {}, QMessageBox::NoButton});
    menu_entries.clear();
    menu_enabled.clear();
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        menu_entries << a->text();
        // menu_enabled runs parallel to menu_entries: index i of each describes the same entry.
        menu_enabled.push_back(a->isEnabled());
    }
    if (menus_.empty()) return nullptr;
    const QString wanted = menus_.front();
    menus_.pop_front();
    // The first action whose text matches exactly is returned; no match dismisses the menu with
    // nullptr.
    for (QAction* a : menu.actions())
        if (a->text() == wanted) return a;
    return nullptr;
}

}  // namespace modal
