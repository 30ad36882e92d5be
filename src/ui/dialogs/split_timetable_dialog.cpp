/*
 * Chooses two subjects for a timetable hour, or removes the split, and stores nothing itself. Each
 * combo starts with a "none" entry that has no data, so selecting it yields no id. Both Save and
 * "Teilung entfernen" go through `finish()`. `finish()` sets `remove_`, hands `result_data()` to
 * the save handler through `accept_when_saved`, and clears `remove_` again if the dialog stayed
 * open.
 */
#include "ui/dialogs/split_timetable_dialog.h"

#include "core/store_timetable.h"
#include "ui/dialogs/save_on_accept.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The first entry stands for "no subject" and carries no id.
QComboBox* subject_combo(QWidget* parent, const std::vector<SubjectRecord>& subjects,
                         const QString& none_text, std::optional<qint64> current) {
    // Entry 0 is the "none" text; subjects follow in the given order, each carrying its id as
    // data.
    auto* combo = new QComboBox(parent);
    combo->addItem(none_text);
    for (const SubjectRecord& s : subjects) combo->addItem(s.name, QVariant::fromValue(s.id));
    // A missing or unknown current id leaves the combo on the "none" entry.
    int index = 0;
    if (current) {
        const int found = combo->findData(QVariant::fromValue(*current));
        if (found >= 0) index = found;
    }
    combo->setCurrentIndex(index);
    return combo;
}

std::optional<qint64> combo_subject(const QComboBox* combo) {
    const QVariant v = combo->currentData();
    // Only the "none" entry has no data, so it maps to no subject.
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

}  // namespace

SplitTimetableDialog::SplitTimetableDialog(QWidget* parent, Database& db, int weekday, int hour,
                                           std::optional<qint64> subject1_id,
                                           std::optional<qint64> subject2_id)
    : QDialog(parent) {
    Q_UNUSED(weekday);
    Q_UNUSED(hour);
    setWindowTitle(QStringLiteral("Stunde teilen"));
    setModal(true);

    const std::vector<SubjectRecord> subjects = TimetableStore(db).list_subjects();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* hint = new QLabel(
        QStringLiteral("Wähle zwei Fächer für diese Stunde. (Minuten können später ergänzt werden.)"),
        this);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto add_row = [&](const QString& label_text, QComboBox* combo) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* label = new QLabel(label_text, this);
        row->addWidget(label);
        row->addWidget(combo, 1);
        layout->addLayout(row);
    };
    combo1_ = subject_combo(this, subjects, QStringLiteral("—"), subject1_id);
    add_row(QStringLiteral("Fach 1"), combo1_);
    combo2_ = subject_combo(this, subjects, QStringLiteral("— (nicht geteilt)"), subject2_id);
    add_row(QStringLiteral("Fach 2"), combo2_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    remove_button_ =
        buttons_->addButton(QStringLiteral("Teilung entfernen"), QDialogButtonBox::ActionRole);
    remove_button_->setProperty("role", "ghost");
    // Stops Return from firing the remove button as the auto-default.
    remove_button_->setAutoDefault(false);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] { finish(false); });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(remove_button_, &QPushButton::clicked, this, [this] { finish(true); });
    layout->addWidget(buttons_);

    setMinimumWidth(420);
}

void SplitTimetableDialog::finish(bool remove) {
    remove_ = remove;
    // With no handler set the check passes, so the dialog simply closes with its result.
    const bool done = accept_when_saved(*this, QStringLiteral("Konnte die Stunde nicht speichern:"),
                                        [this] { return !save_handler_ || save_handler_(result_data()); });
    // If saving failed after "Teilung entfernen", the flag is cleared so a later Save sends the
    // chosen subjects, not a removal.
    if (!done) remove_ = false;
}

SplitResult SplitTimetableDialog::result_data() const {
    // A removal sends no subjects and `remove` = 1, whatever the combos show.
    if (remove_) return {std::nullopt, std::nullopt, 1};
    return {combo_subject(combo1_), combo_subject(combo2_), 0};
}
