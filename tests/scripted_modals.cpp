/*
 * Implements the test backend for modals. The constructor makes the object the current backend and
 * the destructor restores the one it replaced, so nested instances must end in reverse order.
 * Every call first appends a Call to calls and then takes its answer from the front of its own
 * queue. The four file and directory pickers all share the files_ queue. An empty queue falls back
 * to a cancel, a rejection or a default button.
 */
#include "scripted_modals.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

namespace modal {

// previous_ is read before set_backend replaces it; this is what lets the destructor put back the
// outer backend.
ScriptedModals::ScriptedModals() : previous_(&backend()) { set_backend(this); }

ScriptedModals::~ScriptedModals() { set_backend(previous_); }

int ScriptedModals::count(Kind kind) const {
    int n = 0;
    for (const auto& c : calls) n += c.kind == kind ? 1 : 0;
    return n;
}

Button ScriptedModals::message(QWidget*, Kind kind, const QString& title, const QString& text,
                               Buttons buttons, Button default_button) {
    calls.push_back({kind, title, text, buttons, default_button});
    // A queued button wins even over the box's default button, and it is used whether or not the
    // box offers it.
    if (!buttons_.empty()) {
        const Button b = buttons_.front();
        buttons_.pop_front();
        return b;
    }
    // Unscripted: the box's default button if it has one, else No for a question and Ok for every
    // other kind.
    if (default_button != QMessageBox::NoButton) return default_button;
    if (kind == Kind::Question) return QMessageBox::No;
    return QMessageBox::Ok;
}

void ScriptedModals::nonmodal_information(QWidget*, const QString& title, const QString& text) {
    calls.push_back(
        {Kind::NonModalInformation, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

QStringList ScriptedModals::next_files() {
    if (files_.empty()) return {};
    QStringList f = files_.front();
    files_.pop_front();
    return f;
}

QString ScriptedModals::open_file_name(QWidget*, const QString& caption, const QString&,
                                       const QString&) {
    calls.push_back({Kind::OpenFile, caption, {}, {}, QMessageBox::NoButton});
    const QStringList f = next_files();
    // A single-file picker given a list of several paths returns only the first; the others are
    // lost with the queue entry. An empty list reads as a cancel.
    return f.isEmpty() ? QString() : f.first();
}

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

QColor ScriptedModals::color(QWidget*, const QColor&, const QString& title) {
    calls.push_back({Kind::Color, title, {}, {}, QMessageBox::NoButton});
    if (colors_.empty()) return QColor();
    const QColor c = colors_.front();
    colors_.pop_front();
    return c;
}

int ScriptedModals::dialog(QDialog& dialog) {
    calls.push_back({Kind::Dialog, dialog.windowTitle(), {}, {}, QMessageBox::NoButton});
    // No queued handler means a rejected dialog without running it.
    if (dialogs_.empty()) return QDialog::Rejected;
    auto handler = std::move(dialogs_.front());
    dialogs_.pop_front();
    const int result = handler(dialog);
    // The handler's return value is written into the dialog, so dialog.result() agrees with the
    // returned value even if the handler never closed the dialog.
    dialog.setResult(result);
    return result;
}

QAction* ScriptedModals::menu(QMenu& menu, const QPoint&) {
    calls.push_back({Kind::Menu, menu.title(), {}, {}, QMessageBox::NoButton});
    // The entries are recorded before the answer is looked up, so even a dismissed menu leaves its
    // entries and enabled flags for assertions.
    menu_entries.clear();
    menu_enabled.clear();
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        menu_entries << a->text();
        menu_enabled.push_back(a->isEnabled());
    }
    if (menus_.empty()) return nullptr;
    const QString wanted = menus_.front();
    menus_.pop_front();
    // The first action whose text matches is chosen; a text that matches none dismisses the menu.
    for (QAction* a : menu.actions())
        if (a->text() == wanted) return a;
    return nullptr;
}

}  // namespace modal
