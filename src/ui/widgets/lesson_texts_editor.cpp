/*
 * Edits a lesson's title, notes, material and homework and lists its files, in one of two forms
 * chosen at construction. Field hides whether material and homework are one-line or multi-line.
 * File changes are only noted: pending_add_ holds chosen paths and pending_remove_ the ids of
 * stored rows taken off. After every change, rebuild_file_list redraws the list as stored_ minus
 * those ids, plus the chosen paths. texts() returns the trimmed fields, and edited() compares them
 * and both pending lists with the snapshot taken at construction and in set_contents().
 */
#include "ui/widgets/lesson_texts_editor.h"

#include "ui/modal.h"
#include "ui/widgets/text_tab.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace {

QString trimmed_end(const QString& text) {
    // Only trailing whitespace goes: "  a\n " becomes "  a", so the indent stays.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

QHBoxLayout* field_row(QLabel* label, QWidget* field, int spacing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->addWidget(label);
    // The field takes all the spare width of the row.
    row->addWidget(field, 1);
    return row;
}

QLabel* muted_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "muted");
    return label;
}

}  // namespace

QString LessonTextsEditor::Field::text() const {
    // Each form fills one of the two pointers: a plan the line, an entry the box.
    return line ? line->text() : box->toPlainText();
}

void LessonTextsEditor::Field::set_text(const QString& text) const {
    if (line) {
        line->setText(text);
    } else {
        box->setPlainText(text);
    }
}

// open_url defaults to the desktop, and a dialog may replace it; find_file stays empty until set.
LessonTextsEditor::LessonTextsEditor(Form form, QWidget* parent)
    : QWidget(parent),
      open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      form_(form),
      prefix_(form == Form::Plan ? QStringLiteral("plan_") : QStringLiteral("entry_")) {
    if (form_ == Form::Plan) {
        build_plan_form();
    } else {
        build_entry_form();
    }
    // The snapshot is taken once the fields exist, so a fresh editor reports no edit.
    opened_with_ = texts();
    // This also disables the plan form's buttons, since the new list has no current item.
    rebuild_file_list();
}

QPlainTextEdit* LessonTextsEditor::text_box(const char* name, const QString& placeholder,
                                            int min_height) {
    auto* box = new QPlainTextEdit(this);
    // The prefix keeps the object names of the two forms apart, as in "plan_notes" and
    // "entry_notes".
    box->setObjectName(prefix_ + QLatin1String(name));
    box->setPlaceholderText(placeholder);
    box->setMinimumHeight(min_height);
    tab_moves_on(box);
    return box;
}

QLineEdit* LessonTextsEditor::text_line(const char* name, const QString& placeholder) {
    auto* line = new QLineEdit(this);
    line->setObjectName(prefix_ + QLatin1String(name));
    line->setPlaceholderText(placeholder);
    return line;
}

void LessonTextsEditor::build_plan_form() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    title_ = text_line("title", QStringLiteral("z. B. Einführung Brüche / Experiment / Stationen …"));
    // The single-line fields start in one column, however long their labels.
    QList<QLabel*> row_labels;
    int label_width = 80;
    for (const QString& name :
         {QStringLiteral("Titel"), QStringLiteral("Material"), QStringLiteral("Hausaufgabe")}) {
        auto* label = new QLabel(name, this);
        // Polishing first lets the size hint use the styled font. The widest label, at least 80,
        // sets the width of all three, so their fields line up.
        label->ensurePolished();
        label_width = qMax(label_width, label->sizeHint().width());
        row_labels << label;
    }
    for (QLabel* label : row_labels) label->setMinimumWidth(label_width);
    layout->addLayout(field_row(row_labels[0], title_, 10));

    layout->addWidget(muted_label(QStringLiteral("Notizen / Ablauf"), this));
    notes_ = text_box("notes", QStringLiteral("Kurzer Ablauf, Ziele, Sozialform, Hinweise …"), 170);
    layout->addWidget(notes_, 1);

    material_.line = text_line("material", QStringLiteral("z. B. Arbeitsblatt, Würfel, iPad …"));
    layout->addLayout(field_row(row_labels[1], material_.line, 10));
    homework_.line = text_line("homework", QStringLiteral("optional …"));
    layout->addLayout(field_row(row_labels[2], homework_.line, 10));

    layout->addWidget(muted_label(QStringLiteral("Dateien"), this));
    files_ = new QListWidget(this);
    files_->setObjectName(prefix_ + QLatin1String("files"));
    files_->setMinimumHeight(120);
    layout->addWidget(files_);
    build_file_buttons(QStringLiteral("+ Hinzufügen …"));
    // This must follow build_file_buttons, which sets remove_button_.
    remove_button_->setProperty("role", "danger");
}

