/*
 * Routes every message box, file, folder and colour picker, custom dialog and context menu through
 * one Backend. The free functions in modal call backend(), which gives the installed test backend
 * when one is set and otherwise the file-local QtBackend that shows the real Qt dialogs. The
 * wrappers only fix the box kind, the buttons and the default button before handing over, so a
 * test backend receives the same arguments the real dialogs would. The only state is the backend
 * pointer and, inside QtBackend, a guarded pointer to the last non-modal box.
 */
#include "modal.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>

namespace modal {
namespace {

// Only the four message kinds get their own icon; every other Kind, such as NonModalInformation,
// falls back to Information.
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

class QtBackend : public Backend {
    // A QPointer becomes null by itself once the box deletes itself on close, so a box that is
    // already closed is never touched again.
    QPointer<QMessageBox> last_nonmodal_;

public:
    Button message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                   Buttons buttons, Button default_button) override {
        QMessageBox box(icon_for(kind), title, text, buttons, parent);
        // Texts carry the teacher's own names and errors: never read them as markup.
        box.setTextFormat(Qt::PlainText);
        if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
        const int result = box.exec();
        // When no button was clicked and the box was closed some other way, the answer is Cancel
        // rather than the raw result of exec().
        if (box.clickedButton() == nullptr) return QMessageBox::Cancel;
        return static_cast<Button>(result);
    }
    void nonmodal_information(QWidget* parent, const QString& title, const QString& text) override {
        // One box at a time: a new one replaces the one still open.
        if (last_nonmodal_) last_nonmodal_->close();
        // The box belongs to the top-level window rather than to the calling widget, so it
        // outlives the caller and is window-modal over the whole window; without a parent it has
        // no owner.
        QWidget* owner = parent ? parent->window() : nullptr;
        auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, owner);
        box->setTextFormat(Qt::PlainText);
        // Deletion on close, together with the guarded pointer above, lets the box free itself
        // without anyone holding it.
        box->setAttribute(Qt::WA_DeleteOnClose);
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
    int dialog(QDialog& dialog) override { return dialog.exec(); }
    QAction* menu(QMenu& menu, const QPoint& global_pos) override { return menu.exec(global_pos); }
};

// The default backend lives for the whole program; current stays null until a test installs its
// own.
QtBackend qt_backend;
Backend* current = nullptr;

}  // namespace

void set_backend(Backend* b) { current = b; }

// The backend is looked up on every call, so set_backend takes effect for the very next dialog.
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

Button question(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                Button default_button) {
    // Example: the default Yes|No with no default given becomes No, so Enter answers No. Ok|Cancel
    // offers no No and keeps no default, which leaves the choice to QMessageBox.
    if (default_button == QMessageBox::NoButton && buttons.testFlag(QMessageBox::No)) {
        default_button = QMessageBox::No;
    }
    return backend().message(parent, Kind::Question, title, text, buttons, default_button);
}

Button ask_save_changes(QWidget* parent, const QString& name) {
    return question(parent, QStringLiteral("Ungespeicherte Änderungen"),
                    QStringLiteral("Änderungen an „%1“ speichern?").arg(name),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    QMessageBox::Save);
}

bool may_leave_unsaved(QWidget* dialog, bool edited, const QString& name,
                       const std::function<void()>& save) {
    if (!edited) return true;
    const Button answer = ask_save_changes(dialog, name);
    // Save runs the caller's save and still returns false: the dialog stays open here, and save
    // closes it only when storing works. Only Discard lets the caller close; Cancel keeps the
    // dialog open with its input.
    if (answer == QMessageBox::Save) save();
    return answer == QMessageBox::Discard;
}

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

// Dialogs and menus also pass through the backend, so a test backend can return a result instead
// of showing them.
int exec_dialog(QDialog& dialog) { return backend().dialog(dialog); }

QAction* exec_menu(QMenu& menu, const QPoint& global_pos) { return backend().menu(menu, global_pos); }

}  // namespace modal
