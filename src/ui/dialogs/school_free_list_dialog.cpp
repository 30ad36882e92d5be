/*
 * Shows the school-free days that `load_` returns and lets several be selected and turned back
 * into school days after a yes/no question. Each row shows a readable date but keeps the stored
 * date text in its user data, and only that stored text is handed to `remove_days_`. `fill()` runs
 * once while the dialog is being built and again after each successful removal. A failure while
 * removing and a failure while reloading get separate error messages. The remove button is
 * switched off after every refill and comes back on only when rows are selected.
 */
#include "ui/dialogs/school_free_list_dialog.h"

#include "core/holidays.h"
#include "ui/modal.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Picks singular or plural: 1 gives "1 Tag", 3 gives "3 Tage", and 0 gives "0 Tage".
QString days_text(qsizetype n) {
    return n == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(n);
}

}  // namespace

SchoolFreeListDialog::SchoolFreeListDialog(QWidget* parent, const QString& title, Load load,
                                           Remove remove)
    : QDialog(parent), load_(std::move(load)), remove_days_(std::move(remove)) {
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("school_free_days"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Grund")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformRowHeights(true);
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_, 1);

    count_ = new QLabel(this);
    count_->setProperty("role", "muted");
    layout->addWidget(count_);

    auto* buttons = new QHBoxLayout();
    remove_ = new QPushButton(QStringLiteral("Entfernen…"), this);
    remove_->setObjectName(QStringLiteral("school_free_remove"));
    remove_->setProperty("role", "ghost");
    remove_->setToolTip(QStringLiteral("Die gewählten Tage wieder zu Schultagen machen"));
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setProperty("role", "primary");
    close->setDefault(true);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(remove_, &QPushButton::clicked, this, [this] { remove_clicked(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!list_->selectedItems().isEmpty()); });

    // Runs inside the constructor with no try block, so anything `load_` throws leaves the
    // constructor and reaches the caller.
    fill();
    resize(520, 520);
}

void SchoolFreeListDialog::fill() {
    list_->clear();
    const std::vector<SchoolFreeDay> days = load_();
    for (const SchoolFreeDay& d : days) {
        auto* item = new QTreeWidgetItem(list_);
        // A stored date that does not parse as ISO is shown as its raw text rather than being
        // skipped.
        const QDate date = QDate::fromString(d.date, Qt::ISODate);
        item->setText(0, date.isValid() ? holiday_date_text(date) : d.date);
        // The stored text is kept apart from the display text, so removal never depends on how
        // `holiday_date_text` formats a date.
        item->setData(0, Qt::UserRole, d.date);
        item->setText(1, d.reason);
        item->setToolTip(1, d.reason);
    }
    list_->resizeColumnToContents(0);
    // Adds 16 pixels so the date column does not end flush against the reason column.
    list_->setColumnWidth(0, list_->columnWidth(0) + 16);
    count_->setText(days.empty() ? QStringLiteral("Keine schulfreien Tage eingetragen.")
                                 : QStringLiteral("%1 schulfrei").arg(days_text(days.size())));
    // A refill leaves nothing selected, so the button starts disabled; the selection-changed
    // connection turns it back on.
    remove_->setEnabled(false);
}

void SchoolFreeListDialog::remove_clicked() {
    QStringList dates;
    for (QTreeWidgetItem* item : list_->selectedItems()) {
        dates << item->data(0, Qt::UserRole).toString();
    }
    // Guards against a click with nothing selected.
    if (dates.isEmpty()) return;
    // ISO dates sort as text in calendar order; for example "2025-03-01" comes before
    // "2025-10-01". The question and `remove_days_` therefore see the dates in date order.
    dates.sort();
    const QString question =
        dates.size() == 1
            ? QStringLiteral("Soll der %1 wieder ein Schultag sein?")
                  .arg(holiday_date_text(QDate::fromString(dates.front(), Qt::ISODate)))
            : QStringLiteral("Sollen die %1 gewählten Tage wieder Schultage sein?").arg(dates.size());
    if (modal::question(this, QStringLiteral("Schulfreie Tage entfernen?"), question) !=
        QMessageBox::Yes) {
        return;
    }
    // Removal and reload are wrapped separately. If removal throws, the list stays as it was; if
    // only the reload throws, the message says the days are already gone.
    try {
        remove_days_(dates);
    } catch (const std::exception& e) {
        modal::critical(this, QStringLiteral("Fehler"),
                        QStringLiteral("Konnte die Tage nicht entfernen:\n") +
                            QString::fromUtf8(e.what()));
        return;
    }
    try {
        fill();
    } catch (const std::exception& e) {
        modal::critical(this, QStringLiteral("Fehler"),
                        QStringLiteral("Die Tage sind entfernt, aber die Liste lässt sich nicht "
                                       "neu lesen:\n") +
                            QString::fromUtf8(e.what()));
    }
}