void LessonTextsEditor::build_entry_form() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    title_ = text_line("title", QStringLiteral("z.B. Einstieg, Übung, Stationen …"));
    layout->addLayout(field_row(new QLabel(QStringLiteral("Titel"), this), title_, 10));

    const auto add_box = [&](const QString& label, const char* name, const QString& placeholder) {
        layout->addWidget(new QLabel(label, this));
        QPlainTextEdit* box = text_box(name, placeholder, 60);
        layout->addWidget(box, 1);
        return box;
    };
    notes_ = add_box(QStringLiteral("Notizen"), "notes", QStringLiteral("Notizen / Ablauf"));
    material_.box = add_box(QStringLiteral("Material"), "material", QStringLiteral("Material"));
    homework_.box =
        add_box(QStringLiteral("Hausaufgabe"), "homework", QStringLiteral("Hausaufgabe"));

    layout->addWidget(new QLabel(QStringLiteral("Anhänge"), this));
    files_ = new QListWidget(this);
    files_->setObjectName(prefix_ + QLatin1String("files"));
    files_->setMinimumHeight(90);
    // The spare height belongs to the three text fields, not to the file list.
    files_->setMaximumHeight(130);
    // Long names are cut in the middle, which keeps both ends visible.
    files_->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(files_);
    build_file_buttons(QStringLiteral("Datei hinzufügen…"));
}

void LessonTextsEditor::build_file_buttons(const QString& add_text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const auto button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(prefix_ + QLatin1String(name));
        // Not being auto-default, a focused file button doesn't become the dialog's default for
        // Enter.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    auto* add = button(add_text, "add_file");
    auto* open = button(QStringLiteral("Öffnen"), "open_file");
    auto* remove = button(QStringLiteral("Entfernen"), "remove_file");
    row->addStretch(1);
    // layout() is the QVBoxLayout that both build functions set on this widget before calling
    // here.
    static_cast<QBoxLayout*>(layout())->addLayout(row);
    open_button_ = open;
    remove_button_ = remove;

    connect(add, &QPushButton::clicked, this, [this] { add_files(); });
    connect(open, &QPushButton::clicked, this, [this] { open_current(); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_current(); });
    // Selection changes drive the plan form's button states, and a double click opens the file as
    // the open button does.
    connect(files_, &QListWidget::currentItemChanged, this, [this] { update_file_buttons(); });
    connect(files_, &QListWidget::itemDoubleClicked, this, [this] { open_current(); });
}

void LessonTextsEditor::set_contents(const LessonTexts& texts, std::vector<ListedFile> files) {
    title_->setText(texts.title);
    notes_->setPlainText(texts.notes);
    material_.set_text(texts.material);
    homework_.set_text(texts.homework);
    stored_ = std::move(files);
    pending_add_.clear();
    pending_remove_.clear();
    // The snapshot is taken after filling and through texts(), so trimming alone never counts as
    // an edit.
    opened_with_ = this->texts();
    rebuild_file_list();
}

LessonTexts LessonTextsEditor::texts() const {
    // A plan's notes keep their indentation (a layout typed with blanks);
    // an entry's are trimmed at both ends.
    const QString notes = notes_->toPlainText();
    return {title_->text().trimmed(),
            form_ == Form::Plan ? trimmed_end(notes) : notes.trimmed(),
            material_.text().trimmed(), homework_.text().trimmed()};
}

bool LessonTextsEditor::edited() const {
    // Adding a file and removing it again leaves no trace in the pending lists, so that alone is
    // not an edit.
    return texts() != opened_with_ || !pending_add_.isEmpty() || !pending_remove_.empty();
}

QStringList LessonTextsEditor::stored_paths_to_remove() const {
    QStringList out;
    for (const ListedFile& f : stored_) {
        // binary_search needs pending_remove_ ascending, which remove_current keeps. Each path
        // goes out once, since several rows may name one file.
        if (std::binary_search(pending_remove_.begin(), pending_remove_.end(), f.id) &&
            !out.contains(f.stored_path)) {
            out << f.stored_path;
        }
    }
    return out;
}

int LessonTextsEditor::stored_file_count() const {
    // Counts the stored rows not marked for removal; chosen files don't count.
    return int(std::count_if(stored_.begin(), stored_.end(), [this](const ListedFile& f) {
        return !std::binary_search(pending_remove_.begin(), pending_remove_.end(), f.id);
    }));
}

void LessonTextsEditor::select_title() {
    title_->setFocus();
    title_->selectAll();
}

