/*
 * Edits whether one weekday is school-free and why, reading and writing only through the load_ and
 * store_ callbacks passed in. Choosing a weekday loads its state and records it as the baseline
 * that edited() compares against. OK passes weekday, checkbox and trimmed reason to store_ and
 * closes only when store_ returns true. reject asks before dropping changes and can store through
 * the same on_ok.
 */
#include "ui/dialogs/school_free_dialog.h"

#include "core/calendar.h"
#include "ui/modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

SchoolFreeDialog::SchoolFreeDialog(QWidget* parent, LoadState load, StoreState store)
    : QDialog(parent), load_(std::move(load)), store_(std::move(store)) {
    setWindowTitle(QStringLiteral("Schulfrei"));
    setModal(true);

    auto* form = new QFormLayout(this);
    weekday_ = new QComboBox(this);
    // Item data holds the weekday index, so load_ and store_ get 0 for the first WEEKDAYS entry.
    for (int d = 0; d < WEEKDAYS.size(); ++d) weekday_->addItem(WEEKDAYS.at(d), d);
    form->addRow(QStringLiteral("Tag"), weekday_);

    free_ = new QCheckBox(QStringLiteral("Schulfrei"), this);
    free_->setChecked(true);
    form->addRow(QString(), free_);  // under the fields, not under the labels

    reason_ = new QLineEdit(this);
    reason_->setPlaceholderText(QStringLiteral("z.B. Feiertag / beweglicher Ferientag"));
    form->addRow(QStringLiteral("Grund"), reason_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &SchoolFreeDialog::on_ok);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons_);

    connect(weekday_, &QComboBox::currentIndexChanged, this, [this] { load_weekday(); });
    weekday_->setCurrentIndex(0);
    // Index 0 became current while filling, before the connect, and setCurrentIndex(0) changes
    // nothing, so no signal fires and this explicit load is needed.
    load_weekday();
    setMinimumWidth(380);
}

void SchoolFreeDialog::load_weekday() {
    const auto [is_free, reason] = load_(weekday_->currentData().toInt());
    free_->setChecked(is_free);
    // A reason is shown only for a free day; one loaded with a day that is not free stays out of
    // the field.
    reason_->setText(is_free ? reason : QString());
    // The baseline is read back from the widgets after loading, so edited() starts out false.
    loaded_free_ = free_->isChecked();
    loaded_reason_ = reason_->text();
}

bool SchoolFreeDialog::edited() const {
    return free_->isChecked() != loaded_free_ || reason_->text() != loaded_reason_;
}

void SchoolFreeDialog::reject() {
    if (modal::may_leave_unsaved(this, edited(),
                                 QStringLiteral("Schulfrei am %1").arg(weekday_->currentText()),
                                 [this] { on_ok(); })) {
        QDialog::reject();
    }
}

void SchoolFreeDialog::on_ok() {
    // A false return from store_ keeps the dialog open with the input as typed.
    if (store_(weekday_->currentData().toInt(), free_->isChecked(), reason_->text().trimmed())) {
        accept();
    }
}
