/*
 * Lists the weekdays a command would mark school-free before anything is stored; the list cannot
 * be selected or focused. Days that are already school-free are greyed and show the reason they
 * keep; the other days are counted in `new_days_`. The two counts produce one of three German
 * summaries. The shared preview footer supplies the notes label and the "Eintragen" button, and
 * that button calls `store_` and is enabled only when at least one day is new.
 */
#include "ui/dialogs/school_free_preview_dialog.h"

#include "core/holidays.h"
#include "ui/dialogs/preview_footer.h"
#include "ui/widgets/teacher_text.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Picks singular or plural: 1 gives "1 Tag", any other count gives "N Tage".
QString days_text(int n) {
    return n == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(n);
}


}  // namespace

SchoolFreePreviewDialog::SchoolFreePreviewDialog(QWidget* parent, const QString& title,
                                                 const QString& intro, std::vector<Day> days,
                                                 const QStringList& notes,
                                                 std::function<void()> store)
    : QDialog(parent), store_(std::move(store)) {
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(plain_label(intro, this));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("preview_days"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Name")});
    list_->setRootIsDecorated(false);
    // No selection and no focus, so the list is read-only information.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformRowHeights(true);
    list_->setTextElideMode(Qt::ElideRight);
    list_->header()->setStretchLastSection(true);
    int already = 0;
    for (const Day& d : days) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, holiday_date_text(d.date));
        // An already school-free day counts toward `already`, not `new_days_`. An empty reason
        // gives "schon schulfrei"; a reason such as "Brückentag" gives "schon schulfrei:
        // Brückentag".
        if (d.already) {
            ++already;
            const QString kept = d.already->isEmpty()
                                     ? QStringLiteral("schon schulfrei")
                                     : QStringLiteral("schon schulfrei: %1").arg(*d.already);
            item->setText(1, QStringLiteral("%1 (%2)").arg(d.name, kept));
            item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
            item->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
        } else {
            ++new_days_;
            item->setText(1, d.name);
        }
        // The tooltip carries the full name because long text is cut off with an ellipsis on the
        // right.
        item->setToolTip(1, item->text(1));
    }
    list_->resizeColumnToContents(0);
    list_->setColumnWidth(0, list_->columnWidth(0) + 16);
    layout->addWidget(list_, 1);

    QString summary;
    // Example: with 3 new days and 1 existing, the text reads "3 Tage werden als schulfrei
    // eingetragen." followed by " 1 Tag ist es schon und behält ihren Grund."
    if (days.empty()) {
        summary = QStringLiteral("Es gibt keine Wochentage einzutragen.");
    } else if (new_days_ == 0) {
        summary = QStringLiteral("Alle %1 sind schon als schulfrei eingetragen.")
                      .arg(days_text(already));
    } else {
        summary = QStringLiteral("%1 %2 als schulfrei eingetragen.")
                      .arg(days_text(new_days_),
                           new_days_ == 1 ? QStringLiteral("wird") : QStringLiteral("werden"));
        if (already > 0) {
            summary += QStringLiteral(" %1 %2 es schon und %3 ihren Grund.")
                           .arg(days_text(already),
                                already == 1 ? QStringLiteral("ist") : QStringLiteral("sind"),
                                already == 1 ? QStringLiteral("behält") : QStringLiteral("behalten"));
        }
    }
    summary_ = plain_label(summary, this);
    summary_->setObjectName(QStringLiteral("preview_summary"));
    layout->addWidget(summary_);

    const PreviewFooter footer =
        add_preview_footer(*this, *layout, notes, QStringLiteral("Eintragen"),
                           QStringLiteral("Konnte die schulfreien Tage nicht eintragen:"), [this] { store_(); });
    notes_ = footer.notes;
    notes_->setObjectName(QStringLiteral("preview_notes"));
    enter_ = footer.store;
    enter_->setObjectName(QStringLiteral("preview_enter"));
    // When every day already exists, there is nothing to enter, so the button stays disabled.
    enter_->setEnabled(new_days_ > 0);

    resize(560, 520);
}
