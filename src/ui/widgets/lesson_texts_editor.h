#pragma once

#include "core/lesson_texts.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// A stored file as the editor lists it.
struct ListedFile {
    qint64 id = 0;         // its attachment row
    QString stored_path;   // as the row holds it
    QString label;         // what the list shows
};

// The four texts of a lesson and its files, as the lesson plan dialog and
// the sequence entry dialog edit them. Files are only noted here: the chosen
// ones to add and the stored ones to remove wait for the dialog's save.
// Tab moves between all fields, the multi-line ones included (Ctrl+Tab types
// a tab character).
class LessonTextsEditor : public QWidget {
    Q_OBJECT
public:
    // Each form has the looks and habits its dialog is known by.
    enum class Form {
        // A lesson of a week: the notes take the spare height, material and
        // homework are one-line rows; several files are chosen at once.
        // Object names start with "plan_".
        Plan,
        // A sequence entry: notes, material and homework are three equal
        // multi-line fields; one file is chosen at a time. Object names
        // start with "entry_".
        Entry,
    };

    // Item data of the file list.
    enum ItemRole {
        KindRole = Qt::UserRole,  // "existing" or "pending"
        IdRole,                   // the attachment row (existing)
        PathRole,                 // the stored path (existing) or the chosen one (pending)
    };

    explicit LessonTextsEditor(Form form, QWidget* parent = nullptr);

    // What the editor opens with, and what edited() compares against.
    void set_contents(const LessonTexts& texts, std::vector<ListedFile> files);
    // What the fields hold, trimmed as the store takes it.
    LessonTexts texts() const;
    // Whether anything differs from what the editor opened with.
    bool edited() const;

    // Chosen files, in the order chosen, each once.
    QStringList files_to_add() const { return pending_add_; }
    // Rows of the stored files taken off the list, ascending. Taking off one
    // takes off every row that names the same stored file.
    std::vector<qint64> file_ids_to_remove() const { return pending_remove_; }
    // The stored paths of those rows.
    QStringList stored_paths_to_remove() const;
    // Stored files still on the list.
    int stored_file_count() const;

    // Puts the cursor into the title with its text selected.
    void select_title();

    // The file behind a stored file: empty when it can't be found, absent
    // when the row names none (opening it then does nothing). May throw.
    std::function<std::optional<QString>(const ListedFile&)> find_file;
    // Hands a file to the desktop; the dialogs pass on theirs.
    std::function<bool(const QUrl&)> open_url;

private:
    // A text field that is one line or several, by form.
    struct Field {
        QLineEdit* line = nullptr;
        QPlainTextEdit* box = nullptr;
        QString text() const;
        void set_text(const QString& text) const;
    };

    void build_plan_form();
    void build_entry_form();
    QPlainTextEdit* text_box(const char* name, const QString& placeholder, int min_height);
    QLineEdit* text_line(const char* name, const QString& placeholder);
    void build_file_buttons(const QString& add_text);
    void rebuild_file_list();
    void update_file_buttons();
    void add_files();
    void open_current();
    void remove_current();

    Form form_;
    QString prefix_;  // of the object names
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    Field material_;
    Field homework_;
    QListWidget* files_ = nullptr;
    QWidget* open_button_ = nullptr;
    QWidget* remove_button_ = nullptr;

    LessonTexts opened_with_;
    std::vector<ListedFile> stored_;
    QStringList pending_add_;
    std::vector<qint64> pending_remove_;  // ascending
};