void LessonTextsEditor::rebuild_file_list() {
    // An entry's list names where each file lies.
    const bool tooltips = form_ == Form::Entry;
    // clear() deletes the old items, so every rebuild loses the selection.
    files_->clear();
    // Stored rows come first, in their given order, then the chosen files under their file names.
    for (const ListedFile& f : stored_) {
        if (std::binary_search(pending_remove_.begin(), pending_remove_.end(), f.id)) continue;
        auto* item = new QListWidgetItem(f.label, files_);
        item->setData(KindRole, QStringLiteral("existing"));
        item->setData(IdRole, f.id);
        item->setData(PathRole, f.stored_path);
        if (tooltips) item->setToolTip(f.stored_path);
    }
    for (const QString& path : pending_add_) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), files_);
        item->setData(KindRole, QStringLiteral("pending"));
        item->setData(PathRole, path);
        if (tooltips) item->setToolTip(path);
    }
    update_file_buttons();
}

void LessonTextsEditor::update_file_buttons() {
    // A plan's buttons say whether there is a file to act on.
    if (form_ != Form::Plan) return;
    const bool has_current = files_->currentItem() != nullptr;
    open_button_->setEnabled(has_current);
    remove_button_->setEnabled(has_current);
}

void LessonTextsEditor::add_files() {
    const QStringList chosen =
        form_ == Form::Plan
            ? modal::open_file_names(this, QStringLiteral("Datei(en) auswählen"), QDir::homePath())
            : QStringList{modal::open_file_name(this, QStringLiteral("Datei auswählen"), QString(),
                                                QStringLiteral("Alle Dateien (*)"))};
    // Both an empty list and a first name that is empty mean nothing was chosen.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;  // cancelled
    for (const QString& path : chosen) {
        // Missing files and paths already chosen are skipped; a path that is also a stored file is
        // still added.
        if (path.isEmpty() || !QFileInfo::exists(path) || pending_add_.contains(path)) continue;
        pending_add_ << path;
    }
    rebuild_file_list();
}

void LessonTextsEditor::open_current() {
    QListWidgetItem* item = files_->currentItem();
    if (!item) return;
    const QString not_found = QStringLiteral("Datei nicht gefunden");
    const QString not_found_text = QStringLiteral("Die Datei wurde nicht gefunden.");
    try {
        QString path;
        if (item->data(KindRole).toString() == QLatin1String("existing")) {
            const qint64 id = item->data(IdRole).toLongLong();
            // The item holds only the id, so the row is looked up again in stored_.
            const auto row = std::find_if(stored_.begin(), stored_.end(),
                                          [id](const ListedFile& f) { return f.id == id; });
            // With no lookup set, an unknown row or an absent result, nothing happens at all.
            if (row == stored_.end() || !find_file) return;
            const std::optional<QString> found = find_file(*row);
            if (!found) return;
            path = *found;
            // An empty result means not found: a plan warns, an entry only informs.
            if (path.isEmpty() || !QFileInfo(path).isFile()) {
                if (form_ == Form::Plan) {
                    modal::warning(this, not_found, not_found_text);
                } else {
                    modal::information(this, not_found, not_found_text);
                }
                return;
            }
        } else {
            path = item->data(PathRole).toString();
            // A chosen file that vanished since: an entry says nothing.
            if (!QFileInfo(path).isFile()) {
                if (form_ == Form::Plan) modal::warning(this, not_found, not_found_text);
                return;
            }
        }
        // If open_url returns false, the path is shown with the platform's separators.
        if (!open_url(QUrl::fromLocalFile(path))) {
            modal::warning(this, QStringLiteral("Fehler"),
                           QStringLiteral("Konnte Datei nicht öffnen:\n") +
                               QDir::toNativeSeparators(path));
        }
    } catch (const std::exception& e) {
        // find_file may throw, and its message is then shown in place of the path.
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Datei nicht öffnen:\n") + QString::fromUtf8(e.what()));
    }
}

void LessonTextsEditor::remove_current() {
    QListWidgetItem* item = files_->currentItem();
    if (!item) return;
    if (item->data(KindRole).toString() == QLatin1String("existing")) {
        // Rows naming the same stored file go together: the list shows what
        // the save will do.
        const QString stored = item->data(PathRole).toString();
        for (const ListedFile& f : stored_) {
            // Marks the clicked row and every row with the same stored path. Example: if rows 3
            // and 7 both store "a.pdf", removing row 3 puts 3 and 7 into pending_remove_.
            if (f.id != item->data(IdRole).toLongLong() && f.stored_path != stored) continue;
            const auto at = std::lower_bound(pending_remove_.begin(), pending_remove_.end(), f.id);
            // Inserting at the lower bound keeps the ids ascending and each one listed once, as
            // binary_search needs.
            if (at == pending_remove_.end() || *at != f.id) pending_remove_.insert(at, f.id);
        }
    } else {
        // A chosen file was never stored, so it is only dropped from the list.
        pending_add_.removeAll(item->data(PathRole).toString());
    }
    rebuild_file_list();
}
