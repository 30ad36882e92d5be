/*
 * Defines four modal timetable dialogs: a new timetable, a rename, a change of first week, and the
 * A/B-week settings. They share helpers for the column layout, muted notes, the timetable heading
 * and the OK/Abbrechen box. Each dialog only gathers input; its accept path calls
 * `accept_when_saved` with the optional `save_` callback and closes when that callback is absent
 * or returns true. Only the new-timetable and rename dialogs override `reject()` to ask before
 * discarding a typed name.
 */
#include "ui/dialogs/timetable_dialogs.h"

#include "ui/dialogs/save_on_accept.h"
#include "ui/widgets/teacher_text.h"
#include "ui/widgets/week_field.h"
#include "ui/widgets/wrap_label.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Gives every dialog the same 16-pixel margins and 12-pixel spacing.
QVBoxLayout* dialog_column(QDialog* dialog) {
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    return col;
}

QLabel* muted(const QString& text, QWidget* parent) {
    auto* label = new WrapLabel(text, parent);
    label->setProperty("role", "muted");
    return label;
}

// The timetable a dialog is about, as she named it.
QLabel* heading(const QString& title, QWidget* parent) {
    // The title passes through `breakable_text` so a long timetable name can wrap rather than
    // widen the dialog.
    QLabel* label = plain_label(breakable_text(title), parent);
    label->setProperty("role", "sectiontitle");
    return label;
}

// Only Cancel is wired here; each dialog connects `accepted` to its own save path.
QDialogButtonBox* ok_cancel(QDialog* dialog, const QString& ok_text) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(ok_text);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// ---------------------------------------------------------------- new timetable

NewTimetableDialog::NewTimetableDialog(QWidget* parent, const IsoWeek& first,
                                       std::function<QString(const IsoWeek&)> in_force)
    : QDialog(parent), in_force_(std::move(in_force)) {
    setWindowTitle(QStringLiteral("Neuer Stundenplan"));
    setModal(true);
    setMinimumWidth(480);
    QVBoxLayout* col = dialog_column(this);
    col->addWidget(muted(QStringLiteral("Die Wochen davor behalten ihren Stundenplan; ab der "
                                        "ersten Woche gilt der neue, bis ein späterer beginnt."),
                         this));

    auto* form = new QFormLayout();
    form->setSpacing(10);
    week_ = new WeekField(first, this);
    form->addRow(QStringLiteral("Erste Woche"), week_);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("2. Halbjahr 2026/27"));
    form->addRow(QStringLiteral("Name (optional)"), name_);
    col->addLayout(form);

    copy_ = new QRadioButton(QStringLiteral("als Kopie des geltenden Stundenplans"), this);
    copy_->setChecked(true);
    in_force_label_ = new QLabel(this);
    in_force_label_->setTextFormat(Qt::PlainText);
    in_force_label_->setProperty("role", "muted");
    in_force_label_->setIndent(24);
    empty_ = new QRadioButton(QStringLiteral("leer"), this);
    col->addWidget(copy_);
    col->addWidget(in_force_label_);
    col->addWidget(empty_);

    buttons_ = ok_cancel(this, QStringLiteral("Anlegen"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &NewTimetableDialog::save);
    col->addWidget(buttons_);

    // The "Kopiert wird" line follows the chosen week, and the direct call fills it once at start.
    connect(week_, &WeekField::week_changed, this, &NewTimetableDialog::show_in_force);
    show_in_force();
    week_->setFocus();
}

void NewTimetableDialog::show_in_force() {
    // A long name is cut: the label must not widen the dialog.
    QString text;
    // Without an `in_force_` callback the label stays empty.
    if (in_force_) text = QStringLiteral("Kopiert wird: ") + in_force_(week_->week());
    const QFontMetrics fm(in_force_label_->font());
    // Cut at 420 pixels, inside the 480-pixel minimum width; the tooltip carries the full text.
    in_force_label_->setText(fm.elidedText(text, Qt::ElideRight, 420));
    in_force_label_->setToolTip(tooltip_text(text));
}

NewTimetableInput NewTimetableDialog::input() const {
    // The name is trimmed, and the copy flag comes from the radio button, which starts checked.
    return {week_->week(), name_->text().trimmed(), copy_->isChecked()};
}

void NewTimetableDialog::save() {
    accept_when_saved(*this, QStringLiteral("Konnte den Stundenplan nicht anlegen:"),
                      [this] { return !save_ || save_(input()); });
}

void NewTimetableDialog::reject() {
    // Only a non-blank name counts as unsaved; a changed week alone closes without asking.
    if (modal::may_leave_unsaved(this, !name_->text().trimmed().isEmpty(),
                                 QStringLiteral("Neuer Stundenplan"), [this] { save(); })) {
        QDialog::reject();
    }
}

// ---------------------------------------------------------------- rename

