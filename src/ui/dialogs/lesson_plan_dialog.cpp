#include "ui/dialogs/lesson_plan_dialog.h"

#include "core/plan_files.h"
#include "ui/plan_editing.h"
#include "ui/widgets/modal.h"
#include "ui/widgets/text_tab.h"
#include "ui/dialogs/save_on_accept.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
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

enum ItemRole {
    KindRole = Qt::UserRole,  // "existing" or "pending"
    IdRole,                   // attachment id (existing)
    PathRole,                 // stored_path (existing) or the chosen path (pending)
};

QString weekday_name(int weekday) {
    if (weekday >= 0 && weekday < WEEKDAYS.size()) return WEEKDAYS.at(weekday);
    return QString::number(weekday);
}

QHBoxLayout* field_row(QLabel* label, QWidget* field) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(label);
    row->addWidget(field, 1);
    return row;
}

QString trimmed_end(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

}  // namespace

LessonPlanDialog::LessonPlanDialog(int weekday, int hour, const QString& subject_name,
                                   const std::optional<StoredPlan>& existing, QWidget* parent)
    : QDialog(parent), open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    build(weekday, hour, subject_name);
    if (existing) {
        title_->setText(existing->plan.title);
        notes_->setPlainText(existing->plan.notes);
        material_->setText(existing->plan.material);
        homework_->setText(existing->plan.homework);
        existing_attachments_ = existing->attachments;
    } else {
        delete_button_->setEnabled(false);
    }
    opened_with_ = texts();
    rebuild_file_list();
}

void LessonPlanDialog::set_date_and_class(const QDate& date, const QString& class_name) {
    date_ = date;
    class_name_ = class_name;
    show_head();
}

void LessonPlanDialog::show_head() {
    QString slot = weekday_name(weekday_);
    if (date_.isValid()) slot += QStringLiteral(", ") + date_.toString(QStringLiteral("dd.MM.yyyy"));
    slot += QStringLiteral(", %1. Stunde").arg(hour_);
    // The names are the teacher's own text: escaped, they show as typed.
    QString head = QStringLiteral("<b>%1</b> · Fach: <b>%2</b>")
                       .arg(slot.toHtmlEscaped(), subject_name_.toHtmlEscaped());
    // A subject line that names the class already ("Deutsch 3a") keeps it there.
    if (!class_name_.isEmpty() && !subject_name_.endsWith(QLatin1Char(' ') + class_name_)) {
        head += QStringLiteral(" · Klasse: <b>%1</b>").arg(class_name_.toHtmlEscaped());
    }
    head_->setText(head);
}

bool LessonPlanDialog::edited() const {
    const LessonTexts now = texts();
    return now.title != opened_with_.title || now.notes != opened_with_.notes ||
           now.material != opened_with_.material || now.homework != opened_with_.homework ||
           !pending_add_.isEmpty() || !pending_remove_.empty();
}

void LessonPlanDialog::reject() {
    const QString title = texts().title;
    if (modal::may_leave_unsaved(
            this, edited(), title.isEmpty() ? QStringLiteral("Planung %1. Stunde").arg(hour_) : title,
            [this] { finish(QStringLiteral("save")); })) {
        QDialog::reject();
    }
}

bool LessonPlanDialog::confirm_delete() {
    int files = 0;
    for (const PlanAttachmentRecord& a : existing_attachments_) {
        if (!std::binary_search(pending_remove_.begin(), pending_remove_.end(), a.id)) ++files;
    }
    return confirm_plan_deletion(this, opened_with_.title, files);
}

