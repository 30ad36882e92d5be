/*
 * Builds and runs the dialog for one lesson's plan: a rich-text head naming the slot, a
 * LessonTextsEditor for texts and files, and Save, Cancel and Löschen buttons. The constructor
 * calls build first, so head_, editor_ and delete_button_ exist before a stored plan is loaded or
 * Löschen is disabled for a new one. Save and a confirmed delete both go through finish, which
 * records the action and runs the save handler through accept_when_saved. The caller reads
 * action(), texts() and file_changes() afterwards.
 */
#include "ui/dialogs/lesson_plan_dialog.h"

#include "core/plan_files.h"
#include "ui/plan_editing.h"
#include "ui/widgets/lesson_texts_editor.h"
#include "ui/modal.h"
#include "ui/dialogs/save_on_accept.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An index outside WEEKDAYS shows as the bare number, so weekday 7 reads "7" instead of failing.
QString weekday_name(int weekday) {
    if (weekday >= 0 && weekday < WEEKDAYS.size()) return WEEKDAYS.at(weekday);
    return QString::number(weekday);
}

// Falls back from the name the file was added under to its stored path, then to "Datei", so no
// list entry is blank.
QString file_label(const PlanAttachmentRecord& a) {
    if (!a.original_name.isEmpty()) return a.original_name;
    if (!a.stored_path.isEmpty()) return a.stored_path;
    return QStringLiteral("Datei");
}

}  // namespace

LessonPlanDialog::LessonPlanDialog(int weekday, int hour, const QString& subject_name,
                                   const std::optional<StoredPlan>& existing, QWidget* parent)
    : QDialog(parent), open_url([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    build(weekday, hour, subject_name);
    if (existing) {
        std::vector<ListedFile> files;
        for (const PlanAttachmentRecord& a : existing->attachments) {
            // Each entry keeps the record id, so the editor can later report removed files by id.
            files.push_back({a.id, a.stored_path, file_label(a)});
        }
        editor_->set_contents(existing->plan.texts, std::move(files));
        // The title as loaded is kept for the delete question, even if the teacher retypes it
        // before pressing Löschen.
        opened_title_ = editor_->texts().title;
    } else {
        delete_button_->setEnabled(false);
    }
}

void LessonPlanDialog::set_date_and_class(const QDate& date, const QString& class_name) {
    date_ = date;
    class_name_ = class_name;
    show_head();
}

void LessonPlanDialog::show_head() {
    QString slot = weekday_name(weekday_);
    // An unset date is left out, so the head still shows weekday and hour.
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

bool LessonPlanDialog::edited() const { return editor_->edited(); }

void LessonPlanDialog::reject() {
    const QString title = texts().title;
    if (modal::may_leave_unsaved(
            this, edited(), title.isEmpty() ? QStringLiteral("Planung %1. Stunde").arg(hour_) : title,
            [this] { finish(QStringLiteral("save")); })) {
        QDialog::reject();
    }
}

bool LessonPlanDialog::confirm_delete() {
    // The number of files already stored lets the question say how many files go with the plan.
    return confirm_plan_deletion(this, opened_title_, editor_->stored_file_count());
}

void LessonPlanDialog::build(int weekday, int hour, const QString& subject_name) {
    // These fields are set before show_head below reads them; date_ and class_name_ are still
    // empty then, so the first head shows only slot and subject.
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

    editor_ = new LessonTextsEditor(LessonTextsEditor::Form::Plan, this);
    // A stored name that leads out of the attachments folder is no file of ours.
    editor_->find_file = [](const ListedFile& f) -> std::optional<QString> {
        if (f.stored_path.isEmpty()) return std::nullopt;
        return attachment_file_path(f.stored_path);
    };
    // Calls through the dialog's member when invoked, so an open_url replaced after construction
    // is also the one the editor uses.
    editor_->open_url = [this](const QUrl& url) { return open_url(url); };
    layout->addWidget(editor_, 1);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    delete_button_ = new QPushButton(QStringLiteral("Löschen"), this);
    delete_button_->setObjectName(QStringLiteral("plan_delete"));
    delete_button_->setProperty("role", "danger");
    // It never becomes the default button on focus, so Enter does not delete.
    delete_button_->setAutoDefault(false);
    // ResetRole emits neither accepted nor rejected, so Löschen acts only through its own clicked
    // handler.
    box->addButton(delete_button_, QDialogButtonBox::ResetRole);
    layout->addWidget(box);

    // Save is wired to clicked, not to the box's accepted signal, so the dialog closes only
    // through accept_when_saved.
    connect(box->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
            [this] { finish(QStringLiteral("save")); });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(delete_button_, &QPushButton::clicked, this, [this] {
        if (confirm_delete()) finish(QStringLiteral("delete"));
    });
}

LessonTexts LessonPlanDialog::texts() const { return editor_->texts(); }

PlanFileChanges LessonPlanDialog::file_changes() const {
    return {editor_->file_ids_to_remove(), editor_->files_to_add()};
}

void LessonPlanDialog::finish(const QString& action) {
    // Set before the handler runs, because the handler reads action() to tell saving from
    // deleting.
    action_ = action;
    const QString lead = action == QLatin1String("delete")
                             ? QStringLiteral("Konnte Planung nicht löschen:")
                             : QStringLiteral("Konnte Planung nicht speichern:");
    // With no handler the lambda does nothing and the dialog closes at once; a throwing handler
    // keeps it open.
    if (!accept_when_saved(*this, lead, [this] {
            if (save_handler_) save_handler_(*this);
        })) {
        action_ = QStringLiteral("cancel");  // nothing was done
    }
}