TimetableNameDialog::TimetableNameDialog(QWidget* parent, const QString& title, const QString& name)
    : QDialog(parent), loaded_(name) {
    setWindowTitle(QStringLiteral("Stundenplan umbenennen"));
    setModal(true);
    setMinimumWidth(440);
    QVBoxLayout* col = dialog_column(this);
    col->addWidget(heading(title, this));
    auto* form = new QFormLayout();
    name_ = new QLineEdit(name, this);
    name_->setPlaceholderText(QStringLiteral("2. Halbjahr 2026/27"));
    form->addRow(QStringLiteral("Name"), name_);
    col->addLayout(form);
    buttons_ = ok_cancel(this, QStringLiteral("Umbenennen"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &TimetableNameDialog::save);
    col->addWidget(buttons_);
    name_->setFocus();
    name_->selectAll();
}

// Trimmed, so surrounding spaces are never saved.
QString TimetableNameDialog::name() const { return name_->text().trimmed(); }

void TimetableNameDialog::save() {
    accept_when_saved(*this, QStringLiteral("Konnte den Stundenplan nicht umbenennen:"),
                      [this] { return !save_ || save_(name()); });
}

void TimetableNameDialog::reject() {
    // Both sides are trimmed, so adding or removing spaces around the name does not count as a
    // change; for example "Plan " loaded and "Plan" typed compare equal.
    if (modal::may_leave_unsaved(this, name() != loaded_.trimmed(),
                                 QStringLiteral("Name des Stundenplans"), [this] { save(); })) {
        QDialog::reject();
    }
}

// ---------------------------------------------------------------- first week

TimetableWeekDialog::TimetableWeekDialog(QWidget* parent, const QString& title,
                                         const IsoWeek& first)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Erste Woche ändern"));
    setModal(true);
    setMinimumWidth(440);
    QVBoxLayout* col = dialog_column(this);
    col->addWidget(heading(title, this));
    col->addWidget(muted(QStringLiteral("Die Wochen zwischen alter und neuer erster Woche "
                                        "wechseln zum Stundenplan davor oder zu diesem."),
                         this));
    auto* form = new QFormLayout();
    week_ = new WeekField(first, this);
    form->addRow(QStringLiteral("Erste Woche"), week_);
    col->addLayout(form);
    buttons_ = ok_cancel(this, QStringLiteral("Übernehmen"));
    // Same pattern as the other dialogs: with no `save_` the dialog closes, otherwise it closes
    // only on true.
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        accept_when_saved(*this, QStringLiteral("Konnte die erste Woche nicht ändern:"),
                          [this] { return !save_ || save_(week()); });
    });
    col->addWidget(buttons_);
    week_->setFocus();
}

IsoWeek TimetableWeekDialog::week() const { return week_->week(); }

// ---------------------------------------------------------------- A/B weeks

AbWeeksDialog::AbWeeksDialog(QWidget* parent, const QString& title, const AbWeeksInput& current)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("A/B-Wochen"));
    setModal(true);
    setMinimumWidth(480);
    QVBoxLayout* col = dialog_column(this);
    col->addWidget(heading(title, this));
    on_ = new QCheckBox(QStringLiteral("A/B-Wochen"), this);
    on_->setChecked(current.on);
    col->addWidget(on_);
    col->addWidget(muted(QStringLiteral("Der Stundenplan bekommt eine A- und eine B-Woche. Die "
                                        "Wochen wechseln sich ab der A-Woche unten ab; einzelne "
                                        "Wochen lassen sich im Stundenplan umstellen."),
                         this));
    auto* form = new QFormLayout();
    anchor_ = new WeekField(current.anchor, this);
    form->addRow(QStringLiteral("A-Woche"), anchor_);
    col->addLayout(form);
    skip_ = new QCheckBox(QStringLiteral("Ganz schulfreie Wochen zählen nicht mit"), this);
    skip_->setChecked(current.skip_free_weeks);
    col->addWidget(skip_);
    col->addWidget(muted(QStringLiteral("So geht der Wechsel über die Ferien weiter, wie viele "
                                        "Schulen es halten."),
                         this));
    buttons_ = ok_cancel(this, QStringLiteral("Übernehmen"));
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        accept_when_saved(*this, QStringLiteral("Konnte die A/B-Wochen nicht speichern:"),
                          [this] { return !save_ || save_(input()); });
    });
    col->addWidget(buttons_);
    // The anchor week and the skip option take effect only with A/B weeks on, so they are disabled
    // otherwise; the direct call sets the starting state.
    auto follow = [this] {
        anchor_->setEnabled(on_->isChecked());
        skip_->setEnabled(on_->isChecked());
    };
    connect(on_, &QCheckBox::toggled, this, follow);
    follow();
    on_->setFocus();
}

AbWeeksInput AbWeeksDialog::input() const {
    // The anchor and skip values are returned even when A/B weeks are off.
    return {on_->isChecked(), anchor_->week(), skip_->isChecked()};
}