void LessonPlanDialog::build(int weekday, int hour, const QString& subject_name) {
    weekday_ = weekday;
    hour_ = hour;
    subject_name_ = subject_name;
    const QString slot_text = QStringLiteral("%1, %2. Stunde").arg(weekday_name(weekday)).arg(hour);
    setWindowTitle(QStringLiteral("Stunde planen – ") + slot_text);
    resize(760, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    head_ = new QLabel(this);
    head_->setObjectName(QStringLiteral("plan_head"));
    head_->setTextFormat(Qt::RichText);
    head_->setWordWrap(true);
    show_head();
    layout->addWidget(head_);

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("plan_title"));
    title_->setPlaceholderText(QStringLiteral("z. B. Einführung Brüche / Experiment / Stationen …"));
    // The single-line fields start in one column, however long their labels.
    const QStringList row_names = {QStringLiteral("Titel"), QStringLiteral("Material"),
                                   QStringLiteral("Hausaufgabe")};
    QList<QLabel*> row_labels;
    int label_width = 80;
    for (const QString& name : row_names) {
        auto* label = new QLabel(name, this);
        label->ensurePolished();
        label_width = qMax(label_width, label->sizeHint().width());
        row_labels << label;
    }
    for (QLabel* label : row_labels) label->setMinimumWidth(label_width);
    layout->addLayout(field_row(row_labels[0], title_));

    auto* notes_label = new QLabel(QStringLiteral("Notizen / Ablauf"), this);
    notes_label->setProperty("role", "muted");
    layout->addWidget(notes_label);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("plan_notes"));
    notes_->setMinimumHeight(170);
    notes_->setPlaceholderText(QStringLiteral("Kurzer Ablauf, Ziele, Sozialform, Hinweise …"));
    tab_moves_on(notes_);
    layout->addWidget(notes_, 1);

    material_ = new QLineEdit(this);
    material_->setObjectName(QStringLiteral("plan_material"));
    material_->setPlaceholderText(QStringLiteral("z. B. Arbeitsblatt, Würfel, iPad …"));
    layout->addLayout(field_row(row_labels[1], material_));

    homework_ = new QLineEdit(this);
    homework_->setObjectName(QStringLiteral("plan_homework"));
    homework_->setPlaceholderText(QStringLiteral("optional …"));
    layout->addLayout(field_row(row_labels[2], homework_));

    auto* files_label = new QLabel(QStringLiteral("Dateien"), this);
    files_label->setProperty("role", "muted");
    layout->addWidget(files_label);
    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("plan_files"));
    files_->setMinimumHeight(120);
    layout->addWidget(files_);

    auto* file_buttons = new QHBoxLayout;
    file_buttons->setSpacing(8);
    add_button_ = new QPushButton(QStringLiteral("+ Hinzufügen …"), this);
    add_button_->setObjectName(QStringLiteral("plan_add_file"));
    open_button_ = new QPushButton(QStringLiteral("Öffnen"), this);
    open_button_->setObjectName(QStringLiteral("plan_open_file"));
    remove_button_ = new QPushButton(QStringLiteral("Entfernen"), this);
    remove_button_->setObjectName(QStringLiteral("plan_remove_file"));
    remove_button_->setProperty("role", "danger");
    for (auto* b : {add_button_, open_button_, remove_button_}) {
        b->setAutoDefault(false);
        file_buttons->addWidget(b);
    }
    file_buttons->addStretch(1);
    layout->addLayout(file_buttons);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    delete_button_ = new QPushButton(QStringLiteral("Löschen"), this);
    delete_button_->setObjectName(QStringLiteral("plan_delete"));
    delete_button_->setProperty("role", "danger");
    delete_button_->setAutoDefault(false);
    box->addButton(delete_button_, QDialogButtonBox::ResetRole);
    layout->addWidget(box);

    connect(box->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
            [this] { finish(QStringLiteral("save")); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(delete_button_, &QPushButton::clicked, this, [this] {
        if (confirm_delete()) finish(QStringLiteral("delete"));
    });
    connect(add_button_, &QPushButton::clicked, this, [this] { add_files(); });
    connect(open_button_, &QPushButton::clicked, this, [this] { open_current(); });
    connect(remove_button_, &QPushButton::clicked, this, [this] { remove_current(); });
    connect(files_, &QListWidget::currentItemChanged, this, [this] { update_file_buttons(); });
    connect(files_, &QListWidget::itemDoubleClicked, this, [this] { open_current(); });
}

LessonTexts LessonPlanDialog::texts() const {
    return {title_->text().trimmed(), trimmed_end(notes_->toPlainText()),
            material_->text().trimmed(), homework_->text().trimmed()};
}

std::vector<qint64> LessonPlanDialog::attachment_ids_to_remove() const { return pending_remove_; }

PlanFileChanges LessonPlanDialog::file_changes() const { return {pending_remove_, pending_add_}; }

void LessonPlanDialog::finish(const QString& action) {
    action_ = action;
    const QString lead = action == QLatin1String("delete")
                             ? QStringLiteral("Konnte Planung nicht löschen:")
                             : QStringLiteral("Konnte Planung nicht speichern:");
    if (!accept_when_saved(*this, lead, [this] {
            if (save_handler_) save_handler_(*this);
        })) {
        action_ = QStringLiteral("cancel");  // nothing was done
    }
}

void LessonPlanDialog::rebuild_file_list() {
    files_->clear();
    for (const PlanAttachmentRecord& a : existing_attachments_) {
        if (std::binary_search(pending_remove_.begin(), pending_remove_.end(), a.id)) continue;
        QString label = a.original_name;
        if (label.isEmpty()) label = a.stored_path;
        if (label.isEmpty()) label = QStringLiteral("Datei");
        auto* item = new QListWidgetItem(label, files_);
        item->setData(KindRole, QStringLiteral("existing"));
        item->setData(IdRole, a.id);
        item->setData(PathRole, a.stored_path);
    }
    for (const QString& path : pending_add_) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), files_);
        item->setData(KindRole, QStringLiteral("pending"));
        item->setData(PathRole, path);
    }
    update_file_buttons();
}

