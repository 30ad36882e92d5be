/*
 * Edits one lesson entry through an embedded `LessonTextsEditor` and writes nothing itself. The
 * constructor fills the editor from an existing entry and gives it a lookup from a listed file to
 * its attachment row. `action_` records how the dialog ended ("save", "delete" or "cancel") for
 * `result_payload()`. Meta+Return saves from any child widget: an event filter is installed on
 * every child created in `build()`. Cancelling goes through `reject()`, which asks before dropping
 * edits.
 */
#include "ui/dialogs/sequence_entry_dialog.h"

#include "ui/widgets/lesson_texts_editor.h"
#include "ui/modal.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

// Picks the label in this order: stored filename, then original name, then the stored path's file
// name, then "Datei". Each step skips a value that is missing or empty.
QString attachment_label(const SequenceAttachmentRecord& a) {
    if (a.filename && !a.filename->isEmpty()) return *a.filename;
    if (a.original_name && !a.original_name->isEmpty()) return *a.original_name;
    const QString base = stored_file_name(a.stored_path);
    return base.isEmpty() ? QStringLiteral("Datei") : base;
}

}  // namespace

SequenceEntryDialog::SequenceEntryDialog(const QString& title,
                                         const std::optional<ExistingEntry>& existing,
                                         QWidget* parent)
    : QDialog(parent), open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("Sequenz-Eintrag") : title);
    setModal(true);
    build();
    if (existing) {
        std::vector<ListedFile> files;
        // The rows are copied into the lookup lambda so it no longer depends on `existing` once
        // the constructor returns.
        std::vector<SequenceAttachmentRecord> rows = existing->attachments;
        for (const SequenceAttachmentRecord& a : rows) {
            files.push_back({a.id, a.stored_path, attachment_label(a)});
        }
        editor_->set_contents(existing->texts, std::move(files));
        // Rows written by earlier versions find their file by their name too.
        editor_->find_file = [rows](const ListedFile& f) -> std::optional<QString> {
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const auto& a) { return a.id == f.id; });
            // An unknown id and a throwing `sequence_attachment_file` both give an empty QString,
            // not `std::nullopt`.
            try {
                return row == rows.end() ? QString() : sequence_attachment_file(*row);
            } catch (const std::exception&) {
                return QString();
            }
        };
    }
    // The title is selected only after the contents are set, so the loaded title is what gets
    // selected.
    editor_->select_title();
}

void SequenceEntryDialog::build() {
    resize(680, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    editor_ = new LessonTextsEditor(LessonTextsEditor::Form::Entry, this);
    editor_->open_url = [this](const QUrl& url) { return open_url(url); };
    layout->addWidget(editor_, 1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    auto* delete_button = new QPushButton(QStringLiteral("Eintrag löschen"), this);
    delete_button->setObjectName(QStringLiteral("entry_delete"));
    delete_button->setProperty("role", "danger");
    // Without this, Return could trigger the destructive delete button as an auto-default.
    delete_button->setAutoDefault(false);
    box->addButton(delete_button, QDialogButtonBox::ActionRole);
    layout->addWidget(box);

    connect(box->button(QDialogButtonBox::Save), &QPushButton::clicked, this, [this] { save(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(delete_button, &QPushButton::clicked, this, [this] {
        const QString title = editor_->texts().title;
        const QString text = title.isEmpty()
                                 ? QStringLiteral("Diesen Eintrag wirklich löschen?")
                                 : QStringLiteral("Den Eintrag „%1“ wirklich löschen?").arg(title);
        if (modal::question(this, QStringLiteral("Stunde löschen"), text) != QMessageBox::Yes) return;
        // The action is set before `accept()`, so the caller reading the payload after close sees
        // "delete".
        action_ = QStringLiteral("delete");
        accept();
    });

    // Meta+Return saves from every field, the notes included, which would
    // otherwise take the key as a line break.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool SequenceEntryDialog::edited() const { return editor_->edited(); }

void SequenceEntryDialog::reject() {
    const QString title = editor_->texts().title;
    // The dialog stays open whenever `may_leave_unsaved` returns false; only a true result marks
    // the action as cancel and closes.
    if (!modal::may_leave_unsaved(this, edited(),
                                  title.isEmpty() ? QStringLiteral("Stunde") : title,
                                  [this] { save(); })) {
        return;
    }
    action_ = QStringLiteral("cancel");
    QDialog::reject();
}

void SequenceEntryDialog::save() {
    action_ = QStringLiteral("save");
    accept();
}

bool SequenceEntryDialog::is_save_key(QKeyEvent* event) const {
    // Accepts both the main Return key and the keypad Enter key, and only when Meta is held.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & Qt::MetaModifier);
}

bool SequenceEntryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && is_save_key(static_cast<QKeyEvent*>(event))) {
        save();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride && is_save_key(static_cast<QKeyEvent*>(event))) {
        event->accept();  // the key press then reaches the filter above
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SequenceEntryDialog::keyPressEvent(QKeyEvent* event) {
    // Covers the case where the dialog itself has focus and no child filter sees the key.
    if (is_save_key(event)) return save();
    QDialog::keyPressEvent(event);
}

SequenceEntryPayload SequenceEntryDialog::result_payload() const {
    const QStringList removed = editor_->stored_paths_to_remove();
    // The removed paths go into a set, so a path listed twice becomes one entry.
    return {action_, editor_->texts(), editor_->files_to_add(),
            QSet<QString>(removed.begin(), removed.end())};
}

std::vector<ChosenFile> SequenceEntryDialog::get_attachments() const {
    std::vector<ChosenFile> out;
    for (const QString& path : editor_->files_to_add()) {
        // The file name is the last path part; for example "/a/b/plan.pdf" gives "plan.pdf".
        out.emplace_back(path, QFileInfo(path).fileName());
    }
    return out;
}
