#include "ui/dialogs/sequence_entry_dialog.h"

#include "ui/widgets/modal.h"
#include "ui/widgets/text_tab.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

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
        title_->setText(existing->title);
        notes_->setPlainText(existing->notes);
        material_->setPlainText(existing->material);
        homework_->setPlainText(existing->homework);
        existing_ = existing->attachments;
    }
    opened_with_ = {title_->text(), notes_->toPlainText(), material_->toPlainText(),
                    homework_->toPlainText()};
    rebuild_file_list();
    title_->setFocus();
    title_->selectAll();
}

ExistingEntry SequenceEntryDialog::record_for(
    const EntryRecord& entry, const std::vector<SequenceAttachmentRecord>& attachments) {
    return {entry.title, entry.notes, entry.material, entry.homework, attachments};
}

void SequenceEntryDialog::build() {
    resize(680, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* title_row = new QHBoxLayout;
    title_row->setSpacing(10);
    title_row->addWidget(new QLabel(QStringLiteral("Titel"), this));
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("entry_title"));
    title_->setPlaceholderText(QStringLiteral("z.B. Einstieg, Übung, Stationen …"));
    title_row->addWidget(title_, 1);
    layout->addLayout(title_row);

    const auto text_field = [&](const QString& label, const QString& placeholder, const char* name) {
        layout->addWidget(new QLabel(label, this));
        auto* field = new QPlainTextEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setPlaceholderText(placeholder);
        field->setMinimumHeight(60);
        tab_moves_on(field);
        layout->addWidget(field, 1);
        return field;
    };
    notes_ = text_field(QStringLiteral("Notizen"), QStringLiteral("Notizen / Ablauf"), "entry_notes");
    material_ = text_field(QStringLiteral("Material"), QStringLiteral("Material"), "entry_material");
    homework_ =
        text_field(QStringLiteral("Hausaufgabe"), QStringLiteral("Hausaufgabe"), "entry_homework");

    layout->addWidget(new QLabel(QStringLiteral("Anhänge"), this));
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("entry_files"));
    files_->setMinimumHeight(90);
    // The spare height belongs to the three text fields, not to the file list.
    files_->setMaximumHeight(130);
    files_->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(files_);

    auto* file_row = new QHBoxLayout;
    file_row->setSpacing(8);
    const auto file_button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        file_row->addWidget(b);
        return b;
    };
    auto* add = file_button(QStringLiteral("Datei hinzufügen…"), "entry_add_file");
    auto* open = file_button(QStringLiteral("Öffnen"), "entry_open_file");
    auto* remove = file_button(QStringLiteral("Entfernen"), "entry_remove_file");
    file_row->addStretch(1);
    layout->addLayout(file_row);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    auto* delete_button = new QPushButton(QStringLiteral("Eintrag löschen"), this);
    delete_button->setObjectName(QStringLiteral("entry_delete"));
    delete_button->setProperty("role", "danger");
    delete_button->setAutoDefault(false);
    box->addButton(delete_button, QDialogButtonBox::ActionRole);
    layout->addWidget(box);

    connect(box->button(QDialogButtonBox::Save), &QPushButton::clicked, this, [this] { save(); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(delete_button, &QPushButton::clicked, this, [this] {
        const QString title = title_->text().trimmed();
        const QString text = title.isEmpty()
                                 ? QStringLiteral("Diesen Eintrag wirklich löschen?")
                                 : QStringLiteral("Den Eintrag „%1“ wirklich löschen?").arg(title);
        if (modal::question(this, QStringLiteral("Stunde löschen"), text) != QMessageBox::Yes) return;
        action_ = QStringLiteral("delete");
        accept();
    });
    connect(add, &QPushButton::clicked, this, [this] { add_file(); });
    connect(open, &QPushButton::clicked, this, [this] { open_current(); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_current(); });
    connect(files_, &QListWidget::itemDoubleClicked, this, [this] { open_current(); });

    // Meta+Return saves from every field, the notes included, which would
    // otherwise take the key as a line break.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool SequenceEntryDialog::edited() const {
    const QStringList now = {title_->text(), notes_->toPlainText(), material_->toPlainText(),
                             homework_->toPlainText()};
    return now != opened_with_ || !pending_add_.isEmpty() || !pending_remove_.isEmpty();
}

void SequenceEntryDialog::reject() {
    const QString title = title_->text().trimmed();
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
    if (is_save_key(event)) return save();
    QDialog::keyPressEvent(event);
}

SequenceEntryPayload SequenceEntryDialog::result_payload() const {
    return {action_,
            title_->text().trimmed(),
            notes_->toPlainText().trimmed(),
            material_->toPlainText().trimmed(),
            homework_->toPlainText().trimmed(),
            pending_add_,
            pending_remove_};
}

void SequenceEntryDialog::rebuild_file_list() {
    files_->clear();
    for (const SequenceAttachmentRecord& a : existing_) {
        auto* item = new QListWidgetItem(attachment_label(a), files_);
        item->setData(Qt::UserRole, a.stored_path);
        item->setToolTip(a.stored_path);
    }
    for (const QString& path : pending_add_) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), files_);
        item->setData(Qt::UserRole, NEW_PREFIX + path);
        item->setToolTip(path);
    }
}

void SequenceEntryDialog::add_file() {
    const QString path = modal::open_file_name(this, QStringLiteral("Datei auswählen"), QString(),
                                               QStringLiteral("Alle Dateien (*)"));
    if (path.isEmpty()) return;
    if (!pending_add_.contains(path)) {
        pending_add_ << path;
        pending_pairs_.emplace_back(path, QFileInfo(path).fileName());
    }
    rebuild_file_list();
}

void SequenceEntryDialog::open_current() {
    QListWidgetItem* item = files_->currentItem();
    if (!item) return;
    const QString value = item->data(Qt::UserRole).toString();
    QString path;
    if (value.startsWith(NEW_PREFIX)) {
        path = value.mid(NEW_PREFIX.size());
        if (!QFileInfo(path).isFile()) return;
    } else {
        SequenceAttachmentRecord row;
        row.stored_path = value;
        const auto found = std::find_if(existing_.begin(), existing_.end(),
                                        [&](const auto& a) { return a.stored_path == value; });
        if (found != existing_.end()) row = *found;
        try {
            path = sequence_attachment_file(row);
        } catch (const std::exception&) {
            path.clear();
        }
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            modal::information(this, QStringLiteral("Datei nicht gefunden"),
                               QStringLiteral("Die Datei wurde nicht gefunden."));
            return;
        }
    }
    if (!open_url(QUrl::fromLocalFile(path))) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Datei nicht öffnen:\n") + QDir::toNativeSeparators(path));
    }
}

void SequenceEntryDialog::remove_current() {
    QListWidgetItem* item = files_->currentItem();
    if (!item) return;
    const QString value = item->data(Qt::UserRole).toString();
    if (value.startsWith(NEW_PREFIX)) {
        const QString path = value.mid(NEW_PREFIX.size());
        pending_add_.removeAll(path);
        std::erase_if(pending_pairs_, [&](const ChosenFile& f) { return f.first == path; });
    } else {
        pending_remove_.insert(value);
        std::erase_if(existing_, [&](const auto& a) { return a.stored_path == value; });
    }
    rebuild_file_list();
}
