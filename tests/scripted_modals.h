#pragma once

// The test double of the modal seam: answers message boxes, pickers,
// dialogs and menus from queues and records what was asked.

#include "ui/modal.h"

#include <QColor>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace modal {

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
