/*
 * Edits the lesson of one slot for one week. The dialog has a "fällt aus" box and three combo
 * boxes, filled from the subjects and classes that TimetableStore lists when the dialog opens.
 * cell turns the choices into a CellRecord. save checks that a subject is chosen unless the lesson
 * falls out, then passes the cell to the save handler through accept_when_saved.
 */
#include "ui/dialogs/week_change_dialog.h"

#include "ui/dialogs/save_on_accept.h"
#include "ui/widgets/elided_text.h"
#include "ui/widgets/teacher_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int COMBO_WIDTH = 360;

// The first entry stands for none and carries no id.
template <typename Record>
ElidedComboBox* id_combo(QWidget* parent, const QString& none, const std::vector<Record>& records,
                         std::optional<qint64> current) {
    auto* combo = new ElidedComboBox(COMBO_WIDTH, parent);
    combo->addItem(none);
    for (const Record& r : records) combo->add_entry(r.name, QVariant::fromValue(r.id));
    // The none entry is added without data, so chosen_id reads it as no id. A current id that
    // matches no record, or no current id at all, selects index 0.
    const int found = current ? combo->findData(QVariant::fromValue(*current)) : -1;
    combo->setCurrentIndex(found >= 0 ? found : 0);
    return combo;
}

// Only the none entry has invalid data; every other entry holds a record id.
std::optional<qint64> chosen_id(const QComboBox* combo) {
    const QVariant v = combo->currentData();
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

}  // namespace

WeekChangeDialog::WeekChangeDialog(QWidget* parent, Database& db, const QString& about,
                                   const CellRecord& current, bool cancelled)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Nur in dieser Woche ändern"));
    setModal(true);
    setMinimumWidth(480);

    TimetableStore store(db);
    const std::vector<SubjectRecord> subjects = store.list_subjects();
    const std::vector<ClassRecord> classes = store.list_classes();

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    QLabel* about_label = plain_label(breakable_text(about), this);
    col->addWidget(about_label);

    cancelled_ = new QCheckBox(QStringLiteral("fällt aus"), this);
    cancelled_->setChecked(cancelled);
    col->addWidget(cancelled_);

    auto* form = new QFormLayout();
    form->setSpacing(10);
    subject_ = id_combo(this, QStringLiteral("—"), subjects, current.subject_id);
    class_ = id_combo(this, QStringLiteral("— (ohne Klasse)"), classes, current.class_id);
    subject2_ = id_combo(this, QStringLiteral("— (nicht geteilt)"), subjects, current.subject2_id);
    form->addRow(QStringLiteral("Fach"), subject_);
    form->addRow(QStringLiteral("Klasse"), class_);
    form->addRow(QStringLiteral("Fach 2"), subject2_);
    col->addLayout(form);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Save)->setText(QStringLiteral("Speichern"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &WeekChangeDialog::save);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(buttons_);

    // While "fällt aus" is checked, the three combos are disabled. follow runs once right away so
    // that the dialog opens in the matching state.
    auto follow = [this] {
        for (QWidget* w : {static_cast<QWidget*>(subject_), static_cast<QWidget*>(class_),
                           static_cast<QWidget*>(subject2_)}) {
            w->setEnabled(!cancelled_->isChecked());
        }
    };
    connect(cancelled_, &QCheckBox::toggled, this, follow);
    follow();
    (cancelled ? static_cast<QWidget*>(cancelled_) : subject_)->setFocus();
}

CellRecord WeekChangeDialog::cell() const {
    // Both cases give an empty CellRecord. With Fach "—" and Klasse 7a chosen, the class is
    // dropped as well.
    if (cancelled_->isChecked()) return {};
    const std::optional<qint64> subject = chosen_id(subject_);
    if (!subject) return {};
    return {subject, chosen_id(class_), chosen_id(subject2_)};
}

void WeekChangeDialog::save() {
    accept_when_saved(*this, QStringLiteral("Konnte die Änderung nicht speichern:"), [this] {
        // The check comes before the handler. With no subject and no "fällt aus", the hint is
        // shown and false keeps the dialog open with its input. When no save handler is set, OK
        // just closes.
        if (!cancelled_->isChecked() && !chosen_id(subject_)) {
            modal::information(this, QStringLiteral("Hinweis"),
                               QStringLiteral("Bitte wähle ein Fach – oder „fällt aus“."));
            return false;
        }
        return !save_ || save_(cell());
    });
}