void LessonPlanDialog::update_file_buttons() {
    const bool has_current = files_->currentItem() != nullptr;
    open_button_->setEnabled(has_current);
    remove_button_->setEnabled(has_current);
}

void LessonPlanDialog::add_files() {
    const QStringList chosen = modal::open_file_names(this, QStringLiteral("Datei(en) auswählen"),
                                                      QDir::homePath());
    if (chosen.isEmpty()) return;
    for (const QString& path : chosen) {
        if (!QFileInfo::exists(path) || pending_add_.contains(path)) continue;
        pending_add_ << path;
    }
    rebuild_file_list();
}

void LessonPlanDialog::open_current() {
    QListWidgetItem* item = files_->currentItem();
    if (!item) return;
    try {
        QString path;
        if (item->data(KindRole).toString() == QLatin1String("existing")) {
            const QString stored = item->data(PathRole).toString();
            if (stored.isEmpty()) return;
            // A stored name that leads out of the attachments folder is no file of ours.
            path = attachment_file_path(stored);
        } else {
            path = item->data(PathRole).toString();
        }
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            modal::warning(this, QStringLiteral("Datei nicht gefunden"),
                           QStringLiteral("Die Datei wurde nicht gefunden."));
            return;
        }
        if (!open_url(QUrl::fromLocalFile(path))) {
            modal::warning(this, QStringLiteral("Fehler"),
                           QStringLiteral("Konnte Datei nicht öffnen:\n") +
                               QDir::toNativeSeparators(path));
        }
    } catch (const std::exception& e) {
        modal::warning(this, QStringLiteral("Fehler"),
                       QStringLiteral("Konnte Datei nicht öffnen:\n") + QString::fromUtf8(e.what()));
    }
}

void LessonPlanDialog::remove_current() {
    QListWidgetItem* item = files_->currentItem();
    if (!item) return;
    if (item->data(KindRole).toString() == QLatin1String("existing")) {
        const qint64 id = item->data(IdRole).toLongLong();
        const auto at = std::lower_bound(pending_remove_.begin(), pending_remove_.end(), id);
        if (at == pending_remove_.end() || *at != id) pending_remove_.insert(at, id);
    } else {
        pending_add_.removeAll(item->data(PathRole).toString());
    }
    rebuild_file_list();
}
